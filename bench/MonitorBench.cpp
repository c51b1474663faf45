// The monitor program against its limits, measured in one run: a whole --once run with nothing due
// (service and tray mode) beside its floor, the program's two connections opened in-process; and
// the resident memory of the running program after its start-up, idle (service, tray offscreen,
// tray on an X server when Xvfb is installed).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "BenchSupport.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestProcess.h"

namespace {

using namespace quelvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<test::TTestDatabase> Db;
fs::path Pasta;

// Starts the copy of the program with the display variables replaced by `env`.
pid_t Inicia(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::optional<std::string>> ambiente = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
    for (const auto& [nome, valor] : env) ambiente[nome] = valor;
    fs::remove(Pasta / "stdout.txt");
    return test::StartProgram(Pasta / "QuelvoMonitorScanntech", args, ambiente, Pasta / "stdout.txt");
}

int Espera(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Once(benchmark::State& state, std::map<std::string, std::string> env) {
    for (auto _ : state) {
        if (Espera(Inicia({"--once"}, env)) != 0) state.SkipWithError("the program failed");
    }
}

void Conexoes(benchmark::State& state) {
    for (auto _ : state) {
        db::TConnection principal(Db->Params());
        principal.Connect();
        db::TConnectionParams p = Db->Params();
        p.ClientOptions["application_name"] = "QuelvoRetaguarda";
        db::TConnection compartilhada(p);
        compartilhada.Connect();
    }
}
void ServicoOnce(benchmark::State& state) {
    Once(state, {});
}
void BandejaOnce(benchmark::State& state) {
    Once(state, {{"QT_QPA_PLATFORM", "offscreen"}});
}

BENCHMARK(Conexoes)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ServicoOnce)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BandejaOnce)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Resident memory of the running program once its start-up is done and it has been idle a while;
// 0 when it did not come up.
double MemoriaOciosaMiB(const std::map<std::string, std::string>& env, bool imprimeResumo) {
    const pid_t pid = Inicia({}, env);
    const auto limite = std::chrono::steady_clock::now() + 30s;
    // The service prints its summary when the start-up is done; the tray program is given time.
    if (imprimeResumo) {
        while (test::ReadFile(Pasta / "stdout.txt").find("minutos.") == std::string::npos &&
               std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(1500ms);
    double kib = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string linha; std::getline(status, linha);) {
        if (linha.rfind("VmRSS:", 0) == 0) kib = std::stod(linha.substr(6));
    }
    ::kill(pid, SIGTERM);
    Espera(pid);
    return kib / 1024.0;
}

// An X server of our own for the tray program, when Xvfb is installed.
struct TXvfb {
    pid_t Pid = -1;
    std::string Display;
    TXvfb() {
        if (!fs::exists("/usr/bin/Xvfb")) return;
        int n = 90;
        while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
               fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            ++n;
        const std::string d = ":" + std::to_string(n);
        Pid = test::StartProgram("/usr/bin/Xvfb", {d, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, {},
                                 "/dev/null");
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
            std::this_thread::sleep_for(50ms);
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) Display = d;
    }
    ~TXvfb() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_monitor");
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        // Nothing due: the --once tick only reads the schedule.
        conn.ExecuteDirect(
            "insert into emitente (razaosocial, cnpjcpf) values ('Mercado Bom Preço Ltda', "
            "'12.345.678/0001-90');"
            "insert into config_scanntech (minutosentreconsultapromocao, dataproximaconsultapromocao) "
            "values (30, now() + interval '1 day')");
    }
    char tmpl[] = "/tmp/quelvo-bench-monitor-XXXXXX";
    Pasta = ::mkdtemp(tmpl);
    fs::copy_file(QUELVO_MONITOR_EXE, Pasta / "QuelvoMonitorScanntech");
    fs::copy_file(QUELVO_MONITOR_MODULO, Pasta / fs::path(QUELVO_MONITOR_MODULO).filename());
    {
        const db::TConnectionParams& p = Db->Params();
        std::ofstream ini(Pasta / "arquivo.ini");
        ini << "[bd]\nhost=" << p.Server << "\nnome=" << p.Database << "\n[dadosbanco]\nlogin=" << p.Username
            << "\nsenha=" << p.Password << "\nporta=" << p.Port << "\n";
    }

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double conexoes = reporter.Medians["Conexoes"];
    const double servico = reporter.Medians["ServicoOnce"] - conexoes;
    const double bandeja = reporter.Medians["BandejaOnce"] - conexoes;
    std::printf(
        "\nstart-up beyond the two connections (median --once run with nothing due, limit 300 ms):\n");
    std::printf("  service: %.1f ms (%.3f of the limit); tray offscreen: %.1f ms (%.3f of the limit)\n",
                servico, servico / 300.0, bandeja, bandeja / 300.0);

    const double rssServico = MemoriaOciosaMiB({}, true);
    const double rssOffscreen = MemoriaOciosaMiB({{"QT_QPA_PLATFORM", "offscreen"}}, false);
    std::printf("idle resident memory after start-up:\n");
    std::printf("  service: %.1f MiB (%.3f of the 15 MiB limit)\n", rssServico, rssServico / 15.0);
    std::printf("  tray, offscreen: %.1f MiB (%.3f of the 60 MiB limit)\n", rssOffscreen,
                rssOffscreen / 60.0);
    {
        TXvfb x;
        if (!x.Display.empty()) {
            const double rssX = MemoriaOciosaMiB({{"DISPLAY", x.Display}}, false);
            std::printf("  tray, X server (Xvfb): %.1f MiB (%.3f of the 60 MiB limit)\n", rssX, rssX / 60.0);
        }
    }
    fs::remove_all(Pasta);
    Db.reset();
    benchmark::Shutdown();
}

// One sweep pass (EnviaNaoEnviados) over 10,000 issued sales pending, the simulator answering at
// once, against its raw floors in the same run: QVendasReenviar and QMovimentoReenviar sent raw,
// then per sale QMarcaVendaScanntech, QMarcaVendaNaoEnviada and the floor of ProcessaVenda
// (PisoVenda.h: the sale's statements raw, one POST on a kept-alive libcurl handle), or its full
// floor (also the settings and log statements the monitor must send). Reports the time per sale of
// each side, their ratios, sales per second, the round trips, the TCP connections of a pass and the
// pass's peak resident memory.
//
// Every pass runs in a process of its own, this program started again with "--passe", so the peak
// memory measured is the pass's and not the simulator's, which keeps every request it receives.
// The monitor's process holds what the monitor program holds: its modules, its two connections and
// the heap setting of its entry.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchSupport.h"
#include "LojaTeste.h"
#include "MonitorDuplas.h"
#include "PisoVenda.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "TestDatabase.h"
#include "TestProcess.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "scanntech/uDMScanntechSQL.h"

namespace {

using namespace quelvo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kVendas = 10000;
constexpr char kResource[] = "api-minoristas/api/v2/minoristas/53/locales/1/cajas/3/movimientos";
constexpr char kPrograma[] = "QuelvoMonitorScanntech";

// The shared store's 10,000 issued sales of register 3 spread over
// the sweep's window (2 to 60 days ago), never sent nor marked as part of the programme. Items 1..5
// of quantities 2, 1, 2, 1, 2 (67.20 in all); paid 30.00 in cash with 10.00 change and 47.20 by
// card, so the sweep's selection holds each sale twice.
constexpr char kLoja[] = R"SQL(
insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, horasaida, cnpjcpf,
                   valortotalproduto, valortotalnf, scanntech_promocaoativa, scanntech_enviado)
    select k, 1, 7, 100000 + k, current_date - (2 + k % 59), current_date - (2 + k % 59), '10:15:00', '',
           67.20, 67.20, false, false
      from generate_series(1, 10000) k;
insert into nfce (codvenda, status) select k, 'Transmitida' from generate_series(1, 10000) k;
insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal, codigobarra)
    select k, i, 1, 1 + i % 2, 2.5 * i + 0.9, (1 + i % 2) * (2.5 * i + 0.9), '789100010010' || i
      from generate_series(1, 10000) k, generate_series(1, 5) i order by k, i;
insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado)
    select k, f, case f when 1 then 30.00 else 47.20 end, case f when 1 then 10.00 else 0 end, false
      from generate_series(1, 10000) k, generate_series(1, 2) f order by k, f;
update config_scanntech set dataenviartudo = current_date - 100;
analyze;
)SQL";

// ------------------------------------------------------------------ one pass, in its own process

long StatusKib(const char* campo) {
    std::ifstream status("/proc/self/status");
    const std::string prefixo = std::string(campo) + ":";
    for (std::string linha; std::getline(status, linha);)
        if (linha.rfind(prefixo, 0) == 0) return std::atol(linha.c_str() + prefixo.size());
    return 0;
}

double CpuSegundos() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs the pass and prints what the parent reads: its wall and processor time, the database round
// trips it made, and the peak resident memory while it ran (the process's peak since its start
// where the kernel cannot reset the mark).
template <class FPasse, class FIdas>
int Mede(FPasse&& passe, FIdas&& idas) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const bool picoDoPasse = StatusKib("VmHWM") <= StatusKib("VmRSS");
    const long rssAntes = StatusKib("VmRSS");
    const uint64_t idasAntes = idas();
    const double cpuAntes = CpuSegundos();
    const Clock::time_point inicio = Clock::now();
    const bool ok = passe();
    const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    std::printf(
        "ok %d\nsegundos %.6f\ncpu %.6f\nidas %llu\npico_kib %ld\nrss_antes_kib %ld\npico_do_passe %d\n",
        ok ? 1 : 0, segundos, CpuSegundos() - cpuAntes, static_cast<unsigned long long>(idas() - idasAntes),
        StatusKib("VmHWM"), rssAntes, picoDoPasse ? 1 : 0);
    return ok ? 0 : 1;
}

db::TConnectionParams Banco(const std::string& nome) {
    db::TConnectionParams p = test::TTestDatabase::ServerParams(db::TDialect::PostgreSQL);
    p.Database = nome;
    return p;
}

// The monitor as its program builds it, started against arquivo.ini of `pasta`, then one pass.
int PasseMonitor(const fs::path& pasta) {
    TSystemClock clock;
    TRecordingUserInterface ui;
    test::TPrincipalGravada view;
    test::TTimerManual timer;
    test::TMonitorObservado monitor(clock, ui, view, timer, (pasta / kPrograma).string());
    if (!monitor.Inicia()) return 2;
    const auto idas = [&monitor] {
        return monitor.DM1().GetConn().RoundTrips() + monitor.DMConexao().DBPostgres.RoundTrips();
    };
    return Mede(
        [&monitor] {
            monitor.EnviaNaoEnviadosAgora();
            return true;
        },
        idas);
}

// The floor: both selections of the pass raw, the sales handled once each in the order returned.
int PassePiso(const std::string& banco, const std::string& baseUrl, bool completo) {
    bench::TPisoVenda piso(Banco(banco), baseUrl, kResource, completo);
    TDM1 dm1;
    const std::string vendasReenviar = dm1.QVendasReenviar.SQL();
    const std::string movimentoReenviar = dm1.QMovimentoReenviar.SQL();
    const std::string marca = bench::Numerada(sql_scanntech::QMarcaVendaScanntech);
    const std::string naoEnviada = bench::Numerada(sql_scanntech::QMarcaVendaNaoEnviada);
    return Mede(
        [&] {
            std::vector<int> vendas;
            {
                bench::TResultadoPtr lista = piso.Consulta(vendasReenviar, nullptr);
                if (!lista) return false;
                const int coluna = PQfnumber(lista.get(), "codvenda");
                std::unordered_set<int> vistas;
                for (int i = 0; i < PQntuples(lista.get()); ++i) {
                    const int codvenda = std::atoi(PQgetvalue(lista.get(), i, coluna));
                    if (vistas.insert(codvenda).second) vendas.push_back(codvenda);
                }
            }
            bool ok = true;
            for (int codvenda : vendas) {
                const std::string chave = std::to_string(codvenda);
                ok &= piso.Comando(marca.c_str(), {chave.c_str()}) &&
                      piso.Comando(naoEnviada.c_str(), {chave.c_str()}) && piso.Processa(codvenda);
            }
            return piso.Consulta(movimentoReenviar, nullptr) != nullptr && ok;
        },
        [&piso] { return piso.RoundTrips(); });
}

// ------------------------------------------------------------------ the benchmark, in the parent

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;
fs::path Pasta;
std::string MensagemMonitor;  // the monitor's message of sale 1, from its first pass

// Every sale due again and never marked, the log empty, outside any timing.
void Reinicia() {
    db::TConnection conn(Db->Params());
    conn.Connect();
    conn.ExecuteDirect(
        "update venda set scanntech_enviado = false, scanntech_promocaoativa = false; truncate logst");
    conn.ExecuteDirect("vacuum analyze venda, logst");
    Sim->ClearRequests();
}

int Enviadas() {
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery q(conn);
    q.SetSQL("select count(*) from venda where scanntech_enviado");
    q.Open();
    return q.Fields()[0].AsInteger();
}

// Starts this program again for one pass of `lado` and reads what it printed; empty when the pass
// could not run.
std::map<std::string, double> Passe(const std::string& lado) {
    const fs::path saida = Pasta / ("passe-" + lado + ".out");
    const fs::path erros = Pasta / ("passe-" + lado + ".err");
    const pid_t pid =
        test::StartProgram(fs::read_symlink("/proc/self/exe"),
                           {"--passe", lado, Pasta.string(), Db->Name(), Sim->BaseURL()}, {}, saida, erros);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> r;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    std::ifstream in(saida);
    std::string nome;
    for (double valor; in >> nome >> valor;) r[nome] = valor;
    return r;
}

void Varredura(benchmark::State& state, const std::string& lado, const std::string& nome) {
    std::map<std::string, double> r;
    std::size_t conexoes = 0, posts = 0;
    int enviadas = 0;
    for (auto _ : state) {
        Reinicia();
        const std::size_t conexoesAntes = Sim->ConnectionCount();
        r = Passe(lado);
        conexoes = Sim->ConnectionCount() - conexoesAntes;
        if (r.empty()) {
            std::ifstream erros(Pasta / ("passe-" + lado + ".err"));
            const std::string texto((std::istreambuf_iterator<char>(erros)),
                                    std::istreambuf_iterator<char>());
            state.SkipWithError(("the pass failed: " + texto).c_str());
            return;
        }
        state.SetIterationTime(r["segundos"]);
        posts = 0;
        for (const sim::TRecordedRequest& pedido : Sim->Requests()) {
            if (pedido.Method != "POST") continue;
            ++posts;
            if (lado == "monitor" && MensagemMonitor.empty() &&
                nlohmann::json::parse(pedido.Body)["numero"] == "100001")
                MensagemMonitor = pedido.Body;
        }
        enviadas = Enviadas();
    }
    if (enviadas != kVendas || posts != static_cast<std::size_t>(kVendas))
        state.SkipWithError("not every sale was posted once, accepted and flagged");
    state.counters[nome + "_us"] = r["segundos"] * 1e6 / kVendas;
    state.counters[nome + "_cpu_us"] = r["cpu"] * 1e6 / kVendas;
    state.counters[nome + "_round_trips"] = r["idas"] / kVendas;
    state.counters[nome + "_connections"] = static_cast<double>(conexoes);
    state.counters[nome + "_peak_mib"] = r["pico_kib"] / 1024;
    state.counters[nome + "_rss_before_mib"] = r["rss_antes_kib"] / 1024;
    state.counters[nome + "_peak_of_pass"] = r["pico_do_passe"];
}

BENCHMARK_CAPTURE(Varredura, monitor, std::string("monitor"), std::string("monitor"))
    ->Iterations(1)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Varredura, floor, std::string("piso"), std::string("floor"))
    ->Iterations(1)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Varredura, full_floor, std::string("piso_completo"), std::string("full_floor"))
    ->Iterations(1)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--passe") {
        // The monitor program's own heap setting, for its pass and its floor alike.
        if (!std::getenv("QUELVO_BENCH_DEFAULT_HEAP")) RetainFreedMemory();
        const std::string lado = argv[2];
        if (lado == "monitor") return PasseMonitor(argv[3]);
        return PassePiso(argv[4], argv[5], lado == "piso_completo");
    }

    // Three passes of each side unless the command line asks for another count.
    std::vector<char*> args(argv, argv + argc);
    static char repeticoes[] = "--benchmark_repetitions=3";
    args.insert(args.begin() + 1, repeticoes);
    bench::InitializeInterleaved(static_cast<int>(args.size()), args.data());
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_varredura");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        test::GravaContaScanntech(conn, Sim->BaseURL(), {{"urlvendas", test::kUrlVendas}});
        conn.ExecuteDirect(test::kLojaScanntech);
        conn.ExecuteDirect(test::kCincoProdutos);
        conn.ExecuteDirect(kLoja);
    }
    char pasta[] = "/tmp/quelvo-bench-varredura-XXXXXX";
    if (!mkdtemp(pasta)) return 1;
    Pasta = pasta;
    {
        const db::TConnectionParams& c = Db->Params();
        std::ofstream(Pasta / "arquivo.ini", std::ios::binary)
            << "[bd]\nhost=" << c.Server << "\nnome=" << c.Database << "\n[dadosbanco]\nlogin=" << c.Username
            << "\nsenha=" << c.Password << "\nporta=" << c.Port << "\n";
    }

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.Counters;
    if (c.count("monitor_us") && c.count("floor_us")) {
        std::printf("\n%d issued sales pending, one EnviaNaoEnviados pass; medians of the passes:\n",
                    kVendas);
        std::printf("  floor: selections raw, per sale the marks and the sale's statements raw + one POST\n");
        std::printf("         %8.1f us per sale  %5.2f round trips  client processor %6.1f us\n",
                    c["floor_us"], c["floor_round_trips"], c["floor_cpu_us"]);
        std::printf("  full floor: also the settings x3, the log row's selection and defaults per sale\n");
        std::printf("         %8.1f us per sale  %5.2f round trips  client processor %6.1f us\n",
                    c["full_floor_us"], c["full_floor_round_trips"], c["full_floor_cpu_us"]);
        std::printf("  EnviaNaoEnviados\n");
        std::printf("         %8.1f us per sale  %5.2f round trips  client processor %6.1f us\n",
                    c["monitor_us"], c["monitor_round_trips"], c["monitor_cpu_us"]);
        std::printf("monitor / floor: %.3f (target <= 1.3); monitor / full floor: %.3f\n",
                    c["monitor_us"] / c["floor_us"], c["monitor_us"] / c["full_floor_us"]);
        std::printf("sales per second: monitor %.0f, floor %.0f\n", 1e6 / c["monitor_us"],
                    1e6 / c["floor_us"]);
        std::printf("TCP connections of a pass: monitor %.0f (expected 1), floor %.0f\n",
                    c["monitor_connections"], c["floor_connections"]);
        std::printf(
            "peak resident memory of the monitor's pass: %.1f MiB (target <= 64; %.1f MiB before it%s)\n",
            c["monitor_peak_mib"], c["monitor_rss_before_mib"],
            c["monitor_peak_of_pass"] > 0 ? "" : "; the process's peak since its start");
        std::printf("  the floor's process: %.1f MiB (%.1f MiB before its pass)\n", c["floor_peak_mib"],
                    c["floor_rss_before_mib"]);
        const std::string corpo =
            bench::TPisoVenda(Db->Params(), Sim->BaseURL(), kResource, false).Corpo("1");
        const bool igual = !MensagemMonitor.empty() &&
                           nlohmann::json::parse(corpo) == nlohmann::json::parse(MensagemMonitor);
        std::printf("floor's message equal to the monitor's: %s\n", igual ? "yes" : "NO");
        if (!igual) std::printf("monitor: %s\nfloor:   %s\n", MensagemMonitor.c_str(), corpo.c_str());
    }
    fs::remove_all(Pasta);
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}

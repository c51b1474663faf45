// The cost of the monitor's health on its tick: a due tick with nothing pending (promotions of both
// states, the schedule written, the sweep's two selections, empty), with the health worked out and
// handed to the service's status line after it, and without, in pairs of ticks whose order
// alternates. Prints the ratio of the medians, the database round trips of a tick on each side, and
// the health's own work measured alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <memory>
#include <sstream>

#include "ArquivoIniTeste.h"
#include "BenchSupport.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "monitor/ModoServico.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"

namespace {

using namespace quelvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;
std::unique_ptr<TManualClock> Relogio;
std::unique_ptr<TMonitor> Monitor;
std::unique_ptr<TServiceNotifier> Servico;  // no NOTIFY_SOCKET: composes the line, sends nothing
std::ostringstream Journal;
std::unique_ptr<TSaudeServico> SaudeServico;

uint64_t Idas() {
    return Monitor->DM1().ZConnection1.RoundTrips() + Monitor->DMConexao().DBPostgres.RoundTrips();
}

void ComSaude(bool saude) {
    if (saude)
        Monitor->SetSaude([](const TSaude& s) { SaudeServico->Mostra(s); });
    else
        Monitor->SetSaude({});
}

// One due tick, timed; its database round trips added to `idas`.
double UmTick(benchmark::State& state, uint64_t& idas) {
    // The next query time passes; the re-send lists' wait (on the monotonic clock) does not.
    Relogio->Set(IncMinute(Relogio->Now(), 31));
    const uint64_t antes = Idas();
    const auto inicio = std::chrono::steady_clock::now();
    const auto falha = Monitor->ExecutaTick();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
    if (falha) state.SkipWithError(falha->Mensagem.c_str());
    idas += Idas() - antes;
    return ms;
}

double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Pairs of due ticks, one with the health and one without, in alternating order, so that both
// sides meet the same load of the machine and of the database server; the medians of each side's
// ticks and their ratio.
void TicksPareados(benchmark::State& state) {
    std::vector<double> com, sem;
    uint64_t idasCom = 0, idasSem = 0;
    bool comPrimeiro = false;
    for (auto _ : state) {
        comPrimeiro = !comPrimeiro;
        for (bool saude : {comPrimeiro, !comPrimeiro}) {
            ComSaude(saude);
            (saude ? com : sem).push_back(UmTick(state, saude ? idasCom : idasSem));
        }
    }
    const double medianaCom = Mediana(com), medianaSem = Mediana(sem);
    state.counters["with_ms"] = medianaCom;
    state.counters["without_ms"] = medianaSem;
    state.counters["ratio"] = medianaSem > 0 ? medianaCom / medianaSem : 0;
    state.counters["round_trips_with"] = com.empty() ? 0 : static_cast<double>(idasCom) / com.size();
    state.counters["round_trips_without"] = sem.empty() ? 0 : static_cast<double>(idasSem) / sem.size();
}

// The health's own work after a tick, alone: the state worked out and the status line composed.
void SoSaude(benchmark::State& state) {
    for (auto _ : state) {
        const TSaude s = AvaliaSaude(Monitor->FatosSaude(), Relogio->Now());
        SaudeServico->Mostra(s);
        benchmark::DoNotOptimize(s.Linha.data());
    }
}

BENCHMARK(SoSaude)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TicksPareados)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_saude");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        test::PreparaLoja(conn);
        test::GravaContaLoja(conn, Sim->BaseURL());
        // Sent and accepted long ago: the sweep's window holds nothing pending.
        for (int i = 1; i <= 20; ++i)
            test::InsereVenda(conn, i, 3 + i % 20, "Transmitida", 1, 7,
                              "scanntech_enviado = true, scanntech_promocaoativa = true");
    }
    char tmpl[] = "/tmp/quelvo-bench-saude-XXXXXX";
    const fs::path pasta = ::mkdtemp(tmpl);
    test::TArquivoIni::Do(Db->Params()).Grava(pasta);

    Relogio = std::make_unique<TManualClock>(TSystemClock().Now());
    TRecordingUserInterface ui(true);
    test::TPrincipalGravada view;
    test::TTimerManual timer;
    Servico = std::make_unique<TServiceNotifier>();
    SaudeServico = std::make_unique<TSaudeServico>(*Servico, Journal);
    Monitor = std::make_unique<TMonitor>(*Relogio, ui, view, timer, (pasta / "QuelvoMonitorScanntech").string());
    if (!Monitor->Inicia()) {
        std::fprintf(stderr, "the monitor did not start\n");
        return 1;
    }
    // The first ticks do the once-only work (re-send lists, the health's first reading) outside the
    // measurement.
    Monitor->SetSaude([](const TSaude& s) { SaudeServico->Mostra(s); });
    for (int i = 0; i < 3; ++i) {
        Relogio->Set(IncMinute(Relogio->Now(), 31));
        Monitor->ExecutaTick();
    }
    Sim->ClearRequests();

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& c = reporter.Counters;
    std::printf("\ndue tick with nothing pending (median of each side's ticks, paired and alternated; median of "
                "5 repetitions of 200 pairs): with the health %.2f ms, without %.2f ms, ratio %.3f (limit 1.05); "
                "database round trips a tick: %.1f with, %.1f without\n",
                c.at("with_ms"), c.at("without_ms"), c.at("ratio"), c.at("round_trips_with"),
                c.at("round_trips_without"));
    std::printf("the health's own work after a tick: %.2f us (%.5f of the tick without it)\n",
                reporter.Medians["SoSaude"] * 1000.0, reporter.Medians["SoSaude"] / c.at("without_ms"));
    std::printf("health now: %s\n", LinhaStatusServico(AvaliaSaude(Monitor->FatosSaude(), Relogio->Now())).c_str());
    Monitor.reset();
    fs::remove_all(pasta);
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
}

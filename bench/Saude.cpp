// The cost of the monitor's health on its tick: a due tick with nothing pending (promotions of both
// states, the schedule written, the sweep's two selections, empty), with the health worked out and
// handed to the service's status line after it, and without, interleaved in one run. Prints the
// ratio of the medians and the database round trips of a tick on each side.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "ArquivoIniTeste.h"
#include "BenchSupport.h"
#include "LojaTeste.h"
#include "MonitorDuplas.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "monitor/ModoServico.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "platform/ui/RecordingUserInterface.h"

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

void Tick(benchmark::State& state, bool saude) {
    if (saude)
        Monitor->SetSaude([](const TSaude& s) { SaudeServico->Mostra(s); });
    else
        Monitor->SetSaude({});
    uint64_t idas = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The next query time passes; the re-send lists' wait (on the monotonic clock) does not.
        Relogio->Set(IncMinute(Relogio->Now(), 31));
        const uint64_t antes = Idas();
        state.ResumeTiming();
        const auto falha = Monitor->ExecutaTick();
        state.PauseTiming();
        if (falha) state.SkipWithError(falha->Mensagem.c_str());
        idas += Idas() - antes;
        ++ticks;
        state.ResumeTiming();
    }
    state.counters["round_trips"] = ticks ? static_cast<double>(idas) / static_cast<double>(ticks) : 0;
}
void TickSemSaude(benchmark::State& state) {
    Tick(state, false);
}
void TickComSaude(benchmark::State& state) {
    Tick(state, true);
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
BENCHMARK(TickSemSaude)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(25)
    ->ReportAggregatesOnly(true);
BENCHMARK(TickComSaude)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(25)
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
    std::printf("\ndue tick with nothing pending, with the health / without (median, interleaved): %.3f "
                "(limit 1.05)\n",
                reporter.Ratio("TickComSaude", "TickSemSaude"));
    std::printf("the health's own work after a tick: %.2f us (%.5f of the tick without it)\n",
                reporter.Medians["SoSaude"] * 1000.0, reporter.Ratio("SoSaude", "TickSemSaude"));
    std::printf("health now: %s\n", LinhaStatusServico(AvaliaSaude(Monitor->FatosSaude(), Relogio->Now())).c_str());
    Monitor.reset();
    fs::remove_all(pasta);
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
}

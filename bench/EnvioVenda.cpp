// Issued sales of 5 items and 2 payments sent one after another with ProcessaVenda against the
// simulator and PostgreSQL, measured in the same run against the floor and the full floor of
// PisoVenda.h. Also reports sales per second of 1,000 sequential sales and the TCP connections
// they opened.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "LojaTeste.h"
#include "PisoVenda.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "TestDatabase.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "scanntech/uDMScanntech.h"

namespace {

using namespace quelvo;
using Clock = std::chrono::steady_clock;

constexpr int kVendas = 1000;
// Each side works on sales of its own, of identical content: the monitor on 1..1000, the floor on
// 1001..2000, the full floor on 2001..3000.
constexpr int kLados = 3;

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;

const char kResource[] = "api-minoristas/api/v2/minoristas/53/locales/1/cajas/3/movimientos";

// The shared store's the sales of every side: issued
// on 2024-03-01, already in the programme (as the sweep leaves them), not yet sent. Items 1..5 of
// quantities 2, 1, 2, 1, 2 (67.20 in all); paid 30.00 in cash with 10.00 change and 47.20 by card.
constexpr char kLoja[] = R"SQL(
insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, horasaida, cnpjcpf,
                   valortotalproduto, valortotalnf, scanntech_promocaoativa, scanntech_enviado)
    select k, 1, 7, 100000 + k, '2024-03-01', '2024-03-01', '10:15:00', '', 67.20, 67.20, true, false
      from generate_series(1, 3000) k;
insert into nfce (codvenda, status) select k, 'Transmitida' from generate_series(1, 3000) k;
insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal, codigobarra)
    select k, i, 1, 1 + i % 2, 2.5 * i + 0.9, (1 + i % 2) * (2.5 * i + 0.9), '789100010010' || i
      from generate_series(1, 3000) k, generate_series(1, 5) i order by k, i;
insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado)
    select k, f, case f when 1 then 30.00 else 47.20 end, case f when 1 then 10.00 else 0 end, false
      from generate_series(1, 3000) k, generate_series(1, 2) f order by k, f;
analyze;
)SQL";

// The floor (PisoVenda.h) of one side, on its own connections.
std::unique_ptr<bench::TPisoVenda> Piso(bool completo) {
    return std::make_unique<bench::TPisoVenda>(Db->Params(), Sim->BaseURL(), kResource, completo);
}

double CpuDaThreadUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every side's sales due again and the log empty, outside any timing.
void Reinicia() {
    db::TConnection conn(Db->Params());
    conn.Connect();
    conn.ExecuteDirect("update venda set scanntech_enviado = false; truncate logst");
    conn.ExecuteDirect("vacuum analyze venda, logst");
    Sim->ClearRequests();
}

int EnviadasEntre(int primeira, int ultima) {
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery q(conn);
    q.SetSQL("select count(*) from venda where scanntech_enviado and codvenda between :a and :b");
    q.ParamByName("a").SetInteger(primeira);
    q.ParamByName("b").SetInteger(ultima);
    q.Open();
    return q.Fields()[0].AsInteger();
}

// One repetition walks the 1,000 sales of each side; sale k of every side is processed in turn,
// in rotating order, so a change of machine load falls on all sides alike. Each side's median time
// per sale is its counter.
void Vendas(benchmark::State& state) {
    Reinicia();
    // Each side has its own database and HTTP connections, opened anew every repetition.
    const std::unique_ptr<bench::TPisoVenda> piso = Piso(false), completo = Piso(true);
    db::TConnection conn(Db->Params());
    conn.Connect();
    TSystemClock clock;
    TDMScanntech dm(conn, clock);
    std::vector<double> tPiso, tCompleto, tMonitor;
    // The client's own processor time per side: where the wall times differ though the round
    // trips do not, this tells whether the client's work is the difference.
    double cpuPiso = 0, cpuCompleto = 0, cpuMonitor = 0;
    const auto medido = [](std::vector<double>& em, double& cpu, auto&& passo) {
        const double cpuInicio = CpuDaThreadUs();
        const Clock::time_point inicio = Clock::now();
        const bool ok = passo();
        em.push_back(std::chrono::duration<double, std::micro>(Clock::now() - inicio).count());
        cpu += CpuDaThreadUs() - cpuInicio;
        return ok;
    };
    const uint64_t idasMonitor = conn.RoundTrips();
    bool ok = true;
    int k = 0;
    for (auto _ : state) {
        ++k;
        for (int lado = 0; lado < kLados; ++lado) {
            switch ((k + lado) % kLados) {
                case 0:
                    ok &= medido(tMonitor, cpuMonitor, [&] {
                        dm.ProcessaVenda(k);
                        return true;
                    });
                    break;
                case 1:
                    ok &= medido(tPiso, cpuPiso, [&] { return piso->Processa(kVendas + k); });
                    break;
                default:
                    ok &= medido(tCompleto, cpuCompleto, [&] { return completo->Processa(2 * kVendas + k); });
            }
        }
    }
    const double idas = static_cast<double>(conn.RoundTrips() - idasMonitor) / k;
    if (!ok) state.SkipWithError("a floor's statement or post failed");
    for (int lado = 0; lado < kLados; ++lado)
        if (EnviadasEntre(lado * kVendas + 1, lado * kVendas + k) != k)
            state.SkipWithError("not every sale was accepted and flagged");
    state.counters["floor_us"] = Mediana(tPiso);
    state.counters["full_floor_us"] = Mediana(tCompleto);
    state.counters["monitor_us"] = Mediana(tMonitor);
    state.counters["ratio"] = Mediana(tMonitor) / Mediana(tPiso);
    state.counters["ratio_full"] = Mediana(tMonitor) / Mediana(tCompleto);
    state.counters["round_trips_monitor"] = idas;
    state.counters["cpu_floor_us"] = cpuPiso / k;
    state.counters["cpu_full_floor_us"] = cpuCompleto / k;
    state.counters["cpu_monitor_us"] = cpuMonitor / k;
    state.counters["round_trips_floor"] = static_cast<double>(piso->RoundTrips()) / k;
    state.counters["round_trips_full_floor"] = static_cast<double>(completo->RoundTrips()) / k;
}

BENCHMARK(Vendas)->Iterations(kVendas)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMicrosecond);

struct TSequencial {
    double Segundos = 0;
    std::size_t Conexoes = 0;
    std::size_t Posts = 0;
    int Enviadas = 0;
    std::string PrimeiroCorpo;
};

// The monitor's 1,000 sales one after another on a simulator of their own, so its connection
// count is theirs alone.
TSequencial VendasSequenciais() {
    Reinicia();
    sim::TScanntechSimulator proprio;
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery base(conn);
    base.SetSQL("update config_scanntech set urlbase = :urlbase");
    base.ParamByName("urlbase").SetString(proprio.BaseURL());
    base.ExecSQL();
    TSystemClock clock;
    TSequencial r;
    {
        TDMScanntech dm(conn, clock);
        const Clock::time_point inicio = Clock::now();
        for (int k = 1; k <= kVendas; ++k) dm.ProcessaVenda(k);
        r.Segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    }
    base.ParamByName("urlbase").SetString(Sim->BaseURL());
    base.ExecSQL();
    r.Conexoes = proprio.ConnectionCount();
    for (const sim::TRecordedRequest& pedido : proprio.Requests()) {
        if (pedido.Method != "POST") continue;
        if (r.Posts++ == 0) r.PrimeiroCorpo = pedido.Body;
    }
    r.Enviadas = EnviadasEntre(1, kVendas);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_envio_venda");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        conn.ExecuteDirect(test::kLojaScanntech);
        conn.ExecuteDirect(test::kCincoProdutos);
        conn.ExecuteDirect(kLoja);
        test::GravaContaScanntech(conn, Sim->BaseURL(), {{"urlvendas", test::kUrlVendas}});
    }

    const TSequencial seq = VendasSequenciais();
    std::printf("%d issued sales sent one after another with ProcessaVenda: %.3f s, %.0f sales per second\n",
                kVendas, seq.Segundos, kVendas / seq.Segundos);
    std::printf("  posts received %zu, sales flagged as sent %d, TCP connections %zu (expected 1)\n",
                seq.Posts, seq.Enviadas, seq.Conexoes);
    // The floor's message must be the monitor's: the same members and values.
    {
        const std::string corpo = Piso(false)->Corpo("1");
        const bool igual = !seq.PrimeiroCorpo.empty() &&
                           nlohmann::json::parse(corpo) == nlohmann::json::parse(seq.PrimeiroCorpo);
        std::printf("  floor's message equal to the monitor's: %s\n\n", igual ? "yes" : "NO");
        if (!igual) std::printf("monitor: %s\nfloor:   %s\n\n", seq.PrimeiroCorpo.c_str(), corpo.c_str());
    }

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.Counters;
    if (c.count("ratio")) {
        std::printf("\nmedian per sale (%d sales per repetition):\n", kVendas);
        std::printf("  floor: the sale's statements raw + one kept-alive POST  %8.1f us  %5.2f round trips\n",
                    c["floor_us"], c["round_trips_floor"]);
        std::printf("  full floor: also settings x3, log selection, defaults   %8.1f us  %5.2f round trips\n",
                    c["full_floor_us"], c["round_trips_full_floor"]);
        std::printf("  ProcessaVenda                                           %8.1f us  %5.2f round trips\n",
                    c["monitor_us"], c["round_trips_monitor"]);
        std::printf(
            "client processor time per sale (mean): floor %.1f us, full floor %.1f us, monitor %.1f us\n",
            c["cpu_floor_us"], c["cpu_full_floor_us"], c["cpu_monitor_us"]);
        std::printf("monitor / floor: %.3f (target <= 1.3); monitor / full floor: %.3f\n", c["ratio"],
                    c["ratio_full"]);
        std::printf("sales per second at the median: monitor %.0f, floor %.0f\n", 1e6 / c["monitor_us"],
                    1e6 / c["floor_us"]);
    }
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}

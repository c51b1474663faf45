// One Scanntech exchange and its log row: ExecutaRequisicao + GravaLogScanntech against the
// simulator and PostgreSQL, measured in the same run as a floor: the same POST on a reused raw
// libcurl handle plus, through raw libpq, the statements of one log row (reopening the empty log
// selection, the new row's column defaults with its key from the sequence, the insert). A bare
// floor without the defaults is reported beside it. Also counts the TCP connections of 1,000
// sequential exchanges.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ManualClock.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "TestDatabase.h"
#include "platform/Base64.h"
#include "scanntech/uDMScanntech.h"

namespace {

using namespace quelvo;

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;

const char kTemplate[] =
    "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/movimientos";
const char kResource[] = "api-minoristas/api/v2/minoristas/53/locales/1/cajas/3/movimientos";
// A sale message of ordinary size (two items, one payment).
const std::string kSale =
    R"({"fecha":"2024-03-01T10:15:59.000-03:00","numero":"123456","descuentoTotal":0,"recargoTotal":0,)"
    R"("cancelacion":false,"total":25.9,"codigoMoneda":"986","cotizacion":1,"documentoCliente":"",)"
    R"("codigoCanalVenta":1,"pagos":[{"codigoTipoPago":9,"importe":25.9,"codigoMoneda":"986",)"
    R"("cotizacion":1,"documentoCliente":"","bin":"","ultimosDigitosTarjeta":"","numeroAutorizacion":"",)"
    R"("codigoTarjeta":""}],"detalles":[{"codigoArticulo":"10","codigoBarras":"7891000100103",)"
    R"("descripcionArticulo":"ACHOCOLATADO 400G","cantidad":1,"importeUnitario":12.95,"importe":12.95,)"
    R"("descuento":0,"recargo":0},{"codigoArticulo":"11","codigoBarras":"7891000055502",)"
    R"("descripcionArticulo":"BISCOITO 200G","cantidad":1,"importeUnitario":12.95,"importe":12.95,)"
    R"("descuento":0,"recargo":0}]})";

std::string PgInfo() {
    const db::TConnectionParams& p = Db->Params();
    return "host=" + p.Server + " port=" + std::to_string(p.Port) + " dbname=" + p.Database +
           " user=" + p.Username + (p.Password.empty() ? "" : " password=" + p.Password);
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The floor: a raw curl handle and a raw libpq connection doing what one exchange and its log row
// need. With `defaults`, the new row's defaults and key are fetched before the insert, as appending
// a row to the log selection does.
class TRawSide {
public:
    TRawSide()
        : FEasy(curl_easy_init()),
          FConn(PQconnectdb(PgInfo().c_str())),
          FUrl(Sim->BaseURL() + "/" + kResource) {
        for (const std::string& h :
             {"Authorization: Basic " + EncodeBase64("usuario:senha"),
              std::string("Content-Type: application/json"), std::string("pdv-version: 27"),
              std::string("backEnd-version: 27"), std::string("Expect:")})
            FHeaders = curl_slist_append(FHeaders, h.c_str());
        curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(FEasy, CURLOPT_URL, FUrl.c_str());
        curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);
        curl_easy_setopt(FEasy, CURLOPT_POSTFIELDS, kSale.c_str());
        curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE, static_cast<long>(kSale.size()));
        curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &Discard);
    }
    ~TRawSide() {
        PQfinish(FConn);
        curl_slist_free_all(FHeaders);
        curl_easy_cleanup(FEasy);
    }

    // False when something failed.
    bool Exchange(bool defaults) {
        if (curl_easy_perform(FEasy) != CURLE_OK) return false;
        long status = 0;
        curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &status);
        bool ok =
            Run("select id, tipo, datahorasolicitacao, tempogasto, baseurl, resource, resposta,"
                " codigoresposta, codvenda, codcaixafechamento, datafechamento from logst where id = 0",
                {}, PGRES_TUPLES_OK);
        if (defaults) ok = ok && Run("select nextval('logst_id_seq'::regclass), now()", {}, PGRES_TUPLES_OK);
        const std::string code = std::to_string(status), base = Sim->BaseURL();
        return ok && Run("insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource,"
                         " codigoresposta, codvenda) values ($1, $2, $3, $4, $5, $6, $7)",
                         {"EnviarVenda", "2024-03-01 10:00:00.250", "1", base.c_str(), kResource,
                          code.c_str(), "55"},
                         PGRES_COMMAND_OK);
    }

private:
    bool Run(const char* sql, std::vector<const char*> values, ExecStatusType expected) {
        static const Oid kTypes[] = {25, 1114, 23, 25, 25, 23, 23};
        PGresult* r = PQexecParams(FConn, sql, static_cast<int>(values.size()),
                                   values.empty() ? nullptr : kTypes, values.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == expected;
        PQclear(r);
        return ok;
    }

    CURL* FEasy;
    PGconn* FConn;
    std::string FUrl;
    curl_slist* FHeaders = nullptr;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The three sides take turns exchange by exchange, in rotating order, so a change of machine load
// falls on all of them alike; each side's median time per exchange is its counter.
void Exchange(benchmark::State& state) {
    // Each side has its own HTTP and database connections, used as often as the others'.
    TRawSide raw, bareRaw;
    db::TConnection conn(Db->Params());
    conn.Connect();
    TManualClock clock(EncodeDateTime(2024, 3, 1, 10, 0, 0, 250));
    TDMScanntech dm(conn, clock);
    dm.PreparaEnvioVenda("3", kSale);
    std::vector<double> floor, bare, module;
    using Clock = std::chrono::steady_clock;
    auto timed = [](std::vector<double>& into, auto&& step) {
        const Clock::time_point start = Clock::now();
        const bool ok = step();
        into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return ok;
    };
    bool ok = true;
    std::size_t turn = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
                case 0:
                    ok &= timed(floor, [&] { return raw.Exchange(true); });
                    break;
                case 1:
                    ok &= timed(bare, [&] { return bareRaw.Exchange(false); });
                    break;
                default:
                    ok &= timed(module, [&] {
                        dm.ExecutaRequisicao(1);
                        dm.GravaLogScanntech("EnviarVenda", 55, TDateTime(), 0);
                        return dm.RESTResponse1.StatusCode() == 200;
                    });
            }
        }
        ++turn;
    }
    if (!ok) state.SkipWithError("an exchange failed");
    state.counters["floor_us"] = Median(floor);
    state.counters["bare_floor_us"] = Median(bare);
    state.counters["module_us"] = Median(module);
    state.counters["ratio"] = Median(module) / Median(floor);
    state.counters["ratio_bare"] = Median(module) / Median(bare);
}

// Every repetition opens its connections anew, so where a server process happens to run does not
// weigh on one side for the whole run; the medians over the repetitions are reported.
BENCHMARK(Exchange)->MinTime(1.0)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Full cycles (prepare, execute, log) on a simulator of their own, so its count is theirs alone.
std::size_t ConnectionsForSequentialExchanges(int exchanges) {
    sim::TScanntechSimulator own;
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery base(conn);
    base.SetSQL("update config_scanntech set urlbase = :urlbase");
    base.ParamByName("urlbase").SetString(own.BaseURL());
    base.ExecSQL();
    TSystemClock clock;
    TDMScanntech dm(conn, clock);
    int answered = 0;
    for (int i = 0; i < exchanges; ++i) {
        dm.PreparaEnvioVenda("3", kSale);
        dm.ExecutaRequisicao(1);
        dm.GravaLogScanntech("EnviarVenda", 55, TDateTime(), 0);
        answered += dm.RESTResponse1.StatusCode() == 200;
    }
    base.ParamByName("urlbase").SetString(Sim->BaseURL());
    base.ExecSQL();
    if (answered != exchanges) std::printf("only %d of %d exchanges were answered\n", answered, exchanges);
    return own.ConnectionCount();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_scanntech");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        test::GravaContaScanntech(conn, Sim->BaseURL(), {{"urlvendas", kTemplate}});
    }

    const int exchanges = 1000;
    const std::size_t connections = ConnectionsForSequentialExchanges(exchanges);
    std::printf("TCP connections opened by %d sequential exchanges: %zu (expected 1)\n\n", exchanges,
                connections);

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.Counters;
    if (c.count("ratio")) {
        std::printf("\nmedian per exchange:\n");
        std::printf("  floor: raw curl POST + raw select, defaults, insert  %8.1f us\n", c["floor_us"]);
        std::printf("  bare floor: raw curl POST + raw select, insert      %8.1f us\n", c["bare_floor_us"]);
        std::printf("  ExecutaRequisicao + GravaLogScanntech               %8.1f us\n", c["module_us"]);
        std::printf("module / floor: %.3f (target <= 1.25); module / bare floor: %.3f\n", c["ratio"],
                    c["ratio_bare"]);
    }
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}

// Import of 1,000 promotions from the simulator (ImportaPromocoes: both states queried and logged,
// the answer read, every promotion stored through TabPromocao), measured in the same run as a floor:
// the same select by id and the same insert or update per promotion, run raw through libpq with the
// values already prepared. Each pass is timed once into an empty table (inserts) and once over the
// stored rows (updates); the time per stored promotion is the pass divided by 1,000.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "TestDatabase.h"
#include "platform/DateTime.h"
#include "platform/Text.h"
#include "scanntech/uDMScanntech.h"

namespace {

using namespace quelvo;

constexpr int kPromocoes = 1000;

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;

// A promotion of ordinary size: a "take 3, pay 2" over three articles, one benefit article.
std::string PromocaoJson(int id) {
    const std::string n = std::to_string(id);
    return R"({"id":)" + n + R"(,"titulo":"Leve 3 pague 2 refrigerantes )" + n +
           R"(","descripcion":"Promoção de refrigerantes 2L","tipo":"LLEVA_PAGA","estado":"ACEPTADA",)"
           R"("autor":{"descripcion":"Distribuidora São João"},"limitePromocionesPorTicket":3,)"
           R"("vigenciaDesde":"2024-03-01T00:00:00-03:00","vigenciaHasta":"2024-03-31T23:59:59-03:00",)"
           R"("detalles":{"precio":19.9,"descuento":0,"paga":2,"condiciones":{"items":[{"cantidad":3,)"
           R"("articulos":[{"codigoBarras":"7891000100103","nombre":"Cola 2L"},{"codigoBarras":)"
           R"("7891000055502","nombre":"Guaraná 2L"},{"codigoBarras":"7891000315507","nombre":"Laranja 2L"}]}]},)"
           R"("beneficios":{"items":[{"cantidad":1,"articulos":[{"codigoBarras":"7891000100103",)"
           R"("nombre":"Cola 2L"}]}]}}})";
}

std::string Answer() {
    std::string body = R"({"results":[)";
    for (int id = 1; id <= kPromocoes; ++id) body += (id > 1 ? "," : "") + PromocaoJson(id);
    return body + R"(],"total":)" + std::to_string(kPromocoes) + "}";
}

const char kSelect[] =
    "SELECT id,\n       titulo,\n       descricao,\n       tipo,\n       autor,\n       datainicio,\n"
    "       datafim,\n       jsonpromocao,\n       quantidademaxima,\n       STATUS\nFROM "
    "promocaoscanntech\n\n"
    "where id=$1";
const char kInsert[] =
    "insert into promocaoscanntech (id, titulo, descricao, tipo, autor, datainicio, datafim, jsonpromocao,"
    " quantidademaxima, status) values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";
const char kUpdate[] =
    "update promocaoscanntech set id = $1, titulo = $2, descricao = $3, tipo = $4, autor = $5,"
    " datainicio = $6, datafim = $7, jsonpromocao = $8, quantidademaxima = $9, status = $10 where id = $11";
const Oid kTypes[] = {23, 25, 25, 25, 25, 1082, 1082, 25, 23, 25, 23};

// The floor: the values of every row as the import writes them, prepared before the clock runs,
// and a raw connection that runs the import's statements for each.
class TRawSide {
public:
    TRawSide() {
        const db::TConnectionParams& p = Db->Params();
        FConn =
            PQconnectdb(("host=" + p.Server + " port=" + std::to_string(p.Port) + " dbname=" + p.Database +
                         " user=" + p.Username + (p.Password.empty() ? "" : " password=" + p.Password))
                            .c_str());
        uScannTechPromocao::TPromocoes promocoes;
        promocoes.SetAsJson(Answer());
        for (const auto& r : promocoes.Results)
            FRows.push_back(
                {std::to_string(r.Id), Utf8Copy(ReduceToWin1252(r.Titulo), 255),
                 Utf8Copy(ReduceToWin1252(r.Descripcion), 255), Utf8Copy(ReduceToWin1252(r.Tipo), 50),
                 Utf8Copy(ReduceToWin1252(r.Autor.Descripcion), 100), FormatDateISO(r.VigenciaDesde),
                 FormatDateISO(r.VigenciaHasta), ReduceToWin1252(r.AsJson()),
                 std::to_string(r.LimitePromocionesPorTicket), "ACEPTADA", std::to_string(r.Id)});
    }
    ~TRawSide() { PQfinish(FConn); }

    // False when a statement failed.
    bool Pass() {
        bool ok = true;
        for (const auto& row : FRows) {
            const char* values[11];
            for (std::size_t i = 0; i < 11; ++i) values[i] = row[i].c_str();
            PGresult* r = PQexecParams(FConn, kSelect, 1, kTypes, values, nullptr, nullptr, 0);
            ok &= PQresultStatus(r) == PGRES_TUPLES_OK;
            const bool found = PQntuples(r) > 0;
            PQclear(r);
            r = found ? PQexecParams(FConn, kUpdate, 11, kTypes, values, nullptr, nullptr, 0)
                      : PQexecParams(FConn, kInsert, 10, kTypes, values, nullptr, nullptr, 0);
            ok &= PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        return ok;
    }

private:
    PGconn* FConn;
    std::vector<std::vector<std::string>> FRows;
};

int Stored(db::TConnection& conn) {
    db::TQuery q(conn);
    q.SetSQL("select count(*) as n from promocaoscanntech");
    q.Open();
    return q.FieldByName("n").AsInteger();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One iteration: each side imports into an empty table, then again over its rows; the sides take
// turns in alternating order, so a change of machine load falls on both alike.
void Import(benchmark::State& state) {
    TRawSide raw;
    db::TConnection conn(Db->Params());
    conn.Connect();
    TSystemClock clock;
    TDMScanntech scanntech(conn, clock);
    std::vector<double> floorInsert, floorUpdate, moduleInsert, moduleUpdate;
    using Clock = std::chrono::steady_clock;
    auto timed = [](std::vector<double>& into, auto&& pass) {
        const Clock::time_point start = Clock::now();
        const bool ok = pass();
        into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kPromocoes);
        return ok;
    };
    auto module = [&] {
        // As the promotions step does it: the settings read again, then both states.
        scanntech.ReabreConfigScanntech();
        scanntech.ImportaPromocoes();
        return Stored(conn) == kPromocoes;
    };
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            state.PauseTiming();
            conn.ExecuteDirect("delete from promocaoscanntech");
            state.ResumeTiming();
            if ((turn + k) % 2 == 0) {
                ok &= timed(floorInsert, [&] { return raw.Pass(); });
                ok &= timed(floorUpdate, [&] { return raw.Pass(); });
            } else {
                ok &= timed(moduleInsert, module);
                ok &= timed(moduleUpdate, module);
            }
        }
        ++turn;
    }
    if (!ok) state.SkipWithError("an import failed");
    const double floor = Median(floorInsert) + Median(floorUpdate);
    const double imported = Median(moduleInsert) + Median(moduleUpdate);
    state.counters["floor_insert_us"] = Median(floorInsert);
    state.counters["floor_update_us"] = Median(floorUpdate);
    state.counters["module_insert_us"] = Median(moduleInsert);
    state.counters["module_update_us"] = Median(moduleUpdate);
    state.counters["floor_us"] = floor / 2;
    state.counters["module_us"] = imported / 2;
    state.counters["ratio"] = imported / floor;
}

// Every repetition opens its connections anew; the medians over the repetitions are reported.
BENCHMARK(Import)->Iterations(4)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_promocoes");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    Sim->SetPromotions("ACEPTADA", {200, Answer()});
    Sim->SetPromotions("RECHAZADA", {200, R"({"results":[],"total":0})"});
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        test::GravaContaScanntech(conn, Sim->BaseURL(), {{"urlpromocao", test::kUrlPromocao}});
    }

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.Counters;
    if (c.count("ratio")) {
        std::printf("\nmedian per stored promotion (%d promotions per import):\n", kPromocoes);
        std::printf("  floor, raw select + insert           %8.1f us\n", c["floor_insert_us"]);
        std::printf("  floor, raw select + update           %8.1f us\n", c["floor_update_us"]);
        std::printf("  ImportaPromocoes, rows inserted      %8.1f us\n", c["module_insert_us"]);
        std::printf("  ImportaPromocoes, rows updated       %8.1f us\n", c["module_update_us"]);
        std::printf("import / floor: %.3f (target <= 1.3); floor %.1f us, import %.1f us per promotion\n",
                    c["ratio"], c["floor_us"], c["module_us"]);
    }
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}

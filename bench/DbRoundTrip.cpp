// A one-row parameterised select on loopback, through the data-access layer and through raw
// PQexecParams, in the same run; prints the layer's cost as a ratio of the raw round trip.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "TestDatabase.h"
#include "platform/db/Query.h"

namespace {

using namespace quelvo;

std::unique_ptr<test::TTestDatabase> Db;
const char* kSql = "select codcaixa, numerocaixa, valor from caixa where codcaixa = ";

void Raw(benchmark::State& state) {
    PGconn* conn = bench::ConnectRaw(Db->Params());
    const std::string sql = std::string(kSql) + "$1";
    const Oid types[] = {23};
    int n = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(1 + n++ % 100);
        const char* values[] = {value.c_str()};
        PGresult* r = PQexecParams(conn, sql.c_str(), 1, types, values, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(atoi(PQgetvalue(r, 0, 0)));
        benchmark::DoNotOptimize(PQgetvalue(r, 0, 1));
        benchmark::DoNotOptimize(strtod(PQgetvalue(r, 0, 2), nullptr));
        PQclear(r);
    }
    PQfinish(conn);
}

void Layer(benchmark::State& state) {
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery q(conn);
    q.SetSQL(std::string(kSql) + ":cod");
    int n = 0;
    for (auto _ : state) {
        q.ParamByName("cod").SetInteger(1 + n++ % 100);
        q.Open();
        benchmark::DoNotOptimize(q.FieldByName("codcaixa").AsInteger());
        benchmark::DoNotOptimize(q.FieldByName("numerocaixa").AsString());
        benchmark::DoNotOptimize(q.FieldByName("valor").AsFloat());
    }
}

// Interleaved repetitions, so both sides see the same machine load.
BENCHMARK(Raw)->MinTime(1.0)->Repetitions(11)->ReportAggregatesOnly(true);
BENCHMARK(Layer)->MinTime(1.0)->Repetitions(11)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_db", false);
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        conn.ExecuteDirect(
            "create table caixa (codcaixa int primary key, numerocaixa varchar(10), valor numeric(15,2))");
        conn.ExecuteDirect("insert into caixa select g, g::text, g * 1.25 from generate_series(1, 100) g");
    }
    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlayer / raw PQexecParams (median per round trip): %.3f\n", reporter.Ratio("Layer", "Raw"));
    Db.reset();
    benchmark::Shutdown();
}

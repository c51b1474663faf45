// A one-row parameterised select on loopback, through the data-access layer and through raw
// PQexecParams, in the same run; prints the layer's cost as a ratio of the raw round trip.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "TestDatabase.h"
#include "platform/db/Query.h"

namespace {

using namespace quelvo;

std::unique_ptr<test::TTestDatabase> Db;
const char* kSql = "select codcaixa, numerocaixa, valor from caixa where codcaixa = ";

void Raw(benchmark::State& state) {
    const db::TConnectionParams& p = Db->Params();
    const std::string info = "host=" + p.Server + " port=" + std::to_string(p.Port) +
                             " dbname=" + p.Database + " user=" + p.Username;
    PGconn* conn = PQconnectdb(info.c_str());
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
BENCHMARK(Raw)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Layer)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of both run interleaved in random order unless told otherwise, so a change of
    // machine load does not fall on one side only.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_db", false);
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        conn.ExecuteDirect(
            "create table caixa (codcaixa int primary key, numerocaixa varchar(10), valor numeric(15,2))");
        conn.ExecuteDirect("insert into caixa select g, g::text, g * 1.25 from generate_series(1, 100) g");
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Medians.count("Raw") && reporter.Medians.count("Layer"))
        std::printf("\nlayer / raw PQexecParams (median per round trip): %.3f\n",
                    reporter.Medians["Layer"] / reporter.Medians["Raw"]);
    Db.reset();
    benchmark::Shutdown();
}

// The persistence framework against hand-written floors, in the same run:
// - the Update statement of an 80-column entity, against formatting the same text with {fmt};
// - loading 10,000 rows into entities, against reading the same fields as text from libpq.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "Largo.h"
#include "TestDatabase.h"
#include "orm/qvRTTI.h"
#include "orm/qvSQL.h"

namespace {

using namespace quelvo;
using bench::TLargo;

std::unique_ptr<test::TTestDatabase> Db;

void UpdateFramework(benchmark::State& state) {
    orm::TqvSQL<TLargo> sql(true);
    TLargo entity;
    for (auto _ : state) {
        std::string text;
        sql.Update(entity, text);
        benchmark::DoNotOptimize(text);
    }
}

// The same statement, formatted by hand: each value as the framework writes it.
void UpdateFmt(benchmark::State& state) {
    TLargo e;
    const int32_t* ints[] = {&e.I01, &e.I02, &e.I03, &e.I04, &e.I05, &e.I06, &e.I07, &e.I08, &e.I09, &e.I10,
                             &e.I11, &e.I12, &e.I13, &e.I14, &e.I15, &e.I16, &e.I17, &e.I18, &e.I19, &e.I20};
    const double* doubles[] = {&e.D01, &e.D02, &e.D03, &e.D04, &e.D05, &e.D06, &e.D07,
                               &e.D08, &e.D09, &e.D10, &e.D11, &e.D12, &e.D13, &e.D14,
                               &e.D15, &e.D16, &e.D17, &e.D18, &e.D19, &e.D20};
    const std::string* texts[] = {&e.S01, &e.S02, &e.S03, &e.S04, &e.S05, &e.S06, &e.S07,
                                  &e.S08, &e.S09, &e.S10, &e.S11, &e.S12, &e.S13, &e.S14,
                                  &e.S15, &e.S16, &e.S17, &e.S18, &e.S19, &e.S20};
    const bool* bools[] = {&e.B01, &e.B02, &e.B03, &e.B04, &e.B05, &e.B06, &e.B07, &e.B08, &e.B09, &e.B10};
    const TDate* dates[] = {&e.T01, &e.T02, &e.T03, &e.T04, &e.T05, &e.T06, &e.T07, &e.T08, &e.T09, &e.T10};
    for (auto _ : state) {
        fmt::memory_buffer out;
        fmt::format_to(std::back_inserter(out), "UPDATE largo SET ");
        for (int i = 0; i < 20; ++i)
            fmt::format_to(std::back_inserter(out), "i{:02d} = {}, ", i + 1, *ints[i]);
        for (int i = 0; i < 20; ++i)
            fmt::format_to(std::back_inserter(out), "d{:02d} = {}, ", i + 1,
                           std::nearbyint(*doubles[i] * 1e4) / 1e4);
        for (int i = 0; i < 20; ++i) {
            fmt::format_to(std::back_inserter(out), "s{:02d} = '", i + 1);
            for (char c : *texts[i]) {
                if (c == '\'') out.push_back('\'');
                out.push_back(c);
            }
            fmt::format_to(std::back_inserter(out), "', ");
        }
        for (int i = 0; i < 10; ++i)
            fmt::format_to(std::back_inserter(out), "b{:02d} = {}, ", i + 1,
                           *bools[i] ? "'true'" : "'false'");
        for (int i = 0; i < 10; ++i) {
            const TDateTimeParts d = DecodeDateTime(*dates[i]);
            fmt::format_to(std::back_inserter(out), "t{:02d} = '{:04d}-{:02d}-{:02d}', ", i + 1, d.Year,
                           d.Month, d.Day);
        }
        out.resize(out.size() - 2);
        fmt::format_to(std::back_inserter(out), "  WHERE codigo = {} ", e.Codigo);
        std::string text = fmt::to_string(out);
        benchmark::DoNotOptimize(text);
    }
}

const char* kSelectAll = "select * from largo";

void LoadFramework(benchmark::State& state) {
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery q(conn);
    q.SetSQL(kSelectAll);
    orm::TqvRTTI<TLargo> rtti(true);
    // As a caller does it: load, use, let go of the rows and the entities, like the floor's PQclear.
    for (auto _ : state) {
        std::vector<std::unique_ptr<TLargo>> list;
        q.Open();
        rtti.DataSetToEntityList(q, list);
        q.Close();
        benchmark::DoNotOptimize(list.data());
    }
}

void LoadRaw(benchmark::State& state) {
    PGconn* conn = bench::ConnectRaw(Db->Params());
    std::vector<std::string> cells;
    for (auto _ : state) {
        PGresult* r = PQexecParams(conn, kSelectAll, 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int rows = PQntuples(r), columns = PQnfields(r);
        cells.resize(static_cast<std::size_t>(columns));
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c) cells[c].assign(PQgetvalue(r, i, c), PQgetlength(r, i, c));
        benchmark::DoNotOptimize(cells.data());
        PQclear(r);
    }
    PQfinish(conn);
}

BENCHMARK(UpdateFmt)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(UpdateFramework)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(LoadRaw)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(LoadFramework)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_orm", false);
    {
        // The table of the 80-column entity, filled with 10,000 rows through the framework's insert.
        db::TConnection conn(Db->Params());
        conn.Connect();
        std::string columns = "codigo int primary key";
        for (int i = 1; i <= 20; ++i) columns += fmt::format(", i{:02d} int", i);
        for (int i = 1; i <= 20; ++i) columns += fmt::format(", d{:02d} numeric(15,4)", i);
        for (int i = 1; i <= 20; ++i) columns += fmt::format(", s{:02d} varchar(60)", i);
        for (int i = 1; i <= 10; ++i) columns += fmt::format(", b{:02d} boolean", i);
        for (int i = 1; i <= 10; ++i) columns += fmt::format(", t{:02d} date", i);
        conn.ExecuteDirect("create table largo (" + columns + ")");
        orm::TqvSQL<TLargo> sql(true);
        std::vector<std::unique_ptr<TLargo>> batch;
        for (int i = 1; i <= 10000; ++i) {
            auto e = std::make_unique<TLargo>();
            e->Codigo = i;
            batch.push_back(std::move(e));
            if (batch.size() == 500) {
                std::string insert;
                sql.InsertList(false, batch, insert);
                conn.ExecuteDirect(insert);
                batch.clear();
            }
        }
    }
    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nUpdate text, framework / {fmt} by hand (median): %.3f\n",
                reporter.Ratio("UpdateFramework", "UpdateFmt"));
    std::printf("10,000 rows into entities / raw libpq text (median): %.3f\n",
                reporter.Ratio("LoadFramework", "LoadRaw"));
    Db.reset();
    benchmark::Shutdown();
}

// The persistence framework against hand-written floors, in the same run:
// - the Update statement of an 80-column entity, against formatting the same text with {fmt};
// - loading 10,000 rows into entities, against reading the same fields as text from libpq;
// - the data access object's Find of the same rows, against libpq running the same select;
// and it counts the round trips of InsertOrUpdate of an existing PostgreSQL row.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libpq-fe.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Largo.h"
#include "TestDatabase.h"
#include "orm/qvDAO.h"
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

// The base select the data access object runs, for its floor.
std::string DaoSelect() {
    std::string select;
    orm::TqvSQL<TLargo>(true).Select(select);
    return select;
}

void FindDAO(benchmark::State& state) {
    db::TConnection conn(Db->Params());
    conn.Connect();
    auto dao = orm::TqvDAO<TLargo>::New(conn);
    // Each Find lets go of the previous entities before it loads, as a caller's next Find does.
    for (auto _ : state) {
        dao->Find();
        benchmark::DoNotOptimize(dao->Itens().data());
    }
    if (dao->Itens().size() != 10000) state.SkipWithError("Find did not load every row");
}

void FindRaw(benchmark::State& state) {
    PGconn* conn = bench::ConnectRaw(Db->Params());
    const std::string select = DaoSelect();
    std::vector<std::string> cells;
    for (auto _ : state) {
        PGresult* r = PQexecParams(conn, select.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int rows = PQntuples(r), columns = PQnfields(r);
        cells.resize(static_cast<std::size_t>(columns));
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c) cells[c].assign(PQgetvalue(r, i, c), PQgetlength(r, i, c));
        benchmark::DoNotOptimize(cells.data());
        PQclear(r);
    }
    PQfinish(conn);
}

// Transactions committed in the benchmark's database, as the server's statistics see them. Every
// statement in autocommit is one transaction and one round trip.
int64_t Commits(db::TConnection& conn) {
    db::TQuery q(conn);
    q.SetSQL("select pg_stat_clear_snapshot()");
    q.Open();
    q.SetSQL("select xact_commit from pg_stat_database where datname = current_database()");
    q.Open();
    return q.Fields()[0].AsLargeInt();
}

// Round trips of InsertOrUpdate of an existing row, after a first call has read the table's
// description. Each backend hands its counts to the statistics when idle, at most once a second.
double RoundTripsInsertOrUpdate() {
    constexpr int kCalls = 10;
    db::TConnection dao(Db->Params()), reader(Db->Params());
    dao.Connect();
    reader.Connect();
    auto obj = orm::TqvDAO<TLargo>::New(dao);
    TLargo entity;
    entity.Codigo = 1;
    obj->InsertOrUpdate(entity, 0);
    auto settle = [&] {
        dao.ExecuteDirect("select pg_stat_force_next_flush()");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    settle();
    const int64_t before = Commits(reader);
    for (int i = 0; i < kCalls; ++i) {
        entity.I01 = i;
        obj->InsertOrUpdate(entity, 0);
    }
    settle();
    const int64_t after = Commits(reader);
    // Less the reader's two statements of its first look and the second flush request.
    return static_cast<double>(after - before - 3) / kCalls;
}

BENCHMARK(UpdateFmt)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(UpdateFramework)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(LoadRaw)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(LoadFramework)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(FindRaw)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(FindDAO)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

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
        conn.ExecuteDirect("create table largo (" + columns + ") with (autovacuum_enabled = false)");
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
    std::printf("Find of 10,000 rows through the data access object / libpq, same select (median): %.3f\n",
                reporter.Ratio("FindDAO", "FindRaw"));
    std::printf("Round trips of InsertOrUpdate of an existing PostgreSQL row: %.1f\n",
                RoundTripsInsertOrUpdate());
    Db.reset();
    benchmark::Shutdown();
}

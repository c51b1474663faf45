#pragma once
// What the benchmark programs share: the median of each benchmark for the ratios they print,
// repetitions run interleaved, and a raw libpq connection for the floors.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/sys/Memory.h"

namespace quelvo::bench {

// Keeps the median real time, and the median of every counter, of the benchmarks that report
// aggregates.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Medians;
    std::map<std::string, double> Counters;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters) Counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // a / b of the medians; 0 when one of them did not run.
    double Ratio(const std::string& a, const std::string& b) const {
        auto x = Medians.find(a), y = Medians.find(b);
        return x == Medians.end() || y == Medians.end() ? 0.0 : x->second / y->second;
    }
};

// benchmark::Initialize with repetitions run interleaved in random order unless the command line
// says otherwise, so a change of machine load does not fall on one side only. The heap keeps
// freed memory as the monitor's does (QUELVO_BENCH_DEFAULT_HEAP=1 leaves glibc's defaults), for
// the framework and its floors alike.
inline void InitializeInterleaved(int argc, char** argv) {
    if (!std::getenv("QUELVO_BENCH_DEFAULT_HEAP")) RetainFreedMemory();
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

// A raw libpq connection to the database of `p`, for the floors.
inline PGconn* ConnectRaw(const db::TConnectionParams& p) {
    const std::string info = "host=" + p.Server + " port=" + std::to_string(p.Port) +
                             " dbname=" + p.Database + " user=" + p.Username;
    return PQconnectdb(info.c_str());
}

}  // namespace quelvo::bench

#pragma once
// The status report for support (--status, --json): what the monitor would work with now, read
// from the same arquivo.ini and database, changing nothing.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace quelvo {

struct TLimitesStatus {
    // The whole report, Scanntech's check included.
    std::chrono::milliseconds Total{10000};
    // The database part; past it the report says which step did not answer.
    std::chrono::milliseconds Banco{7000};
    // Each connection's attempt; a server that accepts but never answers fails here.
    int ConexaoSegundos = 3;
    // The longest wait for one Scanntech address, connection and answer together.
    std::chrono::milliseconds Scanntech{2000};
    // Free space below which the program's folder counts as full: the failure log and the
    // self-update's package are written there.
    std::uintmax_t EspacoMinimo = 10u * 1024 * 1024;
};

// Writes the report of the monitor at `programPath` (arquivo.ini and the file log beside it) to
// `out`, as labelled lines or, when `json`, one JSON object. Returns 0 when everything the monitor
// needs is in place (both connections, the Scanntech settings, an answering Scanntech address),
// 1 otherwise. Never raises for what it reports on.
int RelatorioStatus(const std::string& programPath, bool json, std::ostream& out,
                    TLimitesStatus limites = {});

}  // namespace quelvo

#pragma once
// The status report for support (--status, --json): the facts of FatosStatus written as labelled
// lines or as one JSON object.

#include <ostream>
#include <string>

#include "monitor/FatosStatus.h"

namespace quelvo {

// Writes the report of the monitor at `programPath` (arquivo.ini and the file log beside it) to
// `out`, as labelled lines or, when `json`, one JSON object. Returns 0 when everything the monitor
// needs is in place (both connections, the Scanntech settings, an answering Scanntech address),
// 1 otherwise. Never raises for what it reports on.
int RelatorioStatus(const std::string& programPath, bool json, std::ostream& out,
                    TLimitesStatus limites = {});

}  // namespace quelvo

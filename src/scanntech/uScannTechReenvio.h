#pragma once
// Scanntech's lists of requests to send again: the days and registers whose movements (sales) or
// daily closings it wants once more. Member names are Scanntech's (Spanish).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/DateTime.h"

namespace quelvo::uScannTechReenvio {

// One request.
struct TReenvio {
    int32_t CodigoCaja = 0;  // the register's number at the store; 0 or less: every register
    TDateTime Fecha;         // the day wanted, UTC; zero: no date
    std::string Tipo;        // read, not used
};

// The answer to either list request.
struct TListaReenvio {
    std::vector<TReenvio> Items;

    // Reads the answer: a JSON array of entries, or an object whose "Items" holds that array.
    // Keys not in the format are ignored; an absent key or null gives the empty value (0, no
    // date, ""), numeric text is read as its number, and a value that does not fit its member
    // fails the whole read (quelvo::Exception), as does an entry that is not an object. Null, or
    // an object without "Items", gives no entries; any other top level fails with "The input
    // value is not a valid Object". Text that is not JSON fails too. On failure Items is empty.
    void SetAsJson(std::string_view json);
    // The same reading, from a document already parsed (the JSON the response holds).
    void SetAsJson(const nlohmann::ordered_json& document);
};

}  // namespace quelvo::uScannTechReenvio

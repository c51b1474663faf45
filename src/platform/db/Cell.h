#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quelvo::db {

// One value of a row: a view of the text the server sent, kept in the result's own storage, and
// read into a typed value only when asked. A value set by editing lives in the result set, typed,
// so nothing is lost to a text round trip.
struct TCell {
    std::string_view Text;
    uint32_t Owned = 0;  // 1 + index of the result set's owned values; 0 for the server's values
    bool Null = true;
};
using TRow = std::vector<TCell>;

}  // namespace quelvo::db

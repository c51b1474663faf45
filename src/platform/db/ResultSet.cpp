#include "platform/db/Driver.h"
#include "platform/db/ValueText.h"

namespace quelvo::db {

TValue TResultSet::Value(std::size_t column, const TCell& cell) const {
    if (cell.Owned) return Owned[cell.Owned - 1].Value;
    if (cell.Null) return TValue::Null();
    const TColumnInfo& info = Columns[column];
    if (info.DataType == TFieldType::Bytes && info.HexBytes) return TBytes{DecodeHexBytes(cell.Text)};
    return ParseServerText(info.DataType, cell.Text);
}

void TResultSet::Assign(TCell& cell, TValue value, std::string text) {
    // Always a new entry: copies of the row made before (for Cancel, for the key of an update)
    // keep seeing the value they had.
    cell.Null = value.IsNullOrEmpty();
    TOwnedValue& owned = Owned.emplace_back(TOwnedValue{std::move(value), std::move(text)});
    cell.Owned = static_cast<uint32_t>(Owned.size());
    cell.Text = owned.Text;
}

}  // namespace quelvo::db

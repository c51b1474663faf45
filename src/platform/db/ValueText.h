#pragma once
// Conversions between field values and text shared by the drivers and the query.

#include <string>
#include <string_view>

#include "platform/Value.h"
#include "platform/db/FieldType.h"

namespace quelvo::db {

// The value of a column of that type from the text a server sends; text that does not read as
// the type is kept as text.
TValue ParseServerText(TFieldType type, std::string_view text);
// "\x0a1b..." to the bytes it stands for.
std::string DecodeHexBytes(std::string_view text);

// "yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-dd", "hh:nn:ss.zzz": how parameters travel.
std::string DateTimeLiteral(TDateTime value);
std::string TimeLiteral(TDateTime value);
// Shortest text that reads back as the same double.
std::string DoubleLiteral(double value);
// The kind a value of unknown parameter type is sent as.
TFieldType TypeOfValue(const TValue& value);
// A value converted to a field type (NULL and Empty become NULL).
TValue CoerceToType(const TValue& value, TFieldType type);
// The text form of the suite's data components for a value of a field type.
std::string DisplayText(const TValue& value, TFieldType type);

}  // namespace quelvo::db

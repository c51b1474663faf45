#pragma once
// Reading Scanntech's JSON answers into message records, with the rules every reader shares: keys
// not in a format are ignored, an absent key or null gives the empty value, numeric text is read
// as its number, and a value that does not fit its member fails the whole read (quelvo::Exception).

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/DateTime.h"

namespace quelvo::uScannTechJson {

using TJson = nlohmann::ordered_json;

// The document of a text; text that is not JSON raises quelvo::Exception.
TJson ParseJson(std::string_view text);

double ReadDouble(const TJson& object, std::string_view key);
int32_t ReadInteger(const TJson& object, std::string_view key);
// Text; a number or true/false is taken as its JSON text.
std::string ReadText(const TJson& object, std::string_view key);
// ISO 8601 text by ParseIsoDateTime; zero when absent or null.
TDateTime ReadDate(const TJson& object, std::string_view key);
// A nested object; null when absent or null.
const TJson* ReadObject(const TJson& object, std::string_view key);
// An array whose elements are all objects; null when absent or null.
const TJson* ReadObjectArray(const TJson& object, std::string_view key);
// The same check for an array that is the document itself or already found.
void CheckObjectArray(const TJson& array, std::string_view key);
// The same check for one element of such an array, met on its own.
void CheckObjectElement(const TJson& element, std::string_view key);

// "2023-05-01T00:00:00-03:00" → 2023-05-01 03:00 (UTC): an offset is taken away, "Z" or no offset
// leaves the time as it is; empty text is the zero date. Raises quelvo::Exception otherwise.
TDateTime ParseIsoDateTime(std::string_view text);

}  // namespace quelvo::uScannTechJson

#include "platform/json/JsonWriter.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/Text.h"

namespace quelvo::json {

std::string Quote(std::string_view text, TJsonChars chars) {
    // Plain printable ASCII (every key, most values) needs no escape in either form.
    const bool simples = std::all_of(text.begin(), text.end(),
                                     [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
    if (simples) {
        std::string out;
        out.reserve(text.size() + 2);
        out += '"';
        out += text;
        out += '"';
        return out;
    }
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', chars == TJsonChars::Ascii, nlohmann::json::error_handler_t::replace);
}

void TJsonWriter::BeforeValue() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (FLevels.empty()) return;
    TLevel& level = FLevels.back();
    if (!level.First) FText += level.Array ? FArraySeparator : std::string(",");
    level.First = false;
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    FText += '{';
    FLevels.push_back({false, true});
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    FText += '}';
    FLevels.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    FText += '[';
    FLevels.push_back({true, true});
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    FText += ']';
    FLevels.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
    BeforeValue();
    FText += Quote(name, FChars);
    FText += ':';
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view text) {
    BeforeValue();
    FText += Quote(text, FChars);
    return *this;
}

TJsonWriter& TJsonWriter::Integer(int64_t value) {
    BeforeValue();
    FText += std::to_string(value);
    return *this;
}

TJsonWriter& TJsonWriter::Number(double value) {
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    FText += FormatFloatGeneral(value, 15);
    return *this;
}

TJsonWriter& TJsonWriter::Boolean(bool value) {
    BeforeValue();
    FText += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    FText += "null";
    return *this;
}

TJsonWriter& TJsonWriter::Raw(std::string_view json) {
    BeforeValue();
    FText += json;
    return *this;
}

}  // namespace quelvo::json

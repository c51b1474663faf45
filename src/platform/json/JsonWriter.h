#pragma once
// A small JSON writer for texts whose exact form matters to a peer: members in the order they
// are written, numbers in general format with 15 significant digits, no blanks except the array
// separator the caller chooses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::json {

// What a written string may hold: UTF-8 as it is, or ASCII only, every other character as a \u
// escape (two, a surrogate pair, beyond U+FFFF), for readers that take the text as 8-bit.
enum class TJsonChars { Utf8, Ascii };

class TJsonWriter {
public:
    // `arraySeparator` goes between array elements ("," or ", ").
    explicit TJsonWriter(std::string arraySeparator = ",", TJsonChars chars = TJsonChars::Utf8)
        : FArraySeparator(std::move(arraySeparator)), FChars(chars) {}

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    TJsonWriter& Key(std::string_view name);

    TJsonWriter& String(std::string_view text);
    TJsonWriter& Integer(int64_t value);
    // General format, at most 15 significant digits, a point ("80" for 80.0, "1E20"); null for
    // NaN and the infinities, which JSON cannot hold.
    TJsonWriter& Number(double value);
    TJsonWriter& Boolean(bool value);
    TJsonWriter& Null();
    // Text that is already JSON.
    TJsonWriter& Raw(std::string_view json);

    const std::string& Text() const { return FText; }
    std::string Take() { return std::move(FText); }

private:
    void BeforeValue();
    struct TLevel {
        bool Array;
        bool First;
    };
    std::string FText;
    std::string FArraySeparator;
    TJsonChars FChars;
    std::vector<TLevel> FLevels;
    bool FAfterKey = false;
};

// The text between double quotes, escaped as JSON; invalid UTF-8 becomes U+FFFD.
std::string Quote(std::string_view text, TJsonChars chars = TJsonChars::Utf8);

}  // namespace quelvo::json

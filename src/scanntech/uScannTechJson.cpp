/*
 * Turns members of parsed JSON into plain values. The readers look their key up through Member,
 * give the empty value for an absent key or null, convert what fits and leave the rest to Invalid,
 * which throws with the key and the value. Date text goes on to ParseIsoDateTime, a left-to-right
 * scan in which Digits and Char move one shared position forward and which throws its own error.
 * No state is kept between calls.
 */
#include "scanntech/uScannTechJson.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Exception.h"

namespace quelvo::uScannTechJson {
namespace {

[[noreturn]] void Invalid(std::string_view key, const TJson& value) {
    throw Exception("Invalid value for \"" + std::string(key) + "\": " + value.dump());
}

// The pointer leads into `object` itself, so it holds only while that document lives unchanged.
// The library's find gives end() for a value that is not an object, which therefore reads as
// having no members.
const TJson* Member(const TJson& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Reads `digits` digits at `pos`; false when they are not there.
bool Digits(std::string_view s, std::size_t& pos, int digits, int& out) {
    if (pos + digits > s.size()) return false;
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    // Moved only once every digit was read, so a failed call leaves the position where it was.
    pos += digits;
    return true;
}

bool Char(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

TJson ParseJson(std::string_view text) {
    try {
        return TJson::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw Exception(e.what());
    }
}

// Text such as "nan" or "inf" is no number JSON can hold, so a record holding it could not be
// written again.
double ReadDouble(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        const std::string text = v->get<std::string>();
        double d;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        // The whole text must be used up: "12.5" is read, while "12,5", "12.5 " and " 12.5" fail.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(d))
            return d;
    }
    Invalid(key, *v);
}

int32_t ReadInteger(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return 0;
    if (v->is_number_integer()) {
        const int64_t n = v->get<int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
    } else if (v->is_number_float()) {
        const double d = v->get<double>();
        // 5.0 is taken as 5 and 5.5 fails. The range is tested before the cast, which is undefined
        // for a double that int32_t cannot hold.
        if (d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX) return static_cast<int32_t>(d);
    } else if (v->is_string()) {
        const std::string text = v->get<std::string>();
        int32_t n;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // "12.0" fails although the JSON number 12.0 passes, because the integer parse stops at
        // the point.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
    }
    Invalid(key, *v);
}

std::string ReadText(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return v->dump();
    Invalid(key, *v);
}

TDateTime ReadDate(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return {};
    if (!v->is_string()) Invalid(key, *v);
    return ParseIsoDateTime(v->get<std::string>());
}

const TJson* ReadObject(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) Invalid(key, *v);
    return v;
}

const TJson* ReadObjectArray(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return nullptr;
    // Every element is checked before the caller reads one, so a bad last element fails ahead of
    // any error inside the first.
    CheckObjectArray(*v, key);
    return v;
}

void CheckObjectArray(const TJson& array, std::string_view key) {
    if (!array.is_array()) Invalid(key, array);
    for (const TJson& element : array) CheckObjectElement(element, key);
}

void CheckObjectElement(const TJson& element, std::string_view key) {
    if (!element.is_object()) Invalid(key, element);
}

TDateTime ParseIsoDateTime(std::string_view text) {
    if (text.empty()) return {};
    auto fail = [&]() -> TDateTime { throw Exception("Invalid date-time \"" + std::string(text) + "\""); };
    std::size_t pos = 0;
    // The zeros stand in for the parts a text may omit: "2023-05-01" alone is midnight.
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (!Digits(text, pos, 4, y) || !Char(text, pos, '-') || !Digits(text, pos, 2, mo) ||
        !Char(text, pos, '-') || !Digits(text, pos, 2, d))
        return fail();
    if (Char(text, pos, 'T') || Char(text, pos, ' ')) {
        if (!Digits(text, pos, 2, h) || !Char(text, pos, ':') || !Digits(text, pos, 2, mi)) return fail();
        // Seconds may be missing, but a colon here commits the text to two more digits.
        if (Char(text, pos, ':') && !Digits(text, pos, 2, s)) return fail();
        if (Char(text, pos, '.')) {
            int scale = 100;
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return fail();
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // The scale falls 100, 10, 1, 0, so digits past the third add nothing: ".5" is 500
                // ms and ".1239" is 123 ms, cut and not rounded.
                ms += (text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
        }
    }
    long long offsetMinutes = 0;
    if (pos < text.size()) {
        if (Char(text, pos, 'Z')) {
            // already UTC
        } else if (text[pos] == '+' || text[pos] == '-') {
            const int sign = text[pos++] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!Digits(text, pos, 2, oh)) return fail();
            // Minutes may follow with or without the colon, or be absent: "-03:00", "-0300" and
            // "-03" all give the same offset.
            if (Char(text, pos, ':')) {
                if (!Digits(text, pos, 2, om)) return fail();
            } else if (pos < text.size()) {
                if (!Digits(text, pos, 2, om)) return fail();
            }
            // "-03:00" gives -(3 * 60 + 0) = -180; taking that away below moves the time 180
            // minutes later.
            offsetMinutes = sign * (oh * 60 + om);
        }
        if (pos != text.size()) return fail();
    }
    TDateTime local;
    if (!TryEncodeDateTime(TDateTimeParts{y, mo, d, h, mi, s, ms}, local)) return fail();
    // Local time = UTC + offset, so UTC = local - offset.
    return IncMinute(local, -offsetMinutes);
}

}  // namespace quelvo::uScannTechJson

#include "platform/db/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Text.h"

namespace quelvo::db {
namespace {

bool ReadInt(std::string_view& s, std::size_t digits, int& out) {
    if (s.size() < digits) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + digits, out);
    if (ec != std::errc() || p != s.data() + digits) return false;
    s.remove_prefix(digits);
    return true;
}

bool Expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// "yyyy-mm-dd"; a zero date ("0000-00-00", MySQL) reads as the zero value.
bool ParseDatePart(std::string_view& s, TDateTime& out) {
    int y, m, d;
    if (!ReadInt(s, 4, y) || !Expect(s, '-') || !ReadInt(s, 2, m) || !Expect(s, '-') || !ReadInt(s, 2, d))
        return false;
    if (y == 0 && m == 0 && d == 0) {
        out = TDateTime(0);
        return true;
    }
    TDate date;
    if (!TryEncodeDate(y, m, d, date)) return false;
    out = date;
    return true;
}

// "hh:nn:ss[.ffffff]" as milliseconds since midnight, rounded; hours may pass 24 (MySQL TIME).
bool ParseTimePart(std::string_view& s, long long& ms) {
    bool negative = Expect(s, '-');
    std::size_t hourDigits = 0;
    while (hourDigits < s.size() && s[hourDigits] >= '0' && s[hourDigits] <= '9') ++hourDigits;
    int h, n, sec;
    if (hourDigits < 2 || !ReadInt(s, hourDigits, h) || !Expect(s, ':') || !ReadInt(s, 2, n) ||
        !Expect(s, ':') || !ReadInt(s, 2, sec) || n > 59 || sec > 59)
        return false;
    long long micro = 0;
    if (Expect(s, '.')) {
        int digits = 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            if (digits < 6) {
                micro = micro * 10 + (s.front() - '0');
                ++digits;
            }
            s.remove_prefix(1);
        }
        for (; digits < 6; ++digits) micro *= 10;
    }
    ms = ((h * 60LL + n) * 60 + sec) * 1000 + (micro + 500) / 1000;
    if (negative) ms = -ms;
    return true;
}

// A time zone suffix ("+03", "-03:30", "Z") is dropped: the wall time is the value.
bool OnlyZoneLeft(std::string_view s) {
    return s.empty() || s.front() == '+' || s.front() == '-' || s.front() == 'Z';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

std::string DecodeHexBytes(std::string_view text) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text);
    std::string out;
    out.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    return out;
}

TValue ParseServerText(TFieldType type, std::string_view text) {
    switch (type) {
        case TFieldType::Integer: {
            int32_t v;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec == std::errc() && p == text.data() + text.size()) return v;
            break;
        }
        case TFieldType::LargeInt: {
            int64_t v;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec == std::errc() && p == text.data() + text.size()) return v;
            break;
        }
        case TFieldType::Float: {
            double v;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec == std::errc() && p == text.data() + text.size()) return v;
            break;
        }
        case TFieldType::Boolean:
            if (text == "t" || text == "1" || SameText(text, "true")) return true;
            if (text == "f" || text == "0" || SameText(text, "false")) return false;
            break;
        case TFieldType::Date: {
            std::string_view s = text;
            TDateTime v;
            if (ParseDatePart(s, v) && s.empty()) return TDate(v.Value);
            break;
        }
        case TFieldType::DateTime: {
            std::string_view s = text;
            TDateTime day;
            long long ms = 0;
            if (!ParseDatePart(s, day)) break;
            if ((Expect(s, ' ') || Expect(s, 'T')) && !ParseTimePart(s, ms)) break;
            if (!OnlyZoneLeft(s)) break;
            if (day.IsZero() && ms == 0) return TDateTime(0);
            return IncMilliSecond(day, ms);
        }
        case TFieldType::Time: {
            std::string_view s = text;
            long long ms;
            if (ParseTimePart(s, ms) && OnlyZoneLeft(s)) return TTime(static_cast<double>(ms) / MSecsPerDay);
            break;
        }
        case TFieldType::Bytes:
            return TBytes{std::string(text)};
        case TFieldType::Text:
        case TFieldType::Unknown:
            break;
    }
    return std::string(text);
}

std::string DateTimeLiteral(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, p.Millisecond);
    return buf;
}

std::string TimeLiteral(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", p.Hour, p.Minute, p.Second, p.Millisecond);
    return buf;
}

std::string DoubleLiteral(double value) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, p);
}

TFieldType TypeOfValue(const TValue& value) {
    switch (value.Kind()) {
        case TValueKind::Boolean:
            return TFieldType::Boolean;
        case TValueKind::Integer:
            return TFieldType::Integer;
        case TValueKind::LargeInt:
            return TFieldType::LargeInt;
        case TValueKind::Double:
            return TFieldType::Float;
        case TValueKind::DateTime:
            return TFieldType::DateTime;
        case TValueKind::String:
            return TFieldType::Text;
        case TValueKind::Bytes:
            return TFieldType::Bytes;
        case TValueKind::Null:
        case TValueKind::Empty:
            break;
    }
    return TFieldType::Unknown;
}

TValue CoerceToType(const TValue& value, TFieldType type) {
    if (value.IsNullOrEmpty()) return TValue::Null();
    switch (type) {
        case TFieldType::Integer:
            return value.ToInteger();
        case TFieldType::LargeInt:
            return value.ToLargeInt();
        case TFieldType::Float:
            return value.ToDouble();
        case TFieldType::Boolean:
            return value.ToBoolean();
        case TFieldType::Date:
            return DateOf(value.ToDateTime());
        case TFieldType::Time:
            return TimeOf(value.ToDateTime());
        case TFieldType::DateTime:
            return value.ToDateTime();
        case TFieldType::Text:
            if (value.Kind() == TValueKind::Bytes) return value.As<TBytes>().Data;
            return value.ToString();
        case TFieldType::Bytes:
            if (value.Kind() == TValueKind::Bytes) return value;
            return TBytes{value.ToString()};
        case TFieldType::Unknown:
            break;
    }
    return value;
}

std::string DisplayText(const TValue& value, TFieldType type) {
    switch (value.Kind()) {
        case TValueKind::Null:
        case TValueKind::Empty:
            return {};
        case TValueKind::Boolean:
            return value.As<bool>() ? "True" : "False";
        case TValueKind::Double:
            return FormatFloatGeneral(value.As<double>(), 15);
        case TValueKind::DateTime: {
            const TDateTime v = value.As<TDateTime>();
            if (type == TFieldType::Date) return FormatDateISO(v);
            if (type == TFieldType::Time) return FormatTime(v);
            return FormatDateTimeISO(v);
        }
        case TValueKind::Bytes:
            return value.As<TBytes>().Data;
        default:
            return value.ToString();
    }
}

}  // namespace quelvo::db

#include "platform/Value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace quelvo {

namespace {

// The suite's programs accept a leading '+', std::from_chars does not.
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
    return text;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    int64_t value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(std::string_view text) {
    double value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> RoundHalfEven(double value) {
    double rounded = std::floor(value);
    const double fraction = value - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0)) rounded += 1;
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

std::optional<int64_t> TextToLargeInt(std::string_view raw) {
    const std::string trimmed = Trim(raw);
    const std::string_view text = WithoutPlus(trimmed);
    if (const auto integer = ParseInteger(text)) return integer;
    if (const auto number = ParseDouble(text)) return RoundHalfEven(*number);
    return std::nullopt;
}

std::optional<double> TextToDouble(std::string_view raw) {
    const std::string trimmed = Trim(raw);
    return ParseDouble(WithoutPlus(trimmed));
}

class TScanner {
public:
    explicit TScanner(std::string_view text) : FText(text) {}

    bool Literal(char c) {
        if (FPos >= FText.size() || FText[FPos] != c) return false;
        ++FPos;
        return true;
    }

    bool Number(std::size_t minDigits, std::size_t maxDigits, int& out) {
        const std::size_t start = FPos;
        out = 0;
        for (; IsDigitAt(FPos); ++FPos) {
            if (FPos - start == maxDigits) return false;
            out = out * 10 + (FText[FPos] - '0');
        }
        return FPos - start >= minDigits;
    }

    // Fractions of a second, rounded to the millisecond (1000 when they round up to a second).
    bool Milliseconds(int& out) {
        const std::size_t start = FPos;
        out = 0;
        bool roundUp = false;
        for (; IsDigitAt(FPos); ++FPos) {
            const std::size_t place = FPos - start;
            if (place < 3)
                out = out * 10 + (FText[FPos] - '0');
            else if (place == 3)
                roundUp = FText[FPos] >= '5';
        }
        const std::size_t digits = FPos - start;
        for (std::size_t k = digits; k < 3; ++k) out *= 10;
        out += roundUp ? 1 : 0;
        return digits > 0;
    }

    bool AtEnd() const { return FPos == FText.size(); }

private:
    bool IsDigitAt(std::size_t pos) const {
        return pos < FText.size() && FText[pos] >= '0' && FText[pos] <= '9';
    }

    std::string_view FText;
    std::size_t FPos = 0;
};

std::optional<TDateTime> TextToDateTime(std::string_view raw) {
    const std::string text = Trim(raw);
    TScanner scan(text);
    TDateTimeParts parts;
    const bool iso = scan.Number(4, 4, parts.Year) && scan.Literal('-') && scan.Number(1, 2, parts.Month) &&
                     scan.Literal('-') && scan.Number(1, 2, parts.Day);
    if (!iso) {
        scan = TScanner(text);
        if (!(scan.Number(1, 2, parts.Day) && scan.Literal('/') && scan.Number(1, 2, parts.Month) &&
              scan.Literal('/') && scan.Number(4, 4, parts.Year)))
            return std::nullopt;
    }
    int milliseconds = 0;
    if (scan.Literal(' ')) {
        if (!(scan.Number(1, 2, parts.Hour) && scan.Literal(':') && scan.Number(2, 2, parts.Minute) &&
              scan.Literal(':') && scan.Number(2, 2, parts.Second)))
            return std::nullopt;
        if (scan.Literal('.') && !scan.Milliseconds(milliseconds)) return std::nullopt;
    }
    TDateTime result;
    if (!scan.AtEnd() || !TryEncodeDateTime(parts, result)) return std::nullopt;
    return milliseconds == 0 ? result : IncMilliSecond(result, milliseconds);
}

std::optional<int64_t> ToLargeIntOrNothing(const TValue& value) {
    switch (value.Kind()) {
        case TValueKind::Null:
        case TValueKind::Empty:
            return 0;
        case TValueKind::Boolean:
            return value.As<bool>() ? 1 : 0;
        case TValueKind::Integer:
            return value.As<int32_t>();
        case TValueKind::LargeInt:
            return value.As<int64_t>();
        case TValueKind::Double:
            return RoundHalfEven(value.As<double>());
        case TValueKind::DateTime:
            return RoundHalfEven(value.As<TDateTime>().Value);
        case TValueKind::String:
            return TextToLargeInt(value.As<std::string>());
        case TValueKind::Bytes:
            break;
    }
    return std::nullopt;
}

std::optional<int32_t> ToIntegerOrNothing(const TValue& value) {
    const auto large = ToLargeIntOrNothing(value);
    if (!large || *large < std::numeric_limits<int32_t>::min() ||
        *large > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*large);
}

[[noreturn]] void ThrowCannotConvert(const TValue& value, const char* target) {
    std::string shown;
    if (value.Kind() == TValueKind::Bytes)
        shown = "(bytes)";
    else if (value.Kind() == TValueKind::DateTime)
        shown = FormatFloatGeneral(value.As<TDateTime>().Value);  // may be beyond the calendar
    else
        shown = value.ToString();
    throw EConvertError("Could not convert \"" + shown + "\" to " + target);
}

std::string DateTimeToString(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0) return FormatDateISO(value);
    if (p.Year == 1899 && p.Month == 12 && p.Day == 30) return FormatTime(value);
    return FormatDateTimeISO(value);
}

}  // namespace

std::string TValue::ToString() const {
    switch (Kind()) {
        case TValueKind::Null:
        case TValueKind::Empty:
            return {};
        case TValueKind::Boolean:
            return As<bool>() ? "True" : "False";
        case TValueKind::Integer:
            return std::to_string(As<int32_t>());
        case TValueKind::LargeInt:
            return std::to_string(As<int64_t>());
        case TValueKind::Double:
            return FormatFloatGeneral(As<double>(), 15);
        case TValueKind::DateTime:
            return DateTimeToString(As<TDateTime>());
        case TValueKind::String:
            return As<std::string>();
        case TValueKind::Bytes:
            return As<TBytes>().Data;
    }
    return {};
}

int32_t TValue::ToInteger() const {
    const auto value = ToIntegerOrNothing(*this);
    if (!value) ThrowCannotConvert(*this, "an integer");
    return *value;
}

int64_t TValue::ToLargeInt() const {
    const auto value = ToLargeIntOrNothing(*this);
    if (!value) ThrowCannotConvert(*this, "an integer");
    return *value;
}

bool TValue::TryToInteger(int32_t& out) const {
    const auto value = ToIntegerOrNothing(*this);
    if (value) out = *value;
    return value.has_value();
}

bool TValue::TryToLargeInt(int64_t& out) const {
    const auto value = ToLargeIntOrNothing(*this);
    if (value) out = *value;
    return value.has_value();
}

double TValue::ToDouble() const {
    switch (Kind()) {
        case TValueKind::Null:
        case TValueKind::Empty:
            return 0;
        case TValueKind::Boolean:
            return As<bool>() ? 1 : 0;
        case TValueKind::Integer:
            return As<int32_t>();
        case TValueKind::LargeInt:
            return static_cast<double>(As<int64_t>());
        case TValueKind::Double:
            return As<double>();
        case TValueKind::DateTime:
            return As<TDateTime>().Value;
        case TValueKind::String:
            if (const auto value = TextToDouble(As<std::string>())) return *value;
            break;
        case TValueKind::Bytes:
            break;
    }
    ThrowCannotConvert(*this, "a number");
}

bool TValue::ToBoolean() const {
    switch (Kind()) {
        case TValueKind::Null:
        case TValueKind::Empty:
            return false;
        case TValueKind::Boolean:
            return As<bool>();
        case TValueKind::Integer:
            return As<int32_t>() != 0;
        case TValueKind::LargeInt:
            return As<int64_t>() != 0;
        case TValueKind::Double:
            return As<double>() != 0;
        case TValueKind::DateTime:
            return As<TDateTime>().Value != 0;
        case TValueKind::String: {
            const std::string text = Trim(As<std::string>());
            if (SameText(text, "true")) return true;
            if (SameText(text, "false")) return false;
            if (const auto value = TextToDouble(text)) return *value != 0;
            break;
        }
        case TValueKind::Bytes:
            break;
    }
    ThrowCannotConvert(*this, "a boolean");
}

TDateTime TValue::ToDateTime() const {
    switch (Kind()) {
        case TValueKind::Null:
        case TValueKind::Empty:
            return TDateTime();
        case TValueKind::Integer:
            return TDateTime(As<int32_t>());
        case TValueKind::LargeInt:
            return TDateTime(static_cast<double>(As<int64_t>()));
        case TValueKind::Double:
            return TDateTime(As<double>());
        case TValueKind::DateTime:
            return As<TDateTime>();
        case TValueKind::String:
            if (const auto value = TextToDateTime(As<std::string>())) return *value;
            break;
        case TValueKind::Boolean:
        case TValueKind::Bytes:
            break;
    }
    ThrowCannotConvert(*this, "a date-time");
}

}  // namespace quelvo

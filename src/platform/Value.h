#pragma once
// A loose value, as a spreadsheet cell, a JSON member or a database field hands it over.

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/DateTime.h"

namespace quelvo {

struct TNull {
    bool operator==(const TNull&) const = default;
};
struct TEmpty {
    bool operator==(const TEmpty&) const = default;
};
// Raw bytes; kept apart from text so both can travel in one value.
struct TBytes {
    std::string Data;
    bool operator==(const TBytes&) const = default;
};

enum class TValueKind { Null, Empty, Boolean, Integer, LargeInt, Double, DateTime, String, Bytes };

class TValue {
public:
    TValue() = default;  // Empty
    TValue(TNull) : FData(TNull{}) {}
    TValue(bool v) : FData(v) {}
    TValue(int32_t v) : FData(v) {}
    TValue(int64_t v) : FData(v) {}
    // Where int64_t is long, a long long would be ambiguous between the integer overloads.
    template <class T>
    requires(std::is_same_v<T, long long> && !std::is_same_v<T, int64_t>) TValue(T v)
        : FData(static_cast<int64_t>(v)) {}
    TValue(double v) : FData(v) {}
    TValue(TDateTime v) : FData(v) {}
    TValue(TDate v) : FData(TDateTime(v)) {}
    TValue(TTime v) : FData(TDateTime(v)) {}
    TValue(std::string v) : FData(std::move(v)) {}
    TValue(const char* v) : FData(std::string(v)) {}
    TValue(TBytes v) : FData(std::move(v)) {}

    static TValue Null() { return TValue(TNull{}); }

    TValueKind Kind() const { return static_cast<TValueKind>(FData.index()); }
    bool IsNull() const { return Kind() == TValueKind::Null; }
    bool IsEmpty() const { return Kind() == TValueKind::Empty; }
    bool IsNullOrEmpty() const { return IsNull() || IsEmpty(); }

    // Text form: "" for null and empty, "True"/"False", digits, FormatFloatGeneral for doubles,
    // yyyy-mm-dd hh:nn:ss for date-times (yyyy-mm-dd when there is no time of day, so a zero
    // date-time is "1899-12-30"; hh:nn:ss for a time of day on 1899-12-30), text as is, bytes as
    // they are.
    std::string ToString() const;
    // Integer conversions throw EConvertError when the value is not a number (text is trimmed;
    // a text holding a fraction is rounded half to even, as are doubles and date-times) or does
    // not fit. Null and empty give 0, true gives 1 and false 0.
    int32_t ToInteger() const;
    int64_t ToLargeInt() const;
    bool TryToInteger(int32_t& out) const;
    bool TryToLargeInt(int64_t& out) const;
    // Doubles accept trimmed text with a point as decimal separator; throws EConvertError
    // otherwise (empty text, bytes, NaN and infinities included). Null and empty give 0.
    double ToDouble() const;
    // "true"/"false" in any case; numbers (or numeric text) are true when non-zero; null and
    // empty are false; anything else throws EConvertError.
    bool ToBoolean() const;
    // Numbers count days; text is "yyyy-mm-dd[ hh:nn:ss[.zzz]]" or "dd/mm/yyyy[ hh:nn:ss[.zzz]]";
    // null and empty give the zero date-time; anything else throws EConvertError.
    TDateTime ToDateTime() const;

    // Direct access to a value of the given alternative (undefined when the kind differs).
    template <class T>
    const T& As() const {
        return std::get<T>(FData);
    }

    bool operator==(const TValue&) const = default;

private:
    std::variant<TNull, TEmpty, bool, int32_t, int64_t, double, TDateTime, std::string, TBytes> FData{
        TEmpty{}};
};

}  // namespace quelvo

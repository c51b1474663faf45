#pragma once
// Entity properties over columns that may hold SQL NULL: a value and a flag telling whether it is
// present.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Value.h"

namespace quelvo::orm {

// Money as the suite keeps it: fixed point with four decimals, a 64-bit count of ten-thousandths.
struct Currency {
    int64_t Scaled = 0;

    constexpr Currency() = default;
    // `value` rounded to four decimals, halves to even; EConvertError for NaN, infinities and
    // values beyond ±922337203685477.5807.
    explicit Currency(double value);
    static constexpr Currency FromScaled(int64_t scaled) {
        Currency result;
        result.Scaled = scaled;
        return result;
    }

    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
    // Digits with a point and at most four decimals, no trailing zeros: "12.5", "-0.0001", "3".
    std::string ToString() const;

    constexpr auto operator<=>(const Currency&) const = default;
};

template <class T>
class Nullable;

template <class T>
inline constexpr bool IsNullableV = false;
template <class T>
inline constexpr bool IsNullableV<Nullable<T>> = true;

// The base types the framework maps to value kinds.
template <class T>
concept NullableBase = std::same_as<T, int32_t> || std::same_as<T, int64_t> || std::same_as<T, std::string> ||
    std::same_as<T, TDateTime> || std::same_as<T, TDate> || std::same_as<T, TTime> ||
    std::same_as<T, Currency> || std::same_as<T, double> || std::same_as<T, bool>;

// What compares with a Nullable<T> as a plain T: converts to T and is no pointer, loose value or
// Nullable.
template <class U, class T>
concept PlainValueOf = !IsNullableV<U> && !std::same_as<U, TValue> && !std::is_pointer_v<U> &&
                       !std::is_null_pointer_v<U> && std::convertible_to<const U&, T>;

// A value of T that may be absent. When absent, the stored value is T's default (0, empty text,
// false, zero date). Copies are plain copies of the value and the flag.
template <class T>
class Nullable {
    static_assert(NullableBase<T>,
                  "Nullable supports integer, 64-bit integer, text, date-time, date, time, "
                  "currency, double and boolean values");

public:
    using ValueType = T;

    // Absent.
    Nullable() = default;
    // Present, holding `value`.
    Nullable(T value) : FValue(std::move(value)), FHasValue(true) {}
    // Null and Empty give an absent value; anything else is converted to T by the loose-value
    // rules (text for Nullable<std::string>) and is present. EConvertError when it does not convert.
    Nullable(const TValue& value) {
        if (value.IsNullOrEmpty()) return;
        FValue = Convert(value);
        FHasValue = true;
    }
    // nullptr gives an absent value.
    template <class N>
    requires std::same_as<N, std::nullptr_t> Nullable(N) {}
    // A null pointer gives an absent value, any other pointer raises; character pointers are text,
    // converted as loose values are.
    template <class P>
    Nullable(P* pointer) {
        if constexpr (std::same_as<std::remove_cv_t<P>, char>) {
            if (pointer != nullptr) *this = Nullable(TValue(std::string(pointer)));
        } else if (pointer != nullptr) {
            throw Exception("Cannot assigned non-null pointer to nullable type.");
        }
    }

    bool HasValue() const noexcept { return FHasValue; }
    // The stored value, whether present or not.
    const T& Value() const noexcept { return FValue; }
    // The stored value, whether present or not.
    operator const T&() const noexcept { return FValue; }

    T GetValueOrDefault() const { return FHasValue ? FValue : T{}; }
    T GetValueOrDefault(const T& defaultValue) const { return FHasValue ? FValue : defaultValue; }

    // Both present with equal values (text compared exactly), or both absent.
    bool Equals(const Nullable& other) const {
        if (FHasValue && other.FHasValue) return FValue == other.FValue;
        return FHasValue == other.FHasValue;
    }

    // The value's text as a loose value gives it (currency with at most four decimals); "Null"
    // when absent.
    std::string ToString() const {
        if (!FHasValue) return "Null";
        if constexpr (std::same_as<T, Currency>)
            return FValue.ToString();
        else
            return ToVariant().ToString();
    }

    // A Null loose value when absent; currency travels as a double.
    TValue ToVariant() const {
        if (!FHasValue) return TValue::Null();
        if constexpr (std::same_as<T, Currency>)
            return TValue(FValue.ToDouble());
        else
            return TValue(FValue);
    }
    operator TValue() const { return ToVariant(); }

    // Whether the value goes into SQL as null: absent, or empty text, or zero for numbers, dates and
    // times. A boolean is never empty.
    bool IsEmpty() const {
        if (!FHasValue) return true;
        if constexpr (std::same_as<T, bool>)
            return false;
        else if constexpr (std::same_as<T, std::string>)
            return FValue.empty();
        else if constexpr (std::same_as<T, Currency>)
            return FValue.Scaled == 0;
        else if constexpr (std::same_as<T, TDateTime> || std::same_as<T, TDate> || std::same_as<T, TTime>)
            return FValue.Value == 0;
        else
            return FValue == 0;
    }

    friend bool operator==(const Nullable& a, const Nullable& b) { return a.Equals(b); }
    // A loose value compares as the Nullable made from it (EConvertError when it does not convert).
    // (A template, so that nothing converts to TValue to reach it.)
    template <std::same_as<TValue> V>
    friend bool operator==(const Nullable& a, const V& b) {
        return a.Equals(Nullable(b));
    }
    // A plain value compares as a present Nullable; this overload spares the ambiguity between
    // converting the plain value up and the Nullable down.
    template <PlainValueOf<T> U>
    friend bool operator==(const Nullable& a, const U& b) {
        return a.FHasValue && a.FValue == static_cast<T>(b);
    }

private:
    static T Convert(const TValue& value) {
        if constexpr (std::same_as<T, int32_t>)
            return value.ToInteger();
        else if constexpr (std::same_as<T, int64_t>)
            return value.ToLargeInt();
        else if constexpr (std::same_as<T, std::string>)
            return value.ToString();
        else if constexpr (std::same_as<T, TDateTime>)
            return value.ToDateTime();
        else if constexpr (std::same_as<T, TDate> || std::same_as<T, TTime>)
            return T(value.ToDateTime().Value);
        else if constexpr (std::same_as<T, Currency>)
            return Currency(value.ToDouble());
        else if constexpr (std::same_as<T, double>)
            return value.ToDouble();
        else
            return value.ToBoolean();
    }

    T FValue{};
    bool FHasValue = false;
};

extern template class Nullable<int32_t>;
extern template class Nullable<int64_t>;
extern template class Nullable<std::string>;
extern template class Nullable<TDateTime>;
extern template class Nullable<TDate>;
extern template class Nullable<TTime>;
extern template class Nullable<Currency>;
extern template class Nullable<double>;
extern template class Nullable<bool>;

}  // namespace quelvo::orm

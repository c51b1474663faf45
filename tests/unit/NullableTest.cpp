/*
 * Checks a wrapper that adds an absent state to a plain value, and a money type that stores four
 * decimals in a 64-bit integer. Typed tests run the same checks once for each base type, taking
 * the sample values from the matching TSample specialisation, so a check reads the same for a
 * number, a text or a date. Plain tests then cover what depends on the type: what counts as empty,
 * mixed comparisons, conversion from loose values and failed conversions. Each test builds its own
 * values, so the order in which they run does not matter.
 */
#include "orm/qvNullable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "orm/qvBlob.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Value.h"

namespace quelvo::orm {
namespace {

// Copying such a wrapper must stay a plain byte copy. Giving Nullable a hand-written copy
// constructor or a member that owns memory would stop the build here.
static_assert(std::is_trivially_copyable_v<Nullable<int32_t>> &&
                  std::is_trivially_copyable_v<Nullable<TDateTime>>,
              "a nullable number is a plain value");
// The trait recognises the wrapper template itself, not types that can merely be empty:
// std::string has an empty state and still answers false.
static_assert(IsNullableV<Nullable<std::string>> && !IsNullableV<std::string> && !IsNullableV<TBlob>,
              "only Nullable<T> follows the nullable rules");

// Per base type: a value other than the default, a second different one, the text and loose value
// of the first, and a loose value that converts to the first.
template <class T>
struct TSample;

template <>
struct TSample<int32_t> {
    static int32_t Value() { return 7; }
    static int32_t Other() { return -7; }
    static std::string Text() { return "7"; }
    static TValue Variant() { return TValue(int32_t{7}); }
    // The blanks on both sides show that text is trimmed before it is read as an integer.
    static TValue Loose() { return TValue(" 7 "); }
};
template <>
struct TSample<int64_t> {
    // Larger than 2147483647, the 32-bit maximum, so a conversion that passes through int32_t
    // anywhere would change it and fail.
    static int64_t Value() { return 9000000000; }
    static int64_t Other() { return -1; }
    static std::string Text() { return "9000000000"; }
    static TValue Variant() { return TValue(int64_t{9000000000}); }
    static TValue Loose() { return TValue("9000000000"); }
};
template <>
struct TSample<std::string> {
    static std::string Value() { return "Olá"; }
    static std::string Other() { return "olá"; }  // text compares case-sensitively
    static std::string Text() { return "Olá"; }
    static TValue Variant() { return TValue("Olá"); }
    static TValue Loose() { return TValue("Olá"); }
};
template <>
struct TSample<TDateTime> {
    static TDateTime Value() { return EncodeDateTime(2024, 5, 3, 10, 20, 30); }
    // One second apart from Value(), so equality has to compare down to the second.
    static TDateTime Other() { return EncodeDateTime(2024, 5, 3, 10, 20, 31); }
    static std::string Text() { return "2024-05-03 10:20:30"; }
    static TValue Variant() { return TValue(Value()); }
    static TValue Loose() { return TValue("2024-05-03 10:20:30"); }
};
template <>
struct TSample<TDate> {
    static TDate Value() { return EncodeDate(2024, 3, 1); }
    static TDate Other() { return EncodeDate(2024, 3, 2); }
    static std::string Text() { return "2024-03-01"; }
    static TValue Variant() { return TValue(Value()); }
    // The day comes first: this is 1 March, equal to Value(). Read month first it would be 3
    // January.
    static TValue Loose() { return TValue("01/03/2024"); }
};
template <>
struct TSample<TTime> {
    static TTime Value() { return EncodeTime(10, 20, 30); }
    static TTime Other() { return EncodeTime(10, 20, 0); }
    static std::string Text() { return "10:20:30"; }
    static TValue Variant() { return TValue(Value()); }
    // Passes the bare number inside the time, a fraction of a day: 10:20:30 is 37230 of 86400
    // seconds, about 0.4309. Converting it must give back an equal time.
    static TValue Loose() { return TValue(EncodeTime(10, 20, 30).Value); }
};
template <>
struct TSample<Currency> {
    static Currency Value() { return Currency(12.5); }
    // The smallest step below zero that the type can hold, one unit of the fourth decimal.
    static Currency Other() { return Currency(-0.0001); }
    static std::string Text() { return "12.5"; }
    // A plain double, so the typed tests require the loose form of a currency to compare equal to
    // the double 12.5.
    static TValue Variant() { return TValue(12.5); }
    static TValue Loose() { return TValue("12.5"); }
};
template <>
struct TSample<double> {
    static double Value() { return 2.5; }
    static double Other() { return -2.5; }
    static std::string Text() { return "2.5"; }
    static TValue Variant() { return TValue(2.5); }
    static TValue Loose() { return TValue("2.5"); }
};
template <>
struct TSample<bool> {
    static bool Value() { return true; }
    static bool Other() { return false; }
    static std::string Text() { return "True"; }
    static TValue Variant() { return TValue(true); }
    // Differs in case from Text(), so reading a boolean must accept more than the spelling that
    // ToString writes.
    static TValue Loose() { return TValue("TRUE"); }
};

// Empty on purpose: it only carries the type parameter that TYPED_TEST needs.
template <class T>
class NullableOf : public ::testing::Test {};

using TBaseTypes =
    ::testing::Types<int32_t, int64_t, std::string, TDateTime, TDate, TTime, Currency, double, bool>;
// A type added to this list also needs a TSample specialisation. The primary template is declared
// without a body, so leaving it out fails at compile time.
TYPED_TEST_SUITE(NullableOf, TBaseTypes);

TYPED_TEST(NullableOf, StartsAbsentHoldingTheDefault) {
    using T = TypeParam;
    const Nullable<T> n;
    EXPECT_FALSE(n.HasValue());
    EXPECT_TRUE(n.Value() == T{});
    // Code that takes the plain type gets the default here without any sign of absence; it has to
    // ask HasValue() to tell the two apart.
    const T plain = n;  // reads the stored value without raising
    EXPECT_TRUE(plain == T{});
    EXPECT_TRUE(n.GetValueOrDefault() == T{});
    // The fallback argument is used only while the value is absent. The next test passes a
    // fallback to a present value and gets the stored one.
    EXPECT_TRUE(n.GetValueOrDefault(TSample<T>::Value()) == TSample<T>::Value());
    EXPECT_EQ(n.ToString(), "Null");
    EXPECT_TRUE(n.ToVariant().IsNull());
    const TValue variant = n;
    EXPECT_TRUE(variant.IsNull());
    EXPECT_TRUE(n.IsEmpty());
}

TYPED_TEST(NullableOf, HoldsAValueGivenToIt) {
    using T = TypeParam;
    const Nullable<T> n = TSample<T>::Value();
    EXPECT_TRUE(n.HasValue());
    EXPECT_TRUE(n.Value() == TSample<T>::Value());
    const T plain = n;
    EXPECT_TRUE(plain == TSample<T>::Value());
    EXPECT_TRUE(n.GetValueOrDefault() == TSample<T>::Value());
    EXPECT_TRUE(n.GetValueOrDefault(TSample<T>::Other()) == TSample<T>::Value());
    EXPECT_EQ(n.ToString(), TSample<T>::Text());
    EXPECT_EQ(n.ToVariant(), TSample<T>::Variant());
    const TValue variant = n;
    EXPECT_EQ(variant, TSample<T>::Variant());
    EXPECT_FALSE(n.IsEmpty());
}

TYPED_TEST(NullableOf, TakesLooseValuesAndClearsOnNullOrEmpty) {
    using T = TypeParam;
    // Goes through the converting constructor, while the assignments below go through assignment
    // from a loose value.
    Nullable<T> n = TSample<T>::Loose();
    EXPECT_TRUE(n.HasValue());
    EXPECT_TRUE(n.Value() == TSample<T>::Value());

    // Two kinds of nothing clear the value: an explicit Null here and a default-constructed TValue
    // below. The value is filled again in between, so the second clearing has something to remove.
    n = TValue::Null();
    EXPECT_FALSE(n.HasValue());
    EXPECT_TRUE(n.Value() == T{}) << "a cleared value holds the default";

    n = TSample<T>::Value();
    n = TValue();
    EXPECT_FALSE(n.HasValue());
    EXPECT_TRUE(n.Value() == T{});

    n = TSample<T>::Variant();
    EXPECT_TRUE(n == Nullable<T>(TSample<T>::Value())) << "a value's own loose form gives it back";
}

TYPED_TEST(NullableOf, EqualWhenBothAbsentOrBothPresentWithEqualValues) {
    using T = TypeParam;
    const Nullable<T> absent, otherAbsent;
    const Nullable<T> present = TSample<T>::Value(), same = TSample<T>::Value();
    const Nullable<T> other = TSample<T>::Other();
    // Stores the same T{} that an absent value holds, so only the presence flag can tell them
    // apart. Comparing stored values alone would make the two equal.
    const Nullable<T> presentDefault = T{};

    EXPECT_TRUE(absent.Equals(otherAbsent));
    EXPECT_TRUE(absent == otherAbsent);
    EXPECT_TRUE(present == same);
    EXPECT_FALSE(present != same);
    EXPECT_TRUE(present != other);
    EXPECT_FALSE(present.Equals(other));
    EXPECT_TRUE(absent != present);
    EXPECT_TRUE(present != absent);
    EXPECT_TRUE(absent != presentDefault) << "absent differs from a present default";
    EXPECT_FALSE(presentDefault.Equals(absent));
}

TYPED_TEST(NullableOf, TakesANullPointerAsAbsentAndRefusesAnyOther) {
    using T = TypeParam;
    Nullable<T> n = TSample<T>::Value();
    n = nullptr;
    EXPECT_FALSE(n.HasValue());
    EXPECT_TRUE(n.Value() == T{});

    n = TSample<T>::Value();
    // The pointer's type has nothing to do with T; being null is enough to clear the value.
    n = static_cast<const int*>(nullptr);
    EXPECT_FALSE(n.HasValue());

    n = TSample<T>::Value();
    int somewhere = 0;
    try {
        // For bool this matters most: C++ converts a pointer to true on its own, so without the
        // refusal the assignment would quietly store true.
        n = &somewhere;
        FAIL() << "a non-null pointer was accepted";
    } catch (const Exception& e) {
        // The message is compared character for character, so changing its wording breaks this
        // test for every base type.
        EXPECT_STREQ(e.what(), "Cannot assigned non-null pointer to nullable type.");
    }
    EXPECT_TRUE(n == Nullable<T>(TSample<T>::Value())) << "the failed assignment left the value alone";
}

TEST(Nullable, EmptyMeansAbsentOrEmptyTextOrZeroButNeverABoolean) {
    struct TCase {
        const char* Label;
        bool Empty;
        bool Expected;
    };
    // IsEmpty() runs while the table is built, because each row wraps a different type and only
    // the resulting bool can share one struct. Doubles are compared with zero exactly: -0.0 is
    // empty and 1e-300 is not. A present false is not empty, while an absent boolean is.
    const std::vector<TCase> cases = {
        {.Label = "integer 0", .Empty = Nullable<int32_t>(0).IsEmpty(), .Expected = true},
        {.Label = "integer 1", .Empty = Nullable<int32_t>(1).IsEmpty(), .Expected = false},
        {.Label = "integer -1", .Empty = Nullable<int32_t>(-1).IsEmpty(), .Expected = false},
        {.Label = "64-bit integer 0", .Empty = Nullable<int64_t>(int64_t{0}).IsEmpty(), .Expected = true},
        {.Label = "64-bit integer 2^40",
         .Empty = Nullable<int64_t>(int64_t{1} << 40).IsEmpty(),
         .Expected = false},
        {.Label = "empty text", .Empty = Nullable<std::string>("").IsEmpty(), .Expected = true},
        {.Label = "a blank", .Empty = Nullable<std::string>(" ").IsEmpty(), .Expected = false},
        {.Label = "double 0", .Empty = Nullable<double>(0.0).IsEmpty(), .Expected = true},
        {.Label = "double -0", .Empty = Nullable<double>(-0.0).IsEmpty(), .Expected = true},
        {.Label = "double 1e-300", .Empty = Nullable<double>(1e-300).IsEmpty(), .Expected = false},
        {.Label = "currency 0", .Empty = Nullable<Currency>(Currency()).IsEmpty(), .Expected = true},
        {.Label = "currency 0.0001",
         .Empty = Nullable<Currency>(Currency(0.0001)).IsEmpty(),
         .Expected = false},
        {.Label = "date-time 0", .Empty = Nullable<TDateTime>(TDateTime()).IsEmpty(), .Expected = true},
        {.Label = "date 0 (1899-12-30)", .Empty = Nullable<TDate>(TDate()).IsEmpty(), .Expected = true},
        {.Label = "time 00:00:00", .Empty = Nullable<TTime>(EncodeTime(0, 0, 0)).IsEmpty(), .Expected = true},
        {.Label = "time 00:00:01",
         .Empty = Nullable<TTime>(EncodeTime(0, 0, 1)).IsEmpty(),
         .Expected = false},
        {.Label = "date 1899-12-31",
         .Empty = Nullable<TDate>(EncodeDate(1899, 12, 31)).IsEmpty(),
         .Expected = false},
        {.Label = "boolean false", .Empty = Nullable<bool>(false).IsEmpty(), .Expected = false},
        {.Label = "boolean true", .Empty = Nullable<bool>(true).IsEmpty(), .Expected = false},
        {.Label = "absent boolean", .Empty = Nullable<bool>().IsEmpty(), .Expected = true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Empty, c.Expected);
    }
}

TEST(Nullable, ComparesWithPlainValuesAsPresentOnes) {
    const Nullable<int32_t> seven = 7, absent;
    EXPECT_TRUE(seven == 7);
    EXPECT_TRUE(7 == seven);
    EXPECT_TRUE(seven != 8);
    EXPECT_TRUE(absent != 0) << "absent is not a present 0";
    EXPECT_TRUE(0 != absent);
    EXPECT_TRUE(absent == nullptr);
    EXPECT_TRUE(seven != nullptr);
    EXPECT_TRUE(absent == TValue::Null());

    const Nullable<int64_t> big = int64_t{7};
    // The literal is an int and the stored value 64 bits wide; the comparison must compile and
    // match without a cast.
    EXPECT_TRUE(big == 7);
    const Nullable<double> half = 0.5;
    EXPECT_TRUE(half == 0.5);
    EXPECT_TRUE(half != 1);

    const Nullable<std::string> text = "abc", noText;
    EXPECT_TRUE(text == "abc");
    EXPECT_TRUE(text != "ABC");
    EXPECT_TRUE(noText != "") << "absent is not an empty text";
    EXPECT_TRUE(noText == nullptr);

    const Nullable<TDateTime> moment = EncodeDateTime(2024, 3, 1);
    // A plain date equals a date-time at midnight of the same day, so the two types can be
    // compared directly.
    EXPECT_TRUE(moment == EncodeDate(2024, 3, 1));
}

TEST(Nullable, PlainValuesConvertInToo) {
    Nullable<double> amount = 0;  // a literal 0 is a number here, not a null pointer
    EXPECT_TRUE(amount.HasValue());
    amount = 3;
    EXPECT_EQ(amount.Value(), 3.0);

    Nullable<std::string> text = "abc";
    EXPECT_EQ(text.Value(), "abc");
    // A null character pointer has to be caught before it reaches std::string, which must not be
    // constructed from one. It makes the value absent instead.
    const char* noText = nullptr;
    text = noText;
    EXPECT_FALSE(text.HasValue());

    const Nullable<int32_t> fromText = "42";
    EXPECT_EQ(fromText.Value(), 42);

    // The stored value takes part in arithmetic as the plain type does.
    const Nullable<int32_t> seven = 7;
    EXPECT_EQ(seven + 1, 8);
    // An absent value takes part as its default, so 0 * 3 gives 0 and nothing is raised.
    EXPECT_EQ(Nullable<int32_t>() * 3, 0);
}

TEST(Nullable, LooseValuesConvertByThePlatformRules) {
    EXPECT_EQ(Nullable<std::string>(TValue(int32_t{12})).Value(), "12");
    EXPECT_EQ(Nullable<std::string>(TValue(true)).Value(), "True");
    EXPECT_EQ(Nullable<double>(TValue(int32_t{5})).Value(), 5.0);
    EXPECT_EQ(Nullable<int64_t>(TValue(" -12 ")).Value(), -12);
    EXPECT_EQ(Nullable<bool>(TValue(int32_t{0})).Value(), false);
    EXPECT_EQ(Nullable<bool>(TValue("false")), Nullable<bool>(false));
    EXPECT_EQ(Nullable<TDateTime>(TValue("31/12/2023 08:15:00")).Value(),
              EncodeDateTime(2023, 12, 31, 8, 15));
    // A number becomes a time as a fraction of a day: 0.25 of 24 hours is 06:00:00.
    EXPECT_EQ(Nullable<TTime>(TValue(0.25)).Value(), EncodeTime(6, 0, 0));
    // Four decimals are kept: 1.23456 * 10000 is 12345.6, which rounds to 12346 units.
    EXPECT_EQ(Nullable<Currency>(TValue("1.23456")).Value(), Currency::FromScaled(12346));
    EXPECT_TRUE(Nullable<std::string>(TValue("")).HasValue()) << "empty text is a value, unlike an Empty one";
}

// Conversion has to finish before anything is stored. Clearing or overwriting first would lose the
// previous value when EConvertError is raised.
TEST(Nullable, AValueThatDoesNotConvertRaisesAndLeavesThePreviousValue) {
    Nullable<int32_t> number = 5;
    EXPECT_THROW(number = TValue("abc"), EConvertError);
    EXPECT_EQ(number, 5);
    // 2^40 is 1099511627776, beyond the 32-bit range. It must raise rather than be cut to its low
    // 32 bits, which are 0.
    EXPECT_THROW(number = TValue(int64_t{1} << 40), EConvertError);
    EXPECT_EQ(number, 5);

    Nullable<bool> flag = false;
    EXPECT_THROW(flag = TValue("maybe"), EConvertError);
    EXPECT_EQ(flag, Nullable<bool>(false));

    Nullable<TDateTime> moment;
    // A time without a date is refused as a date-time. The value was absent before the attempt and
    // has to remain so.
    EXPECT_THROW(moment = TValue("08:15:00"), EConvertError);
    EXPECT_FALSE(moment.HasValue());

    Nullable<Currency> money = Currency(1);
    // Scaled by 10000 this would be 1e19, above the 64-bit maximum of about 9.22e18.
    EXPECT_THROW(money = TValue(1e15), EConvertError);
    EXPECT_EQ(money.Value(), Currency(1));
}

TEST(Currency, KeepsFourDecimalsExactly) {
    struct TCase {
        const char* Label;
        double Value;
        int64_t Scaled;
        const char* Text;
    };
    // Rounding follows the double actually stored, not the decimal text in the source. The double
    // for 1.00005 lies slightly above the half and goes up to 10001 units, while the one for
    // 0.00015 lies slightly below and goes down to 1. The large row scales to 9223372036854770000,
    // just under the 64-bit maximum of 9223372036854775807.
    const std::vector<TCase> cases = {
        {.Label = "whole", .Value = 3.0, .Scaled = 30000, .Text = "3"},
        {.Label = "one decimal", .Value = 12.5, .Scaled = 125000, .Text = "12.5"},
        {.Label = "rounded at the fifth decimal", .Value = 1.23456, .Scaled = 12346, .Text = "1.2346"},
        {.Label = "negative, smallest unit", .Value = -0.0001, .Scaled = -1, .Text = "-0.0001"},
        {.Label = "decimal zeros in the middle", .Value = 7.0502, .Scaled = 70502, .Text = "7.0502"},
        {.Label = "the double of 1.00005 lies above it", .Value = 1.00005, .Scaled = 10001, .Text = "1.0001"},
        {.Label = "the double of 0.00015 lies below it", .Value = 0.00015, .Scaled = 1, .Text = "0.0001"},
        {.Label = "large",
         .Value = 922337203685477.0,
         .Scaled = 9223372036854770000,
         .Text = "922337203685477"},
        {.Label = "zero", .Value = 0.0, .Scaled = 0, .Text = "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const Currency money(c.Value);
        EXPECT_EQ(money.Scaled, c.Scaled);
        EXPECT_EQ(money.ToString(), c.Text);
    }
    // The lowest 64-bit integer has no positive counterpart, so formatting cannot simply negate it
    // and print the digits.
    EXPECT_EQ(Currency::FromScaled(std::numeric_limits<int64_t>::min()).ToString(), "-922337203685477.5808");
    EXPECT_EQ(Currency::FromScaled(std::numeric_limits<int64_t>::max()).ToString(), "922337203685477.5807");
    EXPECT_DOUBLE_EQ(Currency(-12.3456).ToDouble(), -12.3456);
}

TEST(Currency, RefusesWhatItCannotHold) {
    // NaN compares false with every bound, so a check written as "greater than the maximum" would
    // let it through; it needs its own case.
    for (const double value : {1e15, -1e15, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        EXPECT_THROW((void)Currency(value), EConvertError);
    }
}

}  // namespace
}  // namespace quelvo::orm

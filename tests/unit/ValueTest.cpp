#include "platform/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/Exception.h"

namespace quelvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

struct TBadCase {
    const char* Label;
    TValue Value;
};

TEST(Value, ConstructorsPickTheKind) {
    struct Case {
        const char* Label;
        TValue Value;
        TValueKind Kind;
    };
    const Case cases[] = {
        {.Label = "default", .Value = TValue(), .Kind = TValueKind::Empty},
        {.Label = "null", .Value = TValue::Null(), .Kind = TValueKind::Null},
        {.Label = "bool", .Value = TValue(true), .Kind = TValueKind::Boolean},
        {.Label = "int", .Value = TValue(5), .Kind = TValueKind::Integer},
        {.Label = "int64_t", .Value = TValue(int64_t{5}), .Kind = TValueKind::LargeInt},
        {.Label = "long long", .Value = TValue(5LL), .Kind = TValueKind::LargeInt},
        {.Label = "long", .Value = TValue(5L), .Kind = TValueKind::LargeInt},
        {.Label = "double", .Value = TValue(2.5), .Kind = TValueKind::Double},
        {.Label = "date-time", .Value = TValue(TDateTime(1.5)), .Kind = TValueKind::DateTime},
        {.Label = "date", .Value = TValue(EncodeDate(2024, 3, 1)), .Kind = TValueKind::DateTime},
        {.Label = "time", .Value = TValue(EncodeTime(12, 0, 0)), .Kind = TValueKind::DateTime},
        {.Label = "literal", .Value = TValue("abc"), .Kind = TValueKind::String},
        {.Label = "string", .Value = TValue(std::string("abc")), .Kind = TValueKind::String},
        {.Label = "bytes", .Value = TValue(TBytes{"\x01"}), .Kind = TValueKind::Bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.Kind(), c.Kind);
    }
    EXPECT_EQ(TValue(5LL).As<int64_t>(), 5);
    EXPECT_TRUE(TValue().IsNullOrEmpty());
    EXPECT_TRUE(TValue::Null().IsNullOrEmpty());
    EXPECT_FALSE(TValue("").IsNullOrEmpty());
}

TEST(Value, ToStringGivesTheTextForm) {
    struct Case {
        const char* Label;
        TValue Value;
        std::string Expected;
    };
    const Case cases[] = {
        {.Label = "empty", .Value = TValue(), .Expected = ""},
        {.Label = "null", .Value = TValue::Null(), .Expected = ""},
        {.Label = "true", .Value = TValue(true), .Expected = "True"},
        {.Label = "false", .Value = TValue(false), .Expected = "False"},
        {.Label = "int", .Value = TValue(-7), .Expected = "-7"},
        {.Label = "large", .Value = TValue(kInt64Max), .Expected = "9223372036854775807"},
        {.Label = "double", .Value = TValue(12.50), .Expected = "12.5"},
        {.Label = "double sum", .Value = TValue(0.1 + 0.2), .Expected = "0.3"},
        {.Label = "big double", .Value = TValue(1e20), .Expected = "1E20"},
        {.Label = "date", .Value = TValue(EncodeDate(2024, 3, 1)), .Expected = "2024-03-01"},
        {.Label = "date-time",
         .Value = TValue(EncodeDateTime(2024, 3, 1, 14, 7, 9)),
         .Expected = "2024-03-01 14:07:09"},
        {.Label = "milliseconds dropped",
         .Value = TValue(EncodeDateTime(2024, 1, 31, 23, 59, 59, 900)),
         .Expected = "2024-01-31 23:59:59"},
        {.Label = "only milliseconds",
         .Value = TValue(EncodeDateTime(2024, 3, 1, 0, 0, 0, 500)),
         .Expected = "2024-03-01 00:00:00"},
        {.Label = "zero date-time", .Value = TValue(TDateTime(0)), .Expected = "1899-12-30"},
        {.Label = "time of day", .Value = TValue(EncodeTime(12, 0, 0)), .Expected = "12:00:00"},
        {.Label = "before the zero date",
         .Value = TValue(TDateTime(-1.25)),
         .Expected = "1899-12-29 06:00:00"},
        {.Label = "text", .Value = TValue(" as is "), .Expected = " as is "},
        {.Label = "bytes",
         .Value = TValue(TBytes{std::string("\x01\0\x02", 3)}),
         .Expected = std::string("\x01\0\x02", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToString(), c.Expected);
    }
}

TEST(Value, IntegerConversions) {
    struct Case {
        const char* Label;
        TValue Value;
        int64_t Expected;
    };
    const Case cases[] = {
        {.Label = "null", .Value = TValue::Null(), .Expected = 0},
        {.Label = "empty", .Value = TValue(), .Expected = 0},
        {.Label = "true", .Value = TValue(true), .Expected = 1},
        {.Label = "false", .Value = TValue(false), .Expected = 0},
        {.Label = "int", .Value = TValue(-5), .Expected = -5},
        {.Label = "large", .Value = TValue(int64_t{1} << 40), .Expected = int64_t{1} << 40},
        {.Label = "half to even down", .Value = TValue(2.5), .Expected = 2},
        {.Label = "half to even up", .Value = TValue(3.5), .Expected = 4},
        {.Label = "negative half down", .Value = TValue(-2.5), .Expected = -2},
        {.Label = "negative half up", .Value = TValue(-3.5), .Expected = -4},
        {.Label = "minus a half", .Value = TValue(-0.5), .Expected = 0},
        {.Label = "below a half", .Value = TValue(2.4999999), .Expected = 2},
        {.Label = "above a half", .Value = TValue(2.5000001), .Expected = 3},
        {.Label = "date-time", .Value = TValue(TDateTime(45352.5)), .Expected = 45352},
        {.Label = "text", .Value = TValue("42"), .Expected = 42},
        {.Label = "padded text", .Value = TValue(" \t42\r\n"), .Expected = 42},
        {.Label = "plus sign", .Value = TValue("+42"), .Expected = 42},
        {.Label = "minus sign", .Value = TValue("-42"), .Expected = -42},
        {.Label = "text half to even", .Value = TValue("2.5"), .Expected = 2},
        {.Label = "text half up", .Value = TValue("3.5"), .Expected = 4},
        {.Label = "text exponent", .Value = TValue("1e3"), .Expected = 1000},
        {.Label = "text plus fraction", .Value = TValue("+7.6"), .Expected = 8},
        {.Label = "text int64 max", .Value = TValue("9223372036854775807"), .Expected = kInt64Max},
        {.Label = "text int64 min", .Value = TValue("-9223372036854775808"), .Expected = kInt64Min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToLargeInt(), c.Expected);
        int64_t large = 0;
        EXPECT_TRUE(c.Value.TryToLargeInt(large));
        EXPECT_EQ(large, c.Expected);
        const bool fits = c.Expected >= INT32_MIN && c.Expected <= INT32_MAX;
        int32_t small = 99;
        EXPECT_EQ(c.Value.TryToInteger(small), fits);
        if (fits) {
            EXPECT_EQ(c.Value.ToInteger(), c.Expected);
            EXPECT_EQ(small, c.Expected);
        } else {
            EXPECT_THROW(c.Value.ToInteger(), EConvertError);
            EXPECT_EQ(small, 99);
        }
    }
}

TEST(Value, IntegerConversionsRejectWhatIsNotANumberOrDoesNotFit) {
    const TBadCase cases[] = {
        {.Label = "word", .Value = TValue("abc")},
        {.Label = "empty text", .Value = TValue("")},
        {.Label = "blank text", .Value = TValue("  ")},
        {.Label = "trailing letters", .Value = TValue("12abc")},
        {.Label = "comma", .Value = TValue("1,5")},
        {.Label = "hex", .Value = TValue("0x10")},
        {.Label = "two signs", .Value = TValue("+-1")},
        {.Label = "double minus", .Value = TValue("--1")},
        {.Label = "inner blank", .Value = TValue("1 2")},
        {.Label = "nan text", .Value = TValue("nan")},
        {.Label = "inf text", .Value = TValue("inf")},
        {.Label = "text above int64", .Value = TValue("9223372036854775808")},
        {.Label = "text exponent above int64", .Value = TValue("1e19")},
        {.Label = "nan", .Value = TValue(kNaN)},
        {.Label = "infinity", .Value = TValue(kInf)},
        {.Label = "double above int64", .Value = TValue(0x1p63)},
        {.Label = "double below int64", .Value = TValue(-0x1p64)},
        {.Label = "bytes", .Value = TValue(TBytes{"12"})},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_THROW(c.Value.ToLargeInt(), EConvertError);
        EXPECT_THROW(c.Value.ToInteger(), EConvertError);
        int64_t large = 7;
        int32_t small = 7;
        EXPECT_FALSE(c.Value.TryToLargeInt(large));
        EXPECT_FALSE(c.Value.TryToInteger(small));
        EXPECT_EQ(large, 7);
        EXPECT_EQ(small, 7);
    }
    EXPECT_EQ(TValue(-0x1p63).ToLargeInt(), kInt64Min);
    EXPECT_EQ(TValue("2147483647").ToInteger(), INT32_MAX);
    EXPECT_EQ(TValue(int64_t{INT32_MIN}).ToInteger(), INT32_MIN);
    EXPECT_THROW(TValue("2147483648").ToInteger(), EConvertError);
    EXPECT_THROW(TValue(2147483647.5).ToInteger(), EConvertError) << "rounds to 2147483648";
}

TEST(Value, ConversionErrorsQuoteTheValue) {
    struct Case {
        const char* Label;
        std::function<void()> Convert;
        const char* Message;
    };
    const Case cases[] = {
        {.Label = "integer",
         .Convert = [] { TValue("abc").ToInteger(); },
         .Message = "Could not convert \"abc\" to an integer"},
        {.Label = "large",
         .Convert = [] { TValue(1e30).ToLargeInt(); },
         .Message = "Could not convert \"1E30\" to an integer"},
        {.Label = "double",
         .Convert = [] { TValue("1,5").ToDouble(); },
         .Message = "Could not convert \"1,5\" to a number"},
        {.Label = "boolean",
         .Convert = [] { TValue("yes").ToBoolean(); },
         .Message = "Could not convert \"yes\" to a boolean"},
        {.Label = "date-time",
         .Convert = [] { TValue("2024-02-30").ToDateTime(); },
         .Message = "Could not convert \"2024-02-30\" to a date-time"},
        {.Label = "huge date-time",
         .Convert = [] { TValue(TDateTime(1e300)).ToInteger(); },
         .Message = "Could not convert \"1E300\" to an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        try {
            c.Convert();
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(Value, DoubleConversions) {
    struct Case {
        const char* Label;
        TValue Value;
        double Expected;
    };
    const Case cases[] = {
        {.Label = "null", .Value = TValue::Null(), .Expected = 0},
        {.Label = "empty", .Value = TValue(), .Expected = 0},
        {.Label = "true", .Value = TValue(true), .Expected = 1},
        {.Label = "false", .Value = TValue(false), .Expected = 0},
        {.Label = "int", .Value = TValue(-7), .Expected = -7},
        {.Label = "large", .Value = TValue(int64_t{1} << 53), .Expected = 0x1p53},
        {.Label = "double", .Value = TValue(2.5), .Expected = 2.5},
        {.Label = "date-time", .Value = TValue(TDateTime(45352.75)), .Expected = 45352.75},
        {.Label = "text", .Value = TValue("12.5"), .Expected = 12.5},
        {.Label = "padded text", .Value = TValue(" -0.25\t"), .Expected = -0.25},
        {.Label = "plus and exponent", .Value = TValue("+1e3"), .Expected = 1000},
        {.Label = "trailing point", .Value = TValue("1."), .Expected = 1},
        {.Label = "leading point", .Value = TValue(".5"), .Expected = 0.5},
        {.Label = "nearest double", .Value = TValue("0.1"), .Expected = 0.1},
        {.Label = "integer text", .Value = TValue("9007199254740993"), .Expected = 9007199254740992.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToDouble(), c.Expected);
    }
    const TBadCase bad[] = {
        {.Label = "empty text", .Value = TValue("")},      {.Label = "blank text", .Value = TValue(" ")},
        {.Label = "comma", .Value = TValue("1,5")},        {.Label = "word", .Value = TValue("abc")},
        {.Label = "two points", .Value = TValue("1.2.3")}, {.Label = "nan text", .Value = TValue("nan")},
        {.Label = "inf text", .Value = TValue("inf")},     {.Label = "overflow", .Value = TValue("1e400")},
        {.Label = "bytes", .Value = TValue(TBytes{"1"})},  {.Label = "two signs", .Value = TValue("+-1")},
    };
    for (const TBadCase& c : bad) {
        SCOPED_TRACE(c.Label);
        EXPECT_THROW(c.Value.ToDouble(), EConvertError);
    }
}

TEST(Value, BooleanConversions) {
    struct Case {
        const char* Label;
        TValue Value;
        bool Expected;
    };
    const Case cases[] = {
        {.Label = "null", .Value = TValue::Null(), .Expected = false},
        {.Label = "empty", .Value = TValue(), .Expected = false},
        {.Label = "true", .Value = TValue(true), .Expected = true},
        {.Label = "false", .Value = TValue(false), .Expected = false},
        {.Label = "zero", .Value = TValue(0), .Expected = false},
        {.Label = "two", .Value = TValue(2), .Expected = true},
        {.Label = "minus one", .Value = TValue(-1), .Expected = true},
        {.Label = "large zero", .Value = TValue(int64_t{0}), .Expected = false},
        {.Label = "large", .Value = TValue(int64_t{1} << 40), .Expected = true},
        {.Label = "double zero", .Value = TValue(0.0), .Expected = false},
        {.Label = "half", .Value = TValue(0.5), .Expected = true},
        {.Label = "zero date-time", .Value = TValue(TDateTime(0)), .Expected = false},
        {.Label = "date-time", .Value = TValue(TDateTime(1)), .Expected = true},
        {.Label = "true text", .Value = TValue("true"), .Expected = true},
        {.Label = "true text any case", .Value = TValue(" TRUE "), .Expected = true},
        {.Label = "false text", .Value = TValue("False"), .Expected = false},
        {.Label = "one text", .Value = TValue("1"), .Expected = true},
        {.Label = "zero text", .Value = TValue("0"), .Expected = false},
        {.Label = "zero fraction text", .Value = TValue("0.0"), .Expected = false},
        {.Label = "fraction text", .Value = TValue("-2.5"), .Expected = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToBoolean(), c.Expected);
    }
    const TBadCase bad[] = {
        {.Label = "yes", .Value = TValue("yes")},         {.Label = "empty text", .Value = TValue("")},
        {.Label = "prefix", .Value = TValue("t")},        {.Label = "nan", .Value = TValue("nan")},
        {.Label = "bytes", .Value = TValue(TBytes{"1"})},
    };
    for (const TBadCase& c : bad) {
        SCOPED_TRACE(c.Label);
        EXPECT_THROW(c.Value.ToBoolean(), EConvertError);
    }
}

TEST(Value, DateTimeConversions) {
    struct Case {
        const char* Label;
        TValue Value;
        TDateTime Expected;
    };
    const Case cases[] = {
        {.Label = "null", .Value = TValue::Null(), .Expected = TDateTime(0)},
        {.Label = "empty", .Value = TValue(), .Expected = TDateTime(0)},
        {.Label = "date-time", .Value = TValue(TDateTime(45352.75)), .Expected = TDateTime(45352.75)},
        {.Label = "int days", .Value = TValue(45352), .Expected = TDateTime(45352)},
        {.Label = "large days", .Value = TValue(int64_t{45352}), .Expected = TDateTime(45352)},
        {.Label = "double days", .Value = TValue(45352.25), .Expected = TDateTime(45352.25)},
        {.Label = "iso date", .Value = TValue("2024-03-01"), .Expected = EncodeDate(2024, 3, 1)},
        {.Label = "iso date-time",
         .Value = TValue("2024-03-01 14:07:09"),
         .Expected = EncodeDateTime(2024, 3, 1, 14, 7, 9)},
        {.Label = "iso milliseconds",
         .Value = TValue("2024-03-01 14:07:09.123"),
         .Expected = EncodeDateTime(2024, 3, 1, 14, 7, 9, 123)},
        {.Label = "one fraction digit",
         .Value = TValue("2024-03-01 14:07:09.5"),
         .Expected = EncodeDateTime(2024, 3, 1, 14, 7, 9, 500)},
        {.Label = "microseconds down",
         .Value = TValue("2024-03-01 14:07:09.123499"),
         .Expected = EncodeDateTime(2024, 3, 1, 14, 7, 9, 123)},
        {.Label = "microseconds up",
         .Value = TValue("2024-03-01 14:07:09.1235"),
         .Expected = EncodeDateTime(2024, 3, 1, 14, 7, 9, 124)},
        {.Label = "carry to next day",
         .Value = TValue("2024-02-29 23:59:59.9996"),
         .Expected = EncodeDate(2024, 3, 1)},
        {.Label = "short fields",
         .Value = TValue("2024-3-1 4:07:09"),
         .Expected = EncodeDateTime(2024, 3, 1, 4, 7, 9)},
        {.Label = "padded", .Value = TValue("  2024-03-01 \r\n"), .Expected = EncodeDate(2024, 3, 1)},
        {.Label = "regional date", .Value = TValue("01/03/2024"), .Expected = EncodeDate(2024, 3, 1)},
        {.Label = "regional date-time",
         .Value = TValue("1/3/2024 14:07:09"),
         .Expected = EncodeDateTime(2024, 3, 1, 14, 7, 9)},
        {.Label = "before the zero date",
         .Value = TValue("1899-12-29 06:00:00"),
         .Expected = TDateTime(-1.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToDateTime().Value, c.Expected.Value);
    }
    const TBadCase bad[] = {
        {.Label = "no such day", .Value = TValue("2024-02-30")},
        {.Label = "no such month", .Value = TValue("2024-13-01")},
        {.Label = "regional no such day", .Value = TValue("31/02/2024")},
        {.Label = "T separator", .Value = TValue("2024-03-01T14:07:09")},
        {.Label = "no seconds", .Value = TValue("2024-03-01 14:07")},
        {.Label = "hour 24", .Value = TValue("2024-03-01 24:00:00")},
        {.Label = "empty fraction", .Value = TValue("2024-03-01 14:07:09.")},
        {.Label = "two-digit year", .Value = TValue("24-03-01")},
        {.Label = "regional two-digit year", .Value = TValue("01/03/24")},
        {.Label = "five-digit year", .Value = TValue("20240-03-01")},
        {.Label = "trailing text", .Value = TValue("2024-03-01 x")},
        {.Label = "word", .Value = TValue("abc")},
        {.Label = "empty text", .Value = TValue("")},
        {.Label = "boolean", .Value = TValue(true)},
        {.Label = "bytes", .Value = TValue(TBytes{"2024-03-01"})},
    };
    for (const TBadCase& c : bad) {
        SCOPED_TRACE(c.Label);
        EXPECT_THROW(c.Value.ToDateTime(), EConvertError);
    }
}

TEST(Value, TextFormsReadBack) {
    const TValue values[] = {
        TValue(EncodeDateTime(2024, 3, 1, 14, 7, 9)),
        TValue(EncodeDate(1, 1, 1)),
        TValue(EncodeDateTime(9999, 12, 31, 23, 59, 59)),
        TValue(TDateTime(-1.25)),
    };
    for (const TValue& v : values) {
        SCOPED_TRACE(v.ToString());
        EXPECT_EQ(TValue(v.ToString()).ToDateTime(), v.ToDateTime());
    }
    for (const double d : {12.5, -0.001, 1.0 / 8, 123456789012345.0}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(TValue(TValue(d).ToString()).ToDouble(), d);
    }
    for (const int64_t i : {kInt64Min, int64_t{-1}, int64_t{0}, kInt64Max}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TValue(TValue(i).ToString()).ToLargeInt(), i);
    }
}

}  // namespace
}  // namespace quelvo

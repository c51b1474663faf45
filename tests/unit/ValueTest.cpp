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
        {"default", TValue(), TValueKind::Empty},
        {"null", TValue::Null(), TValueKind::Null},
        {"bool", TValue(true), TValueKind::Boolean},
        {"int", TValue(5), TValueKind::Integer},
        {"int64_t", TValue(int64_t{5}), TValueKind::LargeInt},
        {"long long", TValue(5LL), TValueKind::LargeInt},
        {"long", TValue(5L), TValueKind::LargeInt},
        {"double", TValue(2.5), TValueKind::Double},
        {"date-time", TValue(TDateTime(1.5)), TValueKind::DateTime},
        {"date", TValue(EncodeDate(2024, 3, 1)), TValueKind::DateTime},
        {"time", TValue(EncodeTime(12, 0, 0)), TValueKind::DateTime},
        {"literal", TValue("abc"), TValueKind::String},
        {"string", TValue(std::string("abc")), TValueKind::String},
        {"bytes", TValue(TBytes{"\x01"}), TValueKind::Bytes},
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
        {"empty", TValue(), ""},
        {"null", TValue::Null(), ""},
        {"true", TValue(true), "True"},
        {"false", TValue(false), "False"},
        {"int", TValue(-7), "-7"},
        {"large", TValue(kInt64Max), "9223372036854775807"},
        {"double", TValue(12.50), "12.5"},
        {"double sum", TValue(0.1 + 0.2), "0.3"},
        {"big double", TValue(1e20), "1E20"},
        {"date", TValue(EncodeDate(2024, 3, 1)), "2024-03-01"},
        {"date-time", TValue(EncodeDateTime(2024, 3, 1, 14, 7, 9)), "2024-03-01 14:07:09"},
        {"milliseconds dropped", TValue(EncodeDateTime(2024, 1, 31, 23, 59, 59, 900)), "2024-01-31 23:59:59"},
        {"only milliseconds", TValue(EncodeDateTime(2024, 3, 1, 0, 0, 0, 500)), "2024-03-01 00:00:00"},
        {"zero date-time", TValue(TDateTime(0)), "1899-12-30"},
        {"time of day", TValue(EncodeTime(12, 0, 0)), "12:00:00"},
        {"before the zero date", TValue(TDateTime(-1.25)), "1899-12-29 06:00:00"},
        {"text", TValue(" as is "), " as is "},
        {"bytes", TValue(TBytes{std::string("\x01\0\x02", 3)}), std::string("\x01\0\x02", 3)},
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
        {"null", TValue::Null(), 0},
        {"empty", TValue(), 0},
        {"true", TValue(true), 1},
        {"false", TValue(false), 0},
        {"int", TValue(-5), -5},
        {"large", TValue(int64_t{1} << 40), int64_t{1} << 40},
        {"half to even down", TValue(2.5), 2},
        {"half to even up", TValue(3.5), 4},
        {"negative half down", TValue(-2.5), -2},
        {"negative half up", TValue(-3.5), -4},
        {"minus a half", TValue(-0.5), 0},
        {"below a half", TValue(2.4999999), 2},
        {"above a half", TValue(2.5000001), 3},
        {"date-time", TValue(TDateTime(45352.5)), 45352},
        {"text", TValue("42"), 42},
        {"padded text", TValue(" \t42\r\n"), 42},
        {"plus sign", TValue("+42"), 42},
        {"minus sign", TValue("-42"), -42},
        {"text half to even", TValue("2.5"), 2},
        {"text half up", TValue("3.5"), 4},
        {"text exponent", TValue("1e3"), 1000},
        {"text plus fraction", TValue("+7.6"), 8},
        {"text int64 max", TValue("9223372036854775807"), kInt64Max},
        {"text int64 min", TValue("-9223372036854775808"), kInt64Min},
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
        {"word", TValue("abc")},
        {"empty text", TValue("")},
        {"blank text", TValue("  ")},
        {"trailing letters", TValue("12abc")},
        {"comma", TValue("1,5")},
        {"hex", TValue("0x10")},
        {"two signs", TValue("+-1")},
        {"double minus", TValue("--1")},
        {"inner blank", TValue("1 2")},
        {"nan text", TValue("nan")},
        {"inf text", TValue("inf")},
        {"text above int64", TValue("9223372036854775808")},
        {"text exponent above int64", TValue("1e19")},
        {"nan", TValue(kNaN)},
        {"infinity", TValue(kInf)},
        {"double above int64", TValue(0x1p63)},
        {"double below int64", TValue(-0x1p64)},
        {"bytes", TValue(TBytes{"12"})},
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
        {"integer", [] { TValue("abc").ToInteger(); }, "Could not convert \"abc\" to an integer"},
        {"large", [] { TValue(1e30).ToLargeInt(); }, "Could not convert \"1E30\" to an integer"},
        {"double", [] { TValue("1,5").ToDouble(); }, "Could not convert \"1,5\" to a number"},
        {"boolean", [] { TValue("yes").ToBoolean(); }, "Could not convert \"yes\" to a boolean"},
        {"date-time", [] { TValue("2024-02-30").ToDateTime(); },
         "Could not convert \"2024-02-30\" to a date-time"},
        {"huge date-time", [] { TValue(TDateTime(1e300)).ToInteger(); },
         "Could not convert \"1E300\" to an integer"},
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
        {"null", TValue::Null(), 0},
        {"empty", TValue(), 0},
        {"true", TValue(true), 1},
        {"false", TValue(false), 0},
        {"int", TValue(-7), -7},
        {"large", TValue(int64_t{1} << 53), 0x1p53},
        {"double", TValue(2.5), 2.5},
        {"date-time", TValue(TDateTime(45352.75)), 45352.75},
        {"text", TValue("12.5"), 12.5},
        {"padded text", TValue(" -0.25\t"), -0.25},
        {"plus and exponent", TValue("+1e3"), 1000},
        {"trailing point", TValue("1."), 1},
        {"leading point", TValue(".5"), 0.5},
        {"nearest double", TValue("0.1"), 0.1},
        {"integer text", TValue("9007199254740993"), 9007199254740992.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToDouble(), c.Expected);
    }
    const TBadCase bad[] = {
        {"empty text", TValue("")},   {"blank text", TValue(" ")},     {"comma", TValue("1,5")},
        {"word", TValue("abc")},      {"two points", TValue("1.2.3")}, {"nan text", TValue("nan")},
        {"inf text", TValue("inf")},  {"overflow", TValue("1e400")},   {"bytes", TValue(TBytes{"1"})},
        {"two signs", TValue("+-1")},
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
        {"null", TValue::Null(), false},
        {"empty", TValue(), false},
        {"true", TValue(true), true},
        {"false", TValue(false), false},
        {"zero", TValue(0), false},
        {"two", TValue(2), true},
        {"minus one", TValue(-1), true},
        {"large zero", TValue(int64_t{0}), false},
        {"large", TValue(int64_t{1} << 40), true},
        {"double zero", TValue(0.0), false},
        {"half", TValue(0.5), true},
        {"zero date-time", TValue(TDateTime(0)), false},
        {"date-time", TValue(TDateTime(1)), true},
        {"true text", TValue("true"), true},
        {"true text any case", TValue(" TRUE "), true},
        {"false text", TValue("False"), false},
        {"one text", TValue("1"), true},
        {"zero text", TValue("0"), false},
        {"zero fraction text", TValue("0.0"), false},
        {"fraction text", TValue("-2.5"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToBoolean(), c.Expected);
    }
    const TBadCase bad[] = {
        {"yes", TValue("yes")}, {"empty text", TValue("")},     {"prefix", TValue("t")},
        {"nan", TValue("nan")}, {"bytes", TValue(TBytes{"1"})},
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
        {"null", TValue::Null(), TDateTime(0)},
        {"empty", TValue(), TDateTime(0)},
        {"date-time", TValue(TDateTime(45352.75)), TDateTime(45352.75)},
        {"int days", TValue(45352), TDateTime(45352)},
        {"large days", TValue(int64_t{45352}), TDateTime(45352)},
        {"double days", TValue(45352.25), TDateTime(45352.25)},
        {"iso date", TValue("2024-03-01"), EncodeDate(2024, 3, 1)},
        {"iso date-time", TValue("2024-03-01 14:07:09"), EncodeDateTime(2024, 3, 1, 14, 7, 9)},
        {"iso milliseconds", TValue("2024-03-01 14:07:09.123"), EncodeDateTime(2024, 3, 1, 14, 7, 9, 123)},
        {"one fraction digit", TValue("2024-03-01 14:07:09.5"), EncodeDateTime(2024, 3, 1, 14, 7, 9, 500)},
        {"microseconds down", TValue("2024-03-01 14:07:09.123499"),
         EncodeDateTime(2024, 3, 1, 14, 7, 9, 123)},
        {"microseconds up", TValue("2024-03-01 14:07:09.1235"), EncodeDateTime(2024, 3, 1, 14, 7, 9, 124)},
        {"carry to next day", TValue("2024-02-29 23:59:59.9996"), EncodeDate(2024, 3, 1)},
        {"short fields", TValue("2024-3-1 4:07:09"), EncodeDateTime(2024, 3, 1, 4, 7, 9)},
        {"padded", TValue("  2024-03-01 \r\n"), EncodeDate(2024, 3, 1)},
        {"regional date", TValue("01/03/2024"), EncodeDate(2024, 3, 1)},
        {"regional date-time", TValue("1/3/2024 14:07:09"), EncodeDateTime(2024, 3, 1, 14, 7, 9)},
        {"before the zero date", TValue("1899-12-29 06:00:00"), TDateTime(-1.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.ToDateTime().Value, c.Expected.Value);
    }
    const TBadCase bad[] = {
        {"no such day", TValue("2024-02-30")},
        {"no such month", TValue("2024-13-01")},
        {"regional no such day", TValue("31/02/2024")},
        {"T separator", TValue("2024-03-01T14:07:09")},
        {"no seconds", TValue("2024-03-01 14:07")},
        {"hour 24", TValue("2024-03-01 24:00:00")},
        {"empty fraction", TValue("2024-03-01 14:07:09.")},
        {"two-digit year", TValue("24-03-01")},
        {"regional two-digit year", TValue("01/03/24")},
        {"five-digit year", TValue("20240-03-01")},
        {"trailing text", TValue("2024-03-01 x")},
        {"word", TValue("abc")},
        {"empty text", TValue("")},
        {"boolean", TValue(true)},
        {"bytes", TValue(TBytes{"2024-03-01"})},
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

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quelvo {
namespace {

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

TEST(Win1252, TheHighControlRangeMapsToTheCodePagesPunctuation) {
    // Bytes 0x80..0x9F without the five the code page leaves undefined.
    std::string defined;
    for (int b = 0x80; b <= 0x9F; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) defined += static_cast<char>(b);
    EXPECT_EQ(Win1252ToUtf8(defined), "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    EXPECT_EQ(Utf8ToWin1252("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"), defined);
}

TEST(Win1252, SingleBytesConvertToTheirCharacters) {
    struct Case {
        std::string Byte, Utf8;
    };
    const Case cases[] = {
        {"A", "A"},    {"\x7F", "\x7F"}, {"\xA0", "\u00A0"}, {"\xE9", "é"},      {"\xE7", "ç"},
        {"\xFF", "ÿ"}, {"\xBD", "½"},    {"\x80", "€"},      {"\x81", "\u0081"}, {"\x9D", "\u009D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.Byte));
        EXPECT_EQ(Hex(Win1252ToUtf8(c.Byte)), Hex(c.Utf8));
        EXPECT_EQ(Hex(Utf8ToWin1252(c.Utf8)), Hex(c.Byte));
    }
}

TEST(Win1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Win1252ToUtf8(all);
    EXPECT_EQ(Utf8Length(utf8), 256u);
    EXPECT_EQ(Hex(Utf8ToWin1252(utf8)), Hex(all));
    EXPECT_EQ(ReduceToWin1252(utf8), utf8);
}

// What the code page cannot hold, and bytes that are not UTF-8, each become one "?".
struct TReduceCase {
    const char* Label;
    std::string Utf8;
    std::string Reduced;
    std::string Win1252;
};

const TReduceCase kReduceCases[] = {
    {"ascii", "Loja 12", "Loja 12", "Loja 12"},
    {"latin", "Promoção Ñ ½ ÿ", "Promoção Ñ ½ ÿ", "Promo\xE7\xE3o \xD1 \xBD \xFF"},
    {"punctuation", "10€ “leve” — ‰", "10€ “leve” — ‰", "10\x80 \x93leve\x94 \x97 \x89"},
    {"cjk", "日本語abc", "???abc", "???abc"},
    {"emoji", "a😀b", "a?b", "a?b"},
    {"other latin", "Łódź", "?ód?",
     "?\xF3"
     "d?"},
    {"c1 control without a byte", "\u0080x", "?x", "?x"},
    {"lone continuation", "a\x80z", "a?z", "a?z"},
    {"invalid lead", "\xFF\xFE", "??", "??"},
    {"truncated sequence",
     "\xE2\x82"
     "A",
     "??A", "??A"},
    {"truncated at the end", "ok\xC3", "ok?", "ok?"},
    {"overlong slash", "\xC0\xAF", "??", "??"},
    {"overlong three bytes", "\xE0\x80\xAF", "???", "???"},
    {"surrogate", "\xED\xA0\x80", "???", "???"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????", "????"},
    {"highest code point", "\xF4\x8F\xBF\xBF", "?", "?"},
    {"embedded nul", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
};

TEST(Win1252, ReduceKeepsWhatTheCodePageHolds) {
    for (const TReduceCase& c : kReduceCases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ReduceToWin1252(c.Utf8), c.Reduced);
        EXPECT_EQ(Hex(Utf8ToWin1252(c.Utf8)), Hex(c.Win1252));
        EXPECT_EQ(Win1252ToUtf8(Utf8ToWin1252(c.Utf8)), c.Reduced);
    }
}

// What a LATIN1 or WIN1252 database server takes: one character for each one given, so a text
// cut to a column's width still fits it.
TEST(ServerCharsets, ReduceKeepsWhatEachCharsetHolds) {
    const struct {
        const char* Label;
        std::string Utf8, Latin1, Win1252;
    } cases[] = {
        {"accented letters", "Ação ÿ Ñ", "Ação ÿ Ñ", "Ação ÿ Ñ"},
        {"code page punctuation", "10€ “leve” — ‰", "10? ?leve? ? ?", "10€ “leve” — ‰"},
        {"c1 controls", "\u0080\u0081\u009F", "\u0080\u0081\u009F", "???"},
        {"undefined in the code page", "a\u008D\u008F\u0090\u009Db", "a\u008D\u008F\u0090\u009Db", "a????b"},
        {"beyond both", "Ā😀日", "???", "???"},
        {"invalid bytes", "a\xFFz\xC3", "a?z?", "a?z?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(Hex(ReduceToLatin1(c.Utf8)), Hex(c.Latin1));
        EXPECT_EQ(Hex(ReduceToWin1252Defined(c.Utf8)), Hex(c.Win1252));
        EXPECT_EQ(Utf8Length(ReduceToLatin1(c.Utf8)), Utf8Length(c.Utf8));
        EXPECT_EQ(Utf8Length(ReduceToWin1252Defined(c.Utf8)), Utf8Length(c.Utf8));
    }
    EXPECT_TRUE(IsAscii("SELECT 'abc' -- \x7F"));
    EXPECT_FALSE(IsAscii("ação"));
    EXPECT_FALSE(IsAscii("\x80"));
}

TEST(Utf8, LengthAndCopyCountCharacters) {
    struct Case {
        const char* Label;
        std::string Text;
        std::size_t Length;
        std::size_t Count;
        std::string Copy;
    };
    const Case cases[] = {
        {"ascii", "abcdef", 6, 3, "abc"},
        {"two-byte", "ação", 4, 2, "aç"},
        {"three-byte first", "€uro", 4, 1, "€"},
        {"four-byte", "😀a", 2, 1, "😀"},
        {"cut before a sequence", "ab€", 3, 2, "ab"},
        {"count beyond the end", "ação", 4, 10, "ação"},
        {"zero", "ação", 4, 0, ""},
        {"empty", "", 0, 3, ""},
        {"invalid bytes count one each",
         "a\xFF\xFE"
         "b",
         4, 2, "a\xFF"},
        {"truncated sequence",
         "\xE2\x82"
         "A",
         3, 1, "\xE2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(Utf8Length(c.Text), c.Length);
        EXPECT_EQ(Hex(Utf8Copy(c.Text, c.Count)), Hex(c.Copy));
    }
}

TEST(Utf8, CopyNeverEndsInsideASequence) {
    // Every character fits the code page, so a cut sequence would show up as "?".
    const std::string text = "Açúcar € “ñ” fim";
    for (std::size_t count = 0; count <= Utf8Length(text); ++count) {
        SCOPED_TRACE(count);
        const std::string copy = Utf8Copy(text, count);
        EXPECT_EQ(Utf8Length(copy), count);
        EXPECT_EQ(text.compare(0, copy.size(), copy), 0);
        EXPECT_EQ(ReduceToWin1252(copy), copy);
    }
}

TEST(AsciiCase, OnlyAsciiLettersChangeCase) {
    EXPECT_TRUE(SameText("CodLoja", "codloja"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_TRUE(SameText("A1_z", "a1_Z"));
    EXPECT_FALSE(SameText("CodLoja", "CodLoj"));
    EXPECT_FALSE(SameText("ação", "AÇÃO"));
    EXPECT_FALSE(SameText("@", "`")) << "neighbours of the letters are not letters";
    EXPECT_FALSE(SameText("[", "{"));
    EXPECT_EQ(UpperCaseAscii("ação Zz@[`{"), "AçãO ZZ@[`{");
    EXPECT_EQ(LowerCaseAscii("AÇÃO Zz@[`{"), "aÇÃo zz@[`{");
}

TEST(Trim, RemovesBlanksAndControlCharactersAtTheEnds) {
    struct Case {
        std::string Text, Trimmed, Left, Right;
    };
    const Case cases[] = {
        {"  x  ", "x", "x  ", "  x"},
        {"\t\r\n x y \r\n", "x y", "x y \r\n", "\t\r\n x y"},
        {std::string("\0\x01x\x1F", 4), "x", "x\x1F", std::string("\0\x01x", 3)},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\u00A0x\u00A0", "\u00A0x\u00A0", "\u00A0x\u00A0", "\u00A0x\u00A0"},
        {"é ", "é", "é ", "é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.Text));
        EXPECT_EQ(Trim(c.Text), c.Trimmed);
        EXPECT_EQ(TrimLeft(c.Text), c.Left);
        EXPECT_EQ(TrimRight(c.Text), c.Right);
    }
}

TEST(FormatFloatGeneral, WritesValuesAsTheSuitesPrograms) {
    struct Case {
        double Value;
        int Precision;
        const char* Expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, 15, "0"},
        {-0.0, 15, "0"},
        {12.50, 15, "12.5"},
        {-1234.5, 15, "-1234.5"},
        {100, 15, "100"},
        {0.1, 15, "0.1"},
        {100.1, 15, "100.1"},
        {0.1 + 0.2, 15, "0.3"},
        {0.1 + 0.2, 17, "0.30000000000000004"},
        {1.0 / 3, 15, "0.333333333333333"},
        {2.0 / 3, 15, "0.666666666666667"},
        {-2.0 / 3, 15, "-0.666666666666667"},
        {1234567890.123456789, 15, "1234567890.12346"},
        {1e14, 15, "100000000000000"},
        {999999999999999, 15, "999999999999999"},
        {999999999999999.9, 15, "1E15"},
        {1e15, 15, "1E15"},
        {1234567890123456.123, 15, "1.23456789012346E15"},
        {1e20, 15, "1E20"},
        {-2.5e21, 15, "-2.5E21"},
        {1e100, 15, "1E100"},
        {1.7976931348623157e308, 15, "1.79769313486232E308"},
        {0.0001, 15, "0.0001"},
        {0.0001 * 1.0000001, 15, "0.00010000001"},
        {0.0001 * 0.9999999, 15, "9.999999E-5"},
        {0.000442615029219009, 15, "0.000442615029219009"},
        {0.0000442615029219009, 15, "4.42615029219009E-5"},
        {0.00001, 15, "1E-5"},
        {1.5e-7, 15, "1.5E-7"},
        {-1.5e-7, 15, "-1.5E-7"},
        {5e-324, 15, "4.94065645841247E-324"},
        // Ties round away from zero.
        {1000000000000005.0, 15, "1.00000000000001E15"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {2.5, 1, "3"},
        {9.5, 1, "1E1"},
        {3.14159265, 7, "3.141593"},
        {99.96, 3, "100"},
        {99.96, 2, "1E2"},
        {std::numeric_limits<double>::quiet_NaN(), 15, "NAN"},
        {inf, 15, "INF"},
        {-inf, 15, "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Expected) + " at precision " + std::to_string(c.Precision));
        EXPECT_EQ(FormatFloatGeneral(c.Value, c.Precision), c.Expected);
    }
    EXPECT_EQ(FormatFloatGeneral(1.0 / 3), "0.333333333333333") << "15 digits unless told otherwise";
}

}  // namespace
}  // namespace quelvo

#include "platform/Base64.h"

namespace quelvo {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
    // RFC 4648 test vectors, and bytes that use "+" and "/".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "+//+"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(EncodeBase64(plain), encoded);
        EXPECT_EQ(DecodeBase64(encoded), plain);
    }
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
    for (const char* bad : {"Zm9v!", "Z", "Zg=x", "Zg===", "{\"a\":1}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DecodeBase64(bad), std::nullopt);
    }
}

}  // namespace
}  // namespace quelvo

/*
 * Pins down the text helpers: conversion between UTF-8 and Windows-1252, character counting and
 * copying, ASCII case and trimming, number formatting and Base64. Most tests walk a table of
 * inputs and expected outputs, and several check two functions against each other, such as a
 * conversion and its inverse. Byte strings often pass through Hex before comparison, so a mismatch
 * in invisible or invalid bytes stays readable in the failure message. The tests share only
 * constant data and can run in any order.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quelvo {
namespace {

// Writes bytes as two-digit uppercase hex with a space between them: "é" in UTF-8 gives "C3 A9",
// and empty input gives an empty string.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, 0xE9 is negative, and shifting it would index before the start of
        // kDigits. As unsigned it splits into 14 and 9, giving "E9".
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
    // The 27 defined bytes are checked as one string in both directions, so an entry that is
    // missing or out of place in either direction fails the test.
    EXPECT_EQ(Win1252ToUtf8(defined), "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    EXPECT_EQ(Utf8ToWin1252("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"), defined);
}

TEST(Win1252, SingleBytesConvertToTheirCharacters) {
    struct Case {
        std::string Byte, Utf8;
    };
    // 0x81 and 0x9D have no character in the code page, yet they map to the control characters
    // U+0081 and U+009D and back, so no byte is lost on the way.
    const Case cases[] = {
        {.Byte = "A", .Utf8 = "A"},         {.Byte = "\x7F", .Utf8 = "\x7F"},
        {.Byte = "\xA0", .Utf8 = "\u00A0"}, {.Byte = "\xE9", .Utf8 = "é"},
        {.Byte = "\xE7", .Utf8 = "ç"},      {.Byte = "\xFF", .Utf8 = "ÿ"},
        {.Byte = "\xBD", .Utf8 = "½"},      {.Byte = "\x80", .Utf8 = "€"},
        {.Byte = "\x81", .Utf8 = "\u0081"}, {.Byte = "\x9D", .Utf8 = "\u009D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.Byte));
        EXPECT_EQ(Hex(Win1252ToUtf8(c.Byte)), Hex(c.Utf8));
        EXPECT_EQ(Hex(Utf8ToWin1252(c.Utf8)), Hex(c.Byte));
    }
}

TEST(Win1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Win1252ToUtf8(all);
    // One character per byte, even for the zero byte and the five undefined ones.
    EXPECT_EQ(Utf8Length(utf8), 256u);
    EXPECT_EQ(Hex(Utf8ToWin1252(utf8)), Hex(all));
    // Text that came from the code page is already representable, so reducing it must change
    // nothing.
    EXPECT_EQ(ReduceToWin1252(utf8), utf8);
}

// What the code page cannot hold, and bytes that are not UTF-8, each become one "?".
struct TReduceCase {
    const char* Label;
    // A std::string rather than a char pointer, because the row with an embedded nul has to keep
    // what follows it.
    std::string Utf8;
    // Still UTF-8, with the replacements made.
    std::string Reduced;
    // Raw code page bytes, not UTF-8: "é" would be the single byte E9 here.
    std::string Win1252;
};

const TReduceCase kReduceCases[] = {
    {.Label = "ascii", .Utf8 = "Loja 12", .Reduced = "Loja 12", .Win1252 = "Loja 12"},
    {.Label = "latin",
     .Utf8 = "Promoção Ñ ½ ÿ",
     .Reduced = "Promoção Ñ ½ ÿ",
     .Win1252 = "Promo\xE7\xE3o \xD1 \xBD \xFF"},
    {.Label = "punctuation",
     .Utf8 = "10€ “leve” — ‰",
     .Reduced = "10€ “leve” — ‰",
     .Win1252 = "10\x80 \x93leve\x94 \x97 \x89"},
    {.Label = "cjk", .Utf8 = "日本語abc", .Reduced = "???abc", .Win1252 = "???abc"},
    {.Label = "emoji", .Utf8 = "a😀b", .Reduced = "a?b", .Win1252 = "a?b"},
    {.Label = "other latin",
     .Utf8 = "Łódź",
     .Reduced = "?ód?",
     .Win1252 = "?\xF3"
                "d?"},
    {.Label = "c1 control without a byte", .Utf8 = "\u0080x", .Reduced = "?x", .Win1252 = "?x"},
    {.Label = "lone continuation", .Utf8 = "a\x80z", .Reduced = "a?z", .Win1252 = "a?z"},
    {.Label = "invalid lead", .Utf8 = "\xFF\xFE", .Reduced = "??", .Win1252 = "??"},
    {.Label = "truncated sequence",
     .Utf8 = "\xE2\x82"
             "A",
     .Reduced = "??A",
     .Win1252 = "??A"},
    {.Label = "truncated at the end", .Utf8 = "ok\xC3", .Reduced = "ok?", .Win1252 = "ok?"},
    {.Label = "overlong slash", .Utf8 = "\xC0\xAF", .Reduced = "??", .Win1252 = "??"},
    {.Label = "overlong three bytes", .Utf8 = "\xE0\x80\xAF", .Reduced = "???", .Win1252 = "???"},
    {.Label = "surrogate", .Utf8 = "\xED\xA0\x80", .Reduced = "???", .Win1252 = "???"},
    {.Label = "beyond U+10FFFF", .Utf8 = "\xF4\x90\x80\x80", .Reduced = "????", .Win1252 = "????"},
    {.Label = "highest code point", .Utf8 = "\xF4\x8F\xBF\xBF", .Reduced = "?", .Win1252 = "?"},
    {.Label = "embedded nul",
     .Utf8 = std::string("a\0b", 3),
     .Reduced = std::string("a\0b", 3),
     .Win1252 = std::string("a\0b", 3)},
};

TEST(Win1252, ReduceKeepsWhatTheCodePageHolds) {
    for (const TReduceCase& c : kReduceCases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ReduceToWin1252(c.Utf8), c.Reduced);
        EXPECT_EQ(Hex(Utf8ToWin1252(c.Utf8)), Hex(c.Win1252));
        // Ties the two functions together: encoding and decoding again must lose exactly what the
        // reduction replaces.
        EXPECT_EQ(Win1252ToUtf8(Utf8ToWin1252(c.Utf8)), c.Reduced);
    }
}

// What a LATIN1 or WIN1252 database server takes: one character for each one given, so a text
// cut to a column's width still fits it.
TEST(ServerCharsets, ReduceKeepsWhatEachCharsetHolds) {
    const struct {
        const char* Label;
        // All three are UTF-8, unlike the Win1252 field of TReduceCase. LATIN1 keeps U+0080 to
        // U+009F as controls but lacks the euro sign and curly quotes; for WIN1252 it is the other
        // way round.
        std::string Utf8, Latin1, Win1252;
    } cases[] = {
        {.Label = "accented letters", .Utf8 = "Ação ÿ Ñ", .Latin1 = "Ação ÿ Ñ", .Win1252 = "Ação ÿ Ñ"},
        {.Label = "code page punctuation",
         .Utf8 = "10€ “leve” — ‰",
         .Latin1 = "10? ?leve? ? ?",
         .Win1252 = "10€ “leve” — ‰"},
        {.Label = "c1 controls",
         .Utf8 = "\u0080\u0081\u009F",
         .Latin1 = "\u0080\u0081\u009F",
         .Win1252 = "???"},
        {.Label = "undefined in the code page",
         .Utf8 = "a\u008D\u008F\u0090\u009Db",
         .Latin1 = "a\u008D\u008F\u0090\u009Db",
         .Win1252 = "a????b"},
        {.Label = "beyond both", .Utf8 = "Ā😀日", .Latin1 = "???", .Win1252 = "???"},
        {.Label = "invalid bytes", .Utf8 = "a\xFFz\xC3", .Latin1 = "a?z?", .Win1252 = "a?z?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(Hex(ReduceToLatin1(c.Utf8)), Hex(c.Latin1));
        // Stricter than ReduceToWin1252, which keeps U+0081 and the other four characters tied to
        // undefined bytes. Here they become "?".
        EXPECT_EQ(Hex(ReduceToWin1252Defined(c.Utf8)), Hex(c.Win1252));
        // This also holds for broken input, since Utf8Length counts an invalid byte as one
        // character: "a\xFFz\xC3" and "a?z?" both have four.
        EXPECT_EQ(Utf8Length(ReduceToLatin1(c.Utf8)), Utf8Length(c.Utf8));
        EXPECT_EQ(Utf8Length(ReduceToWin1252Defined(c.Utf8)), Utf8Length(c.Utf8));
    }
    // 0x7F is the last ASCII value and 0x80 the first one outside it.
    EXPECT_TRUE(IsAscii("SELECT 'abc' -- \x7F"));
    EXPECT_FALSE(IsAscii("ação"));
    EXPECT_FALSE(IsAscii("\x80"));
}

TEST(Utf8, LengthAndCopyCountCharacters) {
    struct Case {
        const char* Label;
        std::string Text;
        std::size_t Length;
        // Characters to copy, not bytes. It may exceed the length, in which case the whole text
        // comes back.
        std::size_t Count;
        std::string Copy;
    };
    // Copying 2 characters of "ação" takes 3 bytes, 61 C3 A7. In the truncated row E2 and 82 count
    // separately, so a copy of 1 holds the lone E2 and the length is 3.
    const Case cases[] = {
        {.Label = "ascii", .Text = "abcdef", .Length = 6, .Count = 3, .Copy = "abc"},
        {.Label = "two-byte", .Text = "ação", .Length = 4, .Count = 2, .Copy = "aç"},
        {.Label = "three-byte first", .Text = "€uro", .Length = 4, .Count = 1, .Copy = "€"},
        {.Label = "four-byte", .Text = "😀a", .Length = 2, .Count = 1, .Copy = "😀"},
        {.Label = "cut before a sequence", .Text = "ab€", .Length = 3, .Count = 2, .Copy = "ab"},
        {.Label = "count beyond the end", .Text = "ação", .Length = 4, .Count = 10, .Copy = "ação"},
        {.Label = "zero", .Text = "ação", .Length = 4, .Count = 0, .Copy = ""},
        {.Label = "empty", .Text = "", .Length = 0, .Count = 3, .Copy = ""},
        {.Label = "invalid bytes count one each",
         .Text = "a\xFF\xFE"
                 "b",
         .Length = 4,
         .Count = 2,
         .Copy = "a\xFF"},
        {.Label = "truncated sequence",
         .Text = "\xE2\x82"
                 "A",
         .Length = 3,
         .Count = 1,
         .Copy = "\xE2"},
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
    // The bound is inclusive, so both the empty copy and the full 16-character text are tried.
    for (std::size_t count = 0; count <= Utf8Length(text); ++count) {
        SCOPED_TRACE(count);
        const std::string copy = Utf8Copy(text, count);
        EXPECT_EQ(Utf8Length(copy), count);
        // The copy must be an exact byte prefix of the text, with nothing replaced or normalised.
        EXPECT_EQ(text.compare(0, copy.size(), copy), 0);
        EXPECT_EQ(ReduceToWin1252(copy), copy);
    }
}

TEST(AsciiCase, OnlyAsciiLettersChangeCase) {
    EXPECT_TRUE(SameText("CodLoja", "codloja"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_TRUE(SameText("A1_z", "a1_Z"));
    EXPECT_FALSE(SameText("CodLoja", "CodLoj"));
    // The UTF-8 bytes of "ç" and "Ç" are C3 A7 and C3 87. They also differ by 0x20, but they are
    // not ASCII letters and must stay distinct.
    EXPECT_FALSE(SameText("ação", "AÇÃO"));
    // "@" is 0x40 and "`" is 0x60, the same distance apart as "A" and "a". Folding case by setting
    // that bit without a range check would make them equal.
    EXPECT_FALSE(SameText("@", "`")) << "neighbours of the letters are not letters";
    EXPECT_FALSE(SameText("[", "{"));
    EXPECT_EQ(UpperCaseAscii("ação Zz@[`{"), "AçãO ZZ@[`{");
    EXPECT_EQ(LowerCaseAscii("AÇÃO Zz@[`{"), "aÇÃo zz@[`{");
}

TEST(Trim, RemovesBlanksAndControlCharactersAtTheEnds) {
    struct Case {
        std::string Text, Trimmed, Left, Right;
    };
    // Blanks inside the text stay. The no-break space stays too, as its bytes C2 A0 are neither
    // ASCII blanks nor control characters. The row that starts with a zero byte passes its length,
    // because a plain literal would end there and give an empty string.
    const Case cases[] = {
        {.Text = "  x  ", .Trimmed = "x", .Left = "x  ", .Right = "  x"},
        {.Text = "\t\r\n x y \r\n", .Trimmed = "x y", .Left = "x y \r\n", .Right = "\t\r\n x y"},
        {.Text = std::string("\0\x01x\x1F", 4),
         .Trimmed = "x",
         .Left = "x\x1F",
         .Right = std::string("\0\x01x", 3)},
        {.Text = "   ", .Trimmed = "", .Left = "", .Right = ""},
        {.Text = "", .Trimmed = "", .Left = "", .Right = ""},
        {.Text = "\u00A0x\u00A0",
         .Trimmed = "\u00A0x\u00A0",
         .Left = "\u00A0x\u00A0",
         .Right = "\u00A0x\u00A0"},
        {.Text = "é ", .Trimmed = "é", .Left = "é ", .Right = "é"},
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
        // The number of significant digits, not of decimals: 3.14159265 at 7 gives "3.141593".
        int Precision;
        const char* Expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding comes first and the notation is chosen from the result. Plain notation holds while
    // the integer part has no more digits than the precision and the value is at least 0.0001. So
    // 99.96 at 3 digits is "100", but at 2 it rounds to 100, which needs three digits, and becomes
    // "1E2". Trailing zeros are dropped, the exponent has no plus sign or padding, and negative
    // zero loses its sign.
    const Case cases[] = {
        {.Value = 0.0, .Precision = 15, .Expected = "0"},
        {.Value = -0.0, .Precision = 15, .Expected = "0"},
        {.Value = 12.50, .Precision = 15, .Expected = "12.5"},
        {.Value = -1234.5, .Precision = 15, .Expected = "-1234.5"},
        {.Value = 100, .Precision = 15, .Expected = "100"},
        {.Value = 0.1, .Precision = 15, .Expected = "0.1"},
        {.Value = 100.1, .Precision = 15, .Expected = "100.1"},
        {.Value = 0.1 + 0.2, .Precision = 15, .Expected = "0.3"},
        {.Value = 0.1 + 0.2, .Precision = 17, .Expected = "0.30000000000000004"},
        {.Value = 1.0 / 3, .Precision = 15, .Expected = "0.333333333333333"},
        {.Value = 2.0 / 3, .Precision = 15, .Expected = "0.666666666666667"},
        {.Value = -2.0 / 3, .Precision = 15, .Expected = "-0.666666666666667"},
        {.Value = 1234567890.123456789, .Precision = 15, .Expected = "1234567890.12346"},
        {.Value = 1e14, .Precision = 15, .Expected = "100000000000000"},
        {.Value = 999999999999999, .Precision = 15, .Expected = "999999999999999"},
        {.Value = 999999999999999.9, .Precision = 15, .Expected = "1E15"},
        {.Value = 1e15, .Precision = 15, .Expected = "1E15"},
        {.Value = 1234567890123456.123, .Precision = 15, .Expected = "1.23456789012346E15"},
        {.Value = 1e20, .Precision = 15, .Expected = "1E20"},
        {.Value = -2.5e21, .Precision = 15, .Expected = "-2.5E21"},
        {.Value = 1e100, .Precision = 15, .Expected = "1E100"},
        {.Value = 1.7976931348623157e308, .Precision = 15, .Expected = "1.79769313486232E308"},
        {.Value = 0.0001, .Precision = 15, .Expected = "0.0001"},
        {.Value = 0.0001 * 1.0000001, .Precision = 15, .Expected = "0.00010000001"},
        {.Value = 0.0001 * 0.9999999, .Precision = 15, .Expected = "9.999999E-5"},
        {.Value = 0.000442615029219009, .Precision = 15, .Expected = "0.000442615029219009"},
        {.Value = 0.0000442615029219009, .Precision = 15, .Expected = "4.42615029219009E-5"},
        {.Value = 0.00001, .Precision = 15, .Expected = "1E-5"},
        {.Value = 1.5e-7, .Precision = 15, .Expected = "1.5E-7"},
        {.Value = -1.5e-7, .Precision = 15, .Expected = "-1.5E-7"},
        {.Value = 5e-324, .Precision = 15, .Expected = "4.94065645841247E-324"},
        // Ties round away from zero.
        {.Value = 1000000000000005.0, .Precision = 15, .Expected = "1.00000000000001E15"},
        {.Value = 0.125, .Precision = 2, .Expected = "0.13"},
        {.Value = -0.125, .Precision = 2, .Expected = "-0.13"},
        {.Value = 2.5, .Precision = 1, .Expected = "3"},
        {.Value = 9.5, .Precision = 1, .Expected = "1E1"},
        {.Value = 3.14159265, .Precision = 7, .Expected = "3.141593"},
        {.Value = 99.96, .Precision = 3, .Expected = "100"},
        {.Value = 99.96, .Precision = 2, .Expected = "1E2"},
        {.Value = std::numeric_limits<double>::quiet_NaN(), .Precision = 15, .Expected = "NAN"},
        {.Value = inf, .Precision = 15, .Expected = "INF"},
        {.Value = -inf, .Precision = 15, .Expected = "-INF"},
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

// The prefixes of "foobar" cover the three padding cases: 3 bytes fill 4 characters, 2 bytes leave
// one "=" and 1 byte leaves two. FB FF FE splits into the 6-bit values 62, 63, 63, 62, which are
// "+//+".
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
    // Line breaks between groups are skipped, so wrapped text decodes like unwrapped text.
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
    // In order: a character outside the alphabet, a lone character with too few bits for a byte,
    // data after padding, excess padding, and text that is not Base64.
    for (const char* bad : {"Zm9v!", "Z", "Zg=x", "Zg===", "{\"a\":1}"}) {
        SCOPED_TRACE(bad);
        // Failure is nullopt rather than an empty string, because empty input is valid and decodes
        // to an empty string.
        EXPECT_EQ(DecodeBase64(bad), std::nullopt);
    }
}

}  // namespace
}  // namespace quelvo

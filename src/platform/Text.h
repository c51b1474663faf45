#pragma once
// Text helpers. Text is UTF-8 inside the program; the suite's 8-bit columns and files hold
// Windows-1252.

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace quelvo {

// Keeps the characters that Windows-1252 can hold and replaces every other character (and every
// byte that is not valid UTF-8) with "?". The result is still UTF-8.
std::string ReduceToWin1252(std::string_view utf8);
// The same, without the five bytes that Windows-1252 leaves undefined (U+0081, U+008D, U+008F,
// U+0090, U+009D): a converter that keeps to the code page's table, as PostgreSQL's does, has
// no place for them.
std::string ReduceToWin1252Defined(std::string_view utf8);
// Keeps the characters of ISO 8859-1 (U+0000 to U+00FF), "?" for every other character and every
// byte that is not valid UTF-8. The result is still UTF-8.
std::string ReduceToLatin1(std::string_view utf8);
// True when no byte is above 0x7F: the text reads the same in every code page above.
bool IsAscii(std::string_view text);
// The Windows-1252 bytes of the text ("?" for what the code page cannot hold).
std::string Utf8ToWin1252(std::string_view utf8);
std::string Win1252ToUtf8(std::string_view bytes);
// UTF-8 of UTF-16 text in `bytes` (an odd last byte is ignored); surrogate pairs are joined, a
// lone surrogate is kept as its own code point.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// Number of characters (code points) of UTF-8 text; invalid bytes count one each.
std::size_t Utf8Length(std::string_view utf8);
// The first `count` characters, never cutting inside a UTF-8 sequence.
std::string Utf8Copy(std::string_view utf8, std::size_t count);
// The same for a count that may be zero or below (empty text then), as the suite's column sizes
// come.
std::string CopiaInicio(std::string_view text, int count);

// ASCII-only case handling, for names of columns, keys and sections.
bool SameText(std::string_view a, std::string_view b);
std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);

// Removes leading and trailing characters at or below the blank (control characters included).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// General number format as the suite's programs write floating values: at most `precision`
// significant digits (1..18), a point as decimal separator, no trailing zeros, no exponent unless
// the value has more integer digits than `precision` or is below 0.0001 in magnitude ("1E20",
// "1.5E-7", "5E-5"; the platform's documentation says 0.00001, its programs write 0.0001).
// 0 gives "0"; NaN and infinities give "NAN", "INF", "-INF".
std::string FormatFloatGeneral(double value, int precision = 15);

// Delphi's StrToIntDef: blanks before, an optional sign, digits and nothing else.
template <class I>
I IntOrDefault(std::string_view text, I fallback) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '+') ++i;
    I value{};
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || end == text.data() + i) return fallback;
    return value;
}

}  // namespace quelvo

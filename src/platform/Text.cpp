#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quelvo {

namespace {

// Code points of bytes 0x80..0x9F. The five bytes the code page leaves undefined keep their own
// code point, as Windows converts them, so they survive a round trip.
constexpr char32_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct TCodePoint {
    char32_t Value;
    std::size_t Length;
    bool Valid;
};

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are invalid, and an invalid
// sequence consumes a single byte.
TCodePoint DecodeAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }
    if (i + length > s.size()) return {0, 1, false};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if (b < low || b > high) return {0, 1, false};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (b & 0x3F);
    }
    return {value, length, true};
}

std::optional<char> ToWin1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    const auto* found = std::find(std::begin(kWin1252High), std::end(kWin1252High), cp);
    if (found == std::end(kWin1252High)) return std::nullopt;
    return static_cast<char>(0x80 + (found - std::begin(kWin1252High)));
}

bool IsUndefinedWin1252(char32_t cp) {
    return cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D;
}

// Keeps the characters `holds` accepts, "?" for every other character and every invalid byte.
template <class FHolds>
std::string Reduce(std::string_view utf8, FHolds holds) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const TCodePoint cp = DecodeAt(utf8, i);
        if (cp.Valid && holds(cp.Value))
            out.append(utf8.substr(i, cp.Length));
        else
            out += '?';
        i += cp.Length;
    }
    return out;
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string ReduceToWin1252(std::string_view utf8) {
    return Reduce(utf8, [](char32_t cp) { return ToWin1252(cp).has_value(); });
}

std::string ReduceToWin1252Defined(std::string_view utf8) {
    return Reduce(utf8, [](char32_t cp) { return !IsUndefinedWin1252(cp) && ToWin1252(cp).has_value(); });
}

std::string ReduceToLatin1(std::string_view utf8) {
    return Reduce(utf8, [](char32_t cp) { return cp <= 0xFF; });
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Utf8ToWin1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const TCodePoint cp = DecodeAt(utf8, i);
        out += cp.Valid ? ToWin1252(cp.Value).value_or('?') : '?';
        i += cp.Length;
    }
    return out;
}

std::string Win1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b >= 0x80 && b <= 0x9F ? kWin1252High[b - 0x80] : b);
    }
    return out;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::size_t Utf8Length(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); i += DecodeAt(utf8, i).Length) ++count;
    return count;
}

std::string Utf8Copy(std::string_view utf8, std::size_t count) {
    std::size_t end = 0;
    for (; end < utf8.size() && count > 0; --count) end += DecodeAt(utf8, end).Length;
    return std::string(utf8.substr(0, end));
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperAscii);
    return out;
}

std::string LowerCaseAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

std::string TrimLeft(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    return std::string(first, text.end());
}

std::string TrimRight(std::string_view text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank);
    return std::string(text.begin(), last.base());
}

std::string Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

std::string FormatFloatGeneral(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";

    // The suite's programs round in two steps: to 18 significant digits, then half up to the
    // precision asked for.
    constexpr int kMaxDigits = 18;
    precision = std::clamp(precision, 1, kMaxDigits);
    // The digits as printf's "%.17e" writes them, without its locale and format parsing.
    char buffer[40];
    *std::to_chars(buffer, buffer + sizeof buffer - 1, std::abs(value), std::chars_format::scientific,
                   kMaxDigits - 1)
         .ptr = '\0';
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = std::atoi(p + 1);

    if (precision < kMaxDigits && digits[precision] >= '5') {
        int k = precision - 1;
        for (; k >= 0 && digits[k] == '9'; --k) digits[k] = '0';
        if (k >= 0) {
            ++digits[k];
        } else {
            digits.insert(digits.begin(), '1');
            ++exponent;
        }
    }
    digits.resize(precision);
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string out = value < 0 ? "-" : "";
    const auto count = static_cast<int>(digits.size());
    if (exponent >= precision || exponent < -4) {
        out += digits[0];
        if (count > 1) out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0." + std::string(-exponent - 1, '0') + digits;
    } else if (count <= exponent + 1) {
        out += digits + std::string(exponent + 1 - count, '0');
    } else {
        out += digits.substr(0, exponent + 1) + '.' + digits.substr(exponent + 1);
    }
    return out;
}

std::string CopiaInicio(std::string_view text, int count) {
    if (count <= 0) return {};
    return Utf8Copy(text, static_cast<std::size_t>(count));
}

}  // namespace quelvo

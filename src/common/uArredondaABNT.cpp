#include "common/uArredondaABNT.h"

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quelvo {

namespace {

// Holds the floating-point unit in round-to-nearest and restores the caller's mode on every way out:
// reading the decimal result back into a double must round to nearest.
class TRoundToNearest {
public:
    TRoundToNearest() : FPrevious(std::fegetround()) { std::fesetround(FE_TONEAREST); }
    ~TRoundToNearest() { std::fesetround(FPrevious); }
    TRoundToNearest(const TRoundToNearest&) = delete;
    TRoundToNearest& operator=(const TRoundToNearest&) = delete;

private:
    int FPrevious;
};

// The shortest decimal text that reads back as the same double, as its significant digits and the
// power of ten of the first one: value = d0.d1d2... × 10^Exponent.
struct TDecimal {
    char Digits[24];
    int Count = 0;
    int Exponent = 0;

    explicit TDecimal(double magnitude) {
        char text[40];
        const char* end =
            std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
        const char* c = text;
        for (; c != end && *c != 'e'; ++c)
            if (*c != '.') Digits[Count++] = static_cast<char>(*c - '0');
        // The exponent is written with its sign, which std::from_chars does not take for '+'.
        ++c;
        const bool negative = *c == '-';
        std::from_chars(c + 1, end, Exponent);
        if (negative) Exponent = -Exponent;
    }

    int Lowest() const { return Exponent - Count + 1; }
    int At(int position) const {
        const int i = Exponent - position;
        return i >= 0 && i < Count ? Digits[i] : 0;
    }
};

// R > tolerance, R being 0.r1r2...r8 given as the integer r1...r8; compared on the tolerance's
// shortest decimal text, so 0.00001 means exactly one hundred-thousandth.
bool ExcedeTolerancia(int fraction, double tolerance) {
    if (std::isnan(tolerance)) return false;
    if (tolerance < 0) return true;
    if (tolerance == 0) return fraction > 0;
    if (tolerance >= 1) return false;
    const TDecimal t(tolerance);
    // Below 10^-8 the tolerance is less than any non-zero R.
    if (t.Exponent < -8) return fraction > 0;
    for (int position = -1, divisor = 10000000; position >= std::min(-8, t.Lowest()); --position) {
        const int r = divisor > 0 ? fraction / divisor % 10 : 0;
        divisor /= 10;
        if (r != t.At(position)) return r > t.At(position);
    }
    return false;
}

}  // namespace

// The steps work on the decimal digits of |value| by position (position k holds the digit of 10^k),
// with p = |places|: I × 10 is the digits at positions 1 and up, W the digits from position 0 down,
// shifted by p, so that K ends at position -p and W's fraction starts at position -p-1.
double ArredondaABNT(double value, int8_t places, double tolerance) {
    const TRoundToNearest nearest;

    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const auto withSign = [negative](double result) { return negative ? -result : result; };
    if (!std::isfinite(magnitude)) return value;

    const int p = std::abs(static_cast<int>(places));
    const TDecimal v(magnitude);
    // Nothing beyond the kept places: the value is already rounded.
    if (v.Lowest() >= -p) return withSign(magnitude);
    // W to nine decimals: the tenth decides, nothing below it counts.
    const int snapDigit = -p - 10;
    if (v.Exponent < snapDigit) return withSign(0.0);

    // One position above the highest digit takes the carries. With digits below the lowest kept
    // one, the highest lies at most 16 positions above it: 26 positions always suffice.
    const int high = std::max(v.Exponent, -p) + 1;
    const int low = snapDigit + 1;
    char digits[32] = {};
    const auto at = [&](int position) -> char& { return digits[high - position]; };
    for (int position = high; position >= low; --position) at(position) = static_cast<char>(v.At(position));
    const auto addOne = [&](int position) {
        for (; ++at(position) == 10; ++position) at(position) = 0;
    };

    // Halves away from zero at nine decimals of W: this removes the noise of earlier arithmetic,
    // such as 0.13499999999999998 for a product that should have been 0.135.
    if (v.At(snapDigit) >= 5) addOne(low);

    const int d1 = at(-p - 1), d2 = at(-p - 2);
    bool up = d1 > 5 || (d1 == 5 && d2 > 0);
    if (d1 == 5 && d2 == 0) {
        if (at(-p) % 2 != 0) {
            up = true;
        } else {
            // R, the fraction of W × 10: the digits after the 5, the zero included.
            int fraction = 0;
            for (int position = -p - 2; position >= low; --position) fraction = fraction * 10 + at(position);
            up = ExcedeTolerancia(fraction, tolerance);
        }
    }
    if (up) addOne(-p);

    // I × 10 + K ÷ P as decimal text, read back as the nearest double.
    char text[48];
    char* out = text;
    int position = high;
    while (position > -p && at(position) == 0) --position;
    for (; position >= -p; --position) *out++ = static_cast<char>('0' + at(position));
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof text, -p).ptr;
    double result = 0;
    std::from_chars(text, out, result);
    return withSign(result);
}

}  // namespace quelvo

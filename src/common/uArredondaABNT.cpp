#include "common/uArredondaABNT.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace quelvo {

namespace {

// Holds the floating-point unit in round-to-nearest and restores the caller's mode on every way out.
class TRoundToNearest {
public:
    TRoundToNearest() : FPrevious(std::fegetround()) { std::fesetround(FE_TONEAREST); }
    ~TRoundToNearest() { std::fesetround(FPrevious); }
    TRoundToNearest(const TRoundToNearest&) = delete;
    TRoundToNearest& operator=(const TRoundToNearest&) = delete;

private:
    int FPrevious;
};

long double FractionOf(long double value) {
    long double integer;
    return std::modf(value, &integer);
}

}  // namespace

double ArredondaABNT(double value, int8_t places, double tolerance) {
    const TRoundToNearest nearest;

    const bool negative = value < 0;
    const long double magnitude = std::fabs(static_cast<long double>(value));

    // Products of tens are exact in extended precision up to 10^27.
    long double power = 1;
    for (int k = std::abs(static_cast<int>(places)); k > 0; --k) power *= 10;

    // Integer parts stay in floating point throughout: at 15 places the scaled values are far
    // beyond what a 64-bit integer holds.
    long double integerPart;
    const long double fraction = std::modf(magnitude / 10, &integerPart);

    // Nine decimals, halves up, wipe out the noise of binary fractions (1.005 is stored as
    // 1.00499999...). Scaling by 10^9 rather than by 10^-9, which has no exact binary form.
    long double scaled = fraction * 10 * power;
    scaled = std::trunc(scaled * 1e9L + 0.5L) / 1e9L;

    long double kept = std::trunc(scaled);
    const long double discarded = std::trunc(FractionOf(scaled) * 100);
    if (discarded > 50) {
        kept += 1;
    } else if (discarded == 50) {
        const long double lastDigit = std::nearbyint(FractionOf(kept / 10) * 10);
        if (std::fmod(lastDigit, 2) != 0 || FractionOf(scaled * 10) > tolerance) kept += 1;
    }

    const long double result = integerPart * 10 + kept / power;
    return static_cast<double>(negative ? -result : result);
}

}  // namespace quelvo

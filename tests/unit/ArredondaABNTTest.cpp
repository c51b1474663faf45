#include "common/uArredondaABNT.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quelvo {
namespace {

constexpr double kTolerance = 0.00001;

struct TRoundingCase {
    const char* Label;
    double Value;
    int8_t Places;
    double Tolerance;
    double Expected;
};

const std::vector<TRoundingCase>& Examples() {
    static const std::vector<TRoundingCase> cases = {
        {"a 5 alone after an even digit stays", 0.125, -2, kTolerance, 0.12},
        {"a 5 alone after an odd digit goes up", 0.135, -2, kTolerance, 0.14},
        {"a 5 followed by more goes up", 0.12501, -2, kTolerance, 0.13},
        {"above 5 goes up", 0.1251, -2, kTolerance, 0.13},
        {"negative values round their magnitude", -2.675, -2, kTolerance, -2.68},
        {"1.005 is stored below itself, still a tie to the even 0", 1.005, -2, kTolerance, 1.0},
        {"positive places count like negative ones", 0.125, 2, kTolerance, 0.12},
        {"no places, 2.5 to the even 2", 2.5, 0, kTolerance, 2},
        {"no places, 3.5 to the even 4", 3.5, 0, kTolerance, 4},
        {"no places, -2.5 to the even -2", -2.5, 0, kTolerance, -2},
        {"digits beyond the 5 within the tolerance count as zeros", 0.125000001, -2, kTolerance, 0.12},
        {"the same digits with no tolerance go up", 0.125000001, -2, 0, 0.13},
        {"digits beyond the 5 above the tolerance go up", 0.1250001, -2, kTolerance, 0.13},
        {"below 10^-9 of the last place is noise: 13.49999999999 counts as 13.5", 0.1349999999999, -2,
         kTolerance, 0.14},
        {"fifteen places, rounding up", 0.12345678901234568, -15, kTolerance, 0.123456789012346},
        {"fifteen places on a large value leave it as it is", 123456.789, -15, kTolerance, 123456.789},
        {"fifteen places on a larger value leave it as it is", 98765432.125, -15, kTolerance, 98765432.125},
        {"fifteen places on a negative value", -7654321.0625, -15, kTolerance, -7654321.0625},
        {"an integer part beyond 64-bit integers", 1e20, -2, kTolerance, 1e20},
        {"a negative integer part beyond 64-bit integers", -3e19, -2, kTolerance, -3e19},
        {"zero", 0.0, -2, kTolerance, 0.0},
    };
    return cases;
}

TEST(ArredondaABNT, RoundsByTheRuleOfTheStandard) {
    for (const TRoundingCase& c : Examples()) {
        SCOPED_TRACE(c.Label);
        EXPECT_DOUBLE_EQ(ArredondaABNT(c.Value, c.Places, c.Tolerance), c.Expected);
    }
}

TEST(ArredondaABNT, WorksInRoundToNearestWhateverTheCallersModeAndGivesItBack) {
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::vector<double> results;
        std::fesetround(mode);
        for (const TRoundingCase& c : Examples())
            results.push_back(ArredondaABNT(c.Value, c.Places, c.Tolerance));
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);

        EXPECT_EQ(after, mode);
        for (std::size_t i = 0; i < results.size(); ++i) {
            SCOPED_TRACE(Examples()[i].Label);
            EXPECT_DOUBLE_EQ(results[i], Examples()[i].Expected);
        }
    }
}

int64_t PowerOfTen(int exponent) {
    int64_t power = 1;
    while (exponent-- > 0) power *= 10;
    return power;
}

// n / 10^scale rounded to hundredths by the decimal rule, halves to even; in hundredths.
int64_t DecimalHalfEvenHundredths(int64_t n, int scale) {
    if (scale <= 2) return n * PowerOfTen(2 - scale);
    const int64_t divisor = PowerOfTen(scale - 2);
    const int64_t magnitude = n < 0 ? -n : n;
    int64_t quotient = magnitude / divisor;
    const int64_t remainder = magnitude % divisor;
    if (2 * remainder > divisor || (2 * remainder == divisor && quotient % 2 == 1)) ++quotient;
    return n < 0 ? -quotient : quotient;
}

// Values below 10,000 in magnitude with at most six decimals, many of them exact ties or one unit
// of their last place away from one: the decimal rule and the rounding agree on all of them.
TEST(ArredondaABNT, AgreesWithDecimalHalfToEvenForAmountsAtTwoPlaces) {
    std::mt19937_64 random(20240503);
    for (int scale = 0; scale <= 6; ++scale) {
        const int64_t limit = 10000 * PowerOfTen(scale);
        std::uniform_int_distribution<int64_t> anyValue(-(limit - 1), limit - 1);
        std::vector<int64_t> numerators;
        for (int i = 0; i < 300; ++i) numerators.push_back(anyValue(random));
        if (scale >= 3) {
            // n = (hundredths * 10 + 5) * 10^(scale - 3): a 5 after the hundredths, then zeros.
            std::uniform_int_distribution<int64_t> hundredths(-(1000000 - 1), 1000000 - 1);
            const int64_t unit = PowerOfTen(scale - 3);
            for (int i = 0; i < 300; ++i) {
                const int64_t h = hundredths(random);
                const int64_t tie = (h * 10 + (h < 0 ? -5 : 5)) * unit;
                numerators.push_back(tie);
                if (scale > 3) {
                    numerators.push_back(tie + 1);
                    numerators.push_back(tie - 1);
                }
            }
        }
        for (const int64_t n : numerators) {
            const double value = static_cast<double>(n) / static_cast<double>(PowerOfTen(scale));
            const int64_t expected = DecimalHalfEvenHundredths(n, scale);
            const double rounded = ArredondaABNT(value, -2, kTolerance);
            // Worked in extended precision, the result is the double nearest the decimal one.
            ASSERT_EQ(rounded, static_cast<double>(expected) / 100) << n << " / 10^" << scale;
        }
    }
}

}  // namespace
}  // namespace quelvo

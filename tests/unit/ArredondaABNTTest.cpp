#include "common/uArredondaABNT.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <iomanip>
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
        // Ties at large amounts, where a double lies further from its decimal text than 10^-9 of
        // the last kept place.
        {"ten thousands, a 5 after an odd digit goes up", 12345.675, -2, kTolerance, 12345.68},
        {"ten thousands, a 5 after an even digit stays", 12345.665, -2, kTolerance, 12345.66},
        {"hundred thousands, odd", 123456.775, -2, kTolerance, 123456.78},
        {"a negative amount, odd", -71684.135, -2, kTolerance, -71684.14},
        {"millions, even", 1234567.125, -2, kTolerance, 1234567.12},
        {"ten millions, even", 12345678.445, -2, kTolerance, 12345678.44},
        {"ten millions, odd", 98765432.135, -2, kTolerance, 98765432.14},
        {"hundred millions, odd", 123456789.015, -2, kTolerance, 123456789.02},
        {"hundred millions, negative, even", -123456789.005, -2, kTolerance, -123456789.0},
        {"three places, odd", 61538.1095, -3, kTolerance, 61538.110},
        {"three places, even", 61538.1085, -3, kTolerance, 61538.108},
        {"three places, ten millions, odd", 12345678.1235, -3, kTolerance, 12345678.124},
        {"three places, hundred millions, even", -123456789.0025, -3, kTolerance, -123456789.002},
        {"a 5 followed by more at a large amount goes up", 71684.12501, -2, kTolerance, 71684.13},
        {"below the 5 at a large amount stays", 71684.12499, -2, kTolerance, 71684.12},
        {"digits beyond the 5 exactly at the tolerance count as zeros", 71684.12500001, -2, kTolerance,
         71684.12},
        {"digits beyond the 5 just above the tolerance go up", 71684.12500002, -2, kTolerance, 71684.13},
        // Carries through the integer part.
        {"a carry into the tens", 9999.995, -2, kTolerance, 10000},
        {"a carry into the units", 0.995, -2, kTolerance, 1},
        {"a negative carry at three places", -99999.9995, -3, kTolerance, -100000},
        {"noise below 10^-9 of the last place carries too", 9.9999999999999, -2, kTolerance, 10},
        // Nothing to discard: the value comes back as it is.
        {"fifteen places keep -7.12", -7.12, -15, kTolerance, -7.12},
        {"fifteen places keep 0.1", 0.1, -15, kTolerance, 0.1},
        {"fifteen places keep an amount", 61538.1095, -15, kTolerance, 61538.1095},
        {"two places keep an amount with two decimals", 123456.78, -2, kTolerance, 123456.78},
        {"a tiny value rounds to zero", 1e-300, -2, kTolerance, 0},
    };
    return cases;
}

TEST(ArredondaABNT, RoundsByTheRuleOfTheStandard) {
    for (const TRoundingCase& c : Examples()) {
        SCOPED_TRACE(c.Label);
        const double rounded = ArredondaABNT(c.Value, c.Places, c.Tolerance);
        EXPECT_EQ(rounded, c.Expected) << std::setprecision(17) << rounded << " for " << c.Value;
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
            EXPECT_EQ(results[i], Examples()[i].Expected);
        }
    }
}

int64_t PowerOfTen(int exponent) {
    int64_t power = 1;
    while (exponent-- > 0) power *= 10;
    return power;
}

// n / 10^scale rounded to `places` decimals by the decimal rule, halves to even; in units of the
// last place kept.
int64_t DecimalHalfEven(int64_t n, int scale, int places) {
    if (scale <= places) return n * PowerOfTen(places - scale);
    const int64_t divisor = PowerOfTen(scale - places);
    const int64_t magnitude = n < 0 ? -n : n;
    int64_t quotient = magnitude / divisor;
    const int64_t remainder = magnitude % divisor;
    if (2 * remainder > divisor || (2 * remainder == divisor && quotient % 2 == 1)) ++quotient;
    return n < 0 ? -quotient : quotient;
}

// n / 10^scale rounded to hundredths by the decimal rule, halves to even; in hundredths.
int64_t DecimalHalfEvenHundredths(int64_t n, int scale) {
    return DecimalHalfEven(n, scale, 2);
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
            // The result is the double nearest the decimal one.
            ASSERT_EQ(rounded, static_cast<double>(expected) / 100) << n << " / 10^" << scale;
        }
    }
}

// Amounts of every size below 10^9 with up to six decimals, at 2 and 3 places: random values, exact
// ties, their neighbours one unit of the last decimal away, and runs of nines that carry. With at
// most six decimals, digits after a discarded 5 are at least 10^-3 of its place, above the
// tolerance, so the decimal rule applies to every case without exception.
TEST(ArredondaABNT, AgreesWithDecimalHalfToEvenForAmountsBelowABillion) {
    std::mt19937_64 random(20240611);
    for (const int places : {2, 3}) {
        for (int scale = 0; scale <= 6; ++scale) {
            std::vector<int64_t> numerators;
            for (int integerDigits = 0; integerDigits <= 9; ++integerDigits) {
                // |n| below 10^(integerDigits + scale): every decade gets its share.
                const int64_t limit = PowerOfTen(integerDigits + scale);
                std::uniform_int_distribution<int64_t> anyValue(-(limit - 1), limit - 1);
                for (int i = 0; i < 40; ++i) numerators.push_back(anyValue(random));
                if (scale <= places) continue;
                // A 5 right after the last kept place, then zeros.
                const int64_t kept = PowerOfTen(integerDigits + places);
                const int64_t unit = PowerOfTen(scale - places - 1);
                std::uniform_int_distribution<int64_t> anyKept(-(kept - 1), kept - 1);
                for (int i = 0; i < 40; ++i) {
                    const int64_t k = anyKept(random);
                    const int64_t tie = (k * 10 + (k < 0 ? -5 : 5)) * unit;
                    numerators.push_back(tie);
                    numerators.push_back(tie + 1);
                    numerators.push_back(tie - 1);
                }
                // ...99.995 and the like: the tie after all nines carries into the integer part.
                const int64_t nines = PowerOfTen(integerDigits + scale) - 5 * unit;
                numerators.push_back(nines);
                numerators.push_back(-nines);
            }
            for (const int64_t n : numerators) {
                const double value = static_cast<double>(n) / static_cast<double>(PowerOfTen(scale));
                const int64_t expected = DecimalHalfEven(n, scale, places);
                const double rounded = ArredondaABNT(value, static_cast<int8_t>(-places), kTolerance);
                ASSERT_EQ(rounded, static_cast<double>(expected) / static_cast<double>(PowerOfTen(places)))
                    << n << " / 10^" << scale << " to " << places << " places gave " << std::setprecision(17)
                    << rounded;
            }
        }
    }
}

}  // namespace
}  // namespace quelvo

#pragma once
// Rounding of amounts and factors by the rule of ABNT NBR 5891.

#include <cstdint>

namespace quelvo {

// `value` rounded to |places| decimals, a discarded 5 followed only by zeros going to the even
// neighbour; beyond the 5, digits up to `tolerance` (in units of the first discarded digit's
// place) count as zeros and differences below 10^-9 of the last kept place count as noise.
// Works in exact decimal on the value's shortest round-trip text and answers the double nearest
// the decimal result, so ties at large amounts do not depend on binary noise. Runs in
// round-to-nearest and gives the caller's rounding mode back.
double ArredondaABNT(double value, int8_t places, double tolerance);

}  // namespace quelvo

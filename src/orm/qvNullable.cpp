#include "orm/qvNullable.h"

#include <cmath>

#include "platform/Text.h"

namespace quelvo::orm {

Currency::Currency(double value) {
    // The product is taken in extended precision so that the decimal the double holds decides the
    // rounding, not a product already rounded to double (1.00005 is stored a little above it).
    const long double units = static_cast<long double>(value) * 10000;
    long double rounded = std::floor(units);
    const long double rest = units - rounded;
    if (rest > 0.5L || (rest == 0.5L && std::fmod(rounded, 2.0L) != 0)) rounded += 1;
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L))
        throw EConvertError("Could not convert \"" + FormatFloatGeneral(value) + "\" to a currency value");
    Scaled = static_cast<int64_t>(rounded);
}

std::string Currency::ToString() const {
    const bool negative = Scaled < 0;
    // Through unsigned, so the most negative value has a magnitude too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Scaled) : static_cast<uint64_t>(Scaled);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    uint64_t decimals = magnitude % 10000;
    if (decimals != 0) {
        int width = 4;
        while (decimals % 10 == 0) {
            decimals /= 10;
            --width;
        }
        const std::string digits = std::to_string(decimals);
        text += '.' + std::string(width - digits.size(), '0') + digits;
    }
    return text;
}

template class Nullable<int32_t>;
template class Nullable<int64_t>;
template class Nullable<std::string>;
template class Nullable<TDateTime>;
template class Nullable<TDate>;
template class Nullable<TTime>;
template class Nullable<Currency>;
template class Nullable<double>;
template class Nullable<bool>;

}  // namespace quelvo::orm

#include "orm/qvAtributo.h"

namespace quelvo::orm {

std::string FormatField::GetNumericMask() const {
    const int integer = MaxSize - Precision;
    return std::string(integer > 0 ? integer : 0, '0') + "." +
           std::string(Precision > 0 ? Precision : 0, '0');
}

}  // namespace quelvo::orm

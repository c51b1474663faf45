#pragma once
// One column of a grouped select, with the aggregate applied to it (none for group columns).

#include <string>

#include "platform/Text.h"

namespace quelvo::orm {

enum TCAType { TCATNenhum, TCATMin, TCATMax, TCATSum };

class TCampoAgrupado {
public:
    TCampoAgrupado(const std::string& aNome, TCAType aTipo) : Nome(LowerCaseAscii(aNome)), Tipo(aTipo) {}

    std::string Nome;
    TCAType Tipo;
};

}  // namespace quelvo::orm

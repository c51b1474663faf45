#pragma once
// One column of an ORDER BY, with its direction.

#include <string>

#include "platform/Text.h"

namespace quelvo::orm {

enum TCOType { tcoCrescente, tcoDecrescente };

class TCampoOrder {
public:
    // AdicionaAlias starts true: the column is qualified with its table alias.
    TCampoOrder(const std::string& aNome, TCOType aTipo) : Nome(LowerCaseAscii(aNome)), Tipo(aTipo) {}

    std::string Nome;
    TCOType Tipo;
    bool AdicionaAlias = true;
};

inline TCampoOrder NovoCampoOrder(const std::string& aNome, TCOType aTipo, bool aAdicionaAlias) {
    TCampoOrder order(aNome, aTipo);
    order.AdicionaAlias = aAdicionaAlias;
    return order;
}

}  // namespace quelvo::orm

#pragma once
// The store's issuer as the rules read it.

#include <string>

#include "platform/db/Connection.h"

namespace quelvo {

class TControllerEmitente {
public:
    explicit TControllerEmitente(db::TConnection& conexao) : FConexao(conexao) {}

    // The issuer's CNPJ or CPF as stored; raises when there is no issuer.
    std::string CnpjCpfEmitente() const;

private:
    db::TConnection& FConexao;
};

}  // namespace quelvo

#pragma once
// The issuer as the fiscal documents read it.

#include <cstdint>

#include "platform/db/Connection.h"

namespace quelvo {

class TControllerEmitenteDFe {
public:
    explicit TControllerEmitenteDFe(db::TConnection& conexao) : FConexao(conexao) {}

    // The issuer's tax regime code (CRT); raises when there is no issuer with a regime.
    int32_t CrtEmitente() const;

private:
    db::TConnection& FConexao;
};

}  // namespace quelvo

#pragma once
// What the rules need to know about a customer.

#include <cstdint>

#include "platform/db/Connection.h"

namespace quelvo {

class TControllerCliente {
public:
    explicit TControllerCliente(db::TConnection& conexao) : FConexao(conexao) {}

    // A complete recipient of a fiscal document: a valid CPF or CNPJ that is not the issuer's, a
    // name and, with exigeEndereco, street, number, district, municipality and an eight-digit CEP.
    // A key without a customer gives false.
    bool ClienteValidoNFe(int32_t codcliente, bool exigeEndereco) const;

private:
    db::TConnection& FConexao;
};

}  // namespace quelvo

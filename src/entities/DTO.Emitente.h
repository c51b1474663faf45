#pragma once
// The store's issuer (PostgreSQL emitente, MySQL empresas).

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TEmitente : public orm::TqvEntidade {
public:
    int32_t CodEmitente = 0;
    std::string Razaosocial;
    std::string Nomefantasia;
    std::string Cnpjcpf;
    bool App_rep = false;
    bool App_pix = false;
    bool App_pedido = false;
    bool App_restaurante = false;
    bool App_cliente = false;
    bool App_consultaproduto = false;
    bool App_solicitacaoproduto = false;
    bool App_coleta = false;
    bool App_conferenciaentrada = false;
    bool App_pdv = false;
    bool App_ficha = false;
    bool App_ingresso = false;
    bool Somentebanco = false;
    bool Quelvoonline = false;
    bool Status = false;
    std::string Telefone;
    std::string Email;
    int32_t Nat_Op_Padrao_App = 0;
    int32_t Nat_op_padrao = 0;
    bool App_Receber = false;
    int32_t CodCidade = 0;
    std::string UF;
    std::string NomeCidade;
    int32_t CodigoMunicipio = 0;
    std::string CEP;

    // The issuer's rows live in the cloud database.
    bool UsaIdNuvem() const;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo

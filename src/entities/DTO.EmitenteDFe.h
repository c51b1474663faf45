#pragma once
// The issuer as fiscal documents need it: city, tax regime code (Crt, from the view vcrtemitente;
// an issuer without a row there is not found) and accountant.

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TEmitenteDFe : public orm::TqvEntidade {
public:
    int32_t Empresa_id = 0;
    std::string Razaosocial;
    std::string Nomefantasia;
    std::string Cep;
    std::string Logradouro;
    std::string Numero;
    std::string Complemento;
    std::string Bairro;
    std::string Telefone;
    std::string Cnpjcpf;
    std::string Inscricaoestadualrg;
    std::string Inscricaomunicipal;
    std::string Cnaeprimario;
    std::string Nomecidade;
    std::string Uf;
    int32_t Codigomunicipio = 0;
    int32_t Crt = 0;
    std::string Contador_BaixarXml;
    std::string Contador_Cnpj;
    std::string Contador_Cpf;
    int32_t CodUltimoModelo = 0;

    std::string CnpjCpf_OnlyNumber() const;
    // The state's full name, "" for an unknown code.
    std::string UF_Extenso() const;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo

#pragma once
// A customer (PostgreSQL cliente, MySQL clientes), with city and route joined.

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TCliente : public orm::TqvEntidade {
public:
    int32_t ID = 0;
    int32_t Codcliente = 0;
    int32_t Codvendedor = 0;
    std::string Razaosocialnome;
    std::string Nomefantasia;
    std::string Contato;
    std::string Cep;
    std::string Logradouro;
    std::string Numero;
    std::string Complemento;
    std::string Bairro;
    std::string Telefone;
    std::string Fax;
    std::string Celular;
    std::string Inscricaoestadualrg;
    std::string Inscricaomunicipal;
    std::string Email;
    std::string Cnpjcpf;
    std::string Tipopreco;
    bool Exibirnodispositivo = false;
    bool Inativo = false;
    double Acrescimoindividual = 0;
    bool Pedidocomst = false;
    int32_t Codcidade = 0;
    int32_t CodigoMunicipio = 0;
    std::string Nomecidade;
    std::string Uf;
    TDateTime Created_at;
    TDateTime Updated_at;
    int32_t Idapp = 0;
    std::string Imei;
    int32_t Empresa_id = 0;
    std::string Regiao;
    int32_t CodigoOriginal = 0;
    std::string TipoAssinante;
    int32_t CodTabelaPreco = 0;
    std::string NomeRota;
    std::string AnotaAi_Id;
    std::string PontoReferencia;
    std::string AnotaAi_Phone;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo

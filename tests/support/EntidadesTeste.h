#pragma once
// Small entities that show each mapping rule: a sale mapped for PostgreSQL with a join and
// every value kind, an item mapped in both dialects, and an entity without column attributes.

#include <memory>
#include <string>
#include <vector>

#include "orm/qvEntidade.h"

namespace quelvo::test {

class TVendaTeste : public orm::TqvEntidade {
public:
    int32_t Codvenda = 0;
    int32_t Codcliente = 0;
    std::string Razaosocialnome;
    int32_t Numeronf = 0;
    std::string Situacao;
    double Valortotalnf = 0;
    double Desconto = 0;
    bool Entrega = false;
    bool Cancelada = false;
    TDate Dataemissao;
    TDateTime Datahora;
    TTime Hora;
    std::string Obs;
    orm::Nullable<int32_t> Codvendedor;
    orm::Nullable<double> Valorpago;
    orm::Nullable<std::string> Apelido;
    int32_t Ignorada = 0;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

class TItemTeste : public orm::TqvEntidade {
public:
    int32_t Codigo = 0;
    int32_t Empresa_id = 0;
    std::string Descricao;
    double Preco = 0;
    bool Ativo = false;
    int32_t Codgrupo = 0;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

// No Campo anywhere: columns and JSON members are the property names.
class TSemCampo : public orm::TqvEntidade {
public:
    int32_t CodigoInterno = 0;
    std::string NomeCompleto;
    std::vector<std::string> Etiquetas;
    std::vector<int32_t> Numeros;
    std::shared_ptr<TItemTeste> Item;
    std::vector<std::shared_ptr<TItemTeste>> Itens;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo::test

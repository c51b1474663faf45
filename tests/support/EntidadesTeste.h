#pragma once
// Small entities that show each mapping rule: a sale mapped for PostgreSQL with a join and
// every value kind, an item mapped in both dialects, an entity without column attributes, and
// one with the value kinds the others leave out, mapped in both dialects.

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

// 64-bit, currency, blob, bytes and nullable date, time, date-time and boolean values, with the
// foreign-key rule of both dialects.
class TValoresTeste : public orm::TqvEntidade {
public:
    int32_t Codigo = 0;
    int64_t Grande = 0;
    orm::Currency Saldo;
    double Taxa = 0;
    std::string Documento;
    orm::TBlob Anexo;
    TBytes Dados;
    orm::Nullable<TDate> Vencimento;
    orm::Nullable<TTime> Horario;
    orm::Nullable<TDateTime> Momento;
    orm::Nullable<bool> Conferido;
    orm::Nullable<int64_t> Lote;
    orm::Nullable<orm::Currency> Troco;
    int32_t Codgrupo = 0;
    bool Ativo = false;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo::test

#pragma once
// Whole statements for an entity type in one dialect, with the values written in. Each
// operation writes its statement into `aSQL`: most replace the text, the ones marked "appends"
// add to it. The database judges the statements when they run; only the key items of Update and
// Delete by conditions are checked here, since one dropped would widen the statement.

#include <memory>
#include <string>
#include <vector>

#include "orm/qvRTTI.h"

namespace quelvo::orm {

class TqvSQLBase {
public:
    static constexpr int TamanhoPagina = 300;

    TqvSQLBase(const TEntityInfo& info, bool Pg) : FRtti(info, Pg), FPg(Pg) {}

    TqvRTTIBase& Rtti() { return FRtti; }

    TqvSQLBase& Select(std::string& aSQL);
    TqvSQLBase& Select(const std::vector<std::string>& aCampos, std::string& aSQL);
    TqvSQLBase& SelectItem(const TqvEntidade& aValue, std::string& aSQL);
    TqvSQLBase& SelectAgrupado(const std::vector<TCampoAgrupado>& aCampos, std::string& aSQL);
    TqvSQLBase& SelectPaginado(int Pagina, std::string& aSQL);  // appends
    TqvSQLBase& Count(std::string& aSQL);
    TqvSQLBase& MaxUpdate(std::string& aSQL);
    TqvSQLBase& UltimoUpdate(std::string& aSQL);  // appends
    TqvSQLBase& MontaTable(const TqvEntidade& aValue, std::string& aSQL);
    TqvSQLBase& MontaVerificaExiste(const TqvEntidade& aValue, std::string& aSQL);
    TqvSQLBase& InsertItem(bool IgnoreAutoInc, const TqvEntidade& Item, std::string& aSQL);  // appends
    TqvSQLBase& InsertList(bool IgnoreAutoInc, const std::vector<const TqvEntidade*>& Lista,
                           std::string& aSQL);                         // appends
    TqvSQLBase& Update(const TqvEntidade& aValue, std::string& aSQL);  // appends
    TqvSQLBase& Update(const TqvEntidade& aValue, const std::vector<std::string>& aCampos,
                       std::string& aSQL);  // appends
    TqvSQLBase& Update(const std::vector<TCampoValor>& aCampos, const std::vector<TCampoValor>& aChaves,
                       std::string& aSQL);  // appends
    TqvSQLBase& Order(const std::vector<TCampoOrder>& aCampos, std::string& aOrder);
    TqvSQLBase& Delete(const std::string& aField, int32_t aValue, int32_t Empresa_Id, std::string& aSQL);
    TqvSQLBase& Delete(const std::vector<TCampoValor>& aCampos, int32_t Empresa_Id, std::string& aSQL);

private:
    // INSERT … VALUES `values`, with the upsert clause where the dialect has one; appends.
    TqvSQLBase& Insert(bool IgnoreAutoInc, const std::string& values, std::string& aSQL);
    std::string Table(bool withAlias);
    std::string Join();
    std::string CompanySuffix(int32_t Empresa_Id) const;
    // The key condition of an UPDATE or DELETE; raises for an item that names no column of the
    // dialect.
    std::string WhereChaves(const std::vector<TCampoValor>& aChaves, const char* aOperacao);

    TqvRTTIBase FRtti;
    bool FPg;
};

template <class T>
class TqvSQL : public TqvSQLBase {
public:
    explicit TqvSQL(bool Pg) : TqvSQLBase(T::Info(), Pg) {}
    static std::unique_ptr<TqvSQL> New(bool Pg) { return std::make_unique<TqvSQL>(Pg); }

    using TqvSQLBase::InsertList;
    TqvSQL& InsertList(bool IgnoreAutoInc, const std::vector<std::unique_ptr<T>>& Lista, std::string& aSQL) {
        std::vector<const TqvEntidade*> items;
        items.reserve(Lista.size());
        for (const auto& item : Lista) items.push_back(item.get());
        TqvSQLBase::InsertList(IgnoreAutoInc, items, aSQL);
        return *this;
    }
};

}  // namespace quelvo::orm

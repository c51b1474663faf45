#pragma once
// Reads the mapping of one entity type for one dialect and turns it into the fragments of
// statements (table, joins, column, value, key and order lists, condition groups), and moves
// entities to and from rows. Fragment operations deliver their text in the in/out argument and
// return the reader, so calls chain.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orm/DTO.CampoAgrupado.h"
#include "orm/DTO.CampoOrder.h"
#include "orm/DTO.CampoValor.h"
#include "orm/qvEntidade.h"
#include "orm/qvValorPropriedade.h"
#include "platform/db/Query.h"
#include "platform/xlsx/qvExcelReader.h"

namespace quelvo::orm {

enum TTipoAddWhere { tAddAnd, tAddOr };

class TqvRTTIBase {
public:
    TqvRTTIBase(const TEntityInfo& info, bool Pg) : FInfo(&info), Fpg(Pg) {}

    const TEntityInfo& Info() const { return *FInfo; }
    bool IsPg() const { return Fpg; }
    db::TDialect Dialect() const { return Fpg ? db::TDialect::PostgreSQL : db::TDialect::MySQL; }

    // The first property whose result alias, or else PostgreSQL column, is `aNome` (case ignored).
    const TPropertyInfo* Propriedade(std::string_view aNome) const;
    // Classes of properties in this dialect.
    bool Ignorada(const TPropertyInfo& p) const;
    bool Inseriavel(const TPropertyInfo& p, bool IgnoreAutoInc) const;
    bool Atualizavel(const TPropertyInfo& p) const;
    bool Chave(const TPropertyInfo& p) const;
    // Naming rules.
    std::string ItemSelect(const TPropertyInfo& p) const;
    std::string NomeResultado(const TPropertyInfo& p) const;
    std::string ColunaComAlias(const TPropertyInfo& p, bool withAlias) const;

    bool TemEmpresaID() const;
    TqvRTTIBase& FieldsSelect(std::string& aFields);
    TqvRTTIBase& FieldsSelect(const std::vector<std::string>& aCampos, std::string& aFields);
    TqvRTTIBase& FieldsSelect(const std::vector<TCampoAgrupado>& aCampos, std::string& aFields);
    TqvRTTIBase& TableName(std::string& aTableName, bool SetAlias);
    TqvRTTIBase& JoinTables(std::string& aJoinTables);
    TqvRTTIBase& AddWhere(const std::vector<TCampoValor>& aCampos, TTipoAddWhere aTipo, std::string& aWhare);
    TqvRTTIBase& WhereUpdate(const std::vector<TCampoValor>& aCampos, std::string& aWhareUpdate);
    TqvRTTIBase& FieldsOrder(const std::vector<TCampoOrder>& aCampos, std::string& aOrder);
    TqvRTTIBase& GroupFields(const std::vector<TCampoAgrupado>& aCampos, std::string& aGroup);
    TqvRTTIBase& OrderByPKs(std::string& aOrder);
    TqvRTTIBase& FieldsChave(std::string& aFields);
    TqvRTTIBase& WhereChave(const TqvEntidade& aEntity, bool AliasTable, std::string& aWhereChave);
    TqvRTTIBase& FieldsInsert(bool IgnoreAutoInc, std::string& aFields);
    TqvRTTIBase& ValuesInsert(bool IgnoreAutoInc, const TqvEntidade& Item, std::string& aValues);
    TqvRTTIBase& ValuesInsert(bool IgnoreAutoInc, const std::vector<const TqvEntidade*>& Lista,
                              std::string& aValues);
    TqvRTTIBase& FieldsUpsert(bool IgnoreAutoInc, std::string& aUpsert);
    TqvRTTIBase& FieldsUpdate(const TqvEntidade& aValue, std::string& aFieldsUpdate);
    TqvRTTIBase& FieldsUpdate(const TqvEntidade& aValue, const std::vector<std::string>& aCampos,
                              std::string& aFieldsUpdate);
    TqvRTTIBase& FieldsUpdate(const std::vector<TCampoValor>& aCampos, std::string& aFieldsUpdate);

    // The unqualified column of the property of that name; empty when there is none.
    std::string GetNomeCampo(std::string_view aCampo) const;
    // The display text of the property of that name; empty when there is none.
    std::string GetValueFromName(const TqvEntidade& aEntity, std::string_view aNome) const;
    void SetEmpresaID(int32_t EmpresaID, TqvEntidade& aEntity) const;
    int32_t GetAutoIncMy(const TqvEntidade& aEntity) const;
    void SetAutoIncMY(int32_t idItem, TqvEntidade& aEntity) const;

    // PostgreSQL keys (never empresa_id) from the current row.
    void SetPKPgNaEntidade(db::TQuery& aDataSet, TqvEntidade& aEntity) const;
    // Every property whose result column the row has.
    void DataSetToEntity(db::TQuery& aDataSet, TqvEntidade& aEntity) const;
    // Writes the entity into the row being edited; read-only fields are skipped, and so are
    // PostgreSQL keys when IgnorePKPg.
    void EntityToDataSet(db::TQuery& aDataSet, const TqvEntidade& aEntity, bool IgnorePKPg) const;

    // Sets each property named by a key of aMapFields from the current row's cell under the
    // header the key maps to, when both exist; map order, so a later entry for the same property
    // wins.
    void ExcelToEntity(TqvExcelReader& Excel, const std::map<std::string, std::string>& aMapFields,
                       TqvEntidade& aEntity) const;

protected:
    // How one result loads: per property, the field that holds it (or none) and the way it loads.
    struct TCampoCarga {
        const db::TField* Field;
        TCarga Plano;
    };
    std::vector<TCampoCarga> FieldsOf(db::TQuery& aDataSet) const;
    void Load(const std::vector<TCampoCarga>& fields, TqvEntidade& aEntity) const;

    // The map entries that apply to a sheet, worked out once for all its rows.
    struct TCampoPlanilha {
        const TPropertyInfo* Propriedade;
        int Coluna;
    };
    std::vector<TCampoPlanilha> CamposPlanilha(const TqvExcelReader& Excel,
                                               const std::map<std::string, std::string>& aMapFields) const;
    static void CarregaLinha(const TqvExcelReader& Excel, const std::vector<TCampoPlanilha>& campos,
                             TqvEntidade& aEntity);

private:
    const TEntityInfo* FInfo;
    bool Fpg;
};

template <class T>
class TqvRTTI : public TqvRTTIBase {
public:
    explicit TqvRTTI(bool Pg) : TqvRTTIBase(T::Info(), Pg) {}
    static std::unique_ptr<TqvRTTI> New(bool Pg) { return std::make_unique<TqvRTTI>(Pg); }

    using TqvRTTIBase::ValuesInsert;
    TqvRTTI& ValuesInsert(bool IgnoreAutoInc, const std::vector<std::unique_ptr<T>>& Lista,
                          std::string& aValues) {
        std::vector<const TqvEntidade*> items;
        items.reserve(Lista.size());
        for (const auto& item : Lista) items.push_back(item.get());
        TqvRTTIBase::ValuesInsert(IgnoreAutoInc, items, aValues);
        return *this;
    }

    // Clears the list, then one new entity per row from the first to the last.
    void DataSetToEntityList(db::TQuery& aDataSet, std::vector<std::unique_ptr<T>>& aList) const {
        aList.clear();
        const auto fields = FieldsOf(aDataSet);
        aList.reserve(static_cast<std::size_t>(aDataSet.RecordCount()));
        for (aDataSet.First(); !aDataSet.Eof(); aDataSet.Next()) {
            auto entity = std::make_unique<T>();
            Load(fields, *entity);
            aList.push_back(std::move(entity));
        }
    }

    // Clears the list, then one new entity per data row of the sheet, filled as ExcelToEntity does.
    void ExcelToEntityList(TqvExcelReader& Excel, const std::map<std::string, std::string>& aMapFields,
                           std::vector<std::unique_ptr<T>>& aList) const {
        aList.clear();
        const auto campos = CamposPlanilha(Excel, aMapFields);
        aList.reserve(static_cast<std::size_t>(std::max(Excel.RowCount() - 1, 0)));
        for (Excel.First(); !Excel.Eof(); Excel.Next()) {
            auto entity = std::make_unique<T>();
            CarregaLinha(Excel, campos, *entity);
            aList.push_back(std::move(entity));
        }
    }
};

// Copies every member of Source that Dest has under the same name and kind (owned objects are
// shared, not duplicated).
void CopyObject(const TqvEntidade& Source, TqvEntidade& Dest);

}  // namespace quelvo::orm

/*
 * Assembles complete SELECT, INSERT, UPDATE and DELETE texts around pieces that FRtti supplies:
 * column lists, values, joins and conditions. The methods here add the keywords, the table name
 * and the paging, and return the object itself so that calls can be chained. FPg decides the
 * paging syntax and the company filter; FRtti was built with the same flag, so both halves speak
 * one dialect. Nothing is executed here, and the result leaves through the caller's string.
 */
#include "orm/qvSQL.h"

#include "platform/Exception.h"
#include "platform/Text.h"

namespace quelvo::orm {

// The alias choice must match the rest of the statement: the conditions that go with Table(true)
// are requested with aliases, those with Table(false) without.
std::string TqvSQLBase::Table(bool withAlias) {
    std::string table;
    FRtti.TableName(table, withAlias);
    return table;
}

// " " + J + " " when the join text is not blank.
std::string TqvSQLBase::Join() {
    std::string join;
    FRtti.JoinTables(join);
    return Trim(join).empty() ? std::string() : " " + join + " ";
}

// Starts with "and", so it must follow a condition. On MySQL an id of 7 gives " and empresa_id =
// 7"; for PostgreSQL, or an id of 0 or less, nothing is added.
std::string TqvSQLBase::CompanySuffix(int32_t Empresa_Id) const {
    return !FPg && Empresa_Id > 0 ? " and empresa_id = " + std::to_string(Empresa_Id) : std::string();
}

// Each key item must name a column of this dialect: one dropped, as select conditions drop it,
// would widen the statement to rows the caller never meant.
std::string TqvSQLBase::WhereChaves(const std::vector<TCampoValor>& aChaves, const char* aOperacao) {
    // The whole list is checked before any text is built, so a bad key raises while the caller's
    // statement is still unchanged.
    for (const TCampoValor& c : aChaves) {
        const TPropertyInfo* p = FRtti.Propriedade(c.Nome);
        if (!p)
            throw Exception(std::string("Erro no ") + aOperacao + "() de " + FRtti.Info().ClassName +
                            ": a chave [" + c.Nome + "] não corresponde a nenhum campo");
        if (FRtti.Ignorada(*p))
            throw Exception(std::string("Erro no ") + aOperacao + "() de " + FRtti.Info().ClassName +
                            ": a chave [" + c.Nome + "] é ignorada no " + (FPg ? "PostgreSQL" : "MySQL"));
    }
    std::string where;
    FRtti.WhereUpdate(aChaves, where);
    return where;
}

TqvSQLBase& TqvSQLBase::Select(std::string& aSQL) {
    std::string fields;
    FRtti.FieldsSelect(fields);
    aSQL = "SELECT " + fields + " FROM " + Table(true) + Join();
    return *this;
}

TqvSQLBase& TqvSQLBase::Select(const std::vector<std::string>& aCampos, std::string& aSQL) {
    std::string fields;
    FRtti.FieldsSelect(aCampos, fields);
    aSQL = "SELECT " + fields + " FROM " + Table(true) + Join();
    return *this;
}

TqvSQLBase& TqvSQLBase::SelectItem(const TqvEntidade& aValue, std::string& aSQL) {
    Select(aSQL);
    std::string where;
    FRtti.WhereChave(aValue, true, where);
    // WhereChave is asked for aliased columns, because Select() names the table with its alias.
    // The keyword is added only when there is a condition to follow it.
    if (!Trim(where).empty()) aSQL += " where " + where + " ";
    return *this;
}

TqvSQLBase& TqvSQLBase::SelectAgrupado(const std::vector<TCampoAgrupado>& aCampos, std::string& aSQL) {
    std::string fields, group;
    FRtti.FieldsSelect(aCampos, fields);
    aSQL = "SELECT " + fields + " FROM " + Table(true) + Join();
    FRtti.GroupFields(aCampos, group);
    // Without grouping columns the keyword is left out, since GROUP BY with nothing after it is a
    // syntax error.
    if (!Trim(group).empty()) aSQL += " GROUP BY " + group;
    return *this;
}

// Pages count from 1 and hold TamanhoPagina rows. The order by primary key keeps pages consistent:
// without an ORDER BY the database may return rows in a different order on each call, repeating
// some and missing others.
TqvSQLBase& TqvSQLBase::SelectPaginado(int Pagina, std::string& aSQL) {
    std::string fields, order;
    FRtti.FieldsSelect(fields);
    FRtti.OrderByPKs(order);
    aSQL += " SELECT " + fields + " FROM " + Table(true) + Join() + " ORDER BY " + order;
    const std::string size = std::to_string(TamanhoPagina);
    if (FPg) {
        // The database works out the offset.
        aSQL += "   LIMIT " + size + " OFFSET( " + std::to_string(Pagina) + " - 1) * " + size + "   ";
    } else {
        // Page 3 gives 3 * 300 - 300 = 600. The product is taken in long long because page
        // 10,000,000 would give 3,000,000,000, more than a 32-bit int holds.
        aSQL += "   LIMIT " + size + " OFFSET " +
                std::to_string(static_cast<long long>(Pagina) * TamanhoPagina - TamanhoPagina) + "   ";
    }
    return *this;
}

// Counts rows of the entity's own table; Join() is not applied, so joined tables don't influence
// the number.
TqvSQLBase& TqvSQLBase::Count(std::string& aSQL) {
    aSQL = " SELECT count(*) as qtd from " + Table(true);
    return *this;
}

// On an empty table max() still returns one row, holding NULL, so the reader must expect that.
TqvSQLBase& TqvSQLBase::MaxUpdate(std::string& aSQL) {
    aSQL = " SELECT max(updated_at) as max from " + Table(true);
    return *this;
}

TqvSQLBase& TqvSQLBase::UltimoUpdate(std::string& aSQL) {
    aSQL += " SELECT max(updated_at) as updated_at FROM " + Table(true);
    return *this;
}

// Reads one row by key, with the same column list that Insert() writes when IgnoreAutoInc is
// false, and without aliases.
TqvSQLBase& TqvSQLBase::MontaTable(const TqvEntidade& aValue, std::string& aSQL) {
    std::string fields, where;
    FRtti.FieldsInsert(false, fields);
    FRtti.WhereChave(aValue, false, where);
    aSQL = "SELECT " + fields + " from " + Table(false) + " WHERE " + where;
    return *this;
}

// Fetches just the key columns, enough to tell from the presence of a row whether the key exists.
TqvSQLBase& TqvSQLBase::MontaVerificaExiste(const TqvEntidade& aValue, std::string& aSQL) {
    std::string fields, where;
    FRtti.FieldsChave(fields);
    FRtti.WhereChave(aValue, true, where);
    aSQL = "SELECT " + fields + " from " + Table(true) + " WHERE " + where;
    return *this;
}

// The same IgnoreAutoInc goes to the values here and to the column list in Insert(); if they
// differed, columns and values would no longer line up.
TqvSQLBase& TqvSQLBase::InsertItem(bool IgnoreAutoInc, const TqvEntidade& Item, std::string& aSQL) {
    std::string values;
    FRtti.ValuesInsert(IgnoreAutoInc, Item, values);
    return Insert(IgnoreAutoInc, values, aSQL);
}

// A list is always written in the list form, one item or many: its value groups end in a blank.
TqvSQLBase& TqvSQLBase::InsertList(bool IgnoreAutoInc, const std::vector<const TqvEntidade*>& Lista,
                                   std::string& aSQL) {
    std::string values;
    FRtti.ValuesInsert(IgnoreAutoInc, Lista, values);
    return Insert(IgnoreAutoInc, values, aSQL);
}

TqvSQLBase& TqvSQLBase::Insert(bool IgnoreAutoInc, const std::string& values, std::string& aSQL) {
    std::string fields, upsert;
    FRtti.FieldsInsert(IgnoreAutoInc, fields);
    FRtti.FieldsUpsert(IgnoreAutoInc, upsert);
    aSQL += "INSERT INTO " + Table(false) + " (" + fields + ") " + " VALUES " + values;
    // An empty upsert text means a plain INSERT. The clause is MySQL syntax, so it depends on
    // FieldsUpsert returning nothing where it doesn't apply.
    if (!upsert.empty()) aSQL += "  ON DUPLICATE KEY UPDATE  " + upsert;
    return *this;
}

// The row is found by the key values held in aValue itself, so the key must already be filled in.
TqvSQLBase& TqvSQLBase::Update(const TqvEntidade& aValue, std::string& aSQL) {
    std::string set, where;
    FRtti.FieldsUpdate(aValue, set);
    FRtti.WhereChave(aValue, false, where);
    aSQL += "UPDATE " + Table(false) + " SET " + set + " WHERE " + where;
    return *this;
}

TqvSQLBase& TqvSQLBase::Update(const TqvEntidade& aValue, const std::vector<std::string>& aCampos,
                               std::string& aSQL) {
    std::string set, where;
    FRtti.FieldsUpdate(aValue, aCampos, set);
    FRtti.WhereChave(aValue, false, where);
    aSQL += "UPDATE " + Table(false) + " SET " + set + " WHERE " + where;
    return *this;
}

TqvSQLBase& TqvSQLBase::Update(const std::vector<TCampoValor>& aCampos,
                               const std::vector<TCampoValor>& aChaves, std::string& aSQL) {
    // Built before aSQL is touched: this method appends, and an exception here leaves earlier
    // statements in the text intact.
    const std::string where = WhereChaves(aChaves, "Update");
    std::string set;
    FRtti.FieldsUpdate(aCampos, set);
    aSQL += "UPDATE " + Table(false) + " SET " + set + " WHERE " + where;
    return *this;
}

TqvSQLBase& TqvSQLBase::Order(const std::vector<TCampoOrder>& aCampos, std::string& aOrder) {
    aOrder.clear();
    FRtti.FieldsOrder(aCampos, aOrder);
    return *this;
}

TqvSQLBase& TqvSQLBase::Delete(const std::string& aField, int32_t aValue, int32_t Empresa_Id,
                               std::string& aSQL) {
    // GetNomeCampo turns the given name into the column name. The value is an integer, so it is
    // written without quotes.
    aSQL = "DELETE FROM " + Table(false) + " WHERE " + FRtti.GetNomeCampo(aField) + " = " +
           std::to_string(aValue) + CompanySuffix(Empresa_Id);
    return *this;
}

TqvSQLBase& TqvSQLBase::Delete(const std::vector<TCampoValor>& aCampos, int32_t Empresa_Id,
                               std::string& aSQL) {
    const std::string where = WhereChaves(aCampos, "Delete");
    aSQL = "DELETE FROM " + Table(false) + " WHERE " + where + CompanySuffix(Empresa_Id);
    return *this;
}

}  // namespace quelvo::orm

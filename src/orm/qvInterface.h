#pragma once
// The data access object of an entity type as its callers see it. It is handed out as a
// std::shared_ptr and lives as long as its last holder; operations that return the interface
// return it by reference, so calls chain:
//
//   auto dao = TqvDAO<TVenda>::New(conn);
//   dao->AddWhere("codvenda", 5, twIgual).Order("datahora").Find();
//   for (const auto& venda : dao->Itens()) ...
//
// Condition, order and grouping values are passed by value: the object keeps no reference to
// them. Entities and lists it hands out are owned by the caller (std::unique_ptr or a vector of
// them), except Itens, which stays with the object until the next Find or its end.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orm/DTO.AtualizacaoApp.h"
#include "orm/DTO.CampoAgrupado.h"
#include "orm/DTO.CampoOrder.h"
#include "orm/DTO.CampoValor.h"
#include "platform/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace quelvo::orm {

template <class T>
class iqvDAO {
public:
    using TLista = std::vector<std::unique_ptr<T>>;

    virtual ~iqvDAO() = default;

    virtual bool IsPg() const = 0;
    virtual db::TConnection& Conn() const = 0;
    // A copy of the first entity read, or a fresh entity when none was.
    virtual std::unique_ptr<T> First() const = 0;
    virtual std::string FirstGzip() const = 0;
    virtual std::string FirstJson() const = 0;
    // The entities of the last Find or FindOffset; they stay owned by this object.
    virtual TLista& Itens() = 0;
    virtual TLista ItensCopia() const = 0;
    virtual std::string ItensGzip() const = 0;
    virtual std::string ItensJson() const = 0;

    // MySQL only, and only for entities with an empresa_id property; PostgreSQL: nothing.
    virtual iqvDAO& AddEmpresaID(int32_t aValue) = 0;
    // Conditions join the current select with "and"; a group naming no mapped property is
    // left out.
    virtual iqvDAO& AddWhere(const TCampoValor& aCampos) = 0;
    virtual iqvDAO& AddWhere(const std::vector<TCampoValor>& aCampos) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, const std::string& aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, const char* aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, int32_t aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, double aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, TDate aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, TDateTime aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhere(const std::string& aCampo, bool aValue, TCVWhere aTipoWhere) = 0;
    virtual iqvDAO& AddWhereIn(const std::string& aCampo, const std::vector<std::string>& aValues) = 0;
    virtual iqvDAO& AddWhereIn(const std::string& aCampo, const std::vector<int32_t>& aValues) = 0;
    virtual iqvDAO& AddWhereNotIn(const std::string& aCampo, const std::vector<std::string>& aValues) = 0;
    virtual iqvDAO& AddWhereNotIn(const std::string& aCampo, const std::vector<int32_t>& aValues) = 0;
    // The items joined with "or", as one condition.
    virtual iqvDAO& AddWhereOr(const std::vector<TCampoValor>& aCampos) = 0;
    virtual iqvDAO& AddWhereIsNull(const std::string& aCampo) = 0;
    virtual iqvDAO& AddWhereIsNotNull(const std::string& aCampo) = 0;

    // Runs the current select (Limit > 0 limits it) into Itens and starts over from the base
    // select; a failure raises a plain Exception with the database's message.
    virtual iqvDAO& Find(int32_t Limit = 0) = 0;
    virtual iqvDAO& FindOffset(int32_t Limit, int32_t Offset) = 0;
    // The rows of the current select, conditions included; Itens is left alone.
    virtual int32_t Count() = 0;
    // Writes the entity as a new or an existing row and reloads it from the database (generated
    // keys and joined columns included). Empresa_Id stamps the entity in MySQL.
    virtual void InsertOrUpdate(T& aValue, int32_t Empresa_Id) = 0;
    // updated_at after aValue, unless aValue is blank or "todos".
    virtual iqvDAO& AddWhereUpdateAt(const std::string& aValue) = 0;
    // The newest updated_at ("yyyy-mm-dd hh:nn:ss") as compressed text.
    virtual std::string UltimoUpdate(int32_t Empresa_Id) = 0;
    virtual std::string UltimoUpdateCl(const std::string& CnpjEmitente) = 0;
    // One statement for the whole list; Empresa_Id > 0 stamps every item first.
    virtual iqvDAO& Insert(bool IgnoreAutoInc, TLista& Lista, int32_t Empresa_Id) = 0;
    // PostgreSQL: inserts (or edits) the row, leaving the keys to their defaults; the entity is not
    // read back. MySQL raises.
    virtual iqvDAO& InsertSemPkERetorno(const T& Item) = 0;
    // Replace the current statement, dropping its conditions.
    virtual iqvDAO& Campos(const std::vector<std::string>& aCampos) = 0;
    virtual iqvDAO& CamposAgrupado(const std::vector<TCampoAgrupado>& aCampos) = 0;
    virtual iqvDAO& Delete(const std::string& aField, int32_t aValue, int32_t Empresa_Id) = 0;
    virtual iqvDAO& Delete(const std::vector<TCampoValor>& aCampos, int32_t Empresa_Id) = 0;
    // One page of 300 entities changed after att.DataInicio into att.Dados; page 1 also sets the
    // counts and moves DataInicio to the newest change.
    virtual iqvDAO& FindUpdate(TAtualizacaoApp<T>& att) = 0;
    virtual iqvDAO& Update(const T& aValue) = 0;
    virtual iqvDAO& Update(const std::vector<std::string>& aCampos, const T& aValue) = 0;
    virtual iqvDAO& Update(const std::vector<TCampoValor>& aCampos,
                           const std::vector<TCampoValor>& aChaves) = 0;
    virtual iqvDAO& Order(const std::vector<TCampoOrder>& aCampos) = 0;
    virtual iqvDAO& Order(const TCampoOrder& aCampos) = 0;
    virtual iqvDAO& Order(const std::string& aCampo) = 0;
    // Opens the current select; the field of the property's column, or nullptr. Valid while the
    // result stays open.
    virtual db::TField* FindField(const std::string& aField) = 0;
    virtual void ExecuteQuery(const std::string& aQuery) = 0;
    // One entity per data row of the spreadsheet's first worksheet, properties found by the map
    // from column name to header; the list is the caller's.
    virtual TLista LoadFromExcel(const std::string& aFileName,
                                 const std::map<std::string, std::string>& aMapFields) = 0;
};

}  // namespace quelvo::orm

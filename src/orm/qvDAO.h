#pragma once
// The data access object of entity type T on one connection. The current statement, its
// conditions and its order live in the query between calls; Find, Count and every write empty it
// again, so the next condition starts from the base select.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "orm/qvInterface.h"
#include "orm/qvQuery.h"
#include "orm/qvRTTI.h"
#include "orm/qvSQL.h"
#include "platform/Exception.h"
#include "platform/Gzip.h"
#include "platform/Text.h"
#include "platform/xlsx/qvExcelReader.h"

namespace quelvo::orm {

template <class T>
class TqvDAO final : public iqvDAO<T> {
public:
    using typename iqvDAO<T>::TLista;

    // aConnection must outlive the object; CriaConMy gives MySQL work a connection of its own.
    explicit TqvDAO(db::TConnection& aConnection, bool CriaConMy = false)
        : FQuery(TqvQuery::New(aConnection, CriaConMy)),
          FMysql(FQuery->IsMySQL()),
          FSQl(!FMysql),
          FRtti(!FMysql) {}

    static std::shared_ptr<iqvDAO<T>> New(db::TConnection& aConnection, bool CriaConMy = false) {
        return std::make_shared<TqvDAO>(aConnection, CriaConMy);
    }

    // The query holding the current statement.
    TqvQuery& Query() { return *FQuery; }

    bool IsPg() const override { return !FMysql; }
    db::TConnection& Conn() const override { return FQuery->Conn(); }

    std::unique_ptr<T> First() const override {
        auto entity = std::make_unique<T>();
        if (!FList.empty()) CopyObject(*FList.front(), *entity);
        return entity;
    }
    std::string FirstGzip() const override { return CompactaTexto(FirstJson()); }
    std::string FirstJson() const override { return First()->ToJSON(); }
    TLista& Itens() override { return FList; }
    TLista ItensCopia() const override {
        TLista copy;
        copy.reserve(FList.size());
        for (const auto& item : FList) {
            auto entity = std::make_unique<T>();
            CopyObject(*item, *entity);
            copy.push_back(std::move(entity));
        }
        return copy;
    }
    std::string ItensGzip() const override { return CompactaTexto(ItensJson()); }
    std::string ItensJson() const override {
        std::vector<const TqvEntidade*> items;
        items.reserve(FList.size());
        for (const auto& item : FList) items.push_back(item.get());
        return ListToJSON(items);
    }

    iqvDAO<T>& AddEmpresaID(int32_t aValue) override {
        if (!FMysql) return *this;
        PreparaSelect();
        if (FRtti.TemEmpresaID()) AddWhere("empresa_id", std::to_string(aValue), twIgual);
        return *this;
    }
    iqvDAO<T>& AddWhere(const TCampoValor& aCampos) override { return AddWhere(std::vector{aCampos}); }
    iqvDAO<T>& AddWhere(const std::vector<TCampoValor>& aCampos) override {
        PreparaSelect();
        std::string where;
        FRtti.AddWhere(aCampos, tAddAnd, where);
        if (GrupoPreenchido(where)) FQuery->AddWhere(where);
        return *this;
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, const std::string& aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, aValue, aTipoWhere));
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, const char* aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, std::string(aValue), aTipoWhere));
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, int32_t aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, aValue, aTipoWhere));
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, double aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, aValue, aTipoWhere));
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, TDate aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, aValue, aTipoWhere));
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, TDateTime aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, aValue, aTipoWhere));
    }
    iqvDAO<T>& AddWhere(const std::string& aCampo, bool aValue, TCVWhere aTipoWhere) override {
        return AddWhere(NovoCampoValor(aCampo, aValue, aTipoWhere));
    }
    iqvDAO<T>& AddWhereIn(const std::string& aCampo, const std::vector<std::string>& aValues) override {
        return AddWhere(NovoCampoValor(aCampo, aValues, twIn));
    }
    iqvDAO<T>& AddWhereIn(const std::string& aCampo, const std::vector<int32_t>& aValues) override {
        return AddWhere(NovoCampoValor(aCampo, aValues, twIn));
    }
    iqvDAO<T>& AddWhereNotIn(const std::string& aCampo, const std::vector<std::string>& aValues) override {
        return AddWhere(NovoCampoValor(aCampo, aValues, twNotIn));
    }
    iqvDAO<T>& AddWhereNotIn(const std::string& aCampo, const std::vector<int32_t>& aValues) override {
        return AddWhere(NovoCampoValor(aCampo, aValues, twNotIn));
    }
    iqvDAO<T>& AddWhereOr(const std::vector<TCampoValor>& aCampos) override {
        PreparaSelect();
        std::string where;
        FRtti.AddWhere(aCampos, tAddOr, where);
        if (GrupoPreenchido(where)) FQuery->AddWhere("(" + where + ")");
        return *this;
    }
    iqvDAO<T>& AddWhereIsNull(const std::string& aCampo) override {
        return AddWhere(NovoCampoValorNulo(aCampo));
    }
    iqvDAO<T>& AddWhereIsNotNull(const std::string& aCampo) override {
        return AddWhere(NovoCampoValorNaoNulo(aCampo));
    }

    iqvDAO<T>& Find(int32_t Limit = 0) override {
        return Traduzido([&] {
            PreparaSelect();
            if (Limit > 0)
                FQuery->SQL().SetText(FQuery->SQL().Text() + " limit " + std::to_string(Limit) + " ");
            Carrega();
        });
    }
    iqvDAO<T>& FindOffset(int32_t Limit, int32_t Offset) override {
        return Traduzido([&] {
            PreparaSelect();
            if (Limit > 0)
                FQuery->SQL().SetText(FQuery->SQL().Text() + " limit " + std::to_string(Limit) + " offset " +
                                      std::to_string(Offset));
            Carrega();
        });
    }
    int32_t Count() override {
        int32_t count = 0;
        Traduzido([&] {
            PreparaSelect();
            FQuery->SQL().SetText("select count(*) as qtd from (" + FQuery->SQL().Text() + ") as qcount");
            FQuery->Open();
            count = FQuery->DataSet().FieldByName("qtd").AsInteger();
            FQuery->Close();
            FQuery->SQL().Clear();
        });
        return count;
    }

    void InsertOrUpdate(T& aValue, int32_t Empresa_Id) override {
        if (FMysql)
            InsertOrUpdateMy(aValue, Empresa_Id);
        else
            InsertOrUpdatePg(aValue);
    }

    iqvDAO<T>& AddWhereUpdateAt(const std::string& aValue) override {
        if (aValue != "todos" && !Trim(aValue).empty()) AddWhere("updated_at", aValue, twMaior);
        return *this;
    }
    std::string UltimoUpdate(int32_t Empresa_Id) override {
        std::string sql;
        FSQl.UltimoUpdate(sql);
        FQuery->SQL().SetText(sql);
        AddEmpresaID(Empresa_Id);
        return CarimboUltimoUpdate();
    }
    std::string UltimoUpdateCl(const std::string& CnpjEmitente) override {
        std::string sql;
        FSQl.UltimoUpdate(sql);
        FQuery->SQL().SetText(sql);
        AddWhere("cnpjemitente", CnpjEmitente, twIgual);
        return CarimboUltimoUpdate();
    }

    iqvDAO<T>& Insert(bool IgnoreAutoInc, TLista& Lista, int32_t Empresa_Id) override {
        if (Lista.empty()) return *this;
        if (Empresa_Id > 0)
            for (auto& item : Lista) FRtti.SetEmpresaID(Empresa_Id, *item);
        std::string sql;
        FSQl.InsertList(IgnoreAutoInc, Lista, sql);
        Executa(sql);
        return *this;
    }
    iqvDAO<T>& InsertSemPkERetorno(const T& Item) override {
        if (FMysql) throw Exception("Função não suportada para Mysql");
        AbreLinhaParaGravar(Item);
        FRtti.EntityToDataSet(FQuery->DataSet(), Item, true);
        FQuery->ApplyUpdates();
        FQuery->Close();
        FQuery->SQL().Clear();
        return *this;
    }
    iqvDAO<T>& Campos(const std::vector<std::string>& aCampos) override {
        std::string sql;
        FSQl.Select(aCampos, sql);
        FQuery->SQL().SetText(sql);
        FQuery->DeleteWhere();
        return *this;
    }
    iqvDAO<T>& CamposAgrupado(const std::vector<TCampoAgrupado>& aCampos) override {
        std::string sql;
        FSQl.SelectAgrupado(aCampos, sql);
        FQuery->SQL().SetText(sql);
        FQuery->DeleteWhere();
        return *this;
    }
    iqvDAO<T>& Delete(const std::string& aField, int32_t aValue, int32_t Empresa_Id) override {
        std::string sql;
        FSQl.Delete(aField, aValue, Empresa_Id, sql);
        Executa(sql);
        return *this;
    }
    iqvDAO<T>& Delete(const std::vector<TCampoValor>& aCampos, int32_t Empresa_Id) override {
        std::string sql;
        FSQl.Delete(aCampos, Empresa_Id, sql);
        Executa(sql);
        return *this;
    }

    iqvDAO<T>& FindUpdate(TAtualizacaoApp<T>& att) override {
        if (att.Pagina == 1) {
            att.QtdPagina = 0;
            std::string sql;
            FSQl.Count(sql);
            FQuery->SQL().SetText(sql);
            FiltroAtualizacao(att);
            FQuery->Open();
            att.QtdRegistros = FQuery->DataSet().FieldByName("qtd").AsInteger();
            att.QtdPagina = (att.QtdRegistros + TqvSQLBase::TamanhoPagina - 1) / TqvSQLBase::TamanhoPagina;
            FQuery->Close();
            FQuery->SQL().Clear();
        }

        TLista dados;
        std::string sql;
        FSQl.SelectPaginado(att.Pagina, sql);
        FQuery->SQL().SetText(sql);
        FQuery->DeleteWhere();
        FiltroAtualizacao(att);
        FQuery->Open();
        FRtti.DataSetToEntityList(FQuery->DataSet(), dados);
        att.Dados = std::move(dados);

        if (att.Pagina == 1) {
            sql.clear();
            FSQl.MaxUpdate(sql);
            FQuery->SQL().SetText(sql);
            if (att.Empresa_id > 0) AddEmpresaID(att.Empresa_id);
            FQuery->Open();
            att.MaxDate = FQuery->DataSet().FieldByName("max").AsDateTime();
            if (att.MaxDate.Value == 0) att.MaxDate = att.DataInicio;
            att.DataInicio = att.MaxDate;
            FQuery->Close();
            FQuery->SQL().Clear();
        }
        return *this;
    }

    iqvDAO<T>& Update(const T& aValue) override {
        std::string sql;
        FSQl.Update(aValue, sql);
        Executa(sql);
        return *this;
    }
    iqvDAO<T>& Update(const std::vector<std::string>& aCampos, const T& aValue) override {
        std::string sql;
        FSQl.Update(aValue, aCampos, sql);
        Executa(sql);
        return *this;
    }
    iqvDAO<T>& Update(const std::vector<TCampoValor>& aCampos,
                      const std::vector<TCampoValor>& aChaves) override {
        std::string sql;
        FSQl.Update(aCampos, aChaves, sql);
        Executa(sql);
        return *this;
    }

    iqvDAO<T>& Order(const std::vector<TCampoOrder>& aCampos) override {
        PreparaSelect();
        std::string order;
        FSQl.Order(aCampos, order);
        FQuery->OrderBy(order);
        return *this;
    }
    iqvDAO<T>& Order(const TCampoOrder& aCampos) override { return Order(std::vector{aCampos}); }
    iqvDAO<T>& Order(const std::string& aCampo) override {
        return Order(NovoCampoOrder(aCampo, tcoCrescente, true));
    }

    db::TField* FindField(const std::string& aField) override {
        PreparaSelect();
        FQuery->Open();
        return FQuery->FieldByName(FRtti.GetNomeCampo(aField));
    }
    void ExecuteQuery(const std::string& aQuery) override {
        FQuery->SQL().Clear();
        FQuery->ExecSQL(aQuery);
    }
    TLista LoadFromExcel(const std::string& aFileName,
                         const std::map<std::string, std::string>& aMapFields) override {
        // The reader closes the workbook when it goes, failure or not.
        TqvExcelReader planilha(aFileName);
        TLista lista;
        FRtti.ExcelToEntityList(planilha, aMapFields, lista);
        return lista;
    }

private:
    // The base select, when no statement is current; conditions then accumulate on it.
    void PreparaSelect() {
        if (!Trim(FQuery->SQL().Text()).empty()) return;
        std::string sql;
        FSQl.Select(sql);
        FQuery->SQL().SetText(sql);
        FQuery->DeleteWhere();
    }

    static bool GrupoPreenchido(const std::string& group) {
        const std::string trimmed = Trim(group);
        return !trimmed.empty() && trimmed != "()";
    }

    // Callers of the reading operations get a plain error, whatever raised it.
    template <class F>
    iqvDAO<T>& Traduzido(F&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            throw Exception(e.what());
        }
        return *this;
    }

    void Carrega() {
        FQuery->Open();
        FRtti.DataSetToEntityList(FQuery->DataSet(), FList);
        FQuery->Close();
        FQuery->SQL().Clear();
    }

    void Executa(const std::string& sql) {
        FQuery->ExecSQL(sql);
        FQuery->SQL().Clear();
    }

    void FiltroAtualizacao(const TAtualizacaoApp<T>& att) {
        if (att.DataInicio.Value > 0) AddWhere("updated_at", att.DataInicio, twMaior);
        if (FMysql && att.Empresa_id > 0) AddEmpresaID(att.Empresa_id);
    }

    std::string CarimboUltimoUpdate() {
        FQuery->Open();
        const std::string stamp = FormatDateTimeISO(FQuery->DataSet().FieldByName("updated_at").AsDateTime());
        FQuery->Close();
        FQuery->SQL().Clear();
        return CompactaTexto(stamp);
    }

    // The entity's row (its insertable columns, generated ones included) in edit state, or a new
    // row holding the columns' defaults when there is none.
    void AbreLinhaParaGravar(const T& aValue) {
        std::string sql;
        FSQl.MontaTable(aValue, sql);
        FQuery->Open(sql);
        FQuery->InsertOrEdit();
    }

    void RecarregaItem(T& aValue) {
        std::string sql;
        FSQl.SelectItem(aValue, sql);
        FQuery->Open(sql);
        FRtti.DataSetToEntity(FQuery->DataSet(), aValue);
        FQuery->Close();
        FQuery->SQL().Clear();
    }

    void InsertOrUpdatePg(T& aValue) {
        AbreLinhaParaGravar(aValue);
        // A new row already holds its generated keys: the entity takes them before it is written.
        FRtti.SetPKPgNaEntidade(FQuery->DataSet(), aValue);
        FRtti.EntityToDataSet(FQuery->DataSet(), aValue, false);
        FQuery->ApplyUpdates();
        RecarregaItem(aValue);
    }

    void InsertOrUpdateMy(T& aValue, int32_t Empresa_Id) {
        if (Empresa_Id > 0) FRtti.SetEmpresaID(Empresa_Id, aValue);
        std::string sql;
        FSQl.MontaVerificaExiste(aValue, sql);
        FQuery->Open(sql);
        const int existentes = FQuery->DataSet().RecordCount();
        sql.clear();
        FSQl.InsertItem(existentes < 1, aValue, sql);
        FQuery->ExecSQL(sql);
        const int64_t id = existentes > 0 ? FRtti.GetAutoIncMy(aValue) : FQuery->UltimoId();
        FRtti.SetAutoIncMY(static_cast<int32_t>(id), aValue);
        RecarregaItem(aValue);
    }

    std::unique_ptr<TqvQuery> FQuery;
    bool FMysql;
    TqvSQL<T> FSQl;
    TqvRTTI<T> FRtti;
    TLista FList;
};

}  // namespace quelvo::orm

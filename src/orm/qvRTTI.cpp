#include "orm/qvRTTI.h"

#include "orm/qvValorPropriedade.h"
#include "platform/Text.h"

namespace quelvo::orm {
namespace {

// Lists end by dropping the last separator and adding one blank, so an empty list is one blank.
void FinishList(std::string& text, std::size_t separatorLength) {
    text.resize(text.size() >= separatorLength ? text.size() - separatorLength : 0);
    text += ' ';
}

}  // namespace

const TPropertyInfo* TqvRTTIBase::Propriedade(std::string_view aNome) const {
    for (const TPropertyInfo& p : FInfo->Properties) {
        const std::string name =
            p.FCampo && p.FAliasCampo ? p.FAliasCampo->Alias : ColunaDe(p, db::TDialect::PostgreSQL);
        if (SameText(name, aNome)) return &p;
    }
    return nullptr;
}

bool TqvRTTIBase::Ignorada(const TPropertyInfo& p) const {
    return p.Has(Fpg ? afIgnorePg : afIgnoreMy);
}

bool TqvRTTIBase::Inseriavel(const TPropertyInfo& p, bool IgnoreAutoInc) const {
    return !Ignorada(p) && !p.Has(Fpg ? afCampoJoinPg : afCampoJoinMy) &&
           !(IgnoreAutoInc && p.Has(Fpg ? afAutoIncPG : afAutoIncMy));
}

bool TqvRTTIBase::Atualizavel(const TPropertyInfo& p) const {
    return !p.Has(Fpg ? afPKPg : afPKMy) && !Ignorada(p) && !p.Has(Fpg ? afCampoJoinPg : afCampoJoinMy);
}

bool TqvRTTIBase::Chave(const TPropertyInfo& p) const {
    return !Ignorada(p) && !p.Has(Fpg ? afCampoJoinPg : afCampoJoinMy) && p.Has(Fpg ? afPKPg : afPKMy);
}

std::string TqvRTTIBase::ColunaComAlias(const TPropertyInfo& p, bool withAlias) const {
    return ColunaQualificada(p, Dialect(), withAlias);
}

std::string TqvRTTIBase::ItemSelect(const TPropertyInfo& p) const {
    std::string item = ColunaQualificada(p, Dialect(), true);
    if (p.FCampo && p.FAliasCampo) item += " as " + LowerCaseAscii(p.FAliasCampo->Alias);
    return item;
}

std::string TqvRTTIBase::NomeResultado(const TPropertyInfo& p) const {
    if (p.FCampo && p.FAliasCampo) return LowerCaseAscii(p.FAliasCampo->Alias);
    return ColunaDe(p, Dialect());
}

bool TqvRTTIBase::TemEmpresaID() const {
    return Propriedade("empresa_id") != nullptr;
}

TqvRTTIBase& TqvRTTIBase::FieldsSelect(std::string& aFields) {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (!Ignorada(p)) aFields += ItemSelect(p) + ", ";
    FinishList(aFields, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsSelect(const std::vector<std::string>& aCampos, std::string& aFields) {
    for (const std::string& name : aCampos)
        if (const TPropertyInfo* p = Propriedade(name); p && !Ignorada(*p)) aFields += ItemSelect(*p) + ", ";
    FinishList(aFields, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsSelect(const std::vector<TCampoAgrupado>& aCampos, std::string& aFields) {
    for (const TCampoAgrupado& c : aCampos) {
        const TPropertyInfo* p = Propriedade(c.Nome);
        if (!p || Ignorada(*p)) continue;
        std::string column = ColunaComAlias(*p, true);
        switch (c.Tipo) {
            case TCATMin:
                column = "min(" + column + ")";
                break;
            case TCATMax:
                column = "max(" + column + ")";
                break;
            case TCATSum:
                column = "sum(" + column + ")";
                break;
            case TCATNenhum:
                break;
        }
        aFields += column + " as " + NomeResultado(*p) + ", ";
    }
    FinishList(aFields, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::TableName(std::string& aTableName, bool SetAlias) {
    if (!FInfo->FTabela) return *this;
    const Tabela& t = *FInfo->FTabela;
    aTableName = LowerCaseAscii(Fpg ? t.NamePg : t.NameMy);
    if (SetAlias && !t.Alias.empty()) aTableName += " " + LowerCaseAscii(t.Alias);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::JoinTables(std::string& aJoinTables) {
    aJoinTables.clear();
    if (Fpg && FInfo->FRelacionamentoPg) aJoinTables = LowerCaseAscii(FInfo->FRelacionamentoPg->Join);
    if (!Fpg && FInfo->FRelacionamentoMy) aJoinTables = LowerCaseAscii(FInfo->FRelacionamentoMy->Join);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::AddWhere(const std::vector<TCampoValor>& aCampos, TTipoAddWhere aTipo,
                                   std::string& aWhare) {
    const std::string joiner = aTipo == tAddAnd ? " and " : " or ";
    for (const TCampoValor& c : aCampos)
        if (const TPropertyInfo* p = Propriedade(c.Nome); p && !Ignorada(*p))
            aWhare += c.GetWhere(Fpg, *p, true) + joiner;
    aWhare.resize(aWhare.size() >= joiner.size() ? aWhare.size() - joiner.size() : 0);
    aWhare = "(" + aWhare + ")";
    return *this;
}

TqvRTTIBase& TqvRTTIBase::WhereUpdate(const std::vector<TCampoValor>& aCampos, std::string& aWhareUpdate) {
    for (const TCampoValor& c : aCampos)
        if (const TPropertyInfo* p = Propriedade(c.Nome); p && !Ignorada(*p))
            aWhareUpdate += c.GetWhere(Fpg, *p, false) + " and ";
    FinishList(aWhareUpdate, 5);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsOrder(const std::vector<TCampoOrder>& aCampos, std::string& aOrder) {
    for (const TCampoOrder& c : aCampos) {
        const TPropertyInfo* p = Propriedade(c.Nome);
        if (!p || Ignorada(*p)) continue;
        aOrder += ColunaComAlias(*p, c.AdicionaAlias) + (c.Tipo == tcoCrescente ? " asc" : " desc") + ", ";
    }
    FinishList(aOrder, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::GroupFields(const std::vector<TCampoAgrupado>& aCampos, std::string& aGroup) {
    for (const TCampoAgrupado& c : aCampos) {
        if (c.Tipo != TCATNenhum) continue;
        if (const TPropertyInfo* p = Propriedade(c.Nome); p && !Ignorada(*p))
            aGroup += ColunaComAlias(*p, true) + ", ";
    }
    FinishList(aGroup, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::OrderByPKs(std::string& aOrder) {
    aOrder.clear();
    return FieldsChave(aOrder);
}

TqvRTTIBase& TqvRTTIBase::FieldsChave(std::string& aFields) {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (Chave(p)) aFields += ColunaComAlias(p, true) + ", ";
    FinishList(aFields, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::WhereChave(const TqvEntidade& aEntity, bool AliasTable, std::string& aWhereChave) {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (Chave(p))
            aWhereChave += ColunaComAlias(p, AliasTable) + " = " +
                           ValorTexto(p, aEntity, Dialect(), TModoValor::SQL) + " and ";
    FinishList(aWhereChave, 5);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsInsert(bool IgnoreAutoInc, std::string& aFields) {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (Inseriavel(p, IgnoreAutoInc)) aFields += ColunaDe(p, Dialect()) + ", ";
    FinishList(aFields, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::ValuesInsert(bool IgnoreAutoInc, const TqvEntidade& Item, std::string& aValues) {
    std::string values;
    for (const TPropertyInfo& p : FInfo->Properties)
        if (Inseriavel(p, IgnoreAutoInc)) values += ValorTexto(p, Item, Dialect(), TModoValor::SQL) + ", ";
    FinishList(values, 2);
    aValues += "(" + values + ")";
    return *this;
}

TqvRTTIBase& TqvRTTIBase::ValuesInsert(bool IgnoreAutoInc, const std::vector<const TqvEntidade*>& Lista,
                                       std::string& aValues) {
    for (const TqvEntidade* item : Lista) {
        ValuesInsert(IgnoreAutoInc, *item, aValues);
        aValues += ", ";
    }
    FinishList(aValues, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsUpsert(bool IgnoreAutoInc, std::string& aUpsert) {
    if (Fpg) {
        aUpsert.clear();
        return *this;
    }
    for (const TPropertyInfo& p : FInfo->Properties) {
        if (!Inseriavel(p, IgnoreAutoInc)) continue;
        const std::string column = ColunaDe(p, Dialect());
        aUpsert += column + " = VALUES(" + column + "), ";
    }
    FinishList(aUpsert, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsUpdate(const TqvEntidade& aValue, std::string& aFieldsUpdate) {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (Atualizavel(p))
            aFieldsUpdate +=
                ColunaDe(p, Dialect()) + " = " + ValorTexto(p, aValue, Dialect(), TModoValor::SQL) + ", ";
    FinishList(aFieldsUpdate, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsUpdate(const TqvEntidade& aValue, const std::vector<std::string>& aCampos,
                                       std::string& aFieldsUpdate) {
    for (const std::string& name : aCampos)
        if (const TPropertyInfo* p = Propriedade(name); p && Atualizavel(*p))
            aFieldsUpdate +=
                ColunaDe(*p, Dialect()) + " = " + ValorTexto(*p, aValue, Dialect(), TModoValor::SQL) + ", ";
    FinishList(aFieldsUpdate, 2);
    return *this;
}

TqvRTTIBase& TqvRTTIBase::FieldsUpdate(const std::vector<TCampoValor>& aCampos, std::string& aFieldsUpdate) {
    for (const TCampoValor& c : aCampos)
        if (const TPropertyInfo* p = Propriedade(c.Nome))
            aFieldsUpdate += c.GetSetValues(Fpg, *p, false) + ", ";
    FinishList(aFieldsUpdate, 2);
    return *this;
}

std::string TqvRTTIBase::GetNomeCampo(std::string_view aCampo) const {
    const TPropertyInfo* p = Propriedade(aCampo);
    return p ? ColunaDe(*p, Dialect()) : std::string();
}

std::string TqvRTTIBase::GetValueFromName(const TqvEntidade& aEntity, std::string_view aNome) const {
    const TPropertyInfo* p = Propriedade(aNome);
    return p ? ValorTexto(*p, aEntity, Dialect(), TModoValor::Display) : std::string();
}

void TqvRTTIBase::SetEmpresaID(int32_t EmpresaID, TqvEntidade& aEntity) const {
    if (const TPropertyInfo* p = Propriedade("empresa_id")) DefineValorSolto(*p, aEntity, TValue(EmpresaID));
}

int32_t TqvRTTIBase::GetAutoIncMy(const TqvEntidade& aEntity) const {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (p.Has(afAutoIncMy)) return ValorSolto(p, aEntity).ToInteger();
    return 0;
}

void TqvRTTIBase::SetAutoIncMY(int32_t idItem, TqvEntidade& aEntity) const {
    for (const TPropertyInfo& p : FInfo->Properties)
        if (p.Has(afAutoIncMy)) DefineValorSolto(p, aEntity, TValue(idItem));
}

void TqvRTTIBase::SetPKPgNaEntidade(db::TQuery& aDataSet, TqvEntidade& aEntity) const {
    if (!Fpg) return;
    for (const TPropertyInfo& p : FInfo->Properties) {
        if (!p.Has(afPKPg) || ColunaDe(p, Dialect()) == "empresa_id") continue;
        if (const db::TField* field = aDataSet.FindField(NomeResultado(p)))
            CarregaDoCampo(p, aEntity, *field, Dialect());
    }
}

std::vector<TqvRTTIBase::TCampoCarga> TqvRTTIBase::FieldsOf(db::TQuery& aDataSet) const {
    std::vector<TCampoCarga> fields;
    fields.reserve(FInfo->Properties.size());
    for (const TPropertyInfo& p : FInfo->Properties) {
        const db::TField* field = aDataSet.FindField(NomeResultado(p));
        fields.push_back({field, field ? PlanoDeCarga(p, field->DataType(), Dialect()) : TCarga::Geral});
    }
    return fields;
}

void TqvRTTIBase::Load(const std::vector<TCampoCarga>& fields, TqvEntidade& aEntity) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Field)
            Carrega(fields[i].Plano, FInfo->Properties[i], aEntity, *fields[i].Field, Dialect());
}

void TqvRTTIBase::DataSetToEntity(db::TQuery& aDataSet, TqvEntidade& aEntity) const {
    Load(FieldsOf(aDataSet), aEntity);
}

void TqvRTTIBase::EntityToDataSet(db::TQuery& aDataSet, const TqvEntidade& aEntity, bool IgnorePKPg) const {
    for (const TPropertyInfo& p : FInfo->Properties) {
        db::TField* field = aDataSet.FindField(NomeResultado(p));
        if (!field || field->ReadOnly() || (IgnorePKPg && p.Has(afPKPg))) continue;
        GravaNoCampo(p, aEntity, *field, Dialect());
    }
}

void CopyObject(const TqvEntidade& Source, TqvEntidade& Dest) {
    const TEntityInfo& from = Source.EntityInfo();
    const TEntityInfo& to = Dest.EntityInfo();
    for (const TPropertyInfo& s : from.Properties) {
        for (const TPropertyInfo& d : to.Properties) {
            if (d.Name != s.Name || d.Kind != s.Kind || d.IsNullable != s.IsNullable) continue;
            // Same kind means same member type, except for entity-holding members of other classes.
            if ((s.Kind == TTipoValor::Object || s.Kind == TTipoValor::ListObject) &&
                s.Child.Info != d.Child.Info)
                break;
            CopiaMembro(s, Source, d, Dest);
            break;
        }
    }
}

void TqvRTTIBase::ExcelToEntity(TqvExcelReader& Excel, const std::map<std::string, std::string>& aMapFields,
                                TqvEntidade& aEntity) const {
    for (const auto& [coluna, cabecalho] : aMapFields) {
        const TPropertyInfo* p = Propriedade(coluna);
        if (!p) continue;
        if (const TqvExcelField* campo = Excel.FieldByName(cabecalho))
            DefineValorSolto(*p, aEntity, campo->Value());
    }
}

std::vector<TqvRTTIBase::TCampoPlanilha> TqvRTTIBase::CamposPlanilha(
    const TqvExcelReader& Excel, const std::map<std::string, std::string>& aMapFields) const {
    std::vector<TCampoPlanilha> campos;
    for (const auto& [coluna, cabecalho] : aMapFields) {
        const TPropertyInfo* p = Propriedade(coluna);
        const int indice = Excel.Coluna(cabecalho);
        if (p && indice >= 0) campos.push_back({p, indice});
    }
    return campos;
}

void TqvRTTIBase::CarregaLinha(const TqvExcelReader& Excel, const std::vector<TCampoPlanilha>& campos,
                               TqvEntidade& aEntity) {
    for (const TCampoPlanilha& c : campos) DefineValorSolto(*c.Propriedade, aEntity, Excel.Celula(c.Coluna));
}

}  // namespace quelvo::orm

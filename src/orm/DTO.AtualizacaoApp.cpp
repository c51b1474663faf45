/*
 * Reads and writes the JSON envelope that carries a page of records with its date range, company
 * and page counters. Reading goes through a private entity that maps only the scalar members,
 * whose values are then copied into the object; the list itself is handed back as one JSON text
 * per item, so this code never needs the item type. Writing takes the list as ready JSON text and
 * puts it between the same scalar members.
 */
#include "orm/DTO.AtualizacaoApp.h"

#include <nlohmann/json.hpp>

#include "platform/Exception.h"
#include "platform/Gzip.h"
#include "platform/json/JsonWriter.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"

namespace quelvo::orm {
namespace {

// The envelope's members other than the list, mapped like an entity so that reading follows the
// entity JSON rules (names ignoring case, loose-value conversion, the SetValue() error).
class TSelecao final : public TqvEntidade {
public:
    TDateTime DataInicio;
    TDateTime MaxDate;
    int32_t Pagina = 0;
    int32_t Empresa_id = 0;
    int32_t QtdPagina = 0;
    int32_t QtdRegistros = 0;

    static const TEntityInfo& Info() {
        // Built on the first call and shared by every later one, so the returned reference stays
        // valid.
        static const TEntityInfo info = TEntityInfo::Of<TSelecao>(
            "TAtualizacaoApp", {},
            {
                Prop("DataInicio", &TSelecao::DataInicio, Campo("dataInicio", "dataInicio")),
                Prop("MaxDate", &TSelecao::MaxDate, Campo("maxdate", "maxdate")),
                Prop("Pagina", &TSelecao::Pagina, Campo("pagina", "pagina")),
                Prop("Empresa_id", &TSelecao::Empresa_id, Campo("empresa_id", "empresa_id")),
                Prop("QtdPagina", &TSelecao::QtdPagina, Campo("qtdpagina", "qtdpagina")),
                Prop("QtdRegistros", &TSelecao::QtdRegistros, Campo("qtdregistros", "qtdregistros")),
            });
        return info;
    }
    const TEntityInfo& EntityInfo() const override { return Info(); }
};

void EscreveData(json::TJsonWriter& w, TDateTime value) {
    if (value.IsZero()) {
        // A zero date goes out as the four-letter string "null" in quotes, not as a JSON null,
        // unlike an absent list in Escreve.
        w.String("null");
        return;
    }
    // A time of exactly midnight is dropped: 5 March at 00:00 is written as the date alone, at
    // 14:30 as date and time.
    w.String(TimeOf(value).IsZero() ? FormatDateISO(value) : FormatDateTimeISO(value));
}

}  // namespace

void TAtualizacaoAppBase::LeRequisicao(const TParametrosRequisicao& Params, int32_t _Empresa_id) {
    const auto atualizacao = Params.find("atualizacao");
    if (atualizacao == Params.end()) throw Exception("The request has no parameter \"atualizacao\"");
    // Only the selection travels in a request: "dados" is not read.
    TSelecao selecao;
    selecao.Parse(atualizacao->second);
    DataInicio = selecao.DataInicio;
    MaxDate = selecao.MaxDate;
    Pagina = selecao.Pagina;
    QtdPagina = selecao.QtdPagina;
    QtdRegistros = selecao.QtdRegistros;
    // The company comes from the caller; an empresa_id inside the parameter is parsed but ignored.
    Empresa_id = _Empresa_id;
}

std::optional<std::vector<std::string>> TAtualizacaoAppBase::LeEnvelope(std::string_view psJSON) {
    nlohmann::ordered_json document;
    try {
        document = nlohmann::ordered_json::parse(psJSON);
    } catch (const nlohmann::json::exception& e) {
        // The parser's exception is rethrown as the program's own type, so callers need to catch
        // only that one for malformed text.
        throw Exception(e.what());
    }
    TSelecao selecao;
    selecao.Parse(psJSON);
    // The members are overwritten before the list is looked at, so a "dados" that is not a list
    // raises with the new selection already in place.
    DataInicio = selecao.DataInicio;
    MaxDate = selecao.MaxDate;
    Pagina = selecao.Pagina;
    Empresa_id = selecao.Empresa_id;
    QtdPagina = selecao.QtdPagina;
    QtdRegistros = selecao.QtdRegistros;

    for (const auto& [name, value] : document.items()) {
        // The first member whose name matches, ignoring case, decides the result. Null or no such
        // member gives nullopt, while [] gives an empty vector, so callers can tell the two apart.
        if (!SameText(name, "dados")) continue;
        if (value.is_null()) return std::nullopt;
        if (!value.is_array())
            throw Exception("Erro no SetValue() da propriedade [Dados]\r\nNot a list: " + value.dump());
        std::vector<std::string> itens;
        itens.reserve(value.size());
        for (const auto& item : value) itens.push_back(item.dump());
        return itens;
    }
    return std::nullopt;
}

std::string TAtualizacaoAppBase::Escreve(const std::optional<std::string>& dados) const {
    json::TJsonWriter w(", ");
    w.BeginObject();
    w.Key("datainicio");
    EscreveData(w, DataInicio);
    w.Key("maxdate");
    EscreveData(w, MaxDate);
    w.Key("pagina").Integer(Pagina);
    w.Key("empresa_id").Integer(Empresa_id);
    w.Key("dados");
    if (dados) {
        // Inserted as it stands, without quoting or checking: the caller must pass one complete
        // JSON value, such as [] for an empty list, or the whole envelope becomes invalid.
        w.Raw(*dados);
    } else {
        w.Null();
    }
    w.Key("qtdpagina").Integer(QtdPagina);
    w.Key("qtdregistros").Integer(QtdRegistros);
    w.EndObject();
    return w.Take();
}

std::string TAtualizacaoAppBase::Compacta(std::string_view json) {
    return CompactaTexto(json);
}

std::string TAtualizacaoAppBase::Descompacta(std::string_view text) {
    return DescompactaTexto(text);
}

std::string TAtualizacaoAppBase::Salva(const std::string& json, const std::string& Nome) {
    return GravaJsonArquivo(json, Nome, TSystemClock(), ProgramFolder());
}

}  // namespace quelvo::orm

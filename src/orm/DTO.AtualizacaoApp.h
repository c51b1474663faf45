#pragma once
// The envelope of an incremental, paged read of entities: the request names the change time to
// read from and the page; the data access object fills in the page, the counts and the newest
// change time. Exchanged as JSON, as compressed text or as a file.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orm/qvEntidade.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace quelvo {
class IClock;
}

namespace quelvo::orm {

// The parameters of an incoming service request, by name, as the service framework hands them over.
using TParametrosRequisicao = std::map<std::string, std::string>;

// Everything of the envelope but the list of entities.
class TAtualizacaoAppBase {
public:
    TDateTime DataInicio;  // rows changed after this moment (0: all); after page 1 the newest change
    TDateTime MaxDate;     // newest updated_at of the table, set with page 1
    int32_t Pagina = 0;    // from 1; page 1 also computes the counts and MaxDate
    int32_t Empresa_id = 0;
    int32_t QtdPagina = 0;  // pages of 300 rows, set with page 1
    int32_t QtdRegistros = 0;

protected:
    // Fills the selection from the JSON object of the request's "atualizacao" parameter; raises
    // when the parameter is missing or is no JSON object. The list is never read from a request.
    void LeRequisicao(const TParametrosRequisicao& Params, int32_t _Empresa_id);
    // Fills every member from an envelope's JSON text and returns the JSON text of each entity of
    // its list; none when the list is null or missing.
    std::optional<std::vector<std::string>> LeEnvelope(std::string_view psJSON);
    // The envelope as JSON, with `dados` (already JSON) or the literal null in its place.
    std::string Escreve(const std::optional<std::string>& dados) const;
    static std::string Compacta(std::string_view json);
    static std::string Descompacta(std::string_view text);
    // Writes as TqvEntidade::SaveToFile does, in the program's folder at the system clock's time.
    static std::string Salva(const std::string& json, const std::string& Nome);
};

template <class T>
class TAtualizacaoApp : public TAtualizacaoAppBase {
public:
    // The page of entities; absent until a read fills it.
    std::optional<std::vector<std::unique_ptr<T>>> Dados;

    TAtualizacaoApp() = default;

    // A new envelope from a service request's "atualizacao" parameter, for the company given
    // (whatever the request said).
    static std::unique_ptr<TAtualizacaoApp> Parse(const TParametrosRequisicao& Params, int32_t _Empresa_id) {
        auto envelope = std::make_unique<TAtualizacaoApp>();
        envelope->LeRequisicao(Params, _Empresa_id);
        return envelope;
    }

    // One JSON object: datainicio, maxdate, pagina, empresa_id, dados, qtdpagina, qtdregistros.
    std::string ToJSON() const {
        if (!Dados) return Escreve(std::nullopt);
        std::vector<const TqvEntidade*> itens;
        itens.reserve(Dados->size());
        for (const auto& item : *Dados) itens.push_back(item.get());
        return Escreve(ListToJSON(itens));
    }
    std::string ToGzip() const { return Compacta(ToJSON()); }

    // Reads back what ToJSON wrote, the list included.
    void Parse(std::string_view psJSON) {
        std::optional<std::vector<std::string>> itens = LeEnvelope(psJSON);
        Dados.reset();
        if (!itens) return;
        Dados.emplace();
        Dados->reserve(itens->size());
        for (const std::string& item : *itens) {
            auto entity = std::make_unique<T>();
            entity->Parse(item);
            Dados->push_back(std::move(entity));
        }
    }
    // Reads back what ToGzip wrote; plain JSON is read too, blank text changes nothing.
    void ParseGzip(std::string_view vGzip) {
        const std::string text = Descompacta(vGzip);
        if (!Trim(text).empty()) Parse(text);
    }

    // Writes ToJSON to Nome_dd_mm_yyyy-hh_nn.json in the program's folder, as entities do, and
    // returns the file name without folder.
    std::string SaveToFile(const std::string& Nome) const { return Salva(ToJSON(), Nome); }
    std::string SaveToFile(const std::string& Nome, const IClock& clock, const std::string& folder) const {
        return GravaJsonArquivo(ToJSON(), Nome, clock, folder);
    }
};

}  // namespace quelvo::orm

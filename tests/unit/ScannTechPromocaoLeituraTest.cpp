// Reading the promotions answer one promotion at a time, against reading its whole document.

#include <gtest/gtest.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "scanntech/uScannTechPromocao.h"

namespace quelvo::uScannTechPromocao {
namespace {

// Two promotions of the shapes Scanntech sends, with members the format does not list.
const char* kAnswer = R"({
  "results": [
    {
      "id": 123, "titulo": "Leve 3 pague 2", "descripcion": "Refrigerantes", "tipo": "LLEVA_PAGA",
      "limitePromocionesPorTicket": "2", "vigenciaDesde": "2023-05-01T00:00:00-03:00",
      "vigenciaHasta": "2023-05-31T23:59:59.500Z", "autor": {"descripcion": "Loja Central", "extra": 1},
      "estado": "ACEPTADA",
      "detalles": {
        "precio": 10.0, "descuento": "2.5", "paga": 2,
        "condiciones": {"items": [{"cantidad": 3, "articulos": [
          {"codigoBarras": "789", "nombre": "Cola 2L"}, {"codigoBarras": 78, "nombre": "Guaran\u00e1"}]}]},
        "beneficios": {"items": [{"cantidad": 1, "articulos": [{"codigoBarras": "111", "nombre": null}]}]}
      }
    },
    {"id": 124, "titulo": "Sem autor", "vigenciaDesde": "2023-06-01T10:00:00", "autor": null, "detalles": null}
  ],
  "total": 2
})";

// What one reading of an answer gives: whether the text was JSON at all, the promotions read
// (written back), or the failure and its message.
struct TLeitura {
    // Tells text that is no JSON from a valid answer without promotions; the other two members are
    // empty in both cases.
    bool Json = false;
    // Kept as written-back text in reading order, so that two readings compare by content and
    // sequence.
    std::vector<std::string> Promocoes;
    // Empty means that the reading did not fail.
    std::string Falha;

    // Compares all three members, so a promotion left over from a failed reading is enough to make
    // two results differ.
    bool operator==(const TLeitura&) const = default;
};

// Found by the test framework through the type's namespace, so a failed comparison prints the
// promotions and the message instead of raw bytes.
void PrintTo(const TLeitura& l, std::ostream* os) {
    *os << (l.Json ? "JSON" : "not JSON") << ", " << l.Promocoes.size() << " promotions";
    for (const std::string& p : l.Promocoes) *os << "\n  " << p;
    if (!l.Falha.empty()) *os << ", failed: " << l.Falha;
}

// As the import read an answer before: the response's document, then SetAsJson over it.
TLeitura PorDocumento(const std::string& texto) {
    TLeitura l;
    // The last argument turns exceptions off: bad text gives a discarded value. The ordered type
    // keeps members as received, which matters for messages that quote a value back.
    const nlohmann::ordered_json documento = nlohmann::ordered_json::parse(texto, nullptr, false);
    if (documento.is_discarded()) return l;
    // Set before the format is checked, because an answer the format refuses is still JSON.
    l.Json = true;
    TPromocoes p;
    try {
        p.SetAsJson(documento);
    } catch (const Exception& e) {
        l.Falha = e.what();
        // Returns before anything is collected, so one bad promotion leaves the list empty even
        // when those before it were good.
        return l;
    }
    for (const TResults& r : p.Results) l.Promocoes.push_back(r.AsJson());
    return l;
}

TLeitura PorPromocao(const std::string& texto) {
    TLeitura l;
    try {
        // Promotions are stored as they are handed over and are not removed on failure. If the
        // reader handed one on and then threw, or found the text not to be JSON, the list would
        // differ from the empty one PorDocumento gives, and the comparison would fail.
        l.Json = LeResultados(texto, [&](const TResults& r) { l.Promocoes.push_back(r.AsJson()); });
    } catch (const Exception& e) {
        // The exception skipped the assignment above. A failure of the format presupposes text
        // that parsed, so the flag is set to match PorDocumento.
        l.Json = true;
        l.Falha = e.what();
    }
    return l;
}

// Read one promotion at a time, an answer gives what its whole document gave: the same promotions,
// or the same failure, checked in the same order over the whole text, with no promotion handed on
// before it; text that is no JSON gives nothing.
TEST(ScannTechPromocao, ReadOnePromotionAtATimeAsFromTheWholeDocument) {
    struct {
        const char* Label;
        std::string Json;
        // Zero whenever the reading fails: two good promotions followed by a total of 1.5 count as
        // none.
        std::size_t Promocoes;
        // The whole message, including the value quoted as compact JSON. When an answer has
        // several faults, it shows which one is reported first. Left out, it means no failure.
        const char* Falha = "";
    } const cases[] = {
        {.Label = "the full answer", .Json = kAnswer, .Promocoes = 2},
        {.Label = "empty list", .Json = R"({"results":[],"total":0})", .Promocoes = 0},
        {.Label = "no results", .Json = R"({"total":3,"outro":{"results":[{"id":1}]}})", .Promocoes = 0},
        {.Label = "null results", .Json = R"({"results":null})", .Promocoes = 0},
        {.Label = "top-level array", .Json = R"([{"id":1},{"id":"abc"}])", .Promocoes = 0},
        {.Label = "top-level null", .Json = "null", .Promocoes = 0},
        {.Label = "top-level number",
         .Json = "42",
         .Promocoes = 0,
         .Falha = "The input value is not a valid Object"},
        {.Label = "not JSON", .Json = R"({"results":[{"id":1}])", .Promocoes = 0},
        {.Label = "no text", .Json = "", .Promocoes = 0},
        {.Label = "text after the document", .Json = R"({"results":[{"id":1}]} x)", .Promocoes = 0},
        {.Label = "nested keys named like the answer's",
         .Json = R"({"x":{"results":5,"total":"a"},"results":[{"id":1,"results":[1],"total":{}}],"total":1})",
         .Promocoes = 1},
        {.Label = "results met twice: the last counts",
         .Json = R"({"results":[{"id":"abc"},5],"total":1,"results":[{"id":2},{"id":3}]})",
         .Promocoes = 2},
        {.Label = "results met twice, the last one failing",
         .Json = R"({"results":[{"id":2}],"results":[{"id":"x"}]})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "id": "x")"},
        {.Label = "total met twice: the last counts",
         .Json = R"({"total":"a","results":[{"id":2}],"total":2})",
         .Promocoes = 1},
        {.Label = "a key met twice inside a promotion: the last value counts",
         .Json = R"({"results":[{"id":"abc","titulo":"a","id":4}]})",
         .Promocoes = 1},
        {.Label = "the last promotion failing",
         .Json = R"({"results":[{"id":1},{"id":2},{"id":3,"detalles":{"paga":1.5}}]})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "paga": 1.5)"},
        {.Label = "a later element that is no object wins over an earlier promotion's failure",
         .Json = R"({"results":[{"id":"abc"},{"id":2},[1,{"a":null}]]})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "results": [1,{"a":null}])"},
        {.Label = "results no array",
         .Json = R"({"results":{"id":1,"lista":[1.0,"é"]}})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "results": {"id":1,"lista":[1.0,"é"]})"},
        {.Label = "within a promotion, failures in the order its members are read",
         .Json = R"({"results":[{"vigenciaDesde":"ontem","id":"abc","autor":{"descripcion":[]}}]})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "descripcion": [])"},
        {.Label = "a promotion's failure wins over the total's",
         .Json = R"({"total":"x","results":[{"id":1},{"tipo":{}}]})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "tipo": {})"},
        {.Label = "a total written as a whole double",
         .Json = R"({"results":[{"id":1},{"id":2}],"total":1e3})",
         .Promocoes = 2},
        {.Label = "the total failing after every promotion read",
         .Json = R"({"results":[{"id":1},{"id":2}],"total":1.5})",
         .Promocoes = 0,
         .Falha = R"(Invalid value for "total": 1.5)"},
        {.Label = "the total failing", .Json = R"({"results":[{"id":1}],"total":[2]})", .Promocoes = 0,
         .Falha = R"(Invalid value for "total": [2])"},
        {.Label = "a number beyond a double", .Json = R"({"results":[{"id":1}],"x":1e999})", .Promocoes = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const TLeitura esperada = PorDocumento(c.Json);
        // The reading of the whole document is checked against the table first, so that the two
        // readings cannot agree on a wrong result unnoticed.
        EXPECT_EQ(esperada.Promocoes.size(), c.Promocoes);
        EXPECT_EQ(esperada.Falha, c.Falha);
        // Also compares the Json flag, which the table does not list.
        EXPECT_EQ(PorPromocao(c.Json), esperada);
    }
}

// The same over answers broken at random: values swapped for values of other types, characters
// dropped or added, members repeated.
TEST(ScannTechPromocao, ReadOnePromotionAtATimeAsFromTheWholeDocumentWhateverTheAnswer) {
    // A valid answer with three promotions, written without spaces or escaped quotes, which the
    // search for the end of a value below relies on.
    const std::string base = std::string(R"({"results":[)") + R"({"id":1,"titulo":"a","autor":{"descripcion":"b"},)"
                             R"("detalles":{"precio":1.5,"paga":2,"beneficios":{"items":[{"cantidad":1,)"
                             R"("articulos":[{"codigoBarras":"7","nombre":"n"}]}]}},"vigenciaDesde":"2024-01-01"},)" +
                             R"({"id":2,"limitePromocionesPorTicket":3,"descripcion":"d","tipo":"t",)"
                             R"("vigenciaHasta":"2024-01-02T00:00:00-03:00","detalles":{"condiciones":{"items":[]}}},)" +
                             R"({"id":3}],"total":3})";
    // A mix that some members accept and others refuse: 1e3 is a whole number written as a double,
    // and "12" a number within a string. The long number is beyond the signed 64-bit range.
    const char* const valores[] = {"null", "true", "0", "-7", "1.5", "1e3", "18446744073709551615", R"("")",
                                   R"("12")", R"("abc")", R"("2024-13-01")", "[]", R"([1,"x"])", "{}",
                                   R"({"id":9})", R"([{"id":8}])"};
    // The fixed seed gives the same answers on each run, so a failure can be repeated. Another
    // standard library may draw different ones, as the distribution's method is not prescribed.
    std::mt19937 aleatorio(20240301);
    // Draws from 0 to n - 1. n must not be zero, since n - 1 would wrap around to the largest
    // value.
    auto sorteia = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(aleatorio); };
    int semJson = 0, falhas = 0, lidas = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string texto = base;
        // One to three changes, applied one on top of another. The number is drawn once, in the
        // initialiser; in the condition it would be drawn again at each step.
        for (int m = 0, mudancas = 1 + static_cast<int>(sorteia(3)); m < mudancas; ++m) {
            // Three of the ten draws damage the text or repeat a member; the other seven swap a
            // value, which more often leaves valid JSON for the format checks to judge.
            switch (sorteia(10)) {
                case 0:  // a character dropped
                    texto.erase(sorteia(texto.size()), 1);
                    break;
                case 1:  // a character added
                    // The + 1 allows adding at the very end, after the closing brace. The literal
                    // holds exactly ten characters, matching the draw.
                    texto.insert(sorteia(texto.size() + 1), 1, "{}[],:\"0a "[sorteia(10)]);
                    break;
                case 2:  // a member repeated at the top
                    // Goes right after the opening brace, ahead of the original member, so in
                    // otherwise intact text the original is the last one met and counts.
                    texto.insert(1, std::string(sorteia(2) ? R"("results":)" : R"("total":)") +
                                        valores[sorteia(std::size(valores))] + ",");
                    break;
                default: {  // the value of a member swapped
                    std::vector<std::size_t> membros;
                    // Looks for a quote followed by a colon, the end of a key, and notes where its
                    // value begins. It searches plain text without parsing, so it also works after
                    // an earlier change broke the JSON.
                    for (std::size_t at = 0; (at = texto.find("\":", at)) != std::string::npos; ++at)
                        membros.push_back(at + 2);
                    // Leaves the switch with the text unchanged, as there is nothing to draw from.
                    if (membros.empty()) break;
                    const std::size_t inicio = membros[sorteia(membros.size())];
                    // To the end of that value: the next comma or closing bracket at its own depth.
                    std::size_t fim = inicio;
                    for (int nivel = 0; fim < texto.size(); ++fim) {
                        const char ch = texto[fim];
                        if (ch == '"') {
                            // Jumps over a quoted text whole, so commas and brackets inside it do
                            // not count.
                            fim = texto.find('"', fim + 1);
                            // With no closing quote, stops on the last character so that the
                            // loop's increment ends it. Incrementing npos would wrap to 0 and
                            // start again from the beginning.
                            if (fim == std::string::npos) fim = texto.size() - 1;
                        } else if (ch == '{' || ch == '[') {
                            ++nivel;
                        } else if ((ch == '}' || ch == ']') && nivel-- == 0) {
                            break;
                        } else if (ch == ',' && nivel == 0) {
                            break;
                        }
                    }
                    // When an earlier change left the value empty, the length is zero and this
                    // inserts instead of replacing.
                    texto.replace(inicio, fim - inicio, valores[sorteia(std::size(valores))]);
                }
            }
        }
        // Prints the altered answer with a failure, ready to be copied into the table above.
        SCOPED_TRACE(texto);
        const TLeitura esperada = PorDocumento(texto);
        // Each round adds one to exactly one of the three counters. They are taken from the
        // whole-document reading, so they describe the mix of answers drawn, whatever the other
        // reading does.
        semJson += !esperada.Json;
        falhas += !esperada.Falha.empty();
        lidas += esperada.Json && esperada.Falha.empty();
        // Stops at the first difference, since later rounds would mostly repeat it.
        ASSERT_EQ(PorPromocao(texto), esperada);
    }
    // Every kind of outcome came up often enough to count.
    EXPECT_GT(semJson, 100);
    EXPECT_GT(falhas, 100);
    EXPECT_GT(lidas, 100);
}

}  // namespace
}  // namespace quelvo::uScannTechPromocao

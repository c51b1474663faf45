#pragma once
// Scanntech's promotions answer, and the JSON of one promotion as it is stored for the points of
// sale. Member names are Scanntech's (Spanish); every member owns what it holds.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/DateTime.h"
#include "scanntech/uScannTechJson.h"

namespace quelvo::uScannTechPromocao {

struct TArticulos {
    std::string CodigoBarras;
    std::string Nombre;
};

struct TItems {
    std::vector<TArticulos> Articulos;
    int32_t Cantidad = 0;
};

// What the customer gets.
struct TBeneficios {
    std::vector<TItems> Items;
};

// What the customer must buy.
struct TCondiciones {
    std::vector<TItems> Items;
};

struct TAutor {
    std::string Descripcion;
};

// The promotion's mechanics.
struct TDetallesPromo {
    TBeneficios Beneficios;
    TCondiciones Condiciones;
    double Descuento = 0;
    int32_t Paga = 0;
    double Precio = 0;
};

// One promotion. A promotion whose "autor" or "detalles" is missing or null has them empty.
struct TResults {
    TAutor Autor;
    std::string Descripcion;
    TDetallesPromo Detalles;
    int32_t Id = 0;
    int32_t LimitePromocionesPorTicket = 0;
    std::string Tipo;
    std::string Titulo;
    TDateTime VigenciaDesde;  // UTC; zero: no date
    TDateTime VigenciaHasta;

    // The promotion as one compact JSON object, keys in Scanntech's order, dates in UTC ISO 8601
    // with milliseconds and "Z" ("" when there is none). ASCII only: the column that keeps it is
    // 8-bit, and \u escapes bring back to any JSON reader every character the text had.
    std::string AsJson() const;
    // The bar codes of the first item of the benefits (or of the conditions), each between single
    // quotes with quotes inside doubled, joined with ", "; empty when there is no item.
    std::string GetProdutosBeneficio() const;
    std::string GetProdutosCondicoes() const;
};

// The whole answer of one promotions query.
struct TPromocoes {
    std::vector<TResults> Results;
    int32_t Total = 0;

    // Reads the answer: keys not in the format are ignored, null gives the empty value, a value
    // that does not fit its member fails the whole read (quelvo::Exception). A top-level array or
    // null gives no promotions; any other top level fails with "The input value is not a valid
    // Object".
    void SetAsJson(std::string_view json);
    // The same reading, from a document already parsed (the response of the promotions query).
    void SetAsJson(const nlohmann::ordered_json& document);
};

// The answer text read as TPromocoes::SetAsJson reads it, by the same rules and with the same
// failures, without ever holding its whole document: the text is read through once to find any
// failure, and then again, each promotion of "results" built on its own and handed to `promocao`
// in order. An answer that fails hands on no promotion. Text that is not JSON hands on none either
// and gives false, as a response without JSON has nothing to read; any other text gives true.
bool LeResultados(std::string_view json, const std::function<void(const TResults&)>& promocao);

// Promotion dates follow the date rules shared by every Scanntech answer.
using uScannTechJson::ParseIsoDateTime;

}  // namespace quelvo::uScannTechPromocao

#include "scanntech/uScannTechPromocao.h"

#include <nlohmann/json.hpp>

#include "platform/Exception.h"
#include "platform/json/JsonWriter.h"

namespace quelvo::uScannTechPromocao {
namespace {

using namespace uScannTechJson;

std::vector<TItems> ReadItems(const TJson* holder) {
    std::vector<TItems> items;
    if (!holder) return items;
    const TJson* list = ReadObjectArray(*holder, "items");
    if (!list) return items;
    for (const TJson& i : *list) {
        TItems& item = items.emplace_back();
        if (const TJson* articulos = ReadObjectArray(i, "articulos"))
            for (const TJson& a : *articulos)
                item.Articulos.push_back({ReadText(a, "codigoBarras"), ReadText(a, "nombre")});
        item.Cantidad = ReadInteger(i, "cantidad");
    }
    return items;
}

TResults ReadResult(const TJson& r) {
    TResults result;
    if (const TJson* autor = ReadObject(r, "autor"))
        result.Autor.Descripcion = ReadText(*autor, "descripcion");
    result.Descripcion = ReadText(r, "descripcion");
    if (const TJson* d = ReadObject(r, "detalles")) {
        result.Detalles.Beneficios.Items = ReadItems(ReadObject(*d, "beneficios"));
        result.Detalles.Condiciones.Items = ReadItems(ReadObject(*d, "condiciones"));
        result.Detalles.Descuento = ReadDouble(*d, "descuento");
        result.Detalles.Paga = ReadInteger(*d, "paga");
        result.Detalles.Precio = ReadDouble(*d, "precio");
    }
    result.Id = ReadInteger(r, "id");
    result.LimitePromocionesPorTicket = ReadInteger(r, "limitePromocionesPorTicket");
    result.Tipo = ReadText(r, "tipo");
    result.Titulo = ReadText(r, "titulo");
    result.VigenciaDesde = ReadDate(r, "vigenciaDesde");
    result.VigenciaHasta = ReadDate(r, "vigenciaHasta");
    return result;
}

void WriteItems(json::TJsonWriter& w, const std::vector<TItems>& items) {
    w.BeginObject().Key("items").BeginArray();
    for (const TItems& item : items) {
        w.BeginObject().Key("articulos").BeginArray();
        for (const TArticulos& a : item.Articulos)
            w.BeginObject()
                .Key("codigoBarras")
                .String(a.CodigoBarras)
                .Key("nombre")
                .String(a.Nombre)
                .EndObject();
        w.EndArray().Key("cantidad").Integer(item.Cantidad).EndObject();
    }
    w.EndArray().EndObject();
}

std::string IsoUtc(TDateTime value) {
    return value.IsZero() ? std::string() : FormatDateTimeISOMs(value) + 'Z';
}

std::string QuotedBarcodes(const std::vector<TItems>& items) {
    std::string out;
    if (items.empty()) return out;
    for (const TArticulos& a : items.front().Articulos) {
        if (!out.empty()) out += ", ";
        out += '\'';
        for (char c : a.CodigoBarras) {
            if (c == '\'') out += '\'';
            out += c;
        }
        out += '\'';
    }
    return out;
}

}  // namespace

void TPromocoes::SetAsJson(std::string_view text) {
    SetAsJson(ParseJson(text));
}

void TPromocoes::SetAsJson(const TJson& document) {
    Results.clear();
    Total = 0;
    if (document.is_array() || document.is_null()) return;
    if (!document.is_object()) throw Exception("The input value is not a valid Object");
    std::vector<TResults> results;
    if (const TJson* list = ReadObjectArray(document, "results"))
        for (const TJson& r : *list) results.push_back(ReadResult(r));
    Total = ReadInteger(document, "total");
    Results = std::move(results);
}

std::string TResults::AsJson() const {
    json::TJsonWriter w(",", json::TJsonChars::Ascii);
    w.BeginObject();
    w.Key("autor").BeginObject().Key("descripcion").String(Autor.Descripcion).EndObject();
    w.Key("descripcion").String(Descripcion);
    w.Key("detalles").BeginObject();
    w.Key("beneficios");
    WriteItems(w, Detalles.Beneficios.Items);
    w.Key("condiciones");
    WriteItems(w, Detalles.Condiciones.Items);
    w.Key("descuento").Number(Detalles.Descuento);
    w.Key("paga").Integer(Detalles.Paga);
    w.Key("precio").Number(Detalles.Precio);
    w.EndObject();
    w.Key("id").Integer(Id);
    w.Key("limitePromocionesPorTicket").Integer(LimitePromocionesPorTicket);
    w.Key("tipo").String(Tipo);
    w.Key("titulo").String(Titulo);
    w.Key("vigenciaDesde").String(IsoUtc(VigenciaDesde));
    w.Key("vigenciaHasta").String(IsoUtc(VigenciaHasta));
    w.EndObject();
    return w.Take();
}

std::string TResults::GetProdutosBeneficio() const {
    return QuotedBarcodes(Detalles.Beneficios.Items);
}
std::string TResults::GetProdutosCondicoes() const {
    return QuotedBarcodes(Detalles.Condiciones.Items);
}

}  // namespace quelvo::uScannTechPromocao

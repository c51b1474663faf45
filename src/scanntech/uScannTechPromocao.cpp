#include "scanntech/uScannTechPromocao.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Exception.h"
#include "platform/json/JsonWriter.h"

namespace quelvo::uScannTechPromocao {
namespace {

using TJson = nlohmann::ordered_json;

[[noreturn]] void Invalid(std::string_view key, const TJson& value) {
    throw Exception("Invalid value for \"" + std::string(key) + "\": " + value.dump());
}

const TJson* Member(const TJson& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Numbers go into members by the member's type; numeric text is read as its number. Text such as
// "nan" or "inf" is no number JSON can hold, so the promotion could not be written again.
double ReadDouble(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        const std::string text = v->get<std::string>();
        double d;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(d))
            return d;
    }
    Invalid(key, *v);
}

int32_t ReadInteger(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return 0;
    if (v->is_number_integer()) {
        const int64_t n = v->get<int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
    } else if (v->is_number_float()) {
        const double d = v->get<double>();
        if (d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX) return static_cast<int32_t>(d);
    } else if (v->is_string()) {
        const std::string text = v->get<std::string>();
        int32_t n;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
    }
    Invalid(key, *v);
}

std::string ReadText(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return v->dump();
    Invalid(key, *v);
}

TDateTime ReadDate(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return {};
    if (!v->is_string()) Invalid(key, *v);
    return ParseIsoDateTime(v->get<std::string>());
}

// An object member: absent or null is empty; anything but an object fails.
const TJson* ReadObject(const TJson& object, std::string_view key) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) Invalid(key, *v);
    return v;
}

template <class F>
void ForEachElement(const TJson& object, std::string_view key, F&& f) {
    const TJson* v = Member(object, key);
    if (!v || v->is_null()) return;
    if (!v->is_array()) Invalid(key, *v);
    for (const TJson& element : *v) {
        if (!element.is_object()) Invalid(key, element);
        f(element);
    }
}

std::vector<TItems> ReadItems(const TJson* holder) {
    std::vector<TItems> items;
    if (!holder) return items;
    ForEachElement(*holder, "items", [&](const TJson& i) {
        TItems& item = items.emplace_back();
        ForEachElement(i, "articulos", [&](const TJson& a) {
            item.Articulos.push_back({ReadText(a, "codigoBarras"), ReadText(a, "nombre")});
        });
        item.Cantidad = ReadInteger(i, "cantidad");
    });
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

// Reads `digits` digits at `pos`; false when they are not there.
bool Digits(std::string_view s, std::size_t& pos, int digits, int& out) {
    if (pos + digits > s.size()) return false;
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += digits;
    return true;
}

bool Char(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

TDateTime ParseIsoDateTime(std::string_view text) {
    if (text.empty()) return {};
    auto fail = [&]() -> TDateTime { throw Exception("Invalid date-time \"" + std::string(text) + "\""); };
    std::size_t pos = 0;
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (!Digits(text, pos, 4, y) || !Char(text, pos, '-') || !Digits(text, pos, 2, mo) ||
        !Char(text, pos, '-') || !Digits(text, pos, 2, d))
        return fail();
    if (Char(text, pos, 'T') || Char(text, pos, ' ')) {
        if (!Digits(text, pos, 2, h) || !Char(text, pos, ':') || !Digits(text, pos, 2, mi)) return fail();
        if (Char(text, pos, ':') && !Digits(text, pos, 2, s)) return fail();
        if (Char(text, pos, '.')) {
            int scale = 100;
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return fail();
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                ms += (text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
        }
    }
    long long offsetMinutes = 0;
    if (pos < text.size()) {
        if (Char(text, pos, 'Z')) {
            // already UTC
        } else if (text[pos] == '+' || text[pos] == '-') {
            const int sign = text[pos++] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!Digits(text, pos, 2, oh)) return fail();
            if (Char(text, pos, ':')) {
                if (!Digits(text, pos, 2, om)) return fail();
            } else if (pos < text.size()) {
                if (!Digits(text, pos, 2, om)) return fail();
            }
            offsetMinutes = sign * (oh * 60 + om);
        }
        if (pos != text.size()) return fail();
    }
    TDateTime local;
    if (!TryEncodeDateTime(TDateTimeParts{y, mo, d, h, mi, s, ms}, local)) return fail();
    // Local time = UTC + offset, so UTC = local - offset.
    return IncMinute(local, -offsetMinutes);
}

void TPromocoes::SetAsJson(std::string_view text) {
    TJson document;
    try {
        document = TJson::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw Exception(e.what());
    }
    SetAsJson(document);
}

void TPromocoes::SetAsJson(const TJson& document) {
    Results.clear();
    Total = 0;
    if (document.is_array() || document.is_null()) return;
    if (!document.is_object()) throw Exception("The input value is not a valid Object");
    std::vector<TResults> results;
    ForEachElement(document, "results", [&](const TJson& r) { results.push_back(ReadResult(r)); });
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

/*
 * Reads promotions out of Scanntech's answer and writes one promotion back as JSON. SetAsJson
 * works on a whole parsed document, while LeResultados runs the parser over the text twice with a
 * TLeitura: the first run only looks for failures, the second hands promotions on. TLeitura
 * follows the parser's events, decides which values matter and lets TMontagem build those one at a
 * time. Both ways end in ReadResult, so a promotion is converted by the same code, and the order
 * of checks in SetAsJson and LeResultados must stay the same.
 */
#include "scanntech/uScannTechPromocao.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/Exception.h"
#include "platform/json/JsonWriter.h"

namespace quelvo::uScannTechPromocao {
namespace {

using namespace uScannTechJson;

// A null holder, an absent "items" and an empty array all give an empty list, so callers can pass
// ReadObject's result straight in.
std::vector<TItems> ReadItems(const TJson* holder) {
    std::vector<TItems> items;
    if (!holder) return items;
    const TJson* list = ReadObjectArray(*holder, "items");
    if (!list) return items;
    for (const TJson& i : *list) {
        // The reference holds only until the next emplace_back, so the item is filled in place
        // within its own turn. An item without "articulos" is still kept, with no articles.
        TItems& item = items.emplace_back();
        if (const TJson* articulos = ReadObjectArray(i, "articulos"))
            for (const TJson& a : *articulos)
                item.Articulos.push_back({ReadText(a, "codigoBarras"), ReadText(a, "nombre")});
        item.Cantidad = ReadInteger(i, "cantidad");
    }
    return items;
}

// The order of the reads decides which failure is reported when a promotion has several bad
// members: a bad "descuento" is raised before a bad "id".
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

// An empty list still writes {"items":[]}, so the object is present in the output even when the
// answer lacked it.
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
    // Only the first item counts. With the codes 789 and 4'5 the result is '789', '4''5'.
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

// ---------------------------------------------------------- the answer read one promotion at a time

// One value's document built from the parser's events as the whole-document parse builds it: a
// key met twice keeps its first place and takes the last value.
class TMontagem {
public:
    bool Ativa() const { return FAtiva; }
    TJson& Documento() { return FDocumento; }

    // Must come before the first Valor or Abre of a value, as it drops the last document and the
    // pointers into it.
    void Inicia() {
        FDocumento = TJson();
        FAbertos.clear();
        FMembro = nullptr;
        FAtiva = true;
    }
    // True when the value completes the document.
    bool Valor(TJson&& valor) {
        // Nothing open means the value is a scalar standing alone, so it is the whole document.
        if (FAbertos.empty()) {
            FDocumento = std::move(valor);
            FAtiva = false;
            return true;
        }
        Coloca(std::move(valor));
        return false;
    }
    void Abre(TJson::value_t tipo) {
        // Coloca runs before the push, so it still sees the parent as innermost. The stored
        // pointers stay good because a parent gets no new element while its child is open; adding
        // one could move the children in memory.
        FAbertos.push_back(FAbertos.empty() ? &(FDocumento = TJson(tipo)) : Coloca(TJson(tipo)));
    }
    // The library's operator[] adds the member as null or finds the existing one, which is how a
    // repeated key keeps its first place. Adding a key may move its siblings, so the pointer
    // serves only the value that follows.
    void Chave(const std::string& chave) { FMembro = &(*FAbertos.back())[chave]; }
    // True when the closed array or object completes the document.
    bool Fecha() {
        FAbertos.pop_back();
        // The document itself is left untouched here, so it can be read after the last close and
        // until the next Inicia.
        FAtiva = !FAbertos.empty();
        return !FAtiva;
    }

private:
    // Puts a value into the innermost open container and returns where it now lives. After a
    // nested object closes, FMembro still points inside it, but JSON has a key before each object
    // value, and arrays do not use it.
    TJson* Coloca(TJson&& valor) {
        TJson& dono = *FAbertos.back();
        if (dono.is_array()) {
            dono.push_back(std::move(valor));
            return &dono.back();
        }
        *FMembro = std::move(valor);
        return FMembro;
    }

    TJson FDocumento;
    std::vector<TJson*> FAbertos;  // the arrays and objects open, outermost first
    TJson* FMembro = nullptr;      // of the innermost object, the member of the last key
    bool FAtiva = false;
};

// The parser's events for one reading of the answer. Only what the reading needs is built, one
// value at a time: each promotion, a "total", and what makes "results" fail; anything else is
// passed over. Verifying (no `entrega`), it keeps what SetAsJson would fail with, in the order
// SetAsJson checks; delivering, it reads each promotion of the `alvo`-th "results" (the one a
// document keeps when the key comes more than once) and hands it on.
class TLeitura {
public:
    using TEntrega = std::function<void(const TResults&)>;

    enum class TTopo { Nenhum, Objeto, SemPromocoes, Outro };

    // The function is kept by pointer, so it must outlive the reading.
    TLeitura(const TEntrega* entrega = nullptr, int alvo = 0) : FEntrega(entrega), FAlvo(alvo) {}

    TTopo Topo = TTopo::Nenhum;
    int Listas = 0;  // "results" members met
    // Of the last "results": its failure (not an array of objects), the first promotion's that
    // cannot be read, and the number of promotions.
    std::exception_ptr ErroLista, ErroPromocao;
    std::size_t Promocoes = 0;
    // An object and not a bare value, so that ReadInteger can look up "total" in it and fail with
    // the same message as on the full document.
    TJson Total = TJson::object();  // "total", as the document keeps it

    bool null() {
        return Escalar(TJson::value_t::null, [] { return TJson(); });
    }
    bool boolean(bool v) {
        return Escalar(TJson::value_t::boolean, [v] { return TJson(v); });
    }
    bool number_integer(TJson::number_integer_t v) {
        return Escalar(TJson::value_t::number_integer, [v] { return TJson(v); });
    }
    bool number_unsigned(TJson::number_unsigned_t v) {
        return Escalar(TJson::value_t::number_unsigned, [v] { return TJson(v); });
    }
    bool number_float(TJson::number_float_t v, const std::string&) {
        return Escalar(TJson::value_t::number_float, [v] { return TJson(v); });
    }
    bool string(std::string& v) {
        return Escalar(TJson::value_t::string, [&v] { return TJson(v); });
    }
    bool binary(TJson::binary_t& v) {
        return Escalar(TJson::value_t::binary, [&v] { return TJson(v); });
    }
    bool start_object(std::size_t) { return Abre(TJson::value_t::object); }
    bool start_array(std::size_t) { return Abre(TJson::value_t::array); }
    bool end_object() { return Fecha(); }
    bool end_array() { return Fecha(); }
    bool key(std::string& chave) {
        // Keys inside a value passed over must not touch FChave or the document being built.
        if (FPassando > 0) return true;
        if (FMontagem.Ativa()) {
            FMontagem.Chave(chave);
        } else {
            // Outside any value built or passed over, keys are the top object's.
            FChave = chave == "results" ? TChave::Resultados : chave == "total" ? TChave::Total : TChave::Outra;
        }
        return true;
    }
    // Returning false stops the parser and makes sax_parse return false, which LeResultados passes
    // on as text that is not JSON.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class TAcao { Passa, Entra, Monta };
    enum class TChave { Resultados, Total, Outra };
    enum class TDestino { Lista, Total, Promocao };

    // What to do with a value of `tipo` that starts where the reading stands.
    TAcao Decide(TJson::value_t tipo) {
        const bool objeto = tipo == TJson::value_t::object;
        if (FNivel == 0) {
            Topo = objeto ? TTopo::Objeto
                   : tipo == TJson::value_t::array || tipo == TJson::value_t::null ? TTopo::SemPromocoes
                                                                                   : TTopo::Outro;
            return objeto ? TAcao::Entra : TAcao::Passa;
        }
        if (FNivel == 1) {
            if (FChave == TChave::Total) {
                FDestino = TDestino::Total;
                // Verification has already checked "total", so delivery skips it.
                return FEntrega ? TAcao::Passa : TAcao::Monta;
            }
            if (FChave != TChave::Resultados) return TAcao::Passa;
            ++Listas;
            // A repeated "results" replaces the one before, so its errors and count are forgotten.
            // A broken first list followed by a good second one passes, with Listas at 2.
            ErroLista = ErroPromocao = nullptr;
            Promocoes = 0;
            if (tipo == TJson::value_t::array) return TAcao::Entra;
            FDestino = TDestino::Lista;
            // A null "results" means no promotions and is no failure. Another non-array is built
            // whole, because the error message quotes the value.
            return tipo == TJson::value_t::null || FEntrega ? TAcao::Passa : TAcao::Monta;
        }
        // An element of "results".
        if (objeto) {
            ++Promocoes;
            FDestino = TDestino::Promocao;
            // Verifying, one failure is enough, so later promotions are counted but not built.
            // Delivering, with `alvo` 2, the elements met while Listas is 1 are passed over.
            const bool monta = FEntrega ? Listas == FAlvo : !ErroLista && !ErroPromocao;
            return monta ? TAcao::Monta : TAcao::Passa;
        }
        FDestino = TDestino::Lista;
        // An element that is not an object is built just to raise its error, and only the first
        // one counts.
        return FEntrega || ErroLista ? TAcao::Passa : TAcao::Monta;
    }

    // The value built is complete.
    void Montado() {
        TJson& valor = FMontagem.Documento();
        switch (FDestino) {
            case TDestino::Total:
                // A later "total" overwrites an earlier one, as in a whole document.
                Total["total"] = std::move(valor);
                break;
            case TDestino::Lista:
                // FNivel tells the two cases apart: at 1 the value is "results" itself, at 2 it is
                // one element of the list.
                Guarda(ErroLista, [&] {
                    if (FNivel == 1)
                        CheckObjectArray(valor, "results");
                    else
                        CheckObjectElement(valor, "results");
                });
                break;
            case TDestino::Promocao:
                // Delivery is not wrapped in Guarda, so an exception from the receiver leaves
                // through the parser and ends the reading.
                if (FEntrega)
                    (*FEntrega)(ReadResult(valor));
                else
                    Guarda(ErroPromocao, [&] { ReadResult(valor); });
                break;
        }
    }

    template <class F>
    static void Guarda(std::exception_ptr& erro, F&& leitura) {
        // The exception is kept and not thrown, because a later "results" may cancel it, and text
        // that turns out not to be JSON must give false.
        try {
            leitura();
        } catch (...) {
            erro = std::current_exception();
        }
    }

    template <class F>
    bool Escalar(TJson::value_t tipo, F&& valor) {
        // `valor` is called only when the value is kept, so strings passed over are not copied.
        if (FPassando > 0) return true;
        if (FMontagem.Ativa()) {
            if (FMontagem.Valor(valor())) Montado();
        } else if (Decide(tipo) == TAcao::Monta) {
            FMontagem.Inicia();
            // With nothing open, a scalar completes its document at once, so the result needs no
            // test.
            FMontagem.Valor(valor());
            Montado();
        }
        return true;
    }

    bool Abre(TJson::value_t tipo) {
        // Abre and Fecha test the same states in the same order, so each close undoes its own
        // open. For {"results":[{"id":7}]} FNivel goes 0, 1, 2; the inner object is built and read
        // at its closing brace; then FNivel returns to 1 and 0.
        if (FPassando > 0) {
            ++FPassando;
        } else if (FMontagem.Ativa()) {
            FMontagem.Abre(tipo);
        } else {
            switch (Decide(tipo)) {
                case TAcao::Passa:
                    // Counts this container itself; nested ones add to it, and the reading resumes
                    // when the count is back at 0.
                    FPassando = 1;
                    break;
                case TAcao::Entra:
                    ++FNivel;
                    break;
                case TAcao::Monta:
                    FMontagem.Inicia();
                    FMontagem.Abre(tipo);
                    break;
            }
        }
        return true;
    }

    bool Fecha() {
        if (FPassando > 0) {
            --FPassando;
        } else if (FMontagem.Ativa()) {
            if (FMontagem.Fecha()) Montado();
        } else {
            --FNivel;  // the end of the top object or of "results"
        }
        return true;
    }

    const TEntrega* FEntrega;
    int FAlvo;
    int FNivel = 0;     // 1 inside the top object, 2 inside "results"
    int FPassando = 0;  // arrays and objects open inside a value passed over
    TChave FChave = TChave::Outra;
    // Set by Decide when a value starts and used by Montado when it ends. One field is enough, as
    // values are built one at a time.
    TDestino FDestino = TDestino::Promocao;
    TMontagem FMontagem;
};

}  // namespace

bool LeResultados(std::string_view json, const std::function<void(const TResults&)>& promocao) {
    TLeitura verifica;
    if (!TJson::sax_parse(json, &verifica)) return false;
    if (verifica.Topo == TLeitura::TTopo::SemPromocoes) return true;
    if (verifica.Topo != TLeitura::TTopo::Objeto) throw Exception("The input value is not a valid Object");
    // A bad element outranks a bad promotion even when it comes later in the text, since SetAsJson
    // checks the whole list before reading any promotion; "total" comes last.
    if (verifica.ErroLista) std::rethrow_exception(verifica.ErroLista);
    if (verifica.ErroPromocao) std::rethrow_exception(verifica.ErroPromocao);
    // Called only for the exception it may raise; the number is dropped.
    ReadInteger(verifica.Total, "total");
    if (verifica.Promocoes == 0) return true;
    // Listas now holds the position of the last "results", the one whose promotions count.
    TLeitura entrega(&promocao, verifica.Listas);
    TJson::sax_parse(json, &entrega);
    return true;
}

void TPromocoes::SetAsJson(std::string_view text) {
    // The parse comes first, so text that is not JSON throws with Results and Total still as they
    // were.
    SetAsJson(ParseJson(text));
}

void TPromocoes::SetAsJson(const TJson& document) {
    Results.clear();
    Total = 0;
    if (document.is_array() || document.is_null()) return;
    if (!document.is_object()) throw Exception("The input value is not a valid Object");
    // Filled aside and moved in only after "total" was read too, so a failure anywhere leaves
    // Results empty and Total 0.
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

#include "scanntech/uScannTechVenda.h"

#include <cstdlib>

#include "platform/json/JsonWriter.h"
#include "platform/sys/Clock.h"

namespace quelvo::uScannTechVenda {
namespace {

// The two forms of the message: as serialised, and as posted.
enum class TForma { Serializada, Envio };

void Texto(json::TJsonWriter& w, TForma forma, const char* nome, const std::string& valor) {
    w.Key(nome);
    if (valor.empty() && forma == TForma::Envio)
        w.Null();
    else
        w.String(valor);
}

void Data(json::TJsonWriter& w, TForma forma, const char* nome, TDateTime valor) {
    if (valor.IsZero()) return Texto(w, forma, nome, {});
    const std::string zona =
        forma == TForma::Envio ? FormataDeslocamento(LocalUtcOffsetMinutes(valor)) : std::string("Z");
    w.Key(nome).String(FormatDateTimeISOMs(valor) + zona);
}

std::string Escreve(const TVenda& v, TForma forma) {
    // Escapes keep the text ASCII, whole for peers that read it as 8-bit.
    json::TJsonWriter w(",", json::TJsonChars::Ascii);
    w.BeginObject();
    w.Key("total").Number(v.Total);
    Texto(w, forma, "codigoMoneda", v.CodigoMoneda);
    w.Key("cotizacion").Number(v.Cotizacion);
    Data(w, forma, "fecha", v.Fecha);
    Texto(w, forma, "documentoCliente", v.DocumentoCliente);
    w.Key("descuentoTotal").Number(v.DescuentoTotal);
    w.Key("recargoTotal").Number(v.RecargoTotal);
    w.Key("cancelacion").Boolean(v.Cancelacion);
    Texto(w, forma, "numero", v.Numero);
    w.Key("codigoCanalVenta").Integer(v.CodigoCanalVenta);

    w.Key("pagos").BeginArray();
    for (const TPagos& p : v.Pagos) {
        w.BeginObject();
        w.Key("codigoTipoPago").Integer(p.CodigoTipoPago);
        Texto(w, forma, "codigoMoneda", p.CodigoMoneda);
        w.Key("importe").Number(p.Importe);
        w.Key("cotizacion").Number(p.Cotizacion);
        Texto(w, forma, "documentoCliente", p.DocumentoCliente);
        Texto(w, forma, "bin", p.Bin);
        Texto(w, forma, "ultimosDigitosTarjeta", p.UltimosDigitosTarjeta);
        Texto(w, forma, "numeroAutorizacion", p.NumeroAutorizacion);
        Texto(w, forma, "codigoTarjeta", p.CodigoTarjeta);
        w.EndObject();
    }
    w.EndArray();

    w.Key("detalles").BeginArray();
    for (const TProduto& d : v.Detalles) {
        w.BeginObject();
        Texto(w, forma, "codigoArticulo", d.CodigoArticulo);
        Texto(w, forma, "codigoBarras", d.CodigoBarras);
        Texto(w, forma, "descripcionArticulo", d.DescripcionArticulo);
        w.Key("cantidad").Number(d.Cantidad);
        w.Key("importeUnitario").Number(d.ImporteUnitario);
        w.Key("importe").Number(d.Importe);
        w.Key("descuento").Number(d.Descuento);
        w.Key("recargo").Number(d.Recargo);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Take();
}

}  // namespace

std::string TVenda::GetAsJson() const {
    return Escreve(*this, TForma::Serializada);
}

std::string TVenda::GetJsonEnvio() const {
    return Escreve(*this, TForma::Envio);
}

int32_t TipoPagoScanntech(std::string_view nomePagamento) {
    struct TTipo {
        std::string_view Nome;
        int32_t Codigo;
    };
    static constexpr TTipo kTipos[] = {
        {"Dinheiro", 9},          {"Cheque", 11},        {"Cartão de Crédito", 10}, {"Cartão de Débito", 13},
        {"Vale Alimentação", 12}, {"Vale Refeição", 12}, {"Vale Presente", 12},     {"Vale Combustível", 12},
    };
    for (const TTipo& t : kTipos)
        if (t.Nome == nomePagamento) return t.Codigo;
    return 9;
}

std::string FormataDeslocamento(int minutes) {
    const int total = std::abs(minutes);
    char text[8];
    text[0] = minutes < 0 ? '-' : '+';
    text[1] = static_cast<char>('0' + total / 600 % 10);
    text[2] = static_cast<char>('0' + total / 60 % 10);
    text[3] = static_cast<char>('0' + total % 60 / 10);
    text[4] = static_cast<char>('0' + total % 10);
    return std::string(text, 5);
}

}  // namespace quelvo::uScannTechVenda

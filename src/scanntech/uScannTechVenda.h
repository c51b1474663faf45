#pragma once
// The sale message Scanntech receives for every issued NFC-e and for its cancellation. Member
// names are Scanntech's (Spanish); the records are declared in the order of the JSON members.
// Not the suite's sale entity (quelvo::TVenda): this one is what goes on the wire.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace quelvo::uScannTechVenda {

// Brazilian real, ISO 4217 numeric.
inline constexpr const char* kCodigoMonedaReal = "986";

// One payment.
struct TPagos {
    int32_t CodigoTipoPago = 0;
    std::string CodigoMoneda = kCodigoMonedaReal;
    double Importe = 0;  // net of change
    double Cotizacion = 1;
    std::string DocumentoCliente;
    std::string Bin;
    std::string UltimosDigitosTarjeta;
    std::string NumeroAutorizacion;
    std::string CodigoTarjeta;
};

// One item.
struct TProduto {
    std::string CodigoArticulo;
    std::string CodigoBarras;
    std::string DescripcionArticulo;
    double Cantidad = 0;
    double ImporteUnitario = 0;  // before the item's own discount and surcharge
    double Importe = 0;          // after every discount and surcharge, freight included
    double Descuento = 0;
    double Recargo = 0;
};

class TVenda {
public:
    double Total = 0;
    std::string CodigoMoneda = kCodigoMonedaReal;
    double Cotizacion = 1;
    TDateTime Fecha;  // local date and time of the sale; zero: none
    std::string DocumentoCliente;
    double DescuentoTotal = 0;
    double RecargoTotal = 0;
    bool Cancelacion = false;
    std::string Numero;  // the NFC-e number; "-" before it for a cancellation
    int32_t CodigoCanalVenta = 1;
    std::vector<TPagos> Pagos;
    std::vector<TProduto> Detalles;

    // The message as the serialiser writes it: every member present, empty strings as "",
    // "fecha" as the local clock value followed by "Z" ("" when zero).
    std::string GetAsJson() const;
    // The text posted to Scanntech: GetAsJson with every empty string member sent as null and
    // "fecha" carrying the offset of the local time zone at that time ("-0300" in Brasília time)
    // instead of "Z", so it names the right instant wherever the store is. Only "fecha" changes:
    // a text member that happens to end in ".000Z" is sent as it is.
    std::string GetJsonEnvio() const;
};

// Scanntech's payment type for the suite's payment form name, compared exactly (case and accents
// count); 9 (cash) for any other name.
int32_t TipoPagoScanntech(std::string_view nomePagamento);

// "-0300" for minutes = -180: the offset as ISO 8601 writes it without a colon.
std::string FormataDeslocamento(int minutes);

}  // namespace quelvo::uScannTechVenda

/*
 * Builds the closing's JSON text in one pass over a local writer, leaving the record unchanged.
 * Members go out in a fixed, alphabetical order, and DateOf drops the time of day before
 * formatting.
 */
#include "scanntech/uScannTechFechamento.h"

#include "platform/json/JsonWriter.h"

namespace quelvo::uScannTechFechamento {

std::string TFechamento::GetAsJson() const {
    json::TJsonWriter w;
    w.BeginObject();
    w.Key("cantidadCancelaciones").Integer(QtdCancelamento);
    w.Key("cantidadMovimientos").Integer(QtdVendas);
    w.Key("fechaVentas")
        .String(DataMovimento.IsZero() ? std::string() : FormatDateTimeISOMs(DateOf(DataMovimento)) + 'Z');
    w.Key("montoCancelaciones").Number(TotalCancelamento);
    w.Key("montoVentaLiquida").Number(TotalVenda);
    w.EndObject();
    return w.Take();
}

}  // namespace quelvo::uScannTechFechamento

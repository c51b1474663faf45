// The sale and closing messages as Scanntech receives them, to the byte.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "TimeZone.h"
#include "scanntech/uScannTechFechamento.h"
#include "scanntech/uScannTechVenda.h"

namespace quelvo {
namespace {

using test::TTimeZone;
using uScannTechFechamento::TFechamento;
using uScannTechVenda::TPagos;
using uScannTechVenda::TProduto;
using uScannTechVenda::TVenda;

// One item sold for 100 with a 20 reais discount, paid in cash.
TVenda VendaExemplo() {
    // The amounts agree with each other: one unit at 100 less a discount of 20 gives 80, which is
    // the item's Importe, the payment and the Total. Keep them in step when changing one, and
    // change the expected text below as well.
    TVenda v;
    v.Total = 80;
    // A clock time without a zone. The offset is added when the message is written, from the zone
    // then in force.
    v.Fecha = EncodeDateTime(2022, 6, 25, 9, 53, 59);
    v.DescuentoTotal = 20;
    v.Numero = "1";
    TPagos& p = v.Pagos.emplace_back();
    p.CodigoTipoPago = uScannTechVenda::TipoPagoScanntech("Dinheiro");
    p.Importe = 80;
    TProduto& d = v.Detalles.emplace_back();
    d.CodigoArticulo = "1";
    d.CodigoBarras = "1";
    d.DescripcionArticulo = "PRODUTO TRIBUTADO";
    d.Cantidad = 1;
    d.ImporteUnitario = 100;
    d.Importe = 80;
    d.Descuento = 20;
    return v;
}

// Member order, spacing and the choice between null and "" all count, because the text is compared
// whole. The currency code, cotizacion and codigoCanalVenta are not set in the example sale and
// come from the defaults of the sale types. The offset -0300 holds while a test runs in the Sao
// Paulo zone.
const std::string kVendaEnviada =
    R"({"total":80,"codigoMoneda":"986","cotizacion":1,"fecha":"2022-06-25T09:53:59.000-0300",)"
    R"("documentoCliente":null,"descuentoTotal":20,"recargoTotal":0,"cancelacion":false,"numero":"1",)"
    R"("codigoCanalVenta":1,"pagos":[{"codigoTipoPago":9,"codigoMoneda":"986","importe":80,"cotizacion":1,)"
    R"("documentoCliente":null,"bin":null,"ultimosDigitosTarjeta":null,"numeroAutorizacion":null,)"
    R"("codigoTarjeta":null}],"detalles":[{"codigoArticulo":"1","codigoBarras":"1",)"
    R"("descripcionArticulo":"PRODUTO TRIBUTADO","cantidad":1,"importeUnitario":100,"importe":80,)"
    R"("descuento":20,"recargo":0}]})";

std::string Substitui(std::string text, const std::string& de, const std::string& para) {
    // Replaces the first occurrence only. A text that is not found fails the test and comes back
    // unchanged, since calling replace at npos would throw and hide the message.
    const std::size_t at = text.find(de);
    EXPECT_NE(at, std::string::npos) << de;
    if (at != std::string::npos) text.replace(at, de.size(), para);
    return text;
}

TEST(ScannTechVenda, ExampleSaleAndItsCancellationArePostedByteForByte) {
    // Kept in a named variable until the end of the test, because fecha is written with the offset
    // of the zone in force.
    const TTimeZone zone("America/Sao_Paulo");
    TVenda venda = VendaExemplo();
    EXPECT_EQ(venda.GetJsonEnvio(), kVendaEnviada);

    // A cancellation differs from its sale in two members, the flag and the minus sign in numero,
    // both set by the caller. The amounts stay positive.
    venda.Cancelacion = true;
    venda.Numero = "-1";
    const std::string cancelamento =
        Substitui(Substitui(kVendaEnviada, R"("cancelacion":false)", R"("cancelacion":true)"),
                  R"("numero":"1")", R"("numero":"-1")");
    EXPECT_EQ(venda.GetJsonEnvio(), cancelamento);
}

TEST(ScannTechVenda, SerialisedFormKeepsEmptyStringsAndTheLetterZ) {
    // This zone is not the one of the expected text, so a serialised form that used the zone would
    // show an offset in place of the Z.
    const TTimeZone zone("America/Manaus");
    std::string todos = Substitui(kVendaEnviada, "09:53:59.000-0300", "09:53:59.000Z");
    // Turns each null member into an empty text. The five characters of :null give way to a colon
    // and two quotes, which cannot match again, so the loop ends.
    for (std::size_t at; (at = todos.find(":null")) != std::string::npos;) todos.replace(at, 5, ":\"\"");
    EXPECT_EQ(VendaExemplo().GetAsJson(), todos);
}

TEST(ScannTechVenda, NumbersInGeneralFormWithFifteenSignificantDigits) {
    struct Case {
        double Value;
        const char* Text;
    } cases[] = {
        {.Value = 0, .Text = "0"},
        {.Value = -0.0, .Text = "0"},
        {.Value = 1, .Text = "1"},
        {.Value = 80.0, .Text = "80"},
        {.Value = 0.1, .Text = "0.1"},
        {.Value = 12.5, .Text = "12.5"},
        {.Value = 1234.5, .Text = "1234.5"},
        {.Value = 0.30000000000000004, .Text = "0.3"},
        {.Value = 1.0 / 3, .Text = "0.333333333333333"},
        {.Value = 2.675, .Text = "2.675"},
        {.Value = 999999999999999.0, .Text = "999999999999999"},
        {.Value = 1e15, .Text = "1E15"},
        {.Value = 123456789012345678.0, .Text = "1.23456789012346E17"},
        {.Value = 0.0001, .Text = "0.0001"},
        {.Value = 1.5e-7, .Text = "1.5E-7"},
        {.Value = -12.5, .Text = "-12.5"},
        {.Value = -0.01, .Text = "-0.01"},
        {.Value = -1e15, .Text = "-1E15"},
    };
    // Values are rounded to 15 significant digits: 0.30000000000000004 becomes 0.3, and
    // 123456789012345678 becomes 1.23456789012346E17. A number of 15 whole digits is still written
    // in full, while 1e15 needs a sixteenth and goes to exponent form, with no plus sign. Negative
    // zero loses its sign.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TVenda v;
        // The same value goes into the sale's total, an item and the closing, so that the three
        // places are held to one number form.
        v.Total = c.Value;
        TProduto& d = v.Detalles.emplace_back();
        d.Importe = c.Value;
        TFechamento f;
        f.TotalVenda = c.Value;
        const std::string venda = v.GetJsonEnvio();
        const std::string fechamento = f.GetAsJson();
        // The total is the first member, and its number holds no comma, so the text up to the
        // first comma is the whole member.
        EXPECT_EQ(venda.substr(0, venda.find(',')), std::string(R"({"total":)") + c.Text);
        // The comma after the number pins its end; without it, an expected 1 would also match
        // 12.5.
        EXPECT_NE(venda.find(std::string(R"("importe":)") + c.Text + ","), std::string::npos) << venda;
        // This member closes the object, so a brace marks the end of the number here.
        EXPECT_NE(fechamento.find(std::string(R"("montoVentaLiquida":)") + c.Text + "}"), std::string::npos)
            << fechamento;
        // What is written reads back as the value to 15 digits, in any JSON reader.
        const double lido = nlohmann::json::parse(venda)["total"].get<double>();
        // Rounding to 15 digits moves a value by at most 5 parts in 1e15, within this tolerance.
        // For zero the tolerance is zero and the match must be exact.
        EXPECT_NEAR(lido, c.Value, std::abs(c.Value) * 1e-14);
    }
}

TEST(ScannTechVenda, PostedTextSendsEmptyStringsAsNullAndChangesNothingElse) {
    const TTimeZone zone("America/Sao_Paulo");
    TVenda v = VendaExemplo();
    v.Fecha = TDateTime();
    v.DocumentoCliente = "";
    // Texts that look like what the corrections look for stay as they are.
    v.Detalles[0].DescripcionArticulo = "CAIXA 1.000Z";
    // The description above ends like the milliseconds and Z of a serialised date, and this code
    // holds a colon with two quotes, as an empty member does. Replacing text blindly in the
    // finished JSON would damage both.
    v.Detalles[0].CodigoBarras = R"(":"")";
    v.Pagos[0].Bin = "412345";
    // Copies the item after its odd texts were set, so the second one carries the same barcode and
    // only its description changes.
    v.Detalles.push_back(v.Detalles[0]);
    v.Detalles[1].DescripcionArticulo = "AÇÚCAR €";

    // The ordered form keeps members as they stand in the text, so the comparison at the end
    // covers their order too.
    const nlohmann::ordered_json enviado = nlohmann::ordered_json::parse(v.GetJsonEnvio());
    const nlohmann::ordered_json serializado = nlohmann::ordered_json::parse(v.GetAsJson());
    EXPECT_TRUE(enviado["fecha"].is_null()) << "a zero fecha is \"\", sent as null";
    EXPECT_EQ(serializado["fecha"], "");
    EXPECT_TRUE(enviado["documentoCliente"].is_null());
    EXPECT_EQ(serializado["documentoCliente"], "");
    EXPECT_EQ(enviado["pagos"][0]["bin"], "412345");
    for (const char* vazio :
         {"documentoCliente", "ultimosDigitosTarjeta", "numeroAutorizacion", "codigoTarjeta"})
        EXPECT_TRUE(enviado["pagos"][0][vazio].is_null()) << vazio;
    EXPECT_EQ(enviado["detalles"][0]["descripcionArticulo"], "CAIXA 1.000Z");
    EXPECT_EQ(enviado["detalles"][0]["codigoBarras"], R"(":"")");
    EXPECT_EQ(enviado["detalles"][1]["descripcionArticulo"], "AÇÚCAR €");
    // Characters beyond ASCII travel as escapes, so 8-bit readers get them whole.
    EXPECT_NE(v.GetJsonEnvio().find(R"(A\u00c7\u00daCAR \u20ac)"), std::string::npos);

    // Apart from the empty strings, both forms hold the same members with the same values.
    nlohmann::ordered_json semNulos = enviado;
    // The members asserted as null above are put back to "" by hand. If the posted form differed
    // in anything else, the comparison below would fail.
    semNulos["fecha"] = "";
    semNulos["documentoCliente"] = "";
    for (const char* vazio :
         {"documentoCliente", "ultimosDigitosTarjeta", "numeroAutorizacion", "codigoTarjeta"})
        semNulos["pagos"][0][vazio] = "";
    EXPECT_EQ(semNulos, serializado);
}

TEST(ScannTechVenda, FechaCarriesTheOffsetOfTheStoresTimeZone) {
    struct Case {
        const char* Zone;
        TDateTime Fecha;
        const char* Enviada;
    } cases[] = {
        {.Zone = "America/Sao_Paulo",
         .Fecha = EncodeDateTime(2022, 6, 25, 9, 53, 59),
         .Enviada = "2022-06-25T09:53:59.000-0300"},
        {.Zone = "America/Manaus",
         .Fecha = EncodeDateTime(2022, 6, 25, 9, 53, 59),
         .Enviada = "2022-06-25T09:53:59.000-0400"},
        {.Zone = "America/Sao_Paulo",
         .Fecha = EncodeDateTime(2024, 12, 31, 23, 59, 59),
         .Enviada = "2024-12-31T23:59:59.000-0300"},
        {.Zone = "America/Manaus",
         .Fecha = EncodeDateTime(2024, 1, 1, 0, 0, 0),
         .Enviada = "2024-01-01T00:00:00.000-0400"},
        // A time of day alone, as when the sale has no date.
        {.Zone = "America/Sao_Paulo",
         .Fecha = EncodeDateTime(1899, 12, 30, 10, 15, 0),
         .Enviada = "1899-12-30T10:15:00.000-0300"},
        {.Zone = "America/Manaus",
         .Fecha = EncodeDateTime(1899, 12, 30, 10, 15, 0),
         .Enviada = "1899-12-30T10:15:00.000-0400"},
    };
    // The clock digits do not change, only the suffix does. The 1899 rows need care: the time zone
    // database gives Brazil local mean time before 1914, -3:06:28 for Sao Paulo, yet the expected
    // suffix is the whole-hour standard offset.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.Enviada);
        // Created inside the loop, so each case has its zone for its own turn only.
        const TTimeZone zone(c.Zone);
        TVenda v = VendaExemplo();
        v.Fecha = c.Fecha;
        EXPECT_EQ(nlohmann::json::parse(v.GetJsonEnvio())["fecha"], c.Enviada);
        // The serialised form is the clock value, whatever the zone.
        EXPECT_EQ(nlohmann::json::parse(v.GetAsJson())["fecha"], std::string(c.Enviada).substr(0, 23) + "Z");
    }
}

TEST(ScannTechVenda, OffsetIsWrittenAsSignHoursMinutes) {
    struct Case {
        int Minutes;
        const char* Text;
    } cases[] = {{.Minutes = -180, .Text = "-0300"}, {.Minutes = -240, .Text = "-0400"},
                 {.Minutes = -120, .Text = "-0200"}, {.Minutes = 0, .Text = "+0000"},
                 {.Minutes = 330, .Text = "+0530"},  {.Minutes = -570, .Text = "-0930"},
                 {.Minutes = 845, .Text = "+1405"},  {.Minutes = -59, .Text = "-0059"}};
    // Hours and minutes come from the size of the number and the sign stands apart: -570 is 9
    // hours 30, so -0930. At -59 the hour is zero and the minus must still appear. 845 is 14 hours
    // and 5 minutes, which shows the padding of the minutes.
    for (const Case& c : cases) EXPECT_EQ(uScannTechVenda::FormataDeslocamento(c.Minutes), c.Text);
}

TEST(ScannTechVenda, PaymentFormNamesMapExactlyToScanntechTypes) {
    struct Case {
        const char* Nome;
        int32_t Codigo;
    } cases[] = {
        {.Nome = "Dinheiro", .Codigo = 9},
        {.Nome = "Cheque", .Codigo = 11},
        {.Nome = "Cartão de Crédito", .Codigo = 10},
        {.Nome = "Cartão de Débito", .Codigo = 13},
        {.Nome = "Vale Alimentação", .Codigo = 12},
        {.Nome = "Vale Refeição", .Codigo = 12},
        {.Nome = "Vale Presente", .Codigo = 12},
        {.Nome = "Vale Combustível", .Codigo = 12},
        // Case, accents and blanks count: anything else is cash.
        {.Nome = "cheque", .Codigo = 9},
        {.Nome = "CHEQUE", .Codigo = 9},
        {.Nome = "Cartao de Credito", .Codigo = 9},
        {.Nome = "Cartão de crédito", .Codigo = 9},
        {.Nome = "Cartão de Débito ", .Codigo = 9},
        {.Nome = "Vale Alimentacao", .Codigo = 9},
        {.Nome = "PIX", .Codigo = 9},
        {.Nome = "", .Codigo = 9},
    };
    // An unknown name is no error but is reported as cash, so a misspelling passes unnoticed: a
    // trailing blank turns the debit card's 13 into 9. The four kinds of vale share code 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Nome);
        EXPECT_EQ(uScannTechVenda::TipoPagoScanntech(c.Nome), c.Codigo);
    }
}

TEST(ScannTechFechamento, ClosingIsTheDayAtMidnightWithoutCorrections) {
    // The zone must not matter: the day goes as written.
    const TTimeZone zone("America/Manaus");
    TFechamento f;
    f.QtdCancelamento = 2;
    f.QtdVendas = 12;
    // The time of day, down to the milliseconds, is there to be dropped: the closing must carry
    // midnight of the same date.
    f.DataMovimento = EncodeDateTime(2022, 6, 25, 18, 42, 7, 300);
    f.TotalCancelamento = 50;
    f.TotalVenda = 1000.1;
    EXPECT_EQ(
        f.GetAsJson(),
        R"({"cantidadCancelaciones":2,"cantidadMovimientos":12,"fechaVentas":"2022-06-25T00:00:00.000Z",)"
        R"("montoCancelaciones":50,"montoVentaLiquida":1000.1})");

    // An empty closing writes its date as "", where a posted sale sends null.
    const TFechamento vazio;
    EXPECT_EQ(vazio.GetAsJson(), R"({"cantidadCancelaciones":0,"cantidadMovimientos":0,"fechaVentas":"",)"
                                 R"("montoCancelaciones":0,"montoVentaLiquida":0})");
}

}  // namespace
}  // namespace quelvo

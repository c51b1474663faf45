// Reading Scanntech's promotions answer and writing one promotion back as the points of sale read it.

#include "scanntech/uScannTechPromocao.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace quelvo::uScannTechPromocao {
namespace {

// Feeds one sample answer through TPromocoes::SetAsJson and checks both directions: the fields
// read from it and the text that TResults::AsJson writes back. The sample pairs a full promotion
// with one that lacks author, end date and mechanics, and it carries members such as estado and
// autor.extra that are not written back. Later tests feed null, empty and malformed answers and
// then call ParseIsoDateTime directly. Each test builds its own objects, so nothing depends on the
// order in which they run.
const char* kAnswer = R"({
  "results": [
    {
      "id": 123,
      "titulo": "Leve 3 pague 2",
      "descripcion": "Refrigerantes",
      "tipo": "LLEVA_PAGA",
      "limitePromocionesPorTicket": 2,
      "vigenciaDesde": "2023-05-01T00:00:00-03:00",
      "vigenciaHasta": "2023-05-31T23:59:59.500Z",
      "autor": {"descripcion": "Loja Central", "extra": 1},
      "estado": "ACEPTADA",
      "detalles": {
        "precio": 10.0,
        "descuento": 2.5,
        "paga": 2,
        "condiciones": {"items": [{"cantidad": 3, "articulos": [
          {"codigoBarras": "789", "nombre": "Cola 2L"}, {"codigoBarras": "78'9", "nombre": "Guaran\u00e1"}]}]},
        "beneficios": {"items": [{"cantidad": 1, "articulos": [{"codigoBarras": "111", "nombre": "Copo"}]}]}
      }
    },
    {"id": 124, "titulo": "Sem autor", "vigenciaDesde": "2023-06-01T10:00:00"}
  ],
  "total": 2
})";

TEST(ScannTechPromocao, ReadsTheAnswer) {
    TPromocoes p;
    p.SetAsJson(kAnswer);
    // Stops the test here on a wrong size, because the lines below index entries 0 and 1 and would
    // read outside the vector.
    ASSERT_EQ(p.Results.size(), 2u);
    EXPECT_EQ(p.Total, 2);
    const TResults& r = p.Results[0];
    EXPECT_EQ(r.Id, 123);
    EXPECT_EQ(r.Autor.Descripcion, "Loja Central");
    // The offset is subtracted from the clock time: 00:00 less -03:00 gives 03:00 UTC on the same
    // day.
    EXPECT_EQ(r.VigenciaDesde, EncodeDateTime(2023, 5, 1, 3, 0, 0)) << "offset -03:00 taken to UTC";
    EXPECT_EQ(r.VigenciaHasta, EncodeDateTime(2023, 5, 31, 23, 59, 59, 500));
    EXPECT_EQ(r.Detalles.Precio, 10);
    EXPECT_EQ(r.Detalles.Paga, 2);
    ASSERT_EQ(r.Detalles.Condiciones.Items.size(), 1u);
    EXPECT_EQ(r.Detalles.Condiciones.Items[0].Cantidad, 3);
    EXPECT_EQ(r.Detalles.Condiciones.Items[0].Articulos[1].Nombre, "Guaran\xC3\xA1");
    // Codes come in single quotes, joined by a comma and a blank. A quote inside a code is
    // doubled, as in an SQL text literal, so 78'9 becomes '78''9'.
    EXPECT_EQ(r.GetProdutosCondicoes(), "'789', '78''9'");
    EXPECT_EQ(r.GetProdutosBeneficio(), "'111'");

    // This promotion has no autor, detalles or vigenciaHasta, and absent members must read as
    // empty values instead of failing.
    const TResults& semAutor = p.Results[1];
    EXPECT_EQ(semAutor.Autor.Descripcion, "");
    EXPECT_TRUE(semAutor.VigenciaHasta.IsZero());
    EXPECT_EQ(semAutor.VigenciaDesde, EncodeDateTime(2023, 6, 1, 10, 0, 0)) << "no offset: taken as it is";
    EXPECT_EQ(semAutor.GetProdutosBeneficio(), "") << "no items";
}

TEST(ScannTechPromocao, WritesOnePromotionCompactInScanntechOrder) {
    TPromocoes p;
    p.SetAsJson(kAnswer);
    // The whole text is compared, so order and spacing count. Members stand in alphabetical order
    // at each level, 10.0 is written as 10, dates go out in UTC with milliseconds, and the
    // accented letter becomes an escape again.
    EXPECT_EQ(
        p.Results[0].AsJson(),
        R"({"autor":{"descripcion":"Loja Central"},"descripcion":"Refrigerantes","detalles":{"beneficios":)"
        R"({"items":[{"articulos":[{"codigoBarras":"111","nombre":"Copo"}],"cantidad":1}]},"condiciones":)"
        R"({"items":[{"articulos":[{"codigoBarras":"789","nombre":"Cola 2L"},{"codigoBarras":"78'9",)"
        R"("nombre":"Guaran\u00e1"}],"cantidad":3}]},"descuento":2.5,"paga":2,"precio":10},"id":123,)"
        R"("limitePromocionesPorTicket":2,"tipo":"LLEVA_PAGA","titulo":"Leve 3 pague 2",)"
        R"("vigenciaDesde":"2023-05-01T03:00:00.000Z","vigenciaHasta":"2023-05-31T23:59:59.500Z"})");
    // What was missing is still written: numbers as 0, texts and dates as "", and each mechanic as
    // an object with an empty items array.
    EXPECT_EQ(p.Results[1].AsJson(),
              R"({"autor":{"descripcion":""},"descripcion":"","detalles":{"beneficios":{"items":[]},)"
              R"("condiciones":{"items":[]},"descuento":0,"paga":0,"precio":0},"id":124,)"
              R"("limitePromocionesPorTicket":0,"tipo":"","titulo":"Sem autor",)"
              R"("vigenciaDesde":"2023-06-01T10:00:00.000Z","vigenciaHasta":""})");

    // Written and read again, every listed member survives.
    TPromocoes again;
    // SetAsJson takes a whole answer, so the single promotion is wrapped in a results list before
    // it is read again.
    again.SetAsJson(R"({"results":[)" + p.Results[0].AsJson() + "]}");
    EXPECT_EQ(again.Results.at(0).AsJson(), p.Results[0].AsJson());
}

TEST(ScannTechPromocao, EmptyNullAndInvalidAnswers) {
    struct {
        const char* Label;
        const char* Json;
        // Expected size of Results. An entry whose members are all null still counts as one
        // promotion.
        size_t Promotions;
    } const empty[] = {
        {"empty list", R"({"results":[],"total":0})", 0},
        {"top-level array", R"([{"id":1}])", 0},
        {"top-level null", "null", 0},
        {"null members",
         R"({"results":[{"id":null,"autor":null,"detalles":null,"titulo":null,"vigenciaDesde":null}]})", 1},
        {"numbers in text", R"({"results":[{"id":"7","detalles":{"precio":"1.5"}}]})", 1},
    };
    // None of these may throw. A top-level array holds no promotions even though it has an entry,
    // since the list is looked for under results.
    for (const auto& c : empty) {
        SCOPED_TRACE(c.Label);
        TPromocoes p;
        p.SetAsJson(c.Json);
        EXPECT_EQ(p.Results.size(), c.Promotions);
    }

    struct {
        const char* Label;
        const char* Json;
    } const invalid[] = {
        {"text where a number belongs", R"({"results":[{"id":"abc"}]})"},
        {"fraction in an integer", R"({"results":[{"id":1.5}]})"},
        // Read as NaN or an infinity, they were written back as text that is no JSON.
        {"not-a-number text where a double belongs", R"({"results":[{"detalles":{"precio":"nan"}}]})"},
        {"infinite text where a double belongs", R"({"results":[{"detalles":{"descuento":"-infinity"}}]})"},
        {"bad date", R"({"results":[{"vigenciaDesde":"ontem"}]})"},
        {"object expected", R"({"results":[{"detalles":5}]})"},
        {"not JSON", "{"},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.Label);
        TPromocoes p;
        // One bad member fails the whole answer. The text that is no JSON must also surface as
        // Exception, so a caller needs a single catch for both kinds of failure.
        EXPECT_THROW(p.SetAsJson(c.Json), Exception);
    }
    // A null author or mechanics is stored as if absent: empty, written back as empty objects.
    TPromocoes nulls;
    nulls.SetAsJson(R"({"results":[{"id":5,"autor":null,"detalles":null},)"
                    R"({"id":6,"detalles":{"beneficios":null,"condiciones":null,"precio":2}}]})");
    EXPECT_EQ(
        nulls.Results.at(0).AsJson(),
        R"({"autor":{"descripcion":""},"descripcion":"","detalles":{"beneficios":{"items":[]},)"
        R"("condiciones":{"items":[]},"descuento":0,"paga":0,"precio":0},"id":5,)"
        R"("limitePromocionesPorTicket":0,"tipo":"","titulo":"","vigenciaDesde":"","vigenciaHasta":""})");
    // Null lists inside detalles become empty ones, while the precio of 2 beside them is kept.
    EXPECT_NE(nulls.Results.at(1).AsJson().find(R"("detalles":{"beneficios":{"items":[]},"condiciones":)"
                                                R"({"items":[]},"descuento":0,"paga":0,"precio":2})"),
              std::string::npos);

    try {
        TPromocoes().SetAsJson("42");
        // Reached when nothing was thrown; without it a number accepted in silence would pass the
        // test.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The input value is not a valid Object");
    }
}

TEST(ScannTechPromocao, IsoDatesToUtc) {
    struct {
        const char* Text;
        TDateTime Expected;
    } const cases[] = {
        {"2023-05-01T00:00:00-03:00", EncodeDateTime(2023, 5, 1, 3, 0, 0)},
        {"2023-05-01T00:00:00+0130", EncodeDateTime(2023, 4, 30, 22, 30, 0)},
        {"2023-05-01T03:00:00Z", EncodeDateTime(2023, 5, 1, 3, 0, 0)},
        {"2023-05-01T03:00:00.25Z", EncodeDateTime(2023, 5, 1, 3, 0, 0, 250)},
        {"2023-05-01", EncodeDate(2023, 5, 1)},
        {"", TDateTime()},
    };
    // At +0130, midnight of 1 May is 22:30 UTC on 30 April, so the day and month change too. The
    // fraction .25 means a quarter of a second, 250 ms and not 25. A date alone is midnight, and
    // empty text gives the zero date.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseIsoDateTime(c.Text), c.Expected);
    }
    // The form is right but February has no day 30, so the calendar is checked as well as the
    // pattern.
    EXPECT_THROW(ParseIsoDateTime("2023-02-30T00:00:00Z"), Exception);
    EXPECT_THROW(ParseIsoDateTime("2023-05-01T00:00:00 junk"), Exception);
}

}  // namespace
}  // namespace quelvo::uScannTechPromocao

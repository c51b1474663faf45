// Reading Scanntech's lists of movements and closings to send again.

#include "scanntech/uScannTechReenvio.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace quelvo::uScannTechReenvio {
namespace {

// Runs TListaReenvio::SetAsJson over two tables of answers. The first holds the shapes that are
// accepted, a bare array or an object with Items, and compares each entry read with the expected
// values kept in this struct. The second holds answers that must throw and also checks that the
// list is left empty. Each case starts with a new list, so no case depends on the one before it.
struct TEntry {
    int32_t CodigoCaja;
    TDateTime Fecha;
    std::string Tipo;
};

TEST(ScannTechReenvio, ReadsTheListsEntries) {
    const TDateTime march1 = EncodeDateTime(2024, 3, 1);
    struct {
        const char* Label;
        const char* Json;
        // Entries in the order they must appear in Items. An empty list means the answer is read
        // without an error and yields nothing, which covers null and an error object with no
        // Items.
        std::vector<TEntry> Expected;
    } const cases[] = {
        {"array, in order",
         R"([{"codigoCaja":1,"fecha":"2024-03-01T00:00:00.000Z","tipo":"M"},)"
         R"({"codigoCaja":2,"fecha":"2024-03-02T00:00:00.000Z","tipo":"C"}])",
         {{1, march1, "M"}, {2, EncodeDateTime(2024, 3, 2), "C"}}},
        {"object whose Items holds the array",
         R"({"Items":[{"codigoCaja":3,"fecha":"2024-03-01T00:00:00Z","tipo":"M"}]})",
         {{3, march1, "M"}}},
        {"unknown keys ignored, in entries and around Items",
         R"({"total":1,"Items":[{"idLocal":9,"codigoCaja":4,"extra":{"a":[1]},"fecha":"2024-03-01",)"
         R"("tipo":"M","estado":null}],"otro":[5]})",
         {{4, march1, "M"}}},
        {"codigoCaja 0: every register",
         R"([{"codigoCaja":0,"fecha":"2024-03-01T00:00:00Z"}])",
         {{0, march1, ""}}},
        {"negative codigoCaja kept", R"([{"codigoCaja":-1,"fecha":""}])", {{-1, TDateTime(), ""}}},
        {"offset taken to UTC",
         R"([{"codigoCaja":1,"fecha":"2024-03-01T00:00:00-03:00"}])",
         {{1, EncodeDateTime(2024, 3, 1, 3, 0, 0), ""}}},
        {"offset across a leap day, no colon",
         R"([{"codigoCaja":1,"fecha":"2024-03-01T01:30:00+0200"}])",
         {{1, EncodeDateTime(2024, 2, 29, 23, 30, 0), ""}}},
        {"Z with milliseconds",
         R"([{"codigoCaja":1,"fecha":"2024-03-01T10:15:00.250Z"}])",
         {{1, EncodeDateTime(2024, 3, 1, 10, 15, 0, 250), ""}}},
        {"no offset: taken as it is",
         R"([{"codigoCaja":1,"fecha":"2024-03-01T10:15:00"}])",
         {{1, EncodeDateTime(2024, 3, 1, 10, 15, 0), ""}}},
        {"empty fecha: no date", R"([{"codigoCaja":1,"fecha":"","tipo":"M"}])", {{1, TDateTime(), "M"}}},
        {"null members and absent keys: empty values",
         R"([{"codigoCaja":null,"fecha":null,"tipo":null},{}])",
         {{0, TDateTime(), ""}, {0, TDateTime(), ""}}},
        {"numbers as text, text as number",
         R"([{"codigoCaja":"7","fecha":"2024-03-01T00:00:00Z","tipo":5},{"codigoCaja":2.0,"tipo":true}])",
         {{7, march1, "5"}, {2, TDateTime(), "true"}}},
        {"empty array", "[]", {}},
        {"empty Items", R"({"Items":[]})", {}},
        {"null Items", R"({"Items":null})", {}},
        {"null document", "null", {}},
        {"error answer: an object without Items", R"({"status":401,"error":"Unauthorized"})", {}},
        {"Items is spelt with a capital I", R"({"items":[{"codigoCaja":1}]})", {}},
    };
    // Offsets are subtracted: 01:30 at +0200 on 1 March 2024 is 23:30 UTC of the day before, which
    // is 29 February in that leap year. Numbers given as text are converted, so "7" reads as 7,
    // and a tipo of 5 reads as "5".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TListaReenvio lista;
        lista.SetAsJson(c.Json);
        // A wrong size ends the test here, since the loop below indexes Items up to the expected
        // count.
        ASSERT_EQ(lista.Items.size(), c.Expected.size());
        for (size_t i = 0; i < c.Expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lista.Items[i].CodigoCaja, c.Expected[i].CodigoCaja);
            // The date read is printed as ISO text on failure, so that a wrong offset can be seen
            // from the message.
            EXPECT_EQ(lista.Items[i].Fecha, c.Expected[i].Fecha) << FormatDateTimeISOMs(lista.Items[i].Fecha);
            EXPECT_EQ(lista.Items[i].Tipo, c.Expected[i].Tipo);
        }
    }
}

TEST(ScannTechReenvio, MalformedAnswersFailTheWholeRead) {
    struct {
        const char* Label;
        const char* Json;
    } const cases[] = {
        {"not JSON: empty", ""},
        {"not JSON: cut", R"([{"codigoCaja":1)"},
        {"not JSON: plain text", "Not Found"},
        {"top-level number", "42"},
        {"top-level text", R"("[]")"},
        {"Items not an array", R"({"Items":{"codigoCaja":1}})"},
        {"entry not an object", R"([{"codigoCaja":1},2])"},
        {"null entry", "[null]"},
        {"text that is no number", R"([{"codigoCaja":"abc"}])"},
        {"number text with a space", R"([{"codigoCaja":" 1"}])"},
        {"fraction", R"([{"codigoCaja":1.5}])"},
        {"beyond 32 bits", R"([{"codigoCaja":3000000000}])"},
        {"true/false as a number", R"([{"codigoCaja":true}])"},
        {"date as a number", R"([{"fecha":20240301}])"},
        {"date that is no date", R"([{"fecha":"ontem"}])"},
        {"date outside the calendar", R"([{"fecha":"2024-02-30T00:00:00Z"}])"},
        {"date with trailing text", R"([{"fecha":"2024-03-01T00:00:00Z junk"}])"},
        {"offset taking the date past the calendar", R"([{"fecha":"9999-12-31T23:00:00-03:00"}])"},
        {"tipo as an object", R"([{"tipo":{"a":1}}])"},
    };
    // The conversions have limits: " 1", 1.5 and true are refused, and so is 3000000000, which is
    // above the 32-bit maximum of 2147483647. One bad entry fails the read even after a good one.
    // The last hour of year 9999 at -03:00 would be 02:00 UTC on 1 January 10000, past the
    // calendar.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TListaReenvio lista;
        // Gives the list one entry first; on a new list the check for emptiness below would pass
        // without proving anything.
        lista.SetAsJson(R"([{"codigoCaja":9}])");
        EXPECT_THROW(lista.SetAsJson(c.Json), Exception);
        // A caller that catches the exception and goes on must not work from the entries of the
        // answer before.
        EXPECT_TRUE(lista.Items.empty()) << "a failed read leaves no entries of an earlier one";
    }
    try {
        TListaReenvio().SetAsJson("true");
        FAIL();
    } catch (const Exception& e) {
        // Valid JSON that is neither an array, an object nor null gets this message; here it is a
        // bare true.
        EXPECT_STREQ(e.what(), "The input value is not a valid Object");
    }
}

}  // namespace
}  // namespace quelvo::uScannTechReenvio

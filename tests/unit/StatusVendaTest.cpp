// The NFC-e states that decide what a sale sends stand once in the code; the statements that select
// and count sales name the same states. A state missing from one of them would sweep such a sale,
// clear its flags and never send it, or leave it out of its day's closing, without a word.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "monitor/UDM1.h"
#include "scanntech/uDMScanntechSQL.h"
#include "scanntech/uStatusVenda.h"

namespace quelvo {
namespace {

// Every "status in (...)" list of a statement, as written.
std::vector<std::string> ListasDeStatus(const std::string& sql) {
    static const std::regex lista(R"(status\s+in\s*\(([^)]*)\))", std::regex::icase);
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), lista); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

TEST(StatusVenda, TheStatementsNameTheSameStatesAsTheCode) {
    const std::string emitidas = ListaSqlStatus(kStatusEmitidas);
    const std::string canceladas = ListaSqlStatus(kStatusCanceladas);
    ASSERT_EQ(emitidas, "'Transmitida', 'Contingência', 'Fechado'");
    ASSERT_EQ(canceladas, "'Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado'");

    TDM1 dm;
    const struct {
        const char* Nome;
        std::string Sql;
        std::vector<std::string> Listas;  // in the order the statement names them
    } casos[] = {
        {"the sweep's sales",
         dm.QVendasReenviar.SQL(),
         {canceladas, emitidas, canceladas, emitidas, canceladas}},
        {"the day's closing", sql_scanntech::QFechamento, {emitidas, canceladas, canceladas}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        EXPECT_EQ(ListasDeStatus(c.Sql), c.Listas);
    }
}

}  // namespace
}  // namespace quelvo

#pragma once
// What the Scanntech tests and benchmarks share: the store's account in config_scanntech and the
// exchange log as they read it back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/db/Connection.h"

namespace quelvo::test {

// The address templates the simulator's built-in routes answer.
inline constexpr char kUrlVendas[] =
    "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/movimientos";
inline constexpr char kUrlPromocao[] =
    "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/promociones?estado={estado}";

// Adds the config_scanntech row of the test account (user "usuario", password "senha", company
// 53, store 1) with `urlBase` as its first base address and the text columns `outras` (name and
// value) besides.
void GravaContaScanntech(db::TConnection& conn, const std::string& urlBase,
                         const std::vector<std::pair<std::string, std::string>>& outras = {});

// One row of logst.
struct TLinhaLogst {
    int Id = 0;
    std::string Tipo;
    TDateTime DataHora;
    int TempoGasto = 0;
    std::string BaseUrl, Resource;
    std::optional<std::string> Resposta;
    int Codigo = 0;
    std::optional<int> CodVenda, CodCaixa;
    std::optional<std::string> DataFechamento;
};

// Every row of logst, in the order written.
std::vector<TLinhaLogst> LinhasLogst(db::TConnection& conn);

}  // namespace quelvo::test

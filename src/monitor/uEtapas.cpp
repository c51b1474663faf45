#include "monitor/uEtapas.h"

#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uAplicacao.h"
#include "monitor/uPrincipal.h"
#include "scanntech/uDMScanntech.h"

namespace quelvo {

void InstalaEtapas(TAplicacao& aplicacao) {
    // The Scanntech data module is made on first use and lives to the end of the program.
    auto scanntech = [&aplicacao]() -> TDMScanntechOwner& {
        return aplicacao.Modulo<TDMScanntechOwner>([&aplicacao] {
            return std::make_unique<TDMScanntechOwner>(aplicacao.DMConexao().DBPostgres, aplicacao.Clock());
        });
    };

    aplicacao.Etapas().ConsultaPromocoes = [&aplicacao, scanntech] {
        ConsultaPromocoes(scanntech(), {.QConfigScannTech = aplicacao.DM1().QConfigScannTech,
                                        .Clock = aplicacao.Clock(),
                                        .Log = aplicacao.Log(),
                                        .Reenvio = {},  // the re-send lists join here with their issue
                                        .HabilitaTimer = [&aplicacao] {
                                            aplicacao.Principal().tmImportaPromocao.SetEnabled(true);
                                        }});
    };
    // The update check and the sweep of unsent sales join here with their issues.
}

}  // namespace quelvo

#include "monitor/UDM1.h"

#include "monitor/uTravaMonitor.h"
#include "scanntech/Pendentes.h"

namespace quelvo {

TDM1::TDM1()
    : TabEmitente(ZConnection1),
      QConfigScannTech(ZConnection1),
      QVendasReenviar(ZConnection1),
      QMovimentoReenviar(ZConnection1) {
    ZConnection1.Params().ProviderName = "PostgreSQL";
    ZConnection1.Params().ClientOptions["application_name"] = NomeAplicacaoMonitor();

    TabEmitente.SetSQL(R"(select codemitente,
       razaosocial,
       telefone,
       cnpjcpf,
       email,
       nomefantasia,
       responsavel,
       logradouro,
       numero,
       bairro
from emitente)");
    TabEmitente.SetUpdatingTable("emitente");
    TabEmitente.SetKeyFields("codemitente");

    QConfigScannTech.SetSQL(R"(select id,
       minutosentreconsultapromocao,
       dataproximaconsultapromocao
from config_scanntech)");
    QConfigScannTech.SetUpdatingTable("config_scanntech");
    QConfigScannTech.SetKeyFields("id");

    QVendasReenviar.SetSQL(sql_pendentes::QVendasReenviar);
    QMovimentoReenviar.SetSQL(sql_pendentes::QMovimentoReenviar);
}

void TDM1::AjustaAoServidor() {
    db::TQuery versao(ZConnection1);
    versao.SetSQL("select current_setting('server_version_num')::int as versao");
    versao.Open();
    const int v = versao.FieldByName("versao").AsInteger();
    QVendasReenviar.SetSQL(sql_pendentes::ParaServidor(sql_pendentes::QVendasReenviar, v));
    QMovimentoReenviar.SetSQL(sql_pendentes::ParaServidor(sql_pendentes::QMovimentoReenviar, v));
}

}  // namespace quelvo

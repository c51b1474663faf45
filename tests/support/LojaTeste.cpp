#include "LojaTeste.h"

#include "ScanntechTeste.h"

namespace quelvo::test {
namespace {

constexpr char kPrefixo[] = "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/";

constexpr char kProduto[] = R"SQL(
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, '01', '01');
)SQL";

}  // namespace

void PreparaLoja(db::TConnection& conn) {
    conn.ExecuteDirect(kLimpaLoja);
    conn.ExecuteDirect(kLojaScanntech);
    conn.ExecuteDirect(kProduto);
}

void GravaContaLoja(db::TConnection& conn, const std::string& urlBase) {
    const std::string p = kPrefixo;
    GravaContaScanntech(conn, urlBase,
                        {{"urlvendas", p + "cajas/{idCaja}/movimientos"},
                         {"urlfechamento", p + "cajas/{idCaja}/cierresDiarios"},
                         {"urlpromocao", kUrlPromocao},
                         {"urlreenviomovimento", p + "solicitudes/movimientos"},
                         {"urlreenviofechamento", p + "solicitudes/cierresDiarios"}});
    conn.ExecuteDirect("update config_scanntech set dataenviartudo = current_date - 100");
}

void InsereVenda(db::TConnection& conn, int codvenda, int dias, const char* status, int pagamentos, int caixa,
                 const std::string& extras) {
    const std::string k = std::to_string(codvenda);
    const std::string dia = "current_date - " + std::to_string(dias);
    conn.ExecuteDirect(
        "insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, horasaida,"
        " valortotalproduto, valortotalnf) values (" +
        k + ", 1, " + std::to_string(caixa) + ", " + k + ", " + dia + ", " + dia +
        ", '10:00:00', 10.00, 10.00)");
    conn.ExecuteDirect(
        "insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal)"
        " values (" +
        k + ", 1, 1, 1, 10.00, 10.00)");
    if (status)
        conn.ExecuteDirect("insert into nfce (codvenda, status) values (" + k + ", '" + status + "')");
    for (int i = 0; i < pagamentos; ++i)
        conn.ExecuteDirect("insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago) values (" +
                           k + ", 1, " + (i == 0 ? "10.00" : "0") + ")");
    if (!extras.empty()) conn.ExecuteDirect("update venda set " + extras + " where codvenda = " + k);
}

void InsereMovimento(db::TConnection& conn, int cod, int codcaixa, int dias) {
    const std::string d = "current_date - " + std::to_string(dias);
    conn.ExecuteDirect(
        "insert into movimentoacumulado (codmovimentoacumulado, codcaixa, datainicial, datafinal) values (" +
        std::to_string(cod) + ", " + std::to_string(codcaixa) + ", " + d + " + time '07:00', " + d +
        " + time '22:00')");
}

}  // namespace quelvo::test

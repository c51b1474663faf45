/*
 * Fills a test database with a store and its sales by building SQL text and running it on the
 * caller's connection. PreparaLoja goes first: it empties the tables, the account's included, and
 * creates the registers, payment form and product 1 that the later rows refer to by fixed key.
 * Single sales and movements are dated from the server's current_date, the bulk history from a
 * given day.
 */
#include "LojaTeste.h"

#include "ScanntechTeste.h"

namespace quelvo::test {
namespace {

// The names in braces are stored as they stand; CarregaHistoria logs addresses of the same shape
// with 53, 1 and the register number filled in.
constexpr char kPrefixo[] = "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/";

constexpr char kProduto[] = R"SQL(
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, '01', '01');
)SQL";

}  // namespace

void PreparaLoja(db::TConnection& conn) {
    // Emptying comes first because the inserts use fixed keys, which would collide with those of
    // an earlier call.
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
    // Runs after the account is written, since an update of an empty table would change nothing.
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
    // A null status leaves the sale without an nfce row.
    if (status)
        conn.ExecuteDirect("insert into nfce (codvenda, status) values (" + k + ", '" + status + "')");
    // Only the first payment carries the value, so the sum stays at the sale's 10.00: three
    // payments are 10.00, 0 and 0.
    for (int i = 0; i < pagamentos; ++i)
        conn.ExecuteDirect("insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago) values (" +
                           k + ", 1, " + (i == 0 ? "10.00" : "0") + ")");
    // Runs last, so extras can override any column set by the insert. It is the text of a SET
    // list, such as "valortotalnf = 5.00".
    if (!extras.empty()) conn.ExecuteDirect("update venda set " + extras + " where codvenda = " + k);
}

void InsereMovimento(db::TConnection& conn, int cod, int codcaixa, int dias) {
    const std::string d = "current_date - " + std::to_string(dias);
    conn.ExecuteDirect(
        "insert into movimentoacumulado (codmovimentoacumulado, codcaixa, datainicial, datafinal) values (" +
        std::to_string(cod) + ", " + std::to_string(codcaixa) + ", " + d + " + time '07:00', " + d +
        " + time '22:00')");
}

void CarregaHistoria(db::TConnection& conn, long long vendas, int idadeMinima, const std::string& base) {
    const int dias = 730;
    const std::string n = std::to_string(vendas);
    // Spreads the sales evenly over 730 days, oldest first. With 7300 sales and idadeMinima 1,
    // sales 1 to 10 fall 730 days before base, sale 11 falls 729 days before, and sale 7300 gives
    // 7299 * 730 / 7300 = 729, so 1 day before. The bigint keeps the product from overflowing at
    // about 2.9 million sales; the cast back to int is needed to subtract from a date.
    const std::string dia = "(date '" + base + "' - (" + std::to_string(idadeMinima + dias - 1) +
                            " - ((g - 1)::bigint * " + std::to_string(dias) + " / " + n + ")::int))";
    // Even sales go to register key 7 and odd ones to 8. The g % 50 test for a cancelled sale is
    // repeated in the nfce and logst inserts and must stay the same in all three.
    conn.ExecuteDirect(
        "insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, horasaida,"
        " valortotalproduto, valortotalnf, scanntech_promocaoativa, scanntech_enviado, "
        "scanntech_cancelamento)"
        " select g, 1, 7 + g % 2, g, " +
        dia + ", " + dia + ", '10:00:00', 20.00, 20.00, true, true, g % 50 = 0 from generate_series(1, " + n +
        ") g");
    conn.ExecuteDirect(
        "insert into nfce (codvenda, status) select g, case when g % 50 = 0 then 'Cancelada'"
        " else 'Transmitida' end from generate_series(1, " +
        n + ") g");
    // The second series only doubles the rows: two items of 10.00 make up the sale's 20.00.
    conn.ExecuteDirect(
        "insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal)"
        " select g, 1, 1, 1, 10.00, 10.00 from generate_series(1, " +
        n + ") g, generate_series(1, 2) i");
    conn.ExecuteDirect(
        "insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, datahora)"
        " select g, 1, 20.00, " +
        dia + " + time '10:00' from generate_series(1, " + n + ") g");
    // The exchanges: each sale's 200 (and a cancelled one's second 200, its cancellation).
    conn.ExecuteDirect(
        "insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource, codigoresposta, "
        "codvenda)"
        " select 'EnviarVenda', " +
        dia +
        " + time '10:05', 40, 'http://127.0.0.1/', "
        "'api-minoristas/api/v2/minoristas/53/locales/1/cajas/' || (3 + g % 2) || '/movimientos', 200, g"
        " from generate_series(1, " +
        n + ") g, generate_series(1, 2) i where i = 1 or g % 50 = 0 order by g, i");
    // Each register's day: two movements (the shifts), the closing accepted.
    const std::string dias_ = "generate_series(" + std::to_string(idadeMinima) + ", " +
                              std::to_string(idadeMinima + dias - 1) + ") k";
    // Covers the same 730 days as the sales, with two shifts for each of two registers: 2920 rows,
    // oldest day first.
    conn.ExecuteDirect(
        "insert into movimentoacumulado (codcaixa, datainicial, datafinal, scanntech_promocaoativa, "
        "scanntech_enviado)"
        " select c, (date '" +
        base + "' - k) + t.i, (date '" + base +
        "' - k) + t.f, true, true"
        " from " +
        dias_ +
        ", (values (7), (8)) cx(c),"
        " (values (time '07:00', time '14:00'), (time '14:00', time '22:00')) t(i, f) order by k desc, c");
    // One closing per register and day, 1460 rows. The address takes the register's number, not
    // its key: c - 4 turns 7 into 3 and 8 into 4.
    conn.ExecuteDirect(
        "insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource, codigoresposta,"
        " codcaixafechamento, datafechamento)"
        " select 'EnviarFechamento', (date '" +
        base +
        "' - k) + time '23:00', 40, 'http://127.0.0.1/',"
        " 'api-minoristas/api/v2/minoristas/53/locales/1/cajas/' || (c - 4) || '/cierresDiarios', 200, c,"
        " date '" +
        base + "' - k from " + dias_ + ", (values (7), (8)) cx(c) order by k desc, c");
    // The sales were inserted with explicit keys, which do not advance the sequence; without this
    // the next generated key would collide.
    conn.ExecuteDirect("select setval('venda_codvenda_seq', (select max(codvenda) from venda))");
    // VACUUM cannot run inside a transaction block, so the caller must not have one open.
    conn.ExecuteDirect("vacuum analyze");
}

}  // namespace quelvo::test

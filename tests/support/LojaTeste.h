#pragma once
// The store that the tests and benchmarks of sales and closings sent to Scanntech share: an issuer
// of regime 1, registers 3 and 4 (NFC-e, keys 7 and 8) and 9 (model 55, key 9), cash and credit
// card, the fiscal printer's 18% rate; and, for the sweep's tests, a product, its account, and sales
// and register movements dated relative to the database server's day, as the sweep's window is.

#include <string>

#include "platform/db/Connection.h"

namespace quelvo::test {

// Empties every table the store, its sales and its exchanges fill.
inline constexpr char kLimpaLoja[] = R"SQL(
truncate venda, produtovenda, nfce, pgtomovimentoecf, movimentoacumulado, logst, config_scanntech, emitente,
         regimetributario, configuracao, produto, aliquotaecf, cidade, modeloserie, caixa, formapagamento,
         cliente restart identity;
)SQL";

inline constexpr char kLojaScanntech[] = R"SQL(
insert into cidade (codcidade, nomecidade, uf, codigomunicipio) values (1, 'Manaus', 'AM', 1302603);
insert into regimetributario (codregimetributario, descricao, crt) values (1, 'Simples Nacional', 1);
insert into emitente (codemitente, razaosocial, cnpjcpf, codcidade, codregimetributario)
    values (1, 'Mercado Enxuto Ltda', '11.222.333/0001-81', 1, 1);
insert into configuracao (pis, cofins) values (0.65, 3.0);
insert into modeloserie (codmodeloserie, modelo, serie) values (1, '65', '1'), (2, '55', '1');
insert into caixa (codcaixa, numerocaixa, codmodeloserie) values (7, '3', 1), (8, '4', 1), (9, '9', 2);
insert into formapagamento (codformapagamento, descricao, nomepagamentonfce)
    values (1, 'Dinheiro', 'Dinheiro'), (2, 'Crédito', 'Cartão de Crédito');
insert into aliquotaecf (cti, aliquota, codcfopsaida) values ('T', 18, 5102);
)SQL";
// Five products taxed at the store's 18% rate, for the benchmarks' sales of five items.
inline constexpr char kCincoProdutos[] = R"SQL(
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, '01', '01'),
           (2, 'Feijão 1kg', 'UN', '07133319', 'T', '000', '102', 18, '01', '01'),
           (3, 'Açúcar refinado 1kg', 'UN', '17019900', 'T', '000', '102', 18, '01', '01'),
           (4, 'Café torrado 500g', 'UN', '09012100', 'T', '000', '102', 18, '01', '01'),
           (5, 'Óleo de soja 900ml', 'UN', '15079011', 'T', '000', '102', 18, '01', '01');
)SQL";

// Empties the tables (kLimpaLoja), fills in the store (kLojaScanntech) and product 1.
void PreparaLoja(db::TConnection& conn);

// The store's Scanntech account with the addresses of sales, closings, promotions and both
// re-send lists on `urlBase`, sending everything issued in the last 100 days.
void GravaContaLoja(db::TConnection& conn, const std::string& urlBase);

// A sale of register key `caixa` issued `dias` days before the server's day, with one item of
// 10.00, its NFC-e state (none: no row), `pagamentos` payments of it and the assignments
// `extras` of an update of its row.
void InsereVenda(db::TConnection& conn, int codvenda, int dias, const char* status = "Transmitida",
                 int pagamentos = 1, int caixa = 7, const std::string& extras = "");

// A movement of register key `codcaixa` opened and closed `dias` days before the server's day.
void InsereMovimento(db::TConnection& conn, int cod, int codcaixa, int dias);

// Two years of a store's history, made by the server: `vendas` sales (two items, one payment, an
// NFC-e row; one in fifty cancelled), every one of them accepted by Scanntech with its 200 in
// logst, and each NFC-e register's day closed and its closing accepted. The newest day is
// `idadeMinima` days before the server's day `base` ("yyyy-mm-dd"). Vacuumed and analysed.
void CarregaHistoria(db::TConnection& conn, long long vendas, int idadeMinima, const std::string& base);

}  // namespace quelvo::test

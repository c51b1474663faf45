#pragma once
// The store that the tests and benchmarks of sales and closings sent to Scanntech share: an issuer
// of regime 1, registers 3 and 4 (NFC-e, keys 7 and 8) and 9 (model 55, key 9), cash and credit
// card, the fiscal printer's 18% rate. Each test adds its products, sales and account.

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

}  // namespace quelvo::test

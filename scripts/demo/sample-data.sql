-- A small store for the demo: its issuer, its configuration and its Scanntech account, which
-- points at the simulator (psql variable :url, e.g. http://127.0.0.1:PORT).
insert into cidade (nomecidade, uf, codigomunicipio) values ('São Paulo', 'SP', 3550308);
insert into regimetributario (descricao, crt) values ('Simples Nacional', 1);
insert into emitente (razaosocial, nomefantasia, cnpjcpf, telefone, email, responsavel, logradouro, numero,
                      bairro, codcidade, codregimetributario)
values ('Mercado Exemplo Ltda', 'Mercado Exemplo', '11.222.333/0001-81', '(11)3333-4444',
        'contato@mercado.example', 'Maria Silva', 'Rua das Flores', '100', 'Centro', 1, 1);
insert into configuracao default values;
insert into configuracao2 default values;
insert into config_scanntech (usuario, senha, idempresa, idlocal, urlbase, urlbase2, urlbase3, urlvendas,
                              urlfechamento, urlpromocao, dataenviartudo, minutosentreconsultapromocao)
values ('mercado.exemplo', 'senha-de-teste', '1234', '1',
        :'url', :'url', :'url',
        'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/movimientos',
        'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/cierresDiarios',
        'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/promociones?estado={estado}',
        current_date - 30, 30);

-- What the store sold: two registers, two payment forms, a few products and customers, and the
-- NFC-e sales of the last days (issued and cancelled), with their payments and the registers'
-- daily movements, closed each evening.
insert into aliquotaecf (cti, aliquota, descricao, codcfopsaida) values ('T', 18, 'Tributado 18%', 5102),
                                                                         ('F', 0, 'Substituição', 5405);
insert into produto (descricao, codigobarra, unidademedida, ncm, cti, cst, csosn, aliquotaicms, cstpis, cstcofins)
values ('Arroz tipo 1 5kg', '7891000100103', 'UN', '10063021', 'T', '000', '102', 18, '01', '01'),
       ('Feijão carioca 1kg', '7891000200209', 'UN', '07133319', 'T', '000', '102', 18, '01', '01'),
       ('Refrigerante cola 2L', '7894900011517', 'UN', '22021000', 'F', '060', '500', 0, '04', '04'),
       ('Pão francês kg', '', 'KG', '19059090', 'T', '000', '102', 18, '01', '01');
insert into modeloserie (modelo, serie) values ('65', '1');
insert into caixa (numerocaixa, descricao, codmodeloserie) values ('1', 'Caixa 1', 1), ('2', 'Caixa 2', 1);
insert into formapagamento (descricao, nomepagamentonfce) values ('Dinheiro', 'Dinheiro'),
                                                                 ('Cartão de crédito', 'Cartão de Crédito'),
                                                                 ('Cartão de débito', 'Cartão de Débito');
insert into cliente (razaosocialnome, cnpjcpf, cep, logradouro, numero, bairro, codcidade)
values ('Ana Souza', '529.982.247-25', '01310-100', 'Av. Paulista', '1000', 'Bela Vista', 1),
       ('Padaria D''Ávila Ltda', '45.723.174/0001-10', '01001-000', 'Praça da Sé', '10', 'Sé', 1);

-- Eight sales over the last ten days: day d, register r, items and payments below.
insert into venda (codvenda, codcliente, codmodeloserie, codcaixa, numeronf, dataemisao, horaemissao, datasaida,
                   horasaida, cnpjcpf)
select n, case when n % 3 = 0 then 1 end, 1, 1 + n % 2, 5000 + n, current_date - (2 + n), '10:' || (10 + n),
       current_date - (2 + n), '10:' || (10 + n), ''
from generate_series(1, 8) n;
insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal, codigobarra)
select v.codvenda, p.codproduto, 1, 1 + (v.codvenda + p.codproduto) % 3, pr.preco,
       pr.preco * (1 + (v.codvenda + p.codproduto) % 3), pd.codigobarra
from venda v
cross join (values (1), (2), (3)) p(codproduto)
join (values (1, 27.90), (2, 8.49), (3, 9.99)) pr(codproduto, preco) on pr.codproduto = p.codproduto
join produto pd on pd.codproduto = p.codproduto;
update venda v set valortotalproduto = t.total, valortotalnf = t.total, descontoacrescimoproduto = 0
from (select codvenda, sum(valortotal) as total from produtovenda group by codvenda) t
where t.codvenda = v.codvenda;
-- Sales 4 and 7 were cancelled at the tax authority.
insert into nfce (codvenda, status)
select codvenda, case when codvenda in (4, 7) then 'Cancelada' else 'Transmitida' end from venda;
-- Cash with change on even sales, a card on odd ones; sale 5 is paid half and half.
insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco)
select codvenda, case when codvenda % 2 = 0 then 1 else 2 end,
       case when codvenda = 5 then round(valortotalnf / 2, 2)
            when codvenda % 2 = 0 then ceil(valortotalnf / 10) * 10 else valortotalnf end,
       case when codvenda % 2 = 0 and codvenda <> 5 then ceil(valortotalnf / 10) * 10 - valortotalnf else 0 end
from venda;
insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago)
select codvenda, 3, valortotalnf - round(valortotalnf / 2, 2) from venda where codvenda = 5;
-- Each register's day, opened in the morning and closed in the evening.
insert into movimentoacumulado (codcaixa, datainicial, datafinal)
select distinct codcaixa, dataemisao + time '07:00', dataemisao + time '22:00' from venda;
do $$ begin perform setval('venda_codvenda_seq', 8); end $$;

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

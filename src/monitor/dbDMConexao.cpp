#include "monitor/dbDMConexao.h"

namespace quelvo {

TDMConexao::TDMConexao()
    : QFuncionarioLogado(DBPostgres), QConfiguracao(DBPostgres), TabEmitente(DBPostgres) {
    db::TConnectionParams& p = DBPostgres.Params();
    p.ProviderName = "PostgreSQL";
    p.Username = "postgres";
    p.Port = 5432;
    p.ClientOptions["application_name"] = kApplicationNameRetaguarda;

    QFuncionarioLogado.SetSQL(R"(select f.codfuncionario,
       f.nome,
       f.login,
       f.administrador,
       f.ativo
from funcionario f
where f.login = :login and f.senha = :senha)");

    QConfiguracao.SetSQL(R"(select c1.*,
       c2.*
from configuracao c1, configuracao2 c2
order by c1.codconfiguracao, c2.codconfiguracao2
limit 1)");

    TabEmitente.SetSQL(R"(select e.codemitente,
       e.razaosocial,
       e.nomefantasia,
       e.cnpjcpf,
       e.inscricaoestadualrg,
       e.inscricaomunicipal,
       e.telefone,
       e.email,
       e.responsavel,
       e.cep,
       e.logradouro,
       e.numero,
       e.complemento,
       e.bairro,
       e.codcidade,
       e.codregimetributario,
       c.nomecidade,
       c.uf,
       c.codigomunicipio,
       rt.descricao as regimetributario,
       cr.crt
from emitente e
left join cidade c on c.codcidade = e.codcidade
left join regimetributario rt on rt.codregimetributario = e.codregimetributario
left join vcrtemitente cr on cr.codemitente = e.codemitente)");
    TabEmitente.SetUpdatingTable("emitente");
    TabEmitente.SetKeyFields("codemitente");
}

}  // namespace quelvo

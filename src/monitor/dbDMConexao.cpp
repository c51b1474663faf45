#include "monitor/dbDMConexao.h"

namespace quelvo {

TDMConexao::TDMConexao()
    : QFuncionarioLogado(DBPostgres), QConfiguracao(DBPostgres), TabEmitente(DBPostgres) {
    db::TConnectionParams& p = DBPostgres.Params();
    p.ProviderName = "PostgreSQL";
    p.Username = "postgres";
    p.Port = 5432;
    p.ClientOptions["application_name"] = kApplicationNameRetaguarda;

    // Stores differ in the columns of these tables: a column that not every store has is taken
    // with "*", never named.
    QFuncionarioLogado.SetSQL(R"(select f.*
from funcionario f
where f.login = :login and f.senha = :senha)");

    QConfiguracao.SetSQL(R"(select c1.*,
       c2.*
from configuracao c1, configuracao2 c2
limit 1)");

    // The tax regime's key and description are read from the rows as JSON, so a store whose
    // tables lack them still opens its issuer, with the regime left empty.
    TabEmitente.SetSQL(R"(select e.*,
       c.nomecidade,
       c.uf,
       c.codigomunicipio,
       to_jsonb(rt) ->> 'descricao' as regimetributario,
       cr.crt
from emitente e
left join cidade c on c.codcidade = e.codcidade
left join regimetributario rt
       on to_jsonb(rt) -> 'codregimetributario' = to_jsonb(e) -> 'codregimetributario'
left join vcrtemitente cr on cr.codemitente = e.codemitente)");
    TabEmitente.SetUpdatingTable("emitente");
    TabEmitente.SetKeyFields("codemitente");
}

}  // namespace quelvo

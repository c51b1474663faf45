#include "monitor/SessoesLoja.h"

#include <chrono>

#include "monitor/uTravaMonitor.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

// False when the connection is closed or gone; a server error of another kind leaves it as usable.
bool ConexaoViva(db::TConnection& connection) {
    try {
        return connection.CheckConnection();
    } catch (const db::EConnectionLost&) {
        return false;
    } catch (const db::EDatabaseError&) {
        return true;
    }
}

}  // namespace

TPreparoSessoes PreparoMonitor(const TEsperasBanco& esperas) {
    using namespace std::chrono_literals;
    TPreparoSessoes p;
    p.Ajustes.KeepalivesIdle = 60s;
    p.Ajustes.KeepalivesInterval = 10s;
    p.Ajustes.KeepalivesCount = 6;
    p.Ajustes.LockTimeout = esperas.Trava;
    p.Ajustes.StatementTimeout = esperas.Comando;
    p.Ajustes.ReplyDeadline = esperas.Resposta;
    // What was sent and is not acknowledged by then will not be answered either.
    p.Ajustes.TcpUserTimeout = esperas.Resposta;
    return p;
}

void PreparaSessaoLoja(db::TConnection& connection) {
    // Through pg_settings: a server without JIT (before 11) has no such setting, and setting it
    // would fail.
    connection.ExecuteDirect("select set_config('jit', 'off', false) from pg_settings where name = 'jit'");
}

std::string RecusaGravacoes(db::TConnection& conexao) {
    db::TQuery q(conexao);
    q.SetSQL(
        "select pg_is_in_recovery() as standby, current_setting('transaction_read_only') = 'on' as leitura");
    q.Open();
    if (q.FieldByName("standby").AsBoolean())
        return "o servidor é uma réplica em recuperação (pg_is_in_recovery), que só aceita leituras";
    if (q.FieldByName("leitura").AsBoolean())
        return "as transações são só de leitura (default_transaction_read_only ligado no servidor, no banco "
               "ou para o usuário)";
    return {};
}

std::vector<TSessaoTravando> SessoesTravando(db::TConnection& conexao,
                                             std::optional<std::chrono::seconds> paradasHa) {
    db::TQuery q(conexao);
    q.SetSQL(R"(select a.pid,
       coalesce(nullif(a.application_name, ''), a.usename::text, '') as programa,
       coalesce(floor(extract(epoch from now() - a.xact_start))::int, -1) as segundos
from pg_stat_activity a
where a.pid <> pg_backend_pid()
  and (not :paradas
       or (a.state like 'idle in transaction%' and a.state_change <= now() - make_interval(secs => :idade)))
  and exists (select 1
                from pg_locks l
                join pg_class c on c.oid = l.relation
               where l.pid = a.pid
                 and l.locktype = 'relation'
                 and l.granted
                 and l.mode <> 'AccessShareLock'
                 and c.relname in ('venda', 'produtovenda', 'movimentoacumulado', 'logst', 'config_scanntech',
                                   'promocaoscanntech'))
order by a.xact_start)");
    q.ParamByName("paradas").SetBoolean(paradasHa.has_value());
    q.ParamByName("idade").SetInteger(static_cast<int>(paradasHa.value_or(std::chrono::seconds(0)).count()));
    q.Open();
    std::vector<TSessaoTravando> sessoes;
    for (q.First(); !q.Eof(); q.Next())
        sessoes.push_back({q.FieldByName("pid").AsInteger(), q.FieldByName("programa").AsString(),
                           q.FieldByName("segundos").AsInteger()});
    return sessoes;
}

std::string DescreveSessao(const TSessaoTravando& s) {
    std::string texto =
        "processo " + std::to_string(s.Pid) + (s.Programa.empty() ? "" : " (" + s.Programa + ")");
    // The server shows another login's transaction times only to those allowed to read them.
    if (s.Segundos < 0) return texto;
    return texto + ", em transação aberta há " +
           (s.Segundos < 120 ? std::to_string(s.Segundos) + " s" : std::to_string(s.Segundos / 60) + " min");
}

TSessoesLoja::TSessoesLoja(db::TConnection& principal, db::TConnection& compartilhada,
                           TPreparoSessoes preparo)
    : FPrincipal(principal), FCompartilhada(compartilhada), FPreparo(preparo) {}

void TSessoesLoja::Abre(db::TConnection& connection) {
    db::TConnectionParams& p = connection.Params();
    p.Session = FPreparo.Ajustes;
    if (FPreparo.SegundosConexao > 0) p.ConnectTimeoutSeconds = FPreparo.SegundosConexao;
    connection.Connect();
    try {
        PreparaSessaoLoja(connection);
    } catch (...) {
        connection.Disconnect();
        throw;
    }
}

void TSessoesLoja::AbrePrincipal(const TParametrosBanco& ini) {
    FPrincipal.Disconnect();
    AplicaParametrosBanco(ini, FPrincipal.Params());
    Abre(FPrincipal);
    if (FPreparo.TomaTrava) {
        try {
            FSessaoTrava = TomaTravaMonitor(FPrincipal);
        } catch (...) {
            FPrincipal.Disconnect();
            throw;
        }
    }
    FPrincipalAberta = true;
}

void TSessoesLoja::AbreCompartilhada() {
    FCompartilhada.Disconnect();
    // The settings file's login too, like the main connection: the preset "postgres" fails for
    // stores that have a login of their own.
    CopiaParametrosBanco(FPrincipal.Params(), FCompartilhada.Params());
    FCompartilhadaPedida = true;
    Abre(FCompartilhada);
}

void TSessoesLoja::AbreCompartilhadaDe(const TParametrosBanco& ini) {
    FCompartilhada.Disconnect();
    AplicaParametrosBanco(ini, FCompartilhada.Params());
    Abre(FCompartilhada);
}

bool TSessoesLoja::ReabrePrincipal() {
    if (!FPrincipalAberta || ConexaoViva(FPrincipal)) return false;
    Abre(FPrincipal);
    if (FPreparo.TomaTrava) {
        // The lock went with the old session, or goes with it now.
        try {
            FSessaoTrava = TomaTravaMonitor(FPrincipal, FSessaoTrava);
        } catch (...) {
            FPrincipal.Disconnect();
            throw;
        }
    }
    return true;
}

bool TSessoesLoja::ReabreCompartilhada() {
    if (!FCompartilhadaPedida || ConexaoViva(FCompartilhada)) return false;
    Abre(FCompartilhada);
    return true;
}

}  // namespace quelvo

#include "monitor/uTravaMonitor.h"

#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/sys/Process.h"

namespace quelvo {
namespace {

constexpr const char* kNomePrograma = "QuelvoMonitorScanntech";

bool TentaTrava(db::TConnection& connection) {
    db::TQuery q(connection);
    q.SetSQL("select pg_try_advisory_lock(:chave)");
    q.ParamByName("chave").SetLargeInt(kChaveTravaMonitor);
    q.Open();
    return q.Fields()[0].AsBoolean();
}

struct TDetentor {
    std::string Texto;  // application name, and address when the server shows it
    int Pid = 0;
};

// Who holds the lock in this database, as the server shows it; Pid 0 when nobody does any more.
// A bigint key is kept as its high and low halves in classid and objid, with objsubid 1.
TDetentor Detentor(db::TConnection& connection) {
    db::TQuery q(connection);
    q.SetSQL(R"(select coalesce(a.application_name, '') as aplicacao,
       coalesce(host(a.client_addr), '') as endereco,
       a.pid
from pg_locks l
join pg_stat_activity a on a.pid = l.pid
where l.locktype = 'advisory'
  and l.granted
  and l.database = (select oid from pg_database where datname = current_database())
  and l.classid::int8 = :alta
  and l.objid::int8 = :baixa
  and l.objsubid = 1
  and l.pid <> pg_backend_pid())");
    const auto chave = static_cast<uint64_t>(kChaveTravaMonitor);
    q.ParamByName("alta").SetLargeInt(static_cast<int64_t>(chave >> 32));
    q.ParamByName("baixa").SetLargeInt(static_cast<int64_t>(chave & 0xffffffffu));
    q.Open();
    if (q.IsEmpty()) return {};
    TDetentor d;
    d.Pid = q.FieldByName("pid").AsInteger();
    std::string aplicacao = q.FieldByName("aplicacao").AsString();
    if (aplicacao.empty()) aplicacao = "processo " + q.FieldByName("pid").AsString() + " do servidor";
    const std::string endereco = q.FieldByName("endereco").AsString();
    // Without the rights to see other sessions' details the server hides the address.
    d.Texto = endereco.empty() ? aplicacao : aplicacao + " (endereço " + endereco + ")";
    return d;
}

int SessaoAtual(db::TConnection& connection) {
    db::TQuery q(connection);
    q.SetSQL("select pg_backend_pid()");
    q.Open();
    return q.Fields()[0].AsInteger();
}

void EncerraSessao(db::TConnection& connection, int pid) {
    db::TQuery q(connection);
    q.SetSQL("select pg_terminate_backend(:pid)");
    q.ParamByName("pid").SetInteger(pid);
    q.Open();
}

}  // namespace

std::string NomeAplicacaoMonitor() {
    return std::string(kNomePrograma) + "@" + HostName();
}

int TomaTravaMonitor(db::TConnection& connection, int sessaoAnterior) {
    // A monitor that was just killed or restarted holds the lock until the server has noticed
    // its end, which takes a moment: the lock is asked for again until kEsperaTrava has passed.
    auto fim = std::chrono::steady_clock::now() + kEsperaTrava;
    bool anteriorEncerrada = false;
    while (!TentaTrava(connection)) {
        if (std::chrono::steady_clock::now() >= fim) {
            const TDetentor detentor = Detentor(connection);
            // The holder may have ended between the attempt and the look-up.
            if (detentor.Pid == 0 && TentaTrava(connection)) break;
            if (sessaoAnterior != 0 && detentor.Pid == sessaoAnterior && !anteriorEncerrada) {
                EncerraSessao(connection, sessaoAnterior);
                anteriorEncerrada = true;
                fim = std::chrono::steady_clock::now() + kEsperaTrava;
                continue;
            }
            throw EOutroMonitor("Outro monitor já trabalha com este banco de dados" +
                                (detentor.Texto.empty() ? std::string() : ": " + detentor.Texto) +
                                ". Este termina para não enviar as vendas em dobro.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return SessaoAtual(connection);
}

}  // namespace quelvo

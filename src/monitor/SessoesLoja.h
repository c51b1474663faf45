#pragma once
// The store's sessions: the two connections the monitor keeps to the store database, the main one
// (the monitor's own statements, holding the one-monitor lock) and the shared one (the Scanntech
// exchange, the utilities, the update question). They are opened from arquivo.ini, prepared alike
// and reopened after a loss here, for the monitor and for the status report.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ArquivoIni.h"
#include "platform/db/Connection.h"

namespace quelvo {

// How the sessions are prepared. Both connections get the same session settings.
struct TPreparoSessoes {
    db::TSessionSettings Ajustes;
    // The main connection takes the one-monitor lock (the monitor does; the status report, which
    // only reads, does not).
    bool TomaTrava = true;
    // Seconds a connection may take to open; 0 leaves the connections' own.
    int SegundosConexao = 0;
};

// The monitor's: the waits of arquivo.ini for locks, statements and the server's replies, and
// keep-alives on both sides, with which a peer whose machine went away is noticed within minutes
// rather than hours (until then the server keeps the session's lock taken).
TPreparoSessoes PreparoMonitor(const TEsperasBanco& esperas);

// Right after a connection opens: no JIT compiling of the session's statements. They are short
// look-ups by index, but their estimated cost (index probes priced as reads from disk) can pass the
// server's threshold for compiling, and the compile then costs more than the statement.
void PreparaSessaoLoja(db::TConnection& connection);

// Why the store database refuses this session's writes, in the file log's words: a server in
// recovery (a standby a fail-over left the store on), or transactions read-only by default (set
// for maintenance); empty when it takes them. The monitor then exchanges nothing with Scanntech:
// it could record neither the answers nor what was sent.
std::string RecusaGravacoes(db::TConnection& conexao);

// Another program's session inside a transaction that holds a lock on a table the monitor writes.
struct TSessaoTravando {
    int Pid = 0;
    std::string Programa;  // its application name, or its login when it gives none
    int Segundos = 0;      // how long its transaction has been open; -1 when the server hides it
};

// The sessions other than this one that hold such a lock, the oldest transaction first. With
// `paradasHa`, only those idle in their transaction for at least that long: a program that crashed
// or hangs there keeps its locks until somebody ends the session. (The server shows the state of
// another login's sessions only to a login allowed to read all statistics.)
std::vector<TSessaoTravando> SessoesTravando(db::TConnection& conexao,
                                             std::optional<std::chrono::seconds> paradasHa = std::nullopt);
// "processo 812 (PDV Caixa 3), em transação aberta há 4 min": a session as the file log names it.
std::string DescreveSessao(const TSessaoTravando& sessao);

class TSessoesLoja {
public:
    // The connections stay their modules'; their application names are the modules' own.
    TSessoesLoja(db::TConnection& principal, db::TConnection& compartilhada, TPreparoSessoes preparo);
    TSessoesLoja(const TSessoesLoja&) = delete;
    TSessoesLoja& operator=(const TSessoesLoja&) = delete;

    // Opens the main connection with the settings file's parameters and prepares it; with the
    // lock, takes it (EOutroMonitor when another monitor has it). Raises on any failure, a port
    // that is no whole number included, and leaves the connection closed.
    void AbrePrincipal(const TParametrosBanco& ini);
    // Opens the shared connection with the main connection's parameters and prepares it. Raises.
    void AbreCompartilhada();
    // Opens the shared connection alone from the settings file: the update check asks its
    // question before the main connection is opened. Not reopened after a loss.
    void AbreCompartilhadaDe(const TParametrosBanco& ini);

    // After a loss: a main connection that was opened and is gone now is opened again, prepared,
    // and takes the lock again (EOutroMonitor when another monitor took it meanwhile); true when it
    // was reopened. Raises when it cannot be, leaving it closed: nothing may be sent without the
    // lock.
    bool ReabrePrincipal();
    // The same for the shared connection, without a lock; raises, leaving it closed.
    bool ReabreCompartilhada();

private:
    void Abre(db::TConnection& connection);

    db::TConnection& FPrincipal;
    db::TConnection& FCompartilhada;
    TPreparoSessoes FPreparo;
    // Opened once (the shared one: asked for once), so that a loss is reopened.
    bool FPrincipalAberta = false;
    bool FCompartilhadaPedida = false;
    int FSessaoTrava = 0;
};

}  // namespace quelvo

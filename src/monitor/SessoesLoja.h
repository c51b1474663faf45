#pragma once
// The store's sessions: the two connections the monitor keeps to the store database, the main one
// (the monitor's own statements, holding the one-monitor lock) and the shared one (the Scanntech
// exchange, the utilities, the update question). They are opened from arquivo.ini, prepared alike
// and reopened after a loss here, for the monitor and for the status report.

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

// The monitor's: the server drops a session whose machine went away within minutes rather than
// hours (until then its lock stays taken).
TPreparoSessoes PreparoMonitor();

// Right after a connection opens: no JIT compiling of the session's statements. They are short
// look-ups by index, but their estimated cost (index probes priced as reads from disk) can pass the
// server's threshold for compiling, and the compile then costs more than the statement.
void PreparaSessaoLoja(db::TConnection& connection);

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

    // The main session's server process, holding the lock; 0 before the lock was taken.
    int SessaoTrava() const { return FSessaoTrava; }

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

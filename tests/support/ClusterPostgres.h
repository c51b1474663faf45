#pragma once
// A PostgreSQL cluster of one test's own, in a folder under /tmp on a free loopback port, that the
// test may stop and start again at will; the shared test server is never touched. As root the
// server runs as the postgres system user, as scripts/db-servers.sh runs it.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace quelvo::test {

class TClusterPostgres {
public:
    // Creates the cluster and starts it; raises when it cannot.
    TClusterPostgres();
    // Stops the server and removes its folder.
    ~TClusterPostgres();
    TClusterPostgres(const TClusterPostgres&) = delete;
    TClusterPostgres& operator=(const TClusterPostgres&) = delete;

    // Starts the server on the cluster's port and returns once it accepts connections.
    void Inicia();
    // Stops the server (fast shutdown: open sessions are ended) and returns once it is gone.
    void Para();

    int Porta() const { return FPorta; }
    // The server's main process (postmaster.pid), to stop and continue it; 0 when not running.
    int PidServidor() const;
    // The running server's processes: the main one first, then its children (each backend leads a
    // session of its own, so a signal to the main process's group misses them).
    std::vector<int> Processos() const;
    // Stops every process of the running server with SIGSTOP: the server goes silent, as one whose
    // machine lost power or network, while the system still accepts and acknowledges its TCP
    // traffic. Descongela (or the end of the cluster) continues them.
    void Congela();
    void Descongela();
    // The superuser's parameters on database `banco`.
    db::TConnectionParams Params(const std::string& banco = "postgres") const;
    // Creates database `banco` with the suite's tables of tests/fixtures/suite-schema.sql.
    db::TConnectionParams CriaBancoDaSuite(const std::string& banco);

private:
    // Runs a server tool as the server's user; raises with its output when it fails.
    void Executa(const std::string& ferramenta, const std::vector<std::string>& args) const;
    bool TentaIniciar();

    std::filesystem::path FPasta, FBin;
    int FPorta = 0;
    std::vector<int> FCongelados;
};

}  // namespace quelvo::test

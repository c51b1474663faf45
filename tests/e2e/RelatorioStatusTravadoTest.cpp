// The status report against a PostgreSQL server that accepts connections and never answers: its
// own cluster, stopped with SIGSTOP.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ClusterPostgres.h"
#include "TestPrograma.h"
#include "monitor/RelatorioStatus.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// The server stopped for the scope; continued however the scope ends, so the cluster can stop.
class TServidorParado {
public:
    explicit TServidorParado(int pid) : FPid(pid) { ::kill(FPid, SIGSTOP); }
    ~TServidorParado() { ::kill(FPid, SIGCONT); }
    TServidorParado(const TServidorParado&) = delete;
    TServidorParado& operator=(const TServidorParado&) = delete;

private:
    int FPid;
};

TEST(RelatorioStatusTravado, StoppedServerEndsTheReportWithinItsLimitAndTheCause) {
    test::TClusterPostgres cluster;
    const db::TConnectionParams banco = cluster.CriaBancoDaSuite("status_travado");
    test::TPrograma programa(QUELVO_MONITOR_EXE);
    programa.Ini("[bd]\nhost=127.0.0.1\nnome=" + banco.Database +
                 "\n[dadosbanco]\nlogin=postgres\nporta=" + std::to_string(banco.Port) + "\n");
    const int pid = cluster.PidServidor();
    ASSERT_GT(pid, 0);
    const TServidorParado parado(pid);

    const auto inicio = std::chrono::steady_clock::now();
    const test::TResultado r = programa.Executa({"--status"});
    const auto gasto = std::chrono::steady_clock::now() - inicio;
    EXPECT_LT(gasto, 12s);
    EXPECT_EQ(r.Status, 1) << r.Saida << r.Erros;
    EXPECT_NE(r.Saida.find("Conexão principal: falhou: "), std::string::npos) << r.Saida;
    EXPECT_NE(r.Saida.find("timeout expired"), std::string::npos) << r.Saida;
    EXPECT_NE(r.Saida.find("Situação: falta o necessário para trabalhar"), std::string::npos) << r.Saida;

    // A server that stops answering after the connections: the report's own deadline ends the wait.
    TLimitesStatus limites;
    limites.ConexaoSegundos = 30;
    limites.Banco = 2s;
    std::ostringstream out;
    const auto inicio2 = std::chrono::steady_clock::now();
    EXPECT_EQ(RelatorioStatus((programa.Pasta() / "QuelvoMonitorScanntech").string(), true, out, limites), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio2, 5s);
    const nlohmann::json j = nlohmann::json::parse(out.str());
    EXPECT_EQ(j["database"]["unansweredStep"], "conexão principal") << j.dump(2);
    EXPECT_EQ(j["ok"], false);
}

}  // namespace
}  // namespace quelvo

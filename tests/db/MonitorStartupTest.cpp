// The program itself, started from a folder of its own with its own arquivo.ini, against the test
// PostgreSQL.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestPrograma.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t Conta(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

const std::string kMensagemFalha = "Não foi possível estabelecer conexão com o Banco de dados!";
const std::string kResumo =
    "Monitor de Promoções Scanntech Versão: 27\n"
    "Razão social: Mercado Bom Preço Ltda\n"
    "CNPJ: 12.345.678/0001-90\n"
    "Consulta de Promoções: Será feita a consulta de promoções a cada 30 minutos.\n";

class MonitorStartup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FLoja = std::make_unique<test::TStoreDatabase>("monitor_e2e", "loja_e2e_");
    }
    static void TearDownTestSuite() { FLoja.reset(); }

    void SetUp() override {
        FLoja->Admin().ExecuteDirect(
            "alter role " + FLoja->Login() +
            " connection limit -1;"
            "delete from emitente; delete from config_scanntech;"
            "insert into emitente (razaosocial, cnpjcpf) "
            "values ('Mercado Bom Preço Ltda', '12.345.678/0001-90');"
            "insert into config_scanntech (minutosentreconsultapromocao) values (30)");
        FPrograma.Ini(IniComPorta(std::to_string(FLoja->Params().Port)));
    }

    static std::string IniComPorta(const std::string& porta) {
        const db::TConnectionParams& p = FLoja->Params();
        return "[bd]\r\nhost=" + p.Server + "\r\nnome=" + p.Database +
               "\r\n[dadosbanco]\r\nlogin=" + FLoja->Login() + "\r\nsenha=senha-da-loja\r\nporta=" + porta +
               "\r\n";
    }

    static std::unique_ptr<test::TStoreDatabase> FLoja;
#ifdef QUELVO_MONITOR_MODULO
    test::TPrograma FPrograma{QUELVO_MONITOR_EXE, QUELVO_MONITOR_MODULO};
#else
    test::TPrograma FPrograma{QUELVO_MONITOR_EXE};
#endif
};
std::unique_ptr<test::TStoreDatabase> MonitorStartup::FLoja;

TEST_F(MonitorStartup, WithoutADisplayItRunsAsAServiceAndShowsTheIssuer) {
    const test::TResultado r = FPrograma.Executa({"--once"});
    EXPECT_EQ(r.Status, 0) << r.Erros;
    EXPECT_EQ(r.Saida, kResumo);
    EXPECT_FALSE(FPrograma.TemLog()) << FPrograma.Log();
}

TEST_F(MonitorStartup, EmptyIssuerStillConnects) {
    FLoja->Admin().ExecuteDirect("delete from emitente");
    const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
    EXPECT_EQ(r.Status, 0) << r.Erros;
    EXPECT_NE(r.Saida.find("Razão social: \nCNPJ: \n"), std::string::npos) << r.Saida;
}

TEST_F(MonitorStartup, PortThatIsNoNumberEndsTheProgram) {
    for (const std::string porta : {"", "abc"}) {
        SCOPED_TRACE("porta '" + porta + "'");
        fs::remove(FPrograma.Pasta() / "QuelvoMonitorScanntech.log");
        FPrograma.Ini(IniComPorta(porta));
        const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
        EXPECT_NE(r.Status, 0);
        EXPECT_NE(r.Status, -1);
        const std::string log = FPrograma.Log();
        EXPECT_EQ(Conta(log, "Função      : "), 1u) << log;
        EXPECT_NE(log.find("Função      : ConectarBanco\r\n"), std::string::npos);
        EXPECT_NE(log.find("'" + porta + "' is not a valid integer value"), std::string::npos) << log;
        EXPECT_NE(r.Erros.find(kMensagemFalha), std::string::npos) << r.Erros;
        // No cycle: the window never finished its start-up.
        EXPECT_EQ(r.Saida, "");
        EXPECT_EQ(r.Erros.find("senha-da-loja"), std::string::npos);
    }
}

TEST_F(MonitorStartup, FailingSharedConnectionIsReportedAndTheProgramRuns) {
    FLoja->Admin().ExecuteDirect("alter role " + FLoja->Login() + " connection limit 1");
    const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
    EXPECT_EQ(r.Status, 0) << r.Erros;
    EXPECT_EQ(r.Saida, kResumo);
    const std::string log = FPrograma.Log();
    EXPECT_EQ(Conta(log, "Função      : AtivarDB\r\n"), 1u) << log;
    EXPECT_NE(log.find("Modulo      : ConexaoBanco\r\n"), std::string::npos);
    // What works on the shared connection fails later and reports there: the due promotions step.
    EXPECT_EQ(Conta(log, "Função      : "), 2u) << log;
    EXPECT_NE(log.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << log;
    EXPECT_NE(r.Erros.find("too many connections"), std::string::npos) << r.Erros;
}

bool AlguemEscuta(int porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(porta));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

TEST_F(MonitorStartup, WithoutSettingsFileTheDefaultsAreUsed) {
    if (AlguemEscuta(5432)) GTEST_SKIP() << "a server listens on 127.0.0.1:5432";
    fs::remove(FPrograma.Pasta() / "arquivo.ini");
    const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
    EXPECT_EQ(r.Status, 1);
    const std::string log = FPrograma.Log();
    EXPECT_NE(log.find("\"127.0.0.1\", port 5432"), std::string::npos) << log;
    EXPECT_EQ(log.find("K62TRAVONE38"), std::string::npos);
    EXPECT_EQ(r.Erros.find("K62TRAVONE38"), std::string::npos);
}

TEST_F(MonitorStartup, TerminationSignalEndsTheServiceCleanly) {
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal);
        FPrograma.Inicia({"--headless"});
        ASSERT_TRUE(FPrograma.AguardaSaida("a cada 30 minutos."));
        FPrograma.Sinal(sinal);
        const test::TResultado r = FPrograma.Espera(10s);
        EXPECT_EQ(r.Status, 0) << r.Erros;
    }
}

TEST_F(MonitorStartup, TrayModeStartsOnTheOffscreenPlatform) {
#ifndef QUELVO_MONITOR_MODULO
    GTEST_SKIP() << "built without Qt";
#endif
    const test::TResultado r = FPrograma.Executa({"--once"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.Status, 0) << r.Erros;
    // The window shows what the service mode prints; nothing is printed here, and the tray module
    // was loaded (without it the program says so and runs as a service).
    EXPECT_EQ(r.Saida, "");
    EXPECT_EQ(r.Erros.find("Sem janelas"), std::string::npos) << r.Erros;
    EXPECT_FALSE(FPrograma.TemLog()) << FPrograma.Log();
}

TEST_F(MonitorStartup, TrayAlertAtStartUpWaitsUntilTheProgramIsStopped) {
#ifndef QUELVO_MONITOR_MODULO
    GTEST_SKIP() << "built without Qt";
#endif
    FPrograma.Ini(IniComPorta("abc"));
    FPrograma.Inicia({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    // The entry is written before the alert is shown, and the alert waits for Esc.
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (FPrograma.Log().find("ConectarBanco") == std::string::npos &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(FPrograma.Rodando());
    FPrograma.Sinal(SIGTERM);
    const test::TResultado r = FPrograma.Espera(10s);
    EXPECT_EQ(r.Status, 1) << r.Erros;
    EXPECT_EQ(Conta(FPrograma.Log(), "Função      : ConectarBanco"), 1u);
}

}  // namespace
}  // namespace quelvo

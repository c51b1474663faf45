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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "LojaTeste.h"
#include "PacoteAtualizador.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestPrograma.h"
#include "platform/Base64.h"
#include "platform/db/Query.h"
#include "update/cDownload.h"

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
            // Port 1 of loopback refuses at once: the --once tick's exchanges end quickly.
            "insert into config_scanntech (urlbase, minutosentreconsultapromocao) values "
            "('http://127.0.0.1:1', 30)");
        FPrograma.Ini(IniComPorta(std::to_string(FLoja->Params().Port)));
    }

    static std::string IniComPorta(const std::string& porta) {
        test::TArquivoIni ini = test::TArquivoIni::Do(FLoja->Params());
        ini.Login = FLoja->Login();
        ini.Senha = "senha-da-loja";
        ini.Porta = porta;
        ini.FimDeLinha = "\r\n";
        return ini.Texto();
    }

    static std::unique_ptr<test::TStoreDatabase> FLoja;
#ifdef QUELVO_MONITOR_MODULO
    test::TPrograma FPrograma{QUELVO_MONITOR_EXE, QUELVO_MONITOR_MODULO};
#else
    test::TPrograma FPrograma{QUELVO_MONITOR_EXE};
#endif
};
std::unique_ptr<test::TStoreDatabase> MonitorStartup::FLoja;

// What a technician types first: help, the version, a mistyped option. None of them connects.
TEST_F(MonitorStartup, CommandLineAnswersWithoutStartingAndSaysHowItEnded) {
    struct TCaso {
        std::vector<std::string> Args;
        int Status;
        std::string Saida;  // a part of standard output ("" : nothing)
        std::string Erros;  // a part of standard error ("" : nothing)
    };
    const TCaso casos[] = {
        {.Args = {"--version"}, .Status = 0, .Saida = "QuelvoMonitorScanntech 27 (27.0.0.0)\n", .Erros = ""},
        {.Args = {"--help"}, .Status = 0, .Saida = "2 opção desconhecida", .Erros = ""},
        {.Args = {"--headless", "--vesion"},
         .Status = 2,
         .Saida = "",
         .Erros = "Opção desconhecida: --vesion\nUso: QuelvoMonitorScanntech"},
        {.Args = {"--help", "--bogus"}, .Status = 2, .Saida = "", .Erros = "Opção desconhecida: --bogus"},
        {.Args = {"--headless", "--json"},
         .Status = 2,
         .Saida = "",
         .Erros = "--json só vale com --status\nUso: QuelvoMonitorScanntech"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Args.back());
        const test::TResultado r = FPrograma.Executa(c.Args);
        EXPECT_EQ(r.Status, c.Status);
        if (c.Saida.empty())
            EXPECT_EQ(r.Saida, "");
        else
            EXPECT_NE(r.Saida.find(c.Saida), std::string::npos) << r.Saida;
        if (c.Erros.empty())
            EXPECT_EQ(r.Erros, "");
        else
            EXPECT_NE(r.Erros.find(c.Erros), std::string::npos) << r.Erros;
    }
}

TEST_F(MonitorStartup, WithoutADisplayItRunsAsAServiceAndShowsTheIssuer) {
    const test::TResultado r = FPrograma.Executa({"--once"});
    EXPECT_EQ(r.Status, 0) << r.Erros;
    EXPECT_EQ(r.Saida, kResumo);
    EXPECT_FALSE(FPrograma.TemLog()) << FPrograma.Log();
}

// The store database lacks an index the monitor's statements rely on: the start-up names it once in
// the file log, with the statement that creates it, and the monitor works on.
TEST_F(MonitorStartup, AMissingIndexIsNamedOnceInTheFileLogAndTheMonitorWorksOn) {
    db::TConnection& admin = FLoja->Admin();
    admin.ExecuteDirect("drop index venda_dataemisao");
    const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
    admin.ExecuteDirect("create index venda_dataemisao on venda (dataemisao)");
    EXPECT_EQ(r.Status, 0) << r.Erros;
    const std::string log = FPrograma.Log();
    EXPECT_EQ(Conta(log, "Função      : ConectarBanco"), 1u) << log;
    EXPECT_NE(log.find("create index concurrently venda_dataemisao on venda (dataemisao);"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("nfce_codvenda"), std::string::npos) << "only what is missing: " << log;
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

// A store server left in UTC (a usual default on Linux) would date every sale three hours off:
// arquivo.ini names the store's zone, and "fecha" carries that zone's offset and local time.
TEST_F(MonitorStartup, TheStoresTimeZoneOfArquivoIniDatesTheSalesSent) {
    sim::TScanntechSimulator scanntech;
    const struct {
        const char* Label;
        std::string Loja;  // the [loja] section
        const char* Deslocamento;
    } casos[] = {
        {.Label = "the host's zone when none is named", .Loja = "", .Deslocamento = "+0000"},
        {.Label = "Brasília time",
         .Loja = "[loja]\r\nfusohorario=America/Sao_Paulo\r\n",
         .Deslocamento = "-0300"},
        {.Label = "Amazon time, the name in other letter case and blanks",
         .Loja = "[LOJA]\r\nFusoHorario = America/Manaus \r\n",
         .Deslocamento = "-0400"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Label);
        db::TConnection& admin = FLoja->Admin();
        test::PreparaLoja(admin);
        test::GravaContaLoja(admin, scanntech.BaseURL());
        test::InsereVenda(admin, 1, 5);
        db::TQuery dia(admin);
        dia.SetSQL("select to_char(current_date - 5, 'YYYY-MM-DD') as d");
        dia.Open();
        const std::string data = dia.FieldByName("d").AsString();
        FPrograma.Ini(IniComPorta(std::to_string(FLoja->Params().Port)) + c.Loja);
        scanntech.ClearRequests();

        const test::TResultado r = FPrograma.Executa({"--headless", "--once"}, {{"TZ", "UTC"}});
        EXPECT_EQ(r.Status, 0) << r.Erros;
        std::vector<std::string> datas;
        for (const sim::TRecordedRequest& pedido : scanntech.Requests())
            if (pedido.Method == "POST") datas.push_back(nlohmann::json::parse(pedido.Body)["fecha"]);
        EXPECT_EQ(datas, std::vector<std::string>{data + "T10:00:00.000" + c.Deslocamento});
        EXPECT_FALSE(FPrograma.TemLog()) << FPrograma.Log();
    }
    FLoja->Admin().ExecuteDirect(test::kLimpaLoja);
}

// A zone name the system does not know would be read as UTC without a word: the start-up ends
// before anything is sent, and says why. A name is never taken for a path or a rule.
TEST_F(MonitorStartup, AnUnknownTimeZoneEndsTheStartUp) {
    for (const std::string nome : {"America/Sao_Pualo", "../../../../etc/localtime", "BRT3"}) {
        SCOPED_TRACE(nome);
        fs::remove(FPrograma.Pasta() / "QuelvoMonitorScanntech.log");
        FPrograma.Ini(IniComPorta(std::to_string(FLoja->Params().Port)) + "[loja]\r\nfusohorario=" + nome +
                      "\r\n");
        const test::TResultado r = FPrograma.Executa({"--headless", "--once"}, {{"TZ", "UTC"}});
        EXPECT_EQ(r.Status, 1);
        const std::string mensagem = "O fuso horário \"" + nome + "\" de arquivo.ini ([loja] fusohorario)";
        EXPECT_NE(r.Erros.find(mensagem), std::string::npos) << r.Erros;
        const std::string log = FPrograma.Log();
        EXPECT_EQ(Conta(log, "Função      : "), 1u) << log;
        EXPECT_NE(log.find("Função      : FusoHorario\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(mensagem), std::string::npos) << log;
        // No connection: the issuer was never shown.
        EXPECT_EQ(r.Saida, "");
    }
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

// A settings file that is there but cannot be read is not a missing one: the monitor would quietly
// work on the default database.
TEST_F(MonitorStartup, ASettingsFileThatCannotBeReadEndsTheStartUpAndTheReportSaysWhy) {
    const fs::path ini = FPrograma.Pasta() / "arquivo.ini";
    const struct {
        const char* Nome;
        std::function<void()> Prepara;
        const char* Motivo;
        bool SoSemRoot;  // root reads any file whatever its mode
    } casos[] = {
        {.Nome = "a folder",
         .Prepara = [&] { fs::create_directory(ini); },
         .Motivo = "Is a directory",
         .SoSemRoot = false},
        {.Nome = "a link to itself",
         .Prepara = [&] { fs::create_symlink(ini, ini); },
         .Motivo = "Too many levels of symbolic links",
         .SoSemRoot = false},
        {.Nome = "no read permission",
         .Prepara =
             [&] {
                 FPrograma.Ini(IniComPorta(std::to_string(FLoja->Params().Port)));
                 fs::permissions(ini, fs::perms::none);
             },
         .Motivo = "Permission denied",
         .SoSemRoot = true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        if (c.SoSemRoot && ::geteuid() == 0) continue;
        fs::remove(FPrograma.Pasta() / "QuelvoMonitorScanntech.log");
        fs::remove_all(ini);
        c.Prepara();
        const std::string mensagem = "O arquivo de configurações " + ini.string() +
                                     " existe, mas não pôde ser lido: " + c.Motivo + ".";

        const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Erros.find(mensagem), std::string::npos) << r.Erros;
        EXPECT_NE(FPrograma.Log().find("Erro        : " + mensagem), std::string::npos) << FPrograma.Log();
        EXPECT_EQ(r.Saida, "") << "no database was reached";

        const test::TResultado status = FPrograma.Executa({"--status"});
        EXPECT_EQ(status.Status, 1);
        EXPECT_NE(status.Saida.find(mensagem + " Valem os valores padrão abaixo.\n"), std::string::npos)
            << status.Saida;
        EXPECT_NE(status.Saida.find("  - " + mensagem + "\n"), std::string::npos) << status.Saida;
        fs::remove_all(ini);
    }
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

// The store's "ask before updating" setting (configuracao2.perguntarparaatualizar) as a start-up
// finds it; Ilegivel: the store's table lacks the column, so the setting cannot be read.
enum class TPerguntar { Nao, Sim, Ilegivel };

struct TPartida {
    bool Bandeja = false;   // the tray program on the offscreen platform, else the service
    bool Assinado = false;  // the package is signed and arquivo.ini names the public key
    TPerguntar Perguntar = TPerguntar::Nao;
    bool AssumeYes = false;
};

// Gives the column its name back however the test ends.
class TColunaRenomeada {
public:
    explicit TColunaRenomeada(db::TConnection& admin) : FAdmin(admin) {
        FAdmin.ExecuteDirect("alter table configuracao2 rename column perguntarparaatualizar to perguntar");
    }
    ~TColunaRenomeada() {
        FAdmin.ExecuteDirect("alter table configuracao2 rename column perguntar to perguntarparaatualizar");
    }
    TColunaRenomeada(const TColunaRenomeada&) = delete;
    TColunaRenomeada& operator=(const TColunaRenomeada&) = delete;

private:
    db::TConnection& FAdmin;
};

// The start-up finds the newer version on the update server of arquivo.ini and reads the store's
// setting. Without a question, or with one answered "Sim", it downloads the updater's package in
// the background, checks it and starts the updater, which leaves its mark in the program's folder
// (--once waits for the download's end); a question answered "Não" leaves everything as it was.
// The tray answers through --assume-yes; the service has nobody to ask.
void AtualizaNaPartida(test::TStoreDatabase& loja, test::TPrograma& programa, const std::string& ini,
                       const TPartida& p) {
    const bool pergunta = p.Perguntar != TPerguntar::Nao;
    const bool atualiza = !pergunta || p.AssumeYes;
    loja.Admin().ExecuteDirect(
        "delete from configuracao; delete from configuracao2;"
        "insert into configuracao default values;"
        "insert into configuracao2 (perguntarparaatualizar) values (" +
        std::string(p.Perguntar == TPerguntar::Sim ? "true" : "false") + ")");
    std::optional<TColunaRenomeada> semColuna;
    if (p.Perguntar == TPerguntar::Ilegivel) semColuna.emplace(loja.Admin());
    fs::remove(programa.Pasta() / "QuelvoAtualizacao");
    fs::remove(programa.Pasta() / "executou.txt");

    sim::TScanntechSimulator servidor;
    servidor.SetUpdateCredentials("torvane", "@QTorvane58130946271835@q");
    servidor.SetVersion("QuelvoMonitorScanntech", {200, test::RegistroPrograma(28)});
    servidor.SetVersion("QuelvoAtualizacao",
                        {200, test::RegistroPrograma(6, servidor.BaseURL() + "/pacotes/atualizador.zip")});
    sim::TPackage pacote;
    pacote.Bytes =
        test::PacoteAtualizador(fs::path(QUELVO_PROGRAMAS_FALSOS) / "falso-atualizador-6", programa.Pasta());
    pacote.BlockSize = 4096;
    pacote.BlockDelay = 3ms;
    servidor.SetPackage("/pacotes/atualizador.zip", pacote);
    std::string chave;
    if (p.Assinado) {
        unsigned char publica[crypto_sign_PUBLICKEYBYTES], segredo[crypto_sign_SECRETKEYBYTES];
        unsigned char assinatura[crypto_sign_BYTES];
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publica, segredo);
        crypto_sign_detached(assinatura, nullptr, reinterpret_cast<const unsigned char*>(pacote.Bytes.data()),
                             pacote.Bytes.size(), segredo);
        sim::TPackage sig;
        sig.Bytes = EncodeBase64(std::string(reinterpret_cast<const char*>(assinatura), sizeof assinatura));
        servidor.SetPackage("/pacotes/atualizador.zip.sig", sig);
        chave = "chavepublica=" +
                EncodeBase64(std::string(reinterpret_cast<const char*>(publica), sizeof publica)) + "\r\n";
    }
    programa.Ini(ini + "[atualizacao]\r\nurl=" + servidor.BaseURL() + "/\r\n" + chave);

    std::vector<std::string> args;
    if (!p.Bandeja) args.push_back("--headless");
    if (p.AssumeYes) args.push_back("--assume-yes");
    args.push_back("--once");
    const test::TResultado r =
        p.Bandeja ? programa.Executa(args, {{"QT_QPA_PLATFORM", "offscreen"}}) : programa.Executa(args);
    EXPECT_EQ(r.Status, 0) << r.Erros;
    // The service prints the main window's summary; the tray shows it in the window instead.
    EXPECT_EQ(r.Saida, p.Bandeja ? "" : kResumo);
    EXPECT_EQ(r.Erros.find("Sem janelas"), std::string::npos) << r.Erros;
    // Nobody is asked to wait: a question is answered, the notice is written.
    if (pergunta) {
        EXPECT_NE(
            r.Erros.find("Existe Atualizações Disponíveis, Deseja Atualizar Agora?\n[Sim / Não] resposta: " +
                         std::string(p.AssumeYes ? "Sim" : "Não")),
            std::string::npos)
            << r.Erros;
    } else {
        EXPECT_EQ(r.Erros.find("Existe Atualizações Disponíveis"), std::string::npos) << r.Erros;
    }
    int versoes = 0, downloads = 0, assinaturas = 0;
    for (const auto& pedido : servidor.Requests()) {
        versoes += pedido.Method == "GET" && pedido.Path == "/getversao";
        downloads += pedido.Method == "GET" && pedido.Path == "/pacotes/atualizador.zip";
        assinaturas += pedido.Method == "GET" && pedido.Path == "/pacotes/atualizador.zip.sig";
    }
    EXPECT_GE(versoes, 1);
    EXPECT_EQ(downloads, atualiza ? 1 : 0);
    EXPECT_EQ(assinaturas, atualiza && p.Assinado ? 1 : 0);
    const fs::path marca = programa.Pasta() / "executou.txt";
    if (atualiza) {
        const auto limite = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(marca) && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(test::ReadFile(marca), (programa.Pasta() / "QuelvoAtualizacao").string() + "\n");
    } else {
        // The program has ended and the folder has no updater: nothing can have been started.
        EXPECT_FALSE(fs::exists(marca));
        EXPECT_FALSE(fs::exists(programa.Pasta() / "QuelvoAtualizacao"));
    }
    if (!p.Bandeja && atualiza) {
        // The service tells how far the download is, a tenth at a time.
        EXPECT_NE(r.Erros.find("Baixando atualização: 0%"), std::string::npos) << r.Erros;
        EXPECT_NE(r.Erros.find("Baixando atualização: 100%"), std::string::npos) << r.Erros;
        EXPECT_LE(Conta(r.Erros, "Baixando atualização: "), 11u) << r.Erros;
    }
    EXPECT_FALSE(fs::exists(programa.Pasta() / "atualizador.zip"));
    EXPECT_FALSE(fs::exists(programa.Pasta() / kArquivoDownload));
    EXPECT_FALSE(programa.TemLog()) << programa.Log();
}

// The packaged service runs without --assume-yes: the store's setting lets it update on its own.
// It also reads the public key of arquivo.ini and checks the package's signature.
TEST_F(MonitorStartup, ServiceStartUpDownloadsChecksAndStartsTheUpdater) {
    AtualizaNaPartida(*FLoja, FPrograma, IniComPorta(std::to_string(FLoja->Params().Port)),
                      {.Assinado = true, .Perguntar = TPerguntar::Nao});
}

TEST_F(MonitorStartup, TrayStartUpAsksAsTheStoreSaysThenDownloadsAndStartsTheUpdater) {
#ifndef QUELVO_MONITOR_MODULO
    GTEST_SKIP() << "built without Qt";
#endif
    AtualizaNaPartida(*FLoja, FPrograma, IniComPorta(std::to_string(FLoja->Params().Port)),
                      {.Bandeja = true, .Perguntar = TPerguntar::Sim, .AssumeYes = true});
}

// Where a question is due the service has nobody to ask: it updates only when --assume-yes
// answered beforehand. A setting that cannot be read is a question.
TEST_F(MonitorStartup, ServiceStartUpWithAQuestionDueUpdatesOnlyWithAssumeYes) {
    const struct {
        const char* Nome;
        TPerguntar Perguntar;
        bool AssumeYes;
    } casos[] = {
        {.Nome = "the store asks first", .Perguntar = TPerguntar::Sim, .AssumeYes = false},
        {.Nome = "setting unreadable", .Perguntar = TPerguntar::Ilegivel, .AssumeYes = false},
        {.Nome = "setting unreadable, --assume-yes", .Perguntar = TPerguntar::Ilegivel, .AssumeYes = true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        AtualizaNaPartida(*FLoja, FPrograma, IniComPorta(std::to_string(FLoja->Params().Port)),
                          {.Perguntar = c.Perguntar, .AssumeYes = c.AssumeYes});
    }
}

std::string NomeMaquina() {
    char nome[256] = {};
    ::gethostname(nome, sizeof nome - 1);
    return nome;
}

// A second monitor on the same store database (a copy started by hand, a second machine with the
// same arquivo.ini) would post every sale twice: it says who works there and ends at once.
TEST_F(MonitorStartup, SecondMonitorOnTheSameDatabaseNamesTheFirstAndEnds) {
    FPrograma.Inicia({"--headless"});
    ASSERT_TRUE(FPrograma.AguardaSaida("a cada 30 minutos."));

    test::TPrograma segundo{QUELVO_MONITOR_EXE};
    segundo.Ini(IniComPorta(std::to_string(FLoja->Params().Port)));
    segundo.Inicia({"--headless"});
    const test::TResultado r = segundo.Espera(20s);
    EXPECT_EQ(r.Status, 1) << r.Erros;
    const std::string primeiro = "QuelvoMonitorScanntech@" + NomeMaquina();
    EXPECT_NE(r.Erros.find("Outro monitor já trabalha com este banco de dados: " + primeiro),
              std::string::npos)
        << r.Erros;
    EXPECT_EQ(r.Erros.find(kMensagemFalha), std::string::npos) << r.Erros;
    EXPECT_EQ(r.Saida, "");
    const std::string log = segundo.Log();
    EXPECT_EQ(Conta(log, "Função      : "), 1u) << log;
    EXPECT_NE(log.find("Função      : ConectarBanco\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(primeiro), std::string::npos) << log;
    EXPECT_TRUE(FPrograma.Rodando());

    SCOPED_TRACE("once the first has ended another one starts");
    FPrograma.Sinal(SIGTERM);
    EXPECT_EQ(FPrograma.Espera(10s).Status, 0);
    fs::remove(segundo.Pasta() / "QuelvoMonitorScanntech.log");
    const test::TResultado depois = segundo.Executa({"--headless", "--once"});
    EXPECT_EQ(depois.Status, 0) << depois.Erros;
    EXPECT_EQ(depois.Saida, kResumo);
    EXPECT_FALSE(segundo.TemLog()) << segundo.Log();
}

}  // namespace
}  // namespace quelvo

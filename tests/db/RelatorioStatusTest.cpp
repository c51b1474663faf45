// The status report for support (--status, --json) against the test PostgreSQL and the Scanntech
// simulator, in-process and through the program itself.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "LojaTeste.h"
#include "Rede.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestPrograma.h"
#include "monitor/RelatorioStatus.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kSenhaBanco[] = "Senha-Do-Banco-4471";
constexpr char kSenhaScanntech[] = "Segredo-Scanntech-913";
constexpr char kSenhaAtualizacao[] = "Segredo-Atualizacao-77";

std::string Valor(db::TConnection& conn, const std::string& sql) {
    db::TQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    return q.Fields()[0].AsString();
}

class RelatorioStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FLoja = std::make_unique<test::TStoreDatabase>("status", "loja_status_"); }
    static void TearDownTestSuite() { FLoja.reset(); }

    void SetUp() override {
        db::TConnection& c = FLoja->Admin();
        test::PreparaLoja(c);
        test::GravaContaLoja(c, FScanntech.BaseURL());
        c.ExecuteDirect(std::string("update config_scanntech set senha = '") + kSenhaScanntech +
                        "', minutosentreconsultapromocao = 30, dataproximaconsultapromocao = null");
        // An issued sale, a cancelled one whose cancellation is due, one already accepted, and
        // the closing of the first sale's day.
        test::InsereVenda(c, 1, 5);
        test::InsereVenda(c, 2, 6, "Cancelada");
        test::InsereVenda(c, 3, 7, "Transmitida", 1, 7,
                          "scanntech_enviado = true, scanntech_promocaoativa = true");
        test::InsereMovimento(c, 1, 7, 5);
        c.ExecuteDirect(
            "insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, codigoresposta, resposta)"
            " values ('EnviarVenda', '2024-03-01 10:00:00', 35, 'http://usuario:oculta@127.0.0.1:1/', 500,"
            " E'{\"message\":\n\"erro interno\"}')");
        Ini(FLoja->Params().Port);
    }

    void Ini(int porta, const std::string& extra = "") {
        test::TArquivoIni ini = test::TArquivoIni::Do(FLoja->Params());
        ini.Login = FLoja->Login();
        ini.Senha = kSenhaBanco;
        ini.Porta = std::to_string(porta);
        ini.FimDeLinha = "\r\n";
        ini.Extra = std::string("[atualizacao]\r\nurl=http://127.0.0.1:9/atualiza/\r\nsenha=") +
                    kSenhaAtualizacao + "\r\n" + (extra.empty() ? kLojaEmBrasilia : extra);
        FPrograma.Ini(ini.Texto());
    }
    // The store's zone: this machine's may be anything, UTC among them.
    static constexpr char kLojaEmBrasilia[] = "[loja]\r\nfusohorario=America/Sao_Paulo\r\n";

    // The report in-process, as JSON, for the program in the test's folder.
    int Relatorio(nlohmann::json& saida, TLimitesStatus limites = {}) {
        std::ostringstream out;
        const int status = quelvo::RelatorioStatus((FPrograma.Pasta() / "QuelvoMonitorScanntech").string(),
                                                   true, out, limites);
        saida = nlohmann::json::parse(out.str());
        return status;
    }

    static void SemSegredos(const test::TResultado& r) {
        for (const char* segredo : {kSenhaBanco, kSenhaScanntech, kSenhaAtualizacao, "oculta"}) {
            EXPECT_EQ(r.Saida.find(segredo), std::string::npos) << segredo << "\n" << r.Saida;
            EXPECT_EQ(r.Erros.find(segredo), std::string::npos) << segredo << "\n" << r.Erros;
        }
    }

    // What a run could change: row versions of the flagged tables, the exchange log, the file log.
    std::string Estado() {
        db::TConnection& c = FLoja->Admin();
        return Valor(c, "select string_agg(codvenda || ':' || xmin, ',' order by codvenda) from venda") +
               "|" +
               Valor(c,
                     "select string_agg(codmovimentoacumulado || ':' || xmin, ',') from movimentoacumulado") +
               "|" + Valor(c, "select string_agg(id || ':' || xmin, ',') from config_scanntech") + "|" +
               Valor(c, "select count(*) from logst") + "|" +
               Valor(c, "select count(*) from promocaoscanntech") + "|" +
               (FPrograma.TemLog() ? FPrograma.Log() : "(sem log)");
    }

    static std::unique_ptr<test::TStoreDatabase> FLoja;
    sim::TScanntechSimulator FScanntech;
    test::TPrograma FPrograma{QUELVO_MONITOR_EXE};
};
std::unique_ptr<test::TStoreDatabase> RelatorioStatus::FLoja;

TEST_F(RelatorioStatus, HealthyStoreIsReportedWithoutSecretsAndWithoutChangingAnything) {
    const std::string antes = Estado();
    const test::TResultado r = FPrograma.Executa({"--status"});
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    EXPECT_EQ(r.Erros, "");
    const std::string partes[] = {
        "Conexão principal: aberta\n",
        "Conexão compartilhada: aberta\n",
        "Scanntech endereço 1: " + FScanntech.BaseURL() + "\n",
        "Scanntech empresa: 53; local: 1;",
        "Scanntech responde em " + FScanntech.BaseURL() + ": sim (HTTP 404)",
        std::string("Próxima consulta de promoções: agora"),
        std::string("A enviar agora: 2 vendas, 1 cancelamento, 1 fechamento\n"),
        std::string("01/03/2024 10:00:00  EnviarVenda  status 500  35 ms  http://127.0.0.1:1/  "
                    "resposta: {\"message\": \"erro interno\"}\n"),
        std::string("Atualização: configurada (http://127.0.0.1:9/atualiza/)\n"),
        std::string("Situação: pronto para trabalhar\n")};
    for (const std::string& parte : partes)
        EXPECT_NE(r.Saida.find(parte), std::string::npos) << parte << "\n" << r.Saida;
    SemSegredos(r);
    EXPECT_EQ(Estado(), antes);
    EXPECT_FALSE(FPrograma.TemLog());
    // One plain GET of the base address and nothing else: no credentials, nothing posted.
    const auto pedidos = FScanntech.Requests();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Method, "GET");
    EXPECT_FALSE(pedidos[0].HasHeader("Authorization"));
}

// The counts are the sweep's: the program's own sweep then posts exactly that much.
TEST_F(RelatorioStatus, PendingCountsMatchWhatTheSweepThenSends) {
    nlohmann::json relatorio;
    EXPECT_EQ(Relatorio(relatorio), 0) << relatorio.dump(2);
    const nlohmann::json& pendentes = relatorio["pending"];
    EXPECT_EQ(pendentes["sales"], 2);
    EXPECT_EQ(pendentes["cancellations"], 1);
    EXPECT_EQ(pendentes["closings"], 1);

    FScanntech.ClearRequests();
    const test::TResultado r = FPrograma.Executa({"--headless", "--once"});
    ASSERT_EQ(r.Status, 0) << r.Erros;
    int vendas = 0, cancelamentos = 0, fechamentos = 0;
    for (const sim::TRecordedRequest& p : FScanntech.Requests()) {
        if (p.Method != "POST") continue;
        if (p.Path.find("cierresDiarios") != std::string::npos)
            ++fechamentos;
        else if (nlohmann::json::parse(p.Body).value("cancelacion", false))
            ++cancelamentos;
        else
            ++vendas;
    }
    EXPECT_EQ(vendas, pendentes["sales"]);
    EXPECT_EQ(cancelamentos, pendentes["cancellations"]);
    EXPECT_EQ(fechamentos, pendentes["closings"]);

    // Once sent, nothing is left, and the exchange log shows the posts, newest first.
    EXPECT_EQ(Relatorio(relatorio), 0) << relatorio.dump(2);
    EXPECT_EQ(relatorio["pending"]["sales"], 0);
    EXPECT_EQ(relatorio["pending"]["closings"], 0);
    EXPECT_EQ(relatorio["state"], "em dia");
    EXPECT_EQ(relatorio["stateReason"],
              "a última troca com a Scanntech foi respondida 200 e nada está atrasado");
    const test::TResultado texto = FPrograma.Executa({"--status"});
    EXPECT_NE(
        texto.Saida.find("\nEnvios à Scanntech: em dia (a última troca com a Scanntech foi respondida 200 e "
                         "nada está atrasado)\n  Última troca com a Scanntech: 200 "),
        std::string::npos)
        << texto.Saida;
    ASSERT_GE(relatorio["exchangeLog"].size(), 5u);
    EXPECT_EQ(relatorio["exchangeLog"][0]["kind"], "EnviarFechamento");
    EXPECT_EQ(relatorio["exchangeLog"][0]["status"], 200);
    // A success shows no answer: what support needs is the cause of a failure.
    EXPECT_TRUE(relatorio["exchangeLog"][0]["answer"].is_null());
    EXPECT_NE(relatorio["nextPromotionsQuery"], nullptr);
}

TEST_F(RelatorioStatus, JsonCarriesTheSameFacts) {
    std::string log;
    for (int i = 1; i <= 6; ++i)
        log += std::string(70, '-') + "\r\nData / Hora : 0" + std::to_string(i) +
               "/03/2024 10:00:00\r\nModulo      : \r\nTabela      : \r\nFunção      : F" +
               std::to_string(i) + "\r\nFoto        : x.bmp\r\nErro        : falha " + std::to_string(i) +
               "\r\n" + std::string(70, '-') + "\r\n";
    { std::ofstream(FPrograma.Pasta() / "QuelvoMonitorScanntech.log", std::ios::binary) << log; }
    const test::TResultado r = FPrograma.Executa({"--status", "--json"});
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    SemSegredos(r);
    const nlohmann::json j = nlohmann::json::parse(r.Saida);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["missing"].size(), 0u);
    EXPECT_EQ(j["database"]["main"]["open"], true);
    EXPECT_EQ(j["database"]["shared"]["open"], true);
    EXPECT_EQ(j["scanntech"]["baseUrls"][0], FScanntech.BaseURL());
    EXPECT_EQ(j["scanntech"]["companyId"], "53");
    EXPECT_EQ(j["scanntech"]["storeId"], "1");
    EXPECT_EQ(j["scanntech"]["passwordSet"], true);
    EXPECT_EQ(j["scanntech"]["reachable"], true);
    EXPECT_EQ(j["nextPromotionsQuery"], nullptr);
    EXPECT_EQ(j["pending"]["sales"], 2);
    // The health in the tray's and the service's words: overdue comes before the one refusal.
    EXPECT_EQ(j["state"], "aguardando");
    EXPECT_EQ(j["stateReason"], "2 vendas e 1 fechamento passaram do dia de envio sem chegar à Scanntech");
    EXPECT_EQ(
        j["stateLine"],
        "Última troca com a Scanntech: 500 em 01/03/2024 às 10:00 · 2 vendas e 1 fechamento aguardando · "
        "próxima consulta agora");
    ASSERT_EQ(j["exchangeLog"].size(), 1u);
    EXPECT_EQ(j["exchangeLog"][0]["time"], "2024-03-01 10:00:00");
    EXPECT_EQ(j["exchangeLog"][0]["durationMs"], 35);
    EXPECT_EQ(j["exchangeLog"][0]["baseUrl"], "http://127.0.0.1:1/");
    EXPECT_EQ(j["exchangeLog"][0]["answer"], "{\"message\": \"erro interno\"}");
    // The last five entries, the oldest of them first.
    const nlohmann::json& entradas = j["fileLog"]["entries"];
    ASSERT_EQ(entradas.size(), 5u);
    EXPECT_EQ(entradas[0][3], "Função      : F2");
    EXPECT_EQ(entradas[4][5], "Erro        : falha 6");
    EXPECT_EQ(j["update"]["configured"], true);
    EXPECT_EQ(j["update"]["url"], "http://127.0.0.1:9/atualiza/");
    EXPECT_EQ(FPrograma.Log(), log);
}

// A log of years of failures (it is never cut short): only its end is read, and the last entries
// still come out whole, the oldest first.
TEST_F(RelatorioStatus, ALongFailureLogGivesItsLastEntries) {
    const auto entrada = [](int i) {
        return std::string(70, '-') + "\r\nData / Hora : 01/03/2024 10:00:00\r\nModulo      : \r\n" +
               "Tabela      : \r\nFunção      : F" + std::to_string(i) + "\r\nFoto        : x.bmp\r\n" +
               "Erro        : falha " + std::to_string(i) + "\r\n              SQLSTATE : 08006\r\n" +
               std::string(70, '-') + "\r\n";
    };
    {
        std::ofstream out(FPrograma.Pasta() / "QuelvoMonitorScanntech.log", std::ios::binary);
        for (int i = 1; i <= 20000; ++i) out << entrada(i);
    }
    ASSERT_GT(fs::file_size(FPrograma.Pasta() / "QuelvoMonitorScanntech.log"), 4u * 1024 * 1024);
    nlohmann::json j;
    EXPECT_EQ(Relatorio(j), 0) << j.dump(2);
    const nlohmann::json& entradas = j["fileLog"]["entries"];
    ASSERT_EQ(entradas.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(entradas[k].size(), 7u) << entradas[k].dump();
        EXPECT_EQ(entradas[k][3], "Função      : F" + std::to_string(19996 + k));
        EXPECT_EQ(entradas[k][6], "              SQLSTATE : 08006");
    }
}

// What keeps the monitor from working: exit 1 and the cause, in both forms.
TEST_F(RelatorioStatus, WhatIsMissingIsNamedWithItsCause) {
    struct TCaso {
        const char* Nome;
        std::function<void()> Prepara;
        std::string Texto;  // in the report's lines
    };
    const int porta = test::PortaLivre();
    const TCaso casos[] = {
        {"database down", [&] { Ini(porta); }, "Conexão principal: falhou: "},
        {"Scanntech unreachable",
         [&] {
             FLoja->Admin().ExecuteDirect(
                 "update config_scanntech set urlbase = 'http://127.0.0.1:" + std::to_string(porta) + "'");
         },
         "a Scanntech não respondeu: connect failed: 127.0.0.1:" + std::to_string(porta) +
             ": Connection refused"},
        // A byte every 300 ms keeps any read time-out quiet; the address's own time ends it.
        {"Scanntech trickles its answer",
         [&] {
             sim::TPackage gotas;
             gotas.Bytes = std::string(30, 'x');
             gotas.BlockSize = 1;
             gotas.BlockDelay = std::chrono::milliseconds(300);
             FScanntech.SetPackage("/gotas", gotas);
             FLoja->Admin().ExecuteDirect("update config_scanntech set urlbase = '" + FScanntech.BaseURL() +
                                          "/gotas'");
         },
         "a Scanntech não respondeu: timed out: 127.0.0.1:" + std::to_string(FScanntech.Port()) +
             ": no complete answer within 2000 ms"},
        {"no Scanntech settings", [&] { FLoja->Admin().ExecuteDirect("delete from config_scanntech"); },
         "configurações da Scanntech (config_scanntech vazia)"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        SetUp();
        c.Prepara();
        const test::TResultado r = FPrograma.Executa({"--status"});
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Saida.find("Situação: falta o necessário para trabalhar\n"), std::string::npos)
            << r.Saida;
        EXPECT_NE(r.Saida.find(c.Texto), std::string::npos) << r.Saida;
        SemSegredos(r);
        nlohmann::json j;
        EXPECT_EQ(Relatorio(j), 1);
        EXPECT_EQ(j["ok"], false);
        ASSERT_FALSE(j["missing"].empty());
        EXPECT_FALSE(FPrograma.TemLog());
    }
    // The database down, in detail: the cause is libpq's, and the shared connection is not tried.
    SetUp();
    Ini(porta);
    nlohmann::json j;
    EXPECT_EQ(Relatorio(j), 1);
    EXPECT_EQ(j["database"]["main"]["open"], false);
    EXPECT_NE(j["database"]["main"]["error"].get<std::string>().find("Connection refused"), std::string::npos)
        << j.dump(2);
    EXPECT_EQ(j["database"]["shared"]["attempted"], false);
}

// The zone the monitor dates the sales with is shown with its offset now; a zone the system does
// not know, or an offset outside Brazil's (a store server left in UTC, say), is a lack.
TEST_F(RelatorioStatus, TheStoresTimeZoneIsShownAndOneOutsideBrazilIsALack) {
    struct TCaso {
        const char* Nome;
        std::string Loja;  // the [loja] section of arquivo.ini
        std::string Linha;
        std::string Falta;  // the start of the lack, "" : ready to work
        nlohmann::json Json;
    };
    const TCaso casos[] = {
        {"Brasília",
         kLojaEmBrasilia,
         "Fuso horário da loja: America/Sao_Paulo (UTC-03:00)\n",
         "",
         {{"name", "America/Sao_Paulo"},
          {"fromSettings", true},
          {"known", true},
          {"utcOffsetMinutes", -180}}},
        {"Fernando de Noronha, Brazil's easternmost",
         "[loja]\r\nfusohorario=America/Noronha\r\n",
         "Fuso horário da loja: America/Noronha (UTC-02:00)\n",
         "",
         {{"name", "America/Noronha"}, {"fromSettings", true}, {"known", true}, {"utcOffsetMinutes", -120}}},
        {"Acre, Brazil's westernmost",
         "[loja]\r\nfusohorario=America/Rio_Branco\r\n",
         "Fuso horário da loja: America/Rio_Branco (UTC-05:00)\n",
         "",
         {{"name", "America/Rio_Branco"},
          {"fromSettings", true},
          {"known", true},
          {"utcOffsetMinutes", -300}}},
        {"none named, the host in UTC",
         "[loja]\r\n",
         "Fuso horário da loja: UTC, o do computador (UTC+00:00)\n",
         "fuso horário da loja: UTC+00:00 (UTC, o do computador) está fora dos fusos do Brasil",
         {{"name", "UTC"}, {"fromSettings", false}, {"known", true}, {"utcOffsetMinutes", 0}}},
        {"a zone far away",
         "[loja]\r\nfusohorario=Asia/Tokyo\r\n",
         "Fuso horário da loja: Asia/Tokyo (UTC+09:00)\n",
         "fuso horário da loja: UTC+09:00 (Asia/Tokyo) está fora dos fusos do Brasil",
         {{"name", "Asia/Tokyo"}, {"fromSettings", true}, {"known", true}, {"utcOffsetMinutes", 540}}},
        {"unknown",
         "[loja]\r\nfusohorario=America/Sao_Pualo\r\n",
         "Fuso horário da loja: \"America/Sao_Pualo\" não existe na base de fusos do sistema\n",
         "fuso horário da loja: \"America/Sao_Pualo\" ([loja] fusohorario) não existe",
         {{"name", "America/Sao_Pualo"},
          {"fromSettings", true},
          {"known", false},
          {"utcOffsetMinutes", nullptr}}},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        Ini(FLoja->Params().Port, c.Loja);
        const test::TResultado r = FPrograma.Executa({"--status"}, {{"TZ", "UTC"}});
        EXPECT_EQ(r.Status, c.Falta.empty() ? 0 : 1) << r.Saida;
        EXPECT_NE(r.Saida.find(c.Linha), std::string::npos) << r.Saida;
        EXPECT_NE(r.Saida.find(c.Falta.empty() ? "Situação: pronto para trabalhar\n" : "\n  - " + c.Falta),
                  std::string::npos)
            << r.Saida;

        const test::TResultado j = FPrograma.Executa({"--status", "--json"}, {{"TZ", "UTC"}});
        const nlohmann::json relatorio = nlohmann::json::parse(j.Saida);
        nlohmann::json fuso = c.Json;
        fuso["error"] = nullptr;
        EXPECT_EQ(relatorio["timeZone"], fuso);
        EXPECT_EQ(relatorio["missing"].size(), c.Falta.empty() ? 0u : 1u) << relatorio["missing"];
    }
}

// A program folder without room for the failure log and an update's package counts as a lack; the
// free space is shown either way.
TEST_F(RelatorioStatus, AProgramFolderShortOfSpaceIsALack) {
    const std::uintmax_t livre = fs::space(FPrograma.Pasta()).available;
    nlohmann::json j;
    EXPECT_EQ(Relatorio(j), 0) << j.dump(2);
    EXPECT_EQ(j["programFolder"]["path"], FPrograma.Pasta().string());
    // Other tests write and remove files on the same disk meanwhile (databases, packages), so the
    // figure only has to be of the right size, in bytes.
    EXPECT_NEAR(j["programFolder"]["freeBytes"].get<double>(), static_cast<double>(livre),
                1024.0 * 1024 * 1024);

    TLimitesStatus exigente;
    exigente.EspacoMinimo = std::numeric_limits<std::uintmax_t>::max();
    EXPECT_EQ(Relatorio(j, exigente), 1);
    ASSERT_EQ(j["missing"].size(), 1u) << j.dump(2);
    EXPECT_EQ(j["missing"][0].get<std::string>().rfind("espaço em disco na pasta do programa: ", 0), 0u)
        << j.dump(2);
}

// The monitor writes its failures best effort; the report, which writes none, says whether it could
// and why not. Made in ways that hold for root as well.
TEST_F(RelatorioStatus, AFileLogTheMonitorCannotWriteIsALackWithItsCause) {
    const fs::path log = FPrograma.Pasta() / "QuelvoMonitorScanntech.log";
    const struct {
        const char* Nome;
        void (*Prepara)(const fs::path& log);
        const char* Porque;
    } casos[] = {
        {"a full disk's stand-in", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
         "não é um arquivo comum"},
        {"a folder in its place", [](const fs::path& p) { fs::create_directory(p); },
         "não é um arquivo comum"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        fs::remove_all(log);
        c.Prepara(log);
        nlohmann::json j;
        EXPECT_EQ(Relatorio(j), 1) << j.dump(2);
        EXPECT_EQ(j["fileLog"]["writeError"], c.Porque) << j.dump(2);
        const std::string falta = "log de falhas (" + log.string() + "): não pode ser gravado: " + c.Porque;
        EXPECT_EQ(j["missing"], nlohmann::json::array({falta})) << j.dump(2);
        EXPECT_NE(j["stateReason"].get<std::string>().find("o log de falhas não pode ser gravado"),
                  std::string::npos)
            << j.dump(2);
    }
    fs::remove_all(log);
    nlohmann::json j;
    EXPECT_EQ(Relatorio(j), 0) << j.dump(2);
    EXPECT_TRUE(j["fileLog"]["writeError"].is_null());
}

// A store database without an index the monitor's statements rely on: the report names it with the
// statement that creates it, and counts only a whole index that leads with its columns.
TEST_F(RelatorioStatus, AMissingIndexIsNamedWithTheStatementThatCreatesIt) {
    db::TConnection& admin = FLoja->Admin();
    const std::string criacao =
        "create index concurrently logst_fechamento on logst (codcaixafechamento, datafechamento);";
    const struct {
        const char* Nome;
        const char* Outro;  // another index in its place; null: none
        bool Falta;
    } casos[] = {
        {"none", nullptr, true},
        {"a partial one",
         "create index outro on logst (codcaixafechamento, datafechamento) where codigoresposta = 200", true},
        {"its columns the other way round",
         "create index outro on logst (datafechamento, codcaixafechamento)", true},
        {"one that leads with its columns",
         "create index outro on logst (codcaixafechamento, datafechamento, id)", false},
    };
    admin.ExecuteDirect("drop index logst_fechamento");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        admin.ExecuteDirect("drop index if exists outro");
        if (c.Outro) admin.ExecuteDirect(c.Outro);
        nlohmann::json j;
        EXPECT_EQ(Relatorio(j), 0) << "the monitor works without it, only slower: " << j.dump(2);
        if (c.Falta) {
            ASSERT_EQ(j["missingIndexes"].size(), 1u) << j.dump(2);
            EXPECT_EQ(j["missingIndexes"][0]["table"], "logst");
            EXPECT_EQ(j["missingIndexes"][0]["columns"], "codcaixafechamento, datafechamento");
            EXPECT_EQ(j["missingIndexes"][0]["create"], criacao);
            EXPECT_NE(j["missingIndexes"][0]["costWithout"].get<std::string>().find(" s "),
                      std::string::npos);
        } else {
            EXPECT_TRUE(j["missingIndexes"].empty()) << j.dump(2);
        }
    }
    admin.ExecuteDirect("drop index if exists outro");
    admin.ExecuteDirect(criacao);

    // The partial index of the cancelled NFC-e rows is a recommendation: named apart, with what it
    // gains, and gone once the store has one of its own (whatever its name).
    const std::string recomendado =
        "create index concurrently nfce_codvenda_cancelada on nfce (codvenda)"
        " where status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado');";
    test::TResultado r = FPrograma.Executa({"--status"});
    EXPECT_NE(r.Saida.find("Índices de que as consultas do monitor dependem: todos presentes"),
              std::string::npos)
        << r.Saida;
    EXPECT_NE(r.Saida.find("Índice recomendado: nfce (codvenda) onde status in ("), std::string::npos)
        << r.Saida;
    EXPECT_NE(r.Saida.find(recomendado), std::string::npos) << r.Saida;
    nlohmann::json j;
    EXPECT_EQ(Relatorio(j), 0);
    ASSERT_EQ(j["recommendedIndexes"].size(), 1u) << j.dump(2);
    EXPECT_EQ(j["recommendedIndexes"][0]["create"], recomendado);
    EXPECT_TRUE(j["missingIndexes"].empty());
    admin.ExecuteDirect("create index canceladas on nfce (codvenda) where status = 'Cancelada'");
    EXPECT_EQ(Relatorio(j), 0);
    EXPECT_TRUE(j["recommendedIndexes"].empty()) << j.dump(2);
    r = FPrograma.Executa({"--status"});
    EXPECT_EQ(r.Saida.find("Índice recomendado"), std::string::npos) << r.Saida;
    admin.ExecuteDirect("drop index canceladas");
}

// A store database set read-only for maintenance: the report says so, though its own sessions only
// read, and the state fails as the monitor's does.
TEST_F(RelatorioStatus, ADatabaseThatRefusesWritesIsALack) {
    db::TConnection& admin = FLoja->Admin();
    const std::string banco = "\"" + FLoja->Params().Database + "\"";
    admin.ExecuteDirect("alter database " + banco + " set default_transaction_read_only = on");
    nlohmann::json j;
    const int status = Relatorio(j);
    admin.ExecuteDirect("alter database " + banco + " reset default_transaction_read_only");

    EXPECT_EQ(status, 1) << j.dump(2);
    const std::string porque =
        "as transações são só de leitura (default_transaction_read_only ligado no servidor, no banco ou para "
        "o "
        "usuário)";
    EXPECT_EQ(j["database"]["writesRefused"], porque) << j.dump(2);
    EXPECT_EQ(j["missing"], nlohmann::json::array({"o banco de dados recusa gravações: " + porque}))
        << j.dump(2);
    EXPECT_EQ(j["state"], "com falha") << j.dump(2);

    EXPECT_EQ(Relatorio(j), 0) << j.dump(2);
    EXPECT_TRUE(j["database"]["writesRefused"].is_null()) << j.dump(2);
}

// A program of the suite that hangs inside its transaction keeps the rows it locked, and the
// monitor skips them: the report names the session, and only one idle there long enough.
TEST_F(RelatorioStatus, ASessionIdleInATransactionWithLocksOnTheMonitorsTablesIsListed) {
    // The suite's programs work with the store's login, as the monitor does.
    db::TConnectionParams params = FLoja->Params();
    params.Username = FLoja->Login();
    params.ClientOptions["application_name"] = "PDV Caixa 3";
    db::TConnection pdv(params);
    pdv.Connect();
    pdv.StartTransaction();
    pdv.ExecuteDirect("select * from venda where codvenda = 1 for update");
    const std::string pid = Valor(pdv, "select pg_backend_pid()");

    nlohmann::json j;
    TLimitesStatus agora;
    agora.TransacaoParada = 0s;
    EXPECT_EQ(Relatorio(j, agora), 0) << j.dump(2);
    ASSERT_EQ(j["idleLockingSessions"].size(), 1u) << j.dump(2);
    EXPECT_EQ(j["idleLockingSessions"][0]["pid"].dump(), pid);
    EXPECT_EQ(j["idleLockingSessions"][0]["program"], "PDV Caixa 3");
    EXPECT_TRUE(j["idleLockingSessionsError"].is_null());

    EXPECT_EQ(Relatorio(j), 0);
    EXPECT_TRUE(j["idleLockingSessions"].empty()) << "idle for less than five minutes";

    pdv.Rollback();
    EXPECT_EQ(Relatorio(j, agora), 0);
    EXPECT_TRUE(j["idleLockingSessions"].empty()) << j.dump(2);
}

// A next query time further ahead than the interval allows was written by a clock that was ahead;
// the report says so next to it, and only then.
TEST_F(RelatorioStatus, ANextQueryBeyondTheIntervalIsPointedOut) {
    db::TConnection& c = FLoja->Admin();
    const struct {
        const char* Proxima;  // SQL
        bool Alem;
    } casos[] = {
        {"'2031-01-01 10:00'", true},
        // The monitor writes its schedule on the store's clock, whatever this machine's zone.
        {"(now() at time zone 'America/Sao_Paulo') + interval '20 minutes'", false},
        {"(now() at time zone 'America/Sao_Paulo') + interval '40 minutes'", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Proxima);
        c.ExecuteDirect(std::string("update config_scanntech set dataproximaconsultapromocao = ") +
                        caso.Proxima);
        const test::TResultado r = FPrograma.Executa({"--status"});
        const std::size_t linha = r.Saida.find("Próxima consulta de promoções: ");
        ASSERT_NE(linha, std::string::npos) << r.Saida;
        const std::string texto = r.Saida.substr(linha, r.Saida.find('\n', linha) - linha);
        EXPECT_EQ(texto.find("além do intervalo de 30 minutos") != std::string::npos, caso.Alem) << texto;
        nlohmann::json j;
        Relatorio(j);
        EXPECT_EQ(j["nextPromotionsQueryBeyondInterval"], caso.Alem);
        // Every case is ahead of the store's clock: the health line must not call it due.
        const std::string linhaSaude = j["stateLine"];
        EXPECT_EQ(linhaSaude.find("próxima consulta agora"), std::string::npos) << linhaSaude;
    }
}

}  // namespace
}  // namespace quelvo

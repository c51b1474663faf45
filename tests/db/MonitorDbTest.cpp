/*
 * Starts the monitor against a real PostgreSQL store database and drives its timer ticks by hand,
 * with a manual clock, a recording user interface and a recorded main window. The tests share one
 * database; before each of them the fixture resets the login's limits and the main rows and writes
 * a new arquivo.ini for the program to read. A test prepares the server through the admin
 * connection, calls Inicia before it touches FApp, and then calls ExecutaTick as the timer would.
 * Results are checked on both sides: in the program's objects, window and log, and in the server's
 * own views of sessions and locks. Much of it is about what happens when one or both of the
 * monitor's two connections are refused or ended.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "ArquivoIniTeste.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uMonitor.h"
#include "monitor/uPrincipal.h"
#include "monitor/uTravaMonitor.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, since each search goes on after the last match: "aa" is
// found twice in "aaaa". The searched text must not be empty, or the position would never move on.
std::size_t Conta(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// One database for the program, and a login of the store's own that is not a superuser, so that
// the server's per-role limits apply to it.
class MonitorDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FLoja = std::make_unique<test::TStoreDatabase>("monitor", "loja_monitor_");
    }
    static void TearDownTestSuite() { FLoja.reset(); }

    void SetUp() override {
        char tmpl[] = "/tmp/quelvo-monitor-db-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FPasta = tmpl;
        // The role comes first because tests leave it with a connection limit of 1 or without
        // login, and the program could not connect. A limit of -1 means none. The next query time
        // starts as null, which makes the first tick due unless a test sets another one. The
        // tables cidade and regimetributario are not emptied here, so a test that needs them
        // clears them itself.
        Sql("alter role " + FLoja->Login() +
            " login connection limit -1;"
            "delete from emitente; delete from config_scanntech; delete from funcionario;"
            "insert into emitente (razaosocial, cnpjcpf, nomefantasia) "
            "values ('Mercado Bom Preço Ltda', '12.345.678/0001-90', 'Bom Preço');"
            // Port 1 of loopback refuses at once: a step that reaches Scanntech ends quickly.
            "insert into config_scanntech (urlbase, minutosentreconsultapromocao, "
            "dataproximaconsultapromocao) "
            "values ('http://127.0.0.1:1', 30, null);"
            "insert into funcionario (codfuncionario, nome, login, senha) values (0, 'Sistema', 'sistema', "
            "'x')");
        // The database's place comes from the fixture's parameters; login and password are then
        // replaced, so the program connects as the store's role while the admin connection stays
        // apart from it.
        test::TArquivoIni ini = test::TArquivoIni::Do(FLoja->Params());
        ini.Login = FLoja->Login();
        ini.Senha = "senha-da-loja";
        Ini(ini.Texto());
    }
    // The program goes before its folder, since its connections and its log file are still in use
    // until then.
    void TearDown() override {
        FApp.reset();
        fs::remove_all(FPasta);
    }

    // Runs on the admin connection, so it still works while the store's login is refused or its
    // sessions are being ended.
    static void Sql(const std::string& sql) { FLoja->Admin().ExecuteDirect(sql); }
    // Gives the first field of the first row as text. A query without rows gives a text of its
    // own, so a failed comparison tells a missing row from an empty value.
    static std::string Valor(const std::string& sql) {
        db::TQuery q(FLoja->Admin());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? std::string("(nenhuma linha)") : q.Fields()[0].AsString();
    }
    // The store's sessions that name themselves as the shared connection does. Other tests'
    // monitors run on the same server at the same time, each with a login of its own.
    static std::string SessoesCompartilhadas() {
        return Valor(
            "select count(*) from pg_stat_activity where application_name = 'QuelvoRetaguarda' and "
            "usename = '" +
            FLoja->Login() + "'");
    }
    // Replaces the whole file, so a test can call it again before Inicia to point the program at
    // another database, as the test with the dropped columns does.
    void Ini(const std::string& text) {
        std::ofstream out(FPasta / "arquivo.ini", std::ios::binary);
        out << text;
    }
    std::string Log() const { return test::ReadFile(FPasta / "QuelvoMonitorScanntech.log"); }

    // The start-up, as both run modes do it.
    bool Inicia() {
        // The program's path needs no executable behind it: the tests use it for its folder, where
        // arquivo.ini is written, and for the log's name beside it.
        FApp = std::make_unique<test::TMonitorObservado>(FClock, FUI, FView, FTimer,
                                                         (FPasta / "QuelvoMonitorScanntech").string());
        return FApp->Inicia();
    }

    // An empty optional writes null, which is a case of its own for the tick, not zero. The update
    // has no where clause and relies on the table holding the single row that SetUp inserts.
    static void ProximaConsulta(std::optional<TDateTime> quando, std::optional<int> minutos) {
        db::TQuery q(FLoja->Admin());
        q.SetSQL(
            "update config_scanntech set dataproximaconsultapromocao = :d, minutosentreconsultapromocao = "
            ":m");
        if (quando) {
            q.ParamByName("d").SetDateTime(*quando);
        } else {
            q.ParamByName("d").SetNull(db::TFieldType::DateTime);
        }
        if (minutos) {
            q.ParamByName("m").SetInteger(*minutos);
        } else {
            q.ParamByName("m").SetNull(db::TFieldType::Integer);
        }
        q.ExecSQL();
    }

    // The number of the server process behind a connection. The program keeps the same connection
    // object through a reconnect, so a changed number is the proof that the session is a new one.
    static int Pid(db::TConnection& connection) {
        db::TQuery q(connection);
        q.SetSQL("select pg_backend_pid()");
        q.Open();
        return q.Fields()[0].AsInteger();
    }

    static std::unique_ptr<test::TStoreDatabase> FLoja;

    fs::path FPasta;
    TManualClock FClock{EncodeDateTime(2024, 3, 25, 14, 7, 9, 500)};
    TRecordingUserInterface FUI;
    test::TPrincipalGravada FView;
    test::TTimerManual FTimer;
    // Declared last, so that it would be destroyed before the clock, window and timer it was built
    // with, even without TearDown.
    std::unique_ptr<test::TMonitorObservado> FApp;
};
std::unique_ptr<test::TStoreDatabase> MonitorDb::FLoja;

TEST_F(MonitorDb, StartUpConnectsBothConnectionsAndShowsTheIssuer) {
    ASSERT_TRUE(Inicia());
    TMonitor& app = *FApp;

    EXPECT_EQ(FView.Caption, "Monitor de Promoções Scanntech Versão: 27");
    EXPECT_EQ(FView.Status, "Consulta de Promoções");
    EXPECT_EQ(FView.RazaoSocial, "Mercado Bom Preço Ltda");
    EXPECT_EQ(FView.Cnpj, "12.345.678/0001-90");
    EXPECT_EQ(FView.Intervalo, "Será feita a consulta de promoções a cada 30 minutos.");
    EXPECT_FALSE(FView.ImportarHabilitado);
    EXPECT_TRUE(FView.Escondida);
    EXPECT_TRUE(FTimer.Enabled());
    // In milliseconds: the timer fires once a minute, while the 30 minutes shown in the window are
    // kept by the next query time in the database.
    EXPECT_EQ(FTimer.Interval(), 60000);
    EXPECT_TRUE(FUI.Alerts().empty());
    EXPECT_FALSE(FUI.LoadingOpen());
    // The log file appears with its first entry, so its absence means that the start-up recorded
    // no error.
    EXPECT_FALSE(fs::exists(FPasta / "QuelvoMonitorScanntech.log"));
    EXPECT_FALSE(app.DM1().BancoUnificado);
    EXPECT_EQ(app.DM1().VersaoApp, "");

    // Both connections belong to the settings file's login; the shared one names itself.
    EXPECT_EQ(Valor("select count(*) from pg_stat_activity where usename = '" + FLoja->Login() + "'"), "2");
    EXPECT_EQ(SessoesCompartilhadas(), "1");

    TDMConexao& conexao = app.DMConexao();
    EXPECT_TRUE(conexao.QFuncionarioLogado.Active());
    EXPECT_EQ(conexao.QFuncionarioLogado.RecordCount(), 1);
    EXPECT_EQ(conexao.QFuncionarioLogado.FieldByName("nome").AsString(), "Sistema");
    // The employee is looked up without a password: the query must not even have a parameter for
    // it.
    EXPECT_EQ(conexao.QFuncionarioLogado.FindParam("senha"), nullptr);
    EXPECT_TRUE(conexao.QConfiguracao.Active());
    EXPECT_TRUE(conexao.TabEmitente.Active());
    EXPECT_EQ(conexao.TabEmitente.FieldByName("razaosocial").AsString(), "Mercado Bom Preço Ltda");
    EXPECT_TRUE(app.DM1().QConfigScannTech.Active());
}

TEST_F(MonitorDb, SharedConnectionReadsTheIssuerWithItsCityAndTaxRegime) {
    // These two tables may still hold rows of an earlier test. The issuer that SetUp inserted
    // names no city and no tax regime, so both links are set here after their rows exist.
    Sql("delete from cidade; delete from regimetributario;"
        "insert into cidade (codcidade, nomecidade, uf, codigomunicipio) values (7, 'Campinas', 'SP', "
        "3509502);"
        "insert into regimetributario (codregimetributario, descricao, crt) values (2, 'Simples Nacional', "
        "1);"
        "update emitente set codcidade = 7, codregimetributario = 2");
    ASSERT_TRUE(Inicia());
    // The text after << is only evaluated when the check fails, so the log is read only if there
    // is one.
    EXPECT_FALSE(fs::exists(FPasta / "QuelvoMonitorScanntech.log")) << Log();
    db::TQuery& emitente = FApp->DMConexao().TabEmitente;
    EXPECT_EQ(emitente.FieldByName("razaosocial").AsString(), "Mercado Bom Preço Ltda");
    EXPECT_EQ(emitente.FieldByName("nomecidade").AsString(), "Campinas");
    EXPECT_EQ(emitente.FieldByName("uf").AsString(), "SP");
    EXPECT_EQ(emitente.FieldByName("regimetributario").AsString(), "Simples Nacional");
    EXPECT_EQ(emitente.FieldByName("crt").AsInteger(), 1);
}

// Stores differ in the columns of the tables the shared connection reads at start-up: one without
// the columns the monitor does not rely on must start all the same.
TEST_F(MonitorDb, StartUpNeedsNoColumnBeyondThoseItReads) {
    // A database of its own, because the dropped columns would break the other tests on the shared
    // one.
    test::TStoreDatabase loja("monitor_colunas", "loja_colunas_");
    // PostgreSQL refuses to drop a column that a view reads, so vcrtemitente is dropped before the
    // columns and made again after them, now with a fixed crt of 3. A view made anew has none of
    // the old one's rights, hence the grant to the store's login.
    loja.Admin().ExecuteDirect(
        "alter table funcionario drop column administrador, drop column ativo;"
        "alter table configuracao drop column codconfiguracao;"
        "alter table configuracao2 drop column codconfiguracao2;"
        "drop view vcrtemitente;"
        "alter table emitente drop column codregimetributario;"
        "alter table regimetributario drop column descricao;"
        "create view vcrtemitente as select e.codemitente, 3 as crt from emitente e;"
        "grant select on vcrtemitente to " +
        loja.Login() +
        ";"
        "insert into cidade (codcidade, nomecidade, uf) values (7, 'Campinas', 'SP');"
        "insert into regimetributario (crt) values (3);"
        "insert into emitente (razaosocial, cnpjcpf, codcidade) values ('Mercado Enxuto', '1', 7);"
        "insert into config_scanntech (minutosentreconsultapromocao) values (30);"
        "insert into funcionario (codfuncionario, nome, login, senha) values (0, 'Sistema', 'sistema', 'x');"
        "insert into configuracao default values;"
        "insert into configuracao2 (perguntarparaatualizar) values (true)");
    test::TArquivoIni ini = test::TArquivoIni::Do(loja.Params());
    ini.Login = loja.Login();
    ini.Senha = "senha-da-loja";
    Ini(ini.Texto());

    ASSERT_TRUE(Inicia());
    EXPECT_FALSE(fs::exists(FPasta / "QuelvoMonitorScanntech.log")) << Log();
    EXPECT_TRUE(FUI.Alerts().empty());
    EXPECT_EQ(FView.RazaoSocial, "Mercado Enxuto");
    TDMConexao& conexao = FApp->DMConexao();
    ASSERT_TRUE(conexao.DBPostgres.Connected());
    EXPECT_EQ(conexao.QFuncionarioLogado.RecordCount(), 1);
    EXPECT_EQ(conexao.QFuncionarioLogado.FieldByName("codfuncionario").AsInteger(), 0);
    // The row of configuracao holds only defaults and the flag below was set in configuracao2, so
    // the query has to bring both tables into one row without the dropped code columns.
    ASSERT_EQ(conexao.QConfiguracao.RecordCount(), 1);
    EXPECT_TRUE(conexao.QConfiguracao.FieldByName("perguntarparaatualizar").AsBoolean());
    db::TQuery& emitente = conexao.TabEmitente;
    ASSERT_EQ(emitente.RecordCount(), 1);
    EXPECT_EQ(emitente.FieldByName("razaosocial").AsString(), "Mercado Enxuto");
    EXPECT_EQ(emitente.FieldByName("nomecidade").AsString(), "Campinas");
    EXPECT_TRUE(emitente.FieldByName("regimetributario").IsNull()) << "no way to the regime's description";
    // The 3 comes through the view; the regime's description stays null because neither the
    // issuer's link to it nor the column is left.
    EXPECT_EQ(emitente.FieldByName("crt").AsInteger(), 3);
    // The connections go before their database does.
    FApp.reset();
}

TEST_F(MonitorDb, StartUpTablesMayBeEmpty) {
    Sql("delete from emitente; update config_scanntech set minutosentreconsultapromocao = null");
    ASSERT_TRUE(Inicia());
    EXPECT_EQ(FView.RazaoSocial, "");
    EXPECT_EQ(FView.Cnpj, "");
    // A null interval becomes an empty text, which leaves two spaces between "cada" and "minutos".
    EXPECT_EQ(FView.Intervalo, "Será feita a consulta de promoções a cada  minutos.");
    EXPECT_TRUE(FTimer.Enabled());
}

TEST_F(MonitorDb, FailingSharedConnectionIsShownAndTheStartUpGoesOn) {
    // The main connection takes the login's one allowed connection.
    Sql("alter role " + FLoja->Login() + " connection limit 1");
    std::string logNoAlerta;
    // Reads the log at the moment the alert opens. Compared with the final log below, it shows
    // that the entry is written before the user is told, so an alert left open does not delay it.
    FUI.OnAlert = [&](const TRecordedAlert&) { logNoAlerta = Log(); };
    ASSERT_TRUE(Inicia());

    const std::string log = Log();
    // Each entry has one such line, so counting it counts the entries: the refused connection is
    // logged once.
    EXPECT_EQ(Conta(log, "Função      : "), 1u);
    EXPECT_NE(log.find("Modulo      : ConexaoBanco\r\n"), std::string::npos);
    EXPECT_NE(log.find("Função      : AtivarDB\r\n"), std::string::npos);
    EXPECT_NE(log.find("too many connections"), std::string::npos) << log;
    // The error comes from a login attempt, so the password from arquivo.ini must not get into the
    // log with it.
    EXPECT_EQ(log.find("senha-da-loja"), std::string::npos);
    ASSERT_EQ(FUI.Alerts().size(), 1u);
    EXPECT_NE(FUI.Alerts()[0].Mensagem.find("too many connections"), std::string::npos);
    EXPECT_EQ(FUI.Alerts()[0].Tipo, TTipoAlerta::TAPressioneESC);
    EXPECT_EQ(logNoAlerta, log);
    EXPECT_EQ(FView.RazaoSocial, "Mercado Bom Preço Ltda");
    EXPECT_TRUE(FTimer.Enabled());
    EXPECT_FALSE(FApp->DMConexao().DBPostgres.Connected());

    SCOPED_TRACE("a later tick opens the shared connection when it can");
    Sql("alter role " + FLoja->Login() + " connection limit -1");
    // ExecutaTick returns the failure that ended the tick, or nothing, so EXPECT_FALSE means a
    // tick without failure.
    EXPECT_FALSE(FApp->ExecutaTick());
    TDMConexao& conexao = FApp->DMConexao();
    EXPECT_TRUE(conexao.DBPostgres.Connected());
    EXPECT_TRUE(conexao.QFuncionarioLogado.Active());
    EXPECT_EQ(conexao.QFuncionarioLogado.RecordCount(), 1);
    EXPECT_TRUE(conexao.QConfiguracao.Active());
    EXPECT_TRUE(conexao.TabEmitente.Active());
    // Still the entry from the start-up: the successful reconnect adds none.
    EXPECT_EQ(Conta(Log(), "Função      : "), 1u);
}

TEST_F(MonitorDb, ScanntechModuleIsMadeOnceAndRereadsItsSettings) {
    ASSERT_TRUE(Inicia());
    // Changed after the start-up, so port 8 can only be seen if CriaDMScanntech reads the settings
    // itself. The ports only tell one read from the next.
    Sql("update config_scanntech set urlbase = 'http://127.0.0.1:8'");
    // The module does not exist before CriaDMScanntech, and asking for it throws instead of
    // creating it.
    EXPECT_THROW(FApp->DMScanntech(), Exception);
    FApp->CriaDMScanntech();
    TDMScanntech& primeiro = FApp->DMScanntech();
    EXPECT_EQ(primeiro.QConfig_Scanntech.FieldByName("urlbase").AsString(), "http://127.0.0.1:8");

    Sql("update config_scanntech set urlbase = 'http://127.0.0.1:9'");
    FApp->CriaDMScanntech();
    // The second call must keep the object and only read its settings again, or references already
    // handed out, such as primeiro, would dangle.
    EXPECT_EQ(&FApp->DMScanntech(), &primeiro);
    EXPECT_EQ(primeiro.QConfig_Scanntech.FieldByName("urlbase").AsString(), "http://127.0.0.1:9");
}

TEST_F(MonitorDb, ScanntechModuleSwallowsAFailedSettingsReadAndTheNextStepFails) {
    // The main connection takes the login's one allowed connection; the shared one stays closed.
    Sql("alter role " + FLoja->Login() + " connection limit 1");
    ASSERT_TRUE(Inicia());
    // The read fails because the shared connection is closed, but the module is still made. The
    // failure shows with the first step that needs the settings, as the next line checks.
    EXPECT_NO_THROW(FApp->CriaDMScanntech());
    EXPECT_THROW(FApp->DMScanntech().PreparaEnvioVenda("1", "{}"), Exception);
}

TEST_F(MonitorDb, TickRunsTheStepsOnlyWhenTheQueryIsDue) {
    ASSERT_TRUE(Inicia());
    std::vector<std::string> passos;
    FApp->AoConsultarPromocoes = [&] {
        passos.push_back(std::string("ConsultaPromocoes timer=") + (FTimer.Enabled() ? "on" : "off"));
    };
    FApp->AoEnviarNaoEnviados = [&] {
        passos.push_back(std::string("EnviaNaoEnviados timer=") + (FTimer.Enabled() ? "on" : "off"));
    };
    // The timer is off during the promotions step and already on again when the sweep of unsent
    // documents begins, so a later event can come while the sweep is still running.
    const std::vector<std::string> ambas = {"ConsultaPromocoes timer=off", "EnviaNaoEnviados timer=on"};
    // Read once, so all the times below are counted from the instant the tick will see,
    // 14:07:09.500.
    const TDateTime agora = FClock.Now();

    struct Case {
        const char* label;
        std::optional<TDateTime> proxima;
        std::optional<int> minutos;
        bool devida;
    };
    // A next time ahead is believed up to the interval plus one minute. With 30 minutes the limit
    // is 14:38:09.500: exactly that is not due, one second later is. The case of 60 minutes shows
    // that the limit follows the store's interval, since a fixed 31 would call it due.
    const Case cases[] = {
        {.label = "no next time yet", .proxima = std::nullopt, .minutos = 30, .devida = true},
        {.label = "next time a minute ago", .proxima = IncMinute(agora, -1), .minutos = 30, .devida = true},
        {.label = "next time exactly now", .proxima = agora, .minutos = 30, .devida = true},
        {.label = "next time a second ahead",
         .proxima = IncMilliSecond(agora, 1000),
         .minutos = 30,
         .devida = false},
        {.label = "next time an hour ahead, an hour apart",
         .proxima = IncMinute(agora, 60),
         .minutos = 60,
         .devida = false},
        {.label = "next time a whole interval and a minute ahead",
         .proxima = IncMinute(agora, 31),
         .minutos = 30,
         .devida = false},
        // Written by a clock that was ahead, or the clock went back since: no step of this clock
        // wrote it, so it is due and gets written again.
        {.label = "next time just beyond the interval and a minute",
         .proxima = IncMilliSecond(IncMinute(agora, 31), 1000),
         .minutos = 30,
         .devida = true},
        {.label = "next time years ahead",
         .proxima = EncodeDateTime(2031, 1, 1, 10, 0, 0),
         .minutos = 30,
         .devida = true},
        {.label = "no interval: the step left the next time at its own end",
         .proxima = IncMilliSecond(agora, -5),
         .minutos = std::nullopt,
         .devida = true},
        {.label = "no interval and no next time",
         .proxima = std::nullopt,
         .minutos = std::nullopt,
         .devida = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProximaConsulta(c.proxima, c.minutos);
        passos.clear();
        EXPECT_FALSE(FApp->ExecutaTick());
        // A tick that is not due runs neither step; the sweep does not go ahead on its own.
        EXPECT_EQ(passos, c.devida ? ambas : std::vector<std::string>{});
        EXPECT_TRUE(FTimer.Enabled());
    }

    SCOPED_TRACE("no settings row: the store has not joined Scanntech yet");
    Sql("delete from config_scanntech");
    // The last case above was due and left two steps in the list.
    passos.clear();
    EXPECT_FALSE(FApp->ExecutaTick());
    EXPECT_EQ(passos, std::vector<std::string>{});
    EXPECT_TRUE(FTimer.Enabled());
}

TEST_F(MonitorDb, TimerComesBackAfterEveryDueTick) {
    ASSERT_TRUE(Inicia());
    SCOPED_TRACE("steps that do nothing");
    FApp->AoConsultarPromocoes = [] {};
    // Drops the changes made by the start-up, so the history holds just this tick's: off once,
    // then on once.
    FTimer.Historico.clear();
    EXPECT_FALSE(FApp->ExecutaTick());
    EXPECT_EQ(FTimer.Historico, (std::vector<bool>{false, true}));

    SCOPED_TRACE("a promotions step whose failure escapes it");
    bool varreu = false;
    FApp->AoConsultarPromocoes = [] { throw Exception("falha fora da guarda"); };
    FApp->AoEnviarNaoEnviados = [&] { varreu = true; };
    // The exception does not leave ExecutaTick but comes back as its result. The sweep is skipped,
    // yet the timer must be on again, or one failure would stop the monitor for good.
    const std::optional<TFalha> falha = FApp->ExecutaTick();
    ASSERT_TRUE(falha);
    EXPECT_EQ(falha->Mensagem, "falha fora da guarda");
    EXPECT_TRUE(FTimer.Enabled());
    EXPECT_FALSE(varreu);
}

TEST_F(MonitorDb, DueTickRunsInsideAnAlertThatWaits) {
    ASSERT_TRUE(Inicia());
    std::vector<std::string> passos;
    // How many alerts are open around the running step: 0 in the outer tick, 1 in the tick that
    // runs inside the alert.
    int profundidade = 0;
    FApp->AoConsultarPromocoes = [&] {
        passos.push_back("ConsultaPromocoes " + std::to_string(profundidade));
    };
    FApp->AoEnviarNaoEnviados = [&] {
        passos.push_back("EnviaNaoEnviados " + std::to_string(profundidade));
        // Only the outer sweep raises an alert. If the inner one did too, each alert would start
        // another tick and the nesting would never end.
        if (profundidade == 0)
            FApp->Log().GravaLogErro("", "", "EnviaVendasNaoEnviado", "venda recusada", true);
    };
    // While the sweep's alert waits for the user, the timer's next event comes and is due.
    FUI.OnAlert = [&](const TRecordedAlert&) {
        ++profundidade;
        FApp->ExecutaTick();
        --profundidade;
    };
    EXPECT_FALSE(FApp->ExecutaTick());
    // The inner tick runs both steps while the outer sweep still waits in its alert. It is due
    // because the replaced promotions step never writes a next query time.
    EXPECT_EQ(passos, (std::vector<std::string>{"ConsultaPromocoes 0", "EnviaNaoEnviados 0",
                                                "ConsultaPromocoes 1", "EnviaNaoEnviados 1"}));
    EXPECT_TRUE(FTimer.Enabled());
}

TEST_F(MonitorDb, TickReconnectsWhatTheServerEnded) {
    ASSERT_TRUE(Inicia());
    TMonitor& app = *FApp;
    std::optional<int> pidCompartilhada;
    FApp->AoConsultarPromocoes = [&] {
        // The step works on the same connection object it was given at start-up.
        db::TConnection& compartilhada = app.DMConexao().DBPostgres;
        // Left empty when the step finds the shared connection closed, and also when the step does
        // not run after a reset, so a number proves both that it ran and that the connection was
        // open.
        pidCompartilhada = compartilhada.Connected() ? std::optional<int>(Pid(compartilhada)) : std::nullopt;
    };
    const int pidPrincipal = Pid(app.DM1().ZConnection1);
    const int pidAntes = Pid(app.DMConexao().DBPostgres);
    // Ends every session of the store's login; the admin session that runs the query has another
    // login. The count of 2 makes sure both connections were really open before.
    auto encerraConexoes = [] {
        EXPECT_EQ(Valor("select count(pg_terminate_backend(pid)) from pg_stat_activity where usename = '" +
                        FLoja->Login() + "'"),
                  "2");
    };

    SCOPED_TRACE("both connections ended between two ticks");
    encerraConexoes();
    EXPECT_FALSE(app.ExecutaTick());
    ASSERT_TRUE(pidCompartilhada);
    EXPECT_NE(*pidCompartilhada, pidAntes);
    EXPECT_NE(Pid(app.DM1().ZConnection1), pidPrincipal);
    EXPECT_TRUE(app.DMConexao().QFuncionarioLogado.Active());
    EXPECT_TRUE(app.DMConexao().QConfiguracao.Active());
    EXPECT_TRUE(app.DMConexao().TabEmitente.Active());
    EXPECT_EQ(app.DM1().TabEmitente.FieldByName("razaosocial").AsString(), "Mercado Bom Preço Ltda");
    EXPECT_EQ(SessoesCompartilhadas(), "1");

    SCOPED_TRACE("the main connection cannot come back yet");
    encerraConexoes();
    // Taking the login right away stops new sessions only, so the open ones had to be ended first.
    Sql("alter role " + FLoja->Login() + " nologin");
    pidCompartilhada.reset();
    const std::optional<TFalha> falha = app.ExecutaTick();
    ASSERT_TRUE(falha);
    EXPECT_NE(falha->Mensagem.find("not permitted to log in"), std::string::npos) << falha->Mensagem;
    EXPECT_FALSE(pidCompartilhada);
    // The timer stays on after the failure, so that a later tick can try to connect again.
    EXPECT_TRUE(FTimer.Enabled());

    SCOPED_TRACE("only the shared connection cannot come back");
    // With one connection allowed, the main one takes it and the shared one is refused. That does
    // not count as a failure of the tick.
    Sql("alter role " + FLoja->Login() + " login connection limit 1");
    EXPECT_FALSE(app.ExecutaTick());
    EXPECT_FALSE(pidCompartilhada);

    SCOPED_TRACE("the next tick tries the shared connection again");
    Sql("alter role " + FLoja->Login() + " connection limit -1");
    EXPECT_FALSE(app.ExecutaTick());
    EXPECT_TRUE(pidCompartilhada);
    EXPECT_TRUE(app.DMConexao().QConfiguracao.Active());
}

// Both sessions are prepared alike, at start-up and after a reconnect: the keep-alives that let the
// server drop a session whose machine went away (and with it the monitor's lock), and no JIT.
TEST_F(MonitorDb, BothSessionsArePreparedAlikeAlsoAfterAReconnect) {
    ASSERT_TRUE(Inicia());
    const auto ajustes = [](db::TConnection& c) {
        db::TQuery q(c);
        // pg_settings shows the values in force in the session that asks, so each connection has
        // to be asked on itself. Ordering by name keeps the text the same from run to run.
        q.SetSQL("select string_agg(name || '=' || setting, ' ' order by name) from pg_settings"
                 " where name in ('jit', 'tcp_keepalives_count', 'tcp_keepalives_idle', 'tcp_keepalives_interval')");
        q.Open();
        return q.Fields()[0].AsString();
    };
    // With these values the server probes after 60 idle seconds and gives up after 6 probes 10
    // seconds apart, about 60 + 6 × 10 = 120 seconds after the last sign of the other side.
    const std::string esperado =
        "jit=off tcp_keepalives_count=6 tcp_keepalives_idle=60 tcp_keepalives_interval=10";
    for (const char* quando : {"at start-up", "after the server ended both"}) {
        SCOPED_TRACE(quando);
        EXPECT_EQ(ajustes(FApp->DM1().ZConnection1), esperado);
        EXPECT_EQ(ajustes(FApp->DMConexao().DBPostgres), esperado);
        Sql("select pg_terminate_backend(pid) from pg_stat_activity where usename = '" + FLoja->Login() + "'");
        // Opens both connections again for the next round, which then checks the new sessions
        // instead of those from the start-up.
        FApp->ExecutaTick();
    }
}

// The store database's monitor lock lives on the main connection: a reconnect takes it again, and
// when another monitor took it meanwhile this one stops sending instead of posting every sale twice.
TEST_F(MonitorDb, ReconnectTakesTheMonitorLockAgainOrStopsWhenAnotherMonitorHasIt) {
    ASSERT_TRUE(Inicia());
    TMonitor& app = *FApp;
    int passos = 0;
    FApp->AoConsultarPromocoes = [&] { ++passos; };
    FApp->AoEnviarNaoEnviados = [&] { ++passos; };
    const std::string chave = std::to_string(kChaveTravaMonitor);
    // The session holding the lock and its application name, as another monitor looks them up.
    auto detentor = [&chave] {
        // pg_locks shows a 64-bit advisory key in two halves, the high 32 bits in classid and the
        // low 32 in objid. Shifting and joining them gives the key back: classid 1 and objid 5 are
        // 4294967301. The filter on the database leaves out monitors of other databases on the
        // same server, which may hold the same key.
        return Valor(
            "select a.pid || ' ' || a.application_name from pg_locks l join pg_stat_activity a on a.pid = "
            "l.pid "
            "where l.locktype = 'advisory' and l.granted and l.database = (select oid from pg_database where "
            "datname = current_database()) and ((l.classid::int8 << 32) | l.objid::int8) = " +
            chave);
    };
    // Asks the program's own main connection for its process number, so that connection must still
    // be open when this is called.
    auto encerraPrincipal = [&app] {
        Sql("select pg_terminate_backend(" + std::to_string(Pid(app.DM1().ZConnection1)) + ")");
    };
    const std::string nome = NomeAplicacaoMonitor();
    EXPECT_EQ(nome.rfind("QuelvoMonitorScanntech@", 0), 0u) << nome;
    EXPECT_EQ(detentor(), std::to_string(Pid(app.DM1().ZConnection1)) + " " + nome);

    SCOPED_TRACE("the main connection ended by the server");
    encerraPrincipal();
    EXPECT_FALSE(app.ExecutaTick());
    EXPECT_EQ(detentor(), std::to_string(Pid(app.DM1().ZConnection1)) + " " + nome);
    // One due tick ran both steps, one count each.
    EXPECT_EQ(passos, 2);
    EXPECT_FALSE(app.OutroMonitor());

    SCOPED_TRACE("another monitor took the database before the reconnect");
    // Keeps the next tick due. Otherwise the unchanged count of 2 below could simply mean that it
    // was not yet time to run.
    ProximaConsulta(std::nullopt, 30);
    encerraPrincipal();
    db::TConnectionParams params = FLoja->Params();
    params.ClientOptions["application_name"] = "QuelvoMonitorScanntech@outra-maquina";
    db::TConnection outro(params);
    outro.Connect();
    // This call waits until the lock is free, so it returns only once the server has released the
    // ended session's lock. When the tick runs, the other monitor is sure to hold it.
    outro.ExecuteDirect("select pg_advisory_lock(" + chave + ")");
    const std::optional<TFalha> falha = app.ExecutaTick();
    ASSERT_TRUE(falha);
    // The failure names the holder by its application name, which lets the user find the other
    // machine.
    EXPECT_NE(falha->Mensagem.find("QuelvoMonitorScanntech@outra-maquina"), std::string::npos)
        << falha->Mensagem;
    EXPECT_TRUE(app.OutroMonitor());
    EXPECT_EQ(passos, 2);
    // Unlike after a refused login, the timer stays off and both connections are closed: this
    // monitor does not try to take the database back.
    EXPECT_FALSE(FTimer.Enabled());
    EXPECT_FALSE(app.DM1().ZConnection1.Connected());
    EXPECT_FALSE(app.DMConexao().DBPostgres.Connected());
    // Even when called directly, a tick now does nothing and reports no failure.
    EXPECT_FALSE(app.ExecutaTick());
    EXPECT_EQ(passos, 2);
}

// A connection that broke on the way can leave the monitor's own session alive on the server,
// holding the lock, until the server notices. On the reconnect that session is ended, not taken for
// another monitor; any other holder still is.
TEST_F(MonitorDb, ALockLeftByTheMonitorsOwnEarlierSessionIsEndedOnTheReconnect) {
    // Two plain connections play the earlier and the new session of one monitor, so FApp is not
    // needed. The earlier one stays open and holds the lock, as after a break that the server has
    // not noticed.
    db::TConnection velha(FLoja->Params());
    velha.Connect();
    // Returns the process number of the session that took the lock; the monitor has to keep it to
    // recognise that session later.
    const int pidVelha = TomaTravaMonitor(velha);
    EXPECT_EQ(pidVelha, Pid(velha));
    db::TConnection nova(FLoja->Params());
    nova.Connect();

    // Another session's id: the holder is another monitor.
    EXPECT_THROW(TomaTravaMonitor(nova, Pid(nova)), EOutroMonitor);
    // Without a number no holder counts as the monitor's own, so a lock that is held always means
    // another monitor.
    EXPECT_THROW(TomaTravaMonitor(nova), EOutroMonitor);

    // The number given is the holder's, so that session is ended and the lock passes to the new
    // one, whose number is returned for the next reconnect.
    const int pidNova = TomaTravaMonitor(nova, pidVelha);
    EXPECT_EQ(pidNova, Pid(nova));
    EXPECT_EQ(Valor("select count(*) from pg_stat_activity where pid = " + std::to_string(pidVelha)), "0");
    const std::string chave = std::to_string(kChaveTravaMonitor);
    EXPECT_EQ(Valor("select l.pid from pg_locks l where l.locktype = 'advisory' and l.granted and "
                    "l.database = (select oid from pg_database where datname = current_database()) and "
                    "((l.classid::int8 << 32) | l.objid::int8) = " +
                    chave),
              std::to_string(pidNova));
}

}  // namespace
}  // namespace quelvo

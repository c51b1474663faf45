// The sweep and Scanntech's re-send lists, run by the monitor against PostgreSQL and the Scanntech
// simulator: which sales and closings a pass sends, what a failure or an outage does to the pass,
// and when the re-send lists are fetched and answered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "SuiteScanntech.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "monitor/Saude.h"
#include "monitor/dbDMConexao.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using sim::TAnswer;

constexpr char kBancoVarredura[] = "varredura";

class Varredura : public test::TSuiteComBancoESimulador<kBancoVarredura> {
protected:
    void SetUp() override {
        Main = std::make_unique<db::TConnection>(Banco->Params());
        Main->Connect();
        LojaComScanntechAceitandoTudo(*Main);

        char pasta[] = "/tmp/quelvo-varredura-XXXXXX";
        ASSERT_NE(mkdtemp(pasta), nullptr);
        Dir = pasta;
        test::TArquivoIni::Do(Banco->Params()).Grava(Dir);
        Monitor.reset();
        Monitor = std::make_unique<test::TMonitorObservado>(Clock, UI, View, Timer,
                                                            (Dir / "QuelvoMonitorScanntech").string(),
                                                            TScanntechTimeouts{1000ms, 1000ms});
        ASSERT_TRUE(Monitor->Inicia());
    }
    void TearDown() override {
        Monitor.reset();
        if (!Dir.empty()) fs::remove_all(Dir);
    }

    void Executa(const std::string& sql) { Main->ExecuteDirect(sql); }
    std::string Texto(const std::string& sql) {
        db::TQuery q(*Main);
        q.SetSQL(sql);
        q.Open();
        if (q.IsEmpty()) return "<no row>";
        return q.Fields()[0].IsNull() ? "<null>" : q.Fields()[0].AsString();
    }

    void Venda(int codvenda, int dias, const char* status = "Transmitida", int pagamentos = 1, int caixa = 7,
               const std::string& extras = "") {
        test::InsereVenda(*Main, codvenda, dias, status, pagamentos, caixa, extras);
    }
    void Movimento(int cod, int codcaixa, int dias) { test::InsereMovimento(*Main, cod, codcaixa, dias); }

    // The numbers of the sales posted (cancellations as "-n"), in order, and the closings posted.
    std::vector<std::string> Numeros() {
        std::vector<std::string> out;
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "POST" && r.Path.ends_with("/movimientos"))
                out.push_back(json::parse(r.Body)["numero"].get<std::string>());
        return out;
    }
    std::multiset<std::string> NumerosEmQualquerOrdem() {
        const std::vector<std::string> n = Numeros();
        return {n.begin(), n.end()};
    }
    std::multiset<std::string> FechamentosEmQualquerOrdem() {
        const std::vector<std::string> f = Fechamentos();
        return {f.begin(), f.end()};
    }
    std::vector<std::string> Fechamentos() {
        std::vector<std::string> out;
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "POST" && r.Path.ends_with("/cierresDiarios"))
                out.push_back(r.Path.substr(r.Path.find("/cajas/") + 7, 1) + "@" +
                              json::parse(r.Body)["fechaVentas"].get<std::string>().substr(0, 10));
        return out;
    }
    // Each closing posted, "3@2026-12-11" (register number, day), with its body as Scanntech got it.
    std::map<std::string, std::string> CorposFechamentos() {
        std::map<std::string, std::string> out;
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "POST" && r.Path.ends_with("/cierresDiarios"))
                out[r.Path.substr(r.Path.find("/cajas/") + 7, 1) + "@" +
                    json::parse(r.Body)["fechaVentas"].get<std::string>().substr(0, 10)] = r.Body;
        return out;
    }
    // A closing's figures: sales, cancellations, net amount, cancelled amount.
    static std::string Figuras(const std::string& corpo) {
        const json f = json::parse(corpo);
        return f["cantidadMovimientos"].dump() + " vendas, " + f["cantidadCancelaciones"].dump() +
               " canceladas, " + f["montoVentaLiquida"].dump() + " / " + f["montoCancelaciones"].dump();
    }
    // The only closing posted, "3@2026-12-11: 2 vendas, ..."; otherwise how many were.
    std::string FechamentoUnico() {
        const std::map<std::string, std::string> corpos = CorposFechamentos();
        if (corpos.size() != 1) return std::to_string(corpos.size()) + " fechamentos";
        return corpos.begin()->first + ": " + Figuras(corpos.begin()->second);
    }
    // Whether the pass posted a closing before any sale (its ring started among the closings).
    bool PrimeiroPostEFechamento() {
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "POST") return r.Path.ends_with("/cierresDiarios");
        return false;
    }
    // The GETs whose path holds `trecho` (the re-send lists: "/solicitudes/").
    int Buscas(const char* trecho) {
        int n = 0;
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "GET" && r.Path.find(trecho) != std::string::npos) ++n;
        return n;
    }
    std::string Dia(int dias) { return Texto("select (current_date - " + std::to_string(dias) + ")::text"); }
    std::string LogFile() const {
        const fs::path log = Dir / "QuelvoMonitorScanntech.log";
        return fs::exists(log) ? test::ReadFile(log.string()) : std::string();
    }
    void Varre() { Monitor->EnviaNaoEnviadosAgora(); }

    // The monitor's clock starts at the real time: the sweep's window is the server's.
    TManualClock Clock{TSystemClock().Now()};
    TRecordingUserInterface UI;
    test::TPrincipalGravada View;
    test::TTimerManual Timer;
    std::unique_ptr<db::TConnection> Main;
    fs::path Dir;
    std::unique_ptr<test::TMonitorObservado> Monitor;
};

TEST_F(Varredura, SendsTheUnsentSalesOfTheWindowOnce) {
    Venda(1, 1);                                                   // yesterday: too recent
    Venda(2, 2);                                                   // two days ago
    Venda(3, 60);                                                  // the window's first day
    Venda(4, 61);                                                  // too old
    Venda(5, 3, "Transmitida", 3);                                 // three payments: still one post
    Venda(6, 3, "Transmitida", 0);                                 // no payment
    Venda(7, 3, nullptr);                                          // no NFC-e
    Venda(8, 3, "Transmitida", 1, 7, "scanntech_enviado = true");  // already accepted
    Venda(9, 3, "Cancelada", 1, 7, "scanntech_enviado = true");    // its cancellation still due
    Venda(10, 101);                                                // before dataenviartudo

    Varre();

    const std::vector<std::string> posts = Numeros();
    EXPECT_EQ(std::multiset<std::string>(posts.begin(), posts.end()),
              (std::multiset<std::string>{"2", "3", "5", "9", "-9"}));
    EXPECT_EQ(Texto("select string_agg(codvenda::text, ',' order by codvenda) from venda"
                    " where scanntech_promocaoativa and scanntech_enviado"),
              "2,3,5,9");
    EXPECT_EQ(Texto("select scanntech_cancelamento::text from venda where codvenda = 9"), "true");
    EXPECT_TRUE(UI.Alerts().empty());
    EXPECT_EQ(LogFile(), "");

    // Everything delivered: the next pass has nothing to send.
    Sim->ClearRequests();
    Varre();
    EXPECT_TRUE(Numeros().empty());

    // Without a date from which to send everything, nothing is swept.
    Executa("update venda set scanntech_enviado = false; update config_scanntech set dataenviartudo = null");
    Varre();
    EXPECT_TRUE(Numeros().empty());
}

TEST_F(Varredura, SendsEachRegistersClosingUntilALoggedAcceptance) {
    for (int i = 1; i <= 3; ++i) Venda(i, 3, "Transmitida", 1, i == 3 ? 8 : 7);
    Executa("update venda set scanntech_promocaoativa = true, scanntech_enviado = true");
    Venda(4, 3, "Transmitida", 1, 9, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Movimento(1, 7, 3);
    Movimento(2, 7, 3);  // the register's last movement of the day
    Movimento(3, 8, 3);
    Movimento(4, 9, 3);  // model 55: never swept
    Movimento(5, 7, 1);  // too recent
    Sim->AddRule({"POST", ".*/cajas/4/cierresDiarios", {500, "{}"}, 1});

    Varre();

    const std::string dia = Dia(3);
    EXPECT_EQ(FechamentosEmQualquerOrdem(), (std::multiset<std::string>{"3@" + dia, "4@" + dia}));
    EXPECT_EQ(Texto("select string_agg(codmovimentoacumulado || ':' || scanntech_promocaoativa || '/' ||"
                    " scanntech_enviado, ',' order by codmovimentoacumulado) from movimentoacumulado"),
              "1:true/true,2:true/true,3:true/false,4:false/false,5:false/false");

    // Register 3's day has its 200 in the log; register 4's only a 500, so it goes again.
    Sim->ClearRequests();
    Varre();
    EXPECT_EQ(Fechamentos(), std::vector<std::string>{"4@" + dia});
    Sim->ClearRequests();
    Varre();
    EXPECT_TRUE(Fechamentos().empty());
}

// At midnight a new day's sales and closings come due together, and the pass before ended with
// yesterday's last closing: the ring reaches the new day's closings before its sales. Each closing
// still counts every sale of its day, and none waits for another pass.
TEST_F(Varredura, ANewDaysClosingsCountEverySaleOfTheirDayWhenTheRingReachesThemFirst) {
    Venda(1, 4);
    Venda(2, 4, "Transmitida", 1, 8);
    Movimento(1, 7, 4);
    Movimento(2, 8, 4);
    Varre();
    ASSERT_EQ(Fechamentos().size(), 2u);
    ASSERT_EQ(Texto("select tipo || ' ' || codcaixafechamento from logst order by id desc limit 1"),
              "EnviarFechamento 8")
        << "the pass ended with yesterday's last closing";

    // The new day: register 3 sold twice (one sale an earlier pass marked and got no answer for),
    // register 4 once.
    Venda(3, 3, "Transmitida", 1, 7, "valortotalnf = 74.85, scanntech_promocaoativa = true");
    Venda(4, 3, "Transmitida", 1, 7, "valortotalnf = 74.85");
    Venda(5, 3, "Transmitida", 1, 8);
    Movimento(3, 7, 3);
    Movimento(4, 8, 3);
    Sim->ClearRequests();

    Varre();

    EXPECT_TRUE(PrimeiroPostEFechamento()) << "the ring started among the closings";
    const std::string dia = Dia(3);
    std::map<std::string, std::string> figuras;
    for (const auto& [chave, corpo] : CorposFechamentos()) figuras[chave] = Figuras(corpo);
    EXPECT_EQ(figuras, (std::map<std::string, std::string>{{"3@" + dia, "2 vendas, 0 canceladas, 149.7 / 0"},
                                                           {"4@" + dia, "1 vendas, 0 canceladas, 10 / 0"}}));
    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"3", "4", "5"}));
}

// Wherever the ring starts, the closings Scanntech gets are those of the suite's order, where every
// sale goes before any closing: the same bodies, byte for byte.
TEST_F(Varredura, TheClosingsBodiesDoNotDependOnWhereTheRingStarts) {
    const struct {
        const char* Nome;
        const char* UltimaTroca;  // the exchange the pass before ended with; the ring starts after it
        bool FechamentoPrimeiro;  // whether the pass then posts a closing first
    } casos[] = {
        {"first sale (nothing logged)", nullptr, false},
        {"a middle sale", "'EnviarVenda', 3, null, null", false},
        {"first closing", "'EnviarVenda', 6, null, null", true},
        {"last closing", "'EnviarFechamento', null, 7, current_date - 3", true},
    };
    std::map<std::string, std::string> referencia;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        LojaComScanntechAceitandoTudo(*Main);
        Venda(1, 4);
        Venda(2, 4, "Cancelada", 1, 8, "valortotalnf = 5.50");
        Venda(3, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true");
        Venda(4, 3, "Transmitida", 1, 7, "valortotalnf = 74.85");
        Venda(5, 3, "Cancelada", 1, 8, "valortotalnf = 12.30");
        Venda(6, 3, "Contingência", 2, 8);
        Venda(7, 3, "Transmitida", 0, 8);  // no payment: in no closing
        for (int m = 1; m <= 4; ++m) Movimento(m, m % 2 ? 7 : 8, m <= 2 ? 4 : 3);
        if (c.UltimaTroca)
            Executa(std::string("insert into logst (tipo, codvenda, codcaixafechamento, datafechamento,"
                                " codigoresposta) values (") +
                    c.UltimaTroca + ", 500)");

        Varre();

        EXPECT_EQ(PrimeiroPostEFechamento(), c.FechamentoPrimeiro);
        const std::map<std::string, std::string> corpos = CorposFechamentos();
        if (referencia.empty()) {
            referencia = corpos;
            std::map<std::string, std::string> figuras;
            for (const auto& [chave, corpo] : corpos) figuras[chave] = Figuras(corpo);
            // A cancelled sale counts with its totals recalculated from its item of 10.00.
            EXPECT_EQ(figuras, (std::map<std::string, std::string>{
                                   {"3@" + Dia(4), "1 vendas, 0 canceladas, 10 / 0"},
                                   {"4@" + Dia(4), "1 vendas, 1 canceladas, 0 / 10"},
                                   {"3@" + Dia(3), "2 vendas, 0 canceladas, 84.85 / 0"},
                                   {"4@" + Dia(3), "2 vendas, 1 canceladas, 10 / 10"}}));
        } else {
            EXPECT_EQ(corpos, referencia);
        }
    }
}

// A sale that cannot be taken into the programme (here a trigger of the suite refuses its update)
// holds its day's closing back; the other register's closing goes, and the day's goes whole once
// the sale can be marked.
TEST_F(Varredura, AClosingWaitsForASaleOfItsDayThatCannotEnterTheProgramme) {
    struct TGatilho {
        db::TConnection& Conn;
        explicit TGatilho(db::TConnection& c) : Conn(c) {
            Conn.ExecuteDirect(
                "create or replace function recusa_venda_9() returns trigger language plpgsql as"
                " $$ begin raise exception 'venda 9 em uso'; end $$;"
                " create trigger recusa_venda_9 before update on venda for each row"
                " when (new.codvenda = 9) execute function recusa_venda_9()");
        }
        ~TGatilho() { Conn.ExecuteDirect("drop trigger if exists recusa_venda_9 on venda"); }
    };
    Venda(8, 3);
    Venda(9, 3);
    Venda(10, 3, "Transmitida", 1, 8);
    Movimento(1, 7, 3);
    Movimento(2, 8, 3);
    const std::string dia = Dia(3);
    {
        TGatilho gatilho(*Main);
        Varre();
        EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"8", "10"}));
        EXPECT_EQ(Fechamentos(), std::vector<std::string>{"4@" + dia});
        const std::string log = LogFile();
        EXPECT_NE(log.find("Venda 9: "), std::string::npos) << log;
        EXPECT_NE(log.find("venda 9 em uso"), std::string::npos) << log;
    }
    Sim->ClearRequests();
    Varre();
    EXPECT_EQ(Numeros(), std::vector<std::string>{"9"});
    EXPECT_EQ(FechamentoUnico(), "3@" + dia + ": 2 vendas, 0 canceladas, 20 / 0");
}

// Scanntech asks again for a day whose sales the sweep has not taken in yet (the re-send step runs
// before the sweep): the closing waits for the sweep of the same tick instead of going short.
TEST_F(Varredura, AClosingAskedForAgainWaitsForTheSalesTheSweepStillHasToTakeIn) {
    Venda(1, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Venda(2, 3);
    Movimento(1, 7, 3);
    Executa(
        "insert into logst (tipo, codcaixafechamento, datafechamento, codigoresposta)"
        " values ('EnviarFechamento', 7, current_date - 3, 200)");
    const std::string dia = Dia(3);
    Sim->SetResendClosings({200, R"([{"codigoCaja":3,"fecha":")" + dia + R"(T00:00:00Z"}])"});

    Monitor->PassoReenvio();
    EXPECT_TRUE(Fechamentos().empty()) << "one of its day's two sales is not in the programme yet";

    // The closings list names the same day again at its next fetch, with the sale in.
    Varre();
    EXPECT_EQ(Numeros(), std::vector<std::string>{"2"});
    Sim->ClearRequests();
    Clock.AdvanceMilliseconds(421LL * 60 * 1000);
    Monitor->PassoReenvio();
    EXPECT_EQ(FechamentoUnico(), "3@" + dia + ": 2 vendas, 0 canceladas, 20 / 0");
}

// The shared connection left closed (its reopening failed on this tick): the pass ends at its first
// item with one entry in the file log, instead of one entry for every sale and closing pending.
TEST_F(Varredura, AClosedSharedConnectionEndsThePassAtOnce) {
    for (int i = 1; i <= 4; ++i) Venda(i, 3);
    Movimento(1, 7, 3);
    Monitor->DMConexao().DBPostgres.Disconnect();

    Varre();

    EXPECT_TRUE(Sim->Requests().empty());
    const std::string log = LogFile();
    std::size_t entradas = 0;
    for (std::size_t at = 0; (at = log.find("Connection is not open", at)) != std::string::npos; ++at)
        ++entradas;
    EXPECT_EQ(entradas, 1u) << log;
    EXPECT_EQ(log.find("Venda 1"), std::string::npos) << log;
}

// A program of the suite that hangs inside a transaction keeps its row locked: the pass waits a few
// seconds for that sale, names it and the session holding it in the file log, and goes on; the
// sale's day waits for its closing. Once the lock is gone, the next pass sends both.
TEST_F(Varredura, ASaleAnotherSessionKeepsLockedIsSkippedAndItsHolderNamed) {
    for (int i = 1; i <= 4; ++i) Venda(i, 3);
    Venda(5, 3, "Transmitida", 1, 8);
    Movimento(1, 7, 3);
    Movimento(2, 8, 3);
    db::TConnectionParams params = Banco->Params();
    params.ClientOptions["application_name"] = "PDV Caixa 3";
    db::TConnection pdv(params);
    pdv.Connect();
    pdv.StartTransaction();
    pdv.ExecuteDirect("select * from venda where codvenda = 2 for update");
    db::TQuery pid(pdv);
    pid.SetSQL("select pg_backend_pid()");
    pid.Open();
    const std::string processo = "processo " + pid.Fields()[0].AsString() + " (PDV Caixa 3)";

    Varre();

    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"1", "3", "4", "5"}));
    const std::string dia = Dia(3);
    EXPECT_EQ(Fechamentos(), std::vector<std::string>{"4@" + dia}) << "register 3's day waits for sale 2";
    const std::string log = LogFile();
    EXPECT_NE(log.find("Venda 2: "), std::string::npos) << log;
    EXPECT_NE(log.find("A linha está travada por outra sessão: " + processo), std::string::npos) << log;

    pdv.Rollback();
    Sim->ClearRequests();
    Varre();
    EXPECT_EQ(Numeros(), std::vector<std::string>{"2"});
    EXPECT_EQ(FechamentoUnico(), "3@" + dia + ": 4 vendas, 0 canceladas, 40 / 0");
}

// A database that starts refusing writes in the middle of a pass (it was set read-only, or the
// store fell over to a standby): the refusal ends the pass with one entry, instead of one entry for
// every sale behind it, each posted to Scanntech with its answer lost. A trigger refuses the exchange
// log's rows as such a server would.
TEST_F(Varredura, AWriteTheDatabaseRefusesEndsThePassAtOnce) {
    for (int i = 1; i <= 4; ++i) Venda(i, 3);
    Executa(
        "create function recusa_gravacao() returns trigger language plpgsql as $$ begin"
        " raise exception 'cannot execute INSERT in a read-only transaction'"
        " using errcode = 'read_only_sql_transaction'; end $$;"
        "create trigger recusa_gravacao before insert on logst for each statement"
        " execute function recusa_gravacao()");
    struct TRetira {
        db::TConnection& Banco;
        ~TRetira() {
            Banco.ExecuteDirect("drop trigger recusa_gravacao on logst; drop function recusa_gravacao()");
        }
    } retira{*Main};

    Varre();

    EXPECT_EQ(Numeros().size(), 1u) << "the first sale only";
    const std::string log = LogFile();
    EXPECT_EQ(UltimasEntradasLog((Dir / "QuelvoMonitorScanntech.log").string(), 10).size(), 1u) << log;
    EXPECT_NE(log.find("read-only transaction"), std::string::npos) << log;
}

// The failure log on a full disk: the entry of a sale that cannot be sent goes to standard error
// instead, the pass still sends every other sale, and the health says the log is not written.
TEST_F(Varredura, AFailureLogThatCannotBeWrittenDoesNotEndThePass) {
    Venda(1, 3, "Transmitida", 1, 7, "horasaida = 'xx'");
    for (int i = 2; i <= 8; ++i) Venda(i, 3);
    fs::create_symlink("/dev/full", Dir / "QuelvoMonitorScanntech.log");
    std::optional<TSaude> saude;
    Monitor->SetSaude([&saude](const TSaude& s) { saude = s; });

    testing::internal::CaptureStderr();
    EXPECT_FALSE(Monitor->ExecutaTick());
    const std::string erros = testing::internal::GetCapturedStderr();

    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_NE(erros.find("Venda 1: 'xx' is not a valid time"), std::string::npos) << erros;
    EXPECT_NE(erros.find("não pôde ser gravado: Cannot write the log file"), std::string::npos) << erros;
    ASSERT_TRUE(saude);
    EXPECT_NE(saude->Motivo.find("o log de falhas não pode ser gravado (Cannot write the log file"),
              std::string::npos)
        << saude->Motivo;
    EXPECT_NE(saude->Motivo.find(" e 2 entradas foram só para a saída de erros"), std::string::npos)
        << saude->Motivo;
    EXPECT_EQ(saude->Linha.rfind("Log de falhas sem gravar · ", 0), 0u) << saude->Linha;
}

TEST_F(Varredura, OneBadSaleIsLoggedAndTheOthersStillGo) {
    Venda(1, 3, "Transmitida", 1, 7, "horasaida = '25:99'");
    Venda(2, 3);
    Venda(3, 4, "Transmitida", 1, 7, "horasaida = 'xx'");
    Venda(4, 5);
    Movimento(1, 7, 3);

    Varre();

    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"2", "4"}));
    EXPECT_EQ(Fechamentos().size(), 1u) << "the closings half runs too";
    const std::string log = LogFile();
    EXPECT_NE(log.find("Venda 1: '25:99:59' is not a valid time"), std::string::npos) << log;

    EXPECT_NE(log.find("Venda 3: 'xx' is not a valid time"), std::string::npos) << log;
    EXPECT_NE(log.find("Função      : EnviaVendasNaoEnviado"), std::string::npos) << log;
    ASSERT_EQ(UI.Alerts().size(), 1u) << "one alert for the half";
    EXPECT_EQ(UI.Alerts()[0].Mensagem,
              "2 envios falharam nesta varredura; veja as entradas anteriores deste arquivo de log.");
}

// The health's count of what is overdue: what the selections read, less what the pass got accepted
// or found nothing to post for.
TEST_F(Varredura, WhatThePassLeavesOverdueIsCountedFromWhatItRead) {
    Venda(1, 3);                                           // accepted
    Venda(2, 4, "Transmitida", 1, 8);                      // register 4: refused
    Venda(3, 4, "Transmitida", 1, 7, "horasaida = 'xx'");  // cannot be built
    Venda(4, 5, "Cancelada");                              // sale and cancellation accepted
    Movimento(1, 7, 3);                                    // closing accepted
    Movimento(2, 8, 6);                                    // a day without sales: nothing to post
    Sim->AddRule({"POST", ".*/cajas/4/movimientos", {400, R"({"error":"invalid"})"}, 0});

    Varre();

    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"1", "2", "4", "-4"}));
    EXPECT_EQ(Fechamentos(), std::vector<std::string>{"3@" + Dia(3)});
    EXPECT_EQ(Monitor->FatosSaude().Vendas, 2);
    EXPECT_EQ(Monitor->FatosSaude().Fechamentos, 0);

    Sim->ClearRules();
    Executa("update venda set horasaida = '10:00:00' where codvenda = 3");
    Varre();
    EXPECT_EQ(Monitor->FatosSaude().Vendas, 0);
    EXPECT_EQ(Monitor->FatosSaude().Fechamentos, 0);
}

TEST_F(Varredura, ServerErrorsCountTowardTheOutageStopAndRefusalsDoNot) {
    const struct {
        const char* Nome;
        std::vector<TAnswer> Respostas;  // to the first posts, in order; 200 after them
        TAnswer Sempre;                  // to every post after those
        std::size_t Posts;
        const char* Motivo;  // in the file log when the pass stops
    } casos[] = {
        {"503 to every post", {}, {503, "<html>Service Unavailable</html>", "text/html"}, 3, "respondeu 503"},
        {"429 to every post", {}, {429, R"({"error":"too many requests"})"}, 3, "respondeu 429"},
        {"400 to every post: each sale refused on its own", {}, {400, R"({"error":"invalid"})"}, 10, nullptr},
        {"an answer between failures starts the count again",
         {{502, "bad gateway"}, {504, "gateway timeout"}, {400, "{}"}, {500, "{}"}, {503, "{}"}},
         {200, "{}"},
         10,
         nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        test::PreparaLoja(*Main);
        test::GravaContaLoja(*Main, Sim->BaseURL());
        fs::remove(Dir / "QuelvoMonitorScanntech.log");
        for (int i = 1; i <= 10; ++i) Venda(i, 3);
        Sim->ClearRules();
        Sim->ClearRequests();
        Sim->SetSaleAnswer(c.Sempre);
        // Rules are tried newest first: the answer to the first post goes in last.
        for (auto a = c.Respostas.rbegin(); a != c.Respostas.rend(); ++a)
            Sim->AddRule({"POST", ".*/movimientos", *a, 1});

        Varre();

        EXPECT_EQ(Numeros().size(), c.Posts);
        const std::string log = LogFile();
        if (c.Motivo) {
            EXPECT_NE(log.find(std::string("A Scanntech ") + c.Motivo + " a 3 envios seguidos"),
                      std::string::npos)
                << log;
            EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "0");
        } else {
            EXPECT_EQ(log.find("envios seguidos"), std::string::npos) << log;
        }
        EXPECT_TRUE(UI.Alerts().empty()) << "Scanntech failing or refusing is no failure to show";

        // Scanntech well again: the next pass delivers every sale still pending.
        Sim->ClearRules();
        Sim->SetSaleAnswer({200, "{}"});
        Varre();
        EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "10");
    }
}

TEST_F(Varredura, SalesThatNeverGetAnAnswerCannotKeepTheOthersFromTheirTurn) {
    // Sales 1 to 3 on register 4 never get an answer; 4 to 8 on register 3 are accepted. Keys are
    // the order of the pass.
    for (int i = 1; i <= 3; ++i) Venda(i, 3, "Transmitida", 1, 8);
    for (int i = 4; i <= 8; ++i) Venda(i, 3);
    Movimento(1, 7, 3);
    Sim->AddRule({"POST", ".*/cajas/4/movimientos", sim::CloseWithoutAnswer(), 0});

    Varre();
    EXPECT_EQ(Numeros(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "0");

    // The next pass starts after the last sale tried, also when the program was restarted in
    // between: where a pass ended is read from the exchange log.
    Monitor = std::make_unique<test::TMonitorObservado>(Clock, UI, View, Timer,
                                                        (Dir / "QuelvoMonitorScanntech").string(),
                                                        TScanntechTimeouts{1000ms, 1000ms});
    ASSERT_TRUE(Monitor->Inicia());
    Sim->ClearRequests();
    Varre();
    // (The transfer library sends a post once more when a kept-alive connection closes without an
    // answer, so sale 1 may show twice at the end.)
    const std::vector<std::string> posts = Numeros();
    ASSERT_GE(posts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(posts.begin(), posts.begin() + 5),
              (std::vector<std::string>{"4", "5", "6", "7", "8"}));
    EXPECT_EQ(Fechamentos().size(), 1u) << "the closing had its turn too";
    EXPECT_EQ(
        Texto("select string_agg(codvenda::text, ',' order by codvenda) from venda where scanntech_enviado"),
        "4,5,6,7,8");
}

TEST_F(Varredura, WithoutTheStoresScanntechAccountTheTickSaysSoOnceAndWaits) {
    const auto entradas = [this] {
        const std::string log = LogFile();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find("A Scanntech não está configurada", at)) != std::string::npos;
             ++at)
            ++n;
        return n;
    };
    Venda(1, 3);
    const std::string ini = View.Intervalo;
    for (const char* falta :
         {"delete from config_scanntech",
          "update config_scanntech set urlbase = '', dataproximaconsultapromocao = null"}) {
        SCOPED_TRACE(falta);
        const std::size_t antes = entradas();
        Executa(falta);
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_FALSE(Monitor->ExecutaTick());
            Clock.AdvanceMilliseconds(60000);
        }
        EXPECT_EQ(entradas(), antes + 1) << LogFile();
        EXPECT_EQ(LogFile().find("No current row"), std::string::npos) << LogFile();
        EXPECT_TRUE(Sim->Requests().empty());
        EXPECT_EQ(Texto("select count(*) from logst"), "0");
        EXPECT_EQ(View.Intervalo, kTextoNaoConfigurada);
        EXPECT_TRUE(Timer.Enabled());

        // The account back: the next tick works.
        Executa("delete from config_scanntech");
        test::GravaContaLoja(*Main, Sim->BaseURL());
        EXPECT_FALSE(Monitor->ExecutaTick());
        EXPECT_EQ(Numeros(), std::vector<std::string>{"1"});
        EXPECT_EQ(View.Intervalo, ini);
        Sim->ClearRequests();
        Executa("delete from logst; update venda set scanntech_enviado = false");
    }
}

TEST_F(Varredura, AnOutageStopsThePassAfterThreeExchangesWithoutAnswer) {
    for (int i = 1; i <= 6; ++i) Venda(i, 3);
    Movimento(1, 7, 3);
    Sim->AddRule({"POST", ".*", sim::CloseWithoutAnswer(), 0});

    Varre();

    EXPECT_EQ(Numeros().size(), 3u);
    EXPECT_TRUE(Fechamentos().empty()) << "the closings wait too";
    EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "0");
    EXPECT_EQ(Texto("select count(*) from logst where codigoresposta = 0"), "3");
    const std::string log = LogFile();
    EXPECT_NE(log.find("A Scanntech não respondeu a 3 envios seguidos"), std::string::npos) << log;
    EXPECT_TRUE(UI.Alerts().empty()) << "an outage is no failure to show";

    // Scanntech back: the next pass delivers everything.
    Sim->ClearRules();
    Sim->ClearRequests();
    Varre();
    EXPECT_EQ(Numeros().size(), 6u);
    EXPECT_EQ(Fechamentos().size(), 1u);
    EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "6");
}

TEST_F(Varredura, ReSendListsAreFetchedOnTheFirstStepAndThenEvery420Minutes) {
    const auto buscas = [this] { return Buscas("/solicitudes/"); };
    Monitor->PassoReenvio();
    EXPECT_EQ(buscas(), 2);
    EXPECT_EQ(Texto("select string_agg(tipo, ',' order by id) from logst"),
              "GetReenvioMovimento,GetReenvioFechamento");
    Clock.AdvanceMilliseconds(420 * 60000);
    Monitor->PassoReenvio();
    EXPECT_EQ(buscas(), 2) << "420 minutes are not more than 420";
    Clock.AdvanceMilliseconds(60000);
    Monitor->PassoReenvio();
    EXPECT_EQ(buscas(), 4);
    EXPECT_EQ(Monitor->Principal().qtdenvio, 2);
}

TEST_F(Varredura, TheReSendWaitIsMeasuredOnAClockThatOnlyMovesForward) {
    const auto buscas = [this] { return Buscas("/solicitudes/movimientos"); };
    Monitor->PassoReenvio();
    ASSERT_EQ(buscas(), 1);
    const struct {
        const char* Nome;
        long long SaltoMinutos;  // the date and time set by this much, no time passing
    } casos[] = {
        {"set back a year", -365LL * 24 * 60},
        {"set back an hour", -60},
        {"set ahead a day", 24 * 60},
    };
    int esperadas = 1;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        Clock.Set(IncMinute(Clock.Now(), c.SaltoMinutos));
        Clock.AdvanceMilliseconds(420 * 60000);
        Monitor->PassoReenvio();
        EXPECT_EQ(buscas(), esperadas) << "420 minutes have not passed";
        Clock.AdvanceMilliseconds(60000);
        Monitor->PassoReenvio();
        EXPECT_EQ(buscas(), ++esperadas);
    }
}

TEST_F(Varredura, AScheduleWrittenByAClockThatWasAheadIsDueAndWrittenAgain) {
    Executa("update config_scanntech set dataproximaconsultapromocao = '2031-01-01 10:00'");
    // The promotions step fails twice, so the schedule stays in 2031 and the tick stays due.
    Sim->SetPromotions("ACEPTADA", {200, R"({"results":[{"id":"abc"}]})"});
    for (int tick = 0; tick < 2; ++tick) {
        EXPECT_FALSE(Monitor->ExecutaTick());
        Clock.AdvanceMilliseconds(60000);
    }
    EXPECT_EQ(Sim->Requests().size(), 2u) << "one query of the promotions on each tick";
    const std::string log = LogFile();
    const std::string aviso = "estava marcada para 01/01/2031 10:00:00, além do intervalo de 30 minutos";
    const std::size_t primeiro = log.find(aviso);
    ASSERT_NE(primeiro, std::string::npos) << log;
    EXPECT_EQ(log.find(aviso, primeiro + 1), std::string::npos) << "said once";

    Sim->SetPromotions("ACEPTADA", {200, R"({"results":[],"total":0})"});
    EXPECT_FALSE(Monitor->ExecutaTick());
    db::TQuery q(*Main);
    q.SetSQL("select dataproximaconsultapromocao from config_scanntech");
    q.Open();
    EXPECT_EQ(FormatDateTimeRegional(q.Fields()[0].AsDateTime()),
              FormatDateTimeRegional(IncMinute(Clock.Now(), 30)));

    // A schedule of this clock is left alone.
    Sim->ClearRequests();
    Clock.AdvanceMilliseconds(60000);
    EXPECT_FALSE(Monitor->ExecutaTick());
    EXPECT_TRUE(Sim->Requests().empty());
}

TEST_F(Varredura, ReSendEntriesSendTheirSalesAndClosingsAgain) {
    Venda(1, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Venda(2, 3, "Transmitida", 1, 8, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Venda(3, 4, "Transmitida", 1, 7, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Movimento(1, 7, 3);
    Movimento(2, 8, 3);
    // The day at midnight UTC-3 is 03:00 UTC: it selects nothing. Midnight UTC selects the day.
    const std::string dia = Dia(3);
    Sim->SetResendMovements({200, R"([{"codigoCaja":0,"fecha":")" + dia +
                                      R"(T00:00:00Z","tipo":"X"},)"
                                      R"({"codigoCaja":3,"fecha":")" +
                                      Dia(4) + R"(T00:00:00-03:00"}])"});
    Sim->SetResendClosings(
        {200, R"({"Items":[{"codigoCaja":4,"fecha":")" + dia + R"(T00:00:00Z","extra":1}]})"});

    Monitor->PassoReenvio();

    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"1", "2"}))
        << "accepted sales of every register of the day go again";
    EXPECT_EQ(Fechamentos(), std::vector<std::string>{"4@" + dia}) << "the closing asked for is sent";

    EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "3");
}

TEST_F(Varredura, AReSendEntryThatFailsIsLoggedAndNeitherStopsTheOthersNorHoldsTheSchedule) {
    // Register 10 has a number that is not a whole number: an entry naming a register cannot be
    // selected while one of its sales is on that day.
    Executa("insert into caixa (codcaixa, numerocaixa, codmodeloserie) values (10, 'X', 1)");
    Venda(1, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Venda(2, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true, horasaida = 'xx'");
    Venda(3, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Venda(4, 3, "Transmitida", 1, 10, "scanntech_promocaoativa = true, scanntech_enviado = true");
    const std::string dia = Dia(3);
    Sim->SetResendMovements({200, R"([{"codigoCaja":3,"fecha":")" + dia + R"(T00:00:00Z"},)" +
                                      R"({"codigoCaja":0,"fecha":")" + dia + R"(T00:00:00Z"}])"});
    const std::string agendaAntes = Texto("select dataproximaconsultapromocao::text from config_scanntech");

    Monitor->ConsultaPromocoesAgora();

    EXPECT_EQ(NumerosEmQualquerOrdem(), (std::multiset<std::string>{"1", "3", "4"}))
        << "the good sales of the day, each once";
    const std::string log = LogFile();
    EXPECT_NE(log.find("Venda 2: 'xx' is not a valid time"), std::string::npos) << log;
    const std::string entrada =
        "Reenvio de " + Texto("select to_char(current_date - 3, 'DD/MM/YYYY')") + " 00:00:00, caixa 3: ";
    EXPECT_NE(log.find(entrada), std::string::npos) << entrada << "\n" << log;
    EXPECT_NE(log.find("Função      : ReenviaVendas"), std::string::npos) << log;
    EXPECT_NE(Texto("select dataproximaconsultapromocao::text from config_scanntech"), agendaAntes)
        << "the schedule moves";
    EXPECT_EQ(Texto("select string_agg(tipo, ',' order by id) from logst where tipo like 'GetReenvio%'"),
              "GetReenvioMovimento,GetReenvioFechamento");
    EXPECT_EQ(Monitor->Principal().qtdenvio, 1);

    // A minute later nothing is due, so nothing is posted again.
    Sim->ClearRequests();
    Clock.AdvanceMilliseconds(60000);
    EXPECT_FALSE(Monitor->ExecutaTick());
    EXPECT_TRUE(Sim->Requests().empty());
}

TEST_F(Varredura, AReSendListThatDoesNotReadIsOnRecordAndTheScheduleMoves) {
    Sim->SetResendMovements({200, R"("nada")"});

    Monitor->ConsultaPromocoesAgora();

    const std::string log = LogFile();
    EXPECT_NE(log.find("The input value is not a valid Object"), std::string::npos) << log;
    EXPECT_NE(log.find("Função      : ConsultaPromocoes"), std::string::npos) << log;
    EXPECT_EQ(Texto("select string_agg(tipo || ' ' || codigoresposta, ',' order by id) from logst"
                    " where tipo like 'GetReenvio%'"),
              "GetReenvioMovimento 200");
    EXPECT_NE(Texto("select dataproximaconsultapromocao::text from config_scanntech"), "<null>");
    EXPECT_EQ(Monitor->Principal().qtdenvio, 0) << "the lists are asked for again with the next step";
}

TEST_F(Varredura, AClosingAskedForAgainIsSentForTheDayScanntechNamed) {
    // The register opened at 22:00 three days ago and closed at 01:00 the next day.
    Venda(1, 3, "Transmitida", 1, 7, "scanntech_promocaoativa = true, scanntech_enviado = true");
    Executa(
        "insert into movimentoacumulado (codmovimentoacumulado, codcaixa, datainicial, datafinal) values"
        " (1, 7, current_date - 3 + time '22:00', current_date - 2 + time '01:00')");
    const std::string dia = Dia(3);
    Sim->SetResendClosings({200, R"([{"codigoCaja":3,"fecha":")" + dia + R"(T00:00:00Z"}])"});

    Monitor->PassoReenvio();

    EXPECT_EQ(Fechamentos(), std::vector<std::string>{"3@" + dia});
    EXPECT_EQ(Texto("select string_agg(datafechamento::text || ' ' || codigoresposta, ',') from logst"
                    " where tipo = 'EnviarFechamento'"),
              dia + " 200");
}

TEST_F(Varredura, AStopAskedForEndsTheSweepAndTheReSendsAfterTheItemInProgress) {
    for (int i = 1; i <= 4; ++i) Venda(i, 3, "Transmitida", 1, 7);
    Movimento(1, 7, 3);
    // The run mode asks for the stop as soon as Scanntech has received one sale.
    int chamadas = 0;
    Monitor->SetProgresso([&] {
        ++chamadas;
        return Numeros().empty();
    });

    SCOPED_TRACE("the sweep");
    Varre();
    ASSERT_EQ(Numeros().size(), 1u);
    EXPECT_TRUE(Fechamentos().empty()) << "the closings half waits as well";
    EXPECT_EQ(Texto("select count(*) from venda where scanntech_enviado"), "1");
    EXPECT_EQ(Texto("select count(*) from logst where tipo = 'EnviarVenda' and codigoresposta = 200"), "1");
    EXPECT_TRUE(LogFile().empty()) << "a stop is no failure";

    SCOPED_TRACE("the re-sends");
    Executa("update venda set scanntech_promocaoativa = true, scanntech_enviado = true");
    Sim->ClearRequests();
    const std::string dia = Dia(3);
    Sim->SetResendMovements({200, R"([{"codigoCaja":3,"fecha":")" + dia + R"(T00:00:00Z"}])"});
    Sim->SetResendClosings({200, R"([{"codigoCaja":3,"fecha":")" + dia + R"(T00:00:00Z"}])"});
    Monitor->PassoReenvio();
    EXPECT_EQ(Numeros().size(), 1u) << "one of the four sales asked for";
    EXPECT_TRUE(Fechamentos().empty());
    EXPECT_GT(chamadas, 0);

    SCOPED_TRACE("a stop asked for before the pass starts leaves every sale as it was");
    Executa("update venda set scanntech_promocaoativa = false, scanntech_enviado = false");
    Sim->ClearRequests();
    Monitor->SetProgresso([] { return false; });
    Varre();
    EXPECT_TRUE(Sim->Requests().empty());
    EXPECT_EQ(Texto("select count(*) from venda where scanntech_promocaoativa"), "0");

    SCOPED_TRACE("without a run mode's stop, everything goes");
    Monitor->SetProgresso({});
    Sim->ClearRequests();
    Executa("update venda set scanntech_enviado = false");
    Varre();
    EXPECT_EQ(Numeros().size(), 4u);
}

}  // namespace
}  // namespace quelvo

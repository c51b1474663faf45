// The monitor's whole job under faults: killed while Scanntech holds a sale, its database server
// restarted between two ticks, and Scanntech failing or silent for a whole cycle. Whatever happens,
// no sale is flagged sent without a 200 in the exchange log, and the next due tick delivers every
// sale still unsent. Each test prints its tally on one line.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "ClusterPostgres.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestPrograma.h"
#include "common/uFuncoesUteis.h"
#include "monitor/Saude.h"
#include "monitor/uMonitor.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int Inteiro(db::TConnection& conn, const std::string& sql) {
    db::TQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    return q.Fields()[0].AsInteger();
}

// Sales flagged sent that have no 200 of theirs in the exchange log.
int MarcadasSemDuzentos(db::TConnection& conn) {
    return Inteiro(conn,
                   "select count(*) from venda v where v.scanntech_enviado and not exists"
                   " (select 1 from logst l where l.codvenda = v.codvenda and l.tipo = 'EnviarVenda'"
                   " and l.codigoresposta = 200)");
}
int Marcadas(db::TConnection& conn) {
    return Inteiro(conn, "select count(*) from venda where scanntech_enviado");
}

// What a scenario did to the store's sales, printed on one line and checked by the caller: a sale
// is delivered once Scanntech answered it with a 200, and lost while it has none.
struct TApuracao {
    int Pendentes = 0, Falhas = 0, Entregues = 0, Perdidas = 0, SemDuzentos = 0;
};

TApuracao Apura(db::TConnection& conn, const std::string& cenario, int pendentes, int falhas) {
    TApuracao a;
    a.Pendentes = pendentes;
    a.Falhas = falhas;
    a.Entregues = Inteiro(conn,
                          "select count(distinct codvenda) from logst where tipo = 'EnviarVenda'"
                          " and codigoresposta = 200");
    a.Perdidas = pendentes - a.Entregues;
    a.SemDuzentos = MarcadasSemDuzentos(conn);
    std::cout << "e2e tally [" << cenario << "]: sales pending " << a.Pendentes << ", faults injected "
              << a.Falhas << ", sales delivered " << a.Entregues << ", sales lost " << a.Perdidas
              << ", sales marked sent without a 200 " << a.SemDuzentos << std::endl;
    return a;
}

// The numbers of the sales posted, in the order received.
std::vector<std::string> VendasPostadas(const std::vector<sim::TRecordedRequest>& pedidos) {
    std::vector<std::string> out;
    for (const sim::TRecordedRequest& r : pedidos)
        if (r.Method == "POST" && r.Path.ends_with("/movimientos"))
            out.push_back(nlohmann::json::parse(r.Body)["numero"].get<std::string>());
    return out;
}

std::string Ini(const db::TConnectionParams& c) {
    return test::TArquivoIni::Do(c).Texto();
}

// The monitor in this process, as a run mode drives it: Inicia, then ExecutaTick per timer event.
class TMonitorLocal {
public:
    // `bd`: further keys of arquivo.ini's [bd].
    TMonitorLocal(const db::TConnectionParams& banco, TScanntechTimeouts timeouts,
                  const std::string& bd = "") {
        char pasta[] = "/tmp/quelvo-e2e-XXXXXX";
        if (!mkdtemp(pasta)) throw std::runtime_error("mkdtemp");
        Pasta = pasta;
        test::TArquivoIni ini = test::TArquivoIni::Do(banco);
        ini.ExtraBd = bd;
        ini.Grava(Pasta);
        Monitor = std::make_unique<TMonitor>(Clock, UI, View, Timer,
                                             (Pasta / "QuelvoMonitorScanntech").string(), timeouts);
    }
    ~TMonitorLocal() {
        Monitor.reset();
        fs::remove_all(Pasta);
    }
    // The next due tick: a timer event past the store's 30 minutes between promotion queries.
    std::optional<TFalha> Tick() {
        Clock.AdvanceMilliseconds(31 * 60000);
        return Monitor->ExecutaTick();
    }

    std::string Log() const {
        const fs::path log = Pasta / "QuelvoMonitorScanntech.log";
        return fs::exists(log) ? test::ReadFile(log.string()) : std::string();
    }

    // The clock starts at the real time: the sweep's window is the database server's.
    TManualClock Clock{TSystemClock().Now()};
    TRecordingUserInterface UI;
    test::TPrincipalGravada View;
    test::TTimerManual Timer;
    fs::path Pasta;
    std::unique_ptr<TMonitor> Monitor;
};

// ------------------------------------------------------------------ the program killed mid-send

TEST(Confiabilidade, KilledWhileScanntechHoldsASaleThenRestartedDeliversEverySale) {
    test::TTestDatabase banco(db::TDialect::PostgreSQL, "e2e_morte");
    db::TConnection conn(banco.Params());
    conn.Connect();
    sim::TScanntechSimulator sim;
    test::PreparaLoja(conn);
    test::GravaContaLoja(conn, sim.BaseURL());
    // Four sales of register 3 (key 7) and four of register 4 (key 8); the first post of register 4
    // is held without an answer, so the program dies with some sales delivered and one in flight.
    for (int i = 1; i <= 8; ++i) test::InsereVenda(conn, i, 2 + i, "Transmitida", 1, i <= 4 ? 7 : 8);
    const int pendentes = 8;
    sim.AddRule({"POST", ".*/cajas/4/movimientos", sim::Delayed(60s), 1});

    test::TPrograma programa(QUELVO_MONITOR_EXE);
    programa.Ini(Ini(banco.Params()));
    programa.Inicia({"--headless", "--once"});
    const auto segurada = [](const std::vector<sim::TRecordedRequest>& pedidos) {
        for (const sim::TRecordedRequest& r : pedidos)
            if (r.Method == "POST" && r.Path.find("/cajas/4/movimientos") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(sim.WaitForRequests(segurada, 30s)) << programa.Espera(0ms).Erros;
    programa.Sinal(SIGKILL);
    EXPECT_EQ(programa.Espera(10s).Status, 128 + SIGKILL);

    // The sale in flight has neither a flag nor a log row; what was flagged has its 200.
    const std::vector<std::string> antes = VendasPostadas(sim.Requests());
    ASSERT_FALSE(antes.empty());
    const std::string emVoo = antes.back();
    EXPECT_EQ(Inteiro(conn, "select count(*) from venda where scanntech_enviado and codvenda = " + emVoo), 0);
    EXPECT_EQ(Inteiro(conn, "select count(*) from logst where codvenda = " + emVoo), 0);
    EXPECT_EQ(MarcadasSemDuzentos(conn), 0);
    EXPECT_EQ(Marcadas(conn), static_cast<int>(antes.size()) - 1);

    // Restarted for the next due tick: every sale still unsent goes out, the held one among them.
    conn.ExecuteDirect("update config_scanntech set dataproximaconsultapromocao = null");
    sim.ClearRequests();
    programa.Inicia({"--headless", "--once"});
    const test::TResultado r = programa.Espera(30s);
    EXPECT_EQ(r.Status, 0) << r.Erros;
    const std::vector<std::string> depois = VendasPostadas(sim.Requests());
    EXPECT_EQ(depois.size(), pendentes - (antes.size() - 1));
    EXPECT_NE(std::find(depois.begin(), depois.end(), emVoo), depois.end());

    const TApuracao a = Apura(conn, "killed mid-send", pendentes, 1);
    EXPECT_EQ(a.Perdidas, 0);
    EXPECT_EQ(a.SemDuzentos, 0);
    EXPECT_EQ(Marcadas(conn), a.Pendentes);
}

// ------------------------------------------------------------------ the database restarted

// A connection to the store at `params`, its tables prepared and its Scanntech account the simulator's.
std::unique_ptr<db::TConnection> LojaDoSimulador(const db::TConnectionParams& params,
                                                 const sim::TScanntechSimulator& sim) {
    auto conn = std::make_unique<db::TConnection>(params);
    conn->Connect();
    test::PreparaLoja(*conn);
    test::GravaContaLoja(*conn, sim.BaseURL());
    return conn;
}

TEST(Confiabilidade, DatabaseRestartedBetweenTicksTheNextTickReconnectsAndDelivers) {
    test::TClusterPostgres cluster;
    const db::TConnectionParams params = cluster.CriaBancoDaSuite("loja");
    sim::TScanntechSimulator sim;
    auto conn = LojaDoSimulador(params, sim);
    test::InsereVenda(*conn, 1, 3);
    test::InsereVenda(*conn, 2, 4);

    TMonitorLocal m(params, {1000ms, 1000ms});
    ASSERT_TRUE(m.Monitor->Inicia());
    EXPECT_FALSE(m.Tick());
    EXPECT_EQ(Marcadas(*conn), 2);

    // Restarted while the monitor waits for its next tick: its connections are dead.
    conn.reset();
    cluster.Para();
    cluster.Inicia();
    conn = std::make_unique<db::TConnection>(params);
    conn->Connect();
    test::InsereVenda(*conn, 3, 3);
    test::InsereVenda(*conn, 4, 5);
    const std::optional<TFalha> depoisDoReinicio = m.Tick();
    EXPECT_FALSE(depoisDoReinicio) << depoisDoReinicio->Mensagem;
    EXPECT_EQ(Marcadas(*conn), 4);

    // Down for a whole tick: the tick fails and says so, the cycle stays on, the next one delivers.
    conn.reset();
    cluster.Para();
    const std::optional<TFalha> semBanco = m.Tick();
    EXPECT_TRUE(semBanco);
    EXPECT_TRUE(m.Timer.Enabled());
    cluster.Inicia();
    conn = std::make_unique<db::TConnection>(params);
    conn->Connect();
    test::InsereVenda(*conn, 5, 3);
    test::InsereVenda(*conn, 6, 6);
    const std::optional<TFalha> devolta = m.Tick();
    EXPECT_FALSE(devolta) << devolta->Mensagem;
    EXPECT_EQ(VendasPostadas(sim.Requests()).size(), 6u);

    const TApuracao a = Apura(*conn, "database restarted", 6, 2);
    EXPECT_EQ(a.Perdidas, 0);
    EXPECT_EQ(a.SemDuzentos, 0);
    EXPECT_EQ(Marcadas(*conn), a.Pendentes);
}

// ------------------------------------------------------------------ the database server goes silent

// The server stops answering while Scanntech holds the first sale: a server whose machine lost
// power or network leaves the connection open with nothing coming back. The tick ends at the
// reply deadline with one file-log entry and the health failing; the next tick reconnects and
// delivers, the sale in flight included.
TEST(Confiabilidade, ADatabaseServerThatStopsAnsweringMidPassEndsTheTickAndTheNextTickDelivers) {
    test::TClusterPostgres cluster;
    const db::TConnectionParams params = cluster.CriaBancoDaSuite("loja");
    sim::TScanntechSimulator sim;
    auto conn = LojaDoSimulador(params, sim);
    const int pendentes = 4;
    for (int i = 1; i <= pendentes; ++i) test::InsereVenda(*conn, i, 2 + i);
    conn.reset();
    sim.AddRule({"POST", ".*/movimientos", sim::Delayed(1s), 1});

    // Statements limited to 1 s on the server, replies awaited 3 s on this side.
    TMonitorLocal m(params, {5000ms, 5000ms}, "limitecomando=1\nprazoresposta=3\n");
    std::optional<TSaude> saude;
    m.Monitor->SetSaude([&saude](const TSaude& s) { saude = s; });
    ASSERT_TRUE(m.Monitor->Inicia());

    auto tick = std::async(std::launch::async, [&m] { return m.Tick(); });
    const auto postou = [](const std::vector<sim::TRecordedRequest>& pedidos) {
        return !VendasPostadas(pedidos).empty();
    };
    ASSERT_TRUE(sim.WaitForRequests(postou, 30s));
    cluster.Congela();
    // A bound for a hang, not a measure: the deadline is 3 s.
    ASSERT_EQ(tick.wait_for(60s), std::future_status::ready) << "the tick hangs on the silent server";
    tick.get();
    EXPECT_EQ(VendasPostadas(sim.Requests()).size(), 1u) << "the pass ends at the silent server";
    const std::string log = m.Log();
    EXPECT_NE(log.find("the server sent no answer in 3 s"), std::string::npos) << log;
    EXPECT_EQ(UltimasEntradasLog((m.Pasta / "QuelvoMonitorScanntech.log").string(), 10).size(), 1u)
        << "one entry for the pass: " << log;
    ASSERT_TRUE(saude);
    EXPECT_EQ(saude->Estado, TEstadoSaude::ComFalha) << saude->Motivo;
    EXPECT_TRUE(m.Timer.Enabled());

    cluster.Descongela();
    const std::optional<TFalha> devolta = m.Tick();
    EXPECT_FALSE(devolta) << devolta->Mensagem;
    EXPECT_EQ(saude->Estado, TEstadoSaude::EmDia) << saude->Motivo;

    conn = std::make_unique<db::TConnection>(params);
    conn->Connect();
    const TApuracao a = Apura(*conn, "database server silent", pendentes, 1);
    EXPECT_EQ(a.Perdidas, 0);
    EXPECT_EQ(a.SemDuzentos, 0);
    EXPECT_EQ(Marcadas(*conn), a.Pendentes);
}

// ------------------------------------------------------------------ the database refuses writes

// The store's database set read-only for maintenance (or a fail-over left the store on a standby):
// the monitor's sessions, opened again, may read and not write. It says so once, exchanges nothing
// with Scanntech, whose answers it could not record, and goes back to work by itself once the
// database takes writes again.
TEST(Confiabilidade, ADatabaseThatRefusesWritesIsSaidOnceAndNothingIsExchangedUntilItTakesThemAgain) {
    test::TTestDatabase banco(db::TDialect::PostgreSQL, "e2e_leitura");
    sim::TScanntechSimulator sim;
    auto conn = LojaDoSimulador(banco.Params(), sim);
    const int pendentes = 3;
    for (int i = 1; i <= pendentes; ++i) test::InsereVenda(*conn, i, 2 + i);
    // The monitor's sessions end, as in a fail-over or a restart for maintenance; the new ones get
    // the database's setting.
    const auto reconecta = [&conn, nome = banco.Params().Database](const char* ajuste) {
        conn->ExecuteDirect("alter database \"" + nome + "\" " + ajuste);
        conn->ExecuteDirect(
            "select pg_terminate_backend(pid) from pg_stat_activity"
            " where datname = current_database() and pid <> pg_backend_pid()");
    };
    struct TVoltaAGravar {
        std::function<void()> Volta;
        ~TVoltaAGravar() {
            try {
                Volta();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the database stays read-only: " << e.what();
            }
        }
    } guarda{[&] { reconecta("reset default_transaction_read_only"); }};

    TMonitorLocal m(banco.Params(), {1000ms, 1000ms});
    std::optional<TSaude> saude;
    m.Monitor->SetSaude([&saude](const TSaude& s) { saude = s; });
    ASSERT_TRUE(m.Monitor->Inicia());

    reconecta("set default_transaction_read_only = on");
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const std::optional<TFalha> falha = m.Tick();
        EXPECT_FALSE(falha) << falha->Mensagem;
        EXPECT_TRUE(sim.Requests().empty()) << "nothing exchanged while the answers cannot be recorded";
        ASSERT_TRUE(saude);
        EXPECT_EQ(saude->Estado, TEstadoSaude::ComFalha);
        EXPECT_EQ(
            saude->Motivo.rfind("o banco de dados recusa gravações: as transações são só de leitura", 0), 0u)
            << saude->Motivo;
    }
    const auto entradas = UltimasEntradasLog((m.Pasta / "QuelvoMonitorScanntech.log").string(), 10);
    ASSERT_EQ(entradas.size(), 1u) << "said once: " << m.Log();
    EXPECT_NE(m.Log().find("O banco de dados recusa gravações: as transações são só de leitura"),
              std::string::npos)
        << m.Log();

    reconecta("reset default_transaction_read_only");
    const std::optional<TFalha> devolta = m.Tick();
    EXPECT_FALSE(devolta) << devolta->Mensagem;
    EXPECT_EQ(VendasPostadas(sim.Requests()).size(), static_cast<std::size_t>(pendentes));
    EXPECT_EQ(saude->Estado, TEstadoSaude::EmDia) << saude->Motivo;
    EXPECT_EQ(Marcadas(*conn), pendentes);
}

// ------------------------------------------------------------------ Scanntech failing for a cycle

struct TCasoFalha {
    const char* Id;
    const char* Nome;
    sim::TAnswer Resposta;
    // The status logged for each exchange (0: no answer). Either way Scanntech is failing, and
    // the pass gives up after three exchanges.
    int Codigo;
};

void PrintTo(const TCasoFalha& caso, std::ostream* os) {
    *os << caso.Nome;
}

constexpr char kBancoFalha[] = "e2e_falha";
using FalhaScanntech = test::TSuiteComBanco<::testing::TestWithParam<TCasoFalha>, kBancoFalha>;

TEST_P(FalhaScanntech, AWholeCycleFailsThenTheNextDeliversEverything) {
    const TCasoFalha& caso = GetParam();
    db::TConnection conn(Banco->Params());
    conn.Connect();
    // Held answers keep a worker each until the simulator stops.
    sim::TSimulatorOptions opcoes;
    opcoes.Threads = 16;
    sim::TScanntechSimulator sim(opcoes);
    test::PreparaLoja(conn);
    test::GravaContaLoja(conn, sim.BaseURL());
    const int pendentes = 6;
    for (int i = 1; i <= pendentes; ++i) test::InsereVenda(conn, i, 2 + i);
    test::InsereMovimento(conn, 1, 7, 3);

    const TScanntechTimeouts timeouts{1000ms, 1000ms};
    TMonitorLocal m(Banco->Params(), timeouts);
    ASSERT_TRUE(m.Monitor->Inicia());

    // Every request of the cycle meets the fault: promotions, re-send lists, sales, closings.
    sim.AddRule({"*", ".*", caso.Resposta, 0});
    const auto inicio = std::chrono::steady_clock::now();
    const std::optional<TFalha> falha = m.Tick();
    const auto gasto = std::chrono::steady_clock::now() - inicio;
    EXPECT_FALSE(falha) << falha->Mensagem;
    EXPECT_TRUE(m.Timer.Enabled()) << "the cycle goes on";

    const std::vector<sim::TRecordedRequest> pedidos = sim.Requests();
    const int falhas = static_cast<int>(pedidos.size());
    // An exchange without an answer ends once the read time-out of silence has passed, noticed
    // within about a second (connections on loopback are made at once); a silent Scanntech costs
    // the tick a few of them, not one per pending sale.
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count();
    std::cout << "e2e [Scanntech " << caso.Nome << "]: the failing tick took " << ms << " ms for " << falhas
              << " exchanges" << std::endl;
    EXPECT_LT(gasto, falhas * (timeouts.Read + 1s) + 2s);
    const std::size_t postadas = VendasPostadas(pedidos).size();
    EXPECT_EQ(postadas, std::size_t{kFalhasScanntechParaInterromper});
    EXPECT_EQ(Marcadas(conn), 0);
    EXPECT_EQ(Inteiro(conn, "select count(*) from movimentoacumulado where scanntech_enviado"), 0);
    EXPECT_EQ(Inteiro(conn,
                      "select count(distinct codvenda) from logst where tipo = 'EnviarVenda'"
                      " and codigoresposta = " +
                          std::to_string(caso.Codigo)),
              static_cast<int>(postadas))
        << "every sale tried has its row";

    // Scanntech back for the next cycle.
    sim.ClearRules();
    const std::optional<TFalha> depois = m.Tick();
    EXPECT_FALSE(depois) << depois->Mensagem;
    EXPECT_EQ(Inteiro(conn, "select count(*) from movimentoacumulado where scanntech_enviado"), 1);

    const TApuracao a = Apura(conn, std::string("Scanntech ") + caso.Nome, pendentes, falhas);
    EXPECT_EQ(a.Perdidas, 0);
    EXPECT_EQ(a.SemDuzentos, 0);
    EXPECT_EQ(Marcadas(conn), a.Pendentes);
}

INSTANTIATE_TEST_SUITE_P(
    Ciclo, FalhaScanntech,
    ::testing::Values(
        TCasoFalha{"Status500", "answering 500", {500, R"({"status":500,"error":"internal"})"}, 500},
        TCasoFalha{"Garbage", "answering garbage", sim::Garbage(), 0},
        TCasoFalha{"Closed", "closing every connection", sim::CloseWithoutAnswer(), 0},
        TCasoFalha{"Held", "holding every connection", sim::Delayed(30s), 0}),
    [](const ::testing::TestParamInfo<TCasoFalha>& info) { return std::string(info.param.Id); });

}  // namespace
}  // namespace quelvo

// The monitor under a service manager: READY after the start-up, signs of life while it waits and
// none while a tick hangs, a stop asked for in the middle of a sweep, and every file-log entry also
// as one line on standard error. The service manager's side is a datagram socket of the test's.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "ClusterPostgres.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestPrograma.h"
#include "monitor/ModoServico.h"
#include "monitor/uMonitor.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TRelogio = std::chrono::steady_clock;

// Runs a query and returns the first column of its first row. There is no check for an empty
// result, so the SQL passed here has to yield a row, as a count(*) does even when nothing matches.
int Inteiro(db::TConnection& conn, const std::string& sql) {
    db::TQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    return q.Fields()[0].AsInteger();
}

// The text of arquivo.ini for a test database. It is handed to a child program through
// TPrograma::Ini, or written to a folder when the monitor runs inside this process.
std::string Ini(const db::TConnectionParams& c) {
    return test::TArquivoIni::Do(c).Texto();
}

// The service manager's end of NOTIFY_SOCKET: every datagram the monitor sends, with when it came.
class TGerenteServico {
public:
    // The socket is bound before the monitor starts, and the kernel queues datagrams until they
    // are read. A message sent while the test is busy, or just before the program exits, can
    // therefore still be read afterwards.
    TGerenteServico() {
        char tmpl[] = "/tmp/quelvo-notify-XXXXXX";
        // mkdtemp writes the generated name over the X's, so the template has to be a writable
        // array and not a pointer to a literal.
        if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        FPasta = tmpl;
        FCaminho = (FPasta / "notify").string();
        // Close-on-exec keeps the programs the tests start from inheriting this end of the socket;
        // they reach it through its path alone.
        FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", FCaminho.c_str());
        if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind the notification socket");
        // A child running as another user (the tests run as root, the monitor too) may still write.
        fs::permissions(FCaminho, fs::perms::all);
    }
    // Closing a Unix socket leaves its file behind, so the folder that holds it is removed as
    // well.
    ~TGerenteServico() {
        ::close(FFd);
        fs::remove_all(FPasta);
    }
    const std::string& Caminho() const { return FCaminho; }

    // Quando is taken when the test reads the datagram, not when the monitor sends it. Messages
    // that piled up unread get nearly the same moment, so gaps between pings mean something only
    // while the test keeps reading.
    struct TMensagem {
        std::string Texto;
        TRelogio::time_point Quando;
    };
    // The next message, or none within `limite`.
    std::optional<TMensagem> Recebe(std::chrono::milliseconds limite) {
        // Splits the limit into whole seconds and the remaining microseconds: 1500 ms becomes 1 s
        // and 500000 µs.
        timeval tv{static_cast<time_t>(limite.count() / 1000),
                   static_cast<suseconds_t>(limite.count() % 1000 * 1000)};
        // A zero SO_RCVTIMEO means wait without limit, the opposite of what a limit of 0 ms asks
        // for. One microsecond keeps the call from blocking.
        if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // A datagram is read whole by one recv; whatever exceeds the buffer is discarded by the
        // kernel and does not appear in the next read.
        char buf[4096];
        const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
        // A timeout and any other recv error both come back as "no message". An empty datagram
        // gives n == 0 and is still returned, with an empty text.
        if (n < 0) return std::nullopt;
        return TMensagem{std::string(buf, static_cast<std::size_t>(n)), TRelogio::now()};
    }
    // Waits for a message holding `texto`; the ones before it are kept in Vistas.
    std::optional<TMensagem> Espera(const std::string& texto, std::chrono::milliseconds limite) {
        // One deadline covers the whole wait. Messages that do not match shorten the time left and
        // do not restart it.
        const auto fim = TRelogio::now() + limite;
        while (TRelogio::now() < fim) {
            // The cast to milliseconds truncates, so a remainder of 0.4 ms would become 0. The
            // extra millisecond makes the last wait reach the deadline, at the price of
            // overrunning it slightly.
            auto m =
                Recebe(std::chrono::duration_cast<std::chrono::milliseconds>(fim - TRelogio::now()) + 1ms);
            if (!m) break;
            Vistas.push_back(*m);
            // The text may stand anywhere in the datagram, so "READY=1" also matches a message
            // that carries a STATUS line after it. The matching message has already gone into
            // Vistas.
            if (m->Texto.find(texto) != std::string::npos) return m;
        }
        return std::nullopt;
    }
    // The moments of the watchdog pings that arrive within `janela`.
    std::vector<TRelogio::time_point> Pings(std::chrono::milliseconds janela) {
        // Pings keeps reading until the window is over, so besides collecting it also serves the
        // tests as a timed pause that empties the socket. Messages of other kinds are kept in
        // Vistas and not counted.
        std::vector<TRelogio::time_point> out;
        const auto fim = TRelogio::now() + janela;
        while (TRelogio::now() < fim) {
            auto m =
                Recebe(std::chrono::duration_cast<std::chrono::milliseconds>(fim - TRelogio::now()) + 1ms);
            if (!m) break;
            Vistas.push_back(*m);
            // Compared as a whole, unlike in Espera: a datagram that carries other fields beside
            // the ping does not count as one.
            if (m->Texto == "WATCHDOG=1") out.push_back(m->Quando);
        }
        return out;
    }

    std::vector<TMensagem> Vistas;

private:
    fs::path FPasta;
    std::string FCaminho;
    int FFd = -1;
};

// The longest gap between neighbours: moments at 0, 300 and 700 ms give 400 ms. With fewer than
// two moments the answer is 0, which would satisfy any upper limit, so a caller has to check the
// number of pings too.
std::chrono::milliseconds MaiorIntervalo(const std::vector<TRelogio::time_point>& v) {
    std::chrono::milliseconds maior{0};
    for (std::size_t i = 1; i < v.size(); ++i)
        maior = std::max(maior, std::chrono::duration_cast<std::chrono::milliseconds>(v[i] - v[i - 1]));
    return maior;
}

// A named array because a string literal cannot be a template argument.
constexpr char kBancoServico[] = "e2e_servico";
using Servico = test::TSuiteComBanco<::testing::Test, kBancoServico>;

// ------------------------------------------------------------------ the unit file

TEST(UnidadeSystemd, VerifiesWithoutWarnings) {
    const fs::path analyze = "/usr/bin/systemd-analyze";
    if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
    std::string unidade = test::ReadFile(QUELVO_UNIT_FILE);
    // The unit names the installed program; verify checks that the command exists, so this copy
    // runs the built one.
    const std::string instalado = "/opt/quelvo-monitor-scanntech/QuelvoMonitorScanntech";
    // Searching for the directive together with the path ties the replacement to the command line;
    // the same path also appears in ReadWritePaths and must stay there.
    const std::size_t em = unidade.find("ExecStart=" + instalado);
    ASSERT_NE(em, std::string::npos);
    // "ExecStart=" has 10 characters, so em + 10 is where the path begins. Only the path is
    // replaced, and the arguments after it, such as --headless, stay for the checks below.
    unidade.replace(em + 10, instalado.size(), QUELVO_MONITOR_EXE);
    for (const char* obrigatoria :
         {"Type=notify", "NotifyAccess=main", "WatchdogSec=", "Restart=always", "User=quelvo", "Group=quelvo",
          "ProtectSystem=strict", "ReadWritePaths=/opt/quelvo-monitor-scanntech", "NoNewPrivileges=yes",
          "PrivateTmp=yes", "KillSignal=SIGTERM", "TimeoutStopSec=", " --headless"})
        EXPECT_NE(unidade.find(obrigatoria), std::string::npos) << obrigatoria;
    // The updater is started from the program's folder.
    EXPECT_EQ(unidade.find("NoExecPaths"), std::string::npos);

    // The copy keeps its .service name inside a fresh folder, because systemd-analyze takes the
    // unit's type from the file name's suffix.
    char tmpl[] = "/tmp/quelvo-unit-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path pasta = tmpl;
    std::ofstream(pasta / "quelvo-monitor-scanntech.service", std::ios::binary) << unidade;
    const pid_t pid =
        test::StartProgram(analyze, {"verify", (pasta / "quelvo-monitor-scanntech.service").string()}, {},
                           pasta / "out.txt", pasta / "err.txt");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Both outputs are read before the folder goes, since they are files inside it. They are
    // joined because the last check wants silence on either stream.
    const std::string saida = test::ReadFile(pasta / "out.txt") + test::ReadFile(pasta / "err.txt");
    fs::remove_all(pasta);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << saida;
    // Unknown directives are only warned about.
    EXPECT_EQ(saida, "");
}

// ------------------------------------------------------------------ READY, watchdog, SIGTERM

TEST_F(Servico, ReadyAfterTheStartUpPingsWhileIdleAndStopsOnSigterm) {
    db::TConnection conn(Banco->Params());
    conn.Connect();
    sim::TScanntechSimulator sim;
    test::PreparaLoja(conn);
    test::GravaContaLoja(conn, sim.BaseURL());

    struct TCaso {
        const char* Nome;
        // In microseconds, as WATCHDOG_USEC is defined: "600000" is the 600 ms that the gap
        // between pings is compared with.
        std::optional<std::string> WatchdogUsec;
        bool PidDeOutro;  // WATCHDOG_PID names another process
        bool Pings;
    };
    // The second and third cases both expect silence, for different reasons: in one there is no
    // interval, in the other WATCHDOG_PID is 1, which is not the child's pid, so the interval is
    // not addressed to it.
    const TCaso casos[] = {
        {"watchdog of 600 ms", "600000", false, true},
        {"no watchdog: no extra wake-ups", std::nullopt, false, false},
        {"a watchdog meant for another process", "600000", true, false},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // A new socket for each case, so that a late message from the previous program cannot be
        // counted in this one. Declared before the program, it also outlives it.
        TGerenteServico gerente;
        test::TPrograma programa(QUELVO_MONITOR_EXE);
        programa.Ini(Ini(Banco->Params()));
        programa.Inicia({"--headless"},
                        {{"NOTIFY_SOCKET", gerente.Caminho()},
                         {"WATCHDOG_USEC", caso.WatchdogUsec},
                         {"WATCHDOG_PID", caso.PidDeOutro ? std::optional<std::string>("1") : std::nullopt}});
        const auto pronto = gerente.Espera("READY=1", 30s);
        ASSERT_TRUE(pronto) << programa.Espera(0ms).Erros;
        // The newline at the start of the searched text requires STATUS to be a field of its own
        // in the same datagram as READY=1, not a separate message.
        EXPECT_NE(pronto->Texto.find("\nSTATUS=Será feita a consulta de promoções a cada 30 minutos."),
                  std::string::npos)
            << pronto->Texto;

        // If pings come less than 600 ms apart, at least three fall in 2000 ms: before 600, 1200
        // and 1800 ms. The count therefore also rules out the empty list for which MaiorIntervalo
        // returns 0.
        const std::vector<TRelogio::time_point> pings = gerente.Pings(2000ms);
        if (caso.Pings) {
            EXPECT_GE(pings.size(), 3u);
            EXPECT_LT(MaiorIntervalo(pings), 600ms) << "a ping at least every half interval";
        } else {
            EXPECT_TRUE(pings.empty());
        }

        // An exit status of 0 shows that the program handled the signal and ended by itself; a
        // process killed by SIGTERM has no normal exit status. STOPPING=1 is awaited first because
        // it is due before the end.
        programa.Sinal(SIGTERM);
        EXPECT_TRUE(gerente.Espera("STOPPING=1", 10s));
        const test::TResultado r = programa.Espera(10s);
        EXPECT_EQ(r.Status, 0) << r.Erros;
    }
}

// ------------------------------------------------------------------ a tick that hangs

TEST(ServicoBloqueado, PingsStopWhileATickHangsOnTheDatabaseAndComeBackAfter) {
    // A cluster of this test's own, because its processes are stopped below and a shared server
    // would hang whoever else uses it. Declared first, it is destroyed last, after the guard has
    // let the processes run again.
    test::TClusterPostgres cluster;
    const db::TConnectionParams params = cluster.CriaBancoDaSuite("loja");
    sim::TScanntechSimulator sim;
    {
        // The set-up connection is confined to this block, so that it does not linger beside the
        // monitor's connections when the cluster's processes are listed.
        db::TConnection conn(params);
        conn.Connect();
        test::PreparaLoja(conn);
        test::GravaContaLoja(conn, sim.BaseURL());
        // Nothing due: the ticks only read the schedule, on the database.
        conn.ExecuteDirect(
            "update config_scanntech set dataproximaconsultapromocao = now() + interval '1 day'");
    }

    // Stands in for the program's folder: the path given to TMonitor below lies in it, next to
    // arquivo.ini.
    char tmpl[] = "/tmp/quelvo-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path pasta = tmpl;
    std::ofstream(pasta / "arquivo.ini", std::ios::binary) << Ini(params);

    // The service's loop and notifier in a thread of this process, so that this thread can watch it.
    // The notifier reads the socket's address at every message.
    TGerenteServico gerente;
    ::setenv("NOTIFY_SOCKET", gerente.Caminho().c_str(), 1);
    ::setenv("WATCHDOG_USEC", "600000", 1);
    ::unsetenv("WATCHDOG_PID");
    TServiceNotifier servico;
    // Without an interval there would be no pings at all, and silence during the hang would prove
    // nothing.
    ASSERT_TRUE(servico.WatchdogInterval());

    TSystemClock clock;
    TRecordingUserInterface ui;
    std::ostringstream saida;
    TPrincipalTexto view(saida);
    THeadlessTimer timer;
    TMonitor monitor(clock, ui, view, timer, (pasta / "QuelvoMonitorScanntech").string(), {1000ms, 1000ms});
    // Start-up runs in this thread, before the loop's thread exists. From then on the monitor is
    // used by the loop alone, while this thread watches through the atomics and the socket.
    ASSERT_TRUE(monitor.Inicia());
    // A tick every 100 ms instead of every minute.
    timer.SetInterval(100);
    // Written by the loop's thread and read by this one, hence atomic. It counts finished ticks,
    // since the increment comes after ExecutaTick returns; a tick that hangs is not in it.
    std::atomic<int> ticks{0};
    std::atomic<bool> fim{false};
    TTerminationSignals sinais;
    // The lambda holds references to this function's locals, so the thread has to be joined before
    // any of them is destroyed. The guard, declared after them, sees to that on every way out.
    std::thread laco([&] {
        ExecutaLaco(
            timer,
            [&] {
                monitor.ExecutaTick();
                ++ticks;
            },
            sinais, [&] { return fim.load(); }, nullptr, &servico);
    });
    // However the test ends, the cluster runs again, the loop ends and the environment is restored.
    struct TGuarda {
        std::vector<int> Parados;
        std::atomic<bool>& Fim;
        std::thread& Laco;
        fs::path Pasta;
        // Called once by the test and again by the destructor. Clearing the list makes the second
        // call do nothing.
        void Continua() {
            for (int pid : Parados) ::kill(pid, SIGCONT);
            Parados.clear();
        }
        // The order matters. The processes continue first, because a tick hung on the database
        // would keep the loop from seeing Fim and the join would not return. The folder goes last,
        // when the thread no longer uses it. A std::thread destroyed while still joinable would
        // end the whole test program.
        ~TGuarda() {
            Continua();
            Fim = true;
            if (Laco.joinable()) Laco.join();
            ::unsetenv("NOTIFY_SOCKET");
            ::unsetenv("WATCHDOG_USEC");
            // The error_code overload is used because an exception leaving a destructor would
            // terminate the process.
            std::error_code ec;
            fs::remove_all(Pasta, ec);
        }
    } guarda{{}, fim, laco, pasta};

    // The baseline before the stop: pings and ticks must both be running, otherwise their absence
    // later would say nothing about the hang.
    const std::vector<TRelogio::time_point> antes = gerente.Pings(1500ms);
    EXPECT_GE(antes.size(), 3u);
    EXPECT_GE(ticks.load(), 3) << "the ticks run on the database";

    // The server and its backends stopped, not gone: the tick waits on a connection that stays open.
    const std::vector<int> processos = cluster.Processos();
    ASSERT_GE(processos.size(), 2u) << "the server and the monitor's backends";
    // Only processes that really received SIGSTOP are noted for the guard; one that ended since
    // the list was taken is left out.
    for (int pid : processos)
        if (::kill(pid, SIGSTOP) == 0) guarda.Parados.push_back(pid);
    // A tick falls due within 100 ms and hangs; pings may still come until it starts.
    gerente.Pings(400ms);
    // Read after the 400 ms of settling, not before the stop, because ticks may still finish until
    // the server's processes are all halted.
    const int ticksParados = ticks.load();
    // 2400 ms is four times the watchdog interval of 600 ms, so a notifier that pinged regardless
    // of the tick would show up. The unchanged count afterwards confirms that no tick finished in
    // that time.
    const std::vector<TRelogio::time_point> parado = gerente.Pings(2400ms);
    EXPECT_TRUE(parado.empty()) << parado.size() << " pings while the tick hung";
    EXPECT_EQ(ticks.load(), ticksParados);

    // SIGCONT lets the server answer the query that was left waiting, so the same tick can return
    // and the loop go on. A higher count than during the stop shows that it did.
    guarda.Continua();
    const std::vector<TRelogio::time_point> depois = gerente.Pings(1500ms);
    EXPECT_GE(depois.size(), 2u) << "the tick ends and the signs of life come back";
    EXPECT_GT(ticks.load(), ticksParados);
}

// ------------------------------------------------------------------ SIGTERM in the middle of a sweep

// The sale numbers posted, in the order received.
std::vector<std::string> VendasPostadas(const std::vector<sim::TRecordedRequest>& pedidos) {
    // Other requests, such as the promotion queries, are skipped. A sale posted twice appears
    // twice, so comparing this list's size with the number of flagged sales also exposes a
    // repeated post.
    std::vector<std::string> out;
    for (const sim::TRecordedRequest& r : pedidos)
        if (r.Method == "POST" && r.Path.ends_with("/movimientos"))
            out.push_back(nlohmann::json::parse(r.Body)["numero"].get<std::string>());
    return out;
}

// The service and the tray (offscreen) alike.
TEST_F(Servico, SigtermInTheMiddleOfASweepEndsItAfterTheSaleInProgress) {
    // Both modes go through the same steps; they differ in the arguments, in how the program is
    // started and in whether a STOPPING message can be expected.
    const struct {
        const char* Nome;
        std::vector<std::string> Argumentos;
        bool Bandeja;
    } modos[] = {{"service", {"--headless", "--once"}, false}, {"tray", {"--once"}, true}};
    for (const auto& modo : modos) {
        SCOPED_TRACE(modo.Nome);
#ifndef QUELVO_MONITOR_MODULO
        if (modo.Bandeja) continue;  // built without Qt: no tray
#endif
        db::TConnection conn(Banco->Params());
        conn.Connect();
        sim::TScanntechSimulator sim;
        test::PreparaLoja(conn);
        test::GravaContaLoja(conn, sim.BaseURL());
        // Twenty sales at 400 ms each would take 8 s, more than the 5 s allowed after the signal.
        // A program that finished the whole sweep before ending would therefore fail the time
        // check.
        const int pendentes = 20;
        for (int i = 1; i <= pendentes; ++i) test::InsereVenda(conn, i, 3);
        // Each sale is answered 200 after 400 ms.
        sim.AddRule({"POST", ".*/movimientos", sim::Delayed(400ms), 0});

        TGerenteServico gerente;
#ifdef QUELVO_MONITOR_MODULO
        test::TPrograma programa(QUELVO_MONITOR_EXE, QUELVO_MONITOR_MODULO);
#else
        test::TPrograma programa(QUELVO_MONITOR_EXE);
#endif
        programa.Ini(Ini(Banco->Params()));
        // The tray runs on Qt's offscreen platform, which needs no display, and gets no
        // notification socket.
        if (modo.Bandeja)
            programa.Inicia(modo.Argumentos, {{"QT_QPA_PLATFORM", "offscreen"}});
        else
            programa.Inicia(modo.Argumentos, {{"NOTIFY_SOCKET", gerente.Caminho()}});
        // The first sale posted is the cue for the signal. Waiting for it, and not for a fixed
        // time, puts the signal in the sweep however long the start-up takes.
        const auto postou = [](const std::vector<sim::TRecordedRequest>& pedidos) {
            return !VendasPostadas(pedidos).empty();
        };
        ASSERT_TRUE(sim.WaitForRequests(postou, 30s)) << programa.Espera(0ms).Erros;
        const auto sinal = TRelogio::now();
        programa.Sinal(SIGTERM);
        const test::TResultado r = programa.Espera(20s);
        const auto gasto = TRelogio::now() - sinal;
        EXPECT_EQ(r.Status, 0) << r.Erros;
        EXPECT_EQ(r.Erros.find("Sem janelas"), std::string::npos)
            << "the tray module was loaded: " << r.Erros;
        // Well within the unit's three minutes: one sale's answer, not the sweep's twenty.
        EXPECT_LT(gasto, 5s);
        // Asked for only after the program has ended: the datagram waits in the socket's queue
        // even when its sender is gone.
        if (!modo.Bandeja) {
            EXPECT_TRUE(gerente.Espera("STOPPING=1", 1000ms));
        }

        const std::vector<std::string> postadas = VendasPostadas(sim.Requests());
        ASSERT_FALSE(postadas.empty());
        // Two are accepted as well as one, because the signal can arrive just as the first answer
        // does, when the next sale has already begun.
        EXPECT_LT(postadas.size(), 3u) << "the sweep stopped after the sale in progress";
        // The sale in progress finished: its answer came, it has its row and its flag.
        const std::string emCurso = postadas.back();
        // The number taken from the posted JSON is used as codvenda in the queries. Exactly one
        // row means that the answer was recorded, and recorded once.
        EXPECT_EQ(Inteiro(conn,
                          "select count(*) from logst where tipo = 'EnviarVenda' and codigoresposta = 200"
                          " and codvenda = " +
                              emCurso),
                  1);
        EXPECT_EQ(
            Inteiro(conn, "select count(*) from venda where scanntech_enviado and codvenda = " + emCurso), 1);
        // Flags only with a 200, and one 200 per sale posted.
        EXPECT_EQ(Inteiro(conn,
                          "select count(*) from venda v where v.scanntech_enviado and not exists"
                          " (select 1 from logst l where l.codvenda = v.codvenda and l.tipo = 'EnviarVenda'"
                          " and l.codigoresposta = 200)"),
                  0);
        // Together with the query above, which finds no flag without a 200, equal totals mean that
        // no posted sale was left unflagged.
        EXPECT_EQ(Inteiro(conn, "select count(*) from venda where scanntech_enviado"),
                  static_cast<int>(postadas.size()));
        std::cout << "e2e tally [SIGTERM mid-sweep" << (modo.Bandeja ? ", tray" : "") << "]: sales pending "
                  << pendentes << ", posted before the stop " << postadas.size() << ", stopped in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(gasto).count() << " ms"
                  << std::endl;
    }
}

// ------------------------------------------------------------------ the journal's lines

// The entries of the file log, each as the text of its "Função" and "Erro" lines.
struct TEntrada {
    std::string Funcao, Erro;
};
// A "Função" line opens an entry and the "Erro" line after it fills that entry. An "Erro" line
// before any entry is ignored, and of an error text that spans lines only the first is kept.
std::vector<TEntrada> Entradas(const std::string& log) {
    std::vector<TEntrada> out;
    std::istringstream in(log);
    std::string linha;
    while (std::getline(in, linha)) {
        // getline splits at LF and leaves the CR of the log's CR LF endings on the line.
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        // The prefix is 14 characters wide but 16 bytes long in UTF-8, since ç and ã take two
        // bytes each, so its size is computed. The "Erro" prefix is plain ASCII, and there 14 is
        // also its length in bytes.
        if (linha.starts_with("Função      : "))
            out.push_back({linha.substr(std::string("Função      : ").size()), ""});
        if (linha.starts_with("Erro        : ") && !out.empty()) out.back().Erro = linha.substr(14);
    }
    return out;
}

TEST_F(Servico, EveryFileLogEntryIsAlsoOneLineOnStandardError) {
    db::TConnection conn(Banco->Params());
    conn.Connect();
    sim::TScanntechSimulator sim;
    test::PreparaLoja(conn);
    test::GravaContaLoja(conn, sim.BaseURL());
    for (int i = 1; i <= 4; ++i) test::InsereVenda(conn, i, 3);

    struct TCaso {
        const char* Nome;
        bool PortaInvalida;
        int Status;
    };
    // One failure before the service is ready and one after it. Lost sale posts do not make the
    // run fail, so the second case still ends with 0, yet its errors must be reported in both
    // places.
    const TCaso casos[] = {
        {"the start-up cannot connect", true, 1},
        {"Scanntech closes every connection of the sweep", false, 0},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        sim.ClearRules();
        sim.AddRule({"POST", ".*/movimientos", sim::CloseWithoutAnswer(), 0});
        // Clears the next query time, so that one stored by an earlier run does not carry over
        // into this case.
        conn.ExecuteDirect("update config_scanntech set dataproximaconsultapromocao = null");
        test::TPrograma programa(QUELVO_MONITOR_EXE);
        std::string ini = Ini(Banco->Params());
        // Replaces everything from "porta=" to the end of the text, including any lines after it,
        // with a port that is not a number.
        if (caso.PortaInvalida) ini.replace(ini.find("porta="), std::string::npos, "porta=cinco\n");
        programa.Ini(ini);
        TGerenteServico gerente;
        const test::TResultado r =
            programa.Executa({"--headless", "--once"}, {{"NOTIFY_SOCKET", gerente.Caminho()}});
        EXPECT_EQ(r.Status, caso.Status) << r.Erros;
        // A start-up that failed never says it is ready.
        EXPECT_EQ(gerente.Espera("READY=1", 200ms).has_value(), caso.Status == 0);

        const std::vector<TEntrada> entradas = Entradas(programa.Log());
        // With no entries the two counts below could agree at zero and the loop would check
        // nothing.
        ASSERT_FALSE(entradas.empty()) << r.Erros;
        std::vector<std::string> linhas;
        std::istringstream erros(r.Erros);
        for (std::string linha; std::getline(erros, linha);)
            if (linha.starts_with("ERRO ")) linhas.push_back(linha);
        // Other lines on standard error are left out of the count. This has to stop the test on a
        // mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(linhas.size(), entradas.size()) << r.Erros;
        for (std::size_t i = 0; i < entradas.size(); ++i) {
            // rfind with position 0 can match only at the start, so it works as a "begins with".
            // The line may go on after the compared text, since Entradas keeps just the first line
            // of an error.
            EXPECT_EQ(linhas[i].rfind("ERRO " + entradas[i].Funcao + ": " + entradas[i].Erro, 0), 0u)
                << linhas[i];
            EXPECT_EQ(linhas[i].find('\r'), std::string::npos);
        }
        // The file log keeps its eight-line entries with CR LF.
        const std::string log = programa.Log();
        std::size_t datas = 0;
        // Each match requires a CR LF before the date line. The ++at moves past the start of the
        // match, without which find would return the same place for ever.
        for (std::size_t at = 0; (at = log.find("\r\nData / Hora : ", at)) != std::string::npos; ++at)
            ++datas;
        EXPECT_EQ(datas, entradas.size());
        EXPECT_EQ(log.find("ERRO "), std::string::npos);
    }
}

// ------------------------------------------------------------------ the health in the status line

namespace saude {

// The STATUS= values among the messages.
std::vector<std::string> Status(const std::vector<TGerenteServico::TMensagem>& mensagens) {
    // READY messages are skipped although they carry a STATUS too: that one belongs to the
    // start-up, not to a tick.
    std::vector<std::string> out;
    for (const auto& m : mensagens) {
        const std::size_t at = m.Texto.find("STATUS=");
        if (at == std::string::npos || m.Texto.find("READY=1") != std::string::npos) continue;
        // "STATUS=" has 7 characters. For "STATUS=ok\nX" the newline is at 9, so the length is 9 -
        // 0 - 7 = 2. Without a newline, npos gives a huge length and substr stops at the end of
        // the text.
        out.push_back(m.Texto.substr(at + 7, m.Texto.find('\n', at) - at - 7));
    }
    return out;
}

// Repeated lines are kept, in order, so a state announced twice without a change would show in the
// count.
std::vector<std::string> LinhasSituacao(const std::string& erros) {
    std::vector<std::string> out;
    std::istringstream in(erros);
    for (std::string linha; std::getline(in, linha);)
        if (linha.starts_with("Situação: ")) out.push_back(linha);
    return out;
}

}  // namespace saude

TEST_F(Servico, EveryTickSetsTheStatusLineAndTheJournalHearsOnlyOfChanges) {
    db::TConnection conn(Banco->Params());
    conn.Connect();
    sim::TScanntechSimulator sim;
    test::PreparaLoja(conn);
    test::GravaContaLoja(conn, sim.BaseURL());
    for (int i = 1; i <= 4; ++i) test::InsereVenda(conn, i, 3);

    char tmpl[] = "/tmp/quelvo-e2e-saude-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path pasta = tmpl;
    std::ofstream(pasta / "arquivo.ini", std::ios::binary) << Ini(Banco->Params());

    TGerenteServico gerente;
    ::setenv("NOTIFY_SOCKET", gerente.Caminho().c_str(), 1);
    // Restores the environment and removes the folder even when an ASSERT leaves the test early; a
    // leftover NOTIFY_SOCKET would reach the tests that follow in this process.
    struct TGuarda {
        fs::path Pasta;
        ~TGuarda() {
            ::unsetenv("NOTIFY_SOCKET");
            std::error_code ec;
            fs::remove_all(Pasta, ec);
        }
    } guarda{pasta};
    TServiceNotifier servico;
    std::ostringstream journal;
    TSaudeServico saude(servico, journal);

    // The clock passes the next query time before each tick, as the minutes do between two.
    TManualClock clock(TSystemClock().Now());
    TRecordingUserInterface ui;
    std::ostringstream saida;
    TPrincipalTexto view(saida);
    THeadlessTimer timer;
    TMonitor monitor(clock, ui, view, timer, (pasta / "QuelvoMonitorScanntech").string(), {1000ms, 1000ms});
    // The link under test: the monitor hands its state to this callback, and TSaudeServico turns
    // it into the status message and, on a change, a journal line. The lambda refers to saude,
    // which is declared before the monitor and so outlives it.
    monitor.SetSaude([&saude](const TSaude& s) { saude.Mostra(s); });
    ASSERT_TRUE(monitor.Inicia());
    const auto tick = [&] {
        // One minute more than the 30 minutes between promotion queries, so the next query is due
        // in every tick.
        clock.AdvanceMilliseconds(31LL * 60 * 1000);
        EXPECT_FALSE(monitor.ExecutaTick());
        // The datagram of this tick, or none.
        const auto m = gerente.Recebe(2000ms);
        if (m) gerente.Vistas.push_back(*m);
        // Just one datagram is read per tick. A second one would be taken for the next step's, or
        // be caught by the silence check after the last step.
        return m ? saude::Status({*m}) : std::vector<std::string>{};
    };

    struct TPasso {
        const char* Nome;
        int Falhas;  // posts answered 500 in this tick
        const char* Status;
        // The total so far, not the lines added by this step: 1, 1, 2, 2, 3 means that steps one,
        // three and five each add a line and the repeated states add none.
        std::size_t LinhasNoJournal;
    };
    const TPasso passos[] = {
        {"everything goes", 0, "Em dia · Última troca com a Scanntech: 200 às ", 1},
        {"nothing new", 0, "Em dia · Última troca com a Scanntech: 200 às ", 1},
        {"three 500s", 3, "Com falha · Última troca com a Scanntech: 500 às ", 2},
        {"three more", 3, "Com falha · Última troca com a Scanntech: 500 às ", 2},
        {"back", 0, "Em dia · Última troca com a Scanntech: 200 às ", 3},
    };
    // Starts above the sales 1 to 4 inserted earlier. The two failing steps take 10 to 12 and 13
    // to 15.
    int proxima = 10;
    for (const TPasso& p : passos) {
        SCOPED_TRACE(p.Nome);
        sim.ClearRules();
        if (p.Falhas > 0) {
            for (int i = 0; i < 3; ++i) test::InsereVenda(conn, proxima++, 3);
            // The rule is limited to the step's number of failures, and the ClearRules at the top
            // of the loop drops it before the next step.
            sim.AddRule({"POST", ".*/movimientos", {500, "falha", "text/plain"}, p.Falhas});
        }
        const std::vector<std::string> status = tick();
        ASSERT_EQ(status.size(), 1u) << "one status line a tick";
        // Only the beginning is compared, because the time of the exchange follows it.
        EXPECT_EQ(status[0].rfind(p.Status, 0), 0u) << status[0];
        EXPECT_EQ(saude::LinhasSituacao(journal.str()).size(), p.LinhasNoJournal) << journal.str();
    }
    EXPECT_EQ(
        saude::LinhasSituacao(journal.str()),
        (std::vector<std::string>{
            "Situação: em dia (a última troca com a Scanntech foi respondida 200 e nada está atrasado)",
            "Situação: com falha (as últimas 3 trocas com a Scanntech ficaram sem resposta ou foram "
            "recusadas)",
            "Situação: em dia (a última troca com a Scanntech foi respondida 200 e nada está atrasado)"}));
    EXPECT_FALSE(gerente.Recebe(200ms)) << "nothing between the ticks";
}

// The same state seen from outside, through the built program: its datagrams and its standard
// error, with no access to the monitor's objects.
TEST_F(Servico, TheProgramsStatusLineAndJournalCarryTheState) {
    db::TConnection conn(Banco->Params());
    conn.Connect();
    sim::TScanntechSimulator sim;
    test::PreparaLoja(conn);
    test::GravaContaLoja(conn, sim.BaseURL());
    for (int i = 1; i <= 3; ++i) test::InsereVenda(conn, i, 3);
    // Three pending sales all answered 500 give the three failed exchanges that the expected
    // journal line speaks of.
    sim.AddRule({"POST", ".*/movimientos", {500, "falha", "text/plain"}, 0});

    TGerenteServico gerente;
    test::TPrograma programa(QUELVO_MONITOR_EXE);
    programa.Ini(Ini(Banco->Params()));
    const test::TResultado r =
        programa.Executa({"--headless", "--once"}, {{"NOTIFY_SOCKET", gerente.Caminho()}});
    // Refused sales are reported through the state and do not change the exit status.
    EXPECT_EQ(r.Status, 0) << r.Erros;
    while (auto m = gerente.Recebe(200ms)) gerente.Vistas.push_back(*m);
    const std::vector<std::string> status = saude::Status(gerente.Vistas);
    // The single tick of --once gives a single status, the one in the READY message being left out
    // by saude::Status.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].rfind("Com falha · Última troca com a Scanntech: 500 às ", 0), 0u) << status[0];
    // "às 10:12", or "em 15/12 às 00:12" when the run is in the half hour before midnight.
    EXPECT_TRUE(std::regex_search(
        status[0],
        std::regex(" · 3 vendas aguardando · próxima consulta (em \\d{2}/\\d{2} )?às \\d{2}:\\d{2}$")))
        << status[0];
    EXPECT_EQ(
        saude::LinhasSituacao(r.Erros),
        (std::vector<std::string>{"Situação: com falha (as últimas 3 trocas com a Scanntech ficaram sem "
                                  "resposta ou foram recusadas)"}))
        << r.Erros;
}
}  // namespace
}  // namespace quelvo

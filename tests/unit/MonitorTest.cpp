/*
 * Exercises the monitor program from its settings file to its service loop, with no database
 * server at hand. Settings tests write an ini file into a temporary folder and read it back
 * through the parsers. Start-up tests run the monitor with a fixed clock, a recording user
 * interface, a recording window and a manual timer, then compare what was shown, logged and
 * scheduled, and in what order. The service-mode tests use the real headless timer and real
 * signals, so they depend on short waits.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "Rede.h"
#include "TestFiles.h"
#include "monitor/ArquivoIni.h"
#include "monitor/IniFile.h"
#include "monitor/ModoServico.h"
#include "monitor/Opcoes.h"
#include "monitor/UDM1.h"
#include "monitor/uMonitor.h"
#include "monitor/uPrincipal.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and bytes that are not UTF-8 exactly as given. Opening truncates, so
// each call replaces the whole file.
void Grava(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Counts matches that do not overlap, resuming after the end of each. The searched text must not
// be empty, or the position would never advance.
std::size_t Conta(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Owns a fresh folder for as long as the object lives and deletes it with its contents at the end,
// also when an assertion leaves the test early.
class TPastaTemporaria {
public:
    TPastaTemporaria() {
        char tmpl[] = "/tmp/quelvo-monitor-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        FPath = tmpl;
    }
    ~TPastaTemporaria() { fs::remove_all(FPath); }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

TEST(IniFile, ReadsLikeTheSystemsProfileFunctions) {
    // Line ends are mixed on purpose. The later [bd] repeats an earlier section under another
    // letter case, so its port and host must not be found.
    const TIniFile ini = TIniFile::FromText(
        "; settings of the store\r\n"
        "solto=fora de secao\r\n"
        "[BD]\r\n"
        "Host = 10.0.0.5 \r\n"
        "nome=\r\n"
        "aspas=\"  com brancos  \"\r\n"
        "apostrofos='x'\r\n"
        "meia=\"sem fim\r\n"
        "comentario=abc ; nao e comentario\r\n"
        "igual=a=b\r\n"
        "[dadosbanco]\n"
        "senha=primeira\n"
        "senha=segunda\n"
        "[bd]\n"
        "porta=5433\n"
        "host=ignorado\n"
        "[  outra  ]\n"
        "chave\n"
        "c=1\n");
    struct Case {
        const char* label;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"sections and keys ignore letter case; blanks around the value go", "bd", "HOST", "10.0.0.5"},
        {"a present key with nothing after = is empty, not the default", "bd", "nome", ""},
        {"one pair of surrounding double quotes is removed, blanks inside stay", "BD", "aspas",
         "  com brancos  "},
        {"single quotes too", "bd", "apostrofos", "x"},
        {"a quote without its pair stays", "bd", "meia", "\"sem fim"},
        {"no inline comments", "bd", "comentario", "abc ; nao e comentario"},
        {"only the first = separates", "bd", "igual", "a=b"},
        {"the first of two equal keys", "dadosbanco", "senha", "primeira"},
        {"a second section of the same name is not read", "bd", "porta", "(padrão)"},
        {"keys before any section belong to none", "", "solto", "(padrão)"},
        {"blanks inside the brackets", "outra", "c", "1"},
        {"a line without = is no key", "outra", "chave", "(padrão)"},
        {"missing key", "bd", "login", "(padrão)"},
        {"missing section", "nada", "host", "(padrão)"},
        {"a comment line is no key", "bd", "; settings of the store", "(padrão)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // No line of the text holds this default, so a missing key can be told from a key that is
        // present but empty.
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(padrão)"), c.expected);
    }
}

TEST(IniFile, FileFormsAndMissingFile) {
    TPastaTemporaria pasta;
    const fs::path arquivo = pasta.Path() / "arquivo.ini";
    // The file does not exist yet: reading it must give defaults and not an error.
    EXPECT_EQ(TIniFile(arquivo.string()).ReadString("bd", "host", "padrao"), "padrao");

    // Byte-order mark, and a value in the Windows code page as the suite's programs write it.
    Grava(arquivo, "\xEF\xBB\xBF[bd]\nnome=loja\n");
    EXPECT_EQ(TIniFile(arquivo.string()).ReadString("bd", "nome", ""), "loja");
    // The bytes E3 and A7 are not valid UTF-8 here and must be converted to "ã" and "§". The same
    // kind of text already in UTF-8, written next, must pass without a second conversion.
    Grava(arquivo, "[dadosbanco]\r\nsenha=S\xE3o\xA7\r\n");
    EXPECT_EQ(TIniFile(arquivo.string()).ReadString("dadosbanco", "senha", ""), "São§");
    Grava(arquivo, "[dadosbanco]\nsenha=São\n");
    EXPECT_EQ(TIniFile(arquivo.string()).ReadString("dadosbanco", "senha", ""), "São");
}

TEST(ConectarBancoSettings, DefaultsOnlyForWhatIsMissing) {
    TPastaTemporaria pasta;
    const fs::path arquivo = pasta.Path() / "arquivo.ini";
    // With no file at all, each setting takes its default.
    TParametrosBanco p = LeParametrosBanco(arquivo.string());
    EXPECT_EQ(p.Host, "127.0.0.1");
    EXPECT_EQ(p.Nome, "quelvo");
    EXPECT_EQ(p.Login, "postgres");
    EXPECT_EQ(p.Porta, "5432");
    EXPECT_EQ(p.Senha, "K62TRAVONE38");

    // The host comes from [bd], and login, password and port from [dadosbanco]. The password key
    // is present with nothing after it, so the empty value wins over the default, while the absent
    // name keeps its own.
    Grava(arquivo, "[BD]\nhost=db.loja\n[DadosBanco]\nlogin=loja\nsenha=\nporta=6432\n");
    p = LeParametrosBanco(arquivo.string());
    EXPECT_EQ(p.Host, "db.loja");
    EXPECT_EQ(p.Nome, "quelvo");
    EXPECT_EQ(p.Login, "loja");
    EXPECT_EQ(p.Senha, "");
    EXPECT_EQ(p.Porta, "6432");
}

TEST(ConectarBancoSettings, PortMustBeAWholeNumber) {
    struct Case {
        const char* texto;
        bool valido;
        int valor;
    };
    // A leading blank or sign is accepted, a trailing blank is not. The test is for a whole number
    // that fits an int, not for a usable port: -1 passes, while 2147483648, one above the largest
    // int, does not.
    const Case cases[] = {
        {"5432", true, 5432},
        {" 5432", true, 5432},
        {"+5433", true, 5433},
        {"-1", true, -1},
        {"", false, 0},
        {"abc", false, 0},
        {"54x", false, 0},
        {"5432 ", false, 0},
        {"54.32", false, 0},
        {"0x10", false, 0},
        {"2147483648", false, 0},
        {"-", false, 0},
        {"2147483647", true, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("porta '") + c.texto + "'");
        if (c.valido) {
            EXPECT_EQ(PortaComoInteiro(c.texto), c.valor);
        } else {
            EXPECT_THROW(PortaComoInteiro(c.texto), EConvertError);
        }
    }
}

TEST(ConectarBancoSettings, DatabaseWaitsKeepTheirDefaultsForWhatIsNoWholeNumberAboveZero) {
    TPastaTemporaria pasta;
    const fs::path arquivo = pasta.Path() / "arquivo.ini";
    // Each key falls back on its own when it is empty, zero, negative or not whole. The reply wait
    // is then raised to at least the command limit plus 2: a configured 45 against the default
    // limit of 50 gives 52, and 31 against 30 gives 32, while 30 against 20 stays.
    const struct {
        const char* Bd;  // the keys of [bd]
        long long Trava, Comando, Resposta;
    } casos[] = {
        {"", 5, 50, 60},
        {"esperatrava=2\nlimitecomando=20\nprazoresposta=30\n", 2, 20, 30},
        {"esperatrava=\nlimitecomando=abc\nprazoresposta=0\n", 5, 50, 60},
        {"esperatrava=-3\nlimitecomando=1.5\nprazoresposta= 45\n", 5, 50, 52},
        // The reply is awaited past the statement's limit, so a slow statement ends as an error first.
        {"limitecomando=90\n", 5, 90, 92},
        {"limitecomando=30\nprazoresposta=31\n", 5, 30, 32},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Bd);
        // The row's keys go between the two headers, because they are read from [bd].
        Grava(arquivo, std::string("[bd]\nhost=db.loja\n") + c.Bd + "[dadosbanco]\nlogin=loja\n");
        const TEsperasBanco e = LeEsperasBanco(arquivo.string());
        EXPECT_EQ(e.Trava.count(), c.Trava);
        EXPECT_EQ(e.Comando.count(), c.Comando);
        EXPECT_EQ(e.Resposta.count(), c.Resposta);
    }
}

TEST(Principal, IntervalTexts) {
    EXPECT_EQ(MinutosParaMilissegundos(1), 60000);
    // 36 000 minutes are more milliseconds than a 32-bit integer holds.
    EXPECT_EQ(MinutosParaMilissegundos(36000), 2160000000LL);
    EXPECT_EQ(TextoIntervalo("30"), "Será feita a consulta de promoções a cada 30 minutos.");
    EXPECT_EQ(TextoIntervalo(""), "Será feita a consulta de promoções a cada  minutos.");
}

// The program path names a file that is never created. Its folder and base name matter, because
// the settings file and the log are kept beside it.
class StartUpWithoutServer : public ::testing::Test {
protected:
    std::string Programa() const { return (FPasta.Path() / "QuelvoMonitorScanntech").string(); }
    std::string Log() const { return test::ReadFile(FPasta.Path() / "QuelvoMonitorScanntech.log"); }
    void Ini(const std::string& text) { Grava(FPasta.Path() / "arquivo.ini", text); }

    TPastaTemporaria FPasta;
    TManualClock FClock{EncodeDateTime(2024, 3, 25, 14, 7, 9)};
    TRecordingUserInterface FUI;
    test::TPrincipalGravada FView;
    test::TTimerManual FTimer;
};

TEST_F(StartUpWithoutServer, FailedConnectionIsLoggedShownAndEndsTheStartUp) {
    struct Case {
        std::string label;
        std::string porta;
        std::string erro;  // part of the logged message
    };
    // The first two rows fail while the port text is converted, before a server could matter; the
    // third gets as far as a refused connection. That message is matched without its first letter,
    // so either letter case will do.
    const std::vector<Case> cases = {
        {"empty port", "", "'' is not a valid integer value"},
        {"port not a number", "abc", "'abc' is not a valid integer value"},
        {"nobody listening", std::to_string(test::PortaLivre()), "onnection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one folder, so the log of the previous row has to go for the count of one
        // entry to hold.
        fs::remove(FPasta.Path() / "QuelvoMonitorScanntech.log");
        Ini("[bd]\nhost=127.0.0.1\nnome=quelvo\n[dadosbanco]\nlogin=loja\nsenha=segredo-da-loja\nporta=" +
            c.porta + "\n");
        TRecordingUserInterface ui;
        test::TPrincipalGravada view;
        test::TTimerManual timer;
        std::string logNoAlerta;
        // Starts as true so that the check below also fails if the alert is never raised.
        bool carregandoNoAlerta = true;
        // Takes a snapshot at the moment of the alert. Comparing it with the final state is what
        // proves the order of the steps.
        ui.OnAlert = [&](const TRecordedAlert&) {
            logNoAlerta = Log();
            carregandoNoAlerta = ui.LoadingOpen();
        };
        TMonitor monitor(FClock, ui, view, timer, Programa());

        EXPECT_FALSE(monitor.Inicia());

        const std::string log = Log();
        EXPECT_EQ(Conta(log, "Função      : ConectarBanco\r\n"), 1u);
        EXPECT_NE(log.find("Modulo      : \r\n"), std::string::npos);
        EXPECT_NE(log.find(c.erro), std::string::npos) << log;
        // The password is in the settings file but must never reach the log.
        EXPECT_EQ(log.find("segredo-da-loja"), std::string::npos);
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_EQ(ui.Alerts()[0].Mensagem, kMensagemFalhaConexao);
        EXPECT_EQ(ui.Alerts()[0].Tipo, TTipoAlerta::TAPressioneESC);
        // The loading window closes first, then the entry is written, then the alert is shown.
        EXPECT_FALSE(carregandoNoAlerta);
        // Equal texts mean the entry was complete before the alert appeared and that nothing was
        // logged afterwards.
        EXPECT_EQ(logNoAlerta, log);
        ASSERT_EQ(ui.LoadingCalls().size(), 3u);
        EXPECT_EQ(ui.LoadingCalls()[0].Kind, TRecordedLoadingCall::Exibe);
        EXPECT_EQ(ui.LoadingCalls()[1].Kind, TRecordedLoadingCall::Atualiza);
        EXPECT_EQ(ui.LoadingCalls()[1].Texto, "Conectando ao banco de dados...");
        EXPECT_EQ(ui.LoadingCalls()[2].Kind, TRecordedLoadingCall::Fecha);
        // No cycle: the timer was never enabled and the window did not hide itself.
        EXPECT_TRUE(timer.Historico.empty());
        EXPECT_FALSE(view.Escondida);
        EXPECT_EQ(view.Intervalo, "");
        EXPECT_EQ(view.Caption, "Monitor de Promoções Scanntech Versão: 27");
        EXPECT_EQ(view.Status, "Consulta de Promoções");
    }
}

TEST_F(StartUpWithoutServer, UpdateCheckRunsBeforeTheConnection) {
    // A port that is no number makes the start-up fail without touching the network.
    Ini("[dadosbanco]\nporta=x\n");
    test::TMonitorObservado monitor(FClock, FUI, FView, FTimer, Programa());
    std::vector<std::string> passos;
    monitor.AoVerificarAtualizacao = [&] {
        passos.push_back("VerificaAtualizacao caption=" + FView.Caption + " status=" + FView.Status);
    };
    FUI.OnAlert = [&](const TRecordedAlert& a) { passos.push_back("alerta " + a.Mensagem); };
    EXPECT_FALSE(monitor.Inicia());
    // The status is still empty when the update check runs, while the caption is already set; the
    // alert comes later, once the connection has failed.
    EXPECT_EQ(passos, (std::vector<std::string>{
                          "VerificaAtualizacao caption=Monitor de Promoções Scanntech Versão: 27 status=",
                          std::string("alerta ") + kMensagemFalhaConexao}));
}

TEST_F(StartUpWithoutServer, TickFailureIsReportedAndTheCycleGoesOn) {
    test::TMonitorObservado monitor(FClock, FUI, FView, FTimer, Programa());
    int etapas = 0;
    monitor.AoConsultarPromocoes = [&] { ++etapas; };
    monitor.AoEnviarNaoEnviados = [&] { ++etapas; };
    // Called directly in place of Inicia, so the main connection is never opened and the ticks
    // below have something to fail on.
    monitor.CriaDM();

    // A timer disabled since the tick was posted: nothing runs, nothing is reported.
    EXPECT_FALSE(monitor.ExecutaTick());

    FTimer.SetEnabled(true);
    // The main connection is not open, so refreshing the schedule fails; the failure goes back to
    // the run mode, which reports it.
    for (int tick = 0; tick < 2; ++tick) {
        const std::optional<TFalha> falha = monitor.ExecutaTick();
        ASSERT_TRUE(falha);
        EXPECT_NE(falha->Mensagem.find("not open"), std::string::npos) << falha->Mensagem;
        EXPECT_TRUE(FTimer.Enabled());
    }
    // The failure comes before either stage starts. ExecutaTick also neither logs nor alerts; it
    // hands the failure back, and reporting it is left to the caller.
    EXPECT_EQ(etapas, 0);
    EXPECT_FALSE(fs::exists(FPasta.Path() / "QuelvoMonitorScanntech.log"));
    EXPECT_TRUE(FUI.Alerts().empty());

    SCOPED_TRACE("service mode writes it to standard error and the file log");
    std::ostringstream erros;
    RelataFalhaServico(monitor.Log(), erros, TFalha("Connection not open"));
    EXPECT_EQ(erros.str(), "tmImportaPromocaoTimer: Connection not open\n");
    EXPECT_EQ(Conta(Log(), "Função      : tmImportaPromocaoTimer\r\n"), 1u);
    EXPECT_NE(Log().find("Erro        : Connection not open\r\n"), std::string::npos);
    EXPECT_TRUE(FUI.Alerts().empty());

    SCOPED_TRACE("with the log mirrored to standard error, the failure is one line there");
    std::ostringstream espelhado;
    monitor.Log().SetEspelho([&espelhado](const std::string& linha) { espelhado << linha << '\n'; });
    RelataFalhaServico(monitor.Log(), espelhado, TFalha("Connection not open"));
    // The mirrored log line already reaches this stream, so the direct message used earlier must
    // not appear as well. The file, which still holds the first entry, now counts two.
    EXPECT_EQ(espelhado.str(), "ERRO tmImportaPromocaoTimer: Connection not open\n");
    EXPECT_EQ(Conta(Log(), "Função      : tmImportaPromocaoTimer\r\n"), 2u);
}

TEST_F(StartUpWithoutServer, WindowEvents) {
    TFPrincipal principal(FView, FTimer);
    FTimer.SetEnabled(true);
    principal.ApplicationEvents1Minimize();
    EXPECT_TRUE(FView.Escondida);
    principal.RxTrayIcon1DblClick();
    EXPECT_FALSE(FView.Escondida);
    // Hidden again so that the menu item is tested from the same state as the double click on the
    // tray icon.
    principal.ApplicationEvents1Minimize();
    principal.PMSAbrirClick();
    EXPECT_FALSE(FView.Escondida);
    EXPECT_FALSE(FView.Terminada);
    principal.Sair1Click();
    // Leaving also switches the timer off, which was enabled at the start of the test, so no
    // further tick can begin.
    EXPECT_TRUE(FView.Terminada);
    EXPECT_FALSE(FTimer.Enabled());
    EXPECT_EQ(principal.qtdenvio, 0);
    EXPECT_TRUE(principal.ultimogetReenvio.IsZero());
}

TEST(ModoServico, PrintsWhatTheWindowWouldShowOnce) {
    std::ostringstream out;
    TPrincipalTexto view(out);
    view.SetCaption(kCaptionPrincipal);
    view.SetRazaoSocial("Mercado Bom Preço Ltda");
    view.SetCnpj("12.345.678/0001-90");
    view.SetStatus("Consulta de Promoções");
    view.SetIntervalo(TextoIntervalo("30"));
    view.Esconde();
    view.Esconde();
    // Status and interval are set by separate calls but share one line, and the second Esconde
    // adds nothing.
    EXPECT_EQ(out.str(),
              "Monitor de Promoções Scanntech Versão: 27\n"
              "Razão social: Mercado Bom Preço Ltda\n"
              "CNPJ: 12.345.678/0001-90\n"
              "Consulta de Promoções: Será feita a consulta de promoções a cada 30 minutos.\n");
}

TEST(ModoServico, SignalEndsTheLoopAfterTheTickInProgress) {
    THeadlessTimer timer;
    timer.SetInterval(5);
    timer.SetEnabled(true);
    int ticks = 0;
    bool tickTerminou = false;
    {
        // Must exist before the signal is raised: the default action of SIGTERM would end the
        // whole test program.
        TTerminationSignals sinais;
        ExecutaLaco(
            timer,
            [&] {
                ++ticks;
                if (ticks == 3) {
                    std::raise(SIGTERM);
                    // The tick goes on to its end after the signal.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    tickTerminou = true;
                }
            },
            sinais, [] { return false; });
        EXPECT_TRUE(sinais.Received());
    }
    // The third tick ran to its end and no fourth began, although the timer was never switched
    // off.
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(tickTerminou);
}

TEST(ModoServico, SignalWakesTheLoopWhileTheTimerIsOff) {
    THeadlessTimer timer;
    timer.SetInterval(1);
    timer.SetEnabled(true);
    int ticks = 0;
    // Created before the sender thread starts, so the signal cannot arrive while its default
    // action still applies.
    TTerminationSignals sinais;
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGINT);
    });
    ExecutaLaco(
        timer,
        [&] {
            ++ticks;
            // With the timer off no tick is due any more, so the loop has to be woken by the
            // signal and not by the next interval. That also keeps the count at one.
            timer.SetEnabled(false);
        },
        sinais, [] { return false; });
    // A thread that is still joinable when destroyed ends the program, so it is joined before the
    // test returns.
    sender.join();
    EXPECT_EQ(ticks, 1);
}

TEST(ModoServico, TimerCountsTheIntervalFromWhenItIsEnabled) {
    THeadlessTimer timer;
    timer.SetInterval(60000);
    // Read before enabling, so the due time can be no earlier than this moment plus the interval.
    const auto antes = THeadlessTimer::TClock::now();
    timer.SetEnabled(true);
    EXPECT_GE(timer.Proximo(), antes + std::chrono::milliseconds(60000));
    const auto proximo = timer.Proximo();
    // Lets the clock move on, so that a restarted count gives a visibly later due time in the
    // checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Enabling an enabled timer changes nothing; a new interval restarts the count.
    timer.SetEnabled(true);
    EXPECT_EQ(timer.Proximo(), proximo);
    timer.SetInterval(60000);
    EXPECT_GT(timer.Proximo(), proximo);
}

TEST(Opcoes, CommandLine) {
    struct Case {
        std::vector<const char*> argv;
        bool headless, assumeYes, once, ajuda;
        std::size_t desconhecidas;
    };
    // The program name is skipped. A misspelt option such as "--headles" does not switch anything
    // on; it is gathered with the unknown ones and leaves the rest of the line usable.
    const Case cases[] = {
        {{"prog"}, false, false, false, false, 0},
        {{"prog", "--headless", "--once"}, true, false, true, false, 0},
        {{"prog", "--assume-yes", "--help"}, false, true, false, true, 0},
        {{"prog", "--headles", "-x"}, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        const TOpcoes o = LeOpcoes(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(o.Headless, c.headless);
        EXPECT_EQ(o.AssumeYes, c.assumeYes);
        EXPECT_EQ(o.Once, c.once);
        EXPECT_EQ(o.Ajuda, c.ajuda);
        EXPECT_EQ(o.Desconhecidas.size(), c.desconhecidas);
    }
}

TEST(Opcoes, DisplayIsLookedForInTheEnvironment) {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // The value is copied before the variable is unset, since the pointer from getenv may not
        // outlive that. The optional tells a variable that was unset from one set to empty text.
        saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        ::unsetenv(n);
    }
    EXPECT_FALSE(DisplayDisponivel());
    ::setenv("DISPLAY", "", 1);
    // A variable that is present but empty counts as no display.
    EXPECT_FALSE(DisplayDisponivel());
    // One variable is set at a time, which shows that each is enough alone.
    for (const char* n : names) {
        SCOPED_TRACE(n);
        ::setenv(n, ":99", 1);
        EXPECT_TRUE(DisplayDisponivel());
        ::unsetenv(n);
    }
    // The environment is shared by the whole process, so later tests need the old values back.
    // Variables that had none are already unset by now.
    for (const auto& [n, v] : saved) {
        if (v) ::setenv(n.c_str(), v->c_str(), 1);
    }
}

}  // namespace
}  // namespace quelvo

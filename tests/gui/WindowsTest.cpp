/*
 * Drives the real alert, loading and main windows with keys, clicks and timer events, and checks
 * what they show and answer. ExibeAlerta does not return until its alert is answered, so a test
 * first queues an action with Depois; the action runs in the alert's event loop, finds the window
 * through AlertaAtual and must end by closing it, or the test hangs. Expected sizes and positions
 * are worked out from the screen and font in use. The main window's tests join a view, a
 * TFPrincipal and an idle cycle timer, and call Liga before any menu or icon event.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "RecordingUserInterface.h"
#include "bandeja/QtUserInterface.h"
#include "bandeja/UCarregando.h"
#include "bandeja/uAlerta.h"
#include "bandeja/uPrincipalView.h"

namespace quelvo {
namespace {

// The whole screen, task bar included; the windows are expected to be centred on this area.
QSize Tela() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

// Runs `acao` once the event loop of the alert about to be shown is running.
void Depois(std::function<void()> acao) {
    // A zero delay queues the call until an event loop next runs. The actions capture the test's
    // locals by reference, so the test must not return before they have run.
    QTimer::singleShot(0, qApp, std::move(acao));
}

// Processes events until `condicao` holds; false when 5 s pass first.
bool Aguarda(const std::function<bool()>& condicao) {
    // The steady clock keeps the limit at 5 s even if the system's time is changed meanwhile.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        // Waits by processing events; a plain sleep would keep the awaited change from ever
        // happening.
        QTest::qWait(5);
    }
    return true;
}

// Looks through all of Qt's top-level windows instead of asking the interface object, so an alert
// that it no longer tracks would still be counted.
int AlertasVisiveis() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (dynamic_cast<TFAlerta*>(w) && w->isVisible()) ++n;
    }
    return n;
}

// Keys go where the window system sends them: to the focused control, else the window.
void Tecla(TFAlerta* janela, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The window's own focusWidget() names the child that has or would get the focus, even when
    // the window is not the active one, so the keys do not depend on window activation.
    QWidget* alvo = janela->focusWidget() ? janela->focusWidget() : janela;
    QTest::keyClick(alvo, static_cast<Qt::Key>(key), mods);
}

TEST(Alerta, SizeFollowsTheMeasuredText) {
    TFAlerta janela;
    const QFont fonte = janela.texto->font();
    const QSize tela = Tela();
    const QString longa = QString("Não foi possível enviar a venda para a Scanntech. ").repeated(12);

    struct Case {
        const char* label;
        QString mensagem;
    };
    const Case minimos[] = {{"empty", ""}, {"only blanks and line breaks", "   \t\r\n  "}, {"short", "Ok"}};
    // None of these needs more than the smallest window, 406 by 136; blanks and line breaks alone
    // count as no text.
    for (const Case& c : minimos) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TamanhoAlerta(c.mensagem, fonte, tela), QSize(406, 136));
    }

    SCOPED_TRACE("wider than half the screen");
    const QSize tamanho = TamanhoAlerta(longa, fonte, tela);
    const int meiaTela = tela.width() / 2;
    const int palavra = QFontMetrics(fonte).horizontalAdvance("Scanntech. ");
    // Text wraps at half the screen, and 16 is added around it: a screen 800 wide gives at most
    // 416. A wrapped line falls short of the limit by less than the word that moved to the next
    // line, hence the lower bound.
    EXPECT_LE(tamanho.width(), meiaTela + 16);
    EXPECT_GT(tamanho.width(), meiaTela + 16 - palavra);
    EXPECT_GT(tamanho.height(), 50 + 3 * QFontMetrics(fonte).lineSpacing());

    // Prepara must arrive at the same size that TamanhoAlerta calculates on its own.
    janela.Prepara(longa, TTipoAlerta::TASimNao, {}, {});
    EXPECT_EQ(janela.size(), tamanho);
    EXPECT_EQ(janela.pos(),
              QPoint(tela.width() / 2 - tamanho.width() / 2, tela.height() / 2 - tamanho.height() / 2));
    // Every wrapped line fits in the text area above the buttons.
    EXPECT_LE(janela.texto->heightForWidth(janela.texto->width()), janela.texto->height());
    EXPECT_LE(janela.texto->geometry().bottom(), janela.GridPanel1->geometry().bottom());

    SCOPED_TRACE("blanks at the ends are measured away but shown");
    // If the 800 blanks were measured, the window would be far wider than the minimum.
    const QString comBrancos = QString(400, ' ') + "x" + QString(400, ' ');
    EXPECT_EQ(TamanhoAlerta(comBrancos, fonte, tela), QSize(406, 136));
    janela.Prepara(comBrancos, TTipoAlerta::TAPressioneESC, {}, {});
    EXPECT_EQ(janela.texto->text(), comBrancos);
}

// Every case passes "Baixar" and "Depois" as captions, but only the personalised kind may show
// them. The enter column has three outcomes: true or false when Enter closes the window with that
// answer, and nullopt when it stays open.
TEST(Alerta, EachKindHasItsButtonsFocusAndEnter) {
    struct Case {
        const char* label;
        TTipoAlerta tipo;
        const char* confirmar;  // nullptr: no buttons
        const char* cancelar;
        const char* foco;           // "confirmar", "cancelar" or nullptr
        std::optional<bool> enter;  // nullopt: Enter does not close the window
    };
    const Case cases[] = {
        {"confirm/cancel", TTipoAlerta::TAConfirmaCancela, "Confirmar", "Cancelar", "confirmar", true},
        {"yes/no: Enter answers yes", TTipoAlerta::TASimNao, "Sim", "Não", "confirmar", true},
        {"no/yes: Enter answers no", TTipoAlerta::TANaoSim, "Sim", "Não", "cancelar", false},
        {"custom captions", TTipoAlerta::TAPersonalizado, "Baixar", "Depois", "confirmar", true},
        {"press Esc", TTipoAlerta::TAPressioneESC, nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TQtUserInterface ui;
        bool fechouComEnter = false;
        Depois([&] {
            TFAlerta* janela = ui.AlertaAtual();
            ASSERT_NE(janela, nullptr);
            EXPECT_TRUE(janela->isVisible());
            EXPECT_EQ(janela->texto->text(), "Atualizar agora?");
            // This is the window's own member, not the helper function of the same name used
            // below.
            EXPECT_EQ(janela->Tecla, "esc");
            EXPECT_EQ(janela->BtnConfirmar->isVisibleTo(janela), c.confirmar != nullptr);
            EXPECT_EQ(janela->BtnCancelar->isVisibleTo(janela), c.confirmar != nullptr);
            EXPECT_EQ(janela->Label2->isVisibleTo(janela), c.confirmar == nullptr);
            if (c.confirmar) {
                EXPECT_EQ(janela->BtnConfirmar->text(), QString::fromUtf8(c.confirmar));
                EXPECT_EQ(janela->BtnCancelar->text(), QString::fromUtf8(c.cancelar));
                // The two buttons meet in the middle of the window.
                EXPECT_EQ(janela->BtnConfirmar->mapTo(janela, QPoint(75, 0)).x(), janela->width() / 2);
                EXPECT_EQ(janela->BtnCancelar->mapTo(janela, QPoint(0, 0)).x(), janela->width() / 2);
            } else {
                EXPECT_EQ(janela->Label2->text(), "Pressione ESC Para Continuar.");
            }
            QWidget* esperado = !c.foco                             ? nullptr
                                : std::string(c.foco) == "cancelar" ? janela->BtnCancelar
                                                                    : janela->BtnConfirmar;
            if (esperado) {
                EXPECT_EQ(janela->focusWidget(), esperado);
            }
            Tecla(janela, Qt::Key_Return);
            // Read before Esc is sent, because afterwards the window is closed in every case.
            fechouComEnter = !janela->isVisible();
            // The kind without buttons ignores Enter and still needs an Esc, or ExibeAlerta would
            // never return.
            if (!fechouComEnter) Tecla(janela, Qt::Key_Escape);
        });
        const bool resposta = ui.ExibeAlerta("Atualizar agora?", c.tipo, "Baixar", "Depois");
        EXPECT_EQ(fechouComEnter, c.enter.has_value());
        // Where Enter does nothing, the answer comes from the Esc, which is false.
        EXPECT_EQ(resposta, c.enter.value_or(false));
        EXPECT_EQ(AlertasVisiveis(), 0);
    }
}

// Esc means no even where the focus is on the confirming button and Enter would say yes.
TEST(Alerta, EscAnswersNoForEveryKind) {
    for (TTipoAlerta tipo : {TTipoAlerta::TAConfirmaCancela, TTipoAlerta::TASimNao, TTipoAlerta::TANaoSim,
                             TTipoAlerta::TAPersonalizado, TTipoAlerta::TAPressioneESC}) {
        SCOPED_TRACE(static_cast<int>(tipo));
        TQtUserInterface ui;
        Depois([&] { Tecla(ui.AlertaAtual(), Qt::Key_Escape); });
        EXPECT_FALSE(ui.ExibeAlerta("mensagem", tipo, "A", "B"));
    }
}

TEST(Alerta, ClicksAltF4AndClipboard) {
    TQtUserInterface ui;
    const QString mensagem = "  Falha ao gravar:\nvenda 12  ";
    // Noted while the alert is open and checked after it has closed, so a failed expectation
    // cannot leave it waiting.
    bool abertaAposAltF4 = false, abertaAposClose = false, abertaAposCopiar = false;
    QString copiado;
    Depois([&] {
        TFAlerta* janela = ui.AlertaAtual();
        Tecla(janela, Qt::Key_F4, Qt::AltModifier);
        abertaAposAltF4 = janela->isVisible();
        janela->close();
        abertaAposClose = janela->isVisible();
        // Emptied first, so the text read back can only come from this Ctrl+C.
        QGuiApplication::clipboard()->clear();
        Tecla(janela, Qt::Key_C, Qt::ControlModifier);
        copiado = QGuiApplication::clipboard()->text();
        abertaAposCopiar = janela->isVisible();
        // A click counts for the button clicked: this kind has its focus on "Não", yet the answer
        // is true.
        QTest::mouseClick(janela->BtnConfirmar, Qt::LeftButton);
    });
    EXPECT_TRUE(ui.ExibeAlerta(mensagem.toStdString(), TTipoAlerta::TANaoSim, {}, {}));
    EXPECT_TRUE(abertaAposAltF4);
    EXPECT_TRUE(abertaAposClose);
    EXPECT_TRUE(abertaAposCopiar);
    // The copy keeps the outer blanks and the line break.
    EXPECT_EQ(copiado, mensagem);

    Depois([&] { QTest::mouseClick(ui.AlertaAtual()->BtnCancelar, Qt::LeftButton); });
    EXPECT_FALSE(ui.ExibeAlerta("x", TTipoAlerta::TASimNao, {}, {}));
}

TEST(Alerta, SecondAlertWaitsForTheFirstAndGetsItsOwnAnswer) {
    TQtUserInterface ui;
    std::vector<std::string> ordem;
    // Stays empty until B is answered, which tells "no answer yet" from "no".
    std::optional<bool> respostaB;
    Depois([&] {
        // A timer event during A's wait asks for B.
        Depois([&] {
            ordem.push_back("B na fila: " + std::to_string(ui.AlertasNaFila()) +
                            ", visiveis: " + std::to_string(AlertasVisiveis()) +
                            ", na tela: " + ui.AlertaAtual()->texto->text().toStdString());
            // Queued before A is closed, so that it runs once B has taken A's place on the screen.
            Depois([&] {
                ordem.push_back("na tela: " + ui.AlertaAtual()->texto->text().toStdString());
                QTest::mouseClick(ui.AlertaAtual()->BtnConfirmar, Qt::LeftButton);
            });
            Tecla(ui.AlertaAtual(), Qt::Key_Escape);
        });
        // Called from within A's wait, so this call is nested in A's. B is answered after A, yet
        // returns first: the inner call has to finish before the outer one can.
        respostaB = ui.ExibeAlerta("B", TTipoAlerta::TASimNao, {}, {});
        ordem.push_back("B respondeu");
    });
    const bool respostaA = ui.ExibeAlerta("A", TTipoAlerta::TAConfirmaCancela, {}, {});
    ordem.push_back("A respondeu");

    EXPECT_FALSE(respostaA);
    EXPECT_EQ(respostaB, true);
    EXPECT_EQ(ordem, (std::vector<std::string>{"B na fila: 1, visiveis: 1, na tela: A", "na tela: B",
                                               "B respondeu", "A respondeu"}));
    EXPECT_EQ(ui.AlertaAtual(), nullptr);
}

// A notice equal to the one on screen returns false at once and adds nothing to the queue, which
// stays at 0. "Outra falha" does wait, making it 1, and repeating the first notice then leaves it
// at 1.
TEST(Alerta, TheSameNoticeIsNotQueuedTwiceWhileItWaits) {
    TQtUserInterface ui;
    std::vector<std::string> fila;
    Depois([&] {
        // Ticks during the wait raise the same failure again, and another one once.
        EXPECT_FALSE(ui.ExibeAlerta("Servidor fora", TTipoAlerta::TAPressioneESC, {}, {}));
        fila.push_back("repetido: " + std::to_string(ui.AlertasNaFila()));
        Depois([&] {
            EXPECT_FALSE(ui.ExibeAlerta("Servidor fora", TTipoAlerta::TAPressioneESC, {}, {}));
            fila.push_back("na fila: " + std::to_string(ui.AlertasNaFila()));
            // Two alerts need two Escs: the one below closes the first, and this one runs later
            // and closes "Outra falha".
            Depois([&] { Tecla(ui.AlertaAtual(), Qt::Key_Escape); });
            Tecla(ui.AlertaAtual(), Qt::Key_Escape);
        });
        ui.ExibeAlerta("Outra falha", TTipoAlerta::TAPressioneESC, {}, {});
    });
    ui.ExibeAlerta("Servidor fora", TTipoAlerta::TAPressioneESC, {}, {});
    EXPECT_EQ(fila, (std::vector<std::string>{"repetido: 0", "na fila: 1"}));
    EXPECT_EQ(ui.AlertaAtual(), nullptr);
}

// The first tick stays inside ExibeAlerta while the alert's event loop keeps firing the same
// timer. Those later ticks are only counted and return at once.
TEST(Ciclo, TicksGoOnWhileAnAlertWaits) {
    TQtUserInterface ui;
    int ticks = 0;
    // Remains -1 if the watching timer never gets to close the alert, which fails the check at the
    // end.
    int ticksNaEspera = -1;
    QEventLoop fim;
    QTimer vigia;
    // Declared before it is assigned because the callback switches off this very timer.
    std::unique_ptr<TTimerCiclo> timer;
    timer = std::make_unique<TTimerCiclo>([&] {
        if (++ticks != 1) return;
        // Closes the alert once three more ticks have run while it waits (or gives up after 5 s).
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        QObject::connect(&vigia, &QTimer::timeout, [&, limite] {
            if (ticks < 4 && std::chrono::steady_clock::now() < limite) return;
            // Stopped before the key is sent, so Esc goes out only once.
            vigia.stop();
            ticksNaEspera = ticks;
            Tecla(ui.AlertaAtual(), Qt::Key_Escape);
        });
        vigia.start(5);
        ui.ExibeAlerta("O primeiro tick espera aqui", TTipoAlerta::TAPressioneESC, {}, {});
        // Reached only after the alert has closed: the cycle stops first, then the loop that the
        // test waits in.
        timer->SetEnabled(false);
        fim.quit();
    });
    timer->SetInterval(10);
    timer->SetEnabled(true);
    fim.exec();
    EXPECT_GE(ticksNaEspera, 4);
    EXPECT_FALSE(timer->Enabled());
}

// The argument of ExibeCarregando reads the other way round: false opens the window and true
// closes it. Updating or closing with no window open does nothing.
TEST(Carregando, WindowLifeAndText) {
    TQtUserInterface ui;
    ui.AtualizaCarregando("sem janela");
    EXPECT_EQ(ui.Carregando(), nullptr);
    ui.ExibeCarregando(true);
    EXPECT_EQ(ui.Carregando(), nullptr);

    ui.ExibeCarregando(false);
    TFCarregando* janela = ui.Carregando();
    ASSERT_NE(janela, nullptr);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(janela->size(), QSize(512, 159));
    const QSize tela = Tela();
    // Each half is rounded down by itself: 159 / 2 is 79, so a screen 800 high gives 400 - 79 =
    // 321, where halving the difference would give 320.
    EXPECT_EQ(janela->pos(), QPoint(tela.width() / 2 - 256, tela.height() / 2 - 79));
    EXPECT_EQ(janela->Label1->text(), "Processando...");
    EXPECT_TRUE(janela->Timer1.isActive());

    ui.AtualizaCarregando("Conectando ao banco de dados...");
    EXPECT_EQ(janela->Label1->text(), "Conectando ao banco de dados...");
    // An empty text leaves the last one in place.
    ui.AtualizaCarregando("");
    EXPECT_EQ(janela->Label1->text(), "Conectando ao banco de dados...");
    // Opening again while the window is up keeps the same window.
    ui.ExibeCarregando(false);
    EXPECT_EQ(ui.Carregando(), janela);

    // The bar moves while the window is up.
    const int antes = janela->ProgressBar1->value();
    EXPECT_TRUE(Aguarda([&] { return janela->ProgressBar1->value() != antes; }));

    ui.ExibeCarregando(true);
    EXPECT_EQ(ui.Carregando(), nullptr);
}

TEST(Carregando, BarRunsUpAndStartsAgain) {
    std::vector<int> esperado;
    // The first run climbs from 0 in steps of 5 to 100. The next starts at 1 and reaches 96, where
    // another 5 would make 101, so the bar shows 100 and then begins at 1 again.
    for (int p = 5; p <= 100; p += 5) esperado.push_back(p);
    for (int p = 1; p <= 96; p += 5) esperado.push_back(p);
    esperado.push_back(100);
    esperado.push_back(1);
    esperado.push_back(6);

    TFCarregando janela;
    std::vector<int> visto;
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        // Called by hand, 43 times in all, so the test does not wait for the timer, which stays
        // off.
        janela.Timer1Timer();
        visto.push_back(janela.ProgressBar1->value());
    }
    EXPECT_EQ(visto, esperado);
    EXPECT_FALSE(janela.Timer1.isActive());
}

class JanelaPrincipal : public ::testing::Test {
protected:
    // Does nothing when it fires; the tests only look at whether it is enabled. As a member of the
    // fixture it outlives the TFPrincipal that is given it.
    TTimerCiclo FTimer{[] {}};
};

TEST_F(JanelaPrincipal, MinimiseHidesInTheTrayAndTheIconBringsItBack) {
    TPrincipalView janela(true);
    TFPrincipal principal(janela, FTimer);
    janela.Liga(principal);
    janela.SetCaption(kCaptionPrincipal);
    EXPECT_EQ(janela.windowTitle(), "Monitor de Promoções Scanntech Versão: 27");
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(janela.minimumSize(), janela.maximumSize());
    EXPECT_EQ(janela.palette().color(QPalette::Window), QColor(Qt::white));
    ASSERT_NE(janela.RxTrayIcon1, nullptr);
    EXPECT_EQ(janela.RxTrayIcon1->toolTip(), "Monitor de Promoções Scanntech");
    ASSERT_EQ(janela.PMRxAplication->actions().size(), 3);
    EXPECT_EQ(janela.PMSAbrir->text(), "Abrir");
    EXPECT_EQ(janela.PMSSituacao->text(), "Situação…");
    EXPECT_EQ(janela.Sair1->text(), "Sair");

    janela.show();
    janela.setWindowState(Qt::WindowMinimized);
    // The change of state reaches the window as an event, so hiding is waited for; the direct call
    // to ApplicationEvents1Minimize further down hides it at once.
    EXPECT_TRUE(Aguarda([&] { return !janela.isVisible(); }));

    // Emits the icon's signal directly, in place of a real double click in a notification area.
    emit janela.RxTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_FALSE(janela.isMinimized());

    principal.ApplicationEvents1Minimize();
    EXPECT_FALSE(janela.isVisible());
    janela.PMSAbrir->trigger();
    EXPECT_TRUE(janela.isVisible());

    // "Sair" ends the program's loop.
    FTimer.SetEnabled(true);
    QEventLoop laco;
    // Triggered from inside the loop, since a quit before exec() would have no effect. "Sair" ends
    // the loop with 0; the second timer ends it with 1 after 5 s, so a failure shows up instead of
    // hanging. Both belong to laco and go away with it.
    QTimer::singleShot(0, &laco, [&] { janela.Sair1->trigger(); });
    QTimer::singleShot(5000, &laco, [&] { laco.exit(1); });
    EXPECT_EQ(laco.exec(), 0);
    EXPECT_FALSE(FTimer.Enabled());
}

TEST_F(JanelaPrincipal, WithoutATrayTheWindowStaysOnTheTaskBar) {
    TPrincipalView janela(false);
    TFPrincipal principal(janela, FTimer);
    janela.Liga(principal);
    EXPECT_EQ(janela.RxTrayIcon1, nullptr);
    // With no icon to bring it back, hiding only minimises the window, which stays visible to Qt
    // and within the user's reach.
    janela.Esconde();
    EXPECT_TRUE(janela.isVisible());
    EXPECT_TRUE(janela.isMinimized());
    principal.RxTrayIcon1DblClick();
    EXPECT_FALSE(janela.isMinimized());
}

}  // namespace
}  // namespace quelvo

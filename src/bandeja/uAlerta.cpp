/*
 * Shows a message in a frameless modal dialog that is answered with two buttons or dismissed with
 * a key. Prepara has to run before the window is shown: it measures the text, fixes the size, has
 * Dispoe place the parts and picks the buttons or the hint. The show event then clears the answer
 * and sets the focus from the kind Prepara stored. Keys reach TrataTecla both from the window and,
 * through the event filter, from a focused button, and the outcome is left in Resposta.
 */
#include "bandeja/uAlerta.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace quelvo {
namespace {

constexpr int kMargemPainel = 3;
constexpr int kMargemTexto = 25;
// The 16 pixels the size adds to the measured text are the frame and these margins, so the text
// wraps in the window as it was measured.
constexpr int kMargemLateralTexto = 5;
constexpr int kAlturaBotoes = 28;
constexpr int kAlturaDica = 17;
constexpr QSize kTamanhoBotao{75, 28};

// The suite's fonts, with the look-alikes a Linux desktop has.
QFont Fonte(const QStringList& familias, int pixels, bool negrito) {
    QFont f;
    f.setFamilies(familias);
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

// Every code unit up to the space counts as blank, so tabs and line breaks at the ends go too,
// while a no-break space stays. In a text of blanks alone the first loop runs to the end and the
// result is empty.
QString SemBrancosNasPontas(const QString& s) {
    qsizetype inicio = 0, fim = s.size();
    while (inicio < fim && s[inicio].unicode() <= ' ') ++inicio;
    while (fim > inicio && s[fim - 1].unicode() <= ' ') --fim;
    return s.mid(inicio, fim - inicio);
}

QSize TamanhoTela() {
    // Without a screen a 1024 × 768 one is assumed, so the size and position can still be
    // computed.
    const QScreen* tela = QGuiApplication::primaryScreen();
    return tela ? tela->geometry().size() : QSize(1024, 768);
}

}  // namespace

QPixmap MolduraJanela() {
    QPixmap moldura(17, 64);
    QPainter p(&moldura);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(0x1d, 0x5f, 0xa8));
    g.setColorAt(1, QColor(0x0b, 0x35, 0x66));
    p.fillRect(moldura.rect(), g);
    return moldura;
}

QSize TamanhoAlerta(const QString& mensagem, const QFont& fonte, QSize tela) {
    const QFontMetrics medida(fonte);
    // The rectangle's width is where lines wrap; its zero height does not limit the result, which
    // grows with the lines. A single word wider than half the screen is not broken and widens the
    // window instead. A text of 300 × 40 gives the minimum, 406 × 136, and one of 600 × 120 gives
    // 616 × 170.
    const QRect necessario =
        medida.boundingRect(QRect(0, 0, tela.width() / 2, 0), Qt::TextWordWrap | Qt::TextExpandTabs,
                            SemBrancosNasPontas(mensagem));
    return {std::max(necessario.width() + 16, kLarguraMinimaAlerta),
            std::max(necessario.height() + 50, kAlturaMinimaAlerta)};
}

TFAlerta::TFAlerta(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setFont(Fonte({"Tahoma", "DejaVu Sans"}, 11, false));
    setModal(true);
    resize(kLarguraMinimaAlerta, kAlturaMinimaAlerta);

    Panel2 = new QFrame(this);
    Panel2->setAutoFillBackground(true);
    QPalette branco = Panel2->palette();
    branco.setColor(QPalette::Window, Qt::white);
    branco.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    Panel2->setPalette(branco);

    texto = new QLabel(Panel2);
    texto->setFont(Fonte({"MS Reference Sans Serif", "Verdana", "DejaVu Sans"}, 16, true));
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    // Markup in a message is shown as typed instead of being interpreted.
    texto->setTextFormat(Qt::PlainText);

    GridPanel1 = new QWidget(Panel2);
    BtnConfirmar = new QPushButton("Confirmar", GridPanel1);
    BtnCancelar = new QPushButton("Cancelar", GridPanel1);
    for (QPushButton* b : {BtnConfirmar, BtnCancelar}) {
        b->setFixedSize(kTamanhoBotao);
        // QDialog would otherwise pick a button for Enter by itself; here TrataTecla decides what
        // Enter does.
        b->setAutoDefault(false);
        // A key goes first to the button that has the focus; the filter lets TrataTecla see it
        // before the button does.
        b->installEventFilter(this);
    }
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] { BtnConfirmarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });

    Label2 = new QLabel("Pressione ESC para continuar.", Panel2);
    Label2->setFont(Fonte({"MS Sans Serif", "DejaVu Sans"}, 13, false));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet("color: #555555;");
}

void TFAlerta::Prepara(const QString& mensagem, TTipoAlerta tipo, const QString& captionConfirmar,
                       const QString& captionCancelar) {
    const QSize tela = TamanhoTela();
    const QSize tamanho = TamanhoAlerta(mensagem, texto->font(), tela);
    setFixedSize(tamanho);
    // A hidden widget gets its resize event only when it is shown, so the parts are placed here
    // without waiting for it.
    Dispoe();
    move(tela.width() / 2 - tamanho.width() / 2, tela.height() / 2 - tamanho.height() / 2);

    GridPanel1->setVisible(false);
    const TBotoesAlerta botoes =
        BotoesAlerta(tipo, captionConfirmar.toStdString(), captionCancelar.toStdString());
    if (botoes.Visiveis) {
        GridPanel1->setVisible(true);
        BtnConfirmar->setVisible(true);
        BtnCancelar->setVisible(true);
        Label2->setVisible(false);
        BtnConfirmar->setText(QString::fromStdString(botoes.Confirmar));
        BtnCancelar->setText(QString::fromStdString(botoes.Cancelar));
    } else {
        // Each branch sets the visibility of both buttons and the hint, so nothing remains from an
        // earlier call for another kind.
        BtnConfirmar->setVisible(false);
        BtnCancelar->setVisible(false);
        Label2->setVisible(botoes.DicaEsc);
    }
    texto->setText(mensagem);
    TipoAlerta = tipo;
}

void TFAlerta::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
    // Esc closes the window without touching Resposta, so this reset is what keeps a confirmation
    // from an earlier showing from being read as the new answer.
    Resposta = false;
    // isHidden tells a widget's own state and not its parent's, so the row is tested as well as
    // the button.
    if (!BtnConfirmar->isHidden() && !GridPanel1->isHidden()) {
        // For this kind an Enter pressed at once cancels; for the other kinds with buttons it
        // confirms.
        if (TipoAlerta == TTipoAlerta::TANaoSim) {
            BtnCancelar->setFocus(Qt::OtherFocusReason);
        } else {
            BtnConfirmar->setFocus(Qt::OtherFocusReason);
        }
    }
    raise();
    Tecla = "esc";
    Label2->setText(QString::fromUtf8(kDicaPressioneEsc.data(), kDicaPressioneEsc.size()));
}

bool TFAlerta::TrataTecla(QKeyEvent* event) {
    // Keys of the numeric pad carry a modifier of their own, which would spoil the exact
    // comparison with Ctrl below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_C && mods == Qt::ControlModifier) {
        QGuiApplication::clipboard()->setText(texto->text());
        return true;
    }
    // Reported as handled, so the key goes no further.
    if (event->key() == Qt::Key_F4 && (mods & Qt::AltModifier)) return true;
    if (event->key() == Qt::Key_Escape) {
        // Works with the buttons on show too, and then counts as Cancelar.
        done(QDialog::Rejected);
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks just the button that has the focus. With the focus elsewhere it is still
        // swallowed, so QDialog does not act on it.
        QWidget* foco = focusWidget();
        if (foco == BtnConfirmar || foco == BtnCancelar) static_cast<QPushButton*>(foco)->click();
        return true;
    }
    return false;
}

bool TFAlerta::eventFilter(QObject* watched, QEvent* event) {
    // True keeps the key from the button. Keys that TrataTecla declines, such as Tab and Space, go
    // on to it and work as usual.
    if (event->type() == QEvent::KeyPress && TrataTecla(static_cast<QKeyEvent*>(event))) return true;
    return QDialog::eventFilter(watched, event);
}

void TFAlerta::keyPressEvent(QKeyEvent* event) {
    if (!TrataTecla(event)) QDialog::keyPressEvent(event);
}

void TFAlerta::closeEvent(QCloseEvent* event) {
    // Only the buttons and Esc close an alert, never the window system's close (Alt+F4).
    event->ignore();
}

void TFAlerta::BtnConfirmarClick() {
    Resposta = true;
    done(QDialog::Accepted);
}

void TFAlerta::BtnCancelarClick() {
    Resposta = false;
    done(QDialog::Rejected);
}

void TFAlerta::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Dispoe();
}

void TFAlerta::Dispoe() {
    // At the minimum size of 406 × 136 the panel is 400 × 130: the text gets 390 × 105, the
    // buttons start at y 102 and meet at x 200, and the hint starts at y 113.
    const int w = width() - 2 * kMargemPainel;
    const int h = height() - 2 * kMargemPainel;
    Panel2->setGeometry(kMargemPainel, kMargemPainel, w, h);
    texto->setGeometry(kMargemLateralTexto, 0, w - 2 * kMargemLateralTexto, h - kMargemTexto);
    GridPanel1->setGeometry(0, h - kAlturaBotoes, w, kAlturaBotoes);
    const int meio = w / 2;
    BtnConfirmar->move(meio - kTamanhoBotao.width(), 0);
    BtnCancelar->move(meio, 0);
    Label2->setGeometry(0, h - kAlturaDica, w, kAlturaDica);
}

void TFAlerta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), MolduraJanela());
}

}  // namespace quelvo

/*
 * Builds a fixed-size frameless window with a line of text over a progress bar and keeps the bar
 * moving from a timer. The show event starts the timer and the hide event stops it. Each timeout
 * passes the bar's own value through ProximaPosicao and writes the result back, so the animation
 * keeps no other state.
 */
#include "bandeja/UCarregando.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

#include "bandeja/uAlerta.h"

namespace quelvo {
namespace {

constexpr int kLargura = 512;
constexpr int kAltura = 159;
// The system timer's resolution, which is what a 1 ms interval gives in practice.
constexpr int kIntervaloAnimacao = 16;

}  // namespace

TFCarregando::TFCarregando(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle("Carregando");
    setFixedSize(kLargura, kAltura);
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        const QRect g = tela->geometry();
        // On a 1920 × 1080 screen this gives 960 - 256 = 704 and 540 - 79 = 461.
        move(g.width() / 2 - kLargura / 2, g.height() / 2 - kAltura / 2);
    }

    Panel1 = new QFrame(this);
    Panel1->setGeometry(3, 3, kLargura - 6, kAltura - 6);
    Panel1->setAutoFillBackground(true);
    QPalette branco = Panel1->palette();
    branco.setColor(QPalette::Window, Qt::white);
    branco.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    Panel1->setPalette(branco);

    GroupBox1 = new QGroupBox(Panel1);
    GroupBox1->setGeometry(3, 3, Panel1->width() - 6, Panel1->height() - 6);

    Label1 = new QLabel("Processando...", GroupBox1);
    QFont fonte;
    fonte.setFamilies({"Arial", "Liberation Sans", "DejaVu Sans"});
    fonte.setPixelSize(21);
    fonte.setBold(true);
    Label1->setFont(fonte);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 18, GroupBox1->width() - 16, 70);

    ProgressBar1 = new QProgressBar(GroupBox1);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(8, 18 + 70, GroupBox1->width() - 16, 21);

    Timer1.setInterval(kIntervaloAnimacao);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// From 1 the values run 6, 11 and so on to 96, then 100 instead of 101, then 1 again: 21 events a
// sweep, about a third of a second at 16 ms.
int TFCarregando::ProximaPosicao(int posicao) {
    if (posicao >= 100) return 1;
    return std::min(posicao + 5, 100);
}

void TFCarregando::Timer1Timer() {
    const int proxima = ProximaPosicao(ProgressBar1->value());
    ProgressBar1->setValue(proxima);
    // Pending events are handled here once a sweep, so other handlers may run before this method
    // returns.
    if (proxima == 1) QApplication::processEvents();
}

void TFCarregando::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Timer1.start();
}

void TFCarregando::hideEvent(QHideEvent* event) {
    Timer1.stop();
    QWidget::hideEvent(event);
}

void TFCarregando::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Panel1 covers all but a 3 pixel edge, which is where the artwork shows.
    p.drawPixmap(rect(), MolduraJanela());
}

}  // namespace quelvo

#include "bandeja/uStatusAtualizacaoAPI.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace quelvo {
namespace {

constexpr int kLargura = 593;
constexpr int kAltura = 226;
const QColor kAzul(0x1f, 0x6f, 0xc5);
const QColor kAzulEscuro(0x12, 0x3e, 0x73);

QFont Tahoma(int pontos, bool negrito) {
    QFont fonte("Tahoma");
    fonte.setPointSize(pontos);
    fonte.setBold(negrito);
    return fonte;
}

}  // namespace

QPixmap MolduraAtualizacao() {
    QImage imagem(17, 64, QImage::Format_ARGB32);
    QPainter p(&imagem);
    QLinearGradient fundo(0, 0, 0, 64);
    fundo.setColorAt(0, kAzul);
    fundo.setColorAt(1, kAzulEscuro);
    p.fillRect(imagem.rect(), fundo);
    return QPixmap::fromImage(imagem);
}

QPixmap FiguraAtualizacao() {
    QPixmap figura(290, 186);
    figura.fill(Qt::white);
    QPainter p(&figura);
    p.setRenderHint(QPainter::Antialiasing);
    // A package on a tray with an arrow coming down into it.
    const QRectF caixa(95, 92, 100, 62);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe3, 0xee, 0xfa));
    p.drawEllipse(QRectF(60, 140, 170, 26));
    p.setBrush(kAzulEscuro);
    p.drawRoundedRect(caixa, 6, 6);
    p.setBrush(kAzul);
    p.drawRect(QRectF(caixa.left(), caixa.top(), caixa.width(), 14));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(caixa.center().x() - 9, caixa.top(), 18, 14));

    QPainterPath seta;
    const qreal x = caixa.center().x();
    seta.moveTo(x - 14, 22);
    seta.lineTo(x + 14, 22);
    seta.lineTo(x + 14, 56);
    seta.lineTo(x + 32, 56);
    seta.lineTo(x, 86);
    seta.lineTo(x - 32, 56);
    seta.lineTo(x - 14, 56);
    seta.closeSubpath();
    p.setBrush(QColor(0x2e, 0xa0, 0x4d));
    p.drawPath(seta);
    return figura;
}

TFStatusAtualizacaoAPI::TFStatusAtualizacaoAPI(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setFont(Tahoma(8, false));
    setFixedSize(kLargura, kAltura);
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        const QRect g = tela->geometry();
        move(g.x() + (g.width() - kLargura) / 2, g.y() + (g.height() - kAltura) / 2);
    }

    // The frame: the small picture stretched over the whole window, seen around the panel.
    Image1 = new QLabel(this);
    Image1->setPixmap(MolduraAtualizacao());
    Image1->setScaledContents(true);
    Image1->setGeometry(0, 0, kLargura, kAltura);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(4, 4, kLargura - 8, kAltura - 8);
    Panel1->setAutoFillBackground(true);
    QPalette branco = Panel1->palette();
    branco.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(branco);

    auto* coluna = new QVBoxLayout(Panel1);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    auto* linha = new QHBoxLayout();
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    coluna->addLayout(linha, 1);

    Label1 = new QLabel(QString::fromUtf8(kTextoAguardeAtualizacao), Panel1);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont titulo = Tahoma(8, true);
    titulo.setPixelSize(27);
    Label1->setFont(titulo);
    QPalette destaque = Label1->palette();
    destaque.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    Label1->setPalette(destaque);
    linha->addWidget(Label1, 1);

    Panel2 = new QFrame(Panel1);
    Panel2->setFixedWidth(233);
    Panel2->setFrameShape(QFrame::Box);
    Panel2->setFrameShadow(QFrame::Plain);
    Panel2->setLineWidth(1);
    auto* lado = new QVBoxLayout(Panel2);
    lado->setContentsMargins(1, 1, 1, 1);
    // Centred and cut to the panel, never stretched.
    Image2 = new QLabel(Panel2);
    Image2->setPixmap(FiguraAtualizacao());
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setMinimumSize(1, 1);
    Image2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    lado->addWidget(Image2);
    linha->addWidget(Panel2);

    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setFixedHeight(16);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto* barra = new QVBoxLayout();
    barra->setContentsMargins(4, 2, 4, 4);
    barra->addWidget(ProgressBar1);
    coluna->addLayout(barra);

    // The speed is written over the bar.
    LbStatus = new QLabel("...", ProgressBar1);
    LbStatus->setFont(Tahoma(8, true));
    LbStatus->setAlignment(Qt::AlignCenter);
    auto* sobre = new QHBoxLayout(ProgressBar1);
    sobre->setContentsMargins(0, 0, 0, 0);
    sobre->addWidget(LbStatus);
}

}  // namespace quelvo

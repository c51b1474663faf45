/*
 * Draws and runs the monitor's main window and, in tray mode, its notification-area icon and menu.
 * Tray and window actions go to FPrincipal when one is set, except the status window, which the
 * view opens and feeds itself. Texts and health come in through the setters and MostraSaude, and
 * the tooltip is chosen from them in one place, MostraDica. The cycle's timer is here too and
 * hands its ticks over through the event loop.
 */
#include "bandeja/uPrincipalView.h"

#include "bandeja/Situacao.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace quelvo {
namespace {

constexpr int kLargura = 440;
constexpr int kAltura = 420;
constexpr int kAlturaLogo = 112;
const QColor kAzul(0x1d, 0x5f, 0xa8);
const QColor kAzulEscuro(0x0b, 0x35, 0x66);

QString Q(std::string_view s) {
    // A string_view need not end in a zero, so the length goes along with the pointer.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFont Fonte(int pixels, bool negrito) {
    QFont f;
    f.setFamilies({"Segoe UI", "DejaVu Sans"});
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

// A price tag with a hole, pointing left, its body spanning `r`.
QPainterPath Etiqueta(const QRectF& r) {
    // The point is as deep as half the height, which gives its two edges a slope of 45 degrees.
    const qreal ponta = r.height() / 2;
    QPainterPath tag;
    tag.moveTo(r.left(), r.center().y());
    tag.lineTo(r.left() + ponta, r.top());
    tag.lineTo(r.right() - 6, r.top());
    tag.quadTo(r.right(), r.top(), r.right(), r.top() + 6);
    tag.lineTo(r.right(), r.bottom() - 6);
    tag.quadTo(r.right(), r.bottom(), r.right() - 6, r.bottom());
    tag.lineTo(r.left() + ponta, r.bottom());
    tag.closeSubpath();
    const qreal raio = r.height() * 0.09;
    tag.addEllipse(QPointF(r.left() + ponta * 0.85, r.center().y()), raio, raio);
    // A spot inside both the outline and the circle counts as outside under this rule, which cuts
    // the hole.
    tag.setFillRule(Qt::OddEvenFill);
    return tag;
}

QPixmap ImagemImportar(int lado) {
    QPixmap img(lado, lado);
    // A new pixmap's content is undefined, so it is cleared before anything is drawn on part of
    // it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen caneta(kAzul, lado / 10.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(caneta);
    const QRectF arco(lado * 0.18, lado * 0.18, lado * 0.64, lado * 0.64);
    // Angles are in sixteenths of a degree, counterclockwise from the right. The arcs cover 30 to
    // 180 and 210 to 360 degrees, and the arrow heads sit at the 30 and 210 degree ends: with a
    // radius of 0.32, the sine gives the 0.16 used below and the cosine about 0.28, which is 0.32
    // - 0.04.
    p.drawArc(arco, 30 * 16, 150 * 16);
    p.drawArc(arco, 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kAzul);
    const qreal s = lado * 0.14;
    // Arrow heads at the ends of the two arcs, turning clockwise.
    const QPointF a(arco.right() - lado * 0.04, arco.center().y() - lado * 0.16);
    p.drawPolygon(QPolygonF({a + QPointF(-s, -s * 0.2), a + QPointF(s, -s * 0.2), a + QPointF(0, s)}));
    const QPointF b(arco.left() + lado * 0.04, arco.center().y() + lado * 0.16);
    p.drawPolygon(QPolygonF({b + QPointF(-s, s * 0.2), b + QPointF(s, s * 0.2), b + QPointF(0, -s)}));
    return img;
}

}  // namespace

QPixmap LogoMonitor(QSize tamanho) {
    QPixmap logo(tamanho);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, tamanho.width(), tamanho.height());
    fundo.setColorAt(0, kAzul);
    fundo.setColorAt(1, kAzulEscuro);
    p.fillRect(logo.rect(), fundo);

    // Sizes follow the height alone; the width only bounds the two texts. At 440 × 112 the tag
    // runs from about x 25 to 131 and the texts start at about 156.
    const qreal h = tamanho.height();
    const QRectF tag(h * 0.22, h * 0.24, h * 0.95, h * 0.52);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(Etiqueta(tag));
    p.setPen(kAzul);
    QFont porcento = Fonte(static_cast<int>(h * 0.30), true);
    p.setFont(porcento);
    // The left part is cut off the rectangle so that the sign is centred to the right of the hole.
    p.drawText(tag.adjusted(tag.height() * 0.45, 0, 0, 0), Qt::AlignCenter, "%");

    const qreal x = tag.right() + h * 0.22;
    p.setPen(Qt::white);
    p.setFont(Fonte(static_cast<int>(h * 0.30), true));
    p.drawText(QRectF(x, h * 0.16, tamanho.width() - x, h * 0.40), Qt::AlignLeft | Qt::AlignBottom, "Quelvo");
    p.setPen(QColor(0xd6, 0xe6, 0xf7));
    p.setFont(Fonte(static_cast<int>(h * 0.13), false));
    p.drawText(QRectF(x, h * 0.58, tamanho.width() - x, h * 0.25), Qt::AlignLeft | Qt::AlignTop,
               "Promoções Scanntech");
    return logo;
}

QPixmap IconeMonitor(int lado) {
    QPixmap icone(lado, lado);
    icone.fill(Qt::transparent);
    QPainter p(&icone);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fundo(0, 0, 0, lado);
    fundo.setColorAt(0, kAzul);
    fundo.setColorAt(1, kAzulEscuro);
    p.setPen(Qt::NoPen);
    p.setBrush(fundo);
    p.drawRoundedRect(QRectF(0, 0, lado, lado), lado * 0.2, lado * 0.2);
    p.setPen(Qt::white);
    p.setFont(Fonte(static_cast<int>(lado * 0.62), true));
    p.drawText(QRectF(0, 0, lado, lado), Qt::AlignCenter, "%");
    return icone;
}

// A timeout does not run the tick itself but posts it to the event loop, and FPostado lets just
// one wait there, so timeouts that come while a tick is pending are dropped instead of piling up.
TTimerCiclo::TTimerCiclo(std::function<void()> tick) : FTick(std::move(tick)) {
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
        if (FPostado) return;
        FPostado = true;
        // With FTimer as the context, a posted tick is discarded if the timer is destroyed first.
        QMetaObject::invokeMethod(
            &FTimer,
            [this] {
                // Cleared before the tick runs, so a timeout handled during a tick that processes
                // events can post the next one.
                FPostado = false;
                FTick();
            },
            Qt::QueuedConnection);
    });
}

void TTimerCiclo::SetEnabled(bool enabled) {
    if (!enabled) {
        FTimer.stop();
    } else if (!FTimer.isActive()) {
        FTimer.start();
    }
}

void TTimerCiclo::SetInterval(int milliseconds) {
    // On a running QTimer this also begins the wait again.
    FTimer.setInterval(milliseconds);
}

TPrincipalView::TPrincipalView(bool bandeja)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FBandeja(bandeja),
      FDica(QString::fromUtf8(kHintBandeja)) {
    setFixedSize(kLargura, kAltura);
    setAutoFillBackground(true);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    branco.setColor(QPalette::WindowText, QColor(0x22, 0x22, 0x22));
    setPalette(branco);
    setWindowIcon(IconeMonitor(64));
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        // The available area leaves out taskbars and may not start at 0, hence the added x and y.
        // An area of 1920 × 1040 at the origin gives 740 and 310.
        const QRect g = tela->availableGeometry();
        move(g.x() + (g.width() - kLargura) / 2, g.y() + (g.height() - kAltura) / 2);
    }

    Logo = new QLabel(this);
    Logo->setPixmap(LogoMonitor(QSize(kLargura, kAlturaLogo)));
    Logo->setGeometry(0, 0, kLargura, kAlturaLogo);

    auto* corpo = new QVBoxLayout();
    // The logo is placed by hand outside the layout, so the top margin has to keep its 112 pixels
    // free.
    corpo->setContentsMargins(28, kAlturaLogo + 18, 28, 16);
    corpo->setSpacing(2);
    setLayout(corpo);

    auto rotulo = [this](const char* texto) {
        auto* l = new QLabel(QString::fromUtf8(texto), this);
        l->setFont(Fonte(12, true));
        l->setStyleSheet("color: #5a6b7d;");
        return l;
    };
    auto valor = [this] {
        auto* l = new QLabel(this);
        l->setFont(Fonte(15, false));
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        // Keeps the row's place while the value is still empty.
        l->setMinimumHeight(22);
        return l;
    };
    lbRazaosocial = rotulo("Razão social");
    edtRazaoSocial = valor();
    lbcnpj = rotulo("CNPJ");
    edtCnpj = valor();
    corpo->addWidget(lbRazaosocial);
    corpo->addWidget(edtRazaoSocial);
    corpo->addSpacing(12);
    corpo->addWidget(lbcnpj);
    corpo->addWidget(edtCnpj);

    auto* linha = new QFrame(this);
    linha->setFrameShape(QFrame::HLine);
    linha->setStyleSheet("color: #d9e1ea;");
    corpo->addSpacing(12);
    corpo->addWidget(linha);
    corpo->addSpacing(10);

    lbStatus = new QLabel("Consulta de Promoções", this);
    lbStatus->setFont(Fonte(17, true));
    lbStatus->setStyleSheet("color: #0b3566;");
    lbStatus->setAlignment(Qt::AlignHCenter);
    corpo->addWidget(lbStatus);
    corpo->addSpacing(8);

    btnImportar = new QPushButton(this);
    btnImportar->setIcon(QIcon(ImagemImportar(64)));
    btnImportar->setIconSize(QSize(40, 40));
    btnImportar->setFixedSize(72, 56);
    btnImportar->setEnabled(false);
    corpo->addWidget(btnImportar, 0, Qt::AlignHCenter);
    corpo->addStretch(1);

    lbIntervalo = new QLabel(this);
    lbIntervalo->setFont(Fonte(12, false));
    lbIntervalo->setStyleSheet("color: #5a6b7d;");
    lbIntervalo->setAlignment(Qt::AlignHCenter);
    lbIntervalo->setWordWrap(true);
    corpo->addWidget(lbIntervalo);

    // The icon and its menu exist in tray mode alone, which is why the methods below test
    // RxTrayIcon1 before using it.
    if (FBandeja) {
        RxTrayIcon1 = new QSystemTrayIcon(QIcon(IconeMonitor(32)), this);
        RxTrayIcon1->setToolTip(FDica);
        PMRxAplication = new QMenu(this);
        PMSAbrir = PMRxAplication->addAction("Abrir");
        PMSSituacao = PMRxAplication->addAction(QString::fromUtf8("Situação…"));
        Sair1 = PMRxAplication->addAction("Sair");
        RxTrayIcon1->setContextMenu(PMRxAplication);
        connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // The signal comes for other kinds of click as well; just the double click is acted on
            // here.
            if (r == QSystemTrayIcon::DoubleClick && FPrincipal) FPrincipal->RxTrayIcon1DblClick();
        });
        connect(PMSAbrir, &QAction::triggered, this, [this] {
            if (FPrincipal) FPrincipal->PMSAbrirClick();
        });
        connect(PMSSituacao, &QAction::triggered, this, [this] { AbreSituacao(); });
        connect(Sair1, &QAction::triggered, this, [this] {
            if (FPrincipal) FPrincipal->Sair1Click();
        });
        RxTrayIcon1->show();
    }
}

TPrincipalView::~TPrincipalView() = default;

void TPrincipalView::SetCaption(std::string_view text) {
    setWindowTitle(Q(text));
}
void TPrincipalView::SetRazaoSocial(std::string_view text) {
    edtRazaoSocial->setText(Q(text));
}
void TPrincipalView::SetCnpj(std::string_view text) {
    edtCnpj->setText(Q(text));
}
void TPrincipalView::SetDicaBandeja(std::string_view text) {
    FDicaAtualizacao = Q(text);
    MostraDica();
}

void TPrincipalView::SetDicaPasse(std::string_view text) {
    FDicaPasse = Q(text);
    MostraDica();
}

// The first text present wins: update, pass, health line, then the fixed hint. While a download
// shows its percentage the others are kept but not seen, and an empty update text brings the next
// one back.
void TPrincipalView::MostraDica() {
    if (!FDicaAtualizacao.isEmpty())
        FDica = FDicaAtualizacao;
    else if (!FDicaPasse.isEmpty())
        FDica = FDicaPasse;
    else if (FSaude)
        FDica = QString::fromStdString(FSaude->Linha);
    else
        FDica = QString::fromUtf8(kHintBandeja);
    if (RxTrayIcon1) RxTrayIcon1->setToolTip(FDica);
}

void TPrincipalView::MostraSaude(const TSaude& saude) {
    // Taken before FSaude is overwritten. On the first call it is empty and differs from every
    // state, so the icons are set then too.
    const std::optional<TEstadoSaude> antes =
        FSaude ? std::optional<TEstadoSaude>(FSaude->Estado) : std::nullopt;
    FSaude = saude;
    MostraDica();
    if (FSituacao) FSituacao->MostraSaude(saude);
    // The reason and the line can change within one state, so the tooltip and the status window
    // are updated before this return; the icons depend on the state alone.
    if (antes == saude.Estado) return;
    if (RxTrayIcon1) RxTrayIcon1->setIcon(IconeBandejaSaude(saude.Estado));
    setWindowIcon(IconeSaude(saude.Estado, 64));

    // Into a failure, and out of it; the other changes show on the icon alone.
    const bool falha = saude.Estado == TEstadoSaude::ComFalha;
    const bool estavaEmFalha = antes == TEstadoSaude::ComFalha;
    // A first state that is a failure is announced; a first state that is not one passes silently,
    // as does a change between two states without failure.
    if (falha == estavaEmFalha) return;
    const QString texto = falha ? QString::fromUtf8("Com falha: ") + QString::fromStdString(saude.Motivo)
                                : QString::fromUtf8("Voltou ao normal (") +
                                      QString::fromUtf8(NomeEstado(saude.Estado)) +
                                      "): " + QString::fromStdString(saude.Motivo);
    // Kept whether or not there is a tray icon to show it.
    FNotificacoes.push_back(texto);
    if (RxTrayIcon1)
        RxTrayIcon1->showMessage(QString::fromUtf8(kHintBandeja), texto,
                                 falha ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 10000);
}

void TPrincipalView::AbreSituacao() {
    // Built at the first opening and then reused. MostraSaude skips a window that does not exist
    // yet, so the last known health is handed over here.
    if (!FSituacao) FSituacao = std::make_unique<TFSituacao>(QString::fromStdString(FProgramaRelatorio));
    if (FSaude) FSituacao->MostraSaude(*FSaude);
    FSituacao->show();
    FSituacao->raise();
    FSituacao->activateWindow();
    // Opening the window again while a report is being read does not start a second reading.
    FSituacao->Atualiza();
}

void TPrincipalView::SetStatus(std::string_view text) {
    lbStatus->setText(Q(text));
}
void TPrincipalView::SetIntervalo(std::string_view text) {
    lbIntervalo->setText(Q(text));
}
void TPrincipalView::SetImportarHabilitado(bool enabled) {
    btnImportar->setEnabled(enabled);
}

void TPrincipalView::Esconde() {
    if (FBandeja) {
        // Hidden before the minimised flag is set: changeEvent then finds the window invisible and
        // does not report another minimise to FPrincipal.
        hide();
        setWindowState(windowState() | Qt::WindowMinimized);
    } else if (!isMinimized() || !isVisible()) {
        showMinimized();
    }
}

void TPrincipalView::Mostra() {
    // Esconde leaves the minimised flag set, and show alone would bring the window back minimised.
    // The other state flags are kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TPrincipalView::Termina() {
    // Asks the event loop to end with code 0; the code after the call still runs until control
    // returns to the loop.
    QCoreApplication::exit(0);
}

void TPrincipalView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && FPrincipal) {
        // Hidden once the window system has finished minimising it.
        QTimer::singleShot(0, this, [this] {
            // Tested again because this runs later, from the event loop. With the view as the
            // context, the call is dropped if the view is gone by then.
            if (FPrincipal) FPrincipal->ApplicationEvents1Minimize();
        });
    }
}

void TPrincipalView::closeEvent(QCloseEvent* event) {
    // The window is allowed to close first; what follows from it is left to FormClose.
    event->accept();
    if (FPrincipal) FPrincipal->FormClose();
}

}  // namespace quelvo

/*
 * Draws the program's icon with a badge for the health state, and fills a window with that state
 * and the text of a report. Atualiza runs FPrograma with --status as a child process under the
 * time limit of FLimite; the process's signals then hand its output, or the reason it did not
 * start, to MostraRelatorio, which enables the button again. MostraSaude touches just the icon and
 * the two labels, so it can be called while a report is being read.
 */
#include "bandeja/Situacao.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "bandeja/uPrincipalView.h"

namespace quelvo {
namespace {

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor CorEstado(TEstadoSaude estado) {
    switch (estado) {
        case TEstadoSaude::EmDia:
            return QColor(0x1e, 0x8e, 0x3e);
        case TEstadoSaude::Aguardando:
            return QColor(0xe0, 0x8a, 0x00);
        case TEstadoSaude::ComFalha:
            return QColor(0xc6, 0x28, 0x28);
    }
    return Qt::gray;
}

// The badge of a state inside `r`: a disc of the state's colour with a white ring, and the state's
// mark in white, stroked thick enough to read at 16 pixels.
void DesenhaSelo(QPainter& p, const QRectF& r, TEstadoSaude estado) {
    // Every measure below is a fraction of the width, so `r` has to be square.
    const qreal d = r.width();
    p.setPen(QPen(Qt::white, qMax<qreal>(1.0, d * 0.09)));
    p.setBrush(CorEstado(estado));
    // The pen is centred on the disc's edge: with half of its 0.09 outside, an inset of 0.04 keeps
    // nearly the whole ring inside `r`.
    p.drawEllipse(r.adjusted(d * 0.04, d * 0.04, -d * 0.04, -d * 0.04));

    // On a 16 pixel icon the badge is 10.56 wide and the stroke 1.69; the minimum of 1.6 takes
    // over for badges under 10 pixels.
    QPen traco(Qt::white, qMax<qreal>(1.6, d * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(traco);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const auto ponto = [&](qreal x, qreal y) { return QPointF(r.left() + d * x, r.top() + d * y); };
    switch (estado) {
        case TEstadoSaude::EmDia:
            p.drawPolyline(QPolygonF({ponto(0.27, 0.52), ponto(0.44, 0.69), ponto(0.74, 0.34)}));
            break;
        case TEstadoSaude::Aguardando:
            // A clock: its hands at three o'clock.
            p.drawLine(c, ponto(0.5, 0.26));
            p.drawLine(c, ponto(0.72, 0.5));
            break;
        case TEstadoSaude::ComFalha:
            p.drawLine(ponto(0.32, 0.32), ponto(0.68, 0.68));
            p.drawLine(ponto(0.68, 0.32), ponto(0.32, 0.68));
            break;
    }
}

}  // namespace

QPixmap IconeSaude(TEstadoSaude estado, int lado) {
    QPixmap icone(lado, lado);
    icone.fill(Qt::transparent);
    QPainter p(&icone);
    p.setRenderHint(QPainter::Antialiasing);
    // The program's icon with its "%" moved up and to the left, clear of the badge.
    QLinearGradient fundo(0, 0, 0, lado);
    fundo.setColorAt(0, QColor(0x1d, 0x5f, 0xa8));
    fundo.setColorAt(1, QColor(0x0b, 0x35, 0x66));
    p.setPen(Qt::NoPen);
    p.setBrush(fundo);
    p.drawRoundedRect(QRectF(0, 0, lado, lado), lado * 0.2, lado * 0.2);
    QFont fonte;
    fonte.setFamilies({"Segoe UI", "DejaVu Sans"});
    fonte.setPixelSize(qMax(7, static_cast<int>(lado * 0.5)));
    fonte.setBold(true);
    p.setFont(fonte);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, lado * 0.58, lado * 0.58), Qt::AlignCenter, "%");
    // Large enough to read on the smallest icon; the program's mark stays visible beside it.
    const qreal selo = lado <= 24 ? lado * 0.66 : lado * 0.58;
    // The badge sits flush in the lower right corner: with a side of 16 it starts at 5.44, with a
    // side of 48 it is 27.84 wide and starts at 20.16.
    DesenhaSelo(p, QRectF(lado - selo, lado - selo, selo, selo), estado);
    return icone;
}

QIcon IconeBandejaSaude(TEstadoSaude estado) {
    QIcon icone;
    // Each size is drawn afresh instead of scaled, because the badge's share of the icon and the
    // minimum stroke widths depend on the size.
    for (int lado : {16, 22, 24, 32, 48, 64}) icone.addPixmap(IconeSaude(estado, lado));
    return icone;
}

TFSituacao::TFSituacao(QString programa, QWidget* parent)
    : QWidget(parent, Qt::Window), FPrograma(std::move(programa)) {
    setWindowTitle(QString::fromUtf8(kTituloSituacao));
    setWindowIcon(IconeMonitor(64));
    resize(760, 560);

    ImgEstado = new QLabel(this);
    ImgEstado->setFixedSize(48, 48);
    LbEstado = new QLabel(this);
    QFont negrito = LbEstado->font();
    negrito.setPixelSize(17);
    negrito.setBold(true);
    LbEstado->setFont(negrito);
    LbEstado->setWordWrap(true);
    // Plain text keeps Qt from reading a message that contains "<" as rich text.
    LbEstado->setTextFormat(Qt::PlainText);
    LbLinha = new QLabel(this);
    LbLinha->setWordWrap(true);
    LbLinha->setTextFormat(Qt::PlainText);
    LbLinha->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* textos = new QVBoxLayout();
    textos->addWidget(LbEstado);
    textos->addWidget(LbLinha);
    auto* topo = new QHBoxLayout();
    topo->addWidget(ImgEstado, 0, Qt::AlignTop);
    topo->addLayout(textos, 1);

    MemoRelatorio = new QPlainTextEdit(this);
    MemoRelatorio->setReadOnly(true);
    // Without wrapping, and in a fixed-width font, columns of the report stay aligned.
    MemoRelatorio->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoRelatorio->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    BtnAtualizar = new QPushButton(QString::fromUtf8("Atualizar"), this);
    connect(BtnAtualizar, &QPushButton::clicked, this, [this] { Atualiza(); });
    auto* botoes = new QHBoxLayout();
    botoes->addStretch(1);
    botoes->addWidget(BtnAtualizar);

    auto* corpo = new QVBoxLayout(this);
    corpo->addLayout(topo);
    corpo->addWidget(MemoRelatorio, 1);
    corpo->addLayout(botoes);

    FProcesso = new QProcess(this);
    FLimite = new QTimer(this);
    FLimite->setSingleShot(true);
    // Killing the process makes it finish as a crash, so the handler below still shows what was
    // read so far, with the note that it was interrupted.
    connect(FLimite, &QTimer::timeout, this, [this] { FProcesso->kill(); });
    connect(FProcesso, &QProcess::finished, this, [this](int, QProcess::ExitStatus estado) {
        FLimite->stop();
        QString texto = QString::fromUtf8(FProcesso->readAllStandardOutput());
        const QString erros = QString::fromUtf8(FProcesso->readAllStandardError()).trimmed();
        if (estado != QProcess::NormalExit) texto += QString::fromUtf8("\n(o relatório foi interrompido)");
        if (!erros.isEmpty()) texto += "\n" + erros;
        MostraRelatorio(texto);
    });
    connect(FProcesso, &QProcess::errorOccurred, this, [this](QProcess::ProcessError erro) {
        // A process that fails to start emits no finished signal, so this is where the button
        // comes back. Other errors are left out: a crash, for one, also reaches the finished
        // handler and would be reported twice.
        if (erro != QProcess::FailedToStart) return;
        FLimite->stop();
        MostraRelatorio(QString::fromUtf8("A situação não pôde ser lida: ") + FProcesso->errorString());
    });
}

TFSituacao::~TFSituacao() {
    // The child widgets still exist in this body, so the finished handler, which the wait can
    // trigger, may still write to them. The wait is bounded at one second.
    if (FProcesso->state() != QProcess::NotRunning) {
        FProcesso->kill();
        FProcesso->waitForFinished(1000);
    }
}

void TFSituacao::MostraSaude(const TSaude& saude) {
    ImgEstado->setPixmap(IconeSaude(saude.Estado, 48));
    std::string estado = NomeEstado(saude.Estado);
    // Needs a name that is not empty and begins with an ASCII lower-case letter: 'e' gives 101 -
    // 97 + 65 = 69, which is 'E'.
    estado[0] = static_cast<char>(estado[0] - 'a' + 'A');
    LbEstado->setText(Q(estado + ": " + saude.Motivo));
    LbLinha->setText(Q(saude.Linha));
}

bool TFSituacao::Lendo() const {
    // A process that is still starting counts as reading too.
    return FProcesso->state() != QProcess::NotRunning;
}

void TFSituacao::Atualiza() {
    if (Lendo()) return;
    BtnAtualizar->setEnabled(false);
    MemoRelatorio->setPlainText(QString::fromUtf8(kTextoLendoSituacao));
    // The limit starts before the process because a failed start may be signalled from within
    // start(), and its handler must find the timer already running to stop it.
    FLimite->start(kLimiteSituacaoMs);
    FProcesso->start(FPrograma, {QStringLiteral("--status")});
}

void TFSituacao::MostraRelatorio(const QString& texto) {
    MemoRelatorio->setPlainText(texto);
    BtnAtualizar->setEnabled(true);
}

}  // namespace quelvo

// Renders the monitor's windows to PNG files, so a person can look at them without a desktop:
//   render_monitor_windows OUTPUT_FOLDER
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTest>
#include <cstdlib>
#include <iostream>

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "bandeja/Situacao.h"
#include "bandeja/UCarregando.h"
#include "bandeja/uAlerta.h"
#include "bandeja/uPrincipalView.h"
#include "bandeja/uStatusAtualizacaoAPI.h"
#include "monitor/uMonitor.h"
#include "update/cDownload.h"

namespace {

// Shows the window, saves a grab of it as PNG and hides it again, so one window object is enough
// for one picture. The caller fills the window in first and keeps ownership. A failed save, for
// instance in a folder that cannot be written, is printed and returned as false; it does not stop
// the run.
bool Salva(QWidget& janela, const QString& pasta, const QString& nome) {
    janela.show();
    // Lets the show, layout and paint events run before the grab; without an event loop of its
    // own, the program handles them only here.
    QTest::qWait(50);
    const QString arquivo = QDir(pasta).filePath(nome);
    const bool ok = janela.grab().save(arquivo, "PNG");
    std::cout << (ok ? "wrote " : "FAILED ") << arquivo.toStdString() << '\n';
    janela.hide();
    return ok;
}

}  // namespace

// Exits with 0 when every picture was saved, 1 when one failed and 64 when no folder was given.
// The pictures do not depend on one another, so a failure early on still leaves the rest to look
// at.
int main(int argc, char** argv) {
    using namespace quelvo;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt reads the platform name while this object is built, so the variable has to be set before
    // it. The constructor also takes Qt's own options out of argv, which is why the arguments are
    // counted only afterwards.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: render_monitor_windows OUTPUT_FOLDER\n";
        return 64;
    }
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and an existing folder is no error.
    QDir().mkpath(pasta);
    // Gathered with &=, which evaluates its right side even when ok is already false; && would
    // skip the remaining pictures after the first failure.
    bool ok = true;

    // With false the window is built without a tray icon, so the picture does not depend on there
    // being a notification area.
    TPrincipalView principal(false);
    principal.SetCaption(kCaptionPrincipal);
    principal.SetRazaoSocial("Supermercado Bom Preço Comércio de Alimentos Ltda");
    principal.SetCnpj("12.345.678/0001-90");
    principal.SetStatus("Consulta de Promoções");
    principal.SetIntervalo(TextoIntervalo("30"));
    principal.SetImportarHabilitado(false);
    ok &= Salva(principal, pasta, "principal.png");

    struct Alerta {
        const char* arquivo;
        const char* mensagem;
        TTipoAlerta tipo;
    };
    // The yes/no and no/yes kinds carry the same two captions and differ in the button that has
    // the focus. The long text is there to show how the window grows and wraps.
    const Alerta alertas[] = {
        {"alerta-conexao.png", kMensagemFalhaConexao, TTipoAlerta::TAPressioneESC},
        {"alerta-pergunta.png", "Existe Atualizações Disponíveis, Deseja Atualizar Agora?",
         TTipoAlerta::TASimNao},
        {"alerta-naosim.png", "Deseja descartar as alterações?", TTipoAlerta::TANaoSim},
        {"alerta-longo.png",
         "ATENÇÃO - TODOS OS SISTEMAS ABERTOS NESTE COMPUTADOR SERÃO FECHADOS PARA RECEBER A NOVA "
         "ATUALIZAÇÃO "
         "LEMBRE-SE DE ABRIR O SISTEMA NOS DEMAIS COMPUTADORES PARA QUE ELES TAMBÉM RECEBAM AS ATUALIZAÇÕES "
         "E "
         "FIQUEM NA MESMA VERSÃO DOS SISTEMAS QUE ENCONTRAM-SE NESTE COMPUTADOR",
         TTipoAlerta::TAPressioneESC},
    };
    for (const Alerta& a : alertas) {
        TFAlerta janela;
        // Sets text, buttons, size and position, so it must come before the window is shown. The
        // two empty arguments are the captions of the personalised kind, which this list does not
        // use.
        janela.Prepara(QString::fromUtf8(a.mensagem), a.tipo, {}, {});
        ok &= Salva(janela, pasta, a.arquivo);
    }

    TFCarregando carregando;
    carregando.Label1->setText(QString::fromUtf8(kTextoConectando));
    carregando.ProgressBar1->setValue(45);
    // A tick would move the bar. At 1000000 ms, almost 17 minutes, none falls within the 50 ms
    // wait, and the picture keeps 45.
    carregando.Timer1.setInterval(1000000);
    ok &= Salva(carregando, pasta, "carregando.png");

    TFStatusAtualizacaoAPI status;
    // The range goes first: a progress bar starts at 0 to 100 and ignores a value outside its
    // range, so 620 would be lost. Here it draws 62%.
    status.ProgressBar1->setRange(0, 1000);
    status.ProgressBar1->setValue(620);
    status.LbStatus->setText(QString::fromUtf8(TextoVelocidade(512)));
    ok &= Salva(status, pasta, "status-atualizacao.png");

    // Each state's tray icon: at 16 and 24 pixels as drawn, beside both enlarged eight and six times
    // pixel by pixel (what a notification area shows, made big enough to judge), and at 64.
    const struct {
        TEstadoSaude Estado;
        const char* Arquivo;
    } estados[] = {{TEstadoSaude::EmDia, "icone-em-dia.png"},
                   {TEstadoSaude::Aguardando, "icone-aguardando.png"},
                   {TEstadoSaude::ComFalha, "icone-com-falha.png"}};
    // The three in grey beside one another, enlarged: each state must read without its colour.
    {
        // Three tiles of 144 pixels, each with 10 to its left, and 10 at the end: 3 * 154 + 10 =
        // 472 wide. The height is 144 with 10 above and below.
        QImage cinza(3 * (144 + 10) + 10, 164, QImage::Format_ARGB32);
        cinza.fill(QColor(0xee, 0xee, 0xee));
        QPainter p(&cinza);
        // The tiles start at x = 10, 164 and 318. Fast transformation does not smooth, so each
        // pixel of the 24-pixel icon becomes a 6 by 6 square.
        for (int i = 0; i < 3; ++i)
            p.drawPixmap(10 + i * 154, 10,
                         IconeSaude(estados[i].Estado, 24).scaled(144, 144, Qt::IgnoreAspectRatio,
                                                                  Qt::FastTransformation));
        p.end();
        const QString arquivo = QDir(pasta).filePath("icones-cinza.png");
        // The icons are drawn in colour and only the finished sheet is turned to grey, so all
        // three go through the same conversion.
        const bool salvo = cinza.convertToFormat(QImage::Format_Grayscale8).save(arquivo, "PNG");
        ok &= salvo;
        std::cout << (salvo ? "wrote " : "FAILED ") << arquivo.toStdString() << '\n';
    }
    for (const auto& e : estados) {
        // The width adds up the five pictures (376) and six gaps of 10, which makes 436. The x
        // steps below repeat these sizes, giving 10, 36, 70, 208 and 362, so a changed size must
        // be changed in both places.
        QPixmap folha(16 + 24 + 128 + 144 + 64 + 6 * 10, 154);
        folha.fill(QColor(0xee, 0xee, 0xee));
        QPainter p(&folha);
        int x = 10;
        p.drawPixmap(x, 10, IconeSaude(e.Estado, 16));
        x += 16 + 10;
        p.drawPixmap(x, 10, IconeSaude(e.Estado, 24));
        x += 24 + 10;
        p.drawPixmap(x, 10, IconeSaude(e.Estado, 16).scaled(128, 128, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        x += 128 + 10;
        p.drawPixmap(x, 10, IconeSaude(e.Estado, 24).scaled(144, 144, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        x += 144 + 10;
        p.drawPixmap(x, 10, IconeSaude(e.Estado, 64));
        // The painter has to let go of the pixmap before it is saved.
        p.end();
        const QString arquivo = QDir(pasta).filePath(e.Arquivo);
        const bool salvo = folha.save(arquivo, "PNG");
        ok &= salvo;
        std::cout << (salvo ? "wrote " : "FAILED ") << arquivo.toStdString() << '\n';
    }

    // The notification area in each state: a dark panel with the 24-pixel icon, and its tooltip.
    {
        const struct {
            TEstadoSaude Estado;
            const char* Dica;
        } bandeja[] = {
            {TEstadoSaude::EmDia,
             "Última troca com a Scanntech: 200 às 10:42 · nada aguardando · próxima consulta às 11:00"},
            {TEstadoSaude::Aguardando,
             "Última troca com a Scanntech: 200 às 10:42 · 3 vendas e 1 fechamento aguardando · próxima consulta "
             "às 11:00"},
            {TEstadoSaude::ComFalha,
             "Última troca com a Scanntech: sem resposta às 10:42 · 4 vendas aguardando · próxima consulta às "
             "11:00"},
        };
        // One font both measures and draws the tips; a size in pixels keeps the text the same
        // height whatever the screen's resolution.
        QFont fonte;
        fonte.setPixelSize(12);
        const QFontMetrics medidas(fonte);
        int largura = 0;
        for (const auto& b : bandeja) largura = std::max(largura, medidas.horizontalAdvance(QString::fromUtf8(b.Dica)));
        // The sheet fits the longest tip: the panel starts at 10 and is largura + 40 wide, which
        // leaves 10 at the right. The height is fixed at three rows, so a fourth entry in bandeja
        // needs a larger factor.
        QPixmap folha(largura + 60, 3 * 70 + 10);
        folha.fill(QColor(0xee, 0xee, 0xee));
        QPainter p(&folha);
        p.setFont(fonte);
        int y = 10;
        for (const auto& b : bandeja) {
            // Within a row of 70, the tip takes y to y + 24 and the panel y + 34 to y + 62,
            // leaving 8 before the next row. The 24-pixel icon sits 2 pixels inside the 28-pixel
            // panel.
            p.fillRect(QRect(10, y + 34, largura + 40, 28), QColor(0x20, 0x24, 0x2a));
            p.drawPixmap(largura + 14, y + 36, IconeSaude(b.Estado, 24));
            const QRect dica(10, y, largura + 16, 24);
            // The pen is grey for the box's border and must turn black for the text, so both are
            // set again in each row.
            p.setPen(QColor(0x76, 0x76, 0x76));
            p.setBrush(QColor(0xff, 0xff, 0xe1));
            p.drawRect(dica);
            p.setPen(Qt::black);
            p.drawText(dica.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(b.Dica));
            y += 70;
        }
        p.end();
        const QString arquivo = QDir(pasta).filePath("bandeja-estados.png");
        const bool salvo = folha.save(arquivo, "PNG");
        ok &= salvo;
        std::cout << (salvo ? "wrote " : "FAILED ") << arquivo.toStdString() << '\n';
    }

    TFSituacao situacao(QString{});
    situacao.MostraRelatorio(QString::fromUtf8(
            "Relatório do Quelvo Monitor Scanntech versão 27\n"
            "Banco de dados: 127.0.0.1:5432/loja (usuário quelvo)\n"
            "Conexão principal: aberta\n"
            "Conexão compartilhada: aberta\n"
            "Scanntech endereço 1: https://api.scanntech.example/pmkt-rest-api\n"
            "Scanntech responde em https://api.scanntech.example/pmkt-rest-api: sim (HTTP 404)\n"
            "Próxima consulta de promoções: 14/12/2026 11:00:00\n"
            "A enviar agora: 3 vendas, 0 cancelamentos, 1 fechamento\n"
            "Últimas trocas com a Scanntech (logst):\n"
            "  14/12/2026 10:42:07  EnviarVenda  status 500  31 ms  https://api.scanntech.example\n"
            "  14/12/2026 10:42:06  EnviarVenda  status 500  29 ms  https://api.scanntech.example\n"
            "  14/12/2026 10:42:06  EnviarVenda  status 500  30 ms  https://api.scanntech.example\n"
            "Envios à Scanntech: com falha (as últimas 3 trocas com a Scanntech ficaram sem resposta ou foram "
            "recusadas)\n"
            "Situação: pronto para trabalhar\n"));
    // Filled in by hand to agree with the report above: three exchanges answered 500, with 3 sales
    // and 1 closing still to send. Change one and the other should follow, or the picture
    // contradicts itself.
    TSaude saude;
    saude.Estado = TEstadoSaude::ComFalha;
    saude.Motivo = "as últimas 3 trocas com a Scanntech ficaram sem resposta ou foram recusadas";
    saude.Linha = "Última troca com a Scanntech: 500 às 10:42 · 3 vendas e 1 fechamento aguardando · próxima "
                  "consulta às 11:00";
    situacao.MostraSaude(saude);
    ok &= Salva(situacao, pasta, "situacao.png");

    QPixmap icone = IconeMonitor(64);
    const QString arquivoIcone = QDir(pasta).filePath("icone.png");
    ok &= icone.save(arquivoIcone, "PNG");
    std::cout << "wrote " << arquivoIcone.toStdString() << '\n';
    return ok ? 0 : 1;
}

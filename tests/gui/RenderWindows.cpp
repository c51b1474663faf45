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

#include "bandeja/UCarregando.h"
#include "bandeja/uAlerta.h"
#include "monitor/uMonitor.h"
#include "bandeja/uPrincipalView.h"
#include "update/cDownload.h"
#include "bandeja/uStatusAtualizacaoAPI.h"

namespace {

bool Salva(QWidget& janela, const QString& pasta, const QString& nome) {
    janela.show();
    QTest::qWait(50);
    const QString arquivo = QDir(pasta).filePath(nome);
    const bool ok = janela.grab().save(arquivo, "PNG");
    std::cout << (ok ? "wrote " : "FAILED ") << arquivo.toStdString() << '\n';
    janela.hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quelvo;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: render_monitor_windows OUTPUT_FOLDER\n";
        return 64;
    }
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(pasta);
    bool ok = true;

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
        janela.Prepara(QString::fromUtf8(a.mensagem), a.tipo, {}, {});
        ok &= Salva(janela, pasta, a.arquivo);
    }

    TFCarregando carregando;
    carregando.Label1->setText(QString::fromUtf8(kTextoConectando));
    carregando.ProgressBar1->setValue(45);
    carregando.Timer1.setInterval(1000000);
    ok &= Salva(carregando, pasta, "carregando.png");

    TFStatusAtualizacaoAPI status;
    status.ProgressBar1->setRange(0, 1000);
    status.ProgressBar1->setValue(620);
    status.LbStatus->setText(QString::fromUtf8(TextoVelocidade(512)));
    ok &= Salva(status, pasta, "status-atualizacao.png");

    QPixmap icone = IconeMonitor(64);
    const QString arquivoIcone = QDir(pasta).filePath("icone.png");
    ok &= icone.save(arquivoIcone, "PNG");
    std::cout << "wrote " << arquivoIcone.toStdString() << '\n';
    return ok ? 0 : 1;
}

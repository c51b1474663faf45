#include "bandeja/ModoBandeja.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <iostream>
#include <memory>
#include <optional>

#include "bandeja/DespachanteQt.h"
#include "bandeja/DownloadBandeja.h"
#include "bandeja/QtUserInterface.h"
#include "bandeja/uDMAtualizacaoAPI.h"
#include "bandeja/uPrincipalView.h"
#include "monitor/uMonitor.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Signals.h"
#include "platform/ui/HeadlessUserInterface.h"

namespace quelvo {

TFabricaDownloadMonitor FabricaDownloadBandeja(IDespachante& despachante, TPrincipalView& janela) {
    return [&despachante, &janela](const std::string& pasta) -> std::unique_ptr<iDownload> {
        return std::make_unique<TDMAtualizacaoAPI>(
            pasta, despachante, [&janela](std::string_view dica) { janela.SetDicaBandeja(dica); });
    };
}

std::function<bool()> LigaCicloBandeja(TMonitor& monitor, TPrincipalView& janela, IUserInterface& ui) {
    struct TEstado {
        bool EmTick = false;
        bool Relatando = false;
    };
    auto estado = std::make_shared<TEstado>();
    monitor.SetProgresso([&monitor] {
        QCoreApplication::processEvents();
        return !monitor.Principal().Fechada();
    });
    monitor.SetAndamento([&janela](std::string_view texto) { janela.SetDicaPasse(texto); });
    return [&monitor, &ui, estado] {
        // The timer's next tick, posted while a pass handles the interface's events.
        if (estado->EmTick) return true;
        std::optional<TFalha> falha;
        {
            estado->EmTick = true;
            struct TFim {
                bool& EmTick;
                ~TFim() { EmTick = false; }
            } fim{estado->EmTick};
            falha = monitor.ExecutaTick();
        }
        if (!falha) return true;
        std::cerr << "tmImportaPromocaoTimer: " << falha->Mensagem << std::endl;
        // A server that stays away fails every tick, and the person who comes back should find one
        // alert, not a queue of them; the ticks go on while it waits.
        if (!estado->Relatando) {
            estado->Relatando = true;
            ui.ExibeAlerta(falha->Mensagem, TTipoAlerta::TAPressioneESC, {}, {});
            estado->Relatando = false;
        }
        // Another monitor took the database: this one closes once its alert was read.
        if (monitor.OutroMonitor()) monitor.Principal().FormClose();
        return false;
    };
}

int ExecutaBandeja(int& argc, char** argv, const TOpcoes& opcoes) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kTituloAplicacao));
    // Closing an alert or the loading window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    TSystemClock clock;
    TQtUserInterface janelas;
    std::optional<TAlertasAutomaticos> automaticos;
    if (opcoes.AssumeYes) automaticos.emplace(janelas);
    IUserInterface& ui = automaticos ? static_cast<IUserInterface&>(*automaticos) : janelas;
    TDespachanteQt despachante;
    TPrincipalView janela(QSystemTrayIcon::isSystemTrayAvailable());
    std::function<bool()> ciclo;
    auto tick = [&ciclo] { return ciclo(); };
    TTimerCiclo timer(tick);
    TMonitor instancia(clock, ui, janela, timer, ProgramPath(), {},
                       FabricaDownloadBandeja(despachante, janela));
    janela.Liga(instancia.Principal());
    ciclo = LigaCicloBandeja(instancia, janela, ui);
    instancia.SetSituacaoAtualizacao([&janela](std::string_view texto) { janela.SetDicaBandeja(texto); });
    instancia.SetSaude([&janela](const TSaude& saude) { janela.MostraSaude(saude); });
    janela.SetProgramaRelatorio(ProgramPath());

    // A stop asked for during the start-up also closes an alert that waits there; the program then
    // ends as soon as the start-up is over. During a pass, --once included, it ends the pass after
    // the item in progress.
    TTerminationSignals sinais;
    QSocketNotifier aviso(sinais.Descriptor(), QSocketNotifier::Read);
    QObject::connect(&aviso, &QSocketNotifier::activated, &app, [&aviso, &instancia] {
        aviso.setEnabled(false);
        instancia.Principal().FormClose();
    });

    if (opcoes.Once) {
        if (!instancia.Inicia()) return kSaidaSemBanco;
        int status = kSaidaOk;
        // An update download started at start-up ends first: its end may start the updater.
        QTimer espera;
        QObject::connect(&espera, &QTimer::timeout, &app, [&] {
            if (!instancia.DownloadEmAndamento()) QCoreApplication::exit(0);
        });
        QTimer::singleShot(0, &app, [&] {
            status = tick() ? kSaidaOk : instancia.OutroMonitor() ? kSaidaSemBanco : kSaidaFalhaCiclo;
            espera.start(20);
        });
        app.exec();
        return status;
    }

    if (!instancia.Inicia()) return kSaidaSemBanco;
    if (sinais.Received()) return kSaidaOk;
    app.exec();
    return instancia.OutroMonitor() ? kSaidaSemBanco : kSaidaOk;
}

}  // namespace quelvo

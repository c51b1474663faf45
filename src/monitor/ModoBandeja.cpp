#include "monitor/ModoBandeja.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <iostream>

#include "monitor/ModoServico.h"
#include "monitor/QtUserInterface.h"
#include "monitor/uAplicacao.h"
#include "monitor/uEtapas.h"
#include "monitor/uPrincipalView.h"
#include "platform/sys/ProgramFolder.h"

namespace quelvo {

int ExecutaBandeja(int& argc, char** argv, const TOpcoes& opcoes) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kTituloAplicacao));
    // Closing an alert or the loading window must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    TSystemClock clock;
    TQtUserInterface ui;
    TAplicacao aplicacao(clock, ui, ProgramPath());
    bool relatando = false;
    aplicacao.RelataFalhaTick = [&ui, &relatando](const std::string& mensagem) {
        std::cerr << "tmImportaPromocaoTimer: " << mensagem << std::endl;
        // One message at a time: a server that stays away fails every tick, and the person who
        // comes back should find one alert, not a queue of them.
        if (relatando) return;
        relatando = true;
        ui.ExibeAlerta(mensagem, TTipoAlerta::TAPressioneESC, {}, {});
        relatando = false;
    };

    aplicacao.CriaDM();
    aplicacao.CriaDMUteis();
    InstalaEtapas(aplicacao);

    TPrincipalView janela(QSystemTrayIcon::isSystemTrayAvailable());
    TTimerCiclo timer([&aplicacao] { aplicacao.Principal().ExecutaTick(); });
    TFPrincipal& principal = aplicacao.CriaPrincipal(janela, timer);
    janela.Liga(principal);
    if (opcoes.Once) {
        if (!principal.FormCreate()) return 1;
        int status = 0;
        QTimer::singleShot(0, &app, [&] {
            status = principal.ExecutaTick() ? 0 : 2;
            QCoreApplication::exit(0);
        });
        app.exec();
        return status;
    }

    // A stop asked for during the start-up also closes an alert that waits there; the program then
    // ends as soon as the start-up is over.
    TSinaisTermino sinais;
    QSocketNotifier aviso(sinais.Descritor(), QSocketNotifier::Read);
    QObject::connect(&aviso, &QSocketNotifier::activated, &app, [&aviso, &principal] {
        aviso.setEnabled(false);
        principal.FormClose();
    });
    if (!principal.FormCreate()) return 1;
    if (sinais.Recebido()) return 0;
    app.exec();
    return 0;
}

}  // namespace quelvo

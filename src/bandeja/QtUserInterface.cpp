/*
 * Shows alerts one at a time while each caller blocks in an event loop of its own until its answer
 * is known. ExibeAlerta queues a request, MostraProximo moves the front one into FAtual and opens
 * its window, and the window's finished signal leads to Conclui, which stores the answer, ends
 * that caller's loop and shows the next. FEncerrando, once set, sends later alerts to standard
 * error instead.
 */
#include "bandeja/QtUserInterface.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <algorithm>
#include <iostream>

namespace quelvo {
namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

struct TQtUserInterface::TPedido {
    QString Mensagem;
    TTipoAlerta Tipo;
    QString CaptionConfirmar, CaptionCancelar;
    bool Concluido = false;
    bool Resposta = false;
    // The loop lives on the caller's stack, so this is set only while that loop runs.
    QEventLoop* Espera = nullptr;
};

TQtUserInterface::TQtUserInterface() = default;

TQtUserInterface::~TQtUserInterface() {
    delete FJanela.data();
    delete FCarregando.data();
}

bool TQtUserInterface::ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo,
                                   std::string_view captionConfirmar, std::string_view captionCancelar) {
    if (FEncerrando) {
        std::cerr << mensagem << std::endl;
        return false;
    }
    // A failure that persists raises the same notice every due tick; while one such notice still
    // waits, another would only pile up behind it.
    if (tipo == TTipoAlerta::TAPressioneESC) {
        const QString texto = Q(mensagem);
        const auto igual = [&texto](const std::shared_ptr<TPedido>& p) {
            return p && p->Tipo == TTipoAlerta::TAPressioneESC && p->Mensagem == texto;
        };
        if (igual(FAtual) || std::any_of(FFila.begin(), FFila.end(), igual)) return false;
    }
    auto pedido = std::make_shared<TPedido>();
    pedido->Mensagem = Q(mensagem);
    pedido->Tipo = tipo;
    pedido->CaptionConfirmar = Q(captionConfirmar);
    pedido->CaptionCancelar = Q(captionCancelar);
    FFila.push_back(pedido);
    if (!FAtual) MostraProximo();

    if (!pedido->Concluido) {
        // Our own loop instead of QDialog::exec: a queued alert waits here too, and ticks and
        // painting go on meanwhile.
        QEventLoop espera;
        pedido->Espera = &espera;
        // Loops nest: if B is raised inside A's wait, answering A ends A's loop, but A's caller
        // resumes only after B's loop has returned too.
        espera.exec(QEventLoop::DialogExec);
        pedido->Espera = nullptr;
    }
    if (!pedido->Concluido) {
        // The loop was ended by the application quitting: this alert and those behind it go.
        FEncerrando = true;
        FFila.erase(std::remove(FFila.begin(), FFila.end(), pedido), FFila.end());
        // FAtual is cleared before the window goes, so Conclui would ignore a finished signal for
        // this request.
        if (FAtual == pedido) {
            FAtual.reset();
            delete FJanela.data();
        }
        std::cerr << mensagem << std::endl;
        return false;
    }
    return pedido->Resposta;
}

void TQtUserInterface::MostraProximo() {
    if (FFila.empty()) return;
    FAtual = FFila.front();
    FFila.pop_front();
    auto pedido = FAtual;
    auto* janela = new TFAlerta();
    janela->Prepara(pedido->Mensagem, pedido->Tipo, pedido->CaptionConfirmar, pedido->CaptionCancelar);
    QObject::connect(janela, &QDialog::finished, janela, [this, pedido](int) { Conclui(pedido); });
    FJanela = janela;
    janela->show();
}

void TQtUserInterface::Conclui(const std::shared_ptr<TPedido>& pedido) {
    // A request that is no longer current must not close the window or clear the state of another
    // one.
    if (FAtual != pedido) return;
    pedido->Resposta = FJanela ? FJanela->Resposta : false;
    pedido->Concluido = true;
    // This runs inside the window's own signal, so the deletion has to wait until control is back
    // in the event loop.
    if (FJanela) FJanela->deleteLater();
    FJanela = nullptr;
    FAtual.reset();
    if (pedido->Espera) pedido->Espera->quit();
    MostraProximo();
}

void TQtUserInterface::ExibeCarregando(bool fechar) {
    if (!FCarregando) FCarregando = new TFCarregando();
    if (fechar) {
        FCarregando->close();
        // The QPointer turns null here, so the next call builds a new window.
        delete FCarregando.data();
        return;
    }
    FCarregando->show();
    QApplication::processEvents();
    FCarregando->raise();
}

void TQtUserInterface::AtualizaCarregando(std::string_view texto) {
    if (!FCarregando || texto.empty()) return;
    FCarregando->Label1->setText(Q(texto));
    QApplication::processEvents();
}

}  // namespace quelvo

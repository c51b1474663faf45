#pragma once
// The user interface of the tray program: the alert and loading windows of Qt behind the port.

#include <deque>
#include <memory>
#include <string>

#include <QPointer>

#include "bandeja/UCarregando.h"
#include "bandeja/uAlerta.h"
#include "platform/ui/UserInterface.h"

namespace quelvo {

class TQtUserInterface final : public IUserInterface {
public:
    TQtUserInterface();
    ~TQtUserInterface() override;

    // Shows the alert modally and waits for its answer. An alert asked for while another one is
    // on screen (a tick running inside the first one's wait) waits in a queue and is shown when
    // the earlier ones have closed; its caller blocks until then and gets its own answer. Once the
    // application has been told to quit, alerts are only written to standard error and answer
    // false. A notice (TAPressioneESC) whose text is already on screen or waiting is not queued
    // again and answers false at once.
    bool ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo, std::string_view captionConfirmar,
                     std::string_view captionCancelar) override;
    void ExibeCarregando(bool fechar) override;
    void AtualizaCarregando(std::string_view texto) override;

    // For tests and the window renderer: the alert on screen, the number waiting behind it, the
    // loading window.
    TFAlerta* AlertaAtual() const { return FJanela; }
    std::size_t AlertasNaFila() const { return FFila.size(); }
    TFCarregando* Carregando() const { return FCarregando; }

private:
    struct TPedido;
    void MostraProximo();
    void Conclui(const std::shared_ptr<TPedido>& pedido);

    std::deque<std::shared_ptr<TPedido>> FFila;
    std::shared_ptr<TPedido> FAtual;
    QPointer<TFAlerta> FJanela;
    QPointer<TFCarregando> FCarregando;
    bool FEncerrando = false;
};

}  // namespace quelvo

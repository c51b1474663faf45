#pragma once
// The user interface of the program running as a service: alerts go to standard error and
// questions get the answer chosen at start-up, since nobody is there to press a key.

#include <iostream>
#include <ostream>

#include "platform/ui/UserInterface.h"

namespace quelvo {

class THeadlessUserInterface final : public IUserInterface {
public:
    // assumeYes: questions are answered with their confirm button (--assume-yes); otherwise
    // every alert answers false, as Esc would.
    explicit THeadlessUserInterface(bool assumeYes = false, std::ostream& out = std::cerr);

    // Writes the message (and, for a question, the answer given) and returns that answer.
    bool ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo, std::string_view captionConfirmar,
                     std::string_view captionCancelar) override;
    // There is no window to show: these do nothing.
    void ExibeCarregando(bool fechar) override;
    void AtualizaCarregando(std::string_view texto) override;

private:
    bool FAssumeYes;
    std::ostream& FOut;
};

}  // namespace quelvo

namespace quelvo {

// The tray program started with --assume-yes: alerts are answered as the service answers them
// (written to standard error, questions confirmed) so that nothing waits for a key; the loading
// window is still the real one.
class TAlertasAutomaticos final : public IUserInterface {
public:
    explicit TAlertasAutomaticos(IUserInterface& janelas, std::ostream& out = std::cerr)
        : FJanelas(janelas), FAlertas(true, out) {}

    bool ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo, std::string_view captionConfirmar,
                     std::string_view captionCancelar) override {
        return FAlertas.ExibeAlerta(mensagem, tipo, captionConfirmar, captionCancelar);
    }
    void ExibeCarregando(bool fechar) override { FJanelas.ExibeCarregando(fechar); }
    void AtualizaCarregando(std::string_view texto) override { FJanelas.AtualizaCarregando(texto); }

private:
    IUserInterface& FJanelas;
    THeadlessUserInterface FAlertas;
};

}  // namespace quelvo

#include "platform/ui/HeadlessUserInterface.h"

namespace quelvo {

THeadlessUserInterface::THeadlessUserInterface(bool assumeYes, std::ostream& out)
    : FAssumeYes(assumeYes), FOut(out) {}

bool THeadlessUserInterface::ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo,
                                         std::string_view captionConfirmar,
                                         std::string_view captionCancelar) {
    const TBotoesAlerta botoes = BotoesAlerta(tipo, captionConfirmar, captionCancelar);
    // An alert without buttons closes only with Esc, which never confirms.
    const bool resposta = botoes.Visiveis && FAssumeYes;
    FOut << mensagem;
    if (mensagem.empty() || mensagem.back() != '\n') FOut << '\n';
    if (botoes.Visiveis) {
        FOut << "[" << botoes.Confirmar << " / " << botoes.Cancelar
             << "] resposta: " << (resposta ? botoes.Confirmar : botoes.Cancelar) << '\n';
    }
    FOut.flush();
    return resposta;
}

void THeadlessUserInterface::ExibeCarregando(bool) {}

void THeadlessUserInterface::AtualizaCarregando(std::string_view) {}

}  // namespace quelvo

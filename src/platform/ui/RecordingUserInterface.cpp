#include "platform/ui/RecordingUserInterface.h"

namespace quelvo {

bool TRecordingUserInterface::ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo,
                                          std::string_view captionConfirmar,
                                          std::string_view captionCancelar) {
    const TRecordedAlert alert{std::string(mensagem), tipo, std::string(captionConfirmar),
                               std::string(captionCancelar)};
    FAlerts.push_back(alert);
    if (OnAlert) OnAlert(alert);
    return FResposta;
}

void TRecordingUserInterface::ExibeCarregando(bool fechar) {
    FLoadingCalls.push_back({fechar ? TRecordedLoadingCall::Fecha : TRecordedLoadingCall::Exibe, {}});
    if (fechar) {
        FLoadingOpen = false;
        FLoadingText.clear();
    } else if (!FLoadingOpen) {
        FLoadingOpen = true;
        FLoadingText = "Processando...";
    }
}

void TRecordingUserInterface::AtualizaCarregando(std::string_view texto) {
    FLoadingCalls.push_back({TRecordedLoadingCall::Atualiza, std::string(texto)});
    if (FLoadingOpen && !texto.empty()) FLoadingText = texto;
}

}  // namespace quelvo

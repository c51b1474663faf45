#pragma once
// A user interface for tests: it remembers every call, answers alerts with a preset value and
// keeps the loading window's state as the real window would.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace quelvo {

struct TRecordedAlert {
    std::string Mensagem;
    TTipoAlerta Tipo;
    std::string CaptionConfirmar;
    std::string CaptionCancelar;
};

struct TRecordedLoadingCall {
    enum TKind { Exibe, Fecha, Atualiza };
    TKind Kind;
    std::string Texto;  // for Atualiza
};

class TRecordingUserInterface final : public IUserInterface {
public:
    explicit TRecordingUserInterface(bool resposta = false) : FResposta(resposta) {}

    // Records the alert, runs OnAlert and answers the preset value.
    bool ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo, std::string_view captionConfirmar,
                     std::string_view captionCancelar) override;
    void ExibeCarregando(bool fechar) override;
    void AtualizaCarregando(std::string_view texto) override;

    void SetResposta(bool resposta) { FResposta = resposta; }
    // Called while an alert is "on screen", so a test can look at the world as the user sees it.
    std::function<void(const TRecordedAlert&)> OnAlert;

    const std::vector<TRecordedAlert>& Alerts() const { return FAlerts; }
    const std::vector<TRecordedLoadingCall>& LoadingCalls() const { return FLoadingCalls; }
    bool LoadingOpen() const { return FLoadingOpen; }
    // The text the loading window would show; "Processando..." when it has just been opened.
    const std::string& LoadingText() const { return FLoadingText; }

private:
    bool FResposta;
    std::vector<TRecordedAlert> FAlerts;
    std::vector<TRecordedLoadingCall> FLoadingCalls;
    bool FLoadingOpen = false;
    std::string FLoadingText;
};

inline bool TRecordingUserInterface::ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo,
                                          std::string_view captionConfirmar,
                                          std::string_view captionCancelar) {
    const TRecordedAlert alert{std::string(mensagem), tipo, std::string(captionConfirmar),
                               std::string(captionCancelar)};
    FAlerts.push_back(alert);
    if (OnAlert) OnAlert(alert);
    return FResposta;
}

inline void TRecordingUserInterface::ExibeCarregando(bool fechar) {
    FLoadingCalls.push_back({fechar ? TRecordedLoadingCall::Fecha : TRecordedLoadingCall::Exibe, {}});
    if (fechar) {
        FLoadingOpen = false;
        FLoadingText.clear();
    } else if (!FLoadingOpen) {
        FLoadingOpen = true;
        FLoadingText = "Processando...";
    }
}

inline void TRecordingUserInterface::AtualizaCarregando(std::string_view texto) {
    FLoadingCalls.push_back({TRecordedLoadingCall::Atualiza, std::string(texto)});
    if (FLoadingOpen && !texto.empty()) FLoadingText = texto;
}

}  // namespace quelvo

#pragma once
// The port through which the program shows its alerts, questions and loading window. Business code
// holds an IUserInterface& and never a window: the tray program plugs in the Qt windows, the
// headless program writes to standard error, and tests record.

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvo {

// Kind of alert; the values keep the suite's order.
enum class TTipoAlerta : std::uint8_t {
    TAConfirmaCancela = 0,  // "Confirmar" / "Cancelar"
    TASimNao = 1,           // "Sim" / "Não", focus on "Sim"
    TAPressioneESC = 2,     // no buttons; "Pressione ESC Para Continuar."
    TANaoSim = 3,           // "Sim" / "Não", focus on "Não"
    TAPersonalizado = 4,    // captions given by the caller
};

// What an alert of a kind offers the user.
struct TBotoesAlerta {
    bool Visiveis = false;  // false: no buttons, the Esc hint instead
    std::string Confirmar;
    std::string Cancelar;
    bool FocoNoCancelar = false;  // Enter then answers false
    bool DicaEsc = false;         // shows kDicaPressioneEsc
};

inline constexpr std::string_view kDicaPressioneEsc = "Pressione ESC Para Continuar.";

// The buttons of an alert of this kind; the captions given are used only by TAPersonalizado.
// A value outside the enumeration gets no buttons and no hint.
TBotoesAlerta BotoesAlerta(TTipoAlerta tipo, std::string_view captionConfirmar = {},
                           std::string_view captionCancelar = {});

class IUserInterface {
public:
    virtual ~IUserInterface() = default;

    // Shows the message and blocks until the user closes it; true only when the confirm button
    // was pressed (Esc answers false).
    virtual bool ExibeAlerta(std::string_view mensagem, TTipoAlerta tipo, std::string_view captionConfirmar,
                             std::string_view captionCancelar) = 0;
    // fechar false: opens the loading window (or brings it forward) and returns at once;
    // fechar true: closes it.
    virtual void ExibeCarregando(bool fechar) = 0;
    // Replaces the loading window's text while the window is open; empty text changes nothing.
    virtual void AtualizaCarregando(std::string_view texto) = 0;
};

}  // namespace quelvo

#include "platform/ui/UserInterface.h"

namespace quelvo {

TBotoesAlerta BotoesAlerta(TTipoAlerta tipo, std::string_view captionConfirmar,
                           std::string_view captionCancelar) {
    switch (tipo) {
        case TTipoAlerta::TAConfirmaCancela:
            return {true, "Confirmar", "Cancelar", false, false};
        case TTipoAlerta::TASimNao:
            return {true, "Sim", "Não", false, false};
        case TTipoAlerta::TANaoSim:
            return {true, "Sim", "Não", true, false};
        case TTipoAlerta::TAPersonalizado:
            return {true, std::string(captionConfirmar), std::string(captionCancelar), false, false};
        case TTipoAlerta::TAPressioneESC: {
            TBotoesAlerta botoes;
            botoes.DicaEsc = true;
            return botoes;
        }
    }
    return {};
}

}  // namespace quelvo

/*
 * Passes the window and tray events on to the view; minimising only hides the window, while
 * closing stops the timer and ends the message loop.
 */
#include "monitor/uPrincipal.h"

namespace quelvo {

long long MinutosParaMilissegundos(long long minutos) {
    return minutos * 60000;
}

std::string TextoIntervalo(std::string_view minutos) {
    std::string texto = "Será feita a consulta de promoções a cada ";
    texto.append(minutos);
    texto += " minutos.";
    return texto;
}

void TFPrincipal::ApplicationEvents1Minimize() {
    FView.Esconde();
}

void TFPrincipal::RxTrayIcon1DblClick() {
    FView.Mostra();
}

void TFPrincipal::PMSAbrirClick() {
    FView.Mostra();
}

void TFPrincipal::Sair1Click() {
    FormClose();
}

void TFPrincipal::FormClose() {
    if (FFechada) return;
    // Set before Termina, so a repeated or nested close returns above.
    FFechada = true;
    tmImportaPromocao.SetEnabled(false);
    FView.Termina();
}

}  // namespace quelvo

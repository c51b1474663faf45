#include "monitor/uEtapas.h"

#include "monitor/uAplicacao.h"

namespace quelvo {

void InstalaEtapas(TAplicacao& aplicacao) {
    // The update check, the promotions import and the sweep join here as they land: each a closure
    // over the application object, whose modules (the Scanntech data module among them) are made
    // on first use through aplicacao.Modulo<T>(factory). Until then the cycle ticks without work.
    (void)aplicacao;
}

}  // namespace quelvo

#pragma once
// Where the other areas' steps join the program: the self-update check of window creation, the
// promotions step and the sending sweep of the cycle.

namespace quelvo {

class TAplicacao;

// Fills the application's TEtapasMonitor (and creates the modules the steps own through
// TAplicacao::Modulo). Called by both run modes after TDMUteis is created and before the main
// window's creation.
void InstalaEtapas(TAplicacao& aplicacao);

}  // namespace quelvo

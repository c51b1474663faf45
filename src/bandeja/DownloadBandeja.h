#pragma once
// The tray program's update downloads (defined with the tray mode).

#include "monitor/uMonitor.h"
#include "platform/ui/Despachante.h"

namespace quelvo {

class TPrincipalView;

// Each update download gets its data module with its hidden status window; the main window's tray
// icon tells how far it is.
TFabricaDownloadMonitor FabricaDownloadBandeja(IDespachante& despachante, TPrincipalView& janela);

}  // namespace quelvo

#pragma once
// Tray mode: the Qt application with the main window, its notification-area icon and the Qt
// alert and loading windows.

#include "monitor/Opcoes.h"

namespace quelvo {

// The whole program in tray mode; the same exit status as service mode.
int ExecutaBandeja(int& argc, char** argv, const TOpcoes& opcoes);

}  // namespace quelvo

#pragma once
// Tray mode: the Qt application with the main window, its notification-area icon and the Qt
// alert and loading windows.

#include <functional>

#include "monitor/Opcoes.h"

namespace quelvo {

class IUserInterface;
class TMonitor;
class TPrincipalView;

// The tray's cycle. A tick runs on the interface's thread, as everything of the monitor does, and
// the interface's events are handled between the items of a pass and after each exchange: the
// icon, its menu and the windows answer during a backlog, the tooltip says how far the pass is,
// and "Sair" or a termination signal ends the pass after the item in progress, with its log row.
// One tick at a time: one that falls due inside another waits for the next. A failure that escapes
// a tick is shown, one alert at a time, while the cycle goes on. Returns the tick: true when it
// went without a failure.
std::function<bool()> LigaCicloBandeja(TMonitor& monitor, TPrincipalView& janela, IUserInterface& ui);

// The whole program in tray mode; the same exit status as service mode.
int ExecutaBandeja(int& argc, char** argv, const TOpcoes& opcoes);

}  // namespace quelvo

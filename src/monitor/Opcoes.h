#pragma once
// The command line and the choice between tray and service mode.

#include <string>
#include <vector>

namespace quelvo {

struct TOpcoes {
    bool Headless = false;   // --headless
    bool AssumeYes = false;  // --assume-yes: questions answered with their confirm button
    bool Once = false;       // --once: start-up, one tick, exit
    bool Ajuda = false;      // --help
    std::vector<std::string> Desconhecidas;
};

TOpcoes LeOpcoes(int argc, const char* const* argv);

// The usage text printed by --help.
std::string TextoAjuda();

// True when a window system is reachable: DISPLAY or WAYLAND_DISPLAY is set, or a Qt platform is
// named in QT_QPA_PLATFORM.
bool DisplayDisponivel();

}  // namespace quelvo

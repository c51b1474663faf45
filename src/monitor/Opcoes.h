#pragma once
// The command line and the choice between tray and service mode.

#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// --configura's values; what is not given keeps today's value of arquivo.ini.
struct TOpcoesConfigura {
    std::optional<std::string> Host;          // --bd-host
    std::optional<std::string> Nome;          // --bd-nome
    std::optional<std::string> Login;         // --bd-login
    std::optional<std::string> Porta;         // --bd-porta
    std::optional<std::string> SenhaArquivo;  // --bd-senha-arquivo: its first line; "-": standard input
    std::optional<std::string> Fuso;          // --fuso
    bool CriaIndices = false;                 // --cria-indices: the missing indexes created
};

struct TOpcoes {
    bool Headless = false;   // --headless
    bool AssumeYes = false;  // --assume-yes: questions answered with their confirm button
    bool Once = false;       // --once: start-up, one tick, exit
    bool Ajuda = false;      // --help
    bool Versao = false;     // --version
    bool Status = false;     // --status: the report for support, nothing changed
    bool Json = false;       // --json: the report as one JSON object
    bool Configura = false;  // --configura: set up the store's arquivo.ini, checked
    TOpcoesConfigura ValoresConfigura;
    std::vector<std::string> SemValor;  // value options given without their value
    std::vector<std::string> Desconhecidas;
};

TOpcoes LeOpcoes(int argc, const char* const* argv);

// The usage text printed by --help, exit statuses included.
std::string TextoAjuda();
// The line printed by --version: the program's name, its version and its file version.
std::string TextoVersao();

// Exit statuses of the program. kSaidaSemBanco: the database could not be reached, or another
// monitor holds it; for --status, something the monitor needs is lacking.
inline constexpr int kSaidaOk = 0;          // a clean stop, --help / --version, --status all in place
inline constexpr int kSaidaSemBanco = 1;    // no database (above)
inline constexpr int kSaidaUso = 2;         // an unknown option, or --json without --status
inline constexpr int kSaidaFalhaCiclo = 3;  // the tick of --once failed outside the steps' guards

// True when a window system is reachable: DISPLAY or WAYLAND_DISPLAY is set, or a Qt platform is
// named in QT_QPA_PLATFORM.
bool DisplayDisponivel();

}  // namespace quelvo

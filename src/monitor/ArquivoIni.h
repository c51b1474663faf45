#pragma once
// The settings file beside the program, and the database parameters it holds.

#include <chrono>
#include <string>
#include <string_view>

namespace quelvo {

namespace db {
struct TConnectionParams;
}

inline constexpr const char* kArquivoIni = "arquivo.ini";

struct TParametrosBanco {
    std::string Host, Senha, Login, Porta, Nome;
};

// Empty when arquivo.ini was read, or is not there (its defaults then hold); otherwise the message
// that names the file and why it could not be read: a file the service's user cannot read must not
// quietly send the monitor to the default database.
std::string ErroArquivoIni(const std::string& arquivoIni);

// Reads bd/host, dadosbanco/senha, dadosbanco/login, dadosbanco/porta and bd/nome, in that order,
// with their defaults.
TParametrosBanco LeParametrosBanco(const std::string& arquivoIni);

// [loja] fusohorario: the store's time zone, an IANA name such as "America/Sao_Paulo"; empty when
// the key is missing or empty, and then the host's zone is the store's.
std::string LeFusoHorario(const std::string& arquivoIni);

// How long the monitor waits on the store database ([bd] esperatrava, limitecomando and
// prazoresposta, in seconds). A key missing, empty or not a whole number above zero keeps its
// default; --status shows the values in force.
struct TEsperasBanco {
    // For a lock another session holds: a program of the suite that hangs inside a transaction
    // keeps its row locks until somebody ends it, and the monitor would wait with it. The item is
    // skipped for this pass instead; a few seconds covers any sale the registers are writing.
    std::chrono::seconds Trava{5};
    // The longest any one statement runs on the server: far above what a statement of a due tick
    // takes, below the service watchdog's two minutes.
    std::chrono::seconds Comando{50};
    // The longest wait on this side for the server's reply to one statement: a server whose
    // machine lost power or network answers nothing, and the connection is dropped at this point.
    // Always at least Comando + 2 s, so that a slow statement ends on the server first, as a
    // plain error; the default notices a silent server within a minute.
    std::chrono::seconds Resposta{60};
};
TEsperasBanco LeEsperasBanco(const std::string& arquivoIni);

// The port as a whole number: optional blanks before it, an optional sign, decimal digits;
// anything else raises EConvertError.
int PortaComoInteiro(std::string_view porta);

// Server, password, user, database and then port of `ini` into the connection's parameters, in
// that order: a port that is no whole number raises EConvertError after the others were set.
void AplicaParametrosBanco(const TParametrosBanco& ini, db::TConnectionParams& params);

// The shared connection's parameters from the main connection's: database, port, password, server
// and user (its own client options stay).
void CopiaParametrosBanco(const db::TConnectionParams& principal, db::TConnectionParams& compartilhada);

}  // namespace quelvo

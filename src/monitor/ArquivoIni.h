#pragma once
// The settings file beside the program, and the database parameters it holds.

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

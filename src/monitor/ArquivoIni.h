#pragma once
// The settings file beside the program, and the database parameters it holds.

#include <string>
#include <string_view>

namespace quelvo {

inline constexpr const char* kArquivoIni = "arquivo.ini";

struct TParametrosBanco {
    std::string Host, Senha, Login, Porta, Nome;
};

// Reads bd/host, dadosbanco/senha, dadosbanco/login, dadosbanco/porta and bd/nome, in that order,
// with their defaults.
TParametrosBanco LeParametrosBanco(const std::string& arquivoIni);

// The port as a whole number: optional blanks before it, an optional sign, decimal digits;
// anything else raises EConvertError.
int PortaComoInteiro(std::string_view porta);

}  // namespace quelvo

#pragma once
// The monitor's settings file as the tests write it: the database of a test, its login, and any
// further sections.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/Connection.h"

namespace quelvo::test {

struct TArquivoIni {
    std::string Host, Nome, Login, Senha, Porta;
    std::string ExtraBd;            // further keys of [bd], lines as they are
    std::string Extra;              // further sections, written after the database's as they are
    std::string FimDeLinha = "\n";  // "\r\n": as the suite's Windows programs write it

    // Server, database, user, password and port of the connection parameters.
    static TArquivoIni Do(const db::TConnectionParams& p) {
        TArquivoIni ini;
        ini.Host = p.Server;
        ini.Nome = p.Database;
        ini.Login = p.Username;
        ini.Senha = p.Password;
        ini.Porta = std::to_string(p.Port);
        return ini;
    }

    std::string Texto() const {
        const std::string& n = FimDeLinha;
        return "[bd]" + n + "host=" + Host + n + "nome=" + Nome + n + ExtraBd + "[dadosbanco]" + n +
               "login=" + Login + n + "senha=" + Senha + n + "porta=" + Porta + n + Extra;
    }
    // Writes arquivo.ini into `pasta`.
    void Grava(const std::filesystem::path& pasta) const {
        std::ofstream(pasta / "arquivo.ini", std::ios::binary) << Texto();
    }
};

}  // namespace quelvo::test

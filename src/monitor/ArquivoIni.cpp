#include "monitor/ArquivoIni.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "monitor/IniFile.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/db/Connection.h"

namespace quelvo {
namespace {

// The suite's preset password: only ever the default of dadosbanco/senha, never logged or shown.
constexpr char kSenhaPadrao[] = "K62TRAVONE38";

}  // namespace

std::string ErroArquivoIni(const std::string& arquivoIni) {
    const std::string erro = TIniFile(arquivoIni).ErroLeitura();
    if (erro.empty()) return {};
    return "O arquivo de configurações " + arquivoIni + " existe, mas não pôde ser lido: " + erro + ".";
}

TParametrosBanco LeParametrosBanco(const std::string& arquivoIni) {
    const TIniFile ini(arquivoIni);
    TParametrosBanco p;
    p.Host = ini.ReadString("bd", "host", "127.0.0.1");
    p.Senha = ini.ReadString("dadosbanco", "senha", kSenhaPadrao);
    p.Login = ini.ReadString("dadosbanco", "login", "postgres");
    p.Porta = ini.ReadString("dadosbanco", "porta", "5432");
    p.Nome = ini.ReadString("bd", "nome", "quelvo");
    return p;
}

std::string LeFusoHorario(const std::string& arquivoIni) {
    return Trim(TIniFile(arquivoIni).ReadString("loja", "fusohorario", ""));
}

TEsperasBanco LeEsperasBanco(const std::string& arquivoIni) {
    const TIniFile ini(arquivoIni);
    const auto segundos = [&ini](const char* chave, std::chrono::seconds padrao) {
        try {
            const int valor = PortaComoInteiro(ini.ReadString("bd", chave, ""));
            if (valor > 0) return std::chrono::seconds(valor);
        } catch (const EConvertError&) {
        }
        return padrao;
    };
    TEsperasBanco e;
    e.Trava = segundos("esperatrava", e.Trava);
    e.Comando = segundos("limitecomando", e.Comando);
    e.Resposta = std::max(segundos("prazoresposta", e.Resposta), e.Comando + std::chrono::seconds(2));
    return e;
}

int PortaComoInteiro(std::string_view porta) {
    std::size_t i = 0;
    while (i < porta.size() && (porta[i] == ' ' || porta[i] == '\t')) ++i;
    bool negativo = false;
    if (i < porta.size() && (porta[i] == '+' || porta[i] == '-')) negativo = porta[i++] == '-';
    long long valor = 0;
    const std::size_t inicio = i;
    for (; i < porta.size() && std::isdigit(static_cast<unsigned char>(porta[i])); ++i) {
        valor = valor * 10 + (porta[i] - '0');
        if (valor > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (i == inicio || i != porta.size() || valor > static_cast<long long>(INT_MAX) + (negativo ? 1 : 0))
        throw EConvertError("'" + std::string(porta) + "' is not a valid integer value");
    return static_cast<int>(negativo ? -valor : valor);
}

void AplicaParametrosBanco(const TParametrosBanco& ini, db::TConnectionParams& params) {
    params.Server = ini.Host;
    params.Password = ini.Senha;
    params.Username = ini.Login;
    params.Database = ini.Nome;
    params.Port = PortaComoInteiro(ini.Porta);
}

void CopiaParametrosBanco(const db::TConnectionParams& principal, db::TConnectionParams& compartilhada) {
    compartilhada.Database = principal.Database;
    compartilhada.Port = principal.Port;
    compartilhada.Password = principal.Password;
    compartilhada.Server = principal.Server;
    compartilhada.Username = principal.Username;
}

}  // namespace quelvo

#include "monitor/Opcoes.h"

#include <cstdlib>
#include <string_view>

#include "platform/Versao.h"

namespace quelvo {
namespace {

bool Definida(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

TOpcoes LeOpcoes(int argc, const char* const* argv) {
    TOpcoes o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--headless") {
            o.Headless = true;
        } else if (arg == "--assume-yes") {
            o.AssumeYes = true;
        } else if (arg == "--once") {
            o.Once = true;
        } else if (arg == "--help" || arg == "-h") {
            o.Ajuda = true;
        } else if (arg == "--version" || arg == "-V") {
            o.Versao = true;
        } else {
            o.Desconhecidas.emplace_back(arg);
        }
    }
    return o;
}

std::string TextoAjuda() {
    return "Uso: QuelvoMonitorScanntech [--headless] [--assume-yes] [--once] [--help] [--version]\n"
           "  --headless    roda como serviço, sem janelas (também quando não há display)\n"
           "  --assume-yes  sem janelas, responde \"sim\" às perguntas (senão \"não\")\n"
           "  --once        conecta, executa um ciclo e termina\n"
           "  --help        mostra este texto\n"
           "  --version     mostra a versão\n"
           "O banco de dados vem de arquivo.ini, na pasta do programa.\n"
           "Saída: 0 parada normal; 1 sem conexão com o banco de dados, ou outro monitor já\n"
           "trabalha com ele; 2 opção desconhecida; 3 o ciclo de --once falhou.\n";
}

std::string TextoVersao() {
    return std::string(QUELVO_NOME_PROGRAMA) + " " + QUELVO_VERSAO + " (" + QUELVO_VERSAO_ARQUIVO + ")\n";
}

bool DisplayDisponivel() {
    return Definida("DISPLAY") || Definida("WAYLAND_DISPLAY") || Definida("QT_QPA_PLATFORM");
}

}  // namespace quelvo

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

namespace {

std::optional<std::string>* CampoConfigura(TOpcoesConfigura& c, std::string_view nome) {
    if (nome == "--bd-host") return &c.Host;
    if (nome == "--bd-nome") return &c.Nome;
    if (nome == "--bd-login") return &c.Login;
    if (nome == "--bd-porta") return &c.Porta;
    if (nome == "--bd-senha-arquivo") return &c.SenhaArquivo;
    if (nome == "--fuso") return &c.Fuso;
    return nullptr;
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
        } else if (arg == "--status") {
            o.Status = true;
        } else if (arg == "--json") {
            o.Json = true;
        } else if (arg == "--configura") {
            o.Configura = true;
        } else if (arg == "--cria-indices") {
            o.ValoresConfigura.CriaIndices = true;
        } else if (std::optional<std::string>* campo =
                       CampoConfigura(o.ValoresConfigura, arg.substr(0, arg.find('=')))) {
            if (const std::size_t igual = arg.find('='); igual != std::string_view::npos)
                *campo = std::string(arg.substr(igual + 1));
            else if (i + 1 < argc)
                *campo = argv[++i];
            else
                o.SemValor.emplace_back(arg);
        } else {
            o.Desconhecidas.emplace_back(arg);
        }
    }
    return o;
}

std::string TextoAjuda() {
    return "Uso: QuelvoMonitorScanntech [--headless] [--assume-yes] [--once] [--help] [--version]\n"
           "       QuelvoMonitorScanntech --status [--json]\n"
           "       QuelvoMonitorScanntech --configura [--bd-host H] [--bd-nome N] [--bd-login L] [--bd-porta "
           "P]\n"
           "                              [--bd-senha-arquivo ARQUIVO|-] [--fuso ZONA] [--cria-indices]\n"
           "  --headless    roda como serviço, sem janelas (também quando não há display)\n"
           "  --assume-yes  responde \"sim\" às perguntas (senão \"não\"); com janelas, os avisos\n"
           "                vão para a saída de erros em vez de esperar pelo Esc\n"
           "  --once        conecta, executa um ciclo e termina\n"
           "  --help        mostra este texto\n"
           "  --version     mostra a versão\n"
           "  --status      mostra a situação do monitor sem alterar nada (--json: em JSON)\n"
           "  --configura   grava arquivo.ini com os valores dados (os demais ficam como estão), depois\n"
           "                de conferir a conexão com o banco, e mostra a situação; a senha vem da\n"
           "                primeira linha de um arquivo (\"-\": da entrada padrão), nunca da linha de "
           "comando\n"
           "O banco de dados vem de arquivo.ini, na pasta do programa.\n"
           "Saída: 0 parada normal; 1 sem conexão com o banco de dados, ou outro monitor já\n"
           "trabalha com ele; 2 opção desconhecida ou --json sem --status; 3 o ciclo de --once falhou.\n"
           "--status sai com 0 quando está tudo pronto para trabalhar e 1 quando falta algo.\n"
           "--configura sai com 0 quando a loja está pronta, 2 com um valor inválido e 1 quando o banco\n"
           "recusa a conexão ou ainda falta algo.\n";
}

std::string TextoVersao() {
    return std::string(QUELVO_NOME_PROGRAMA) + " " + QUELVO_VERSAO + " (" + QUELVO_VERSAO_ARQUIVO + ")\n";
}

bool DisplayDisponivel() {
    return Definida("DISPLAY") || Definida("WAYLAND_DISPLAY") || Definida("QT_QPA_PLATFORM");
}

}  // namespace quelvo

#include "common/uFuncoesUteis.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Text.h"
#include "platform/db/Query.h"
#include "platform/sys/File.h"
#include "platform/sys/ProgramFolder.h"

namespace quelvo {
namespace {

// The rule of dashes that opens and closes each entry of the file log.
constexpr std::size_t kLarguraRegua = 70;

std::string ReplaceAll(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string FolderOf(const std::string& programPath) {
    std::string folder = std::filesystem::path(programPath).parent_path().string();
    if (!folder.empty() && folder.back() != std::filesystem::path::preferred_separator)
        folder += std::filesystem::path::preferred_separator;
    return folder;
}

std::string LogPathOf(const std::string& programPath) {
    return std::filesystem::path(programPath).replace_extension(".log").string();
}

// A statement longer than this is cut in the log: its beginning tells support which one it was.
constexpr int kComandoMaximo = 4000;

// The detail lines of a failure: each under the message's column, a label, and the text's own
// lines one under the other.
void AppendDetalhes(std::string& entry, const TFalha& falha, std::string_view crlf) {
    const std::string margem(14, ' ');
    for (const auto& [rotulo, valor] : falha.Detalhes) {
        const std::string texto = TrimRight(valor);  // no blank lines at the end of the entry
        std::string label = rotulo;
        label.resize(std::max<std::size_t>(label.size(), 9), ' ');
        entry.append(margem).append(label).append(": ");
        const std::string continuacao(margem.size() + label.size() + 2, ' ');
        std::size_t begin = 0;
        while (true) {
            const std::size_t end = texto.find_first_of("\r\n", begin);
            entry.append(texto, begin, end == std::string::npos ? std::string::npos : end - begin)
                .append(crlf);
            if (end == std::string::npos) break;
            begin = end + (texto.compare(end, 2, "\r\n") == 0 ? 2 : 1);
            entry.append(continuacao);
        }
    }
}

}  // namespace

std::string EscapaTextoSQL(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\'')
            out += ' ';
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string NormalizaHora(std::string_view text) {
    return NormalizaHora(text, TSystemClock());
}

std::string NormalizaHora(std::string_view text, const IClock& clock) {
    if (text.empty() || text == "  :  :  " || text == "  :  ") return FormatTime(clock.Now());
    if (Utf8Length(text) == 5) return std::string(text) + ":59";
    return std::string(text);
}

bool ExibeAlerta(IUserInterface& ui, std::string_view mensagem, TTipoAlerta tipo,
                 std::string_view captionConfirmar, std::string_view captionCancelar) {
    return ui.ExibeAlerta(mensagem, tipo, captionConfirmar, captionCancelar);
}

void ExibeCarregando(IUserInterface& ui, bool fechar) {
    ui.ExibeCarregando(fechar);
}

void AtualizaCarregando(IUserInterface& ui, std::string_view texto) {
    ui.AtualizaCarregando(texto);
}

TFalha::TFalha(std::string mensagem) : Mensagem(std::move(mensagem)) {}

TFalha::TFalha(const std::exception& erro) : Mensagem(erro.what()) {
    const auto* banco = dynamic_cast<const db::EDatabaseError*>(&erro);
    if (!banco) return;
    if (!banco->SqlState().empty()) Detalhes.emplace_back("SQLSTATE", banco->SqlState());
    if (!banco->Detail().empty()) Detalhes.emplace_back("Detalhe", banco->Detail());
    if (!banco->Hint().empty()) Detalhes.emplace_back("Dica", banco->Hint());
    if (!banco->Statement().empty()) {
        const std::size_t tamanho = Utf8Length(banco->Statement());
        std::string comando = CopiaInicio(banco->Statement(), kComandoMaximo);
        if (tamanho > static_cast<std::size_t>(kComandoMaximo))
            comando += " ... (" + std::to_string(tamanho) + " caracteres)";
        Detalhes.emplace_back("Comando", std::move(comando));
    }
}

std::string LinhaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                         std::string_view erro, const TFalha* falha) {
    std::string linha = "ERRO ";
    bool primeira = true;
    for (std::string_view parte : {modulo, nomeTabela, funcao}) {
        if (parte.empty()) continue;
        if (!primeira) linha += '/';
        linha.append(parte);
        primeira = false;
    }
    linha.append(": ").append(erro);
    if (falha)
        for (const auto& [rotulo, texto] : falha->Detalhes)
            linha.append(" | ").append(rotulo).append(": ").append(texto);
    // A CR LF pair, or any line break, becomes one blank.
    std::string uma;
    uma.reserve(linha.size());
    for (std::size_t i = 0; i < linha.size(); ++i) {
        if (linha[i] == '\r' && i + 1 < linha.size() && linha[i + 1] == '\n') continue;
        uma += (linha[i] == '\r' || linha[i] == '\n') ? ' ' : linha[i];
    }
    return uma;
}

TFileLog::TFileLog(const IClock& clock, IUserInterface& ui) : TFileLog(ProgramPath(), clock, ui) {}

TFileLog::TFileLog(std::string programPath, const IClock& clock, IUserInterface& ui)
    : FProgramFolder(FolderOf(programPath)), FLogPath(LogPathOf(programPath)), FClock(clock), FUI(ui) {}

void TFileLog::GravaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                            std::string_view erro, bool mostrarAlerta) {
    Grava(modulo, nomeTabela, funcao, erro, nullptr, mostrarAlerta);
}

void TFileLog::GravaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                            const TFalha& falha, bool mostrarAlerta) {
    Grava(modulo, nomeTabela, funcao, falha.Mensagem, &falha, mostrarAlerta);
}

void TFileLog::GravaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                            const std::exception& erro, bool mostrarAlerta) {
    const TFalha falha(erro);
    Grava(modulo, nomeTabela, funcao, falha.Mensagem, &falha, mostrarAlerta);
}

void TFileLog::Grava(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                     std::string_view erro, const TFalha* falha, bool mostrarAlerta) {
    if (FEspelho) {
        try {
            FEspelho(LinhaLogErro(modulo, nomeTabela, funcao, erro, falha));
        } catch (...) {
            // The mirror is a convenience; the file is the record.
        }
    }
    GravaArquivo(modulo, nomeTabela, funcao, erro, falha);
    if (mostrarAlerta) FUI.ExibeAlerta(erro, TTipoAlerta::TAPressioneESC, {}, {});
}

void TFileLog::GravaArquivo(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                            std::string_view erro, const TFalha* falha) noexcept {
    try {
        EscreveEntrada(modulo, nomeTabela, funcao, erro, falha);
        FErroGravacao.clear();
        return;
    } catch (const std::exception& e) {
        try {
            FErroGravacao = e.what();
        } catch (...) {
        }
    } catch (...) {
    }
    ++FEntradasNaoGravadas;
    try {
        // A mirror already put the entry on standard error.
        if (!FEspelho) std::cerr << LinhaLogErro(modulo, nomeTabela, funcao, erro, falha) << '\n';
        std::cerr << "O log de falhas " << FLogPath << " não pôde ser gravado: " << FErroGravacao
                  << std::endl;
    } catch (...) {
        // Nowhere left to tell it.
    }
}

void TFileLog::EscreveEntrada(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                              std::string_view erro, const TFalha* falha) {
    const std::string logFolder = FProgramFolder + "LOG";
    std::error_code ignored;
    std::filesystem::create_directories(logFolder, ignored);

    const std::string stamp = ReplaceAll(
        ReplaceAll(ReplaceAll(FormatDateTimeRegional(FClock.Now()), '/', '-'), ' ', '_'), ':', '-');
    const std::string rule(kLarguraRegua, '-');
    const std::string_view crlf = "\r\n";
    std::string entry;
    entry.append(rule).append(crlf);
    entry.append("Data / Hora : ").append(FormatDateTimeRegional(FClock.Now())).append(crlf);
    entry.append("Modulo      : ").append(modulo).append(crlf);
    entry.append("Tabela      : ").append(nomeTabela).append(crlf);
    entry.append("Função      : ").append(funcao).append(crlf);
    entry.append("Foto        : ")
        .append(logFolder)
        .append(1, std::filesystem::path::preferred_separator)
        .append(modulo)
        .append("_")
        .append(stamp)
        .append(".bmp")
        .append(crlf);
    entry.append("Erro        : ").append(erro).append(crlf);
    if (falha) AppendDetalhes(entry, *falha, crlf);
    entry.append(rule).append(crlf);
    AppendToFile(FLogPath, entry, "the log file");
}

// Each entry is framed by two rules of dashes (GravaLogErro's); they are taken from the end
// backwards.
std::vector<std::vector<std::string>> UltimasEntradasLog(const std::string& caminho, std::size_t quantidade) {
    constexpr std::streamoff kFimLido = 1024 * 1024;
    std::vector<std::vector<std::string>> entradas;
    // Only a plain file has an end to read back from: a device in its place (a full disk's stand-in
    // reads as zeros without end) has no entries.
    std::error_code erro;
    if (!std::filesystem::is_regular_file(caminho, erro)) return entradas;
    std::ifstream arquivo(caminho, std::ios::binary | std::ios::ate);
    if (!arquivo) return entradas;
    const std::streamoff tamanho = arquivo.tellg();
    const std::streamoff inicio = tamanho > kFimLido ? tamanho - kFimLido : 0;
    arquivo.seekg(inicio);
    // What was there when the report looked: a log that grows meanwhile is not followed.
    std::string fim(static_cast<std::size_t>(tamanho - inicio), '\0');
    arquivo.read(fim.data(), static_cast<std::streamsize>(fim.size()));
    fim.resize(static_cast<std::size_t>(arquivo.gcount()));
    std::istringstream lido(fim);
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(lido, linha);) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        linhas.push_back(std::move(linha));
    }
    // The first line read may be the end of a line cut by the seek.
    if (inicio > 0 && !linhas.empty()) linhas.erase(linhas.begin());

    const std::string regua(kLarguraRegua, '-');
    std::vector<std::string> atual;
    bool dentro = false;
    for (auto it = linhas.rbegin(); it != linhas.rend() && entradas.size() < quantidade; ++it) {
        if (*it == regua) {
            if (dentro) entradas.emplace_back(atual.rbegin(), atual.rend());
            atual.clear();
            dentro = !dentro;
        } else if (dentro) {
            atual.push_back(*it);
        }
    }
    // Oldest first.
    std::reverse(entradas.begin(), entradas.end());
    return entradas;
}

}  // namespace quelvo

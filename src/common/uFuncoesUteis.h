#pragma once
// Shared helpers: the failure log file, the alert and loading window calls, text clean-up for SQL
// values, a sale's time text.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/sys/Clock.h"
#include "platform/ui/UserInterface.h"

namespace quelvo {

// Every apostrophe becomes a blank, then every backslash is doubled.
std::string EscapaTextoSQL(std::string_view text);

// A sale's time text: an empty time ("", "  :  :  ", "  :  ") gives the current time hh:nn:ss,
// a 5-character hh:nn gets ":59", anything else is returned unchanged.
std::string NormalizaHora(std::string_view text);
std::string NormalizaHora(std::string_view text, const IClock& clock);

// Alert and loading window calls, through the program's user interface.
bool ExibeAlerta(IUserInterface& ui, std::string_view mensagem, TTipoAlerta tipo,
                 std::string_view captionConfirmar = {}, std::string_view captionCancelar = {});
void ExibeCarregando(IUserInterface& ui, bool fechar);
void AtualizaCarregando(IUserInterface& ui, std::string_view texto);

// A caught failure as the file log writes it: its message and, for a database failure, what
// support needs beside it (SQLSTATE, the server's detail and hint, the statement).
struct TFalha {
    explicit TFalha(std::string mensagem);
    explicit TFalha(const std::exception& erro);

    std::string Mensagem;
    std::vector<std::pair<std::string, std::string>> Detalhes;  // label and text, in writing order
};

// A file-log entry as one line of text, for a journal that keeps lines: "ERRO" and the non-empty
// parts of module/table/function, then the message and each detail after " | ". Line breaks
// inside become blanks.
std::string LinhaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                         std::string_view erro, const TFalha* falha);

// The program's failure log: a text file beside the program named after it with the extension
// ".log", to which every caught failure adds one entry. One instance is made at start-up and
// handed to every class that logs.
class TFileLog {
public:
    // Logs beside the running executable.
    TFileLog(const IClock& clock, IUserInterface& ui);
    // Logs beside `programPath`, as if that were the program.
    TFileLog(std::string programPath, const IClock& clock, IUserInterface& ui);

    // The log file: the program path with its extension replaced by ".log".
    const std::string& LogPath() const { return FLogPath; }

    // Appends one eight-line entry and, when mostrarAlerta, then shows `erro` in a TAPressioneESC
    // alert. Best effort: the file is the record of failures, and a failure to write it (a full
    // disk, a file another program holds) must not become one more failure of the work it reports
    // on. An entry the file cannot take goes to standard error with why (the service's journal
    // keeps it), ErroGravacao keeps why, and nothing is raised.
    void GravaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                      std::string_view erro, bool mostrarAlerta);
    // The same entry for a caught failure: its message is `Erro`, and its details follow on lines
    // of their own, indented under the message. The alert shows the message alone.
    void GravaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                      const TFalha& falha, bool mostrarAlerta);
    void GravaLogErro(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                      const std::exception& erro, bool mostrarAlerta);

    // Why the last entry could not be written to the file; empty once one was.
    const std::string& ErroGravacao() const { return FErroGravacao; }
    // Entries the file could not take since this log was made.
    int EntradasNaoGravadas() const { return FEntradasNaoGravadas; }

    // Also hands every entry, as LinhaLogErro makes it, to `espelho` (before the file is written,
    // so it is seen even when the file cannot be). Empty: the file only.
    void SetEspelho(std::function<void(const std::string& linha)> espelho) { FEspelho = std::move(espelho); }
    bool TemEspelho() const { return static_cast<bool>(FEspelho); }

private:
    void Grava(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
               std::string_view erro, const TFalha* falha, bool mostrarAlerta);
    void GravaArquivo(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                      std::string_view erro, const TFalha* falha) noexcept;
    void EscreveEntrada(std::string_view modulo, std::string_view nomeTabela, std::string_view funcao,
                        std::string_view erro, const TFalha* falha);

    std::string FProgramFolder;  // ends with the path separator
    std::string FLogPath;
    const IClock& FClock;
    IUserInterface& FUI;
    std::function<void(const std::string&)> FEspelho;
    std::string FErroGravacao;
    int FEntradasNaoGravadas = 0;
};

// The last `quantidade` entries of the file log at `caminho`, oldest first, each as its lines
// without the two rules that frame it. Only the log's end is read: it is never cut short.
std::vector<std::vector<std::string>> UltimasEntradasLog(const std::string& caminho, std::size_t quantidade);

}  // namespace quelvo

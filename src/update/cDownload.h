#pragma once
// The download of the updater package: the contract every downloader keeps, the pieces of it that
// do not depend on how the transfer runs (the file's name from its address, the speed shown), and
// a downloader that runs the whole transfer on the calling thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace quelvo {

// An address whose file name is no plain name of a file in the destination folder.
class EArgumentError : public Exception {
public:
    using Exception::Exception;
};

using TEvendoIniciaDownload = std::function<void(const std::string& NomeArquivo, int32_t TamanhoTotal)>;
// Velocidade in KB per second (average since the start), Progresso in bytes received so far.
using TEvendoRecebeDados =
    std::function<void(const std::string& NomeArquivo, int32_t Velocidade, int64_t Progresso)>;
using TEvendoFinalDownload =
    std::function<void(bool Cancelado, bool Sucesso, const std::string& ArquivoBaixado)>;

// One download at a time into the program's folder. Events are delivered on the thread that
// owns the downloader: OnIniciaDownload once per Baixar before any data, OnRecebeDados while data
// arrives, OnTerminarDownload at most once per Baixar (not at all when the transfer broke off).
// OnTerminarDownload gets Sucesso true and the file's full path only for a status of 200; for
// another status the body stays in the file and ArquivoBaixado is empty. A transfer that breaks
// off (connection lost, body cut short, Stop) gives no end event.
class iDownload {
public:
    virtual ~iDownload() = default;

    // Raises EArgumentError, before anything is written, when the address gives no plain file
    // name; raises the transport's error when the existing file cannot be removed, the HEAD
    // request gets no answer or the file cannot be created. No end event follows a raise.
    virtual void Baixar(const std::string& url) = 0;
    // Cancels a running transfer; meant for the time between Baixar and the end event.
    virtual void Stop() = 0;

    // The length the HEAD answer announced for the last Baixar, in full; -1 when it gave none.
    virtual int64_t TamanhoAnunciado() const = 0;

    // Optional sub-folder under the program's folder (not trimmed when appended).
    std::string PastaDownload;
    TEvendoIniciaDownload OnIniciaDownload;
    TEvendoRecebeDados OnRecebeDados;
    TEvendoFinalDownload OnTerminarDownload;
};

// The file name an address names: the text after its last "/", unless a "?" comes before that
// "/" (or there is no "/"), in which case the text after the "?"; the whole address when it has
// neither. ".../files/pacote.zip" gives "pacote.zip", ".../get?file=a/b.zip" gives "file=a/b.zip".
std::string NomeArquivoDoEndereco(std::string_view url);

// Whether `nome` can only name a file directly inside a folder: not empty, not "." or "..", no
// "/" or "\", no ":" (a drive on Windows) and none of the characters no path may hold (control
// characters, < > | ").
bool NomeArquivoSimples(std::string_view nome);

// The average speed in KB per second of `bytes` received `elapsedMs` milliseconds after the
// start; none when no time has passed yet (that block is not reported).
std::optional<int32_t> VelocidadeKBs(int64_t bytes, uint32_t elapsedMs);

// The speed as the status window writes it: "Velocidade: 512 KB/s".
std::string TextoVelocidade(int32_t velocidade);

// The destination folder: `pastaPrograma` with a "/" when it lacks one, then `pastaDownload` when
// it is not blank.
std::string PastaDestino(const std::string& pastaPrograma, const std::string& pastaDownload);

// A downloader that runs Baixar to its end before returning, its events on the calling thread.
// A transfer that breaks off raises its failure from Baixar, after the partial file is closed.
class TCDownloadSincrono final : public iDownload {
public:
    // `pastaPrograma`: the folder downloads land in (the program's folder).
    explicit TCDownloadSincrono(std::string pastaPrograma);

    void Baixar(const std::string& url) override;
    // Asked from an event handler, it ends the transfer after the current block.
    void Stop() override { FParar = true; }
    int64_t TamanhoAnunciado() const override { return FTamanhoAnunciado; }

private:
    std::string FPastaPrograma;
    std::string FNomeArquivo;
    std::string LFileName;
    int64_t FTamanhoAnunciado = -1;
    bool FParar = false;
};

}  // namespace quelvo

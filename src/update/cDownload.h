#pragma once
// The download of the updater package: the contract every downloader keeps, the pieces of it that
// do not depend on how the transfer runs (the file's name from its address, the speed shown), the
// downloader of the program (the body fetched on a worker thread, its events on the main thread)
// and one that runs the whole transfer on the calling thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Exception.h"
#include "platform/ui/Despachante.h"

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
// A transfer that broke off after Baixar returned; Erro says why.
using TEvendoFalhaDownload = std::function<void(bool Cancelado, const std::string& Erro)>;

// The file every download is written to, inside the destination folder. The name is the
// program's own: an address ending in "arquivo.ini" or in the program's name must not be able to
// replace that file. The address's file name is only shown (NomeArquivo of the events).
inline constexpr char kArquivoDownload[] = ".atualizacao-baixada";

// One download at a time into the program's folder, to the file kArquivoDownload. Events are
// delivered on the thread that owns the downloader: OnIniciaDownload once per Baixar before any
// data, OnRecebeDados while data arrives, OnTerminarDownload at most once per Baixar (not at all
// when the transfer broke off). OnTerminarDownload gets Sucesso true and the file's full path only
// for a status of 200; for another status the body stays in the file and ArquivoBaixado is empty.
// A transfer that breaks off (connection lost, body cut short, Stop) gives no end event and its
// partial file is removed; when that happens after Baixar returned, OnFalhaDownload says so
// instead, so the caller knows the downloader is idle again.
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
    TEvendoFalhaDownload OnFalhaDownload;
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

// How far a download is, in whole percent of `total`; none when the total is not known.
std::optional<int> PercentualDownload(int64_t progresso, int64_t total);

// The progress as the tray icon's tooltip and the service's log lines show it:
// "Baixando atualização: 40%".
std::string TextoBaixando(int percentual);

// The destination folder: `pastaPrograma` with a "/" when it lacks one, then `pastaDownload` when
// it is not blank.
std::string PastaDestino(const std::string& pastaPrograma, const std::string& pastaDownload);

// The program's downloader. Baixar runs the HEAD request and creates the file on the calling (main)
// thread, then fetches the body on a worker thread and returns. Progress is queued to the main
// thread through the dispatcher; the end event is run there while the worker waits for it, so the
// end's handler runs on the main thread before the worker is done. All events run on the main
// thread, and none runs after the downloader is gone.
class TCDownload final : public iDownload {
public:
    // `pastaPrograma`: the folder downloads land in. The dispatcher outlives the downloader.
    TCDownload(std::string pastaPrograma, IDespachante& despachante);
    // Cancels a running transfer and waits for its worker; events still queued are dropped.
    ~TCDownload() override;
    TCDownload(const TCDownload&) = delete;
    TCDownload& operator=(const TCDownload&) = delete;

    // Raises, as iDownload says, and also while an earlier transfer has not ended yet.
    void Baixar(const std::string& url) override;
    void Stop() override;
    int64_t TamanhoAnunciado() const override { return FTamanhoAnunciado; }
    // From Baixar's return until its end or failure event has run.
    bool Transferindo() const { return FTransferindo; }

private:
    struct TEstado;
    void Transfere(std::string url, int fd, std::chrono::steady_clock::time_point inicio);

    std::string FPastaPrograma;
    IDespachante& FDespachante;
    std::shared_ptr<TEstado> FEstado;
    std::string FNomeArquivo;
    std::string LFileName;
    int64_t FTamanhoAnunciado = -1;
    bool FTransferindo = false;
    std::thread FWorker;
};

// A downloader that runs Baixar to its end before returning, its events on the calling thread.
// A transfer that breaks off raises its failure from Baixar, after the partial file is removed.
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

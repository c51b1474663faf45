#include "update/cDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include "platform/Text.h"
#include "platform/http/Download.h"

namespace quelvo {

std::string NomeArquivoDoEndereco(std::string_view url) {
    const std::size_t barra = url.rfind('/');
    const std::size_t interrogacao = url.find('?');
    std::size_t posicao = barra;
    if (interrogacao != std::string_view::npos && (barra == std::string_view::npos || interrogacao < barra))
        posicao = interrogacao;
    if (posicao == std::string_view::npos) return std::string(url);
    return std::string(url.substr(posicao + 1));
}

bool NomeArquivoSimples(std::string_view nome) {
    if (nome.empty() || nome == "." || nome == "..") return false;
    for (const char c : nome) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '<':
            case '>':
            case '|':
            case '"':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::optional<int32_t> VelocidadeKBs(int64_t bytes, uint32_t elapsedMs) {
    if (elapsedMs == 0) return std::nullopt;
    const auto porSegundo = static_cast<int32_t>(bytes * 1000 / elapsedMs);
    return porSegundo / 1024;
}

std::string TextoVelocidade(int32_t velocidade) {
    return "Velocidade: " + std::to_string(velocidade) + " KB/s";
}

std::optional<int> PercentualDownload(int64_t progresso, int64_t total) {
    if (total <= 0) return std::nullopt;
    const int64_t limitado = std::clamp<int64_t>(progresso, 0, total);
    return static_cast<int>(limitado * 100 / total);
}

std::string TextoBaixando(int percentual) {
    return "Baixando atualização: " + std::to_string(percentual) + "%";
}

std::string PastaDestino(const std::string& pastaPrograma, const std::string& pastaDownload) {
    std::string pasta = pastaPrograma;
    if (pasta.empty() || pasta.back() != '/') pasta += '/';
    if (!Trim(pastaDownload).empty()) pasta += pastaDownload;
    return pasta;
}

namespace {

// Where a download goes: the program's own file name inside the destination folder, which is
// created when missing; an older file of that name is removed. The address's name is kept for the
// events.
struct TDestino {
    std::string Nome;
    std::string Caminho;
};

TDestino PreparaDestino(const std::string& url, const std::string& pastaPrograma,
                        const std::string& pastaDownload) {
    TDestino destino;
    destino.Nome = NomeArquivoDoEndereco(url);
    // An address that names no plain file is a mistake or worse: nothing is fetched from it.
    if (!NomeArquivoSimples(destino.Nome))
        throw EArgumentError("the address " + url + " names no plain file name ('" + destino.Nome + "')");
    const std::string pasta = PastaDestino(pastaPrograma, pastaDownload);
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    destino.Caminho = (std::filesystem::path(pasta) / kArquivoDownload).string();
    if (::unlink(destino.Caminho.c_str()) != 0 && errno != ENOENT)
        throw Exception("cannot remove " + destino.Caminho + ": " + std::strerror(errno));
    return destino;
}

int CriaArquivo(const std::string& caminho) {
    const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw EInOutError("cannot create " + caminho + ": " + std::strerror(errno));
    return fd;
}

uint32_t DecorridoMs(std::chrono::steady_clock::time_point inicio) {
    const auto decorrido =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    return static_cast<uint32_t>(decorrido.count());
}

const http::TDownloadOptions& OpcoesPadrao() {
    static const http::TDownloadOptions opcoes{{{"Cache-Control", "no-cache"}}};
    return opcoes;
}

}  // namespace

struct TCDownload::TEstado {
    std::atomic<bool> Cancelar{false};
    std::mutex Mutex;
    std::condition_variable Cv;
    bool Abandonado = false;  // the downloader is gone: no event runs, no worker waits

    bool Vivo() {
        const std::lock_guard<std::mutex> trava(Mutex);
        return !Abandonado;
    }
};

TCDownload::TCDownload(std::string pastaPrograma, IDespachante& despachante)
    : FPastaPrograma(std::move(pastaPrograma)),
      FDespachante(despachante),
      FEstado(std::make_shared<TEstado>()) {}

TCDownload::~TCDownload() {
    FEstado->Cancelar = true;
    {
        const std::lock_guard<std::mutex> trava(FEstado->Mutex);
        FEstado->Abandonado = true;
    }
    FEstado->Cv.notify_all();
    if (FWorker.joinable()) FWorker.join();
}

void TCDownload::Stop() {
    FEstado->Cancelar = true;
}

void TCDownload::Baixar(const std::string& url) {
    if (FTransferindo) throw Exception("a download is still running; the next one starts after its end");
    if (FWorker.joinable()) FWorker.join();
    FEstado->Cancelar = false;
    FTamanhoAnunciado = -1;
    const TDestino destino = PreparaDestino(url, FPastaPrograma, PastaDownload);
    FNomeArquivo = destino.Nome;
    LFileName = destino.Caminho;

    FTamanhoAnunciado = http::ContentLength(url, OpcoesPadrao());
    if (OnIniciaDownload) OnIniciaDownload(FNomeArquivo, static_cast<int32_t>(FTamanhoAnunciado));

    const int fd = CriaArquivo(LFileName);
    const auto inicio = std::chrono::steady_clock::now();
    FTransferindo = true;
    try {
        FWorker = std::thread(&TCDownload::Transfere, this, url, fd, inicio);
    } catch (...) {
        FTransferindo = false;
        ::close(fd);
        throw;
    }
}

void TCDownload::Transfere(std::string url, int fd, std::chrono::steady_clock::time_point inicio) {
    // What the worker reads was stored by Baixar before the worker started.
    const std::shared_ptr<TEstado> estado = FEstado;
    const std::string nome = FNomeArquivo;
    const std::string arquivo = LFileName;
    http::TDownloadOptions opcoes = OpcoesPadrao();
    opcoes.Cancel = &estado->Cancelar;

    int status = 0;
    std::optional<std::string> falha;
    bool cancelado = false;
    try {
        status = http::DownloadTo(url, fd, opcoes, [&](int64_t recebidos) {
            // The average since the start; a block before the clock moved on is not reported.
            if (const auto velocidade = VelocidadeKBs(recebidos, DecorridoMs(inicio))) {
                FDespachante.Posta([this, estado, nome, v = *velocidade, recebidos] {
                    if (estado->Vivo() && OnRecebeDados) OnRecebeDados(nome, v, recebidos);
                });
            }
            return true;
        });
    } catch (const http::ERequestError& e) {
        falha = e.what();
        cancelado = http::IsCancelled(e);
    } catch (const std::exception& e) {
        falha = e.what();
    }
    ::close(fd);

    if (falha) {
        // Nothing of a broken transfer may be taken for a package. There is no end event, only
        // word that the transfer is over.
        ::unlink(arquivo.c_str());
        FDespachante.Posta([this, estado, cancelado, erro = *falha] {
            if (!estado->Vivo()) return;
            FTransferindo = false;
            if (OnFalhaDownload) OnFalhaDownload(cancelado, erro);
        });
        return;
    }

    // The end runs on the main thread while this thread waits, so everything that follows a
    // download happens there.
    // Wakes the worker once the task that carries the end is gone, whether it ran or was dropped
    // by a dispatcher that went away.
    struct TAvisoFim {
        std::shared_ptr<TEstado> Estado;
        std::shared_ptr<bool> Feito;
        ~TAvisoFim() {
            {
                const std::lock_guard<std::mutex> trava(Estado->Mutex);
                *Feito = true;
            }
            Estado->Cv.notify_all();
        }
    };
    auto feito = std::make_shared<bool>(false);
    {
        std::shared_ptr<TAvisoFim> aviso(new TAvisoFim{estado, feito});
        FDespachante.Posta([this, aviso, status, arquivo] {
            if (!aviso->Estado->Vivo()) return;
            const bool sucesso = status == 200;
            // Still transferring while the handler runs: a Baixar from inside it must not wait for
            // this worker, which waits for the handler. A cancelled request never gets here.
            try {
                if (OnTerminarDownload) OnTerminarDownload(false, sucesso, sucesso ? arquivo : std::string());
            } catch (...) {
                FTransferindo = false;
                throw;
            }
            FTransferindo = false;
        });
    }
    std::unique_lock<std::mutex> trava(estado->Mutex);
    estado->Cv.wait(trava, [&] { return *feito || estado->Abandonado; });
}

TCDownloadSincrono::TCDownloadSincrono(std::string pastaPrograma)
    : FPastaPrograma(std::move(pastaPrograma)) {}

void TCDownloadSincrono::Baixar(const std::string& url) {
    using Clock = std::chrono::steady_clock;
    FParar = false;
    FTamanhoAnunciado = -1;
    const TDestino destino = PreparaDestino(url, FPastaPrograma, PastaDownload);
    FNomeArquivo = destino.Nome;
    LFileName = destino.Caminho;

    FTamanhoAnunciado = http::ContentLength(url, OpcoesPadrao());
    if (OnIniciaDownload) OnIniciaDownload(FNomeArquivo, static_cast<int32_t>(FTamanhoAnunciado));

    const int fd = CriaArquivo(LFileName);
    const Clock::time_point inicio = Clock::now();
    int status = 0;
    try {
        status = http::DownloadTo(url, fd, OpcoesPadrao(), [&](int64_t recebidos) {
            if (const auto velocidade = VelocidadeKBs(recebidos, DecorridoMs(inicio));
                velocidade && OnRecebeDados)
                OnRecebeDados(FNomeArquivo, *velocidade, recebidos);
            return !FParar;
        });
    } catch (...) {
        // A transfer that broke off ends without an end event, and nothing of it stays.
        ::close(fd);
        ::unlink(LFileName.c_str());
        throw;
    }
    ::close(fd);
    if (OnTerminarDownload)
        OnTerminarDownload(false, status == 200, status == 200 ? LFileName : std::string());
}

}  // namespace quelvo

#include "update/cDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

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

std::string PastaDestino(const std::string& pastaPrograma, const std::string& pastaDownload) {
    std::string pasta = pastaPrograma;
    if (pasta.empty() || pasta.back() != '/') pasta += '/';
    if (!Trim(pastaDownload).empty()) pasta += pastaDownload;
    return pasta;
}

TCDownloadSincrono::TCDownloadSincrono(std::string pastaPrograma)
    : FPastaPrograma(std::move(pastaPrograma)) {}

void TCDownloadSincrono::Baixar(const std::string& url) {
    using Clock = std::chrono::steady_clock;
    FParar = false;
    FTamanhoAnunciado = -1;
    FNomeArquivo = NomeArquivoDoEndereco(url);
    // The name comes from a server: it may only ever name a file inside the destination folder.
    if (!NomeArquivoSimples(FNomeArquivo))
        throw EArgumentError("the address " + url + " names no plain file name ('" + FNomeArquivo + "')");
    const std::string pasta = PastaDestino(FPastaPrograma, PastaDownload);
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    LFileName = (std::filesystem::path(pasta) / FNomeArquivo).string();
    if (::unlink(LFileName.c_str()) != 0 && errno != ENOENT)
        throw Exception("cannot remove " + LFileName + ": " + std::strerror(errno));

    const http::TDownloadOptions opcoes{{{"Cache-Control", "no-cache"}}};
    FTamanhoAnunciado = http::ContentLength(url, opcoes);
    if (OnIniciaDownload) OnIniciaDownload(FNomeArquivo, static_cast<int32_t>(FTamanhoAnunciado));

    const int fd = ::open(LFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw EInOutError("cannot create " + LFileName + ": " + std::strerror(errno));
    const Clock::time_point inicio = Clock::now();
    int status = 0;
    try {
        status = http::DownloadTo(url, fd, opcoes, [&](int64_t recebidos) {
            const auto decorrido =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - inicio);
            const auto ms = static_cast<uint32_t>(decorrido.count());
            if (const auto velocidade = VelocidadeKBs(recebidos, ms); velocidade && OnRecebeDados)
                OnRecebeDados(FNomeArquivo, *velocidade, recebidos);
            return !FParar;
        });
    } catch (...) {
        // A transfer that broke off ends without an end event; its partial file stays.
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (OnTerminarDownload)
        OnTerminarDownload(false, status == 200, status == 200 ? LFileName : std::string());
}

}  // namespace quelvo

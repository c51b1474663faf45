#pragma once
// The self-update at start-up: ask the update server whether a newer version of the monitor
// exists, confirm with the user, and hand over to the separate updater program in the program's
// folder, downloading and unpacking a fresh one when it is missing, duplicated or outdated.
//
// On Linux an updater is a regular ELF file with an execute bit whose version note names the
// product "QuelvoAtualizacao"; the Windows build of the updater is no updater here. A copy moved
// aside loses its execute bits, so it is never counted or started again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "platform/ui/UserInterface.h"
#include "update/ArquivosInfo.h"
#include "update/DTO.Programa.h"
#include "update/cDownload.h"

namespace quelvo {

inline constexpr char kProdutoAtualizador[] = "QuelvoAtualizacao";
inline constexpr char kUsuarioAtualizacao[] = "torvane";
// The password the update server has always been asked with; arquivo.ini may give another.
inline constexpr char kSenhaAtualizacaoPadrao[] = "@QTorvane58130946271835@q";

inline constexpr char kPerguntaAtualizar[] = "Existe Atualizações Disponíveis, Deseja Atualizar Agora?";
// What the tray icon's tooltip and the service's output say when the updater did not start.
inline constexpr char kTextoAtualizadorNaoIniciado[] = "Atualização: o atualizador não pôde ser iniciado";

inline constexpr char kAvisoAtualizar[] =
    "ATENÇÃO - TODOS OS SISTEMAS ABERTOS NESTE COMPUTADOR SERÃO FECHADOS PARA RECEBER A NOVA "
    "ATUALIZAÇÃO LEMBRE-SE DE ABRIR O SISTEMA NOS DEMAIS COMPUTADORES PARA QUE ELES TAMBÉM RECEBAM AS "
    "ATUALIZAÇÕES E FIQUEM NA MESMA VERSÃO DOS SISTEMAS QUE ENCONTRAM-SE NESTE COMPUTADOR";

// The update server, from the [atualizacao] section of arquivo.ini.
struct TConfigAtualizacao {
    std::string Url;                              // "url": base address; empty: no update check
    std::string Senha = kSenhaAtualizacaoPadrao;  // "senha"
    // "chavepublica": an Ed25519 public key in Base64. When given, a package is unpacked only when
    // the Base64 text at its address + ".sig" is a valid detached signature of it by this key.
    std::string ChavePublica;
};

// Whether `assinatura` (Base64 text of a detached Ed25519 signature, blanks allowed around it) signs
// the content of `arquivo` under `chavePublica` (Base64 of the 32-byte key). A key or signature
// that is no Base64 of the right length never verifies.
bool AssinaturaValida(const std::string& arquivo, std::string_view assinatura, std::string_view chavePublica);

// What the start-up's update check came to.
enum class TResultadoAtualizacao {
    SemServidor,          // no server address: nothing was asked
    SemAtualizacao,       // no newer version, or the server could not tell
    NaoConfirmada,        // the question was answered "Não" (or Esc, or by the service mode)
    AtualizadorIniciado,  // the system started an updater; it closes and replaces what it needs
    DownloadEmAndamento,  // a download runs in the background; its end decides
    SemAtualizador,       // no updater was started; the reason is in the file log
};

// Makes the downloader of one download; called anew for each.
using TFabricaDownload = std::function<std::unique_ptr<iDownload>()>;

class TAtualizacao {
public:
    // `programa`: full path of the running program, whose folder holds the updater.
    TAtualizacao(TConfigAtualizacao config, IUserInterface& ui, TFileLog& log, TFabricaDownload fabrica,
                 std::string programa);

    // Reads configuracao2.perguntarparaatualizar (null reads as false). Returning none, or raising,
    // means the setting cannot be read: the user is then asked, and the service mode's answer
    // decides (no, unless --assume-yes). Without a reader the setting cannot be read.
    void SetLePerguntarParaAtualizar(std::function<std::optional<bool>()> leitura) {
        FLePergunta = std::move(leitura);
    }

    // Passed on from every download, for whoever shows its progress.
    TEvendoIniciaDownload OnIniciaDownload;
    TEvendoRecebeDados OnRecebeDados;
    // A short state of the update for whoever shows it (kTextoAtualizadorNaoIniciado); the file
    // log has the reason.
    std::function<void(std::string_view)> OnSituacao;

    // The start-up's step: if ExisteAtualizacao then (if ConfirmaAtualizacao then
    // ExecutaAtualizador). Never raises.
    TResultadoAtualizacao VerificaAtualizacao();

    // A newer version of the running program exists on the server. False on any failure.
    bool ExisteAtualizacao();
    // Go ahead: without asking when the setting says not to ask, else as the user answers.
    bool ConfirmaAtualizacao();
    // Starts the one current updater of the folder, or downloads one. A start the system refuses
    // is logged and told through OnSituacao, and counts as no start.
    void ExecutaAtualizador();
    // The server's record for the project; none for an empty name, no server, another status than
    // 200, an empty body or no answer. A body that cannot be read whole gives what was read of it.
    std::unique_ptr<TPrograma> ConsultaVersao(const std::string& projeto);
    // Downloads the updater package from `url`, or from the address the server gives for the
    // updater when `url` is empty. One download per start of the program at most.
    void BaixaAtualizador(std::string url);
    // The end of a download: `arquivo` is the package's path, empty when the download failed.
    void ConcluiDownload(const std::string& arquivo);
    // Moves every updater of the product aside (name + "_" + product + "_" + version), execute
    // bits cleared.
    void RenomeiaVersoesAntigas(const std::string& produto);
    // Unpacks the package into the program's folder when it is sound: every entry a plain path
    // inside the folder, no links, every CRC right, and exactly one updater whose version is not
    // below the server's. It is unpacked into a folder of its own first and moved into place only
    // then, after the old updaters were moved aside; the archive is removed. Anything else is
    // logged, nothing of the package is kept and false is returned (a file that is no zip archive
    // is left as it is).
    bool ExtraiPacote(const std::string& arquivo);
    // Adds `caminho` to the list when it names an existing regular file with an execute bit in this
    // system's executable format.
    static void AdicionaArquivo(std::vector<std::unique_ptr<TArquivoInfo>>& lista,
                                const std::string& caminho);

    const std::string& PastaPrograma() const { return FPasta; }
    // A download started by this object has not ended yet (its end or failure is still to come).
    bool DownloadEmAndamento() const { return FDownloadEmAndamento; }

private:
    void FinalDownload(const iDownload& download, const std::string& url, bool sucesso,
                       const std::string& arquivo);
    // With a public key configured: fetches url + ".sig" and checks the package against it.
    // The reason of a refusal goes to the file log.
    bool PacoteAssinado(const std::string& url, const std::string& arquivo);
    std::vector<std::unique_ptr<TArquivoInfo>> Atualizadores() const;
    void Registra(const char* funcao, const std::string& texto);
    // The downloaded file as the log names it: its path and the address it came from.
    std::string Origem(const std::string& arquivo) const;

    TConfigAtualizacao FConfig;
    IUserInterface& FUi;
    TFileLog& FLog;
    TFabricaDownload FFabrica;
    std::string FPrograma;
    std::string FPasta;
    std::function<std::optional<bool>()> FLePergunta;
    std::string FEnderecoPacote;  // the address of the package being or last downloaded

    std::unique_ptr<TPrograma> FProgramaMonitor;
    std::unique_ptr<TPrograma> FProgramaAtualizador;
    // Downloaders live as long as this object: a download may still be running.
    std::vector<std::unique_ptr<iDownload>> FDownloads;
    bool FDownloadEmAndamento = false;
    bool FIniciado = false;
};

}  // namespace quelvo

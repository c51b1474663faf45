/*
 * Asks a server whether the running program is outdated and, once confirmed, starts the single
 * current updater in the program's folder or fetches a package that brings one.
 * VerificaAtualizacao drives the steps, and a finished download re-enters through FinalDownload,
 * ConcluiDownload and ExtraiPacote, which leads back to ExecutaAtualizador. That circle ends
 * because BaixaAtualizador refuses to run once FDownloads holds an entry. The outcome travels
 * through FIniciado and FDownloadEmAndamento rather than return values. FProgramaAtualizador has
 * to be filled before a package is unpacked, since its version is the lowest one accepted.
 */
#include "update/uAtualizacao.h"

#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Base64.h"
#include "platform/Text.h"
#include "platform/http/RestClient.h"
#include "platform/sys/Process.h"
#include "platform/sys/Zip.h"

namespace quelvo {
namespace fs = std::filesystem;

namespace {

// One mask for two uses: ArquivoExecutavel accepts a file with at least one of these bits, and
// RenomeiaVersoesAntigas clears all three.
constexpr fs::perms kExecucao = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Percent-encodes byte by byte, leaving the unreserved URL characters as they are: "a b" becomes
// "a%20b", and a UTF-8 "ç" (bytes C3 A7) becomes "%C3%A7".
std::string CodificaValorConsulta(std::string_view valor) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : valor) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and
        // index outside kHex.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

// The link itself is examined, not its target, so a symbolic link to an executable is refused. A
// missing file or one whose status cannot be read gives false as well.
bool ArquivoExecutavel(const fs::path& caminho) {
    std::error_code erro;
    const fs::file_status estado = fs::symlink_status(caminho, erro);
    return !erro && fs::is_regular_file(estado) && (estado.permissions() & kExecucao) != fs::perms::none;
}

// A program of this system whose version information names the updater. The Windows build of the
// updater carries the same name, and an execute bit may come with it from a copy or a package.
bool Atualizador(const TArquivoInfo& info) {
    return info.ProgramaNativo() && info.ProductName() == kProdutoAtualizador;
}

// A path of a package entry that stays inside the folder it is unpacked into.
bool EntradaSegura(std::string_view nome) {
    if (nome.empty() || nome.front() == '/') return false;
    std::size_t inicio = 0;
    // The "<=" lets the empty part after a trailing "/" be visited too. For "a/" the parts are "a"
    // (0 to 1) and an empty one at 2, then inicio becomes 3 and the loop ends.
    while (inicio <= nome.size()) {
        std::size_t fim = nome.find('/', inicio);
        if (fim == std::string_view::npos) fim = nome.size();
        const std::string_view parte = nome.substr(inicio, fim - inicio);
        // A trailing "/" marks a folder; empty parts elsewhere add nothing.
        if (!parte.empty() && !NomeArquivoSimples(parte)) return false;
        inicio = fim + 1;
    }
    return true;
}

// Filesystem errors are dropped, because this is clean-up: a leftover folder must not replace the
// result the caller is about to report.
void RemoveTudo(const fs::path& caminho) {
    std::error_code erro;
    fs::remove_all(caminho, erro);
}

}  // namespace

// FPasta is computed from FPrograma, not from the parameter, which has been moved from by then.
// This relies on FPrograma being declared before FPasta in the class. The user interface and the
// log are held by reference and must outlive this object.
TAtualizacao::TAtualizacao(TConfigAtualizacao config, IUserInterface& ui, TFileLog& log,
                           TFabricaDownload fabrica, std::string programa)
    : FConfig(std::move(config)),
      FUi(ui),
      FLog(log),
      FFabrica(std::move(fabrica)),
      FPrograma(std::move(programa)),
      FPasta(fs::path(FPrograma).parent_path().string()) {
    // ExtraiPacote appends a name straight to FPasta, so the separator has to be there:
    // "/opt/q/monitor" gives "/opt/q/", while a program in "/" keeps the single slash.
    if (FPasta.empty() || FPasta.back() != '/') FPasta += '/';
}

std::string TAtualizacao::Origem(const std::string& arquivo) const {
    return FEnderecoPacote.empty() ? arquivo : arquivo + " (from " + FEnderecoPacote + ")";
}

void TAtualizacao::Registra(const char* funcao, const std::string& texto) {
    try {
        FLog.GravaLogErro("uAtualizacao", "", funcao, texto, false);
    } catch (...) {
        // The update never stops the start-up, not even when its log cannot be written.
    }
}

TResultadoAtualizacao TAtualizacao::VerificaAtualizacao() {
    if (Trim(FConfig.Url).empty()) return TResultadoAtualizacao::SemServidor;
    try {
        if (!ExisteAtualizacao()) return TResultadoAtualizacao::SemAtualizacao;
        if (!ConfirmaAtualizacao()) return TResultadoAtualizacao::NaoConfirmada;
        ExecutaAtualizador();
    } catch (const std::exception& e) {
        Registra("VerificaAtualizacao", e.what());
    } catch (...) {
        Registra("VerificaAtualizacao", "unknown failure");
    }
    // Failures caught above also arrive here, so the flags decide the answer. A started updater
    // takes precedence over a running download.
    if (FIniciado) return TResultadoAtualizacao::AtualizadorIniciado;
    if (FDownloadEmAndamento) return TResultadoAtualizacao::DownloadEmAndamento;
    return TResultadoAtualizacao::SemAtualizador;
}

bool TAtualizacao::ExisteAtualizacao() {
    try {
        TArquivoInfo programa(FPrograma);
        // The record is kept in a field because SetPrograma receives a plain pointer to it, while
        // ownership stays here.
        FProgramaMonitor = ConsultaVersao(programa.InternalName());
        programa.SetPrograma(FProgramaMonitor.get());
        return programa.PossuiAtualizacao();
    } catch (...) {
        return false;
    }
}

// The setting has three states: false goes ahead silently, while true and unreadable both lead to
// the question.
bool TAtualizacao::ConfirmaAtualizacao() {
    std::optional<bool> perguntar;
    try {
        if (FLePergunta) perguntar = FLePergunta();
    } catch (...) {
        perguntar.reset();
    }
    if (perguntar && !*perguntar) return true;
    // Asked, or not known: only a person (or --assume-yes) may let the update go ahead.
    if (!ExibeAlerta(FUi, kPerguntaAtualizar, TTipoAlerta::TASimNao)) return false;
    // The result of this notice is ignored: the go-ahead was given by the question before it, and
    // closing the notice does not withdraw it.
    ExibeAlerta(FUi, kAvisoAtualizar, TTipoAlerta::TAPressioneESC);
    return true;
}

std::vector<std::unique_ptr<TArquivoInfo>> TAtualizacao::Atualizadores() const {
    std::vector<std::unique_ptr<TArquivoInfo>> encontrados;
    std::error_code erro;
    // The error-code forms keep a folder that cannot be read from raising. The loop then ends with
    // what was found so far, possibly nothing.
    for (fs::directory_iterator it(FPasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        if (!ArquivoExecutavel(it->path())) continue;
        auto info = std::make_unique<TArquivoInfo>(it->path().string());
        if (Atualizador(*info)) encontrados.push_back(std::move(info));
    }
    return encontrados;
}

void TAtualizacao::ExecutaAtualizador() {
    auto atualizadores = Atualizadores();
    // None and several are treated alike: with two candidates nothing here tells which one to
    // start, so a fresh package is fetched and the old ones are moved aside when it is unpacked.
    if (atualizadores.size() != 1) {
        BaixaAtualizador("");
        return;
    }
    TArquivoInfo& atualizador = *atualizadores.front();
    // Besides deciding whether the updater is outdated, this record supplies the download address
    // and later the minimum version for ExtraiPacote.
    FProgramaAtualizador = ConsultaVersao(atualizador.ProductName());
    atualizador.SetPrograma(FProgramaAtualizador.get());
    if (atualizador.PossuiAtualizacao()) {
        BaixaAtualizador(FProgramaAtualizador->Url);
        return;
    }
    try {
        StartProgramDetached(atualizador.Filename());
    } catch (const std::exception& e) {
        Registra("ExecutaAtualizador", std::string("the updater was not started: ") + e.what());
        // A refused start ends the attempt without a download, since the updater present is the
        // current one. FIniciado stays false, so VerificaAtualizacao does not report a start.
        if (OnSituacao) OnSituacao(kTextoAtualizadorNaoIniciado);
        return;
    }
    FIniciado = true;
}

std::unique_ptr<TPrograma> TAtualizacao::ConsultaVersao(const std::string& projeto) {
    if (projeto.empty() || Trim(FConfig.Url).empty()) return nullptr;
    try {
        http::TRestClient cliente;
        cliente.SetBaseURL(Trim(FConfig.Url));
        // These limits bound how long an unreachable or silent server can hold up the start: 5
        // seconds to connect and 10 to read.
        cliente.SetConnectTimeout(std::chrono::milliseconds(5000));
        cliente.SetReadTimeout(std::chrono::milliseconds(10000));
        http::TRestResponse resposta;
        http::TRestRequest requisicao(cliente, resposta);
        requisicao.SetResource("getversao?projeto=" + CodificaValorConsulta(projeto));
        // Sent only to the configured address: the client follows no redirect.
        requisicao.AddHeader("Authorization",
                             "Basic " + EncodeBase64(std::string(kUsuarioAtualizacao) + ":" + FConfig.Senha));
        requisicao.Execute();
        if (resposta.StatusCode() != 200 || resposta.Content().empty()) return nullptr;
        auto programa = std::make_unique<TPrograma>();
        // The inner try keeps a parsing failure away from the outer handler, which would discard
        // the record and return null.
        try {
            programa->Parse(resposta.Content());
        } catch (...) {
            // What was read stays; unread properties keep 0 or empty.
        }
        return programa;
    } catch (...) {
        return nullptr;
    }
}

// The address is taken by value because callers pass FProgramaAtualizador->Url, and the record
// that owns that string may be replaced below.
void TAtualizacao::BaixaAtualizador(std::string url) {
    // An entry is added just before a download begins and is not removed, so this doubles as the
    // once-per-start mark. Attempts that end earlier, for want of an address or a downloader,
    // leave the list empty and do not count.
    if (!FDownloads.empty()) {
        Registra("BaixaAtualizador",
                 "the updater is still missing, duplicated or outdated after this start's download; "
                 "no further download until the next start");
        return;
    }
    if (url.empty()) {
        // Storing the record, not just its address, gives ExtraiPacote the announced version to
        // compare the package with.
        FProgramaAtualizador = ConsultaVersao(kProdutoAtualizador);
        if (FProgramaAtualizador) url = FProgramaAtualizador->Url;
        if (Trim(url).empty()) {
            Registra("BaixaAtualizador", "the update server gave no address for the updater");
            return;
        }
    }
    std::unique_ptr<iDownload> download;
    try {
        // An empty factory, one that returns null and one that raises all end at the same check
        // below.
        if (FFabrica) download = FFabrica();
    } catch (...) {
        download.reset();
    }
    if (!download) {
        Registra("BaixaAtualizador", "no downloader could be made");
        return;
    }
    // The reference stays valid after the move: the list holds pointers, so the downloader itself
    // keeps its address, and the handler below can capture it.
    iDownload& d = *download;
    FDownloads.push_back(std::move(download));
    // The handlers are attached before Baixar so that no early event is lost. They look up the
    // public callbacks when an event arrives, so those may be set or changed while the download
    // runs.
    d.OnIniciaDownload = [this](const std::string& nome, int32_t total) {
        if (OnIniciaDownload) OnIniciaDownload(nome, total);
    };
    d.OnRecebeDados = [this](const std::string& nome, int32_t velocidade, int64_t progresso) {
        if (OnRecebeDados) OnRecebeDados(nome, velocidade, progresso);
    };
    // The address is captured by copy because the handler can run after this method has returned.
    // The first flag of the event is not used.
    d.OnTerminarDownload = [this, &d, url](bool, bool sucesso, const std::string& arquivo) {
        // Cleared first, so the download counts as ended whatever FinalDownload does, even if it
        // raises.
        FDownloadEmAndamento = false;
        // The end runs from the download's event, where nobody would catch a failure.
        try {
            FinalDownload(d, url, sucesso, arquivo);
        } catch (const std::exception& e) {
            Registra("ConcluiDownload", e.what());
        } catch (...) {
            Registra("ConcluiDownload", "unknown failure");
        }
    };
    d.OnFalhaDownload = [this, url](bool cancelado, const std::string& erro) {
        FDownloadEmAndamento = false;
        Registra("BaixaAtualizador",
                 "download of " + url + (cancelado ? " cancelled: " : " failed: ") + erro);
    };
    // Set before Baixar: an event that arrives before that call returns clears the flag, and
    // setting it afterwards would leave it stuck at true.
    FDownloadEmAndamento = true;
    FEnderecoPacote = url;
    try {
        d.Baixar(url);
    } catch (const EArgumentError& e) {
        // A call that raised has no running download behind it; a flag left set would make
        // VerificaAtualizacao report one.
        FDownloadEmAndamento = false;
        Registra("BaixaAtualizador", "download refused, nothing written: " + std::string(e.what()));
    } catch (const std::exception& e) {
        FDownloadEmAndamento = false;
        Registra("BaixaAtualizador", "download of " + url + " failed: " + e.what());
    }
}

// Checks the finished file in order of cost: the download's success, then its size, then the
// signature, which needs another request. The first check that fails ends the method.
void TAtualizacao::FinalDownload(const iDownload& download, const std::string& url, bool sucesso,
                                 const std::string& arquivo) {
    if (!sucesso || arquivo.empty()) {
        Registra("ConcluiDownload", "the download of the updater did not end with status 200");
        // The empty path skips unpacking and makes ExecutaAtualizador look at the folder again. It
        // cannot cause a second download, because FDownloads already has an entry.
        ConcluiDownload("");
        return;
    }
    const int64_t anunciado = download.TamanhoAnunciado();
    std::error_code erro;
    const auto tamanho = fs::file_size(arquivo, erro);
    // A negative announced size skips the comparison. With 5000 announced, a file of 4096 bytes is
    // removed. The error is tested first because a failed file_size returns no real size.
    if (anunciado >= 0 && (erro || static_cast<int64_t>(tamanho) != anunciado)) {
        Registra("ConcluiDownload",
                 "the download " + Origem(arquivo) + " has " +
                     (erro ? std::string("no readable size") : std::to_string(tamanho) + " bytes") +
                     " where the server announced " + std::to_string(anunciado) + "; removed, not started");
        fs::remove(arquivo, erro);
        // Unlike a failed download, a rejected file does not go on to ConcluiDownload, so nothing
        // is unpacked or started.
        return;
    }
    // Without a configured key the signature is neither fetched nor checked, as the left side
    // already decides.
    if (!Trim(FConfig.ChavePublica).empty() && !PacoteAssinado(url, arquivo)) {
        fs::remove(arquivo, erro);
        return;
    }
    ConcluiDownload(arquivo);
}

// Returns false for a signature that is missing, unreachable or wrong. The messages already say
// the package was removed, but the removal is left to the caller, so FinalDownload must delete the
// file on false.
bool TAtualizacao::PacoteAssinado(const std::string& url, const std::string& arquivo) {
    const std::string enderecoAssinatura = Trim(url) + ".sig";
    std::string assinatura;
    try {
        http::TRestClient cliente;
        cliente.SetBaseURL(enderecoAssinatura);
        cliente.SetConnectTimeout(std::chrono::milliseconds(5000));
        cliente.SetReadTimeout(std::chrono::milliseconds(10000));
        http::TRestResponse resposta;
        http::TRestRequest requisicao(cliente, resposta);
        requisicao.Execute();
        if (resposta.StatusCode() != 200) {
            Registra("ConcluiDownload", "the signature " + enderecoAssinatura + " answered status " +
                                            std::to_string(resposta.StatusCode()) + "; " + arquivo +
                                            " removed, not started");
            return false;
        }
        assinatura = resposta.Content();
    } catch (const std::exception& e) {
        Registra("ConcluiDownload", "the signature " + enderecoAssinatura + " could not be fetched: " +
                                        e.what() + "; " + Origem(arquivo) + " removed, not started");
        return false;
    }
    if (!AssinaturaValida(arquivo, assinatura, FConfig.ChavePublica)) {
        Registra("ConcluiDownload", "the package " + Origem(arquivo) +
                                        " does not carry a valid signature of " +
                                        "the configured public key; removed, not started");
        return false;
    }
    return true;
}

bool AssinaturaValida(const std::string& arquivo, std::string_view assinatura,
                      std::string_view chavePublica) {
    // sodium_init returns 1 when the library was already initialised, so only a negative value is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0) return false;
    const std::optional<std::string> chave = DecodeBase64(Trim(chavePublica));
    const std::optional<std::string> sig = DecodeBase64(Trim(assinatura));
    // The lengths must be checked here: the verification call takes bare pointers and reads 32 key
    // bytes and 64 signature bytes without knowing how many there are.
    if (!chave || chave->size() != crypto_sign_PUBLICKEYBYTES || !sig || sig->size() != crypto_sign_BYTES)
        return false;
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) return false;
    // The whole file is loaded because the detached check needs the message in one block. The
    // extra parentheses keep the line from being parsed as a function declaration.
    const std::string conteudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                       reinterpret_cast<const unsigned char*>(conteudo.data()),
                                       conteudo.size(),
                                       reinterpret_cast<const unsigned char*>(chave->data())) == 0;
}

// After a successful unpacking the new updater is found by scanning the folder, under the same
// tests as one that was already there. A refused package stops here and starts nothing.
void TAtualizacao::ConcluiDownload(const std::string& arquivo) {
    // Old updaters are moved aside only for a sound package, so a failed download leaves the
    // folder as it was.
    if (arquivo.empty() || ExtraiPacote(arquivo)) ExecutaAtualizador();
}

void TAtualizacao::AdicionaArquivo(std::vector<std::unique_ptr<TArquivoInfo>>& lista,
                                   const std::string& caminho) {
    // The product name is not tested here, unlike in Atualizadores, so a caller that wants one
    // product has to filter the list.
    if (Trim(caminho).empty() || !ArquivoExecutavel(caminho)) return;
    auto info = std::make_unique<TArquivoInfo>(caminho);
    if (info->ProgramaNativo()) lista.push_back(std::move(info));
}

void TAtualizacao::RenomeiaVersoesAntigas(const std::string& produto) {
    std::vector<std::unique_ptr<TArquivoInfo>> lista;
    std::error_code erro;
    for (fs::directory_iterator it(FPasta, erro), fim; !erro && it != fim; it.increment(erro))
        AdicionaArquivo(lista, it->path().string());
    // Renaming starts only after the folder has been read to the end, so the listing cannot meet
    // files under their new names.
    for (const auto& arquivo : lista) {
        if (arquivo->ProductName() != produto) continue;
        // For example, version 12 of "/opt/q/atualizador" moves to
        // "/opt/q/atualizador_QuelvoAtualizacao_12".
        const std::string destino =
            arquivo->Filename() + "_" + arquivo->ProductName() + "_" + std::to_string(arquivo->Versao());
        std::error_code existe;
        // A name already taken is left alone, as a failed move would leave it.
        if (fs::symlink_status(destino, existe).type() != fs::file_type::not_found) continue;
        // rename would silently replace an existing destination, which is why the name is checked
        // first. A file that cannot be moved is skipped and keeps its execute bits.
        if (::rename(arquivo->Filename().c_str(), destino.c_str()) != 0) continue;
        std::error_code bits;
        // Without this the moved copy would still pass ArquivoExecutavel and be counted beside the
        // new updater. Mode 0755 becomes 0644.
        fs::permissions(destino, kExecucao, fs::perm_options::remove | fs::perm_options::nofollow, bits);
    }
}

// Works in two phases: up to the version check everything happens in a temporary folder and a
// refusal leaves the installed files alone; after it, old updaters are moved aside and the new
// files moved in.
bool TAtualizacao::ExtraiPacote(const std::string& arquivo) {
    std::string bytes;
    {
        std::ifstream entrada(arquivo, std::ios::binary);
        if (!entrada) {
            Registra("ExtraiPacote", "the package " + Origem(arquivo) + " cannot be read");
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(entrada), {});
    }
    std::unique_ptr<TZipArchive> zip;
    try {
        zip = std::make_unique<TZipArchive>(bytes);
    } catch (const std::exception& e) {
        Registra("ExtraiPacote",
                 "the download " + Origem(arquivo) + " is no zip archive (" + e.what() + "); left as it is");
        return false;
    }

    // The temporary folder lies inside the program's folder so that the later moves normally stay
    // on one filesystem; rename cannot cross to another.
    std::string modelo = FPasta + ".pacote-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a modifiable buffer, and modelo
    // then holds the real path.
    if (!::mkdtemp(modelo.data())) {
        Registra("ExtraiPacote", "no folder to unpack " + Origem(arquivo) + " into: " + std::strerror(errno));
        return false;
    }
    const fs::path temporaria = modelo;
    // Always returns false, so a check can refuse and leave in one statement. It fits only the
    // first phase, because its message says nothing of the package was kept.
    auto recusa = [&](const std::string& motivo) {
        RemoveTudo(temporaria);
        std::error_code erro;
        fs::remove(arquivo, erro);
        Registra("ExtraiPacote", "the package " + Origem(arquivo) +
                                     " was refused and removed, nothing of it kept: " + motivo);
        return false;
    };

    std::vector<std::string> nivelSuperior;
    try {
        for (const TZipEntry& entrada : zip->Entries()) {
            if (!EntradaSegura(entrada.Name))
                return recusa("the entry '" + entrada.Name + "' leaves the folder");
            if (entrada.SymbolicLink()) return recusa("the entry '" + entrada.Name + "' is a symbolic link");
            const bool pasta = entrada.Directory || (entrada.UnixMode && S_ISDIR(*entrada.UnixMode));
            // A mode without file type bits is accepted as a regular file: 0100755 and 0644 pass,
            // while a named pipe with 0010644 is refused.
            if (entrada.UnixMode && !pasta && !S_ISREG(*entrada.UnixMode) &&
                (*entrada.UnixMode & S_IFMT) != 0)
                return recusa("the entry '" + entrada.Name + "' is no regular file");
            const fs::path destino = temporaria / fs::path(entrada.Name).relative_path();
            // The parent is created for files too, since an archive need not list a folder before
            // the files in it.
            fs::create_directories(pasta ? destino : destino.parent_path());
            if (pasta) continue;
            // The mask drops set-user-ID, set-group-ID and sticky bits and write access for group
            // and others: 0104777 becomes 0755. An entry without a mode gets 0644, so it cannot
            // count as an executable updater below.
            const unsigned modo = entrada.UnixMode ? (*entrada.UnixMode & 0755u) : 0644u;
            zip->ExtractTo(entrada, destino.string(), modo);
        }
    } catch (const std::exception& e) {
        return recusa(e.what());
    }

    // The package must bring the updater the server announced, not another program.
    std::vector<std::unique_ptr<TArquivoInfo>> novos;
    std::error_code erro;
    // Only the top level is searched, matching Atualizadores, which would not find an updater in a
    // subfolder either.
    for (fs::directory_iterator it(temporaria, erro), fim; !erro && it != fim; it.increment(erro)) {
        if (!ArquivoExecutavel(it->path())) continue;
        auto info = std::make_unique<TArquivoInfo>(it->path().string());
        if (Atualizador(*info)) novos.push_back(std::move(info));
    }
    // Without a server record the floor is 0. With 12 announced, version 12 or 13 passes and 11 is
    // refused.
    const int32_t esperada = FProgramaAtualizador ? FProgramaAtualizador->Versao : 0;
    if (novos.size() != 1)
        return recusa("it holds " + std::to_string(novos.size()) + " executable files of the product " +
                      kProdutoAtualizador + " for this system instead of one");
    if (novos.front()->Versao() < esperada)
        return recusa("its updater has version " + std::to_string(novos.front()->Versao()) +
                      ", below the server's " + std::to_string(esperada));

    // Done after the last check and before the moves, so the new updater does not overwrite an old
    // one that could be set aside under its own name.
    RenomeiaVersoesAntigas(kProdutoAtualizador);
    try {
        // The iterator gives a folder before its contents, so each target folder exists when its
        // files are moved. Subpaths are kept: "bin/x" in the temporary folder goes to "bin/x"
        // under FPasta.
        for (fs::recursive_directory_iterator it(temporaria), fim; it != fim; ++it) {
            const fs::path destino = fs::path(FPasta) / fs::relative(it->path(), temporaria);
            if (it->is_directory()) {
                fs::create_directories(destino);
            } else if (::rename(it->path().c_str(), destino.c_str()) != 0) {
                throw EInOutError("cannot move " + destino.string() + " into place: " + std::strerror(errno));
            }
        }
    } catch (const std::exception& e) {
        // recusa no longer fits here: files moved before the failure stay in place, the old
        // updaters stay aside and the downloaded archive is kept.
        RemoveTudo(temporaria);
        Registra("ExtraiPacote",
                 "the package " + Origem(arquivo) + " was not moved into place whole: " + e.what());
        return false;
    }
    RemoveTudo(temporaria);
    // The error code absorbs a failed removal: the updater is in place by now, so the result is
    // still true.
    fs::remove(arquivo, erro);
    return true;
}

}  // namespace quelvo

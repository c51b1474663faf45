// The update downloads: the synchronous downloader that the self-update uses, and the program's
// downloader, which reads the body on a worker and hands its events to the main thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AtualizacaoTeste.h"
#include "platform/http/RestClient.h"
#include "platform/ui/Despachante.h"
#include "update/cDownload.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// NomeArquivoDoEndereco does more than cut at the last slash: "get?file=a/b.zip" gives
// "file=a/b.zip", with the slash kept, while "pacote.zip?v=3" keeps its question mark and still
// counts as plain. NomeArquivoSimples then turns down what can't stand as a single file name in
// the folder: an empty name, "..", either kind of slash, a colon or a control character.
TEST(DownloadNomesTest, FileNameFromTheAddressAndWhetherItIsAPlainName) {
    struct TCaso {
        const char* Url;
        const char* Nome;
        bool Simples;
    } casos[] = {
        {.Url = "http://servidor:8084/files/pacote.zip", .Nome = "pacote.zip", .Simples = true},
        {.Url = "http://servidor:8084/get?file=a/b.zip", .Nome = "file=a/b.zip", .Simples = false},
        {.Url = "pacote.zip", .Nome = "pacote.zip", .Simples = true},
        {.Url = "http://servidor/pacote.zip?v=3", .Nome = "pacote.zip?v=3", .Simples = true},
        {.Url = "baixar?arquivo", .Nome = "arquivo", .Simples = true},
        {.Url = "http://servidor/get?file=../../fora.zip", .Nome = "file=../../fora.zip", .Simples = false},
        {.Url = "http://servidor/pacotes/..", .Nome = "..", .Simples = false},
        {.Url = "http://servidor/pacotes/", .Nome = "", .Simples = false},
        {.Url = "http://servidor/a\\..\\b.zip", .Nome = "a\\..\\b.zip", .Simples = false},
        {.Url = "http://servidor/c:pacote.zip", .Nome = "c:pacote.zip", .Simples = false},
        {.Url = "http://servidor/pa\x01.zip", .Nome = "pa\x01.zip", .Simples = false},
    };
    for (const TCaso& c : casos) {
        EXPECT_EQ(NomeArquivoDoEndereco(c.Url), c.Nome) << c.Url;
        // The check runs on the extracted name, not on the address. Every full address has slashes
        // and a colon, so testing the address itself would refuse even the good cases.
        EXPECT_EQ(NomeArquivoSimples(NomeArquivoDoEndereco(c.Url)), c.Simples) << c.Url;
    }
}

// The figure is bytes / 1024 per second, rounded down: 1048576 bytes are 1024 KB, and over 2000 ms
// that makes 512. 1023 bytes in one second give 0. A time of 0 ms gives no value at all, which
// keeps the division by zero out and stays distinct from a speed of 0.
TEST(DownloadNomesTest, SpeedIsTheAverageInKilobytesPerSecond) {
    struct TCaso {
        int64_t Bytes;
        uint32_t Ms;
        std::optional<int32_t> Velocidade;
    } casos[] = {{.Bytes = 1048576, .Ms = 2000, .Velocidade = 512},
                 {.Bytes = 1023, .Ms = 1000, .Velocidade = 0},
                 {.Bytes = 5000, .Ms = 0, .Velocidade = std::nullopt},
                 {.Bytes = 3 * 1048576, .Ms = 1500, .Velocidade = 2048}};
    for (const TCaso& c : casos)
        EXPECT_EQ(VelocidadeKBs(c.Bytes, c.Ms), c.Velocidade) << c.Bytes << " " << c.Ms;
    // The optional can be dereferenced here because the elapsed time isn't 0.
    EXPECT_EQ(TextoVelocidade(*VelocidadeKBs(1048576, 2000)), "Velocidade: 512 KB/s");
}

// The percentage is rounded down and capped: 199 of 200 is 99.5 and shows 99, so 100 appears only
// when everything has arrived, and 300 of 200 stays at 100. A total of -1 or 0 gives no value. The
// last case uses sizes beyond 32 bits, where narrower arithmetic would lose the 50.
TEST(DownloadNomesTest, PercentOfTheAnnouncedLength) {
    struct TCaso {
        int64_t Progresso, Total;
        std::optional<int> Percentual;
    } casos[] = {{.Progresso = 0, .Total = 200, .Percentual = 0},
                 {.Progresso = 199, .Total = 200, .Percentual = 99},
                 {.Progresso = 200, .Total = 200, .Percentual = 100},
                 {.Progresso = 300, .Total = 200, .Percentual = 100},
                 {.Progresso = 5, .Total = -1, .Percentual = std::nullopt},
                 {.Progresso = 5, .Total = 0, .Percentual = std::nullopt},
                 {.Progresso = int64_t{3} << 32, .Total = int64_t{6} << 32, .Percentual = 50}};
    for (const TCaso& c : casos)
        EXPECT_EQ(PercentualDownload(c.Progresso, c.Total), c.Percentual) << c.Progresso << "/" << c.Total;
    EXPECT_EQ(TextoBaixando(40), "Baixando atualização: 40%");
}

// Baixar works synchronously here: the start, the progress and the end are all reported before it
// returns, so the checks can follow the call without any waiting. The old content of the
// download's own file must be gone afterwards, even when the new answer is an error.
TEST_F(AtualizacaoTest, DownloaderReplacesTheFileReportsProgressAndLeavesAnErrorBodyOnDisk) {
    const std::string conteudo(200000, 'x');
    sim::TPackage lento = Pacote(conteudo);
    lento.BlockDelay = 5ms;
    // 200000 bytes in blocks of 32768 make six full blocks and a rest of 3392, enough for more
    // than one progress event.
    lento.BlockSize = 32768;
    FSim.SetPackage("/files/pacote.zip", lento);
    // The download has a file of its own; a file named like the address is none of its business.
    std::ofstream(FPasta / kArquivoDownload) << "antigo";
    std::ofstream(FPasta / "pacote.zip") << "da loja";

    TCDownloadSincrono download(FPasta.string());
    int32_t total = 0;
    std::string nome;
    std::vector<int64_t> progresso;
    std::vector<std::tuple<bool, bool, std::string>> fim;
    download.OnIniciaDownload = [&](const std::string& n, int32_t t) {
        nome = n;
        total = t;
    };
    download.OnRecebeDados = [&](const std::string&, int32_t, int64_t p) { progresso.push_back(p); };
    // The second flag tells success and comes with the path of the finished file. After an error
    // answer it is false and the path is empty.
    download.OnTerminarDownload = [&](bool c, bool s, const std::string& a) { fim.emplace_back(c, s, a); };

    download.Baixar(FSim.BaseURL() + "/files/pacote.zip");
    EXPECT_EQ(nome, "pacote.zip");
    EXPECT_EQ(total, 200000);
    EXPECT_EQ(download.TamanhoAnunciado(), 200000);
    ASSERT_GE(progresso.size(), 2u);
    // is_sorted accepts equal neighbours, so a repeated position is allowed but a step back is
    // not.
    EXPECT_TRUE(std::is_sorted(progresso.begin(), progresso.end()));
    EXPECT_EQ(progresso.back(), 200000);
    ASSERT_EQ(fim.size(), 1u);
    // The path names the fixed download file, while the start event above gave the name taken from
    // the address. The two must not be mixed up when opening the package.
    EXPECT_EQ(fim[0], std::make_tuple(false, true, (FPasta / kArquivoDownload).string()));
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), conteudo);
    EXPECT_EQ(ReadFile(FPasta / "pacote.zip"), "da loja");
    EXPECT_EQ(Pedidos("HEAD", "/files/pacote.zip"), 1);
    for (const auto& r : FSim.Requests()) EXPECT_EQ(r.Header("Cache-Control"), "no-cache");

    // Emptied so that the single end expected below belongs to the second download alone.
    fim.clear();
    download.Baixar(FSim.BaseURL() + "/files/nada.zip");
    ASSERT_EQ(fim.size(), 1u);
    EXPECT_EQ(fim[0], std::make_tuple(false, false, std::string()));
    // The 404 body has replaced the package of the first download. The presence of the file
    // therefore proves nothing, and callers have to go by the success flag.
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), "Not Found");
    // Comparing the whole set of names also shows that no temporary file is left behind.
    EXPECT_EQ(Arquivos(FPasta), (std::set<std::string>{kMonitor, "pacote.zip", kArquivoDownload}));
}

// The program's downloader: the test's thread is the main thread and drains the dispatcher.
class TCDownloadTest : public AtualizacaoTest {
protected:
    // Runs the posted tasks until `condicao` holds; false when 10 s pass first.
    bool Processa(const std::function<bool()>& condicao) {
        // A steady clock keeps the limit right even if the system time is changed during the test.
        const auto limite = std::chrono::steady_clock::now() + 10s;
        // The condition is tested first, so one that already holds returns true without running
        // any queued task.
        while (!condicao()) {
            if (std::chrono::steady_clock::now() > limite) return false;
            // The short wait keeps the loop from spinning, and coming back here lets the condition
            // and the limit be tested again.
            FDespachante.Aguarda(20ms);
            FDespachante.Executa();
        }
        return true;
    }

    // Records every event with the thread it ran on.
    struct TEventos {
        std::vector<std::string> Ordem;  // "inicio", "dados", "fim", "falha"
        int32_t Total = 0;
        std::vector<int64_t> Progresso;
        std::vector<std::tuple<bool, bool, std::string>> Fim;
        std::vector<std::pair<bool, std::string>> Falha;
        // Set once any event runs on another thread and never cleared again.
        bool ForaDoPrincipal = false;
    };
    // Call it from the thread that counts as the main one, since its id is taken here. The
    // handlers keep a reference to the record, so the record must outlive every event of the
    // downloader. A second call on the same downloader replaces all four handlers and sends later
    // events to the new record.
    void Observa(iDownload& d, TEventos& e) {
        const auto principal = std::this_thread::get_id();
        // Each handler copies this lambda because it is local to Observa and gone when the events
        // arrive. The copy still refers to the caller's record.
        auto marca = [&e, principal](const char* nome) {
            e.Ordem.push_back(nome);
            e.ForaDoPrincipal |= std::this_thread::get_id() != principal;
        };
        d.OnIniciaDownload = [&e, marca](const std::string&, int32_t total) {
            marca("inicio");
            e.Total = total;
        };
        d.OnRecebeDados = [&e, marca](const std::string&, int32_t, int64_t p) {
            marca("dados");
            e.Progresso.push_back(p);
        };
        d.OnTerminarDownload = [&e, marca](bool c, bool s, const std::string& a) {
            marca("fim");
            e.Fim.emplace_back(c, s, a);
        };
        d.OnFalhaDownload = [&e, marca](bool c, const std::string& erro) {
            marca("falha");
            e.Falha.emplace_back(c, erro);
        };
    }

    // As a fixture member it outlives the downloaders that the tests create as locals and that
    // post to it.
    TDespachanteFila FDespachante;
};

// The body takes 13 blocks, twelve of 16384 and a rest of 3392, with a delay of 5 ms set for the
// blocks. That gives Baixar time to return while the transfer is still running.
TEST_F(TCDownloadTest, BodyOnAWorkerEventsInOrderOnTheMainThreadAndOneEnd) {
    const std::string conteudo(200000, 'x');
    sim::TPackage lento = Pacote(conteudo);
    lento.BlockDelay = 5ms;
    lento.BlockSize = 16384;
    FSim.SetPackage("/files/pacote.zip", lento);
    std::ofstream(FPasta / kArquivoDownload) << "antigo";

    TCDownload download(FPasta.string(), FDespachante);
    TEventos e;
    Observa(download, e);
    download.Baixar(FSim.BaseURL() + "/files/pacote.zip");
    // Baixar returns with the body still to come; nothing but the start has run, since only this
    // thread runs events.
    EXPECT_TRUE(download.Transferindo());
    // The start event runs directly inside Baixar, on the calling thread, and doesn't wait for the
    // dispatcher to be drained.
    EXPECT_EQ(e.Ordem, std::vector<std::string>{"inicio"});
    EXPECT_EQ(e.Total, 200000);
    // The length is known before the body is complete because the HEAD request has already been
    // answered.
    EXPECT_EQ(download.TamanhoAnunciado(), 200000);
    EXPECT_EQ(Pedidos("HEAD", "/files/pacote.zip"), 1);

    ASSERT_TRUE(Processa([&] { return !e.Fim.empty(); }));
    // The worker waits for the end's handler, so nothing more can be queued after it.
    std::this_thread::sleep_for(100ms);
    // Without this second drain a late event would stay in the queue, and the checks below on the
    // last event and the number of ends would pass without having seen it.
    FDespachante.Executa();
    EXPECT_FALSE(e.ForaDoPrincipal);
    ASSERT_GE(e.Progresso.size(), 2u);
    EXPECT_TRUE(std::is_sorted(e.Progresso.begin(), e.Progresso.end()));
    EXPECT_EQ(e.Progresso.back(), 200000);
    EXPECT_EQ(e.Ordem.front(), "inicio");
    EXPECT_EQ(e.Ordem.back(), "fim");
    EXPECT_EQ(std::count(e.Ordem.begin(), e.Ordem.end(), "fim"), 1);
    ASSERT_EQ(e.Fim.size(), 1u);
    EXPECT_EQ(e.Fim[0], std::make_tuple(false, true, (FPasta / kArquivoDownload).string()));
    EXPECT_TRUE(e.Falha.empty());
    EXPECT_FALSE(download.Transferindo());
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), conteudo);
    for (const auto& r : FSim.Requests()) EXPECT_EQ(r.Header("Cache-Control"), "no-cache");

    // The same downloader takes the next address once the end has run: a 404 leaves its body.
    TEventos e404;
    // A new record keeps the events of the two downloads apart.
    Observa(download, e404);
    download.Baixar(FSim.BaseURL() + "/files/nada.zip");
    ASSERT_TRUE(Processa([&] { return !e404.Fim.empty(); }));
    // A 404 is a complete answer, so it arrives as an end with the success flag false and not as a
    // broken transfer.
    EXPECT_EQ(e404.Fim, (std::vector<std::tuple<bool, bool, std::string>>{{false, false, ""}}));
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), "Not Found");
    EXPECT_FALSE(e404.ForaDoPrincipal);
}

// Both ways of breaking off must give exactly one failure event and no end event, and its flag
// tells them apart: true after Stop, false when the connection gave out. Unlike a 404, whose body
// stays on disk, a partial body is removed.
TEST_F(TCDownloadTest, StopAndBrokenTransfersEndWithoutAnEndEvent) {
    const std::string conteudo(400000, 'y');
    struct TCaso {
        const char* Nome;
        sim::TPackage Pacote;
        bool Parar;
        bool Cancelado;
    } casos[] = {
        {.Nome = "stop mid-way",
         .Pacote =
             [&] {
                 auto p = Pacote(conteudo);
                 p.BlockDelay = 30ms;
                 // 400000 bytes in blocks of 8192 make 49 blocks, and at 30 ms each the body takes
                 // well over a second, so Stop comes long before the end.
                 p.BlockSize = 8192;
                 return p;
             }(),
         .Parar = true,
         .Cancelado = true},
        {.Nome = "body cut short",
         .Pacote =
             [&] {
                 auto p = Pacote(conteudo);
                 // Only a quarter of the 400000 bytes is delivered, which leaves the transfer
                 // short of its length without anyone asking it to stop.
                 p.CutAfter = 100000;
                 return p;
             }(),
         .Parar = false,
         .Cancelado = false},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        FSim.SetPackage("/files/grande.zip", c.Pacote);
        TCDownload download(FPasta.string(), FDespachante);
        TEventos e;
        Observa(download, e);
        download.Baixar(FSim.BaseURL() + "/files/grande.zip");
        if (c.Parar) {
            // Waiting for the first progress makes sure that Stop hits a body already on its way
            // and not a transfer that has yet to begin.
            ASSERT_TRUE(Processa([&] { return !e.Progresso.empty(); }));
            download.Stop();
        }
        // The failure also comes through the dispatcher, so the queue has to be drained after Stop
        // before the result can be seen.
        ASSERT_TRUE(Processa([&] { return !e.Falha.empty(); }));
        EXPECT_FALSE(download.Transferindo());
        EXPECT_TRUE(e.Fim.empty());
        ASSERT_EQ(e.Falha.size(), 1u);
        EXPECT_EQ(e.Falha[0].first, c.Cancelado) << e.Falha[0].second;
        EXPECT_FALSE(e.ForaDoPrincipal);
        // Nothing of what arrived stays to be taken for a package.
        EXPECT_EQ(Arquivos(FPasta), std::set<std::string>{kMonitor});
    }
}

TEST_F(TCDownloadTest, ADownloaderGoneMidTransferRunsNoEventAfterwards) {
    sim::TPackage lento = Pacote(std::string(400000, 'z'));
    lento.BlockDelay = 30ms;
    lento.BlockSize = 8192;
    FSim.SetPackage("/files/lento.zip", lento);
    // Declared outside the block because the handlers refer to it and it is read after the
    // downloader is gone.
    TEventos e;
    {
        TCDownload download(FPasta.string(), FDespachante);
        Observa(download, e);
        download.Baixar(FSim.BaseURL() + "/files/lento.zip");
        // The dispatcher isn't drained during this pause, so whatever the worker posts stays
        // queued until after the downloader's destruction.
        std::this_thread::sleep_for(100ms);
        // One downloader carries one transfer at a time: a second Baixar throws while the first is
        // running.
        EXPECT_THROW(download.Baixar(FSim.BaseURL() + "/files/lento.zip"), Exception);
    }
    const auto antes = e.Ordem.size();
    // Runs what is still queued. A task left over from the destroyed downloader must not reach its
    // handlers, so the count has to stay as it was.
    FDespachante.Executa();
    EXPECT_EQ(e.Ordem.size(), antes);
    EXPECT_EQ(e.Ordem, std::vector<std::string>{"inicio"});
}

// A failure before the body starts is raised to the caller of Baixar and isn't reported as an
// event: even the failure handler stays silent. Code that starts a download therefore has to deal
// with both the exception and the event.
TEST_F(TCDownloadTest, HeadWithoutAnswerRaisesFromBaixarAndNothingFollows) {
    TCDownload download(FPasta.string(), FDespachante);
    TEventos e;
    Observa(download, e);
    // A port where nobody listens: taken from a simulator that is gone.
    std::string endereco;
    {
        sim::TScanntechSimulator outro;
        endereco = outro.BaseURL() + "/files/pacote.zip";
    }
    EXPECT_THROW(download.Baixar(endereco), http::ERequestError);
    // This server does answer, but the name taken from the address, "file=../fora.zip", contains a
    // slash and isn't plain, so the address is refused.
    EXPECT_THROW(download.Baixar(FSim.BaseURL() + "/get?file=../fora.zip"), EArgumentError);
    EXPECT_FALSE(download.Transferindo());
    // Leaves time for a worker to post something, so that the empty list below means more than an
    // early look.
    FDespachante.Aguarda(100ms);
    FDespachante.Executa();
    EXPECT_TRUE(e.Ordem.empty());
    EXPECT_EQ(Arquivos(FPasta), std::set<std::string>{kMonitor});
}

// The whole update with the program's downloader: the start-up returns while the package comes,
// and the end, on the main thread, unpacks and starts the updater.
TEST_F(TCDownloadTest, StartUpDownloadsInTheBackgroundAndTheEndStartsTheUpdater) {
    sim::TPackage lento = Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}}));
    lento.BlockDelay = 5ms;
    lento.BlockSize = 8192;
    FSim.SetPackage(kPacote, lento);
    TRecordingUserInterface ui(true);
    const std::string pasta = FPasta.string();
    TConfigAtualizacao config;
    config.Url = FSim.BaseURL() + "/";
    // The updater gets a factory and not a finished downloader. The folder is copied into the
    // lambda, while the dispatcher is reached through the fixture.
    TAtualizacao atualizacao(
        config, ui, Log(ui), [this, pasta] { return std::make_unique<TCDownload>(pasta, FDespachante); },
        (FPasta / kMonitor).string());
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });

    EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::DownloadEmAndamento);
    EXPECT_TRUE(atualizacao.DownloadEmAndamento());
    // Nothing can be unpacked yet: the end event is waiting for this thread, which hasn't drained
    // the dispatcher.
    EXPECT_FALSE(fs::exists(FPasta / "QuelvoAtualizacao"));
    ASSERT_TRUE(Processa([&] { return !atualizacao.DownloadEmAndamento(); }));
    EXPECT_EQ(Executados(), (FPasta / "QuelvoAtualizacao").string() + "\n");
    EXPECT_EQ(Pedidos("GET", kPacote), 1);
    EXPECT_EQ(TextoLog(), "");

    // A body cut short ends the download without an end event; it is logged and nothing starts.
    fs::remove(FPasta / "QuelvoAtualizacao");
    // Clears the trace of the first run, which would otherwise be taken for a start made by the
    // second update.
    fs::remove(FPasta / "executou.txt");
    sim::TPackage cortado = Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}}));
    // Half of the archive's own size always falls inside the body, however large the fake updater
    // is.
    cortado.CutAfter = cortado.Bytes.size() / 2;
    FSim.SetPackage(kPacote, cortado);
    TAtualizacao outra(
        config, ui, *FLog, [this, pasta] { return std::make_unique<TCDownload>(pasta, FDespachante); },
        (FPasta / kMonitor).string());
    outra.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
    EXPECT_EQ(outra.VerificaAtualizacao(), TResultadoAtualizacao::DownloadEmAndamento);
    // The update must leave its downloading state on the failure event too. If it only did so on
    // the end event, this wait would run into its limit of 10 s.
    ASSERT_TRUE(Processa([&] { return !outra.DownloadEmAndamento(); }));
    // Proving that nothing was started needs some patience, since a program launched by mistake
    // would take a moment to leave its trace.
    EXPECT_EQ(Executados(300ms), "");
    EXPECT_NE(TextoLog().find("failed"), std::string::npos) << TextoLog();
}

}  // namespace
}  // namespace quelvo

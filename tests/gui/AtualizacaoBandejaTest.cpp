// The tray program's update download on Qt's event loop: the start-up returns while the package
// comes, the hidden status window and the tray icon's tooltip follow it, and the end, on the main
// thread, unpacks and starts the updater.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "PacoteAtualizador.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "bandeja/DespachanteQt.h"
#include "bandeja/DownloadBandeja.h"
#include "bandeja/uDMAtualizacaoAPI.h"
#include "bandeja/uPrincipalView.h"
#include "platform/sys/Clock.h"
#include "update/uAtualizacao.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plays a whole update against a local simulator: a monitor copied from the fake 27 is offered
// record 28, and the updater package is served in slow blocks so the download spans many turns of
// the event loop.
TEST(AtualizacaoBandeja, DownloadRunsOnTheEventLoopAndItsEndStartsTheUpdater) {
    const fs::path base = fs::path(::testing::TempDir()) / "atualizacao-bandeja";
    // A leftover executou.txt from an earlier run would end the last wait at once and let the test
    // pass without the updater starting.
    fs::remove_all(base);
    const fs::path pasta = base / "programa";
    fs::create_directories(pasta);
    fs::copy_file(fs::path(QUELVO_PROGRAMAS_FALSOS) / "falso-monitor-27", pasta / "QuelvoMonitorScanntech");
    fs::permissions(pasta / "QuelvoMonitorScanntech", fs::perms(0755));

    sim::TScanntechSimulator servidor;
    servidor.SetUpdateCredentials("torvane", kSenhaAtualizacaoPadrao);
    servidor.SetVersion("QuelvoMonitorScanntech", {200, test::RegistroPrograma(28)});
    servidor.SetVersion(kProdutoAtualizador,
                        {200, test::RegistroPrograma(6, servidor.BaseURL() + "/pacotes/atualizador.zip")});
    sim::TPackage pacote;
    pacote.Bytes = test::PacoteAtualizador(fs::path(QUELVO_PROGRAMAS_FALSOS) / "falso-atualizador-6", base);
    pacote.BlockSize = 4096;
    pacote.BlockDelay = 5ms;
    // Kept as the expected value for the progress bar, whose maximum and final value are both
    // compared in bytes.
    const int tamanho = static_cast<int>(pacote.Bytes.size());
    servidor.SetPackage("/pacotes/atualizador.zip", pacote);

    TDespachanteQt despachante;
    TPrincipalView janela(false);
    const TFabricaDownloadMonitor fabrica = FabricaDownloadBandeja(despachante, janela);
    // Borrowed pointer, filled in when the factory lambda runs; the unique owner is whoever
    // receives the returned object, so it must not be deleted here.
    TDMAtualizacaoAPI* modulo = nullptr;
    TRecordingUserInterface ui(true);
    TSystemClock relogio;
    TFileLog log((pasta / "QuelvoMonitorScanntech").string(), relogio, ui);
    TConfigAtualizacao config;
    config.Url = servidor.BaseURL() + "/";
    TAtualizacao atualizacao(
        config, ui, log,
        [&] {
            auto d = fabrica(pasta.string());
            modulo = dynamic_cast<TDMAtualizacaoAPI*>(d.get());
            return d;
        },
        (pasta / "QuelvoMonitorScanntech").string());
    // The optional holds a value, false, which is different from an empty optional.
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });

    const auto principal = std::this_thread::get_id();
    bool foraDoPrincipal = false;
    std::vector<QString> dicas;
    atualizacao.OnRecebeDados = [&](const std::string&, int32_t, int64_t) {
        // The |= makes one call from another thread stick, whatever thread later calls come from.
        foraDoPrincipal |= std::this_thread::get_id() != principal;
        dicas.push_back(janela.DicaBandeja());
    };

    ASSERT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::DownloadEmAndamento);
    ASSERT_NE(modulo, nullptr);
    TFStatusAtualizacaoAPI& status = modulo->Status();
    EXPECT_EQ(status.ProgressBar1->maximum(), tamanho);
    // No events have been processed by this test since the start-up returned, so the tooltip is
    // still at its starting percentage.
    EXPECT_EQ(janela.DicaBandeja(), "Baixando atualização: 0%");

    // One deadline covers both waits: if the download takes 4 s, the marker file has about 6 s
    // left.
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (atualizacao.DownloadEmAndamento() && std::chrono::steady_clock::now() < limite) QTest::qWait(10);
    ASSERT_FALSE(atualizacao.DownloadEmAndamento());

    EXPECT_FALSE(foraDoPrincipal);
    ASSERT_FALSE(dicas.empty());
    // The tooltip is back to its idle hint by now, so 100% can only be seen in the texts recorded
    // during the download.
    EXPECT_EQ(dicas.back(), "Baixando atualização: 100%");
    EXPECT_EQ(janela.DicaBandeja(), QString::fromUtf8(kHintBandeja));
    EXPECT_EQ(status.ProgressBar1->value(), tamanho);
    EXPECT_TRUE(status.LbStatus->text().startsWith("Velocidade: ")) << status.LbStatus->text().toStdString();
    EXPECT_TRUE(status.LbStatus->text().endsWith(" KB/s"));
    EXPECT_FALSE(status.isVisible());

    const fs::path marca = pasta / "executou.txt";
    while (!fs::exists(marca) && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(20ms);
    // The marker can exist before its content has been written, so the read is held back briefly.
    std::this_thread::sleep_for(50ms);
    // The match is exact, so an extra line or another program path fails.
    EXPECT_EQ(test::ReadFile(marca), (pasta / "QuelvoAtualizacao").string() + "\n");
    EXPECT_FALSE(fs::exists(pasta / "QuelvoMonitorScanntech.log"))
        << test::ReadFile(pasta / "QuelvoMonitorScanntech.log");
}

}  // namespace
}  // namespace quelvo

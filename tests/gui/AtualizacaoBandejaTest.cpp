// The tray program's update download on Qt's event loop: the start-up returns while the package
// comes, the hidden status window and the tray icon's tooltip follow it, and the end, on the main
// thread, unpacks and starts the updater.

#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "ScanntechSimulator.h"
#include "monitor/DespachanteQt.h"
#include "monitor/DownloadBandeja.h"
#include "monitor/uPrincipalView.h"
#include "platform/sys/Clock.h"
#include "platform/ui/RecordingUserInterface.h"
#include "update/uAtualizacao.h"
#include "update/uDMAtualizacaoAPI.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Le(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string PacoteAtualizador(const fs::path& pasta) {
    const std::string atualizador = Le(fs::path(QUELVO_PROGRAMAS_FALSOS) / "falso-atualizador-6");
    const fs::path arquivo = pasta / "pacote-montado.zip";
    int erro = 0;
    zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    EXPECT_NE(z, nullptr);
    zip_source_t* fonte = zip_source_buffer(z, atualizador.data(), atualizador.size(), 0);
    const zip_int64_t i = zip_file_add(z, "QuelvoAtualizacao", fonte, ZIP_FL_ENC_UTF_8);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, 0100755u << 16);
    EXPECT_EQ(zip_close(z), 0);
    const std::string bytes = Le(arquivo);
    fs::remove(arquivo);
    return bytes;
}

std::string Registro(int versao, const std::string& url = "") {
    return R"({"codprogramas":1,"nomeprograma":"x","obs":"","versao":)" + std::to_string(versao) +
           R"(,"projeto":"x","url":")" + url + R"(","nomeexe":"x"})";
}

TEST(AtualizacaoBandeja, DownloadRunsOnTheEventLoopAndItsEndStartsTheUpdater) {
    const fs::path base = fs::path(::testing::TempDir()) / "atualizacao-bandeja";
    fs::remove_all(base);
    const fs::path pasta = base / "programa";
    fs::create_directories(pasta);
    fs::copy_file(fs::path(QUELVO_PROGRAMAS_FALSOS) / "falso-monitor-27", pasta / "QuelvoMonitorScanntech");
    fs::permissions(pasta / "QuelvoMonitorScanntech", fs::perms(0755));

    sim::TScanntechSimulator servidor;
    servidor.SetUpdateCredentials("torvane", kSenhaAtualizacaoPadrao);
    servidor.SetVersion("QuelvoMonitorScanntech", {200, Registro(28)});
    servidor.SetVersion(kProdutoAtualizador,
                        {200, Registro(6, servidor.BaseURL() + "/pacotes/atualizador.zip")});
    sim::TPackage pacote;
    pacote.Bytes = PacoteAtualizador(base);
    pacote.BlockSize = 4096;
    pacote.BlockDelay = 5ms;
    const int tamanho = static_cast<int>(pacote.Bytes.size());
    servidor.SetPackage("/pacotes/atualizador.zip", pacote);

    TDespachanteQt despachante;
    TPrincipalView janela(false);
    const TFabricaDownloadMonitor fabrica = FabricaDownloadBandeja(despachante, janela);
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
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });

    const auto principal = std::this_thread::get_id();
    bool foraDoPrincipal = false;
    std::vector<QString> dicas;
    atualizacao.OnRecebeDados = [&](const std::string&, int32_t, int64_t) {
        foraDoPrincipal |= std::this_thread::get_id() != principal;
        dicas.push_back(janela.DicaBandeja());
    };

    ASSERT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::DownloadEmAndamento);
    ASSERT_NE(modulo, nullptr);
    TFStatusAtualizacaoAPI& status = modulo->Status();
    EXPECT_EQ(status.ProgressBar1->maximum(), tamanho);
    EXPECT_EQ(janela.DicaBandeja(), "Baixando atualização: 0%");

    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (atualizacao.DownloadEmAndamento() && std::chrono::steady_clock::now() < limite) QTest::qWait(10);
    ASSERT_FALSE(atualizacao.DownloadEmAndamento());

    EXPECT_FALSE(foraDoPrincipal);
    ASSERT_FALSE(dicas.empty());
    EXPECT_EQ(dicas.back(), "Baixando atualização: 100%");
    EXPECT_EQ(janela.DicaBandeja(), QString::fromUtf8(kHintBandeja));
    EXPECT_EQ(status.ProgressBar1->value(), tamanho);
    EXPECT_TRUE(status.LbStatus->text().startsWith("Velocidade: ")) << status.LbStatus->text().toStdString();
    EXPECT_TRUE(status.LbStatus->text().endsWith(" KB/s"));
    EXPECT_FALSE(status.isVisible());

    const fs::path marca = pasta / "executou.txt";
    while (!fs::exists(marca) && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Le(marca), (pasta / "QuelvoAtualizacao").string() + "\n");
    EXPECT_FALSE(fs::exists(pasta / "QuelvoMonitorScanntech.log"))
        << Le(pasta / "QuelvoMonitorScanntech.log");
}

}  // namespace
}  // namespace quelvo

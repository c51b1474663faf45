#pragma once
// What the self-update tests and the download tests share: the fake programs, update packages
// made on the spot, and a program folder of its own per test with the simulator's update server
// answering for it.

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PacoteAtualizador.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "platform/sys/Clock.h"
#include "update/cDownload.h"
#include "update/uAtualizacao.h"

namespace quelvo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::filesystem::path kFalsos = QUELVO_PROGRAMAS_FALSOS;
// Windows program files with version resources; here, the updater's Windows build.
inline const std::filesystem::path kProgramasWindows = QUELVO_VERSIONINFO_DIR;
inline constexpr char kMonitor[] = "QuelvoMonitorScanntech";
inline constexpr char kPacote[] = "/pacotes/atualizador.zip";

inline std::string Falso(const std::string& nome) {
    return ReadFile(kFalsos / ("falso-" + nome));
}

struct TEntrada {
    std::string Nome;
    std::string Bytes;
    std::optional<uint32_t> Modo = 0100755;  // Unix type and permission bits; none: made elsewhere
};

// A zip archive of the entries, stored uncompressed so that a test can damage an entry's data.
inline std::string Zip(const std::vector<TEntrada>& entradas) {
    const fs::path arquivo = fs::path(::testing::TempDir()) / "pacote-montado.zip";
    int erro = 0;
    zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    EXPECT_NE(z, nullptr);
    for (const TEntrada& e : entradas) {
        zip_source_t* fonte = zip_source_buffer(z, e.Bytes.data(), e.Bytes.size(), 0);
        const zip_int64_t i = zip_file_add(z, e.Nome.c_str(), fonte, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(i, 0) << e.Nome;
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        if (e.Modo)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             *e.Modo << 16);
    }
    EXPECT_EQ(zip_close(z), 0);
    return ReadFile(arquivo);
}

// The same archive with one byte of the first entry's data changed, so its CRC no longer fits.
inline std::string ComCrcErrado(std::string zip) {
    const auto le16 = [&](std::size_t at) {
        return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8;
    };
    const std::size_t dados = 30 + le16(26) + le16(28);
    zip[dados + 100] = static_cast<char>(zip[dados + 100] ^ 0x5A);
    return zip;
}

inline sim::TPackage Pacote(std::string bytes) {
    sim::TPackage pacote;
    pacote.Bytes = std::move(bytes);
    return pacote;
}

class AtualizacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string nome = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : nome)
            if (c == '/') c = '-';
        FBase = fs::path(::testing::TempDir()) / ("atualizacao-" + nome);
        fs::remove_all(FBase);
        fs::create_directories(FBase / "programa");
        FPasta = FBase / "programa";
        Copia("monitor-27", kMonitor);
        FSim.SetUpdateCredentials("torvane", kSenhaAtualizacaoPadrao);
        FSim.SetVersion(kMonitor, {200, test::RegistroPrograma(28)});
        FSim.SetVersion(kProdutoAtualizador, {200, test::RegistroPrograma(6, FSim.BaseURL() + kPacote)});
        FSim.SetPackage(kPacote, Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}})));
    }

    // A fake program by its name, or a Windows program file by its file name (".exe").
    void Copia(const std::string& falso, const std::string& nome, fs::perms modo = fs::perms(0755)) {
        const fs::path origem =
            falso.ends_with(".exe") ? kProgramasWindows / falso : kFalsos / ("falso-" + falso);
        fs::copy_file(origem, FPasta / nome, fs::copy_options::overwrite_existing);
        fs::permissions(FPasta / nome, modo);
    }

    TAtualizacao Atualizacao(IUserInterface& ui, std::string url = "", std::string chavePublica = "") {
        TConfigAtualizacao config;
        config.Url = url.empty() ? FSim.BaseURL() + "/" : url;
        config.ChavePublica = std::move(chavePublica);
        const std::string pasta = FPasta.string();
        return TAtualizacao(
            config, ui, Log(ui), [pasta] { return std::make_unique<TCDownloadSincrono>(pasta); },
            (FPasta / kMonitor).string());
    }

    TFileLog& Log(IUserInterface& ui) {
        FLog = std::make_unique<TFileLog>((FPasta / kMonitor).string(), FClock, ui);
        return *FLog;
    }
    std::string TextoLog() const { return ReadFile(FPasta / (std::string(kMonitor) + ".log")); }

    // The lines the started updaters wrote; waits a little, since they start on their own.
    std::string Executados(std::chrono::milliseconds espera = 5s) const {
        const auto ate = std::chrono::steady_clock::now() + espera;
        while (std::chrono::steady_clock::now() < ate && !fs::exists(FPasta / "executou.txt"))
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(50ms);
        return ReadFile(FPasta / "executou.txt");
    }

    int Pedidos(const std::string& metodo, const std::string& caminho) const {
        int n = 0;
        for (const auto& r : FSim.Requests()) n += r.Method == metodo && r.Path == caminho;
        return n;
    }

    std::set<std::string> Arquivos(const fs::path& pasta) const {
        std::set<std::string> nomes;
        for (const auto& e : fs::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
        return nomes;
    }

    fs::path FBase, FPasta;
    sim::TScanntechSimulator FSim;
    TSystemClock FClock;
    std::unique_ptr<TFileLog> FLog;
};

}  // namespace quelvo::test

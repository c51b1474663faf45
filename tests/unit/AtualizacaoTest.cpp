// The self-update against the simulator's update server: the version query, the question, the
// updater found or downloaded, unpacked and really started, and every hostile address or package
// refused without writing outside the program's folder.

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "PacoteAtualizador.h"
#include "ScanntechSimulator.h"
#include "TestFiles.h"
#include "platform/Base64.h"
#include "platform/http/RestClient.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Despachante.h"
#include "platform/ui/HeadlessUserInterface.h"
#include "platform/ui/RecordingUserInterface.h"
#include "update/cDownload.h"
#include "update/uAtualizacao.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;

const fs::path kFalsos = QUELVO_PROGRAMAS_FALSOS;
// Windows program files with version resources; here, the updater's Windows build.
const fs::path kProgramasWindows = QUELVO_VERSIONINFO_DIR;
constexpr char kMonitor[] = "QuelvoMonitorScanntech";
constexpr char kPacote[] = "/pacotes/atualizador.zip";

std::string Falso(const std::string& nome) {
    return ReadFile(kFalsos / ("falso-" + nome));
}

struct TEntrada {
    std::string Nome;
    std::string Bytes;
    std::optional<uint32_t> Modo = 0100755;  // Unix type and permission bits; none: made elsewhere
};

// A zip archive of the entries, stored uncompressed so that a test can damage an entry's data.
std::string Zip(const std::vector<TEntrada>& entradas) {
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
std::string ComCrcErrado(std::string zip) {
    const auto le16 = [&](std::size_t at) {
        return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8;
    };
    const std::size_t dados = 30 + le16(26) + le16(28);
    zip[dados + 100] = static_cast<char>(zip[dados + 100] ^ 0x5A);
    return zip;
}

sim::TPackage Pacote(std::string bytes) {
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

TEST(DownloadNomesTest, FileNameFromTheAddressAndWhetherItIsAPlainName) {
    struct TCaso {
        const char* Url;
        const char* Nome;
        bool Simples;
    } casos[] = {
        {"http://servidor:8084/files/pacote.zip", "pacote.zip", true},
        {"http://servidor:8084/get?file=a/b.zip", "file=a/b.zip", false},
        {"pacote.zip", "pacote.zip", true},
        {"http://servidor/pacote.zip?v=3", "pacote.zip?v=3", true},
        {"baixar?arquivo", "arquivo", true},
        {"http://servidor/get?file=../../fora.zip", "file=../../fora.zip", false},
        {"http://servidor/pacotes/..", "..", false},
        {"http://servidor/pacotes/", "", false},
        {"http://servidor/a\\..\\b.zip", "a\\..\\b.zip", false},
        {"http://servidor/c:pacote.zip", "c:pacote.zip", false},
        {"http://servidor/pa\x01.zip", "pa\x01.zip", false},
    };
    for (const TCaso& c : casos) {
        EXPECT_EQ(NomeArquivoDoEndereco(c.Url), c.Nome) << c.Url;
        EXPECT_EQ(NomeArquivoSimples(NomeArquivoDoEndereco(c.Url)), c.Simples) << c.Url;
    }
}

TEST(DownloadNomesTest, SpeedIsTheAverageInKilobytesPerSecond) {
    struct TCaso {
        int64_t Bytes;
        uint32_t Ms;
        std::optional<int32_t> Velocidade;
    } casos[] = {{1048576, 2000, 512}, {1023, 1000, 0}, {5000, 0, std::nullopt}, {3 * 1048576, 1500, 2048}};
    for (const TCaso& c : casos)
        EXPECT_EQ(VelocidadeKBs(c.Bytes, c.Ms), c.Velocidade) << c.Bytes << " " << c.Ms;
    EXPECT_EQ(TextoVelocidade(*VelocidadeKBs(1048576, 2000)), "Velocidade: 512 KB/s");
}

TEST(DownloadNomesTest, PercentOfTheAnnouncedLength) {
    struct TCaso {
        int64_t Progresso, Total;
        std::optional<int> Percentual;
    } casos[] = {{0, 200, 0},
                 {199, 200, 99},
                 {200, 200, 100},
                 {300, 200, 100},
                 {5, -1, std::nullopt},
                 {5, 0, std::nullopt},
                 {int64_t{3} << 32, int64_t{6} << 32, 50}};
    for (const TCaso& c : casos)
        EXPECT_EQ(PercentualDownload(c.Progresso, c.Total), c.Percentual) << c.Progresso << "/" << c.Total;
    EXPECT_EQ(TextoBaixando(40), "Baixando atualização: 40%");
}

TEST_F(AtualizacaoTest, DownloaderReplacesTheFileReportsProgressAndLeavesAnErrorBodyOnDisk) {
    const std::string conteudo(200000, 'x');
    sim::TPackage lento = Pacote(conteudo);
    lento.BlockDelay = 5ms;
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
    download.OnTerminarDownload = [&](bool c, bool s, const std::string& a) { fim.emplace_back(c, s, a); };

    download.Baixar(FSim.BaseURL() + "/files/pacote.zip");
    EXPECT_EQ(nome, "pacote.zip");
    EXPECT_EQ(total, 200000);
    EXPECT_EQ(download.TamanhoAnunciado(), 200000);
    ASSERT_GE(progresso.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progresso.begin(), progresso.end()));
    EXPECT_EQ(progresso.back(), 200000);
    ASSERT_EQ(fim.size(), 1u);
    EXPECT_EQ(fim[0], std::make_tuple(false, true, (FPasta / kArquivoDownload).string()));
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), conteudo);
    EXPECT_EQ(ReadFile(FPasta / "pacote.zip"), "da loja");
    EXPECT_EQ(Pedidos("HEAD", "/files/pacote.zip"), 1);
    for (const auto& r : FSim.Requests()) EXPECT_EQ(r.Header("Cache-Control"), "no-cache");

    fim.clear();
    download.Baixar(FSim.BaseURL() + "/files/nada.zip");
    ASSERT_EQ(fim.size(), 1u);
    EXPECT_EQ(fim[0], std::make_tuple(false, false, std::string()));
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), "Not Found");
    EXPECT_EQ(Arquivos(FPasta), (std::set<std::string>{kMonitor, "pacote.zip", kArquivoDownload}));
}

TEST_F(AtualizacaoTest, VersionQueryCarriesTheCredentialsAndReadsTheRecord) {
    TRecordingUserInterface ui(false);
    TAtualizacao atualizacao = Atualizacao(ui);
    auto programa = atualizacao.ConsultaVersao("Quelvo Retaguarda");
    EXPECT_EQ(programa, nullptr);  // no record for it: 404
    programa = atualizacao.ConsultaVersao(kMonitor);
    ASSERT_NE(programa, nullptr);
    EXPECT_EQ(programa->Versao, 28);
    const auto pedidos = FSim.Requests();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].Target, "/getversao?projeto=Quelvo%20Retaguarda");
    EXPECT_EQ(pedidos[1].Header("Authorization"), "Basic dG9ydmFuZTpAUVRvcnZhbmU1ODEzMDk0NjI3MTgzNUBx");

    EXPECT_EQ(atualizacao.ConsultaVersao(""), nullptr);
    EXPECT_EQ(FSim.Requests().size(), 2u);  // an empty name is never asked for

    FSim.SetUpdateCredentials("torvane", "outra");
    EXPECT_EQ(atualizacao.ConsultaVersao(kMonitor), nullptr);  // 401
}

// What the start-up's check does for each state of the server, the setting and the folder.
TEST_F(AtualizacaoTest, StartUpCheckFromServerSettingAndFolder) {
    enum TPergunta { NaoPergunta, Pergunta, Desconhecida };
    struct TCaso {
        const char* Nome;
        std::string RespostaMonitor;
        TPergunta Pergunta;
        bool Resposta;
        std::vector<std::string> Atualizadores;  // fake programs copied into the folder first
        TResultadoAtualizacao Resultado;
        int Alertas;
        int Downloads;
        std::string Iniciado;  // the file that must have run; empty: nothing
        std::set<std::string> Pasta;
    } casos[] = {
        {"equal version",
         test::RegistroPrograma(27),
         NaoPergunta,
         true,
         {},
         TResultadoAtualizacao::SemAtualizacao,
         0,
         0,
         "",
         {kMonitor}},
        {"unreadable record",
         "{versao: 28",
         NaoPergunta,
         true,
         {},
         TResultadoAtualizacao::SemAtualizacao,
         0,
         0,
         "",
         {kMonitor}},
        {"not to ask, monitor alone",
         test::RegistroPrograma(28),
         NaoPergunta,
         false,
         {},
         TResultadoAtualizacao::AtualizadorIniciado,
         0,
         1,
         "QuelvoAtualizacao",
         {kMonitor, "QuelvoAtualizacao", "executou.txt"}},
        {"user says no",
         test::RegistroPrograma(28),
         Pergunta,
         false,
         {},
         TResultadoAtualizacao::NaoConfirmada,
         1,
         0,
         "",
         {kMonitor}},
        {"user says yes",
         test::RegistroPrograma(28),
         Pergunta,
         true,
         {},
         TResultadoAtualizacao::AtualizadorIniciado,
         2,
         1,
         "QuelvoAtualizacao",
         {kMonitor, "QuelvoAtualizacao", "executou.txt"}},
        {"setting unknown, asked",
         test::RegistroPrograma(28),
         Desconhecida,
         false,
         {},
         TResultadoAtualizacao::NaoConfirmada,
         1,
         0,
         "",
         {kMonitor}},
        {"current updater",
         test::RegistroPrograma(28),
         NaoPergunta,
         false,
         {"atualizador-6"},
         TResultadoAtualizacao::AtualizadorIniciado,
         0,
         0,
         "atualizador-6",
         {kMonitor, "atualizador-6", "executou.txt"}},
        {"outdated updater",
         test::RegistroPrograma(28),
         NaoPergunta,
         false,
         {"atualizador-5"},
         TResultadoAtualizacao::AtualizadorIniciado,
         0,
         1,
         "QuelvoAtualizacao",
         {kMonitor, "atualizador-5_QuelvoAtualizacao_5", "QuelvoAtualizacao", "executou.txt"}},
        {"two updaters",
         test::RegistroPrograma(28),
         NaoPergunta,
         false,
         {"atualizador-6", "atualizador-5"},
         TResultadoAtualizacao::AtualizadorIniciado,
         0,
         1,
         "QuelvoAtualizacao",
         {kMonitor, "atualizador-6_QuelvoAtualizacao_6", "atualizador-5_QuelvoAtualizacao_5",
          "QuelvoAtualizacao", "executou.txt"}},
        // Current by its version resource and executable by its bits, but no program of this
        // system: it is neither counted nor moved aside, and the updater is downloaded.
        {"Windows build of the updater",
         test::RegistroPrograma(28),
         NaoPergunta,
         false,
         {"atualizador-windows.exe"},
         TResultadoAtualizacao::AtualizadorIniciado,
         0,
         1,
         "QuelvoAtualizacao",
         {kMonitor, "atualizador-windows.exe", "QuelvoAtualizacao", "executou.txt"}},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        fs::remove_all(FPasta);
        fs::create_directories(FPasta);
        Copia("monitor-27", kMonitor);
        for (const std::string& a : c.Atualizadores) Copia(a, a);
        FSim.SetVersion(kMonitor, {200, c.RespostaMonitor});
        FSim.ClearRequests();

        TRecordingUserInterface ui(c.Resposta);
        TAtualizacao atualizacao = Atualizacao(ui);
        if (c.Pergunta != Desconhecida)
            atualizacao.SetLePerguntarParaAtualizar(
                [&] { return std::optional<bool>(c.Pergunta == Pergunta); });
        EXPECT_EQ(atualizacao.VerificaAtualizacao(), c.Resultado);

        ASSERT_EQ(ui.Alerts().size(), static_cast<std::size_t>(c.Alertas));
        if (c.Alertas > 0) {
            EXPECT_EQ(ui.Alerts()[0].Mensagem, kPerguntaAtualizar);
            EXPECT_EQ(ui.Alerts()[0].Tipo, TTipoAlerta::TASimNao);
        }
        if (c.Alertas > 1) {
            EXPECT_EQ(ui.Alerts()[1].Mensagem, kAvisoAtualizar);
            EXPECT_EQ(ui.Alerts()[1].Tipo, TTipoAlerta::TAPressioneESC);
        }
        EXPECT_EQ(Pedidos("GET", kPacote), c.Downloads);
        if (c.Iniciado.empty()) {
            EXPECT_EQ(Executados(300ms), "");
        } else {
            EXPECT_EQ(Executados(), (FPasta / c.Iniciado).string() + "\n");
        }
        EXPECT_EQ(Arquivos(FPasta), c.Pasta);
        // A copy moved aside keeps no execute bit, so it is never counted or started again.
        for (const std::string& nome : c.Pasta) {
            if (nome.find("_QuelvoAtualizacao_") == std::string::npos) continue;
            EXPECT_EQ(fs::status(FPasta / nome).permissions() &
                          (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                      fs::perms::none);
        }
        EXPECT_EQ(TextoLog(), "");
    }
}

// An updater of this system's format that the system still cannot run (built for another machine):
// the start fails, and it is reported as such, not as an updater started.
TEST_F(AtualizacaoTest, AnUpdaterTheSystemCannotRunIsReportedAsNotStarted) {
    std::string outraMaquina = Falso("atualizador-6");
    outraMaquina[18] = static_cast<char>(0xB7);  // e_machine: AArch64
    outraMaquina[19] = 0;
    const fs::path atualizador = FPasta / "QuelvoAtualizacao";
    std::ofstream(atualizador, std::ios::binary) << outraMaquina;
    fs::permissions(atualizador, fs::perms(0755));

    TRecordingUserInterface ui(true);
    TAtualizacao atualizacao = Atualizacao(ui);
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
    std::vector<std::string> situacoes;
    atualizacao.OnSituacao = [&](std::string_view texto) { situacoes.emplace_back(texto); };
    EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::SemAtualizador);

    EXPECT_EQ(situacoes, std::vector<std::string>{kTextoAtualizadorNaoIniciado});
    const std::string log = TextoLog();
    EXPECT_NE(log.find("Função      : ExecutaAtualizador"), std::string::npos) << log;
    EXPECT_NE(log.find("the updater was not started: cannot start " + atualizador.string()),
              std::string::npos)
        << log;
    EXPECT_EQ(Pedidos("GET", kPacote), 0);
    EXPECT_EQ(Executados(300ms), "");
}

TEST_F(AtualizacaoTest, ServiceModeUpdatesAnUnknownSettingOnlyWithAssumeYes) {
    for (const bool assumeYes : {false, true}) {
        SCOPED_TRACE(assumeYes);
        std::ostringstream saida;
        THeadlessUserInterface ui(assumeYes, saida);
        TAtualizacao atualizacao = Atualizacao(ui);
        atualizacao.SetLePerguntarParaAtualizar(
            []() -> std::optional<bool> { throw Exception("not connected"); });
        EXPECT_EQ(atualizacao.VerificaAtualizacao(), assumeYes ? TResultadoAtualizacao::AtualizadorIniciado
                                                               : TResultadoAtualizacao::NaoConfirmada);
        EXPECT_NE(saida.str().find(kPerguntaAtualizar), std::string::npos);
    }
    EXPECT_EQ(Executados(), (FPasta / "QuelvoAtualizacao").string() + "\n");
}

TEST_F(AtualizacaoTest, NoServerAddressAsksNothing) {
    TRecordingUserInterface ui(true);
    TConfigAtualizacao config;
    TAtualizacao atualizacao(
        config, ui, Log(ui), [] { return std::unique_ptr<iDownload>(); }, (FPasta / kMonitor).string());
    EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::SemServidor);
    EXPECT_TRUE(FSim.Requests().empty());
}

TEST_F(AtualizacaoTest, TheCredentialsGoOnlyToTheVersionQuery) {
    TRecordingUserInterface ui(true);
    TAtualizacao atualizacao = Atualizacao(ui);
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
    ASSERT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::AtualizadorIniciado);
    for (const auto& r : FSim.Requests())
        EXPECT_EQ(r.HasHeader("Authorization"), r.Path == "/getversao") << r.Method << " " << r.Path;
}

// Every hostile address, server or package: nothing is started, nothing of it stays, nothing is
// written outside the program's folder, the settings and the program are left as they were, one
// download at most, and the file log says why.
TEST_F(AtualizacaoTest, HostileDownloadsAreRefused) {
    const fs::path absoluto = FBase / "absoluto.txt";
    const std::string bom = Falso("atualizador-6");
    const std::string configuracao = "[bd]\r\nhost=servidor-da-loja\r\nnome=loja\r\n";
    struct TCaso {
        const char* Nome;
        std::string Url;                      // of the updater's record; empty: the package route
        std::optional<sim::TPackage> Pacote;  // served at Url, or at the package route
        std::string Log;
        std::set<std::string> Pasta;
    } casos[] = {
        {"slash in the file name",
         FSim.BaseURL() + "/get?file=a/b.zip",
         std::nullopt,
         "names no plain file name",
         {kMonitor}},
        {"dot-dot in the file name",
         FSim.BaseURL() + "/get?file=../../fora.zip",
         std::nullopt,
         "names no plain file name",
         {kMonitor}},
        {"zip slip by ..",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", bom}, {"../fora.txt", "x"}})),
         "'../fora.txt' leaves the folder",
         {kMonitor}},
        {"zip slip by an absolute path",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", bom}, {absoluto.string(), "x"}})),
         "leaves the folder",
         {kMonitor}},
        {"symbolic link",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", bom}, {"ligacao", (FBase / "fora.txt").string(), 0120777}})),
         "'ligacao' is a symbolic link",
         {kMonitor}},
        {"broken CRC", "", Pacote(ComCrcErrado(Zip({{"QuelvoAtualizacao", bom}}))), "CRC", {kMonitor}},
        {"foreign program",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", Falso("outro-programa")}})),
         "0 executable files",
         {kMonitor}},
        {"updater without execute bits",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", bom, 0100644}})),
         "0 executable files",
         {kMonitor}},
        {"Windows build of the updater",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", ReadFile(kProgramasWindows / "atualizador-windows.exe")}})),
         "0 executable files",
         {kMonitor}},
        {"older than the server's",
         "",
         Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-5")}})),
         "version 5, below the server's 6",
         {kMonitor}},
        {"shorter than announced",
         "",
         [&] {
             sim::TPackage p = Pacote(Zip({{"QuelvoAtualizacao", bom}}));
             p.GetOnly = p.Bytes.size() / 2;
             return p;
         }(),
         "where the server announced",
         {kMonitor}},
        {"body cut short",
         "",
         [&] {
             sim::TPackage p = Pacote(Zip({{"QuelvoAtualizacao", bom}}));
             p.CutAfter = p.Bytes.size() / 2;
             return p;
         }(),
         "failed",
         {kMonitor}},
        {"not found",
         FSim.BaseURL() + "/pacotes/nada.zip",
         std::nullopt,
         "still missing",
         {kMonitor, kArquivoDownload}},
        {"no zip archive", "", Pacote(bom), "is no zip archive", {kMonitor, kArquivoDownload}},
        // Addresses that end in the name of a file of the program's folder.
        {"settings file's name, text sent",
         FSim.BaseURL() + "/pacotes/arquivo.ini",
         Pacote("[bd]\r\nhost=servidor-de-outro\r\n"),
         "is no zip archive",
         {kMonitor, kArquivoDownload}},
        {"settings file's name, package refused",
         FSim.BaseURL() + "/pacotes/arquivo.ini",
         Pacote(Zip({{"QuelvoAtualizacao", Falso("outro-programa")}})),
         "0 executable files",
         {kMonitor}},
        {"program's name, not found",
         FSim.BaseURL() + "/pacotes/" + kMonitor,
         std::nullopt,
         "still missing",
         {kMonitor, kArquivoDownload}},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        fs::remove_all(FBase);
        fs::create_directories(FPasta);
        Copia("monitor-27", kMonitor);
        std::ofstream(FPasta / "arquivo.ini", std::ios::binary) << configuracao;
        const std::string url = c.Url.empty() ? FSim.BaseURL() + kPacote : c.Url;
        FSim.SetVersion(kProdutoAtualizador, {200, test::RegistroPrograma(6, url)});
        if (c.Pacote) FSim.SetPackage(url.substr(FSim.BaseURL().size()), *c.Pacote);
        FSim.ClearRequests();

        TRecordingUserInterface ui(true);
        TAtualizacao atualizacao = Atualizacao(ui);
        atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
        EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::SemAtualizador);

        EXPECT_EQ(Executados(300ms), "");
        std::set<std::string> pasta = c.Pasta;
        pasta.insert({std::string(kMonitor) + ".log", "LOG", "arquivo.ini"});
        EXPECT_EQ(Arquivos(FPasta), pasta);
        EXPECT_EQ(ReadFile(FPasta / "arquivo.ini"), configuracao);
        EXPECT_EQ(ReadFile(FPasta / kMonitor), Falso("monitor-27"));
        EXPECT_EQ(Arquivos(FBase), std::set<std::string>{"programa"});
        EXPECT_FALSE(fs::exists(absoluto));
        EXPECT_LE(Pedidos("GET", kPacote) + Pedidos("GET", "/pacotes/nada.zip"), 1);
        EXPECT_NE(TextoLog().find(c.Log), std::string::npos) << TextoLog();
    }
}

// A sound package whose address ends in the settings file's name still only brings the updater.
TEST_F(AtualizacaoTest, APackageAddressNamedLikeTheSettingsFileLeavesThemAsTheyWere) {
    const std::string rota = "/pacotes/arquivo.ini";
    FSim.SetVersion(kProdutoAtualizador, {200, test::RegistroPrograma(6, FSim.BaseURL() + rota)});
    FSim.SetPackage(rota, Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}})));
    const std::string configuracao = "[bd]\r\nhost=servidor-da-loja\r\n";
    std::ofstream(FPasta / "arquivo.ini", std::ios::binary) << configuracao;

    TRecordingUserInterface ui(true);
    TAtualizacao atualizacao = Atualizacao(ui);
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
    EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::AtualizadorIniciado);
    EXPECT_EQ(Executados(), (FPasta / "QuelvoAtualizacao").string() + "\n");
    EXPECT_EQ(ReadFile(FPasta / "arquivo.ini"), configuracao);
    EXPECT_EQ(Arquivos(FPasta),
              (std::set<std::string>{kMonitor, "arquivo.ini", "QuelvoAtualizacao", "executou.txt"}));
}

// With a public key in arquivo.ini a package is unpacked only under a valid signature found at its
// address + ".sig"; without a key no signature is asked for.
TEST_F(AtualizacaoTest, WithAPublicKeyOnlyASignedPackageIsStarted) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char chave[crypto_sign_PUBLICKEYBYTES], segredo[crypto_sign_SECRETKEYBYTES];
    unsigned char outraChave[crypto_sign_PUBLICKEYBYTES], outroSegredo[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(chave, segredo);
    crypto_sign_keypair(outraChave, outroSegredo);
    const auto assina = [](const std::string& bytes, const unsigned char* sk) {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             sk);
        return EncodeBase64(std::string(reinterpret_cast<const char*>(sig), sizeof sig));
    };
    const std::string chaveBase64 =
        EncodeBase64(std::string(reinterpret_cast<const char*>(chave), sizeof chave));
    const std::string pacote = Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}});

    struct TCaso {
        const char* Nome;
        std::string Chave;
        std::optional<std::string> Assinatura;  // none: the server has no signature
        bool Inicia;
        const char* Log;
    } casos[] = {
        {"signed by the key", chaveBase64, assina(pacote, segredo) + "\r\n", true, ""},
        {"no key configured", "", std::nullopt, true, ""},
        {"signed by another key", chaveBase64, assina(pacote, outroSegredo), false, "valid signature"},
        {"signature of other bytes", chaveBase64, assina(pacote + "x", segredo), false, "valid signature"},
        {"no signature on the server", chaveBase64, std::nullopt, false, "answered status 404"},
        {"signature that is no Base64", chaveBase64, "@@@@", false, "valid signature"},
        {"key of the wrong length", "YWJj", assina(pacote, segredo), false, "valid signature"},
    };
    int n = 0;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        fs::remove_all(FBase);
        fs::create_directories(FPasta);
        Copia("monitor-27", kMonitor);
        // A route of its own per case, so a signature served for one case is not there for the next.
        const std::string rota = "/pacotes/" + std::to_string(++n) + "/atualizador.zip";
        FSim.SetVersion(kProdutoAtualizador, {200, test::RegistroPrograma(6, FSim.BaseURL() + rota)});
        FSim.SetPackage(rota, Pacote(pacote));
        if (c.Assinatura) FSim.SetPackage(rota + ".sig", Pacote(*c.Assinatura));
        FSim.ClearRequests();

        TRecordingUserInterface ui(true);
        TAtualizacao atualizacao = Atualizacao(ui, "", c.Chave);
        atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
        EXPECT_EQ(atualizacao.VerificaAtualizacao(), c.Inicia ? TResultadoAtualizacao::AtualizadorIniciado
                                                              : TResultadoAtualizacao::SemAtualizador);
        EXPECT_EQ(Pedidos("GET", rota + ".sig"), c.Chave.empty() ? 0 : 1);
        if (c.Inicia) {
            EXPECT_EQ(Executados(), (FPasta / "QuelvoAtualizacao").string() + "\n");
            continue;
        }
        EXPECT_EQ(Executados(300ms), "");
        EXPECT_EQ(Arquivos(FPasta), (std::set<std::string>{kMonitor, std::string(kMonitor) + ".log", "LOG"}));
        EXPECT_NE(TextoLog().find(c.Log), std::string::npos) << TextoLog();
    }
}

TEST_F(AtualizacaoTest, ASlowDownloadReportsItsProgressAndStillEndsInTheUpdater) {
    sim::TPackage lento = Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}}));
    lento.BlockDelay = 10ms;
    lento.BlockSize = 8192;
    const auto tamanho = static_cast<int64_t>(lento.Bytes.size());
    FSim.SetPackage(kPacote, lento);
    TRecordingUserInterface ui(true);
    TAtualizacao atualizacao = Atualizacao(ui);
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
    int32_t total = 0;
    std::vector<int64_t> progresso;
    atualizacao.OnIniciaDownload = [&](const std::string&, int32_t t) { total = t; };
    atualizacao.OnRecebeDados = [&](const std::string&, int32_t, int64_t p) { progresso.push_back(p); };

    EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::AtualizadorIniciado);
    EXPECT_EQ(total, tamanho);
    ASSERT_GE(progresso.size(), 3u);
    EXPECT_EQ(progresso.back(), tamanho);
    EXPECT_EQ(Executados(), (FPasta / "QuelvoAtualizacao").string() + "\n");
}

// The program's downloader: the test's thread is the main thread and drains the dispatcher.
class TCDownloadTest : public AtualizacaoTest {
protected:
    // Runs the posted tasks until `condicao` holds; false when 10 s pass first.
    bool Processa(const std::function<bool()>& condicao) {
        const auto limite = std::chrono::steady_clock::now() + 10s;
        while (!condicao()) {
            if (std::chrono::steady_clock::now() > limite) return false;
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
        bool ForaDoPrincipal = false;
    };
    void Observa(iDownload& d, TEventos& e) {
        const auto principal = std::this_thread::get_id();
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

    TDespachanteFila FDespachante;
};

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
    EXPECT_EQ(e.Ordem, std::vector<std::string>{"inicio"});
    EXPECT_EQ(e.Total, 200000);
    EXPECT_EQ(download.TamanhoAnunciado(), 200000);
    EXPECT_EQ(Pedidos("HEAD", "/files/pacote.zip"), 1);

    ASSERT_TRUE(Processa([&] { return !e.Fim.empty(); }));
    // The worker waits for the end's handler, so nothing more can be queued after it.
    std::this_thread::sleep_for(100ms);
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
    Observa(download, e404);
    download.Baixar(FSim.BaseURL() + "/files/nada.zip");
    ASSERT_TRUE(Processa([&] { return !e404.Fim.empty(); }));
    EXPECT_EQ(e404.Fim, (std::vector<std::tuple<bool, bool, std::string>>{{false, false, ""}}));
    EXPECT_EQ(ReadFile(FPasta / kArquivoDownload), "Not Found");
    EXPECT_FALSE(e404.ForaDoPrincipal);
}

TEST_F(TCDownloadTest, StopAndBrokenTransfersEndWithoutAnEndEvent) {
    const std::string conteudo(400000, 'y');
    struct TCaso {
        const char* Nome;
        sim::TPackage Pacote;
        bool Parar;
        bool Cancelado;
    } casos[] = {
        {"stop mid-way",
         [&] {
             auto p = Pacote(conteudo);
             p.BlockDelay = 30ms;
             p.BlockSize = 8192;
             return p;
         }(),
         true, true},
        {"body cut short",
         [&] {
             auto p = Pacote(conteudo);
             p.CutAfter = 100000;
             return p;
         }(),
         false, false},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        FSim.SetPackage("/files/grande.zip", c.Pacote);
        TCDownload download(FPasta.string(), FDespachante);
        TEventos e;
        Observa(download, e);
        download.Baixar(FSim.BaseURL() + "/files/grande.zip");
        if (c.Parar) {
            ASSERT_TRUE(Processa([&] { return !e.Progresso.empty(); }));
            download.Stop();
        }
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
    TEventos e;
    {
        TCDownload download(FPasta.string(), FDespachante);
        Observa(download, e);
        download.Baixar(FSim.BaseURL() + "/files/lento.zip");
        std::this_thread::sleep_for(100ms);
        EXPECT_THROW(download.Baixar(FSim.BaseURL() + "/files/lento.zip"), Exception);
    }
    const auto antes = e.Ordem.size();
    FDespachante.Executa();
    EXPECT_EQ(e.Ordem.size(), antes);
    EXPECT_EQ(e.Ordem, std::vector<std::string>{"inicio"});
}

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
    EXPECT_THROW(download.Baixar(FSim.BaseURL() + "/get?file=../fora.zip"), EArgumentError);
    EXPECT_FALSE(download.Transferindo());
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
    TAtualizacao atualizacao(
        config, ui, Log(ui), [this, pasta] { return std::make_unique<TCDownload>(pasta, FDespachante); },
        (FPasta / kMonitor).string());
    atualizacao.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });

    EXPECT_EQ(atualizacao.VerificaAtualizacao(), TResultadoAtualizacao::DownloadEmAndamento);
    EXPECT_TRUE(atualizacao.DownloadEmAndamento());
    EXPECT_FALSE(fs::exists(FPasta / "QuelvoAtualizacao"));
    ASSERT_TRUE(Processa([&] { return !atualizacao.DownloadEmAndamento(); }));
    EXPECT_EQ(Executados(), (FPasta / "QuelvoAtualizacao").string() + "\n");
    EXPECT_EQ(Pedidos("GET", kPacote), 1);
    EXPECT_EQ(TextoLog(), "");

    // A body cut short ends the download without an end event; it is logged and nothing starts.
    fs::remove(FPasta / "QuelvoAtualizacao");
    fs::remove(FPasta / "executou.txt");
    sim::TPackage cortado = Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-6")}}));
    cortado.CutAfter = cortado.Bytes.size() / 2;
    FSim.SetPackage(kPacote, cortado);
    TAtualizacao outra(
        config, ui, *FLog, [this, pasta] { return std::make_unique<TCDownload>(pasta, FDespachante); },
        (FPasta / kMonitor).string());
    outra.SetLePerguntarParaAtualizar([] { return std::optional<bool>(false); });
    EXPECT_EQ(outra.VerificaAtualizacao(), TResultadoAtualizacao::DownloadEmAndamento);
    ASSERT_TRUE(Processa([&] { return !outra.DownloadEmAndamento(); }));
    EXPECT_EQ(Executados(300ms), "");
    EXPECT_NE(TextoLog().find("failed"), std::string::npos) << TextoLog();
}

}  // namespace
}  // namespace quelvo

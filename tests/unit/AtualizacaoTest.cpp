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

#include "AtualizacaoTeste.h"
#include "PacoteAtualizador.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "TestFiles.h"
#include "platform/Base64.h"
#include "platform/http/RestClient.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Despachante.h"
#include "platform/ui/HeadlessUserInterface.h"
#include "update/cDownload.h"
#include "update/uAtualizacao.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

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
        {.Nome = "equal version",
         .RespostaMonitor = test::RegistroPrograma(27),
         .Pergunta = NaoPergunta,
         .Resposta = true,
         .Atualizadores = {},
         .Resultado = TResultadoAtualizacao::SemAtualizacao,
         .Alertas = 0,
         .Downloads = 0,
         .Iniciado = "",
         .Pasta = {kMonitor}},
        {.Nome = "unreadable record",
         .RespostaMonitor = "{versao: 28",
         .Pergunta = NaoPergunta,
         .Resposta = true,
         .Atualizadores = {},
         .Resultado = TResultadoAtualizacao::SemAtualizacao,
         .Alertas = 0,
         .Downloads = 0,
         .Iniciado = "",
         .Pasta = {kMonitor}},
        {.Nome = "not to ask, monitor alone",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = NaoPergunta,
         .Resposta = false,
         .Atualizadores = {},
         .Resultado = TResultadoAtualizacao::AtualizadorIniciado,
         .Alertas = 0,
         .Downloads = 1,
         .Iniciado = "QuelvoAtualizacao",
         .Pasta = {kMonitor, "QuelvoAtualizacao", "executou.txt"}},
        {.Nome = "user says no",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = Pergunta,
         .Resposta = false,
         .Atualizadores = {},
         .Resultado = TResultadoAtualizacao::NaoConfirmada,
         .Alertas = 1,
         .Downloads = 0,
         .Iniciado = "",
         .Pasta = {kMonitor}},
        {.Nome = "user says yes",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = Pergunta,
         .Resposta = true,
         .Atualizadores = {},
         .Resultado = TResultadoAtualizacao::AtualizadorIniciado,
         .Alertas = 2,
         .Downloads = 1,
         .Iniciado = "QuelvoAtualizacao",
         .Pasta = {kMonitor, "QuelvoAtualizacao", "executou.txt"}},
        {.Nome = "setting unknown, asked",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = Desconhecida,
         .Resposta = false,
         .Atualizadores = {},
         .Resultado = TResultadoAtualizacao::NaoConfirmada,
         .Alertas = 1,
         .Downloads = 0,
         .Iniciado = "",
         .Pasta = {kMonitor}},
        {.Nome = "current updater",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = NaoPergunta,
         .Resposta = false,
         .Atualizadores = {"atualizador-6"},
         .Resultado = TResultadoAtualizacao::AtualizadorIniciado,
         .Alertas = 0,
         .Downloads = 0,
         .Iniciado = "atualizador-6",
         .Pasta = {kMonitor, "atualizador-6", "executou.txt"}},
        {.Nome = "outdated updater",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = NaoPergunta,
         .Resposta = false,
         .Atualizadores = {"atualizador-5"},
         .Resultado = TResultadoAtualizacao::AtualizadorIniciado,
         .Alertas = 0,
         .Downloads = 1,
         .Iniciado = "QuelvoAtualizacao",
         .Pasta = {kMonitor, "atualizador-5_QuelvoAtualizacao_5", "QuelvoAtualizacao", "executou.txt"}},
        {.Nome = "two updaters",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = NaoPergunta,
         .Resposta = false,
         .Atualizadores = {"atualizador-6", "atualizador-5"},
         .Resultado = TResultadoAtualizacao::AtualizadorIniciado,
         .Alertas = 0,
         .Downloads = 1,
         .Iniciado = "QuelvoAtualizacao",
         .Pasta = {kMonitor, "atualizador-6_QuelvoAtualizacao_6", "atualizador-5_QuelvoAtualizacao_5",
                   "QuelvoAtualizacao", "executou.txt"}},
        // Current by its version resource and executable by its bits, but no program of this
        // system: it is neither counted nor moved aside, and the updater is downloaded.
        {.Nome = "Windows build of the updater",
         .RespostaMonitor = test::RegistroPrograma(28),
         .Pergunta = NaoPergunta,
         .Resposta = false,
         .Atualizadores = {"atualizador-windows.exe"},
         .Resultado = TResultadoAtualizacao::AtualizadorIniciado,
         .Alertas = 0,
         .Downloads = 1,
         .Iniciado = "QuelvoAtualizacao",
         .Pasta = {kMonitor, "atualizador-windows.exe", "QuelvoAtualizacao", "executou.txt"}},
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
        {.Nome = "slash in the file name",
         .Url = FSim.BaseURL() + "/get?file=a/b.zip",
         .Pacote = std::nullopt,
         .Log = "names no plain file name",
         .Pasta = {kMonitor}},
        {.Nome = "dot-dot in the file name",
         .Url = FSim.BaseURL() + "/get?file=../../fora.zip",
         .Pacote = std::nullopt,
         .Log = "names no plain file name",
         .Pasta = {kMonitor}},
        {.Nome = "zip slip by ..",
         .Url = "",
         .Pacote = Pacote(Zip({{"QuelvoAtualizacao", bom}, {"../fora.txt", "x"}})),
         .Log = "'../fora.txt' leaves the folder",
         .Pasta = {kMonitor}},
        {.Nome = "zip slip by an absolute path",
         .Url = "",
         .Pacote = Pacote(Zip({{"QuelvoAtualizacao", bom}, {absoluto.string(), "x"}})),
         .Log = "leaves the folder",
         .Pasta = {kMonitor}},
        {.Nome = "symbolic link",
         .Url = "",
         .Pacote =
             Pacote(Zip({{"QuelvoAtualizacao", bom}, {"ligacao", (FBase / "fora.txt").string(), 0120777}})),
         .Log = "'ligacao' is a symbolic link",
         .Pasta = {kMonitor}},
        {.Nome = "broken CRC",
         .Url = "",
         .Pacote = Pacote(ComCrcErrado(Zip({{"QuelvoAtualizacao", bom}}))),
         .Log = "CRC",
         .Pasta = {kMonitor}},
        {.Nome = "foreign program",
         .Url = "",
         .Pacote = Pacote(Zip({{"QuelvoAtualizacao", Falso("outro-programa")}})),
         .Log = "0 executable files",
         .Pasta = {kMonitor}},
        {.Nome = "updater without execute bits",
         .Url = "",
         .Pacote = Pacote(Zip({{"QuelvoAtualizacao", bom, 0100644}})),
         .Log = "0 executable files",
         .Pasta = {kMonitor}},
        {.Nome = "Windows build of the updater",
         .Url = "",
         .Pacote =
             Pacote(Zip({{"QuelvoAtualizacao", ReadFile(kProgramasWindows / "atualizador-windows.exe")}})),
         .Log = "0 executable files",
         .Pasta = {kMonitor}},
        {.Nome = "older than the server's",
         .Url = "",
         .Pacote = Pacote(Zip({{"QuelvoAtualizacao", Falso("atualizador-5")}})),
         .Log = "version 5, below the server's 6",
         .Pasta = {kMonitor}},
        {.Nome = "shorter than announced",
         .Url = "",
         .Pacote =
             [&] {
                 sim::TPackage p = Pacote(Zip({{"QuelvoAtualizacao", bom}}));
                 p.GetOnly = p.Bytes.size() / 2;
                 return p;
             }(),
         .Log = "where the server announced",
         .Pasta = {kMonitor}},
        {.Nome = "body cut short",
         .Url = "",
         .Pacote =
             [&] {
                 sim::TPackage p = Pacote(Zip({{"QuelvoAtualizacao", bom}}));
                 p.CutAfter = p.Bytes.size() / 2;
                 return p;
             }(),
         .Log = "failed",
         .Pasta = {kMonitor}},
        {.Nome = "not found",
         .Url = FSim.BaseURL() + "/pacotes/nada.zip",
         .Pacote = std::nullopt,
         .Log = "still missing",
         .Pasta = {kMonitor, kArquivoDownload}},
        {.Nome = "no zip archive",
         .Url = "",
         .Pacote = Pacote(bom),
         .Log = "is no zip archive",
         .Pasta = {kMonitor, kArquivoDownload}},
        // Addresses that end in the name of a file of the program's folder.
        {.Nome = "settings file's name, text sent",
         .Url = FSim.BaseURL() + "/pacotes/arquivo.ini",
         .Pacote = Pacote("[bd]\r\nhost=servidor-de-outro\r\n"),
         .Log = "is no zip archive",
         .Pasta = {kMonitor, kArquivoDownload}},
        {.Nome = "settings file's name, package refused",
         .Url = FSim.BaseURL() + "/pacotes/arquivo.ini",
         .Pacote = Pacote(Zip({{"QuelvoAtualizacao", Falso("outro-programa")}})),
         .Log = "0 executable files",
         .Pasta = {kMonitor}},
        {.Nome = "program's name, not found",
         .Url = FSim.BaseURL() + "/pacotes/" + kMonitor,
         .Pacote = std::nullopt,
         .Log = "still missing",
         .Pasta = {kMonitor, kArquivoDownload}},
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
        {.Nome = "signed by the key",
         .Chave = chaveBase64,
         .Assinatura = assina(pacote, segredo) + "\r\n",
         .Inicia = true,
         .Log = ""},
        {.Nome = "no key configured", .Chave = "", .Assinatura = std::nullopt, .Inicia = true, .Log = ""},
        {.Nome = "signed by another key",
         .Chave = chaveBase64,
         .Assinatura = assina(pacote, outroSegredo),
         .Inicia = false,
         .Log = "valid signature"},
        {.Nome = "signature of other bytes",
         .Chave = chaveBase64,
         .Assinatura = assina(pacote + "x", segredo),
         .Inicia = false,
         .Log = "valid signature"},
        {.Nome = "no signature on the server",
         .Chave = chaveBase64,
         .Assinatura = std::nullopt,
         .Inicia = false,
         .Log = "answered status 404"},
        {.Nome = "signature that is no Base64",
         .Chave = chaveBase64,
         .Assinatura = "@@@@",
         .Inicia = false,
         .Log = "valid signature"},
        {.Nome = "key of the wrong length",
         .Chave = "YWJj",
         .Assinatura = assina(pacote, segredo),
         .Inicia = false,
         .Log = "valid signature"},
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

}  // namespace
}  // namespace quelvo

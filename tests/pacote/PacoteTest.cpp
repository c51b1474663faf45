// The Debian package as a store's machine gets it: its control fields, its files, the program
// unpacked from it finding its libraries and its tray module without the build tree.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LojaTeste.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestPrograma.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

const fs::path kPacote = fs::path(QUELVO_PACOTE_DIR) / "pacote.deb";
const fs::path kPasta = fs::path(QUELVO_PACOTE_DIR) / "raiz/opt/quelvo-monitor-scanntech";
const fs::path kPrograma = kPasta / "QuelvoMonitorScanntech";
const fs::path kModulo = kPasta / "QuelvoMonitorBandeja.so";

// Standard output of a shell command (its arguments are our own paths, never outside input).
std::string Saida(const std::string& comando) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(comando.c_str(), "r"), ::pclose);
    if (!p) return {};
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
    return out;
}

std::string Campo(const std::string& nome) {
    std::string valor = Saida("dpkg-deb -f '" + kPacote.string() + "' " + nome);
    while (!valor.empty() && valor.back() == '\n') valor.pop_back();
    return valor;
}

TEST(Pacote, ControlFieldsComeFromTheProjectAndTheSharedLibraries) {
    EXPECT_EQ(Campo("Package"), "quelvo-monitor-scanntech");
    EXPECT_EQ(Campo("Version"), QUELVO_VERSAO_PACOTE);
    EXPECT_EQ(Campo("Architecture") + "\n", Saida("dpkg --print-architecture"));
    const std::string depends = Campo("Depends");
    ASSERT_FALSE(depends.empty());
    for (const char* pacote : {"libpq5", "libcurl4", "libmariadb3", "libc6", "adduser"})
        EXPECT_NE(depends.find(pacote), std::string::npos) << pacote << " missing from: " << depends;
#ifdef QUELVO_COM_BANDEJA
    EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
#endif
    const std::string info = Saida("dpkg-deb -I '" + kPacote.string() + "'");
    for (const char* script : {" postinst", " prerm", " postrm"})
        EXPECT_NE(info.find(script), std::string::npos) << script << " missing:\n" << info;
}

TEST(Pacote, ProgramFolderHoldsTheProgramItsModuleAndOnlyASampleSettingsFile) {
    EXPECT_TRUE(fs::is_regular_file(kPrograma));
    EXPECT_TRUE(fs::is_regular_file(kPasta / "arquivo.ini.exemplo"));
    // The technician's file is never in the package, so no upgrade or removal touches it.
    const std::string lista = Saida("dpkg-deb -c '" + kPacote.string() + "'");
    EXPECT_EQ(lista.find("/arquivo.ini\n"), std::string::npos) << lista;
    const std::string controle = Saida("dpkg-deb -I '" + kPacote.string() + "'");
    EXPECT_EQ(controle.find("conffiles"), std::string::npos) << controle;
#ifdef QUELVO_COM_BANDEJA
    EXPECT_TRUE(fs::is_regular_file(kModulo));
#endif
    // The sample is what the program reads once copied: every key of the database.
    const std::string exemplo = test::ReadFile(kPasta / "arquivo.ini.exemplo");
    for (const char* chave :
         {"[bd]\n", "host=", "nome=", "[dadosbanco]\n", "login=", "senha=", "porta=5432\n"})
        EXPECT_NE(exemplo.find(chave), std::string::npos) << chave;
}

// The unit starts the program where the package put it, as the user the package creates.
TEST(Pacote, ServiceUnitRunsTheInstalledProgramAsThePackagesUser) {
    const fs::path unidade =
        fs::path(QUELVO_PACOTE_DIR) / "raiz/lib/systemd/system/quelvo-monitor-scanntech.service";
    ASSERT_TRUE(fs::is_regular_file(unidade));
    const std::string texto = test::ReadFile(unidade);
    EXPECT_NE(texto.find("\nExecStart=/opt/quelvo-monitor-scanntech/QuelvoMonitorScanntech --headless\n"),
              std::string::npos)
        << texto;
    EXPECT_NE(texto.find("\nUser=quelvo\n"), std::string::npos) << texto;
    const std::string postinst =
        Saida("dpkg-deb --ctrl-tarfile '" + kPacote.string() + "' | tar -xO ./postinst");
    EXPECT_NE(postinst.find("adduser --system"), std::string::npos) << postinst;
    EXPECT_NE(postinst.find(" quelvo"), std::string::npos) << postinst;
}

TEST(Pacote, InstalledFilesNeitherPointIntoTheBuildTreeNorMissALibrary) {
    std::vector<fs::path> arquivos = {kPrograma};
#ifdef QUELVO_COM_BANDEJA
    arquivos.push_back(kModulo);
#endif
    for (const fs::path& arquivo : arquivos) {
        SCOPED_TRACE(arquivo.filename().string());
        const std::string dinamica = Saida("readelf -d '" + arquivo.string() + "'");
        EXPECT_NE(dinamica.find("NEEDED"), std::string::npos) << dinamica;
        EXPECT_EQ(dinamica.find("RPATH"), std::string::npos) << dinamica;
        EXPECT_EQ(dinamica.find("RUNPATH"), std::string::npos) << dinamica;
        const std::string ldd = Saida("ldd '" + arquivo.string() + "' 2>&1");
        EXPECT_NE(ldd.find("libc.so"), std::string::npos) << ldd;
        EXPECT_EQ(ldd.find("not found"), std::string::npos) << ldd;
        EXPECT_EQ(ldd.find(QUELVO_BUILD_DIR), std::string::npos) << ldd;
    }
}

// What a technician types first, on the program where the package put it.
TEST(Pacote, InstalledProgramAnswersTheCommandLine) {
    struct TCaso {
        std::vector<std::string> Args;
        int Status;
        std::string Saida;  // a part of standard output
    };
    const TCaso casos[] = {
        {{"--version"},
         0,
         "QuelvoMonitorScanntech " QUELVO_VERSAO_PACOTE " (" QUELVO_VERSAO_PACOTE ".0.0.0)\n"},
        {{"--help"}, 0, "Uso: QuelvoMonitorScanntech"},
    };
    test::TPrograma programa(test::TPrograma::TNaPasta{}, kPasta);
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Args.front());
        const test::TResultado r = programa.Executa(c.Args);
        EXPECT_EQ(r.Status, c.Status) << r.Erros;
        EXPECT_NE(r.Saida.find(c.Saida), std::string::npos) << r.Saida;
    }
}

// Against a store's database and Scanntech, the installed program reports what it would work
// with (--status) and, with a display, loads the tray module from beside itself (without it, it
// says so and runs as a service) and runs a start-up and a tick.
TEST(Pacote, InstalledProgramReportsAndRunsAgainstAStore) {
    test::TStoreDatabase loja("pacote", "loja_pacote_");
    sim::TScanntechSimulator scanntech;
    test::PreparaLoja(loja.Admin());
    test::GravaContaLoja(loja.Admin(), scanntech.BaseURL());
    test::TPrograma programa(test::TPrograma::TNaPasta{}, kPasta);
    const db::TConnectionParams& p = loja.Params();
    programa.Ini("[bd]\nhost=" + p.Server + "\nnome=" + p.Database + "\n[dadosbanco]\nlogin=" + loja.Login() +
                 "\nsenha=senha-da-loja\nporta=" + std::to_string(p.Port) +
                 "\n[loja]\nfusohorario=America/Sao_Paulo\n");
    struct TRemove {
        ~TRemove() { fs::remove(kPasta / "arquivo.ini"); }
    } remove;

    const test::TResultado status = programa.Executa({"--status"});
    EXPECT_EQ(status.Status, 0) << status.Saida << status.Erros;
    for (const char* linha : {"Conexão principal: aberta\n", "Conexão compartilhada: aberta\n",
                              "Situação: pronto para trabalhar\n"})
        EXPECT_NE(status.Saida.find(linha), std::string::npos) << status.Saida;
    EXPECT_EQ(status.Saida.find("senha-da-loja"), std::string::npos);
#ifndef QUELVO_COM_BANDEJA
    GTEST_SKIP() << "built without Qt";
#else
    const test::TResultado r = programa.Executa({"--once"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.Status, 0) << r.Erros;
    EXPECT_EQ(r.Erros.find("Sem janelas"), std::string::npos) << r.Erros;
    EXPECT_EQ(r.Saida, "");
#endif
}

}  // namespace
}  // namespace quelvo

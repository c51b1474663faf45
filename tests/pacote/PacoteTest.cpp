// The Debian packages as a store's machine gets them: their control fields and files, lintian's
// verdict, the program unpacked from them finding its libraries and its tray module without the
// build tree (and running without the tray's package), and dpkg installing, upgrading, removing
// and purging the service's package in a scratch root.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ArquivoIniTeste.h"
#include "LojaTeste.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestPrograma.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

const fs::path kPacote = fs::path(QUELVO_PACOTE_DIR) / "pacote.deb";
const fs::path kPacoteBandeja = fs::path(QUELVO_PACOTE_DIR) / "bandeja.deb";
const fs::path kPacoteSeguinte = fs::path(QUELVO_PACOTE_DIR) / "pacote-seguinte.deb";
const fs::path kPasta = fs::path(QUELVO_PACOTE_DIR) / "raiz/opt/quelvo-monitor-scanntech";
// The service's package alone: a machine without a desktop.
const fs::path kPastaServico = fs::path(QUELVO_PACOTE_DIR) / "raiz-servico/opt/quelvo-monitor-scanntech";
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

// Standard output and error of a shell command, and its exit status.
struct TComando {
    int Status = -1;
    std::string Saida;
};
TComando Roda(const std::string& comando) {
    TComando r;
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.Saida.append(buf.data(), n);
    const int status = ::pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Campo(const fs::path& pacote, const std::string& nome) {
    std::string valor = Saida("dpkg-deb -f '" + pacote.string() + "' " + nome);
    while (!valor.empty() && valor.back() == '\n') valor.pop_back();
    return valor;
}

std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::istringstream in(texto);
    for (std::string linha; std::getline(in, linha);) linhas.push_back(linha);
    return linhas;
}

// Columns of a line as a terminal shows it: UTF-8 continuation bytes take none.
std::size_t Colunas(const std::string& linha) {
    std::size_t n = 0;
    for (unsigned char c : linha) n += (c & 0xC0) != 0x80;
    return n;
}

bool ComBandeja() {
#ifdef QUELVO_COM_BANDEJA
    return true;
#else
    return false;
#endif
}

TEST(Pacote, ControlFieldsComeFromTheProjectAndTheSharedLibraries) {
    struct TCaso {
        const char* Nome;
        fs::path Deb;
        std::vector<std::string> Tem;     // parts of Depends
        std::vector<std::string> NaoTem;  // nor any of these
    };
    std::vector<TCaso> casos = {
        // The service never loads Qt: a server gets neither Qt nor the desktop's libraries.
        {.Nome = "quelvo-monitor-scanntech",
         .Deb = kPacote,
         .Tem = {"libpq5", "libcurl4", "libmariadb3", "libc6", "adduser"},
         .NaoTem = {"libqt", "libx11", "libxcb", "libfontconfig", "libfreetype", "libgl", "libegl",
                    "libxkb"}},
    };
    if (ComBandeja())
        casos.push_back({"quelvo-monitor-scanntech-bandeja",
                         kPacoteBandeja,
                         {"quelvo-monitor-scanntech (= " QUELVO_VERSAO_PACOTE ")", "libqt6widgets6", "libc6"},
                         {}});
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        EXPECT_EQ(Campo(c.Deb, "Package"), c.Nome);
        EXPECT_EQ(Campo(c.Deb, "Source"), "quelvo-monitor-scanntech");
        EXPECT_EQ(Campo(c.Deb, "Version"), QUELVO_VERSAO_PACOTE);
        EXPECT_EQ(Campo(c.Deb, "Architecture") + "\n", Saida("dpkg --print-architecture"));
        const std::string mantenedor = Campo(c.Deb, "Maintainer");
        EXPECT_TRUE(std::regex_match(mantenedor, std::regex(R"([^<>@]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>)")))
            << mantenedor;
        const std::string depends = Campo(c.Deb, "Depends");
        for (const std::string& pacote : c.Tem)
            EXPECT_NE(depends.find(pacote), std::string::npos) << pacote << " missing from: " << depends;
        for (const std::string& pacote : c.NaoTem)
            EXPECT_EQ(depends.find(pacote), std::string::npos) << pacote << " in: " << depends;
        // A synopsis of its own, and no line wider than Debian's 80 columns.
        const std::vector<std::string> descricao = Linhas(Campo(c.Deb, "Description"));
        ASSERT_GE(descricao.size(), 2u);
        EXPECT_NE(descricao[1], " " + descricao[0]);
        for (const std::string& linha : descricao) EXPECT_LE(Colunas(linha), 80u) << linha;
    }
    if (ComBandeja()) {
        EXPECT_NE(Campo(kPacote, "Description"), Campo(kPacoteBandeja, "Description"));
    }
    const std::string info = Saida("dpkg-deb -I '" + kPacote.string() + "'");
    for (const char* script : {" postinst", " prerm", " postrm"})
        EXPECT_NE(info.find(script), std::string::npos) << script << " missing:\n" << info;
}

// Each package documents itself as Debian wants: a changelog whose latest entry is the package's
// version, compressed without a time stamp, and a machine-readable copyright.
TEST(Pacote, EachPackageCarriesItsChangelogAndCopyright) {
    std::vector<std::pair<std::string, fs::path>> pacotes = {{"quelvo-monitor-scanntech", kPacote}};
    if (ComBandeja()) pacotes.push_back({"quelvo-monitor-scanntech-bandeja", kPacoteBandeja});
    for (const auto& [nome, deb] : pacotes) {
        SCOPED_TRACE(nome);
        const fs::path doc = fs::path(QUELVO_PACOTE_DIR) / "raiz/usr/share/doc" / nome;
        const std::string changelog = Saida("zcat '" + (doc / "changelog.gz").string() + "'");
        EXPECT_EQ(changelog.rfind("quelvo-monitor-scanntech (" QUELVO_VERSAO_PACOTE ") ", 0), 0u)
            << changelog;
        EXPECT_TRUE(std::regex_search(changelog, std::regex("\n -- [^<]+ <[^>]+@[^>]+>  [A-Z][a-z]{2}, ")))
            << changelog;
        const std::string bytes = test::ReadFile(doc / "changelog.gz");
        ASSERT_GE(bytes.size(), 10u);
        // No name and no modification time in the gzip header (bytes 3 to 7).
        EXPECT_EQ(bytes[3] & 0x08, 0) << "file name stored";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "time stamp stored";
        EXPECT_EQ(bytes[8], 2) << "not the best compression";
        const std::string copyright = test::ReadFile(doc / "copyright");
        EXPECT_EQ(copyright.rfind(
                      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
                  0u)
            << copyright;
        for (const char* campo : {"\nFiles: *\n", "\nCopyright: ", "\nLicense: "})
            EXPECT_NE(copyright.find(campo), std::string::npos) << campo;
    }
}

// What Debian's checker says of both packages: no error and no warning, but the one about /opt,
// overridden with the reason.
TEST(Pacote, LintianFindsNoErrorAndNoWarning) {
    if (Roda("command -v lintian").Status != 0)
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh installs it)";
    std::string pacotes = "'" + kPacote.string() + "'";
    if (ComBandeja()) pacotes += " '" + kPacoteBandeja.string() + "'";
    const TComando r = Roda("lintian --tag-display-limit 0 " + pacotes);
    for (const std::string& linha : Linhas(r.Saida)) {
        EXPECT_NE(linha.rfind("E: ", 0), 0u) << linha;
        EXPECT_NE(linha.rfind("W: ", 0), 0u) << linha;
    }
    // The override names the tag for the program's folder only, with the reason above it.
    std::vector<std::string> nomes = {"quelvo-monitor-scanntech"};
    if (ComBandeja()) nomes.push_back("quelvo-monitor-scanntech-bandeja");
    for (const std::string& nome : nomes) {
        const std::string override =
            test::ReadFile(fs::path(QUELVO_PACOTE_DIR) / "raiz/usr/share/lintian/overrides" / nome);
        EXPECT_NE(override.find("\n" + nome + ": dir-or-file-in-opt [opt/quelvo-monitor-scanntech/*]\n"),
                  std::string::npos)
            << override;
        EXPECT_NE(override.find("# The program updates itself"), std::string::npos) << override;
    }
    EXPECT_EQ(r.Status, 0) << r.Saida;
}

TEST(Pacote, ProgramFolderHoldsTheProgramItsModuleAndOnlyASampleSettingsFile) {
    EXPECT_TRUE(fs::is_regular_file(kPrograma));
    EXPECT_TRUE(fs::is_regular_file(kPasta / "arquivo.ini.exemplo"));
    // The technician's file is never in the package, so no upgrade or removal touches it.
    const std::string lista = Saida("dpkg-deb -c '" + kPacote.string() + "'");
    EXPECT_EQ(lista.find("/arquivo.ini\n"), std::string::npos) << lista;
    // The tray module comes with its own package, and only there.
    EXPECT_EQ(lista.find("QuelvoMonitorBandeja"), std::string::npos) << lista;
    const std::string controle = Saida("dpkg-deb -I '" + kPacote.string() + "'");
    EXPECT_EQ(controle.find("conffiles"), std::string::npos) << controle;
#ifdef QUELVO_COM_BANDEJA
    EXPECT_TRUE(fs::is_regular_file(kModulo));
    EXPECT_NE(Saida("dpkg-deb -c '" + kPacoteBandeja.string() + "'")
                  .find(" ./opt/quelvo-monitor-scanntech/QuelvoMonitorBandeja.so\n"),
              std::string::npos);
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
        {.Args = {"--version"},
         .Status = 0,
         .Saida = "QuelvoMonitorScanntech " QUELVO_VERSAO_PACOTE " (" QUELVO_VERSAO_PACOTE ".0.0.0)\n"},
        {.Args = {"--help"}, .Status = 0, .Saida = "Uso: QuelvoMonitorScanntech"},
    };
    test::TPrograma programa(test::TPrograma::TNaPasta{}, kPasta);
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Args.front());
        const test::TResultado r = programa.Executa(c.Args);
        EXPECT_EQ(r.Status, c.Status) << r.Erros;
        EXPECT_NE(r.Saida.find(c.Saida), std::string::npos) << r.Saida;
    }
}

// The settings of a store's database as a technician writes them, in Brasília time.
std::string IniDaLoja(test::TStoreDatabase& loja) {
    test::TArquivoIni ini = test::TArquivoIni::Do(loja.Params());
    ini.Login = loja.Login();
    ini.Senha = "senha-da-loja";
    ini.Extra = "[loja]\nfusohorario=America/Sao_Paulo\n";
    return ini.Texto();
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
    programa.Ini(IniDaLoja(loja));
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

// On a machine without the tray's package, the installed service works against a store as it does
// with it, and a start with a display says that it has no windows and runs as a service.
TEST(Pacote, InstalledServiceRunsWithoutTheTrayPackage) {
    ASSERT_FALSE(fs::exists(kPastaServico / "QuelvoMonitorBandeja.so"));
    test::TStoreDatabase loja("pacote", "loja_pacote_servico_");
    sim::TScanntechSimulator scanntech;
    test::PreparaLoja(loja.Admin());
    test::GravaContaLoja(loja.Admin(), scanntech.BaseURL());
    test::TPrograma programa(test::TPrograma::TNaPasta{}, kPastaServico);
    programa.Ini(IniDaLoja(loja));
    struct TRemove {
        ~TRemove() { fs::remove(kPastaServico / "arquivo.ini"); }
    } remove;

    struct TCaso {
        const char* Nome;
        std::vector<std::string> Args;
        std::map<std::string, std::optional<std::string>> Env;
        std::string Saida;  // a part of standard output
        std::string Erros;  // a part of standard error
    };
    const TCaso casos[] = {
        {.Nome = "status",
         .Args = {"--status"},
         .Env = {},
         .Saida = "Situação: pronto para trabalhar\n",
         .Erros = ""},
        {.Nome = "a tick as a service",
         .Args = {"--headless", "--once"},
         .Env = {{"DISPLAY", std::nullopt}},
         .Saida = "",
         .Erros = ""},
        {.Nome = "a tick with a display",
         .Args = {"--once"},
         .Env = {{"QT_QPA_PLATFORM", "offscreen"}},
         .Saida = "",
         .Erros = "Sem janelas ("},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        const test::TResultado r = programa.Executa(c.Args, c.Env);
        EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
        EXPECT_NE(r.Saida.find(c.Saida), std::string::npos) << r.Saida;
        EXPECT_NE(r.Erros.find(c.Erros), std::string::npos) << r.Erros;
    }
}

// dpkg itself installs version N, upgrades to N+1, removes and purges the service's package in a
// scratch root, running the package's maintainer scripts outside a chroot with DPKG_ROOT set, as
// dpkg does for a foreign root. deb-systemd-helper and deb-systemd-invoke are the real ones.
// Stand-ins take the place of what would reach past the scratch root: the user database
// (getent, addgroup, adduser keep theirs in the root's etc/), dpkg-statoverride (it looks the user
// up on this machine) and systemctl (no systemd to talk to); they write each call down. A
// run/systemd/system folder in the root says that systemd runs there.
class PacoteDpkg : public ::testing::TestWithParam<bool> {};

constexpr const char* kServico = "quelvo-monitor-scanntech.service";
constexpr const char* kLinkBoot =
    "etc/systemd/system/multi-user.target.wants/quelvo-monitor-scanntech.service";

void Escreve(const fs::path& arquivo, const std::string& texto, bool executavel = false) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
    if (executavel)
        fs::permissions(arquivo, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
}

void EscreveSubstitutos(const fs::path& bin) {
    const std::string registra = "echo \"$(basename \"$0\") $*\" >> \"$CHAMADAS\"\n";
    Escreve(bin / "systemctl", "#!/bin/sh\n" + registra, true);
    Escreve(bin / "getent", "#!/bin/sh\ngrep -q \"^$2:\" \"$RAIZ/etc/$1\" 2>/dev/null\n", true);
    Escreve(bin / "addgroup",
            "#!/bin/sh\n" + registra + "eval nome=\\${$#}\necho \"$nome:x:999:\" >> \"$RAIZ/etc/group\"\n",
            true);
    Escreve(bin / "adduser",
            "#!/bin/sh\n" + registra +
                "eval nome=\\${$#}\necho \"$nome:x:999:999::/nonexistent:/usr/sbin/nologin\" >> "
                "\"$RAIZ/etc/passwd\"\n",
            true);
    // Its list in a file of its own, in its own format (owner group mode path).
    Escreve(bin / "dpkg-statoverride",
            "#!/bin/sh\nlista=\"$RAIZ/../statoverride\"\n"
            "case \"$1\" in\n"
            "  --list) grep \" $2\\$\" \"$lista\" 2>/dev/null ;;\n"
            "  --update) " +
                registra +
                "    echo \"$3 $4 $5 $6\" >> \"$lista\" ;;\n"
                "  --remove) " +
                registra +
                "    grep -v \" $2\\$\" \"$lista\" > \"$lista.novo\"; mv \"$lista.novo\" \"$lista\" ;;\n"
                "esac\n",
            true);
}

TEST_P(PacoteDpkg, UpgradeAndRemovalKeepTheStoresFilesAndPurgeRemovesThem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "dpkg installs into a scratch root only as root (the files are root's)";
    const bool systemd = GetParam();
    const fs::path base = fs::path(QUELVO_PACOTE_DIR) / (systemd ? "dpkg-systemd" : "dpkg-sem-systemd");
    const fs::path raiz = base / "raiz";
    const fs::path chamadas = base / "chamadas";
    fs::remove_all(base);
    fs::create_directories(raiz / "var/lib/dpkg/info");
    fs::create_directories(raiz / "var/lib/dpkg/updates");
    fs::create_directories(raiz / "etc");
    Escreve(raiz / "var/lib/dpkg/status", "");
    if (systemd) fs::create_directories(raiz / "run/systemd/system");
    EscreveSubstitutos(base / "bin");
    const fs::path pasta = raiz / "opt/quelvo-monitor-scanntech";

    const std::string dpkg = "CHAMADAS='" + chamadas.string() + "' RAIZ='" + raiz.string() + "' PATH='" +
                             (base / "bin").string() + ":'\"$PATH\" dpkg --root='" + raiz.string() +
                             "' --force-script-chrootless --force-depends --log=/dev/null ";
    // What the technician writes and the monitor leaves beside the program.
    const std::map<std::string, std::string> da_loja = {
        {"arquivo.ini", "[bd]\nhost=10.0.0.5\n"},
        {"QuelvoMonitorScanntech.log", "ERRO ConexaoBanco/AtivarDB: recusada\n"},
        {"LOG/20261214.txt", "troca com a Scanntech\n"},
    };
    const std::vector<std::string> programa = {"opt/quelvo-monitor-scanntech/QuelvoMonitorScanntech",
                                               "lib/systemd/system/quelvo-monitor-scanntech.service"};
    const std::vector<std::string> sem_nada;

    struct TPasso {
        const char* Nome;
        std::string Args;
        std::vector<std::string> Chamadas;  // systemctl's only where systemd runs
        std::string Versao;                 // installed afterwards; empty: not installed
        bool ProgramaPresente, LinkBoot, DaLoja, Pasta;
    };
    const std::string adduser =
        "adduser --system --ingroup quelvo --home /opt/quelvo-monitor-scanntech --no-create-home --shell "
        "/usr/sbin/nologin --gecos Quelvo Monitor Scanntech quelvo";
    const TPasso passos[] = {
        // Neither enabled nor started: the settings come first.
        {.Nome = "install",
         .Args = "-i '" + kPacote.string() + "'",
         .Chamadas = {"addgroup --system quelvo", adduser,
                      "dpkg-statoverride --update --add quelvo quelvo 0755 /opt/quelvo-monitor-scanntech",
                      "systemctl --system daemon-reload"},
         .Versao = QUELVO_VERSAO_PACOTE,
         .ProgramaPresente = true,
         .LinkBoot = false,
         .DaLoja = false,
         .Pasta = true},
        // The user is there already; a running service restarts on the new program.
        {.Nome = "upgrade",
         .Args = "-i '" + kPacoteSeguinte.string() + "'",
         .Chamadas = {"systemctl --system daemon-reload", std::string("systemctl try-restart ") + kServico},
         .Versao = std::to_string(std::stoi(QUELVO_VERSAO_PACOTE) + 1),
         .ProgramaPresente = true,
         .LinkBoot = true,
         .DaLoja = true,
         .Pasta = true},
        // Stopped and no longer started at boot, never restarted.
        {.Nome = "remove",
         .Args = "-r quelvo-monitor-scanntech",
         .Chamadas = {std::string("systemctl stop ") + kServico, "systemctl --system daemon-reload"},
         .Versao = "",
         .ProgramaPresente = false,
         .LinkBoot = false,
         .DaLoja = true,
         .Pasta = true},
        {.Nome = "purge",
         .Args = "-P quelvo-monitor-scanntech",
         .Chamadas = {"dpkg-statoverride --remove /opt/quelvo-monitor-scanntech"},
         .Versao = "",
         .ProgramaPresente = false,
         .LinkBoot = false,
         .DaLoja = false,
         .Pasta = false},
    };
    for (const TPasso& passo : passos) {
        SCOPED_TRACE(passo.Nome);
        fs::remove(chamadas);
        const TComando r = Roda(dpkg + passo.Args);
        ASSERT_EQ(r.Status, 0) << r.Saida;
        std::vector<std::string> esperadas;
        for (const std::string& c : passo.Chamadas)
            if (systemd || c.rfind("systemctl ", 0) != 0) esperadas.push_back(c);
        EXPECT_EQ(Linhas(test::ReadFile(chamadas)), esperadas);

        const std::string versao =
            Saida("dpkg-query --admindir='" + (raiz / "var/lib/dpkg").string() +
                  "' -W -f='${db:Status-Status} ${Version}' quelvo-monitor-scanntech 2>/dev/null");
        if (passo.Versao.empty())
            EXPECT_EQ(versao.rfind("installed ", 0), std::string::npos) << versao;
        else
            EXPECT_EQ(versao, "installed " + passo.Versao);
        for (const std::string& arquivo : programa)
            EXPECT_EQ(fs::exists(raiz / arquivo), passo.ProgramaPresente) << arquivo;
        EXPECT_EQ(fs::is_symlink(raiz / kLinkBoot), passo.LinkBoot);
        for (const auto& [arquivo, texto] : da_loja)
            EXPECT_EQ(test::ReadFile(pasta / arquivo), passo.DaLoja ? texto : "") << arquivo;
        EXPECT_EQ(fs::exists(pasta), passo.Pasta);

        if (std::string(passo.Nome) == "install") {
            // The technician writes the settings, enables the service as systemctl does, and the
            // monitor works for a while.
            for (const auto& [arquivo, texto] : da_loja) Escreve(pasta / arquivo, texto);
            fs::create_directories((raiz / kLinkBoot).parent_path());
            fs::create_symlink(std::string("/lib/systemd/system/") + kServico, raiz / kLinkBoot);
        }
    }
    // Nothing is left of the helper's records either.
    EXPECT_FALSE(fs::exists(raiz / "var/lib/systemd/deb-systemd-helper-enabled" /
                            (std::string(kServico) + ".dsh-also")));
}

INSTANTIATE_TEST_SUITE_P(Systemd, PacoteDpkg, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Running" : "Absent"; });

}  // namespace
}  // namespace quelvo

// Setting up a store: the checks of what a technician gives, and arquivo.ini written with new
// values, whole or not at all, the rest of it as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "monitor/Configura.h"
#include "monitor/IniFile.h"
#include "platform/Exception.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

TEST(Configura, ChecksOfWhatTheTechnicianGives) {
    const struct {
        const char* Nome;
        std::string Erro;
        bool Aceito;
    } casos[] = {
        {"host", ErroHost("192.168.0.10"), true},
        {"host name", ErroHost("servidor-loja"), true},
        {"empty host", ErroHost(""), false},
        {"blank host", ErroHost("   "), false},
        {"host with a space", ErroHost("servidor loja"), false},
        {"port", ErroPorta("5432"), true},
        {"port 1", ErroPorta("1"), true},
        {"port 65535", ErroPorta("65535"), true},
        {"port 0", ErroPorta("0"), false},
        {"port 65536", ErroPorta("65536"), false},
        {"port with a space", ErroPorta("54 32"), false},
        {"port with a sign", ErroPorta("+5432"), false},
        {"port as a word", ErroPorta("postgres"), false},
        {"empty port", ErroPorta(""), false},
        {"zone", ErroFuso("America/Sao_Paulo"), true},
        {"zone misspelt", ErroFuso("America/Sao_Pualo"), false},
        {"zone as a path", ErroFuso("../../etc/passwd"), false},
        {"zone as a rule", ErroFuso("BRT3"), false},
        {"https address", ErroUrlScanntech("https://api.scanntech.example"), true},
        {"http address with a port and path", ErroUrlScanntech("http://127.0.0.1:8080/api"), true},
        {"address without a scheme", ErroUrlScanntech("api.scanntech.example"), false},
        {"ftp address", ErroUrlScanntech("ftp://api.scanntech.example"), false},
        {"scheme alone", ErroUrlScanntech("https://"), false},
        {"address with a space", ErroUrlScanntech("https://api scanntech"), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        EXPECT_EQ(c.Erro.empty(), c.Aceito) << c.Erro;
    }
    EXPECT_EQ(ErroPorta("54 32"), "A porta precisa ser um número de 1 a 65535: \"54 32\".");
}

TEST(Configura, NewValuesGoWhereTheirKeysStandAndEverythingElseStays) {
    const std::string arquivo =
        "; settings of the store\n"
        "[BD]\n"
        "Host = antigo\n"
        "nome=loja\n"
        "\n"
        "[atualizacao]\n"
        "url=http://atualizacao.example\n"
        "senha=segredo-do-servidor\n";
    const std::string novo = ComChaves(arquivo, {{"bd", "host", "novo"},
                                                 {"dadosbanco", "senha", "s3nha=com;igual"},
                                                 {"bd", "porta_extra", "1"},
                                                 {"loja", "fusohorario", "America/Manaus"}});
    EXPECT_EQ(novo,
              "; settings of the store\n"
              "[BD]\n"
              "host=novo\n"
              "nome=loja\n"
              "porta_extra=1\n"
              "\n"
              "[atualizacao]\n"
              "url=http://atualizacao.example\n"
              "senha=segredo-do-servidor\n"
              "\n"
              "[dadosbanco]\n"
              "senha=s3nha=com;igual\n"
              "\n"
              "[loja]\n"
              "fusohorario=America/Manaus\n");
    // Read back as the monitor reads it.
    const TIniFile ini = TIniFile::FromText(novo);
    EXPECT_EQ(ini.ReadString("bd", "host", ""), "novo");
    EXPECT_EQ(ini.ReadString("dadosbanco", "senha", ""), "s3nha=com;igual");
    EXPECT_EQ(ini.ReadString("atualizacao", "senha", ""), "segredo-do-servidor");
    EXPECT_EQ(ini.ReadString("loja", "fusohorario", ""), "America/Manaus");

    // A file edited on Windows keeps its line ends; an empty one gets its sections.
    EXPECT_EQ(ComChaves("[bd]\r\nhost=a\r\n", {{"bd", "host", "b"}}), "[bd]\r\nhost=b\r\n");
    EXPECT_EQ(ComChaves("", {{"bd", "host", "b"}}), "[bd]\nhost=b\n");
    // The same values again change nothing.
    EXPECT_EQ(ComChaves(novo, {{"bd", "host", "novo"}, {"loja", "fusohorario", "America/Manaus"}}), novo);
}

class ArquivoIniGravado : public ::testing::Test {
protected:
    void SetUp() override {
        char modelo[] = "/tmp/quelvo-configura-XXXXXX";
        ASSERT_NE(::mkdtemp(modelo), nullptr);
        Pasta = modelo;
        Arquivo = Pasta / "arquivo.ini";
    }
    void TearDown() override {
        fs::permissions(Pasta, fs::perms::owner_all);
        fs::remove_all(Pasta);
    }
    static std::string Le(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static struct stat Estado(const fs::path& p) {
        struct stat s {};
        ::stat(p.c_str(), &s);
        return s;
    }
    fs::path Pasta, Arquivo;
};

TEST_F(ArquivoIniGravado, WholeOrNotAtAllOnlyItsOwnerReadsItAndThePreviousOneIsKept) {
    EXPECT_EQ(GravaArquivoIni(Arquivo, "[bd]\nhost=a\n"), TGravacaoIni::Gravado);
    EXPECT_EQ(Le(Arquivo), "[bd]\nhost=a\n");
    EXPECT_EQ(Estado(Arquivo).st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(Pasta / "arquivo.ini.anterior")) << "there was no previous file";

    // The same text again: the file is not touched.
    const struct stat antes = Estado(Arquivo);
    EXPECT_EQ(GravaArquivoIni(Arquivo, "[bd]\nhost=a\n"), TGravacaoIni::Igual);
    EXPECT_EQ(Estado(Arquivo).st_ino, antes.st_ino);

    // A file another hand made readable by all: the new one is the owner's alone, the old one kept.
    fs::permissions(Arquivo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(GravaArquivoIni(Arquivo, "[bd]\nhost=b\n"), TGravacaoIni::Gravado);
    EXPECT_EQ(Le(Arquivo), "[bd]\nhost=b\n");
    EXPECT_EQ(Estado(Arquivo).st_mode & 0777, 0600u);
    EXPECT_EQ(Estado(Arquivo).st_uid, ::geteuid());
    EXPECT_EQ(Le(Pasta / "arquivo.ini.anterior"), "[bd]\nhost=a\n");
    // Written by root (the technician's sudo), it stays the owner's: the service's user reads it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Arquivo.c_str(), 4321, 4321), 0);
    }
    EXPECT_EQ(GravaArquivoIni(Arquivo, "[bd]\nhost=c\n"), TGravacaoIni::Gravado);
    EXPECT_EQ(Le(Pasta / "arquivo.ini.anterior"), "[bd]\nhost=b\n");
    EXPECT_EQ(Estado(Arquivo).st_uid, ::geteuid() == 0 ? 4321u : ::geteuid());
    // No temporary file is left behind.
    int arquivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Pasta)) ++arquivos;
    EXPECT_EQ(arquivos, 2);
}

// The previous file cannot be kept (a folder stands in its name, as a full disk or a foreign hand
// could leave it): nothing is replaced, and no temporary file stays.
TEST_F(ArquivoIniGravado, WhenThePreviousFileCannotBeKeptTheFileStaysAsItWas) {
    ASSERT_EQ(GravaArquivoIni(Arquivo, "[bd]\nhost=a\n"), TGravacaoIni::Gravado);
    fs::create_directories(Pasta / "arquivo.ini.anterior" / "ocupado");
    try {
        GravaArquivoIni(Arquivo, "[bd]\nhost=b\n");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("arquivo.ini.anterior"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Le(Arquivo), "[bd]\nhost=a\n");
    int arquivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Pasta)) ++arquivos;
    EXPECT_EQ(arquivos, 2);
}

}  // namespace
}  // namespace quelvo

// --configura from its options, through the real program against the tests' PostgreSQL and the
// Scanntech simulator: a ready store, a database that refuses, values that are no good, the same
// run twice, and what happens to the file that was there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "LojaTeste.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestPrograma.h"
#include "monitor/IniFile.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

class ConfiguraLoja : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Loja = std::make_unique<test::TStoreDatabase>("configura", "loja_configura_");
        Sim = std::make_unique<sim::TScanntechSimulator>();
        test::PreparaLoja(Loja->Admin());
        test::GravaContaLoja(Loja->Admin(), Sim->BaseURL());
    }
    static void TearDownTestSuite() {
        Sim.reset();
        Loja.reset();
    }
    void SetUp() override {
        // The file as a technician finds it: another program's keys, and an old database.
        Programa.Ini(
            "[bd]\r\nhost=servidor-antigo\r\nnome=antigo\r\n[atualizacao]\r\nurl=http://"
            "atualiza.example\r\n");
        std::ofstream(Programa.Pasta() / "senha.txt") << "senha-da-loja\n";
    }
    // The options of the test's store, with `extra` after them.
    std::vector<std::string> Opcoes(std::vector<std::string> extra = {}) const {
        const db::TConnectionParams& p = Loja->Params();
        std::vector<std::string> o = {"--configura",
                                      "--bd-host",
                                      p.Server,
                                      "--bd-nome",
                                      p.Database,
                                      "--bd-login",
                                      Loja->Login(),
                                      "--bd-porta",
                                      std::to_string(p.Port),
                                      "--bd-senha-arquivo",
                                      (Programa.Pasta() / "senha.txt").string(),
                                      "--fuso",
                                      "America/Manaus"};
        o.insert(o.end(), extra.begin(), extra.end());
        return o;
    }
    std::string Ini() const { return test::ReadFile(Programa.Pasta() / "arquivo.ini"); }

    static inline std::unique_ptr<test::TStoreDatabase> Loja;
    static inline std::unique_ptr<sim::TScanntechSimulator> Sim;
    test::TPrograma Programa{QUELVO_MONITOR_EXE};
};

TEST_F(ConfiguraLoja, AReadyStoreIsWrittenCheckedAndLeftAsItIsTheSecondTime) {
    const std::string antes = Ini();
    test::TResultado r = Programa.Executa(Opcoes());
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    EXPECT_NE(r.Saida.find("A loja está pronta. Falta só ligar o serviço: sudo systemctl enable --now "
                           "quelvo-monitor-scanntech"),
              std::string::npos)
        << r.Saida;
    EXPECT_EQ(r.Saida.find("senha-da-loja"), std::string::npos) << "the password is never shown";

    // The values, read as the monitor reads them; the update server's key kept; the old file kept;
    // the new one its owner's alone.
    const TIniFile ini(Programa.Pasta() / "arquivo.ini");
    EXPECT_EQ(ini.ReadString("bd", "host", ""), Loja->Params().Server);
    EXPECT_EQ(ini.ReadString("bd", "nome", ""), Loja->Params().Database);
    EXPECT_EQ(ini.ReadString("dadosbanco", "login", ""), Loja->Login());
    EXPECT_EQ(ini.ReadString("dadosbanco", "senha", ""), "senha-da-loja");
    EXPECT_EQ(ini.ReadString("dadosbanco", "porta", ""), std::to_string(Loja->Params().Port));
    EXPECT_EQ(ini.ReadString("loja", "fusohorario", ""), "America/Manaus");
    EXPECT_EQ(ini.ReadString("atualizacao", "url", ""), "http://atualiza.example");
    EXPECT_NE(Ini().find("\r\n"), std::string::npos) << "the file's line ends kept";
    EXPECT_EQ(test::ReadFile(Programa.Pasta() / "arquivo.ini.anterior"), antes);
    struct stat s {};
    ASSERT_EQ(::stat((Programa.Pasta() / "arquivo.ini").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);

    // Again with the same values: nothing changes.
    const std::string depois = Ini();
    r = Programa.Executa(Opcoes());
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    EXPECT_NE(r.Saida.find("já tinha esses valores; nada mudou"), std::string::npos) << r.Saida;
    struct stat s2 {};
    ASSERT_EQ(::stat((Programa.Pasta() / "arquivo.ini").c_str(), &s2), 0);
    EXPECT_EQ(s2.st_ino, s.st_ino);
    EXPECT_EQ(Ini(), depois);
}

TEST_F(ConfiguraLoja, BadValuesAndARefusingDatabaseWriteNothing) {
    const std::string antes = Ini();
    const struct {
        const char* Nome;
        std::vector<std::string> Extra;
        int Status;
        const char* Mensagem;
    } casos[] = {
        {"a zone that does not exist",
         {"--fuso", "America/Sao_Pualo"},
         2,
         "Fuso horário desconhecido: \"America/Sao_Pualo\""},
        {"a port that is no number",
         {"--bd-porta", "54 32"},
         2,
         "A porta precisa ser um número de 1 a 65535: \"54 32\""},
        {"a port out of range", {"--bd-porta", "70000"}, 2, "A porta precisa ser um número de 1 a 65535"},
        {"an empty host", {"--bd-host", ""}, 2, "Informe o servidor do banco de dados"},
        {"a password file that is not there",
         {"--bd-senha-arquivo", "/nao/existe"},
         2,
         "Não foi possível ler a senha de /nao/existe"},
        {"a value option without its value", {"--fuso"}, 2, "Falta o valor de --fuso"},
        {"a password on the command line", {"--bd-senha", "x"}, 2, "Opção desconhecida: --bd-senha"},
        {"a login the server does not know",
         {"--bd-login", "ninguem_aqui"},
         1,
         "O banco de dados recusou a conexão"},
        {"a database that is not there",
         {"--bd-nome", "nao_existe"},
         1,
         "O banco de dados recusou a conexão"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        const test::TResultado r = Programa.Executa(Opcoes(c.Extra));
        EXPECT_EQ(r.Status, c.Status) << r.Saida << r.Erros;
        EXPECT_NE(r.Erros.find(c.Mensagem), std::string::npos) << r.Erros;
        EXPECT_EQ(Ini(), antes);
        EXPECT_FALSE(fs::exists(Programa.Pasta() / "arquivo.ini.anterior"));
    }
}

// The monitor works without its indexes, only slower, and never creates one on its own: only when
// the technician asks, and a login that does not own the table is told so.
TEST_F(ConfiguraLoja, TheMissingIndexesAreCreatedOnlyWhenAskedFor) {
    const auto existe = [] {
        db::TQuery q(Loja->Admin());
        q.SetSQL("select count(*) from pg_indexes where indexname = 'logst_fechamento'");
        q.Open();
        return q.Fields()[0].AsInteger() == 1;
    };
    Loja->Admin().ExecuteDirect("drop index logst_fechamento");

    test::TResultado r = Programa.Executa(Opcoes());
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    EXPECT_FALSE(existe());

    // The store's login has every right on the rows but does not own the tables.
    r = Programa.Executa(Opcoes({"--cria-indices"}));
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    EXPECT_NE(r.Erros.find("O índice logst_fechamento não foi criado: "), std::string::npos) << r.Erros;
    EXPECT_FALSE(existe());

    // The owner's login creates it.
    const db::TConnectionParams& dono = Loja->Admin().Params();
    std::ofstream(Programa.Pasta() / "senha-dono.txt") << dono.Password << "\n";
    r = Programa.Executa({"--configura", "--bd-login", dono.Username, "--bd-senha-arquivo",
                          (Programa.Pasta() / "senha-dono.txt").string(), "--cria-indices"});
    EXPECT_EQ(r.Status, 0) << r.Saida << r.Erros;
    EXPECT_NE(r.Saida.find("Criando create index concurrently logst_fechamento on logst "
                           "(codcaixafechamento, datafechamento);"),
              std::string::npos)
        << r.Saida;
    EXPECT_NE(r.Saida.find("Índices de que as consultas do monitor dependem: todos presentes"),
              std::string::npos);
    EXPECT_TRUE(existe());
}

}  // namespace
}  // namespace quelvo

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "ManualClock.h"
#include "RecordingUserInterface.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "platform/db/Connection.h"

namespace quelvo {
namespace {

using test::SetImmutable;

namespace fs = std::filesystem;

const std::string kRule = "----------------------------------------------------------------------";

class FileLog : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quelvo-log-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
        FProgram = (FDir / "QuelvoMonitorScanntech.exe").string();
        FLogPath = (FDir / "QuelvoMonitorScanntech.log").string();
    }
    void TearDown() override {
        SetImmutable(FLogPath, false);
        fs::remove_all(FDir);
    }

    std::string ReadLog() const { return test::ReadFile(FLogPath); }

    std::string Foto(const std::string& name) const { return (FDir / "LOG" / name).string(); }

    fs::path FDir;
    std::string FProgram, FLogPath;
    TManualClock FClock{EncodeDateTime(2024, 3, 25, 14, 7, 9)};
    TRecordingUserInterface FUI;
};

TEST_F(FileLog, FirstEntryCreatesTheFileAndTheEmptyLogFolder) {
    TFileLog log(FProgram, FClock, FUI);
    EXPECT_EQ(log.LogPath(), FLogPath);
    log.GravaLogErro("ConexaoBanco", "", "AtivarDB", "could not connect to server", false);

    const std::string expected =
        "----------------------------------------------------------------------\r\n"
        "Data / Hora : 25/03/2024 14:07:09\r\n"
        "Modulo      : ConexaoBanco\r\n"
        "Tabela      : \r\n"
        "Função      : AtivarDB\r\n"
        "Foto        : " +
        Foto("ConexaoBanco_25-03-2024_14-07-09.bmp") +
        "\r\n"
        "Erro        : could not connect to server\r\n"
        "----------------------------------------------------------------------\r\n";
    EXPECT_EQ(ReadLog(), expected);
    EXPECT_TRUE(fs::is_directory(FDir / "LOG"));
    EXPECT_TRUE(fs::is_empty(FDir / "LOG"));
    EXPECT_TRUE(FUI.Alerts().empty());
}

TEST_F(FileLog, EntriesAreAppendedToWhatIsThere) {
    std::ofstream(FLogPath, std::ios::binary) << "linha antiga\r\n";
    TFileLog log(FProgram, FClock, FUI);
    log.GravaLogErro("", "", "EnviaVendasNaoEnviado", "linha 1\r\nlinha 2", false);
    FClock.AdvanceMilliseconds(61'000);
    log.GravaLogErro("Scanntech", "venda", "ConsultaPromocoes", "tempo esgotado", false);

    const std::string expected = "linha antiga\r\n" + kRule +
                                 "\r\n"
                                 "Data / Hora : 25/03/2024 14:07:09\r\n"
                                 "Modulo      : \r\n"
                                 "Tabela      : \r\n"
                                 "Função      : EnviaVendasNaoEnviado\r\n"
                                 "Foto        : " +
                                 Foto("_25-03-2024_14-07-09.bmp") +
                                 "\r\n"
                                 "Erro        : linha 1\r\nlinha 2\r\n" +
                                 kRule + "\r\n" + kRule +
                                 "\r\n"
                                 "Data / Hora : 25/03/2024 14:08:10\r\n"
                                 "Modulo      : Scanntech\r\n"
                                 "Tabela      : venda\r\n"
                                 "Função      : ConsultaPromocoes\r\n"
                                 "Foto        : " +
                                 Foto("Scanntech_25-03-2024_14-08-10.bmp") +
                                 "\r\n"
                                 "Erro        : tempo esgotado\r\n" +
                                 kRule + "\r\n";
    EXPECT_EQ(ReadLog(), expected);
}

TEST_F(FileLog, AlertComesAfterTheEntryIsOnDisk) {
    TFileLog log(FProgram, FClock, FUI);
    std::string logWhileAlertShown;
    FUI.OnAlert = [&](const TRecordedAlert&) { logWhileAlertShown = ReadLog(); };
    log.GravaLogErro("", "", "CriaDM", "falha ao criar", true);

    ASSERT_EQ(FUI.Alerts().size(), 1u);
    EXPECT_EQ(FUI.Alerts()[0].Mensagem, "falha ao criar");
    EXPECT_EQ(FUI.Alerts()[0].Tipo, TTipoAlerta::TAPressioneESC);
    EXPECT_EQ(FUI.Alerts()[0].CaptionConfirmar, "");
    EXPECT_EQ(FUI.Alerts()[0].CaptionCancelar, "");
    EXPECT_EQ(logWhileAlertShown, ReadLog());
    EXPECT_NE(logWhileAlertShown.find("Erro        : falha ao criar\r\n" + kRule + "\r\n"),
              std::string::npos);
}

// A database failure keeps its message on the "Erro" line; SQLSTATE, the server's detail and hint
// and the statement follow under it, each line of the statement in the same column. Any other
// failure logged through its exception gives the entry the text overload gives.
TEST_F(FileLog, DatabaseFailureAddsItsDetailUnderTheMessage) {
    db::TServerErrorInfo info;
    info.SqlState = "23505";
    info.Detail = "Key (codigo)=(7) already exists.";
    info.Hint = "Use another key.";
    info.Statement = "insert into item (codigo)\r\nvalues (:codigo)\n";
    const db::EDatabaseError erro("duplicate key value violates unique constraint \"item_pkey\"", info);
    TFileLog log(FProgram, FClock, FUI);
    log.GravaLogErro("", "", "ConsultaPromocoes", erro, true);

    const std::string expected =
        kRule +
        "\r\n"
        "Data / Hora : 25/03/2024 14:07:09\r\n"
        "Modulo      : \r\n"
        "Tabela      : \r\n"
        "Função      : ConsultaPromocoes\r\n"
        "Foto        : " +
        Foto("_25-03-2024_14-07-09.bmp") +
        "\r\n"
        "Erro        : duplicate key value violates unique constraint \"item_pkey\"\r\n"
        "              SQLSTATE : 23505\r\n"
        "              Detalhe  : Key (codigo)=(7) already exists.\r\n"
        "              Dica     : Use another key.\r\n"
        "              Comando  : insert into item (codigo)\r\n"
        "                         values (:codigo)\r\n" +
        kRule + "\r\n";
    EXPECT_EQ(ReadLog(), expected);
    ASSERT_EQ(FUI.Alerts().size(), 1u);
    EXPECT_EQ(FUI.Alerts()[0].Mensagem, erro.what()) << "the alert shows the message alone";

    // Other failures: the same bytes as their message given as text.
    fs::remove(FLogPath);
    log.GravaLogErro("M", "t", "F", std::runtime_error("linha 1\r\nlinha 2"), false);
    log.GravaLogErro("M", "t", "F", db::EDatabaseError("Query is not open"), false);
    log.GravaLogErro("M", "t", "F", TFalha("Unknown failure"), false);
    const std::string viaExcecao = ReadLog();
    fs::remove(FLogPath);
    log.GravaLogErro("M", "t", "F", "linha 1\r\nlinha 2", false);
    log.GravaLogErro("M", "t", "F", "Query is not open", false);
    log.GravaLogErro("M", "t", "F", "Unknown failure", false);
    EXPECT_EQ(viaExcecao, ReadLog());
}

TEST_F(FileLog, LongStatementIsCutWithItsLength) {
    db::TServerErrorInfo info;
    info.Statement = "insert into item values " + std::string(5000, 'x');
    TFileLog log(FProgram, FClock, FUI);
    log.GravaLogErro("", "", "F", db::EDatabaseError("falhou", info), false);
    const std::string entry = ReadLog();
    const std::string line =
        "              Comando  : " + info.Statement.substr(0, 4000) + " ... (5024 caracteres)\r\n";
    EXPECT_NE(entry.find(line), std::string::npos) << entry.substr(0, 600);
}

TEST_F(FileLog, LogFileNameFollowsTheProgram) {
    struct Case {
        const char* label;
        std::string program;
        std::string log;
    };
    const Case cases[] = {
        {.label = "extension replaced",
         .program = "/opt/quelvo/QuelvoMonitorScanntech.exe",
         .log = "/opt/quelvo/QuelvoMonitorScanntech.log"},
        {.label = "no extension",
         .program = "/opt/quelvo/QuelvoMonitorScanntech",
         .log = "/opt/quelvo/QuelvoMonitorScanntech.log"},
        {.label = "dot in a folder name",
         .program = "/opt/quelvo.d/monitor",
         .log = "/opt/quelvo.d/monitor.log"},
        {.label = "last extension only",
         .program = "/opt/quelvo/monitor.v27.bin",
         .log = "/opt/quelvo/monitor.v27.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TFileLog(c.program, FClock, FUI).LogPath(), c.log);
    }
    EXPECT_EQ(TFileLog(FClock, FUI).LogPath(),
              fs::canonical("/proc/self/exe").replace_extension(".log").string());
}

TEST_F(FileLog, LogFolderThatCannotBeMadeIsPassedOver) {
    std::ofstream(FDir / "LOG") << "a file where the folder would be";
    TFileLog log(FProgram, FClock, FUI);
    log.GravaLogErro("M", "", "F", "E", false);
    EXPECT_NE(ReadLog().find("Erro        : E\r\n"), std::string::npos);
}

TEST_F(FileLog, MirrorGetsEachEntryAsOneLineAndTheFileStaysAsItWas) {
    db::TServerErrorInfo info;
    info.SqlState = "23505";
    info.Detail = "Key (codigo)=(7) already exists.";
    info.Statement = "insert into item (codigo)\r\nvalues (:codigo)\n";
    const db::EDatabaseError banco("duplicate key value violates unique constraint \"item_pkey\"", info);
    struct Case {
        const char* label;
        void (*grava)(TFileLog& log, const db::EDatabaseError& banco);
        std::string line;
    };
    const Case cases[] = {
        {.label = "every part given",
         .grava =
             [](TFileLog& l, const db::EDatabaseError&) {
                 l.GravaLogErro("Scanntech", "venda", "ConsultaPromocoes", "tempo esgotado", false);
             },
         .line = "ERRO Scanntech/venda/ConsultaPromocoes: tempo esgotado"},
        {.label = "empty module and table are left out",
         .grava =
             [](TFileLog& l, const db::EDatabaseError&) {
                 l.GravaLogErro("", "", "ConectarBanco", "recusada", false);
             },
         .line = "ERRO ConectarBanco: recusada"},
        {.label = "line breaks of the message become blanks",
         .grava =
             [](TFileLog& l, const db::EDatabaseError&) {
                 l.GravaLogErro("ConexaoBanco", "", "AtivarDB", "linha 1\r\nlinha 2\nlinha 3\r", false);
             },
         .line = "ERRO ConexaoBanco/AtivarDB: linha 1 linha 2 linha 3 "},
        {.label = "database details follow the message",
         .grava =
             [](TFileLog& l, const db::EDatabaseError& e) {
                 l.GravaLogErro("", "", "EnviaVendasNaoEnviado", e, false);
             },
         .line = "ERRO EnviaVendasNaoEnviado: duplicate key value violates unique constraint \"item_pkey\""
                 " | SQLSTATE: 23505 | Detalhe: Key (codigo)=(7) already exists."
                 " | Comando: insert into item (codigo) values (:codigo) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(FLogPath);
        TFileLog sem(FProgram, FClock, FUI);
        c.grava(sem, banco);
        const std::string semEspelho = ReadLog();

        fs::remove(FLogPath);
        std::vector<std::string> linhas;
        TFileLog com(FProgram, FClock, FUI);
        com.SetEspelho([&linhas](const std::string& linha) { linhas.push_back(linha); });
        c.grava(com, banco);
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0], c.line);
        EXPECT_EQ(ReadLog(), semEspelho) << "the file log keeps its form";
    }

    SCOPED_TRACE("a file that cannot be written still reaches the mirror");
    fs::remove(FLogPath);
    fs::create_directory(FLogPath);
    std::vector<std::string> linhas;
    TFileLog log(FProgram, FClock, FUI);
    log.SetEspelho([&linhas](const std::string& linha) { linhas.push_back(linha); });
    EXPECT_THROW(log.GravaLogErro("", "", "ConsultaPromocoes", "erro", false), EInOutError);
    EXPECT_EQ(linhas, std::vector<std::string>{"ERRO ConsultaPromocoes: erro"});
    fs::remove(FLogPath);
}

// Root writes to files whatever their permission bits, so the failures are made in ways that
// hold for root as well: a folder where the file should be, a full disk, an immutable file.
TEST_F(FileLog, FileThatCannotBeWrittenRaisesAndShowsNoAlert) {
    struct Case {
        const char* label;
        void (*prepare)(const std::string& logPath);
    };
    const Case cases[] = {
        {.label = "log path is a folder", .prepare = [](const std::string& p) { fs::create_directory(p); }},
        {.label = "disk full", .prepare = [](const std::string& p) { fs::create_symlink("/dev/full", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(FLogPath);
        c.prepare(FLogPath);
        TFileLog log(FProgram, FClock, FUI);
        EXPECT_THROW(log.GravaLogErro("", "", "ConsultaPromocoes", "erro", true), EInOutError);
        EXPECT_TRUE(FUI.Alerts().empty());
    }
}

TEST_F(FileLog, ReadOnlyLogFileRaisesAndShowsNoAlert) {
    std::ofstream(FLogPath, std::ios::binary) << "conteúdo anterior\r\n";
    if (geteuid() == 0) {
        if (!SetImmutable(FLogPath, true)) GTEST_SKIP() << "the file system cannot make a file immutable";
    } else {
        fs::permissions(FLogPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    TFileLog log(FProgram, FClock, FUI);
    EXPECT_THROW(log.GravaLogErro("", "", "EnviaMovimentoNaoEnviado", "erro", true), EInOutError);
    EXPECT_TRUE(FUI.Alerts().empty());
    EXPECT_EQ(ReadLog(), "conteúdo anterior\r\n");
}

}  // namespace
}  // namespace quelvo

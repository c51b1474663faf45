/*
 * Checks the failure log: the exact bytes of its entries, the alert, the one-line mirror and what
 * happens when the file cannot be written. Each test works in a temporary folder of its own, with
 * a clock that moves only when told to and a user interface that records alerts. GravaLogErro is
 * called with a text or an exception, and its last argument decides whether an alert is shown. The
 * result is then read back from the file, the recorded alerts, the mirror's lines or standard
 * error.
 */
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

using test::GravaSomenteLeitura;
using test::SetImmutable;

namespace fs = std::filesystem;

// Opens and closes each entry. It has no line end of its own, so the expected texts add "\r\n"
// after it.
const std::string kRule = "----------------------------------------------------------------------";

// Gives every test an empty folder and a program path in it. The program file itself is not
// created; its path is enough to derive the log's name and folder.
class FileLog : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/quelvo-log-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
        FProgram = (FDir / "QuelvoMonitorScanntech.exe").string();
        FLogPath = (FDir / "QuelvoMonitorScanntech.log").string();
    }
    void TearDown() override {
        // Comes before the removal because an immutable file cannot be deleted, not even by root,
        // and the folder would be left behind.
        SetImmutable(FLogPath, false);
        fs::remove_all(FDir);
    }

    std::string ReadLog() const { return test::ReadFile(FLogPath); }

    // The path an entry gives for its picture. The tests compare it as text only.
    std::string Foto(const std::string& name) const { return (FDir / "LOG" / name).string(); }

    fs::path FDir;
    std::string FProgram, FLogPath;
    // Fixed, so the time stamp and the picture name in an entry can be compared byte for byte.
    TManualClock FClock{EncodeDateTime(2024, 3, 25, 14, 7, 9)};
    TRecordingUserInterface FUI;
};

TEST_F(FileLog, FirstEntryCreatesTheFileAndTheEmptyLogFolder) {
    TFileLog log(FProgram, FClock, FUI);
    EXPECT_EQ(log.LogPath(), FLogPath);
    log.GravaLogErro("ConexaoBanco", "", "AtivarDB", "could not connect to server", false);

    // The whole file is compared, so a changed label, blank or line end shows. An empty table
    // still keeps its line, and the time appears a second time inside the picture's name.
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
    // The folder is made although no picture is stored in it.
    EXPECT_TRUE(fs::is_empty(FDir / "LOG"));
    EXPECT_TRUE(FUI.Alerts().empty());
}

TEST_F(FileLog, EntriesAreAppendedToWhatIsThere) {
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the log opens the file.
    std::ofstream(FLogPath, std::ios::binary) << "linha antiga\r\n";
    TFileLog log(FProgram, FClock, FUI);
    // An empty module leaves the picture name starting with an underscore. The second line of the
    // message is written as it is, without indentation.
    log.GravaLogErro("", "", "EnviaVendasNaoEnviado", "linha 1\r\nlinha 2", false);
    // 61 seconds take the clock from 14:07:09 to 14:08:10, over a minute's end.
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
    // Reads the file from inside the alert, the only moment at which the order of the two steps
    // can be seen.
    FUI.OnAlert = [&](const TRecordedAlert&) { logWhileAlertShown = ReadLog(); };
    log.GravaLogErro("", "", "CriaDM", "falha ao criar", true);

    ASSERT_EQ(FUI.Alerts().size(), 1u);
    EXPECT_EQ(FUI.Alerts()[0].Mensagem, "falha ao criar");
    EXPECT_EQ(FUI.Alerts()[0].Tipo, TTipoAlerta::TAPressioneESC);
    EXPECT_EQ(FUI.Alerts()[0].CaptionConfirmar, "");
    EXPECT_EQ(FUI.Alerts()[0].CaptionCancelar, "");
    // Equal contents mean the entry was complete when the alert came up and that nothing was added
    // after it.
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
    // The line ends are mixed and one stands at the very end. In the file both lines end in
    // "\r\n", the second is indented to stand under the first, and the last break adds no empty
    // line.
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
    // Three kinds of failure without server details: a standard exception, a database error that
    // carries only its message, and a TFalha. None may add a detail line.
    log.GravaLogErro("M", "t", "F", std::runtime_error("linha 1\r\nlinha 2"), false);
    log.GravaLogErro("M", "t", "F", db::EDatabaseError("Query is not open"), false);
    log.GravaLogErro("M", "t", "F", TFalha("Unknown failure"), false);
    const std::string viaExcecao = ReadLog();
    // Removed so that the second set of entries also starts from an empty file. The clock has not
    // moved, so stamps and picture names agree and the two files can be compared whole.
    fs::remove(FLogPath);
    log.GravaLogErro("M", "t", "F", "linha 1\r\nlinha 2", false);
    log.GravaLogErro("M", "t", "F", "Query is not open", false);
    log.GravaLogErro("M", "t", "F", "Unknown failure", false);
    EXPECT_EQ(viaExcecao, ReadLog());
}

TEST_F(FileLog, LongStatementIsCutWithItsLength) {
    db::TServerErrorInfo info;
    // 24 characters in front of 5000 give the 5024 the entry reports. The first 4000 are kept,
    // which are the 24 and 3976 of the x's.
    info.Statement = "insert into item values " + std::string(5000, 'x');
    TFileLog log(FProgram, FClock, FUI);
    log.GravaLogErro("", "", "F", db::EDatabaseError("falhou", info), false);
    const std::string entry = ReadLog();
    const std::string line =
        "              Comando  : " + info.Statement.substr(0, 4000) + " ... (5024 caracteres)\r\n";
    // Shows just the start of the entry on failure, since the whole would run to thousands of
    // characters.
    EXPECT_NE(entry.find(line), std::string::npos) << entry.substr(0, 600);
}

TEST_F(FileLog, LogFileNameFollowsTheProgram) {
    // A program path and the log path it must lead to. Only the part after the last dot of the
    // file name is replaced; a dot in a folder name does not count.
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
        // Only the path is asked for. No entry is written, so nothing appears under these folders.
        EXPECT_EQ(TFileLog(c.program, FClock, FUI).LogPath(), c.log);
    }
    // Without a program path the log is named after the running executable, which here is the test
    // program itself.
    EXPECT_EQ(TFileLog(FClock, FUI).LogPath(),
              fs::canonical("/proc/self/exe").replace_extension(".log").string());
}

TEST_F(FileLog, LogFolderThatCannotBeMadeIsPassedOver) {
    // A plain file with this name keeps the folder from being created. The entry must be written
    // all the same.
    std::ofstream(FDir / "LOG") << "a file where the folder would be";
    TFileLog log(FProgram, FClock, FUI);
    log.GravaLogErro("M", "", "F", "E", false);
    EXPECT_NE(ReadLog().find("Erro        : E\r\n"), std::string::npos);
}

TEST_F(FileLog, MirrorGetsEachEntryAsOneLineAndTheFileStaysAsItWas) {
    // No hint is set, so the mirrored line below has no part for one: parts without content are
    // left out.
    db::TServerErrorInfo info;
    info.SqlState = "23505";
    info.Detail = "Key (codigo)=(7) already exists.";
    info.Statement = "insert into item (codigo)\r\nvalues (:codigo)\n";
    const db::EDatabaseError banco("duplicate key value violates unique constraint \"item_pkey\"", info);
    struct Case {
        const char* label;
        // A plain function pointer, which only lambdas without captures convert to; that is why
        // the database error is passed in as an argument.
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
                 // The slashes go together with the empty parts, so the line does not begin with
                 // "//".
                 l.GravaLogErro("", "", "ConectarBanco", "recusada", false);
             },
         .line = "ERRO ConectarBanco: recusada"},
        {.label = "line breaks of the message become blanks",
         .grava =
             [](TFileLog& l, const db::EDatabaseError&) {
                 // A "\r\n" pair gives one blank, not two, and a single "\n" or "\r" gives one as
                 // well. The last one is kept, which leaves a blank at the end of the line.
                 l.GravaLogErro("ConexaoBanco", "", "AtivarDB", "linha 1\r\nlinha 2\nlinha 3\r", false);
             },
         .line = "ERRO ConexaoBanco/AtivarDB: linha 1 linha 2 linha 3 "},
        {.label = "database details follow the message",
         .grava =
             [](TFileLog& l, const db::EDatabaseError& e) {
                 // The details are joined with " | " instead of lines of their own. The
                 // statement's final line break turns into a closing blank here, whereas the file
                 // drops it.
                 l.GravaLogErro("", "", "EnviaVendasNaoEnviado", e, false);
             },
         .line = "ERRO EnviaVendasNaoEnviado: duplicate key value violates unique constraint \"item_pkey\""
                 " | SQLSTATE: 23505 | Detalhe: Key (codigo)=(7) already exists."
                 " | Comando: insert into item (codigo) values (:codigo) "},
    };
    // Every case is logged twice, without and with a mirror, each time to a new file. Equal files
    // show that setting a mirror does not change what is written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(FLogPath);
        TFileLog sem(FProgram, FClock, FUI);
        c.grava(sem, banco);
        const std::string semEspelho = ReadLog();

        fs::remove(FLogPath);
        // Declared before the log because the mirror keeps a reference to it and must not outlive
        // it.
        std::vector<std::string> linhas;
        TFileLog com(FProgram, FClock, FUI);
        com.SetEspelho([&linhas](const std::string& linha) { linhas.push_back(linha); });
        c.grava(com, banco);
        // Stops the test here when nothing was mirrored, because the next check reads the first
        // element.
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0], c.line);
        EXPECT_EQ(ReadLog(), semEspelho) << "the file log keeps its form";
    }

    SCOPED_TRACE("a file that cannot be written still reaches the mirror");
    fs::remove(FLogPath);
    // A folder in the file's place makes the write fail for any user. The mirror must still get
    // its line, and ErroGravacao must hold a reason.
    fs::create_directory(FLogPath);
    std::vector<std::string> linhas;
    TFileLog log(FProgram, FClock, FUI);
    log.SetEspelho([&linhas](const std::string& linha) { linhas.push_back(linha); });
    log.GravaLogErro("", "", "ConsultaPromocoes", "erro", false);
    EXPECT_EQ(linhas, std::vector<std::string>{"ERRO ConsultaPromocoes: erro"});
    EXPECT_FALSE(log.ErroGravacao().empty());
    fs::remove(FLogPath);
}

// Writing the log is best effort: an entry the file cannot take goes to standard error with why,
// the alert is still shown, the log keeps why and counts what it lost, and nothing is raised, so
// the failure it reports on is not joined by another. Root writes to files whatever their
// permission bits, so the failures are made in ways that hold for root as well: a folder where the
// file should be, a full disk, an immutable file.
TEST_F(FileLog, AnEntryTheFileCannotTakeGoesToStandardErrorAndNothingIsRaised) {
    // Each case puts something in the log's place that refuses the entry; the reason must then be
    // found in ErroGravacao.
    const struct {
        const char* Label;
        bool (*Prepare)(const std::string& logPath);  // false: cannot be done here
        const char* Why;  // in the log's reason; null: the read-only file's, which depends on the user
    } cases[] = {
        {"log path is a folder", [](const std::string& p) { return fs::create_directory(p); },
         "Is a directory"},
        {"disk full",
         [](const std::string& p) {
             // Opening /dev/full works and writing to it fails, so this case covers an error that
             // comes only once data is written out.
             fs::create_symlink("/dev/full", p);
             return true;
         },
         "No space left on device"},
        {"read-only log file",
         [](const std::string& p) { return GravaSomenteLeitura(p, "conteúdo anterior\r\n"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The flag must go before the removal, or a read-only file could not be deleted. For a
        // link, remove_all deletes the link and not its target.
        SetImmutable(FLogPath, false);
        fs::remove_all(FLogPath);
        // Making a file immutable needs support from the file system and the right to do it. Where
        // that is lacking, the case is passed over with a note and does not fail.
        if (!c.Prepare(FLogPath)) {
            std::cout << "not tried here: " << c.Label << " (the file system cannot make a file immutable)\n";
            continue;
        }
        // A new recorder for each case, so the count of alerts starts at zero.
        TRecordingUserInterface ui;
        TFileLog log(FProgram, FClock, ui);
        // Both calls have to lie between this and GetCapturedStderr, which ends the capture and
        // returns the text.
        testing::internal::CaptureStderr();
        log.GravaLogErro("", "", "EnviaMovimentoNaoEnviado", "erro um", true);
        log.GravaLogErro("", "", "ConsultaPromocoes", "erro dois", false);
        const std::string saida = testing::internal::GetCapturedStderr();
        // Standard error shows an entry in the one-line form the mirror uses, along with the path
        // of the log that could not be written.
        EXPECT_NE(saida.find("ERRO EnviaMovimentoNaoEnviado: erro um"), std::string::npos) << saida;
        EXPECT_NE(saida.find("ERRO ConsultaPromocoes: erro dois"), std::string::npos) << saida;
        EXPECT_NE(saida.find("O log de falhas " + FLogPath + " não pôde ser gravado"), std::string::npos)
            << saida;
        // One alert for two entries, because only the first call asks for it.
        EXPECT_EQ(ui.Alerts().size(), 1u) << "the alert does not depend on the file";
        EXPECT_EQ(log.EntradasNaoGravadas(), 2);
        // The immutable flag stops root with "Operation not permitted", while another user is
        // already stopped by the permission bits with "Permission denied".
        const std::string why = c.Why ? c.Why : geteuid() == 0 ? "not permitted" : "Permission denied";
        EXPECT_NE(log.ErroGravacao().find(why), std::string::npos) << log.ErroGravacao();

        // Mended, the next entry is written and the log no longer says why not.
        SetImmutable(FLogPath, false);
        fs::remove_all(FLogPath);
        // The same log object is used again: a failed write does not switch it off, and each entry
        // tries the file anew. A success clears the stored reason.
        log.GravaLogErro("", "", "ConsultaPromocoes", "erro três", false);
        EXPECT_EQ(log.ErroGravacao(), "");
        EXPECT_NE(ReadLog().find("erro três"), std::string::npos);
    }
}

}  // namespace
}  // namespace quelvo

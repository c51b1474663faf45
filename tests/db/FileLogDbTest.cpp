// A failing statement on the real server, caught as the program's guards catch it, and the file
// log entry it gives: the server's message, then SQLSTATE, DETAIL and the statement under it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ManualClock.h"
#include "RecordingUserInterface.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

#ifdef QUELVO_TEST_MYSQL
constexpr db::TDialect kDialect = db::TDialect::MySQL;
#else
constexpr db::TDialect kDialect = db::TDialect::PostgreSQL;
#endif
constexpr bool kMy = kDialect == db::TDialect::MySQL;

namespace fs = std::filesystem;

TEST(FileLogDb, EntryOfAFailedStatementShowsWhatTheServerSaid) {
    test::TTestDatabase database(kDialect, kMy ? "log_my" : "log_pg", false);
    db::TConnection conn(database.Params());
    conn.Connect();
    conn.ExecuteDirect("create table item (codigo int primary key, descricao varchar(20))");
    // Takes key 7 first, so the insert under test breaks the primary key and the server has to
    // refuse it.
    conn.ExecuteDirect("insert into item values (7, 'primeiro')");

    char folder[] = "/tmp/quelvo-logdb-XXXXXX";
    // mkdtemp writes the new folder's name over the XXXXXX in place, so the path must be a
    // writable array and is valid only after this call.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path program = fs::path(folder) / "QuelvoMonitorScanntech";
    TManualClock clock{EncodeDateTime(2024, 3, 25, 14, 7, 9)};
    TRecordingUserInterface ui;
    TFileLog log(program.string(), clock, ui);

    // The line break is part of the test: the entry must put the second line under the first one's
    // text and show the parameter as :codigo, not its value 7.
    const std::string sql = "insert into item (codigo, descricao)\nvalues (:codigo, 'segundo')";
    std::string message;
    try {
        db::TQuery q(conn);
        q.SetSQL(sql);
        q.ParamByName("codigo").SetInteger(7);
        q.ExecSQL();
        FAIL() << "the duplicate key was accepted";
    } catch (const std::exception& e) {
        message = e.what();
        log.GravaLogErro("", "", "ConsultaPromocoes", e, false);
    }
    const std::string entry = test::ReadFile(log.LogPath());
    // Removed before the checks, so that a failing ASSERT, which leaves the test at once, does not
    // leave the folder behind.
    fs::remove_all(folder);

    // Only the end of the entry is compared; its earlier lines are left out. PostgreSQL reports a
    // duplicate key as 23505 with a detail line, MySQL as 23000, where no detail line is expected.
    const std::string expected = "Erro        : " + message + "\r\n" +
                                 (kMy ? "              SQLSTATE : 23000\r\n"
                                      : "              SQLSTATE : 23505\r\n"
                                        "              Detalhe  : Key (codigo)=(7) already exists.\r\n") +
                                 "              Comando  : insert into item (codigo, descricao)\r\n"
                                 "                         values (:codigo, 'segundo')\r\n"
                                 "----------------------------------------------------------------------\r\n";
    // With a shorter entry the unsigned subtraction below would wrap round and substr would throw,
    // hiding the entry's text.
    ASSERT_GE(entry.size(), expected.size()) << entry;
    EXPECT_EQ(entry.substr(entry.size() - expected.size()), expected) << entry;
    // The expected text was built from this same message, so only this check ties it to the
    // server's own words.
    EXPECT_NE(message.find(kMy ? "Duplicate entry '7'" : "item_pkey"), std::string::npos) << message;
}

}  // namespace
}  // namespace quelvo

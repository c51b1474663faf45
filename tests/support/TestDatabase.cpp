/*
 * Creates databases and logins for one test process and drops them again. Each step that creates
 * or drops a database runs on a maintenance connection, because a server will not drop the
 * PostgreSQL database a session is using. TStoreDatabase builds on TTestDatabase and adds a role,
 * which is server-wide and so needs its own removal.
 */
#include "TestDatabase.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TestFiles.h"
#include "platform/Text.h"

namespace quelvo::test {
namespace {

// A variable set to an empty text counts as set and wins over the fallback; only an unset one
// without a fallback throws.
std::string Env(const char* name, const char* fallback = nullptr) {
    const char* value = std::getenv(name);
    if (value) return value;
    if (fallback) return fallback;
    throw Exception(std::string("Environment variable ") + name +
                    " is not set: run the tests through scripts/test.sh, which starts the database servers");
}

}  // namespace

db::TConnectionParams TTestDatabase::ServerParams(db::TDialect dialect) {
    db::TConnectionParams p;
    const bool my = dialect == db::TDialect::MySQL;
    p.ProviderName = my ? "MySQL" : "PostgreSQL";
    p.Server = Env(my ? "QUELVO_MY_HOST" : "QUELVO_PG_HOST", "127.0.0.1");
    // The port has no fallback, so a missing variable ends here with the hint about the script.
    p.Port = std::stoi(Env(my ? "QUELVO_MY_PORT" : "QUELVO_PG_PORT"));
    p.Username = Env(my ? "QUELVO_MY_USER" : "QUELVO_PG_USER", my ? "root" : "postgres");
    p.Password = Env(my ? "QUELVO_MY_PASSWORD" : "QUELVO_PG_PASSWORD", "");
    // PostgreSQL sessions always need a database, MySQL ones do not.
    p.Database = my ? "" : "postgres";
    return p;
}

TTestDatabase::TTestDatabase(db::TDialect dialect, const std::string& purpose, bool loadSchema,
                             const std::string& encoding)
    : FParams(ServerParams(dialect)) {
    // Purpose "Vendas" in process 4711 gives t_vendas_4711. PostgreSQL folds unquoted names to
    // lower case in SQL but not in connection parameters, so the name is lowered beforehand to
    // match in both.
    const std::string name = LowerCaseAscii("t_" + purpose + "_" + std::to_string(getpid()));
    db::TConnection admin(FParams);
    admin.Connect();
    // Process ids are reused, so an earlier run may have left this name behind.
    admin.ExecuteDirect("drop database if exists " + name);
    admin.ExecuteDirect(
        "create database " + name +
        (encoding.empty() ? std::string()
                          : " template template0 encoding '" + encoding + "' lc_collate 'C' lc_ctype 'C'"));
    // From here on FParams leads to the new database, no longer to the maintenance one.
    FParams.Database = name;
    if (loadSchema && dialect == db::TDialect::PostgreSQL) {
        db::TConnection conn(FParams);
        conn.Connect();
        conn.ExecuteDirect(ReadFixture("suite-schema.sql"));
    }
}

TTestDatabase::~TTestDatabase() {
    try {
        db::TConnectionParams server =
            ServerParams(FParams.ProviderName == "MySQL" ? db::TDialect::MySQL : db::TDialect::PostgreSQL);
        db::TConnection admin(server);
        admin.Connect();
        // PostgreSQL refuses to drop a database with open sessions unless forced; MySQL has no
        // such clause.
        const std::string force = FParams.ProviderName == "MySQL" ? "" : " with (force)";
        admin.ExecuteDirect("drop database if exists " + FParams.Database + force);
    } catch (const std::exception&) {
        // The servers go away with the test run; a database left behind harms nobody.
    }
}

TStoreDatabase::TStoreDatabase(const std::string& purpose, const std::string& loginPrefix)
    : FDatabase(std::make_unique<TTestDatabase>(db::TDialect::PostgreSQL, purpose)),
      FAdmin(std::make_unique<db::TConnection>(FDatabase->Params())),
      FLogin(loginPrefix + std::to_string(getpid())) {
    FAdmin->Connect();
    // The grants reach only tables and sequences that exist now, so the schema must be loaded
    // first, as the TTestDatabase member does.
    FAdmin->ExecuteDirect("drop role if exists " + FLogin + "; create role " + FLogin +
                          " login password 'senha-da-loja';"
                          "grant all on all tables in schema public to " +
                          FLogin + "; grant all on all sequences in schema public to " + FLogin);
}

TStoreDatabase::~TStoreDatabase() {
    // The order matters: the administrator's session closes first, the parameters are copied while
    // FDatabase still exists, and the database goes before the role, because PostgreSQL will not
    // drop a role that still holds privileges.
    FAdmin.reset();
    db::TConnectionParams server = FDatabase->Params();
    FDatabase.reset();
    try {
        server.Database = "postgres";
        db::TConnection admin(server);
        admin.Connect();
        admin.ExecuteDirect("drop role if exists " + FLogin);
    } catch (const std::exception&) {
        // As with the databases: the servers go away with the test run.
    }
}

std::string ReadFixture(const std::string& name) {
    const std::string path = std::string(QUELVO_FIXTURES_DIR) + "/" + name;
    // ReadFile returns an empty text for a missing file, so the check here turns a mistyped name
    // into an error.
    if (!std::filesystem::is_regular_file(path)) throw Exception("Cannot read fixture " + path);
    return ReadFile(path);
}

}  // namespace quelvo::test

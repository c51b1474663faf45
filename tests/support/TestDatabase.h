#pragma once
// A database of its own for one test program, on the throwaway servers that scripts/test.sh
// starts (their addresses come in QUELVO_PG_* and QUELVO_MY_* variables).

#include <memory>
#include <string>

#include "platform/db/Connection.h"

namespace quelvo::test {

class TTestDatabase {
public:
    // Creates a new, empty database named after `purpose` and the process; with `loadSchema`
    // the suite's tables of tests/fixtures/suite-schema.sql are created in it (PostgreSQL).
    // `encoding` (PostgreSQL): the new database's, from template0 with the C locale, as older
    // stores have them ("LATIN1", "WIN1252", "SQL_ASCII"); empty: the server's default.
    TTestDatabase(db::TDialect dialect, const std::string& purpose, bool loadSchema = true,
                  const std::string& encoding = "");
    ~TTestDatabase();
    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    const db::TConnectionParams& Params() const { return FParams; }
    const std::string& Name() const { return FParams.Database; }

    // The server's parameters without a database chosen, for maintenance connections.
    static db::TConnectionParams ServerParams(db::TDialect dialect);

private:
    db::TConnectionParams FParams;
};

// A test suite with a PostgreSQL database of its own (the suite's tables), made before the
// suite's first test and dropped after its last. `Base`: ::testing::Test or
// ::testing::TestWithParam<...>; `proposito` names the database.
template <class Base, const char* proposito>
class TSuiteComBanco : public Base {
protected:
    static void SetUpTestSuite() {
        Banco = std::make_unique<TTestDatabase>(db::TDialect::PostgreSQL, proposito);
    }
    static void TearDownTestSuite() { Banco.reset(); }
    static inline std::unique_ptr<TTestDatabase> Banco;
};

// A PostgreSQL database with the suite's tables, a login of the store's own on it (no superuser,
// every right on the tables and sequences, so the server's per-role limits apply to it; named
// `loginPrefix` and the process id) and an administrator's connection to it. The login goes
// after the database.
class TStoreDatabase {
public:
    TStoreDatabase(const std::string& purpose, const std::string& loginPrefix);
    ~TStoreDatabase();
    TStoreDatabase(const TStoreDatabase&) = delete;
    TStoreDatabase& operator=(const TStoreDatabase&) = delete;

    const db::TConnectionParams& Params() const { return FDatabase->Params(); }
    db::TConnection& Admin() { return *FAdmin; }
    const std::string& Login() const { return FLogin; }

private:
    std::unique_ptr<TTestDatabase> FDatabase;
    std::unique_ptr<db::TConnection> FAdmin;
    std::string FLogin;
};

// The text of a file of tests/fixtures.
std::string ReadFixture(const std::string& name);

}  // namespace quelvo::test

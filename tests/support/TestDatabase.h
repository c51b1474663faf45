#pragma once
// A database of its own for one test program, on the throwaway servers that scripts/test.sh
// starts (their addresses come in QUELVO_PG_* and QUELVO_MY_* variables).

#include <string>

#include "platform/db/Connection.h"

namespace quelvo::test {

class TTestDatabase {
public:
    // Creates a new, empty database named after `purpose` and the process; with `loadSchema`
    // the suite's tables of tests/fixtures/suite-schema.sql are created in it (PostgreSQL).
    TTestDatabase(db::TDialect dialect, const std::string& purpose, bool loadSchema = true);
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

// A login of the store's own (no superuser) with every right on the database's tables and
// sequences, so the server's per-role limits apply to it; the name is `prefix` and the process id.
std::string CreateStoreLogin(db::TConnection& admin, const std::string& prefix);
// Drops a login made by CreateStoreLogin, once the databases that grant it rights are gone.
void DropLogin(const db::TConnectionParams& server, const std::string& login);

// The text of a file of tests/fixtures.
std::string ReadFixture(const std::string& name);

}  // namespace quelvo::test

#include "platform/db/Connection.h"

#include "platform/Text.h"
#include "platform/db/Driver.h"

namespace quelvo::db {

TConnection::TConnection() = default;
TConnection::TConnection(TConnectionParams params) : FParams(std::move(params)) {}
TConnection::~TConnection() = default;

TDialect TConnection::Dialect() const {
    return SameText(FParams.ProviderName, "MySQL") ? TDialect::MySQL : TDialect::PostgreSQL;
}

void TConnection::Connect() {
    if (!SameText(FParams.ProviderName, "MySQL") && !SameText(FParams.ProviderName, "PostgreSQL"))
        throw EDatabaseError("Unknown database provider \"" + FParams.ProviderName + "\"");
    Disconnect();
    auto driver = Dialect() == TDialect::MySQL ? CreateMyDriver() : CreatePgDriver();
    driver->Connect(FParams);
    FDriver = std::move(driver);
}

void TConnection::Disconnect() {
    FInTransaction = false;
    if (FDriver) FDriver->Disconnect();
    FDriver.reset();
}

bool TConnection::Connected() const {
    return FDriver && FDriver->Connected();
}

bool TConnection::CheckConnection() {
    return FDriver && FDriver->CheckConnection();
}

uint64_t TConnection::RoundTrips() const {
    return FDriver ? FDriver->RoundTrips() : 0;
}

int64_t TConnection::LastInsertId() {
    return Driver().LastInsertId();
}

void TConnection::ExecuteDirect(const std::string& sql) {
    TParsedStatement statement;
    statement.Pieces.push_back(sql);
    Driver().Execute(statement, {});
}

void TConnection::StartTransaction() {
    if (FInTransaction) throw EDatabaseError("A transaction is already in progress");
    ExecuteDirect(IsMySQL() ? "START TRANSACTION" : "BEGIN");
    FInTransaction = true;
}

void TConnection::Commit() {
    if (!FInTransaction) throw EDatabaseError("No transaction is in progress");
    // Whatever the outcome the server leaves the transaction: a failed COMMIT rolls it back.
    FInTransaction = false;
    ExecuteDirect("COMMIT");
}

void TConnection::Rollback() {
    if (!FInTransaction) return;
    FInTransaction = false;
    ExecuteDirect("ROLLBACK");
}

TTransacao::TTransacao(TConnection& connection) : FConnection(connection) {
    if (FConnection.InTransaction()) return;
    FConnection.StartTransaction();
    FOwner = true;
}

TTransacao::~TTransacao() {
    if (!FOwner || !FConnection.InTransaction()) return;
    try {
        FConnection.Rollback();
    } catch (const EDatabaseError&) {
        // A connection lost on the way has already dropped the transaction on the server.
    }
}

void TTransacao::Commit() {
    if (FOwner) FConnection.Commit();
}

IDriverConnection& TConnection::Driver() {
    if (!FDriver) throw EConnectionLost("Connection is not open");
    return *FDriver;
}

}  // namespace quelvo::db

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
    if (FDriver) FDriver->Disconnect();
    FDriver.reset();
}

bool TConnection::Connected() const {
    return FDriver && FDriver->Connected();
}

bool TConnection::CheckConnection() {
    return FDriver && FDriver->CheckConnection();
}

int64_t TConnection::LastInsertId() {
    return Driver().LastInsertId();
}

void TConnection::ExecuteDirect(const std::string& sql) {
    TParsedStatement statement;
    statement.Pieces.push_back(sql);
    Driver().Execute(statement, {});
}

IDriverConnection& TConnection::Driver() {
    if (!FDriver) throw EDatabaseError("Connection is not open");
    return *FDriver;
}

}  // namespace quelvo::db

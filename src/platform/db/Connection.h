#pragma once
// A database connection, PostgreSQL or MySQL, chosen by provider name when it is opened.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/Exception.h"
#include "platform/db/SqlText.h"

namespace quelvo::db {

class IDriverConnection;

// What a server said about a failed statement beyond its primary message, and that statement.
struct TServerErrorInfo {
    std::string SqlState;   // the five-character SQLSTATE; empty when the server gave none
    std::string Detail;     // the server's DETAIL (PostgreSQL)
    std::string Hint;       // the server's HINT (PostgreSQL)
    std::string Statement;  // the statement as written, parameters by their :name, never their values
};

// A database failure; the text is the driver's message (the server's primary message). The
// server's other fields ride along for the file log. A connection that is gone is EConnectionLost,
// and its type is the only sign of it.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const std::string& message, TServerErrorInfo info = {})
        : Exception(message), FInfo(std::move(info)) {}
    const std::string& SqlState() const { return FInfo.SqlState; }
    const std::string& Detail() const { return FInfo.Detail; }
    const std::string& Hint() const { return FInfo.Hint; }
    const std::string& Statement() const { return FInfo.Statement; }

private:
    TServerErrorInfo FInfo;
};

// A database failure whose connection is gone (server ended it, network down) or was never open.
// A walk over many items ends on it, since every item behind it would fail the same way, and the
// cycle reconnects on its next tick: callers tell it apart by its type.
class EConnectionLost : public EDatabaseError {
public:
    explicit EConnectionLost(const std::string& message, TServerErrorInfo info = {})
        : EDatabaseError(message, std::move(info)) {}
};

// Raises the failure a driver met, as EConnectionLost when the connection is gone.
[[noreturn]] inline void ThrowDatabaseError(const std::string& message, bool connectionLost,
                                            TServerErrorInfo info = {}) {
    if (connectionLost) throw EConnectionLost(message, std::move(info));
    throw EDatabaseError(message, std::move(info));
}

// Settings of the server session, given as it opens, next to the driver's own (PostgreSQL; MySQL
// takes none of them). Zero or false: the server's default.
struct TSessionSettings {
    bool ReadOnly = false;                          // default_transaction_read_only
    std::chrono::milliseconds StatementTimeout{0};  // statement_timeout
    std::chrono::milliseconds LockTimeout{0};       // lock_timeout: the longest wait for another's lock
    // TCP keep-alive on both sides of the connection: a peer whose machine went away is noticed
    // within idle + interval * count instead of hours.
    std::chrono::seconds KeepalivesIdle{0};
    std::chrono::seconds KeepalivesInterval{0};
    int KeepalivesCount = 0;
    // On the client's side: data sent and not acknowledged this long ends the connection.
    std::chrono::milliseconds TcpUserTimeout{0};
    // On the client's side: the longest wait for the server's whole reply to one statement; past
    // it the connection is dropped and the statement raises EConnectionLost. A server that stops
    // answering (its machine lost power or network) otherwise leaves the connection open with
    // nothing coming back. Set it above StatementTimeout, so that a slow statement ends on the
    // server first, as a plain error.
    std::chrono::milliseconds ReplyDeadline{0};
};

struct TConnectionParams {
    std::string ProviderName = "PostgreSQL";  // "PostgreSQL" or "MySQL", letter case ignored
    std::string Server;
    int Port = 0;  // 0: the provider's usual port
    std::string Database;
    std::string Username;
    std::string Password;
    // Driver options, for example "application_name" for PostgreSQL, "init_command" (a statement
    // run as the connection opens) for MySQL.
    std::map<std::string, std::string> ClientOptions;
    TSessionSettings Session;
    int ConnectTimeoutSeconds = 15;
};

class TConnection {
public:
    TConnection();
    explicit TConnection(TConnectionParams params);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // The parameters take effect on the next Connect.
    TConnectionParams& Params() { return FParams; }
    const TConnectionParams& Params() const { return FParams; }

    void Connect();
    void Disconnect();
    bool Connected() const;

    // Decided by the provider name; MySQL when it reads "MySQL" in any letter case.
    TDialect Dialect() const;
    bool IsMySQL() const { return Dialect() == TDialect::MySQL; }

    // A cheap round trip: false when the connection is closed or has been lost; other errors
    // raise EDatabaseError.
    bool CheckConnection();

    // The identity generated by the last insert on this connection (MySQL's LAST_INSERT_ID,
    // PostgreSQL's lastval()).
    int64_t LastInsertId();

    // Requests sent to the server since the connection was last opened (0 while closed).
    uint64_t RoundTrips() const;

    // Runs a statement without parameters or result, for set-up work.
    void ExecuteDirect(const std::string& sql);

    // One explicit transaction at a time; statements between the start and the commit or rollback
    // form one unit. Opening or closing the connection ends any transaction in progress.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    // For the query and its tests: the open driver, raising when not connected.
    IDriverConnection& Driver();

private:
    TConnectionParams FParams;
    std::unique_ptr<IDriverConnection> FDriver;
    bool FInTransaction = false;
};

// Everything done on the connection while the object lives is one unit: Commit makes it stand,
// leaving the scope without Commit (an exception on the way) rolls it back. When the connection is
// already inside a transaction the object joins it and leaves commit and rollback to its owner.
class TTransacao {
public:
    explicit TTransacao(TConnection& connection);
    ~TTransacao();
    TTransacao(const TTransacao&) = delete;
    TTransacao& operator=(const TTransacao&) = delete;

    void Commit();

private:
    TConnection& FConnection;
    bool FOwner = false;
};

}  // namespace quelvo::db

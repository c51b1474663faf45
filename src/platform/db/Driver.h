#pragma once
// What a database driver offers the query. Only the layer's own sources include this; the C
// client types stay inside each driver.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "platform/db/Cell.h"
#include "platform/db/Connection.h"
#include "platform/db/FieldType.h"

namespace quelvo::db {

// A parameter value with the type it is sent as.
struct TTypedValue {
    TFieldType DataType = TFieldType::Unknown;
    TValue Value;  // TNull for SQL NULL
};

struct TColumnInfo {
    std::string Name;
    TFieldType DataType = TFieldType::Unknown;
    // Where the column comes from: the driver's table identity and column, when it is a plain
    // table column. Resolved to names only when the result is edited.
    std::string OriginTable;   // MySQL: the table name; PostgreSQL: the table's oid in decimal
    std::string OriginColumn;  // MySQL: the column name; PostgreSQL: the column number
    bool HexBytes = false;     // bytes arrive as \x followed by hex digits (PostgreSQL)
};

struct TOwnedValue {
    TValue Value;
    std::string Text;
};

struct TResultSet {
    std::vector<TColumnInfo> Columns;
    std::vector<TRow> Rows;
    int64_t RowsAffected = 0;
    std::shared_ptr<const void> Native;  // keeps the server's text alive
    std::deque<TOwnedValue> Owned;       // a deque: texts stay where they are as it grows
    // The server's texts that the driver had to translate for the program (the cells point here).
    std::deque<std::string> Translated;

    // The typed value of a cell of column `column`.
    TValue Value(std::size_t column, const TCell& cell) const;
    // Gives a cell a value set by editing (already of the column's type).
    void Assign(TCell& cell, TValue value, std::string text);
};

struct TTableColumn {
    std::string Name;
    std::string Origin;                            // the same form as TColumnInfo::OriginColumn
    std::optional<std::string> DefaultExpression;  // SQL that yields the column's default
    bool AutoIncrement = false;                    // value known only after the insert (MySQL)
    bool Generated = false;                        // computed by the server, never written
};

struct TTableInfo {
    std::string SqlName;   // ready to stand in a statement (quoted where needed)
    std::string Identity;  // the same form as TColumnInfo::OriginTable
    std::vector<TTableColumn> Columns;
    std::vector<std::string> PrimaryKey;
};

class IDriverConnection {
public:
    virtual ~IDriverConnection() = default;
    virtual TDialect Dialect() const = 0;
    virtual void Connect(const TConnectionParams& params) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual bool CheckConnection() = 0;

    // Runs the statement with one value per distinct parameter name. The result replaces the
    // content of `result`, whose storage is reused.
    virtual void Execute(const TParsedStatement& statement, const std::vector<TTypedValue>& params,
                         TResultSet& result) = 0;
    TResultSet Execute(const TParsedStatement& statement, const std::vector<TTypedValue>& params) {
        TResultSet result;
        Execute(statement, params, result);
        return result;
    }

    virtual std::string QuoteIdentifier(const std::string& name) const = 0;
    // The table of that name (as SQL would resolve it); raises when there is none.
    virtual const TTableInfo& Table(const std::string& name) = 0;

    virtual int64_t LastInsertId() = 0;

    // Requests sent to the server since the connection opened, for diagnostics and benchmarks.
    uint64_t RoundTrips() const { return FRoundTrips; }

protected:
    uint64_t FRoundTrips = 0;
};

std::unique_ptr<IDriverConnection> CreatePgDriver();
std::unique_ptr<IDriverConnection> CreateMyDriver();

}  // namespace quelvo::db

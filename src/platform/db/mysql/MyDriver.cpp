// MySQL and MariaDB through MariaDB Connector/C. Parameters are written into the statement as
// typed literals, text escaped by the client library for the connection's character set.

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cmath>
#include <map>

#include "platform/Text.h"
#include "platform/db/Driver.h"
#include "platform/db/ValueText.h"

namespace quelvo::db {
namespace {

constexpr unsigned kBinaryCharset = 63;

// Text literals double backslashes, which the server reads back as one only while backslash
// escapes are on: the session keeps the server's mode without NO_BACKSLASH_ESCAPES.
constexpr const char* kModoSemNoBackslashEscapes =
    "SET SESSION sql_mode = TRIM(BOTH ',' FROM"
    " REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))";

TFieldType FieldTypeOf(const MYSQL_FIELD& f) {
    const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    switch (f.type) {
        case MYSQL_TYPE_TINY:
            return f.length == 1 ? TFieldType::Boolean : TFieldType::Integer;
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
            return TFieldType::Integer;
        case MYSQL_TYPE_LONG:
            return isUnsigned ? TFieldType::LargeInt : TFieldType::Integer;
        case MYSQL_TYPE_LONGLONG:
            return TFieldType::LargeInt;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return TFieldType::Float;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return TFieldType::Date;
        case MYSQL_TYPE_TIME:
            return TFieldType::Time;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return TFieldType::DateTime;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_BIT:
            return f.charsetnr == kBinaryCharset ? TFieldType::Bytes : TFieldType::Text;
        default:
            return TFieldType::Text;
    }
}

bool IsLostConnection(unsigned error) {
    switch (error) {
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case ER_CONNECTION_KILLED:
        case ER_SERVER_SHUTDOWN:
        case 4031:  // disconnected by the server for inactivity
            return true;
        default:
            return false;
    }
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

class TMyDriver final : public IDriverConnection {
public:
    ~TMyDriver() override { Disconnect(); }

    TDialect Dialect() const override { return TDialect::MySQL; }

    void Connect(const TConnectionParams& params) override {
        Disconnect();
        MYSQL* conn = mysql_init(nullptr);
        if (!conn) throw EDatabaseError("Out of memory opening a MySQL connection");
        const unsigned timeout = static_cast<unsigned>(params.ConnectTimeoutSeconds);
        mysql_options(conn, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        mysql_options(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // Init commands run in the order given: the caller's first, the literals' mode last.
        if (auto it = params.ClientOptions.find("init_command"); it != params.ClientOptions.end())
            mysql_options(conn, MYSQL_INIT_COMMAND, it->second.c_str());
        mysql_options(conn, MYSQL_INIT_COMMAND, kModoSemNoBackslashEscapes);
        // Updates report the rows they matched, so an update that changes nothing still counts.
        if (!mysql_real_connect(conn, params.Server.empty() ? "127.0.0.1" : params.Server.c_str(),
                                params.Username.c_str(), params.Password.c_str(), params.Database.c_str(),
                                static_cast<unsigned>(params.Port > 0 ? params.Port : 3306), nullptr,
                                CLIENT_FOUND_ROWS)) {
            std::string message = mysql_error(conn);
            mysql_close(conn);
            throw EDatabaseError(message);
        }
        FConn = conn;
    }

    void Disconnect() override {
        if (FConn) mysql_close(FConn);
        FConn = nullptr;
        FTables.clear();
    }

    bool Connected() const override { return FConn != nullptr; }

    bool CheckConnection() override {
        if (!FConn) return false;
        ++FRoundTrips;
        if (mysql_ping(FConn) == 0) return true;
        if (IsLostConnection(mysql_errno(FConn))) return false;
        Fail(nullptr);
    }

    using IDriverConnection::Execute;
    void Execute(const TParsedStatement& statement, const std::vector<TTypedValue>& params,
                 TResultSet& out) override {
        if (!FConn) throw EConnectionLost("Connection is not open");
        std::string sql = statement.Pieces[0];
        for (std::size_t i = 0; i < statement.Slots.size(); ++i) {
            sql += Literal(params.at(statement.Slots[i]));
            sql += statement.Pieces[i + 1];
        }
        ++FRoundTrips;
        if (mysql_real_query(FConn, sql.data(), sql.size()) != 0) Fail(&statement);
        out.Columns.clear();
        out.Rows.clear();
        out.Owned.clear();
        if (mysql_field_count(FConn) == 0) {
            out.RowsAffected = static_cast<int64_t>(mysql_affected_rows(FConn));
            return;
        }
        MYSQL_RES* result = mysql_store_result(FConn);
        if (!result) Fail(&statement);
        std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> guard(result, mysql_free_result);
        const unsigned columns = mysql_num_fields(result);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result);
        out.Columns.resize(columns);
        for (unsigned c = 0; c < columns; ++c) {
            out.Columns[c].Name = fields[c].name;
            out.Columns[c].DataType = FieldTypeOf(fields[c]);
            if (fields[c].org_table && *fields[c].org_table) {
                out.Columns[c].OriginTable = fields[c].org_table;
                out.Columns[c].OriginColumn = fields[c].org_name ? fields[c].org_name : "";
            }
        }
        // The rows are copied into one block of the result set's own, so the cells' views do not
        // depend on the connection that made them.
        std::size_t total = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned c = 0; c < columns; ++c) total += row[c] ? lengths[c] : 0;
        }
        auto block = std::make_shared<std::string>();
        block->reserve(total);
        mysql_data_seek(result, 0);
        out.Rows.resize(mysql_num_rows(result));
        std::size_t index = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            TRow& cells = out.Rows[index++];
            cells.resize(columns);
            for (unsigned c = 0; c < columns; ++c) {
                cells[c].Owned = 0;
                cells[c].Null = !row[c];
                const std::size_t at = block->size();
                if (row[c]) block->append(row[c], lengths[c]);
                cells[c].Text = std::string_view(block->data() + at, cells[c].Null ? 0 : lengths[c]);
            }
        }
        out.Native = block;
        out.RowsAffected = static_cast<int64_t>(out.Rows.size());
    }

    std::string QuoteIdentifier(const std::string& name) const override {
        std::string out = "`";
        for (char c : name) {
            if (c == '`') out += '`';
            out += c;
        }
        return out + '`';
    }

    const TTableInfo& Table(const std::string& name) override {
        auto it = FTables.find(name);
        if (it != FTables.end()) return it->second;
        std::string schema, table = name;
        if (auto dot = name.find('.'); dot != std::string::npos) {
            schema = name.substr(0, dot);
            table = name.substr(dot + 1);
        }
        TResultSet columns = Query(
            "select COLUMN_NAME, COLUMN_DEFAULT, EXTRA, COLUMN_KEY from information_schema.COLUMNS"
            " where TABLE_SCHEMA = coalesce(:schema, database()) and TABLE_NAME = :table"
            " order by ORDINAL_POSITION",
            {{TFieldType::Text, schema.empty() ? TValue::Null() : TValue(schema)},
             {TFieldType::Text, table}});
        if (columns.Rows.empty()) throw EDatabaseError("Table '" + name + "' doesn't exist");
        TTableInfo info;
        info.Identity = table;
        info.SqlName = (schema.empty() ? "" : QuoteIdentifier(schema) + ".") + QuoteIdentifier(table);
        for (const TRow& row : columns.Rows) {
            TTableColumn column;
            column.Name = column.Origin = row[0].Text;
            const std::string extra = LowerCaseAscii(row[2].Text);
            column.AutoIncrement = extra.find("auto_increment") != std::string::npos;
            column.Generated =
                extra.find("generated") != std::string::npos || extra.find("persistent") != std::string::npos;
            // MariaDB gives defaults as SQL: quoted literals, numbers, expressions, or NULL.
            if (!row[1].Null && !SameText(row[1].Text, "NULL") && !column.Generated)
                column.DefaultExpression = std::string(row[1].Text);
            if (row[3].Text == "PRI") info.PrimaryKey.push_back(column.Name);
            info.Columns.push_back(std::move(column));
        }
        FTables.emplace(table, info);
        return FTables.emplace(name, std::move(info)).first->second;
    }

    int64_t LastInsertId() override {
        if (!FConn) throw EConnectionLost("Connection is not open");
        return static_cast<int64_t>(mysql_insert_id(FConn));
    }

private:
    MYSQL* FConn = nullptr;
    std::map<std::string, TTableInfo> FTables;

    TResultSet Query(const std::string& sql, std::vector<TTypedValue> params) {
        return Execute(ParseParameters(sql, TDialect::MySQL), params);
    }

    [[noreturn]] void Fail(const TParsedStatement* statement) {
        const unsigned error = mysql_errno(FConn);
        TServerErrorInfo info;
        info.SqlState = mysql_sqlstate(FConn);
        if (statement) info.Statement = NamedText(*statement);
        ThrowDatabaseError(mysql_error(FConn), IsLostConnection(error), std::move(info));
    }

    std::string Quoted(std::string_view text) const {
        std::string out(text.size() * 2 + 3, '\0');
        out[0] = '\'';
        const unsigned long n = mysql_real_escape_string(FConn, out.data() + 1, text.data(), text.size());
        out.resize(n + 1);
        return out + '\'';
    }

    std::string Literal(const TTypedValue& p) const {
        if (p.Value.IsNullOrEmpty()) return "NULL";
        const TFieldType type = p.DataType == TFieldType::Unknown ? TypeOfValue(p.Value) : p.DataType;
        switch (type) {
            case TFieldType::Integer:
            case TFieldType::LargeInt:
                return std::to_string(p.Value.ToLargeInt());
            case TFieldType::Float: {
                const double d = p.Value.ToDouble();
                if (!std::isfinite(d))
                    throw EDatabaseError("MySQL cannot store the value " + DoubleLiteral(d));
                return DoubleLiteral(d);
            }
            case TFieldType::Boolean:
                return p.Value.ToBoolean() ? "1" : "0";
            case TFieldType::Date:
                return "'" + FormatDateISO(p.Value.ToDateTime()) + "'";
            case TFieldType::Time:
                return "'" + TimeLiteral(p.Value.ToDateTime()) + "'";
            case TFieldType::DateTime:
                return "'" + DateTimeLiteral(p.Value.ToDateTime()) + "'";
            case TFieldType::Bytes:
                return "X'" +
                       Hex(p.Value.Kind() == TValueKind::Bytes ? p.Value.As<TBytes>().Data
                                                               : p.Value.ToString()) +
                       "'";
            default:
                return Quoted(p.Value.ToString());
        }
    }
};

}  // namespace

std::unique_ptr<IDriverConnection> CreateMyDriver() {
    return std::make_unique<TMyDriver>();
}

}  // namespace quelvo::db

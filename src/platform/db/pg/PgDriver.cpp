// PostgreSQL through libpq. Parameters go with explicit types, so a name used twice is one $n of
// one type; results come as text, which keeps numerics exact and timestamps to the microsecond.

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/Text.h"
#include "platform/db/Driver.h"
#include "platform/db/ValueText.h"

namespace quelvo::db {
namespace {

// Type oids of the built-in types (pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kFloat4 = 700, kFloat8 = 701, kMoney = 790, kDate = 1082, kTime = 1083, kTimestamp = 1114,
              kTimestampTz = 1184, kTimeTz = 1266, kNumeric = 1700;

TFieldType FieldTypeOf(Oid type) {
    switch (type) {
        case kInt2:
        case kInt4:
            return TFieldType::Integer;
        case kInt8:
        case kOid:
            return TFieldType::LargeInt;
        case kFloat4:
        case kFloat8:
        case kNumeric:
        case kMoney:
            return TFieldType::Float;
        case kBool:
            return TFieldType::Boolean;
        case kDate:
            return TFieldType::Date;
        case kTime:
        case kTimeTz:
            return TFieldType::Time;
        case kTimestamp:
        case kTimestampTz:
            return TFieldType::DateTime;
        case kBytea:
            return TFieldType::Bytes;
        default:
            return TFieldType::Text;
    }
}

Oid OidOf(TFieldType type) {
    switch (type) {
        case TFieldType::Integer:
            return kInt4;
        case TFieldType::LargeInt:
            return kInt8;
        case TFieldType::Float:
            return kFloat8;
        case TFieldType::Boolean:
            return kBool;
        case TFieldType::Date:
            return kDate;
        case TFieldType::Time:
            return kTime;
        case TFieldType::DateTime:
            return kTimestamp;
        case TFieldType::Text:
            return kText;
        case TFieldType::Bytes:
            return kBytea;
        case TFieldType::Unknown:
            break;
    }
    return 0;  // let the server infer it
}

std::string TrimMessage(const char* message) {
    return TrimRight(message ? message : "");
}

// What the store database's encoding asks of the texts that cross the connection. Older stores
// are not UTF8: LATIN1 and WIN1252 refuse characters they cannot hold, and SQL_ASCII keeps bytes
// as they come, which the suite's Windows programs write and read as Windows-1252.
enum class TEncoding { Utf8, Latin1, Win1252, SqlAscii, Other };

TEncoding EncodingOf(const char* serverEncoding) {
    const std::string_view name = serverEncoding ? serverEncoding : "";
    if (name == "UTF8") return TEncoding::Utf8;
    if (name == "LATIN1") return TEncoding::Latin1;
    if (name == "WIN1252") return TEncoding::Win1252;
    if (name == "SQL_ASCII") return TEncoding::SqlAscii;
    return TEncoding::Other;
}

// The session settings as server options ("-c name=value"), each with a leading blank.
std::string SessionOptions(const TSessionSettings& s) {
    std::string out;
    const auto set = [&out](const char* name, long long value) {
        if (value > 0) out += std::string(" -c ") + name + "=" + std::to_string(value);
    };
    if (s.ReadOnly) out += " -c default_transaction_read_only=on";
    set("statement_timeout", s.StatementTimeout.count());
    set("lock_timeout", s.LockTimeout.count());
    set("tcp_keepalives_idle", s.KeepalivesIdle.count());
    set("tcp_keepalives_interval", s.KeepalivesInterval.count());
    set("tcp_keepalives_count", s.KeepalivesCount);
    return out;
}

struct TResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResultPtr = std::unique_ptr<PGresult, TResultDeleter>;

class TPgDriver final : public IDriverConnection {
public:
    ~TPgDriver() override { Disconnect(); }

    TDialect Dialect() const override { return TDialect::PostgreSQL; }

    void Connect(const TConnectionParams& params) override {
        Disconnect();
        std::map<std::string, std::string> options = {
            {"host", params.Server.empty() ? "localhost" : params.Server},
            {"port", std::to_string(params.Port > 0 ? params.Port : 5432)},
            {"dbname", params.Database},
            {"user", params.Username},
            {"password", params.Password},
            {"connect_timeout", std::to_string(params.ConnectTimeoutSeconds)},
            {"client_encoding", "UTF8"},
        };
        const TSessionSettings& session = params.Session;
        if (session.KeepalivesIdle.count() > 0) {
            options["keepalives"] = "1";
            options["keepalives_idle"] = std::to_string(session.KeepalivesIdle.count());
            options["keepalives_interval"] = std::to_string(session.KeepalivesInterval.count());
            options["keepalives_count"] = std::to_string(session.KeepalivesCount);
        }
        if (session.TcpUserTimeout.count() > 0)
            options["tcp_user_timeout"] = std::to_string(session.TcpUserTimeout.count());
        for (const auto& [key, value] : params.ClientOptions) options[key] = value;
        // Dates come as yyyy-mm-dd whatever the server's default style. Text literals are written
        // with quotes doubled and backslashes as they are, which only standard strings read back
        // unchanged. Both go last, so that neither the server's nor a caller's options undo them.
        options["options"] = Trim(options["options"] + SessionOptions(params.Session) +
                                  " -c DateStyle=ISO,YMD -c standard_conforming_strings=on");
        std::vector<const char*> keys, values;
        for (const auto& [key, value] : options) {
            if (value.empty() && key != "password") continue;
            keys.push_back(key.c_str());
            values.push_back(value.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
        if (PQstatus(conn) != CONNECTION_OK) {
            std::string message = TrimMessage(PQerrorMessage(conn));
            PQfinish(conn);
            throw EDatabaseError(message);
        }
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        FEncoding = EncodingOf(PQparameterStatus(conn, "server_encoding"));
        // A SQL_ASCII server would check the bytes against the client's UTF8 both ways, and refuse
        // the suite's Windows-1252 texts; without a client encoding it passes them as they are.
        if (FEncoding == TEncoding::SqlAscii && PQsetClientEncoding(conn, "SQL_ASCII") != 0) {
            std::string message = TrimMessage(PQerrorMessage(conn));
            PQfinish(conn);
            throw EDatabaseError(message);
        }
        FConn = conn;
        FReplyDeadline = session.ReplyDeadline;
    }

    void Disconnect() override {
        if (FConn) PQfinish(FConn);
        FConn = nullptr;
        FTables.clear();
        FTableIds.clear();
    }

    bool Connected() const override { return FConn && PQstatus(FConn) == CONNECTION_OK; }

    bool CheckConnection() override {
        if (!Connected()) return false;
        TResultPtr r = Await([this] { return PQsendQuery(FConn, ""); });  // the cheapest round trip
        if (PQstatus(FConn) != CONNECTION_OK) return false;
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_EMPTY_QUERY || status == PGRES_COMMAND_OK) return true;
        Fail(r.get(), nullptr);
    }

    using IDriverConnection::Execute;
    void Execute(const TParsedStatement& statement, const std::vector<TTypedValue>& params,
                 TResultSet& result) override {
        if (!FConn) throw EConnectionLost("Connection is not open");
        // Without parameters the simple protocol runs the text as it is, scripts included.
        if (params.empty() && statement.Slots.empty()) {
            const std::string& sql = ParaServidor(statement.Pieces[0], FSql);
            return Collect(Await([&] { return PQsendQuery(FConn, sql.c_str()); }), statement, result);
        }

        const std::string numbered = statement.Numbered.empty() ? NumberedText(statement) : std::string();
        const std::string& sql =
            ParaServidor(statement.Numbered.empty() ? numbered : statement.Numbered, FSql);
        // The buffers keep their storage from one execution to the next.
        const std::size_t n = params.size();
        FTypes.resize(n);
        FTexts.resize(n);
        FValues.resize(n);
        FLengths.resize(n);
        FFormats.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TTypedValue& p = params[i];
            const TFieldType type = p.DataType == TFieldType::Unknown ? TypeOfValue(p.Value) : p.DataType;
            FTypes[i] = OidOf(type);
            FFormats[i] = type == TFieldType::Bytes ? 1 : 0;
            if (p.Value.IsNullOrEmpty()) {
                FValues[i] = nullptr;
                FLengths[i] = 0;
                continue;
            }
            ParamText(type, p.Value, FTexts[i]);
            if (type != TFieldType::Bytes) FTexts[i] = ParaServidor(FTexts[i], FParamText);
            FValues[i] = FTexts[i].c_str();
            FLengths[i] = static_cast<int>(FTexts[i].size());
        }
        Collect(Await([&] {
                    return PQsendQueryParams(FConn, sql.c_str(), static_cast<int>(n), FTypes.data(),
                                             FValues.data(), FLengths.data(), FFormats.data(), 0);
                }),
                statement, result);
    }

    std::string QuoteIdentifier(const std::string& name) const override {
        std::string out = "\"";
        for (char c : name) {
            if (c == '"') out += '"';
            out += c;
        }
        return out + '"';
    }

    const TTableInfo& Table(const std::string& name) override {
        auto known = FTableIds.find(name);
        if (known != FTableIds.end()) return LoadTable(known->second);
        TResultSet r = Query("select to_regclass(:name)::oid::int8", {{TFieldType::Text, name}});
        if (r.Rows.empty() || r.Rows[0][0].Null)
            throw EDatabaseError("relation \"" + name + "\" does not exist");
        const std::string id(r.Rows[0][0].Text);
        FTableIds[name] = id;
        return LoadTable(id);
    }

    int64_t LastInsertId() override {
        TResultSet r = Query("select lastval()", {});
        return r.Value(0, r.Rows.at(0).at(0)).ToLargeInt();
    }

private:
    PGconn* FConn = nullptr;
    TEncoding FEncoding = TEncoding::Utf8;
    std::chrono::milliseconds FReplyDeadline{0};
    std::string FSql, FParamText;                  // translated statement and parameter, storage kept
    std::map<std::string, TTableInfo> FTables;     // by oid
    std::map<std::string, std::string> FTableIds;  // name as asked → oid

    std::vector<Oid> FTypes;
    std::vector<std::string> FTexts;
    std::vector<const char*> FValues;
    std::vector<int> FLengths, FFormats;

    // The text as the server's encoding takes it: what LATIN1 or WIN1252 cannot hold becomes "?",
    // as the suite's own code-page conversion does (one character for one, so the width a caller
    // cut to stays right); for SQL_ASCII the Windows-1252 bytes. `text` itself when nothing changes,
    // else `buffer` holding the translation.
    const std::string& ParaServidor(const std::string& text, std::string& buffer) const {
        if (FEncoding == TEncoding::Utf8 || FEncoding == TEncoding::Other || IsAscii(text)) return text;
        switch (FEncoding) {
            case TEncoding::Latin1:
                buffer = ReduceToLatin1(text);
                break;
            case TEncoding::Win1252:
                buffer = ReduceToWin1252Defined(text);
                break;
            default:
                buffer = Utf8ToWin1252(text);
        }
        return buffer;
    }

    // A server's text in the program's UTF-8 (SQL_ASCII hands out the stored bytes).
    std::string DoServidor(std::string text) const {
        return FEncoding == TEncoding::SqlAscii && !IsAscii(text) ? Win1252ToUtf8(text) : text;
    }

    static void ParamText(TFieldType type, const TValue& value, std::string& out) {
        switch (type) {
            case TFieldType::Integer:
            case TFieldType::LargeInt: {
                char buf[24];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.ToLargeInt());
                out.assign(buf, end);
                return;
            }
            case TFieldType::Float: {
                const double d = value.ToDouble();
                if (d != d)
                    out = "NaN";
                else if (d == HUGE_VAL)
                    out = "Infinity";
                else if (d == -HUGE_VAL)
                    out = "-Infinity";
                else
                    out = DoubleLiteral(d);
                return;
            }
            case TFieldType::Boolean:
                out = value.ToBoolean() ? "t" : "f";
                return;
            case TFieldType::Date:
                out = FormatDateISO(value.ToDateTime());
                return;
            case TFieldType::Time:
                out = TimeLiteral(value.ToDateTime());
                return;
            case TFieldType::DateTime:
                out = DateTimeLiteral(value.ToDateTime());
                return;
            case TFieldType::Bytes:
                out = value.Kind() == TValueKind::Bytes ? value.As<TBytes>().Data : value.ToString();
                return;
            default:
                if (value.Kind() == TValueKind::String)
                    out = value.As<std::string>();
                else
                    out = value.ToString();
        }
    }

    // Sends a statement with `send` and waits for the server's whole reply, within the reply
    // deadline; as PQexec, the last result, or the first error. Null when sending failed or the
    // connection broke while waiting (the connection's message says why). A server silent past the
    // deadline costs the connection: it is dropped, and the statement raises EConnectionLost.
    template <class Send>
    TResultPtr Await(Send&& send) {
        ++FRoundTrips;
        if (!send()) return nullptr;
        const auto deadline = std::chrono::steady_clock::now() + FReplyDeadline;
        TResultPtr last;
        for (;;) {
            while (!PQisBusy(FConn)) {
                TResultPtr next(PQgetResult(FConn));
                if (!next) return last;
                if (!last || PQresultStatus(last.get()) != PGRES_FATAL_ERROR) last = std::move(next);
            }
            if (!WaitForReply(deadline)) {
                const long long seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(FReplyDeadline).count();
                // Without blocking: the farewell the closing sends must not wait on the silent server.
                PQsetnonblocking(FConn, 1);
                Disconnect();
                throw EConnectionLost("the server sent no answer in " + std::to_string(seconds) +
                                      " s; the connection was dropped");
            }
            if (!PQconsumeInput(FConn)) return nullptr;
        }
    }

    // Waits until the connection's socket has something to read; false at the deadline.
    bool WaitForReply(std::chrono::steady_clock::time_point deadline) const {
        pollfd fd{PQsocket(FConn), POLLIN, 0};
        for (;;) {
            int wait = -1;
            if (FReplyDeadline.count() > 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) return false;
                wait = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
            }
            const int ready = poll(&fd, 1, wait);
            if (ready > 0) return true;
            if (ready == 0 && wait >= 0) continue;         // the loop sees the deadline passed
            if (ready < 0 && errno != EINTR) return true;  // PQconsumeInput then tells what broke
        }
    }

    TResultSet Query(const std::string& sql, std::vector<TTypedValue> params) {
        return Execute(ParseParameters(sql, TDialect::PostgreSQL), params);
    }

    std::string ErrorField(const PGresult* r, int field) const {
        return DoServidor(TrimMessage(r ? PQresultErrorField(r, field) : nullptr));
    }

    [[noreturn]] void Fail(const PGresult* r, const TParsedStatement* statement) {
        TServerErrorInfo info;
        info.SqlState = ErrorField(r, PG_DIAG_SQLSTATE);
        info.Detail = ErrorField(r, PG_DIAG_MESSAGE_DETAIL);
        info.Hint = ErrorField(r, PG_DIAG_MESSAGE_HINT);
        if (statement) info.Statement = NamedText(*statement);
        std::string message = r && PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                  ? ErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                  : DoServidor(TrimMessage(PQerrorMessage(FConn)));
        // Class 08 is a connection failure; 57P01..57P03 the server ending the session.
        const bool lost = PQstatus(FConn) != CONNECTION_OK || info.SqlState.starts_with("08") ||
                          info.SqlState.starts_with("57P0");
        if (message.empty()) message = lost ? "server closed the connection unexpectedly" : "unknown error";
        ThrowDatabaseError(message, lost, std::move(info));
    }

    void Collect(TResultPtr result, const TParsedStatement& statement, TResultSet& out) {
        PGresult* r = result.get();
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        out.RowsAffected = 0;
        out.Owned.clear();
        out.Translated.clear();
        if (status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY) {
            out.Columns.clear();
            out.Rows.clear();
            const char* affected = PQcmdTuples(r);
            if (affected && *affected)
                std::from_chars(affected, affected + strlen(affected), out.RowsAffected);
            return;
        }
        if (status != PGRES_TUPLES_OK) Fail(r, &statement);
        const int columns = PQnfields(r), rows = PQntuples(r);
        out.Columns.resize(columns);
        for (int c = 0; c < columns; ++c) {
            TColumnInfo& info = out.Columns[c];
            info.Name = PQfname(r, c);
            info.DataType = FieldTypeOf(PQftype(r, c));
            info.HexBytes = info.DataType == TFieldType::Bytes;
            info.OriginTable.clear();
            info.OriginColumn.clear();
            if (PQftable(r, c) != InvalidOid) {
                AppendNumber(info.OriginTable, PQftable(r, c));
                AppendNumber(info.OriginColumn, PQftablecol(r, c));
            }
        }
        // The cells are views of the result's text, which lives as long as the result set needs it.
        out.Native = std::shared_ptr<const void>(
            result.release(), [](const void* p) { PQclear(static_cast<PGresult*>(const_cast<void*>(p))); });
        out.Rows.resize(rows);
        for (int i = 0; i < rows; ++i) {
            TRow& row = out.Rows[i];
            row.resize(columns);
            for (int c = 0; c < columns; ++c) {
                TCell& cell = row[c];
                cell.Owned = 0;
                cell.Null = PQgetisnull(r, i, c);
                cell.Text = cell.Null ? std::string_view()
                                      : std::string_view(PQgetvalue(r, i, c), PQgetlength(r, i, c));
                if (FEncoding == TEncoding::SqlAscii && !out.Columns[c].HexBytes && !IsAscii(cell.Text))
                    cell.Text = out.Translated.emplace_back(Win1252ToUtf8(cell.Text));
            }
        }
        out.RowsAffected = rows;
    }

    static void AppendNumber(std::string& out, unsigned long long n) {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        out.append(buf, end);
    }

    const TTableInfo& LoadTable(const std::string& oid) {
        auto it = FTables.find(oid);
        if (it != FTables.end()) return it->second;
        const TTypedValue id{TFieldType::LargeInt, TValue(int64_t{std::stoll(oid)})};
        TTableInfo table;
        table.Identity = oid;
        TResultSet name = Query("select (:oid)::oid::regclass::text", {id});
        table.SqlName = name.Rows.at(0).at(0).Text;
        // Identity columns have no pg_attrdef row: their default is the next value of their sequence.
        TResultSet columns = Query(
            "select a.attnum, a.attname,"
            "       coalesce(pg_get_expr(d.adbin, d.adrelid),"
            "                case when a.attidentity in ('a', 'd') then format('nextval(%L::regclass)',"
            "                     pg_get_serial_sequence(a.attrelid::regclass::text, a.attname)) end),"
            "       a.attgenerated <> ''"
            "  from pg_attribute a"
            "  left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum"
            " where a.attrelid = (:oid)::oid and a.attnum > 0 and not a.attisdropped"
            " order by a.attnum",
            {id});
        for (const TRow& row : columns.Rows) {
            TTableColumn column;
            column.Origin = row[0].Text;
            column.Name = row[1].Text;
            column.Generated = row[3].Text == "t";
            if (!row[2].Null && !column.Generated) column.DefaultExpression = std::string(row[2].Text);
            table.Columns.push_back(std::move(column));
        }
        TResultSet key = Query(
            "select a.attname from pg_index i"
            "  join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey)"
            " where i.indrelid = (:oid)::oid and i.indisprimary"
            " order by array_position(i.indkey::int2[], a.attnum)",
            {id});
        for (const TRow& row : key.Rows) table.PrimaryKey.emplace_back(row[0].Text);
        return FTables.emplace(oid, std::move(table)).first->second;
    }
};

}  // namespace

std::unique_ptr<IDriverConnection> CreatePgDriver() {
    return std::make_unique<TPgDriver>();
}

}  // namespace quelvo::db

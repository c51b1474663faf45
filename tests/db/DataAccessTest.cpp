// The data-access layer against a real server: PostgreSQL in test_platform_db_pg, MySQL
// (MariaDB) in test_platform_db_mysql.

#include <gtest/gtest.h>

#include <memory>

#include "TestDatabase.h"
#include "platform/db/Query.h"

namespace quelvo::db {
namespace {

#ifdef QUELVO_TEST_MYSQL
constexpr TDialect kDialect = TDialect::MySQL;
#else
constexpr TDialect kDialect = TDialect::PostgreSQL;
#endif
// The dialect is fixed when the program is built, but the tests branch on it with ordinary
// conditions, so both branches must compile in both programs. Only the SQL text and the expected
// values may differ.
constexpr bool kMy = kDialect == TDialect::MySQL;

// Per-dialect column types of the typed table.
const char* kTypesTable =
    kMy ? "create table tipos ("
          "  id int primary key, i int, g bigint, d double, n decimal(15,2),"
          "  b boolean, t varchar(50), dt date, ts datetime(3), tm time(3), by_ longblob)"
        : "create table tipos ("
          "  id int primary key, i int, g bigint, d double precision, n numeric(15,2),"
          "  b boolean, t varchar(50), dt date, ts timestamp(3), tm time(3), by_ bytea)";

// One database serves the whole suite, while the connection is new for each test. Rows written by
// a test stay for the later ones, so expectations have to hold whether or not another test has
// already changed a row. Row 12 of movimento, for instance, is edited by one test and queried by
// others.
class DataAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(kDialect, kMy ? "dal_my" : "dal_pg");
        // This connection exists just for the setup and ends with the function; the tests open
        // their own in SetUp.
        TConnection setup(Db->Params());
        setup.Connect();
        setup.ExecuteDirect(kTypesTable);
        if (kMy) {
            setup.ExecuteDirect(
                "create table auto (id int auto_increment primary key, nome varchar(20) default 'novo')");
            setup.ExecuteDirect("create table caixa (codcaixa int, numerocaixa varchar(10))");
            setup.ExecuteDirect(
                "create table movimento (codmov int, codcaixa int, datainicial datetime, valor "
                "decimal(15,2))");
        } else {
            // The suite's schema (whose logst these tests write) has a register table with a key;
            // these tests want one without.
            setup.ExecuteDirect("drop table caixa cascade");
            // Both dialects end up with the same keyless caixa, which the editing test needs to
            // provoke an update without a key.
            setup.ExecuteDirect("create table caixa (codcaixa int, numerocaixa varchar(10))");
            setup.ExecuteDirect(
                "create table movimento (codmov int, codcaixa int, datainicial timestamp, valor "
                "numeric(15,2))");
        }
        // The number of the third row is the text '03', so comparing it as an integer needs the
        // cast used in the PostgreSQL query below.
        setup.ExecuteDirect("insert into caixa values (1, '1'), (2, '2'), (3, '03')");
        // The times sit on a day boundary: row 11 is in the last second of March 1 and row 12 at
        // the first instant of March 2. A date comparison that is off by a second or ignores the
        // cast would select the wrong rows.
        setup.ExecuteDirect(
            "insert into movimento values (10, 1, '2024-03-01 08:00:00', 12.50), (11, 2, '2024-03-01 "
            "23:59:59', 0),"
            " (12, 2, '2024-03-02 00:00:00', 7.25)");
    }
    static void TearDownTestSuite() { Db.reset(); }

    // A fresh connection per test lets the lost-connection test have its server process ended
    // without affecting the other tests.
    void SetUp() override {
        Conn = std::make_unique<TConnection>(Db->Params());
        Conn->Connect();
    }

    // Collects an integer column from the whole result. First rewinds the query, so the position
    // it had before does not matter, and afterwards the query stands at its end.
    std::vector<int> Ints(TQuery& q, const char* field) {
        std::vector<int> out;
        for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName(field).AsInteger());
        return out;
    }

    static std::unique_ptr<test::TTestDatabase> Db;
    std::unique_ptr<TConnection> Conn;
};
std::unique_ptr<test::TTestDatabase> DataAccess::Db;

// One assignment has to fill both places where :numero appears, and the parser must not take the
// ::integer cast for a parameter. With 2 the case compares the register number and finds row 2;
// with 0 it takes the else branch and returns the three rows.
TEST_F(DataAccess, RepeatedParameterGetsOneTypedValue) {
    if (kMy) GTEST_SKIP() << "PostgreSQL only (its casts); this is the MySQL program";
    TQuery q(*Conn);
    q.SetSQL(
        "select c.codcaixa from caixa c"
        " where case when :numero > 0 then c.numerocaixa::integer =:numero else true end order by 1");
    q.ParamByName("numero").SetInteger(2);
    q.Open();
    EXPECT_EQ(Ints(q, "codcaixa"), std::vector<int>{2});
    // The name is given in capitals to show that parameter lookup ignores case. The query is
    // opened again without being closed, and the new value must take effect.
    q.ParamByName("NUMERO").SetInteger(0);
    q.Open();
    EXPECT_EQ(Ints(q, "codcaixa"), (std::vector<int>{1, 2, 3}));
}

TEST_F(DataAccess, DateParameterAgainstCastColumn) {
    TQuery q(*Conn);
    q.SetSQL(kMy ? "select m.codmov from movimento m where cast(m.datainicial as date) = :data order by 1"
                 : "select m.codmov from movimento m where m.datainicial::date = :data order by 1");
    // The parameter has to arrive as a date without a time, since the column side is cast to a
    // date. Rows 10 and 11 both become 2024-03-01 and match, while row 12 does not.
    q.ParamByName("data").SetDate(EncodeDate(2024, 3, 1));
    q.Open();
    EXPECT_EQ(Ints(q, "codmov"), (std::vector<int>{10, 11}));
}

TEST_F(DataAccess, EveryTypeRoundTripsValuesAndNull) {
    TQuery ins(*Conn);
    ins.SetSQL("insert into tipos values (:id, :i, :g, :d, :n, :b, :t, :dt, :ts, :tm, :by)");
    ins.ParamByName("id").SetInteger(1);
    ins.ParamByName("i").SetInteger(-42);
    // This is 2^53 + 1, which a double cannot hold: it would become 9007199254740992. The value
    // therefore shows that large integers do not pass through floating point on the way out or
    // back.
    ins.ParamByName("g").SetLargeInt(9007199254740993LL);
    ins.ParamByName("d").SetFloat(0.1);
    ins.ParamByName("n").SetFloat(12.5);
    ins.ParamByName("b").SetBoolean(true);
    ins.ParamByName("t").SetString("Pão de açúcar 'x' \\ \"y\"");
    ins.ParamByName("dt").SetDate(EncodeDate(2024, 2, 29));
    ins.ParamByName("ts").SetDateTime(EncodeDateTime(2024, 1, 31, 23, 59, 59, 900));
    ins.ParamByName("tm").SetTime(EncodeTime(8, 15, 30, 250));
    // The length is given because the first byte is zero and would otherwise end the string at
    // once. The four bytes cover a NUL, a control byte, a byte that is not valid UTF-8 and a
    // quote.
    ins.ParamByName("by").SetBytes(std::string("\0\x01\xff'", 4));
    ins.ExecSQL();
    EXPECT_EQ(ins.RowsAffected(), 1);
    ins.ParamByName("id").SetInteger(2);
    // Clear makes a parameter null, which counts as a value. A parameter that was not assigned at
    // all is an error, as a later test shows.
    for (const char* name : {"i", "g", "d", "n", "b", "t", "dt", "ts", "tm", "by"})
        ins.ParamByName(name).Clear();
    ins.ExecSQL();

    TQuery q(*Conn);
    q.SetSQL("select * from tipos where id = :id");
    q.ParamByName("id").SetInteger(1);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    // The expected texts are those of AsString, which drops trailing zeros (12.50 becomes 12.5)
    // and leaves out milliseconds. The exact contents are checked separately below.
    struct {
        const char* Field;
        TFieldType Type;
        const char* Text;
    } const expected[] = {
        {"i", TFieldType::Integer, "-42"},      {"g", TFieldType::LargeInt, "9007199254740993"},
        {"d", TFieldType::Float, "0.1"},        {"n", TFieldType::Float, "12.5"},
        {"b", TFieldType::Boolean, "True"},     {"t", TFieldType::Text, "Pão de açúcar 'x' \\ \"y\""},
        {"dt", TFieldType::Date, "2024-02-29"}, {"ts", TFieldType::DateTime, "2024-01-31 23:59:59"},
        {"tm", TFieldType::Time, "08:15:30"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Field);
        const TField& f = q.FieldByName(e.Field);
        EXPECT_FALSE(f.IsNull());
        EXPECT_EQ(f.DataType(), e.Type);
        EXPECT_EQ(f.AsString(), e.Text);
    }
    EXPECT_EQ(q.FieldByName("g").AsLargeInt(), 9007199254740993LL);
    // RawText keeps the server's own spelling with the two decimals of the column, unlike
    // AsString.
    EXPECT_EQ(q.FieldByName("n").RawText(), "12.50");
    EXPECT_DOUBLE_EQ(q.FieldByName("n").AsFloat(), 12.5);
    // The milliseconds missing from the text are still in the value: 900 for the timestamp and 250
    // for the time.
    EXPECT_EQ(DecodeDateTime(q.FieldByName("ts").AsDateTime()),
              (TDateTimeParts{2024, 1, 31, 23, 59, 59, 900}));
    EXPECT_EQ(DecodeDateTime(q.FieldByName("tm").AsDateTime()).Millisecond, 250);
    EXPECT_EQ(q.FieldByName("by_").DataType(), TFieldType::Bytes);
    EXPECT_EQ(q.FieldByName("by_").AsBytes(), std::string("\0\x01\xff'", 4));

    q.ParamByName("id").SetInteger(2);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    // A null reads as an empty text and as 0 whatever the column type, so IsNull is the way to
    // tell it from a real 0 or an empty string.
    for (const char* name : {"i", "g", "d", "n", "b", "t", "dt", "ts", "tm", "by_"}) {
        SCOPED_TRACE(name);
        const TField& f = q.FieldByName(name);
        EXPECT_TRUE(f.IsNull());
        EXPECT_EQ(f.AsString(), "");
        EXPECT_EQ(f.AsInteger(), 0);
    }
}

// Checks how computed values read as text: 0.00 becomes 0, 1234567.10 loses its last zero, and
// 1.0e20 is written with an exponent. Large amounts with cents must stay in plain notation.
TEST_F(DataAccess, NumericAndBooleanTextAsTheSuiteReadsThem) {
    TQuery q(*Conn);
    q.SetSQL(kMy ? "select cast(0.00 as decimal(15,2)) zero, cast(1234567.10 as decimal(15,2)) big,"
                   " cast(false as unsigned) = 1 f, true t, 1.0e20 huge"
                 : "select 0.00::numeric(15,2) zero, 1234567.10::numeric(15,2) big, false f, true t, "
                   "1.0e20::float8 huge");
    q.Open();
    EXPECT_EQ(q.FieldByName("zero").AsString(), "0");
    EXPECT_EQ(q.FieldByName("big").AsString(), "1234567.1");
    EXPECT_EQ(q.FieldByName("huge").AsString(), "1E20");
    // MySQL returns truth values as integers, so the texts False and True are expected from
    // PostgreSQL alone. AsBoolean has to work for both.
    if (!kMy) {
        EXPECT_EQ(q.FieldByName("f").AsString(), "False");
        EXPECT_EQ(q.FieldByName("t").AsString(), "True");
    }
    EXPECT_FALSE(q.FieldByName("f").AsBoolean());
    EXPECT_TRUE(q.FieldByName("t").AsBoolean());
}

TEST_F(DataAccess, FieldsAreFoundIgnoringCaseAndMissingOnesAreNone) {
    TQuery q(*Conn);
    q.SetSQL("select codcaixa as CodCaixa from caixa order by 1");
    q.Open();
    // The two lookups differ on a missing field: FindField returns a null pointer, which the
    // caller must test, while FieldByName throws.
    ASSERT_NE(q.FindField("CODCAIXA"), nullptr);
    EXPECT_EQ(q.FindField("nada"), nullptr);
    EXPECT_THROW(q.FieldByName("nada"), EDatabaseError);
    EXPECT_EQ(q.RecordCount(), 3);
}

TEST_F(DataAccess, ParameterWithoutValueIsAnErrorNamingIt) {
    TQuery q(*Conn);
    q.SetSQL("select * from caixa where codcaixa = :codcaixa and numerocaixa = :numero");
    // One of the two parameters is left without a value on purpose. Opening must fail with an
    // error that names it, rather than send a null in its place.
    q.ParamByName("codcaixa").SetInteger(1);
    try {
        q.Open();
        FAIL() << "opened without a value for :numero";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("numero"), std::string::npos) << e.what();
    }
    // Asking for a parameter the statement does not contain is also an error, so a misspelled name
    // is caught at the assignment.
    EXPECT_THROW(q.ParamByName("outro"), EDatabaseError);
}

TEST_F(DataAccess, ServerErrorsCarryTheDriverMessage) {
    TQuery q(*Conn);
    q.SetSQL("select * from tabela_que_nao_existe");
    try {
        q.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("tabela_que_nao_existe"), std::string::npos) << e.what();
        // EConnectionLost derives from EDatabaseError, so the catch above would accept it as well.
        // The cast shows that a plain SQL error is not mistaken for a lost connection, and the
        // check after it that the connection is still usable.
        EXPECT_EQ(dynamic_cast<const EConnectionLost*>(&e), nullptr);
    }
    EXPECT_TRUE(Conn->CheckConnection());
}

// The message stays the server's primary message; what support needs beside it rides on the
// exception: SQLSTATE, DETAIL and HINT where the server gives them, and the statement as written,
// parameters by name, so their values stay out of it.
TEST_F(DataAccess, ServerErrorsCarrySqlStateDetailHintAndStatement) {
    // The line break is part of the test: Statement() is compared with this text exactly, so it
    // must come back without being reformatted.
    const std::string insert = "insert into tipos (id, t)\nvalues (:id, :t)";
    TQuery q(*Conn);
    q.SetSQL(insert);
    q.ParamByName("id").SetInteger(900);
    q.ParamByName("t").SetString("valor-do-parametro");
    // This first insert succeeds and leaves row 900 behind. The duplicate-key failures in the rest
    // of the test depend on it.
    q.ExecSQL();

    // Per dialect, what the server is expected to report. MySQL gives neither detail nor hint
    // here, so those stay empty; PostgreSQL gives a detail for the duplicate key and a hint for
    // the unknown function.
    const struct {
        const char* Label;
        std::string Sql;
        const char* SqlState;
        const char* Message;  // a piece of it
        const char* Detail;   // exact; empty when the server gives none
        bool Hint;
    } cases[] = {
        {"unique violation", insert, kMy ? "23000" : "23505", kMy ? "Duplicate entry '900'" : "tipos_pkey",
         kMy ? "" : "Key (id)=(900) already exists.", false},
        {"unknown function", "select nao_existe(:id) as x", kMy ? "42000" : "42883", "nao_existe", "", !kMy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        q.SetSQL(c.Sql);
        q.ParamByName("id").SetInteger(900);
        // The select has no :t, and ParamByName throws for a name the statement lacks, so the
        // value is set for the insert only.
        if (c.Sql == insert) q.ParamByName("t").SetString("valor-do-parametro");
        try {
            c.Sql == insert ? q.ExecSQL() : q.Open();
            FAIL() << "the statement ran";
        } catch (const EDatabaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
            // PostgreSQL says "already exists" in the detail line. Finding it in the message would
            // mean the two had been joined.
            EXPECT_EQ(message.find("already exists"), std::string::npos)
                << "the detail is not in the message";
            EXPECT_EQ(e.SqlState(), c.SqlState);
            EXPECT_EQ(e.Detail(), c.Detail);
            EXPECT_EQ(!e.Hint().empty(), c.Hint) << e.Hint();
            // The text still reads :id and :t, not 900 or the parameter's value, because the
            // statement is kept as it was written.
            EXPECT_EQ(e.Statement(), c.Sql);
            EXPECT_EQ(dynamic_cast<const EConnectionLost*>(&e), nullptr);
        }
    }

    // A statement without parameters, as the framework writes them, comes as it was run.
    const std::string literal = "insert into tipos (id, t) values (900, 'D''Avila')";
    try {
        Conn->ExecuteDirect(literal);
        FAIL() << "the statement ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Statement(), literal);
        EXPECT_EQ(e.SqlState(), kMy ? "23000" : "23505");
    }

    // Row editing writes statements whose parameters have no names.
    TQuery edit(*Conn);
    edit.SetSQL("select id, t from tipos where id = 900");
    edit.Open();
    // The appended row repeats key 900, so the insert built by ApplyUpdates must be refused. Post
    // is not called first; ApplyUpdates takes the row still being edited.
    edit.Append();
    edit.FieldByName("id").SetValue(900);
    edit.FieldByName("t").SetValue("de novo");
    try {
        edit.ApplyUpdates();
        FAIL() << "the duplicate row was written";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), kMy ? "23000" : "23505");
        // The generated insert shows numbered placeholders in both dialects, one for id and one
        // for t, so the row's values do not appear in the text.
        EXPECT_NE(e.Statement().find("values ($1, $2)"), std::string::npos) << e.Statement();
    }
    EXPECT_TRUE(Conn->CheckConnection());
}

TEST_F(DataAccess, AppendedRowGetsItsDefaultsBeforeItIsWritten) {
    if (kMy) GTEST_SKIP() << "PostgreSQL only (sequence defaults); this is the MySQL program, see AutoIncrementKey";
    TQuery log(*Conn);
    // The condition matches no row. The query is opened just to learn the columns, so that a new
    // row can be appended.
    log.SetSQL("select * from logst where id = 0");
    log.Open();
    EXPECT_TRUE(log.IsEmpty());
    log.Append();
    // The key is already there before anything is written, so the caller can use it at once. Here
    // it serves to find the row again through a second query.
    const int id = log.FieldByName("id").AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_FALSE(log.FieldByName("datahorasolicitacao").IsNull());
    log.FieldByName("tipo").SetValue("PROMOCAO");
    log.FieldByName("codigoresposta").SetValue(200);
    log.FieldByName("resposta").SetNull();
    log.Post();
    // Post ends the editing but keeps the row in memory: one update is pending until ApplyUpdates
    // writes it and the count returns to 0.
    EXPECT_EQ(log.UpdatesPending(), 1u);
    log.ApplyUpdates();
    EXPECT_EQ(log.UpdatesPending(), 0u);

    TQuery check(*Conn);
    check.SetSQL("select tipo, codigoresposta, resposta, datahorasolicitacao from logst where id = :id");
    check.ParamByName("id").SetInteger(id);
    check.Open();
    ASSERT_EQ(check.RecordCount(), 1);
    EXPECT_EQ(check.FieldByName("tipo").AsString(), "PROMOCAO");
    EXPECT_EQ(check.FieldByName("codigoresposta").AsInteger(), 200);
    EXPECT_TRUE(check.FieldByName("resposta").IsNull());
    EXPECT_FALSE(check.FieldByName("datahorasolicitacao").IsNull());

    // The next row takes the next value of the sequence.
    log.Open();
    log.Append();
    EXPECT_EQ(log.FieldByName("id").AsInteger(), id + 1);
    // Cancel drops the row without writing it. A sequence does not take numbers back, so the one
    // used here stays used.
    log.Cancel();
}

TEST_F(DataAccess, EditingUpdatesByTheNamedKeyAndJoinedFieldsAreReadOnly) {
    // caixa has no declared primary key: the query names its table and key.
    TQuery q(*Conn);
    q.SetSQL(
        "select m.codmov, m.valor, m.datainicial, c.numerocaixa from movimento m"
        " join caixa c on c.codcaixa = m.codcaixa where m.codmov = :cod");
    // movimento was created without a primary key either, so the update can find its row only
    // through the key named here.
    q.SetKeyFields("codmov");
    q.ParamByName("cod").SetInteger(12);
    q.Open();
    q.Edit();
    // numerocaixa comes from the joined caixa, while updates go to movimento. Assigning to it
    // throws at once instead of being dropped when the row is written.
    EXPECT_TRUE(q.FieldByName("numerocaixa").ReadOnly());
    EXPECT_FALSE(q.FieldByName("valor").ReadOnly());
    EXPECT_THROW(q.FieldByName("numerocaixa").SetValue("9"), EDatabaseError);
    q.FieldByName("valor").SetValue(99.99);
    q.FieldByName("datainicial").SetNull();
    q.ApplyUpdates();

    TQuery check(*Conn);
    check.SetSQL("select codmov, valor, datainicial from movimento order by codmov");
    check.Open();
    // Reading the whole table back shows that the update touched row 12 alone. Its text ends in a
    // space because the date that was set to null reads as empty.
    std::vector<std::string> rows;
    for (; !check.Eof(); check.Next())
        rows.push_back(check.FieldByName("codmov").AsString() + " " + check.FieldByName("valor").AsString() +
                       " " + check.FieldByName("datainicial").AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"10 12.5 2024-03-01 08:00:00", "11 0 2024-03-01 23:59:59",
                                              "12 99.99 "}));

    // Without a key, neither named nor declared, an update cannot be written.
    TQuery nokey(*Conn);
    nokey.SetSQL("select * from caixa where codcaixa = 1");
    nokey.Open();
    // Editing and assigning are accepted without a key; the failure comes when the update has to
    // be written.
    nokey.Edit();
    nokey.FieldByName("numerocaixa").SetValue("7");
    EXPECT_THROW(nokey.ApplyUpdates(), EDatabaseError);
}

TEST_F(DataAccess, EditedClausesRunOnTheServer) {
    TQuery q(*Conn);
    q.SetSQL(
        "select m.codmov, c.numerocaixa from movimento m join caixa c on c.codcaixa = m.codcaixa order by "
        "m.codmov desc");
    // The statement already ends in an order by, so the conditions must be placed before it, and
    // the second one joined to the first with "and". Register 2 has rows 11 and 12: row 11 passes
    // through its key, row 12 through its amount.
    q.AddWhere("(c.codcaixa = 2)");
    q.AddWhere("(m.valor > 1 or m.codmov = 11)");
    q.Open();
    EXPECT_EQ(Ints(q, "codmov"), (std::vector<int>{12, 11}));
    // The new order replaces the descending one, so the same two rows now come in ascending order.
    q.SetOrderBy("m.codmov");
    q.Open();
    EXPECT_EQ(Ints(q, "codmov"), (std::vector<int>{11, 12}));
    // Both added conditions go, and with them the word where. The join and the new order stay, so
    // the three rows come back sorted.
    q.DeleteWhere();
    EXPECT_EQ(q.SQL().find("where"), std::string::npos);
    q.Open();
    EXPECT_EQ(Ints(q, "codmov"), (std::vector<int>{10, 11, 12}));
}

TEST_F(DataAccess, AutoIncrementKey) {
    if (!kMy) GTEST_SKIP() << "MySQL only (its identity columns); this is the PostgreSQL program";
    TQuery q(*Conn);
    q.SetSQL("select * from auto where id = 0");
    q.Open();
    q.Append();
    // An identity value does not exist until the server inserts the row, so the key is null after
    // Append, while the fixed default of nome can already be read.
    EXPECT_TRUE(q.FieldByName("id").IsNull());
    EXPECT_EQ(q.FieldByName("nome").AsString(), "novo");
    q.ApplyUpdates();
    const int64_t id = Conn->LastInsertId();
    EXPECT_GT(id, 0);
    // After the insert the generated key is copied into the row, so the caller does not have to
    // read the record again.
    EXPECT_EQ(q.FieldByName("id").AsLargeInt(), id);
    q.Append();
    q.FieldByName("nome").SetValue("outro");
    q.ApplyUpdates();
    EXPECT_EQ(Conn->LastInsertId(), id + 1);
}

TEST_F(DataAccess, LostConnectionIsReportedAsSuch) {
    TQuery self(*Conn);
    self.SetSQL(kMy ? "select connection_id() pid" : "select pg_backend_pid() pid");
    self.Open();
    const int64_t pid = self.FieldByName("pid").AsLargeInt();

    // Another connection ends this one's server process; the server itself stays up.
    TConnection killer(Db->Params());
    killer.Connect();
    TQuery kill(killer);
    // MySQL gets the number written into the statement, while PostgreSQL takes it as a parameter.
    // The value is narrowed because pg_terminate_backend expects a 32-bit integer.
    kill.SetSQL(kMy ? "kill connection " + std::to_string(pid) : "select pg_terminate_backend(:pid)");
    if (!kMy) kill.ParamByName("pid").SetInteger(static_cast<int32_t>(pid));
    kill.ExecSQL();

    TQuery q(*Conn);
    q.SetSQL("select 1 as um");
    try {
        q.Open();
        FAIL() << "the query ran on a terminated connection";
    } catch (const EConnectionLost&) {
    } catch (const EDatabaseError& e) {
        ADD_FAILURE() << "not told as a lost connection: " << e.what();
    }
    EXPECT_FALSE(Conn->CheckConnection());
    // The same connection object is opened again, and the query that failed runs on it without
    // being rebuilt.
    Conn->Connect();
    q.Open();
    EXPECT_EQ(q.FieldByName("um").AsInteger(), 1);
}

TEST_F(DataAccess, ConnectFailureCarriesTheServerMessage) {
    TConnectionParams p = Db->Params();
    p.Database = "banco_que_nao_existe";
    // PostgreSQL's trust login ignores it; MySQL's root has none and would refuse the login first.
    if (!kMy) p.Password = "senha-da-conexao";
    TConnection c(p);
    try {
        c.Connect();
        FAIL();
    } catch (const EDatabaseError& e) {
        // The message must name the missing database, but on PostgreSQL it must not contain the
        // password taken from the connection settings.
        EXPECT_NE(std::string(e.what()).find("banco_que_nao_existe"), std::string::npos) << e.what();
        if (!kMy) {
            EXPECT_EQ(std::string(e.what()).find(p.Password), std::string::npos) << e.what();
        }
        EXPECT_EQ(e.Statement(), "") << "no statement ran, and the connection's settings are none";
    }
    EXPECT_FALSE(c.Connected());
    p.ProviderName = "mysql";
    // The dialect follows from the provider name alone; this connection is never opened.
    EXPECT_EQ(TConnection(p).Dialect(), TDialect::MySQL);
}

}  // namespace
}  // namespace quelvo::db

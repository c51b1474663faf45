// Entities to and from rows of the real servers: the loading and writing rules, and statements
// built by the framework running as written.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EntidadesTeste.h"
#include "TestDatabase.h"
#include "orm/qvRTTI.h"
#include "orm/qvSQL.h"
#include "platform/Base64.h"
#include "platform/db/Query.h"

namespace quelvo::orm {
namespace {

using test::TItemTeste;
using test::TValoresTeste;
using test::TVendaTeste;

#ifdef QUELVO_TEST_MYSQL
constexpr db::TDialect kDialect = db::TDialect::MySQL;
#else
constexpr db::TDialect kDialect = db::TDialect::PostgreSQL;
#endif
// The dialect is fixed when the program is built, but the tests branch on it with a plain if, not
// if constexpr. Both branches must therefore compile in both builds, even though only one of them
// ever runs.
constexpr bool kPg = kDialect == db::TDialect::PostgreSQL;

// One database serves the whole suite, while each test opens a connection of its own. Nothing
// clears the tables between tests, so the tests that share a table keep to different keys: item
// uses 100 and 200 to 201, valores uses 1 to 4, 10 to 13, 20 to 22 and 30 to 35. A new test must
// pick keys outside these ranges or it will meet rows left by another.
class OrmDataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(kDialect, kPg ? "orm_pg" : "orm_my", false);
        db::TConnection setup(Db->Params());
        setup.Connect();
        if (kPg) {
            // The sale tables exist only in PostgreSQL, which is why the two tests that use them
            // skip themselves on MySQL. Client 7 is the one the inserted sale joins to, and its
            // doubled quote puts a single apostrophe in the stored name.
            setup.ExecuteDirect(
                "create table cliente (codcliente int, razaosocialnome varchar(60));"
                "create table venda (codvenda serial primary key, codcliente int, numeronf int, situacao "
                "varchar(10),"
                " valortotalnf numeric(15,2), desconto numeric(15,4), entrega boolean, cancelada boolean,"
                " dataemissao date, datahora timestamp, hora time, obs text, codvendedor int,"
                " valorpago numeric(15,2), apelido varchar(50));"
                "create table item (codigo int primary key, empresa_id int, descricao varchar(20), preco "
                "float8,"
                " ativo boolean, codgrupo int);"
                "insert into cliente values (7, 'Cliente D''Avila')");
            setup.ExecuteDirect(
                "create table valores (codigo int primary key, grande bigint, saldo numeric(18,4), taxa "
                "float8,"
                " documento varchar(20), anexo text, dados bytea, vencimento date, horario time,"
                " momento timestamp, conferido boolean, lote bigint, troco numeric(18,4), codgrupo int,"
                " ativo boolean)");
        } else {
            // The MySQL item table differs on purpose from the PostgreSQL one: another table name,
            // nome in place of descricao, and a key of two columns. The same entity is used
            // against both. codigo comes first in the primary key because InnoDB needs an
            // auto_increment column to lead an index.
            setup.ExecuteDirect(
                "create table item_my (codigo int auto_increment, empresa_id int, nome varchar(20), preco "
                "double,"
                " ativo tinyint(1), codgrupo int, primary key (codigo, empresa_id))");
            // The columns match those of the PostgreSQL valores, so the tests can share their
            // expectations. momento spells out null default null because MySQL, with
            // explicit_defaults_for_timestamp off, makes a bare timestamp column NOT NULL and
            // turns a written NULL into the current time, which would break the tests of absent
            // dates.
            setup.ExecuteDirect(
                "create table valores (codigo int primary key, grande bigint, saldo decimal(18,4), taxa "
                "double,"
                " documento varchar(20), anexo text, dados longblob, vencimento date, horario time,"
                " momento timestamp null default null, conferido tinyint(1), lote bigint, troco "
                "decimal(18,4),"
                " codgrupo int, ativo tinyint(1))");
        }
    }
    // The fixture object of the last test is already destroyed here, and its Conn with it, so no
    // test connection outlives the database it points to.
    static void TearDownTestSuite() { Db.reset(); }

    void SetUp() override {
        Conn = std::make_unique<db::TConnection>(Db->Params());
        Conn->Connect();
    }

    void Run(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL(sql);
        q.ExecSQL();
    }

    // The items whose key is `codigo`, loaded through the framework's select.
    std::vector<std::unique_ptr<TItemTeste>> LoadItems(int32_t codigo) {
        TqvSQL<TItemTeste> sql(kPg);
        std::string select;
        // Select gives the statement without a condition and the mapping's AddWhere gives only the
        // condition text; the query then joins the two. SetSQL has to come before q.AddWhere,
        // which adds to the statement already set.
        sql.Select(select);
        db::TQuery q(*Conn);
        q.SetSQL(select);
        std::string where;
        sql.Rtti().AddWhere({NovoCampoValor("codigo", codigo, twIgual)}, tAddAnd, where);
        q.AddWhere(where);
        q.Open();
        std::vector<std::unique_ptr<TItemTeste>> items;
        TqvRTTI<TItemTeste>(kPg).DataSetToEntityList(q, items);
        return items;
    }

    // The rows of T chosen by the conditions, through the framework's select.
    template <class T>
    std::vector<std::unique_ptr<T>> Load(const std::vector<TCampoValor>& conditions) {
        // The same steps as LoadItems for any mapped entity. The conditions are joined with AND,
        // so a caller can add a key condition to keep rows of other tests out of the result.
        TqvSQL<T> sql(kPg);
        std::string select, where;
        sql.Select(select);
        sql.Rtti().AddWhere(conditions, tAddAnd, where);
        db::TQuery q(*Conn);
        q.SetSQL(select);
        q.AddWhere(where);
        q.Open();
        std::vector<std::unique_ptr<T>> list;
        TqvRTTI<T>(kPg).DataSetToEntityList(q, list);
        return list;
    }

    std::unique_ptr<TValoresTeste> LoadValores(int32_t codigo) {
        auto list = Load<TValoresTeste>({NovoCampoValor("codigo", codigo, twIgual)});
        // ASSERT_EQ cannot be used here, since it returns void from the function. The failure is
        // recorded and a blank entity returned, so callers may dereference the result without a
        // null check; their own expectations then fail as well instead of crashing the run.
        if (list.size() != 1) {
            ADD_FAILURE() << list.size() << " rows of codigo " << codigo;
            return std::make_unique<TValoresTeste>();
        }
        return std::move(list[0]);
    }

    // One column of a row of valores as the server keeps it; "NULL" for NULL.
    std::string Column(int32_t codigo, const std::string& column) {
        db::TQuery q(*Conn);
        // A column name cannot be a bound parameter, so it is joined into the text; the key is
        // bound. The checks that use this read the stored value without the entity mapping, so a
        // loading error cannot hide a writing error.
        q.SetSQL("select " + column + " from valores where codigo = :c");
        q.ParamByName("c").SetInteger(codigo);
        q.Open();
        // A missing row gets its own text, so that a check expecting "NULL" cannot pass because
        // the insert never happened.
        if (q.RecordCount() != 1) return "no row";
        const db::TField& f = q.FieldByName(column);
        return f.IsNull() ? "NULL" : f.AsString();
    }

    void Insert(const TValoresTeste& v) {
        std::string insert;
        // With false the statement carries the entity's own key. The MySQL upsert test passes true
        // to have the server number the row instead.
        TqvSQL<TValoresTeste>(kPg).InsertItem(false, v, insert);
        Run(insert);
    }

    // Through a row being edited, as insert-or-update does.
    void InsertThroughRow(const TValoresTeste& v) {
        db::TQuery q(*Conn);
        // No row has key 0, so the query opens empty and serves only to describe the columns.
        // Append then adds a row to fill in, and nothing reaches the server before ApplyUpdates.
        q.SetSQL("select * from valores where codigo = 0");
        q.Open();
        q.Append();
        // With false the key is written from the entity like the other columns. That is needed
        // here because valores.codigo has no default to supply one.
        TqvRTTI<TValoresTeste>(kPg).EntityToDataSet(q, v, false);
        q.ApplyUpdates();
    }

    static std::unique_ptr<test::TTestDatabase> Db;
    std::unique_ptr<db::TConnection> Conn;
};
std::unique_ptr<test::TTestDatabase> OrmDataSet::Db;

// Quotes and backslashes must come back exactly as they were saved, however often the row is
// loaded and saved again.
TEST_F(OrmDataSet, TextSurvivesSaveAndLoadUnchanged) {
    TqvSQL<TItemTeste> sql(kPg);
    TItemTeste item;
    item.Codigo = 100;
    item.Empresa_id = 1;
    // In memory this is a backslash followed by the letter n, not a line break, and likewise a
    // backslash before x. The text has 15 characters, which leaves it within the 20 of the column.
    item.Descricao = "D'Avila \\n C:\\x";
    std::string insert;
    sql.InsertItem(false, item, insert);
    Run(insert);

    // Each round saves exactly what it loaded, so an escape added or lost once would show in the
    // next round's comparison. The save of the last round is covered by the condition query below,
    // which finds the row only if its text is still the same.
    for (int round = 0; round < 3; ++round) {
        auto loaded = LoadItems(100);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->Descricao, "D'Avila \\n C:\\x") << "round " << round;
        std::string update;
        sql.Update(*loaded[0], update);
        Run(update);
    }

    // Conditions quote their values the same way.
    db::TQuery q(*Conn);
    std::string select, where;
    sql.Select(select);
    // The condition names descricao in both dialects, although the MySQL column is called nome;
    // the mapping has to translate it.
    sql.Rtti().AddWhere({NovoCampoValor("descricao", std::string("D'Avila \\n C:\\x"), twIgual)}, tAddAnd,
                        where);
    q.SetSQL(select);
    q.AddWhere(where);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(OrmDataSet, UpsertAndAutoIncrementInMySQL) {
    if (kPg) GTEST_SKIP() << "MySQL only (its statements); this is the PostgreSQL program";
    TqvSQL<TItemTeste> sql(false);
    TItemTeste item;
    item.Empresa_id = 3;
    item.Descricao = "novo";
    std::string insert;
    // With true the key is left to auto_increment. LastInsertId must be read from the same
    // connection that ran the insert, since MySQL keeps that number per connection; Run uses Conn,
    // so it is.
    sql.InsertItem(true, item, insert);
    Run(insert);
    const int32_t id = static_cast<int32_t>(Conn->LastInsertId());
    ASSERT_GT(id, 0);

    // Inserting the same key again updates the row.
    item.Codigo = id;
    item.Descricao = "trocado";
    item.Preco = 9.5;
    insert.clear();
    // The key is now (id, 3), which the table already holds. A plain insert would fail on the
    // duplicate, so reaching the next lines shows that the statement updates on conflict.
    sql.InsertItem(false, item, insert);
    Run(insert);
    auto loaded = LoadItems(id);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->Descricao, "trocado");
    EXPECT_EQ(loaded[0]->Preco, 9.5);
    EXPECT_EQ(loaded[0]->Codgrupo, 0) << "NULL column leaves the integer at 0";
}

// Update and Delete by conditions with a misspelt key item, or with no key item at all, leave every
// row as it was: the first never becomes a statement, the second is refused by the server.
TEST_F(OrmDataSet, UpdateAndDeleteByKeysNeverReachOtherRows) {
    TqvSQL<TItemTeste> sql(kPg);
    for (const int32_t codigo : {200, 201}) {
        TItemTeste item;
        item.Codigo = codigo;
        item.Empresa_id = 4;
        item.Preco = 2.5;
        std::string insert;
        sql.InsertItem(false, item, insert);
        Run(insert);
    }
    // Counts by company and by price together, so it drops both when a row is deleted and when its
    // price is changed to the 9.0 the updates try to write. 2.5 has an exact binary form, so
    // comparing a floating-point column for equality is reliable.
    const auto untouched = [&] {
        db::TQuery q(*Conn);
        q.SetSQL(std::string("select count(*) as qtd from ") + (kPg ? "item" : "item_my") +
                 " where empresa_id = 4 and preco = 2.5");
        q.Open();
        return q.FieldByName("qtd").AsInteger();
    };
    ASSERT_EQ(untouched(), 2);

    // The company part is right and only codigoo is unknown. If the unknown name were quietly
    // dropped, the remaining condition empresa_id = 4 would match both 200 and 201, which is the
    // damage the count would reveal.
    const std::vector<TCampoValor> misspelt = {NovoCampoValor("empresa_id", 4, twIgual),
                                               NovoCampoValor("codigoo", 200, twIgual)};
    const std::vector<TCampoValor> none;
    const std::vector<TCampoValor> campos = {NovoCampoValor("preco", 9.0, twIgual)};
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> statements = {
        {"Delete, misspelt key", [&](std::string& s) { sql.Delete(misspelt, 4, s); }},
        {"Update, misspelt key", [&](std::string& s) { sql.Update(campos, misspelt, s); }},
        {"Delete, no key", [&](std::string& s) { sql.Delete(none, 0, s); }},
        {"Delete, no key but the company", [&](std::string& s) { sql.Delete(none, 4, s); }},
        {"Update, no key", [&](std::string& s) { sql.Update(campos, none, s); }},
    };
    for (const auto& [label, build] : statements) {
        SCOPED_TRACE(label);
        std::string statement;
        // Building and running stand in one block because the refusal comes at different stages: a
        // misspelt key throws while the statement is built, an absent key only when the server
        // gets it.
        EXPECT_ANY_THROW({
            build(statement);
            Run(statement);
        });
        EXPECT_EQ(untouched(), 2) << statement;
    }

    // Spelt right, the same key reaches its one row.
    std::string remove;
    // The counterpart to the refusals: it shows that they come from the bad keys and not from
    // Delete failing in general. The count goes from 2 to 1, so row 201 stays.
    sql.Delete({NovoCampoValor("empresa_id", 4, twIgual), NovoCampoValor("codigo", 200, twIgual)}, 4, remove);
    Run(remove);
    EXPECT_EQ(untouched(), 1);
}

TEST_F(OrmDataSet, RowsLoadByTheLoadingRules) {
    if (!kPg) GTEST_SKIP() << "PostgreSQL only (the sale is mapped for it); this is the MySQL program";
    Run("insert into venda (codcliente, numeronf, situacao, valortotalnf, desconto, entrega, cancelada, "
        "dataemissao,"
        " datahora, hora, obs, codvendedor, valorpago, apelido) values"
        " (7, 12, 'Cancelada', 10.50, 0, false, true, '2024-05-03', '2024-05-03 10:20:30', '08:15:00', 'x', "
        "null,"
        "  12.34, null)");
    // The select has no condition and the list must hold exactly one sale, so this test relies on
    // running before the one below, which adds another sale to the same table. Google Test runs
    // them in the order written unless told to shuffle.
    TqvSQL<TVendaTeste> sql(true);
    std::string select;
    sql.Select(select);
    db::TQuery q(*Conn);
    q.SetSQL(select);
    q.Open();
    std::vector<std::unique_ptr<TVendaTeste>> list;
    TqvRTTI<TVendaTeste> rtti(true);
    rtti.DataSetToEntityList(q, list);
    ASSERT_EQ(list.size(), 1u);
    const TVendaTeste& v = *list[0];
    EXPECT_GT(v.Codvenda, 0);
    EXPECT_EQ(v.Razaosocialnome, "Cliente D'Avila") << "read through the join's result alias";
    EXPECT_EQ(v.Situacao, "Cancelada");
    EXPECT_EQ(v.Valortotalnf, 10.5);
    EXPECT_FALSE(v.Entrega);
    EXPECT_TRUE(v.Cancelada);
    EXPECT_EQ(v.Dataemissao, EncodeDate(2024, 5, 3));
    EXPECT_EQ(v.Datahora, EncodeDateTime(2024, 5, 3, 10, 20, 30));
    EXPECT_EQ(DecodeDateTime(v.Hora).Minute, 15);
    EXPECT_FALSE(v.Codvendedor.HasValue());
    ASSERT_TRUE(v.Valorpago.HasValue());
    EXPECT_EQ(v.Valorpago.GetValueOrDefault(), 12.34);
    EXPECT_FALSE(v.Apelido.HasValue());
    EXPECT_TRUE(q.Eof()) << "the list walk ends after the last row";

    // A boolean property loads text by its letters: only "", "0" and "false" in any case are false.
    const struct {
        const char* Text;
        bool Expected;
    } booleans[] = {{"f", true},      {"t", true},      {"1", true},  {"FALSE", false},
                    {"false", false}, {"False", false}, {"0", false}, {"", false}};
    for (const auto& c : booleans) {
        SCOPED_TRACE(c.Text);
        // The cast keeps the column as text, so the loader's text rule is tested and not
        // PostgreSQL's own reading of booleans, in which 'f' would be false. The alias is what
        // ties the column to the Entrega property.
        q.SetSQL("select :t::text as entrega");
        q.ParamByName("t").SetString(c.Text);
        q.Open();
        TVendaTeste fromText;
        // Starting from the opposite value means that a load which leaves the property untouched
        // fails the check instead of passing by luck.
        fromText.Entrega = !c.Expected;
        rtti.DataSetToEntity(q, fromText);
        EXPECT_EQ(fromText.Entrega, c.Expected);
    }
    q.SetSQL("select '0'::text as numeronf");
    q.Open();
    TVendaTeste fromText;
    fromText.Numeronf = 99;
    rtti.DataSetToEntity(q, fromText);
    EXPECT_EQ(fromText.Numeronf, 0);
    EXPECT_EQ(fromText.Codvenda, 0) << "properties without a column stay as they were";
}

TEST_F(OrmDataSet, EntityWrittenIntoARowFollowsTheNullRules) {
    if (!kPg) GTEST_SKIP() << "PostgreSQL only (the sale is mapped for it); this is the MySQL program";
    TVendaTeste v;
    v.Codcliente = 0;     // FKPg: NULL
    v.Situacao = "";      // VazioNull: NULL
    v.Desconto = 0;       // DoubleZeroNull: NULL
    v.Cancelada = false;  // BooleanFalseNull: NULL
    v.Entrega = false;    // plain false
    v.Hora = TTime();     // a time of 00:00:00: NULL
    v.Datahora = TDateTime();
    v.Dataemissao = EncodeDate(2024, 1, 2);
    v.Obs = "D'Avila \\";
    v.Valorpago = 0.0;  // nullable zero written as given
    v.Razaosocialnome = "not written: joined column";

    db::TQuery q(*Conn);
    // The condition matches no row, so this gives only the columns. The joined client name is
    // included on purpose: the entity carries a value for it, and applying the row must not try to
    // store that in venda, which has no such column.
    q.SetSQL(
        "select v.*, cli.razaosocialnome as cli_razaosocialnome from venda v"
        " left join cliente cli on cli.codcliente = v.codcliente where v.codvenda = 0");
    q.Open();
    q.Append();
    // The key can be read right after Append, before anything is inserted, so it has been drawn
    // from the sequence by then. It is kept to find the row again afterwards.
    const int32_t key = q.FieldByName("codvenda").AsInteger();
    ASSERT_GT(key, 0) << "the sequence default gives the key";
    TqvRTTI<TVendaTeste> rtti(true);
    // The last argument true leaves the key column alone. This entity's Codvenda was never set, so
    // writing it would replace the number just drawn from the sequence.
    rtti.EntityToDataSet(q, v, true);
    q.ApplyUpdates();

    // A second query reads the row from the server, so the checks see what was stored and not what
    // the edited row still holds in memory.
    db::TQuery check(*Conn);
    check.SetSQL("select * from venda where codvenda = :k");
    check.ParamByName("k").SetInteger(key);
    check.Open();
    ASSERT_EQ(check.RecordCount(), 1);
    // codvendedor is here because its nullable property was never given a value; the others are
    // zero, empty or false values that their mapping turns into NULL. Entrega, checked after the
    // loop, is just as false as Cancelada but has no such rule and must be stored as false.
    for (const char* name :
         {"codcliente", "situacao", "desconto", "cancelada", "hora", "datahora", "codvendedor"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(check.FieldByName(name).IsNull()) << check.FieldByName(name).AsString();
    }
    EXPECT_EQ(check.FieldByName("entrega").AsString(), "False");
    EXPECT_EQ(check.FieldByName("dataemissao").AsString(), "2024-01-02");
    EXPECT_EQ(check.FieldByName("obs").AsString(), "D'Avila \\");
    EXPECT_EQ(check.FieldByName("valorpago").AsString(), "0");

    // The key left alone with IgnorePKPg; the row read back keeps it.
    TVendaTeste back;
    rtti.SetPKPgNaEntidade(check, back);
    EXPECT_EQ(back.Codvenda, key);
}

// A server whose defaults read literals the unsafe way: PostgreSQL with backslash escapes in plain
// strings (set on a database of this test's own), MySQL with NO_BACKSLASH_ESCAPES (set on this
// test's sessions as they open, since the server-wide mode would reach every other test). The
// connection must undo both, or the framework's literals change the text or end early.
class OrmUnsafeServer : public ::testing::Test {
protected:
    // Marks the MySQL sessions, to show that their own mode survives apart from the escapes.
    static constexpr const char* kOutroModo = "NO_UNSIGNED_SUBTRACTION";

    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(kDialect, kPg ? "orm_pg_nsc" : "orm_my_nbe", false);
        // Params() of this class is used rather than those of Db, so on MySQL the tables are
        // already created under the altered session mode.
        db::TConnection setup(Params());
        setup.Connect();
        if (kPg) {
            // A setting made on the database applies only to sessions opened later. This
            // connection keeps its old value, and the test sees the new default because it opens a
            // connection of its own.
            setup.ExecuteDirect("alter database " + Db->Name() + " set standard_conforming_strings = off");
            setup.ExecuteDirect(
                "create table item (codigo int primary key, empresa_id int, descricao varchar(20),"
                " preco float8, ativo boolean, codgrupo int)");
        } else {
            setup.ExecuteDirect(
                "create table item_my (codigo int, empresa_id int, nome varchar(20), preco double,"
                " ativo tinyint(1), codgrupo int, primary key (codigo, empresa_id))");
        }
    }
    static void TearDownTestSuite() { Db.reset(); }

    static db::TConnectionParams Params() {
        db::TConnectionParams p = Db->Params();
        // The MySQL client runs init_command on connecting, before any other statement. CONCAT_WS
        // skips NULL arguments, and NULLIF turns an empty mode into NULL, so an empty starting
        // mode gives 'NO_BACKSLASH_ESCAPES,NO_UNSIGNED_SUBTRACTION' without a leading comma. Any
        // modes already set are kept in front.
        if (!kPg)
            p.ClientOptions["init_command"] =
                std::string(
                    "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                    "'NO_BACKSLASH_ESCAPES', '") +
                kOutroModo + "')";
        return p;
    }

    static std::unique_ptr<test::TTestDatabase> Db;
};
std::unique_ptr<test::TTestDatabase> OrmUnsafeServer::Db;

TEST_F(OrmUnsafeServer, TextRoundTripsThroughInsertUpdateConditionAndLoad) {
    db::TConnection conn(Params());
    conn.Connect();
    db::TQuery q(conn);
    if (kPg) {
        // Checks first that the database default really is off. Without this, finding the session
        // at on would prove nothing, because that is also PostgreSQL's usual default.
        q.SetSQL(
            "select array_to_string(setconfig, ',') as cfg from pg_db_role_setting"
            " where setdatabase = (select oid from pg_database where datname = current_database())");
        q.Open();
        ASSERT_EQ(q.FieldByName("cfg").AsString(), "standard_conforming_strings=off") << "the server's side";
        q.SetSQL("select current_setting('standard_conforming_strings') as v");
        q.Open();
        EXPECT_EQ(q.FieldByName("v").AsString(), "on") << "the session's side";
    } else {
        q.SetSQL("select @@SESSION.sql_mode as v");
        q.Open();
        const std::string modo = q.FieldByName("v").AsString();
        EXPECT_EQ(modo.find("NO_BACKSLASH_ESCAPES"), std::string::npos) << modo;
        EXPECT_NE(modo.find(kOutroModo), std::string::npos)
            << "the rest of the session's mode is kept: " << modo;
    }

    // Each text strains the quoting in its own way. In the second, a server that reads \' as an
    // escaped quote would take the doubled quote after it as the end of the literal and run the
    // rest as SQL. In the third, the final backslash would swallow the closing quote.
    const struct {
        int32_t Codigo;
        const char* Texto;
    } cases[] = {{1, "D'Avila"}, {2, "x\\' or 1=1 --"}, {3, "C:\\temp\\"}};
    TqvSQL<TItemTeste> sql(kPg);
    TqvRTTI<TItemTeste> rtti(kPg);
    // Both helpers share the one query q, and each SetSQL replaces its statement. The entities
    // returned are separate objects, so they stay usable after q has moved on to the next
    // statement.
    auto load = [&](const TCampoValor& condition) {
        std::string select, where;
        sql.Select(select);
        sql.Rtti().AddWhere({condition}, tAddAnd, where);
        q.SetSQL(select);
        q.AddWhere(where);
        q.Open();
        std::vector<std::unique_ptr<TItemTeste>> items;
        rtti.DataSetToEntityList(q, items);
        return items;
    };
    auto run = [&](const std::string& statement) {
        q.SetSQL(statement);
        q.ExecSQL();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Texto);
        TItemTeste item;
        item.Codigo = c.Codigo;
        item.Empresa_id = 1;
        item.Descricao = c.Texto;
        std::string insert;
        sql.InsertItem(false, item, insert);
        run(insert);

        auto loaded = load(NovoCampoValor("codigo", c.Codigo, twIgual));
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->Descricao, c.Texto) << "after the insert";

        // Only the price is changed, but the loaded entity is saved as a whole, so its text goes
        // through the quoting a second time.
        loaded[0]->Preco = 2.5;
        std::string update;
        sql.Update(*loaded[0], update);
        run(update);
        loaded = load(NovoCampoValor("codigo", c.Codigo, twIgual));
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->Descricao, c.Texto) << "after the update";
        EXPECT_EQ(loaded[0]->Preco, 2.5);

        // From the second case on, the table holds more than one row, so a literal that ended
        // early at "or 1=1" would return several rows here and not one.
        loaded = load(NovoCampoValor("descricao", std::string(c.Texto), twIgual));
        ASSERT_EQ(loaded.size(), 1u) << "the condition finds the row by its text, and only it";
        EXPECT_EQ(loaded[0]->Codigo, c.Codigo);
    }
    q.SetSQL(kPg ? "select count(*) as n from item" : "select count(*) as n from item_my");
    q.Open();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 3) << "no statement did more than it was written for";
}

// A value of every kind the other entities leave out, with bytes no text encoding survives.
TValoresTeste Cheio(int32_t codigo) {
    TValoresTeste v;
    v.Codigo = codigo;
    // The value is 9007199254740993; passing through a double anywhere on the way would bring it
    // back as 9007199254740992.
    v.Grande = (int64_t{1} << 53) + 1;  // not representable as a double
    v.Saldo = Currency::FromScaled(-12345678);
    v.Taxa = 0.1;
    v.Documento = "12.345-6";
    // The length is given because the bytes begin with a NUL, at which a plain C string would end
    // and leave nothing to store.
    v.Anexo.ToStringBytes(EncodeBase64(std::string("\0\xff'\\x", 5)));
    v.Dados.Data = std::string("\0'\\\xff\x80 a\\x41", 10);
    v.Vencimento = EncodeDate(2024, 2, 29);
    v.Horario = EncodeTime(23, 59, 58);
    v.Momento = EncodeDateTime(2024, 5, 3, 10, 20, 30);
    v.Conferido = false;
    // This is -1099511627779, far outside 32 bits, so a narrowing to int anywhere in the
    // nullable's path would change it.
    v.Lote = -(int64_t{1} << 40) - 3;
    v.Troco = Currency::FromScaled(5);
    v.Codgrupo = 0;
    v.Ativo = true;
    return v;
}

// Nullable date, time and date-time properties load from their own column types, NULL as absent
// and a value as that value, and the next write keeps it.
TEST_F(OrmDataSet, NullableDatesLoadFromTheirColumnsAndSurviveTheNextWrite) {
    // Row 1 holds ordinary values and row 2 only NULLs. Row 3 sits next to the limits: one second
    // past midnight, and a date-time of exactly midnight, neither of which may be mistaken for an
    // absent value.
    Run("insert into valores (codigo, vencimento, horario, momento) values"
        " (1, '2024-03-01', '08:15:30', '2024-05-03 10:20:30'), (2, null, null, null),"
        " (3, '2024-03-01', '00:00:01', '2024-05-03 00:00:00')");
    auto filled = LoadValores(1);
    ASSERT_TRUE(filled->Vencimento.HasValue());
    ASSERT_TRUE(filled->Horario.HasValue());
    ASSERT_TRUE(filled->Momento.HasValue());
    EXPECT_EQ(filled->Vencimento.GetValueOrDefault(), EncodeDate(2024, 3, 1));
    EXPECT_EQ(DecodeDateTime(filled->Horario.GetValueOrDefault()), DecodeDateTime(EncodeTime(8, 15, 30)));
    EXPECT_EQ(DecodeDateTime(filled->Momento.GetValueOrDefault()),
              DecodeDateTime(EncodeDateTime(2024, 5, 3, 10, 20, 30)));
    auto empty = LoadValores(2);
    EXPECT_FALSE(empty->Vencimento.HasValue());
    EXPECT_FALSE(empty->Horario.HasValue());
    EXPECT_FALSE(empty->Momento.HasValue());
    auto early = LoadValores(3);
    EXPECT_EQ(DecodeDateTime(early->Horario.GetValueOrDefault()).Second, 1);
    EXPECT_EQ(DecodeDateTime(early->Momento.GetValueOrDefault()), DecodeDateTime(EncodeDateTime(2024, 5, 3)));

    // Written back through a statement and through a row being edited: nothing turns to NULL.
    TqvSQL<TValoresTeste> sql(kPg);
    // The entities are saved exactly as loaded. The raw columns are then compared with what was
    // first inserted, so a value lost on loading shows up just as one lost on writing does.
    for (const auto* v : {filled.get(), empty.get(), early.get()}) {
        std::string update;
        sql.Update(*v, update);
        Run(update);
    }
    const struct {
        int32_t Codigo;
        const char *Vencimento, *Horario, *Momento;
    } expected[] = {
        {1, "2024-03-01", "08:15:30", "2024-05-03 10:20:30"},
        {2, "NULL", "NULL", "NULL"},
        {3, "2024-03-01", "00:00:01", "2024-05-03 00:00:00"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Codigo);
        EXPECT_EQ(Column(e.Codigo, "vencimento"), e.Vencimento);
        EXPECT_EQ(Column(e.Codigo, "horario"), e.Horario);
        EXPECT_EQ(Column(e.Codigo, "momento"), e.Momento);
    }
    // The key is changed so that the copy becomes a new row and does not collide with row 1, which
    // is still in the table.
    filled->Codigo = 4;
    InsertThroughRow(*filled);
    EXPECT_EQ(Column(4, "horario"), "08:15:30");
    EXPECT_EQ(Column(4, "momento"), "2024-05-03 10:20:30");

    // Text columns still go through the date-text parser.
    db::TQuery q(*Conn);
    // PostgreSQL gets an explicit cast so that the columns are plainly text; in MySQL a quoted
    // literal is text already. Neither column has a date type the loader could read directly.
    q.SetSQL(kPg ? "select '2024-03-01 10:00:00'::text as momento, '08:15:30'::text as horario"
                 : "select '2024-03-01 10:00:00' as momento, '08:15:30' as horario");
    q.Open();
    TValoresTeste fromText;
    TqvRTTI<TValoresTeste>(kPg).DataSetToEntity(q, fromText);
    EXPECT_EQ(DecodeDateTime(fromText.Momento.GetValueOrDefault()),
              DecodeDateTime(EncodeDateTime(2024, 3, 1, 10)));
    EXPECT_TRUE(fromText.Horario.HasValue());
    EXPECT_TRUE(fromText.Horario.GetValueOrDefault().IsZero()) << "a time alone matches no date pattern";
}

// Every kind written by a statement and through a row, loaded back, and through JSON again.
TEST_F(OrmDataSet, EveryValueKindRoundTripsThroughTheServerAndJson) {
    // Key 10 goes through a generated statement and key 11 through an edited row. Both carry the
    // same values, so one set of expectations holds for the two ways of writing.
    const TValoresTeste written = Cheio(10);
    Insert(written);
    TValoresTeste throughRow = Cheio(11);
    InsertThroughRow(throughRow);

    // The blob is written as its Base64 text and, a record, never loaded from a row.
    TValoresTeste expected = written;
    expected.Anexo = TBlob();
    for (int32_t codigo : {10, 11}) {
        SCOPED_TRACE(codigo);
        EXPECT_EQ(Column(codigo, "codgrupo"), "NULL") << "foreign key 0";
        EXPECT_EQ(Column(codigo, "anexo"), written.Anexo.FBase64String);
        auto loaded = LoadValores(codigo);
        // The key is the only thing that may differ between the two rows, so it is set before the
        // JSON texts are compared whole.
        expected.Codigo = codigo;
        EXPECT_EQ(loaded->Grande, written.Grande);
        EXPECT_EQ(loaded->Saldo, written.Saldo);
        EXPECT_EQ(loaded->Dados, written.Dados);
        EXPECT_TRUE(loaded->Conferido.HasValue()) << "false is a value";
        EXPECT_TRUE(loaded->Ativo);
        EXPECT_EQ(loaded->Lote.GetValueOrDefault(), written.Lote.GetValueOrDefault());
        EXPECT_EQ(loaded->Troco.GetValueOrDefault(), written.Troco.GetValueOrDefault());
        EXPECT_EQ(loaded->ToJSON(), expected.ToJSON());

        // The JSON form carries the same values back to the server.
        TValoresTeste fromJson;
        fromJson.Parse(loaded->ToJSON());
        EXPECT_EQ(fromJson.ToJSON(), expected.ToJSON());
        // Both booleans are flipped so that the reload can tell the update from the first insert.
        // The binary data and the large integer are left as parsed, and must reach the server
        // unharmed after their trip through JSON.
        fromJson.Ativo = false;
        fromJson.Conferido = true;
        std::string update;
        TqvSQL<TValoresTeste>(kPg).Update(fromJson, update);
        Run(update);
        auto again = LoadValores(codigo);
        EXPECT_EQ(again->Dados, written.Dados);
        EXPECT_EQ(again->Grande, written.Grande);
        EXPECT_FALSE(again->Ativo);
        EXPECT_TRUE(again->Conferido.GetValueOrDefault());
    }

    // Absent nullables are written as NULL and load as absent.
    TValoresTeste blank;
    // Only the key is set, so the row shows what the defaults of the entity become. The same
    // object is written twice, by statement as 12 and by row as 13.
    blank.Codigo = 12;
    Insert(blank);
    blank.Codigo = 13;
    InsertThroughRow(blank);
    for (int32_t codigo : {12, 13}) {
        SCOPED_TRACE(codigo);
        for (const char* column : {"vencimento", "horario", "momento", "conferido", "lote", "troco"})
            EXPECT_EQ(Column(codigo, column), "NULL") << column;
        auto loaded = LoadValores(codigo);
        EXPECT_FALSE(loaded->Conferido.HasValue());
        EXPECT_FALSE(loaded->Lote.HasValue());
        blank.Codigo = codigo;
        EXPECT_EQ(loaded->ToJSON(), blank.ToJSON());
    }
}

// The condition forms of the dialect, run by the server rather than compared as text.
TEST_F(OrmDataSet, ConditionsRunOnTheServer) {
    // Reduced to their digits the documents are 123456, 987 and 123, which is what the digit
    // conditions below compare with.
    const struct {
        int32_t Codigo;
        const char* Documento;
        bool Ativo;
        bool Conferido;
    } rows[] = {{20, "12.345-6", true, false}, {21, "98-7", false, true}, {22, "a1b2c3", true, true}};
    for (const auto& r : rows) {
        TValoresTeste v;
        v.Codigo = r.Codigo;
        v.Documento = r.Documento;
        v.Ativo = r.Ativo;
        v.Conferido = r.Conferido;
        Insert(v);
    }
    // Expected sets follow from those digits. "3456" occurs only in 123456, so only row 20
    // matches. "123" begins both 123456 and 123, giving 20 and 22. "345" occurs in 123456 but not
    // at its start, so the start-only form finds nothing.
    const struct {
        const char* Label;
        TCampoValor Condition;
        std::set<int32_t> Expected;
    } cases[] = {
        {"digits anywhere", NovoCampoValor("documento", "3456", twLikeAllOnlyNumber), {20}},
        {"digits across separators", NovoCampoValor("documento", "87", twLikeAllOnlyNumber), {21}},
        {"digits among letters", NovoCampoValor("documento", "123", twLikeAllOnlyNumber), {20, 22}},
        {"digits at the start", NovoCampoValor("documento", "123", twLikeEndOnlyNumber), {20, 22}},
        {"digits at the start, longer", NovoCampoValor("documento", "123456", twLikeEndOnlyNumber), {20}},
        {"not at the start", NovoCampoValor("documento", "345", twLikeEndOnlyNumber), {}},
        {"boolean true", NovoCampoValor("ativo", true, twIgual), {20, 22}},
        {"boolean false", NovoCampoValor("ativo", false, twIgual), {21}},
        {"boolean not true", NovoCampoValor("ativo", true, twDiferente), {21}},
        {"nullable boolean false", NovoCampoValor("conferido", false, twIgual), {20}},
        {"text like", NovoCampoValor("documento", "45", twLikeAll), {20}},
        {"text like the start", NovoCampoValor("documento", "98", twLikeEnd), {21}},
        {"not a number: no row, no error",
         NovoCampoValor("taxa", std::numeric_limits<double>::quiet_NaN(), twIgual),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The key condition added to each case keeps the search to this test's rows. The rows
        // written by Cheio have the document "12.345-6" as well, and would otherwise turn up
        // beside row 20.
        std::set<int32_t> found;
        for (const auto& v : Load<TValoresTeste>(
                 {c.Condition, NovoCampoValor("codigo", std::vector<int32_t>{20, 21, 22}, twIn)}))
            found.insert(v->Codigo);
        EXPECT_EQ(found, c.Expected);
    }
}

// NaN and infinities have no number to store: statements and rows write NULL.
TEST_F(OrmDataSet, NonFiniteDoublesAreStoredAsNull) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // Each value takes two keys, one per way of writing: NaN gets 30 and 31, infinity 32 and 33,
    // minus infinity 34 and 35. The key moves on inside the checks, which is sound because
    // EXPECT_EQ evaluates its arguments exactly once.
    int32_t codigo = 30;
    for (double value : values) {
        SCOPED_TRACE(value);
        TValoresTeste v;
        v.Taxa = value;
        v.Codigo = codigo;
        Insert(v);
        EXPECT_EQ(Column(codigo++, "taxa"), "NULL");
        v.Codigo = codigo;
        InsertThroughRow(v);
        EXPECT_EQ(Column(codigo++, "taxa"), "NULL");
    }
}

}  // namespace
}  // namespace quelvo::orm

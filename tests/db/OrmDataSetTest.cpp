// Entities to and from rows of the real servers: the loading and writing rules, and statements
// built by the framework running as written.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EntidadesTeste.h"
#include "TestDatabase.h"
#include "orm/qvRTTI.h"
#include "orm/qvSQL.h"
#include "platform/db/Query.h"

namespace quelvo::orm {
namespace {

using test::TItemTeste;
using test::TVendaTeste;

#ifdef QUELVO_TEST_MYSQL
constexpr db::TDialect kDialect = db::TDialect::MySQL;
#else
constexpr db::TDialect kDialect = db::TDialect::PostgreSQL;
#endif
constexpr bool kPg = kDialect == db::TDialect::PostgreSQL;

class OrmDataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(kDialect, kPg ? "orm_pg" : "orm_my", false);
        db::TConnection setup(Db->Params());
        setup.Connect();
        if (kPg) {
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
        } else {
            setup.ExecuteDirect(
                "create table item_my (codigo int auto_increment, empresa_id int, nome varchar(20), preco "
                "double,"
                " ativo tinyint(1), codgrupo int, primary key (codigo, empresa_id))");
        }
    }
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
    item.Descricao = "D'Avila \\n C:\\x";
    std::string insert;
    sql.InsertItem(false, item, insert);
    Run(insert);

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
    sql.Rtti().AddWhere({NovoCampoValor("descricao", std::string("D'Avila \\n C:\\x"), twIgual)}, tAddAnd,
                        where);
    q.SetSQL(select);
    q.AddWhere(where);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(OrmDataSet, UpsertAndAutoIncrementInMySQL) {
    if (kPg) GTEST_SKIP() << "MySQL statements";
    TqvSQL<TItemTeste> sql(false);
    TItemTeste item;
    item.Empresa_id = 3;
    item.Descricao = "novo";
    std::string insert;
    sql.InsertItem(true, item, insert);
    Run(insert);
    const int32_t id = static_cast<int32_t>(Conn->LastInsertId());
    ASSERT_GT(id, 0);

    // Inserting the same key again updates the row.
    item.Codigo = id;
    item.Descricao = "trocado";
    item.Preco = 9.5;
    insert.clear();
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
    const auto untouched = [&] {
        db::TQuery q(*Conn);
        q.SetSQL(std::string("select count(*) as qtd from ") + (kPg ? "item" : "item_my") +
                 " where empresa_id = 4 and preco = 2.5");
        q.Open();
        return q.FieldByName("qtd").AsInteger();
    };
    ASSERT_EQ(untouched(), 2);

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
        EXPECT_ANY_THROW({
            build(statement);
            Run(statement);
        });
        EXPECT_EQ(untouched(), 2) << statement;
    }

    // Spelt right, the same key reaches its one row.
    std::string remove;
    sql.Delete({NovoCampoValor("empresa_id", 4, twIgual), NovoCampoValor("codigo", 200, twIgual)}, 4, remove);
    Run(remove);
    EXPECT_EQ(untouched(), 1);
}

TEST_F(OrmDataSet, RowsLoadByTheLoadingRules) {
    if (!kPg) GTEST_SKIP() << "the sale is mapped for PostgreSQL";
    Run("insert into venda (codcliente, numeronf, situacao, valortotalnf, desconto, entrega, cancelada, "
        "dataemissao,"
        " datahora, hora, obs, codvendedor, valorpago, apelido) values"
        " (7, 12, 'Cancelada', 10.50, 0, false, true, '2024-05-03', '2024-05-03 10:20:30', '08:15:00', 'x', "
        "null,"
        "  12.34, null)");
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
        q.SetSQL("select :t::text as entrega");
        q.ParamByName("t").SetString(c.Text);
        q.Open();
        TVendaTeste fromText;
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
    if (!kPg) GTEST_SKIP() << "the sale is mapped for PostgreSQL";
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
    q.SetSQL(
        "select v.*, cli.razaosocialnome as cli_razaosocialnome from venda v"
        " left join cliente cli on cli.codcliente = v.codcliente where v.codvenda = 0");
    q.Open();
    q.Append();
    const int32_t key = q.FieldByName("codvenda").AsInteger();
    ASSERT_GT(key, 0) << "the sequence default gives the key";
    TqvRTTI<TVendaTeste> rtti(true);
    rtti.EntityToDataSet(q, v, true);
    q.ApplyUpdates();

    db::TQuery check(*Conn);
    check.SetSQL("select * from venda where codvenda = :k");
    check.ParamByName("k").SetInteger(key);
    check.Open();
    ASSERT_EQ(check.RecordCount(), 1);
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
        db::TConnection setup(Params());
        setup.Connect();
        if (kPg) {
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

    const struct {
        int32_t Codigo;
        const char* Texto;
    } cases[] = {{1, "D'Avila"}, {2, "x\\' or 1=1 --"}, {3, "C:\\temp\\"}};
    TqvSQL<TItemTeste> sql(kPg);
    TqvRTTI<TItemTeste> rtti(kPg);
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

        loaded[0]->Preco = 2.5;
        std::string update;
        sql.Update(*loaded[0], update);
        run(update);
        loaded = load(NovoCampoValor("codigo", c.Codigo, twIgual));
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0]->Descricao, c.Texto) << "after the update";
        EXPECT_EQ(loaded[0]->Preco, 2.5);

        loaded = load(NovoCampoValor("descricao", std::string(c.Texto), twIgual));
        ASSERT_EQ(loaded.size(), 1u) << "the condition finds the row by its text, and only it";
        EXPECT_EQ(loaded[0]->Codigo, c.Codigo);
    }
    q.SetSQL(kPg ? "select count(*) as n from item" : "select count(*) as n from item_my");
    q.Open();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 3) << "no statement did more than it was written for";
}

}  // namespace
}  // namespace quelvo::orm

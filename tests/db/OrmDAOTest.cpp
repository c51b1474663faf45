// The query wrapper and the data access object against the real servers, one program per
// dialect: statements built, conditions kept and dropped, both insert-or-update paths and the
// paged incremental read.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "EntidadesTeste.h"
#include "TestDatabase.h"
#include "common/uFuncoesUteis.h"
#include "orm/qvDAO.h"
#include "orm/qvQuery.h"
#include "orm/qvSQL.h"
#include "platform/Gzip.h"

namespace quelvo::orm {
namespace {

using test::TProdutoDAOTeste;

#ifdef QUELVO_TEST_MYSQL
constexpr db::TDialect kDialect = db::TDialect::MySQL;
#else
constexpr db::TDialect kDialect = db::TDialect::PostgreSQL;
#endif
// Both arms of each "if (kPg)" below are compiled for either dialect, because the tests use a
// plain run-time "if"; code in the arm that does not run must still build.
constexpr bool kPg = kDialect == db::TDialect::PostgreSQL;
// These names must match the literal table names in SetUpTestSuite and in the rename and truncate
// statements, which are written out by hand.
const std::string kTabela = kPg ? "produto" : "produto_my";
const std::string kGrupo = kPg ? "grupo" : "grupo_my";

// One database serves the whole suite, while each test gets its own connection and emptied tables.
// A test may therefore count on generated keys starting at 1, but it must put back any change it
// makes to the schema.
class OrmDAO : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(kDialect, kPg ? "dao_pg" : "dao_my", false);
        db::TConnection setup(Db->Params());
        setup.Connect();
        if (kPg) {
            setup.ExecuteDirect(
                "create table grupo (codgrupo int primary key, nomegrupo varchar(30));"
                "create table produto (codigo serial primary key, empresa_id int, descricao varchar(40),"
                " preco numeric(15,2) default 9.5, codgrupo int, cnpjemitente varchar(14),"
                " updated_at timestamp);"
                "create table contador (n int)");
        } else {
            // The MySQL arm sends one statement per call, where the PostgreSQL arm sends its
            // tables as a single batch.
            setup.ExecuteDirect("create table grupo_my (codgrupo int primary key, nomegrupo varchar(30))");
            // Here the primary key is codigo together with empresa_id, and the company may not be
            // null; in PostgreSQL codigo alone is the key. That difference is why several
            // expectations below depend on the dialect.
            setup.ExecuteDirect(
                "create table produto_my (codigo int auto_increment, empresa_id int not null default 0,"
                " descricao varchar(40), preco double default 9.5, codgrupo int, cnpjemitente varchar(14),"
                " updated_at datetime, primary key (codigo, empresa_id))");
            setup.ExecuteDirect("create table contador (n int)");
        }
        // Tests that check the joined Nomegrupo rely on these two rows: group 1 reads back as
        // Mercearia and group 2 as Bebidas.
        setup.ExecuteDirect("insert into " + kGrupo + " values (1, 'Mercearia'), (2, 'Bebidas')");
    }
    static void TearDownTestSuite() { Db.reset(); }

    void SetUp() override {
        Conn = std::make_unique<db::TConnection>(Db->Params());
        Conn->Connect();
        // Truncating also restarts key generation: PostgreSQL has to be told with "restart
        // identity", MySQL resets its auto_increment counter by itself. A plain delete would let
        // the numbering run on from test to test and break every check on a fixed codigo.
        Conn->ExecuteDirect((kPg ? "truncate produto restart identity" : "truncate table produto_my"));
        Conn->ExecuteDirect("delete from contador");
    }

    // Runs on the test's own connection, so it can also report that session's id. The statement
    // must return at least one row, as the first field is read without checking for an empty
    // result.
    int Scalar(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL(sql);
        q.Open();
        return q.Fields()[0].AsInteger();
    }

    // `count` products of company `empresa`, group 1 or 2 alternately, changed on `stamp`.
    void Produtos(int count, int32_t empresa, TDateTime stamp, const std::string& cnpj = "11222333000181") {
        auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
        iqvDAO<TProdutoDAOTeste>::TLista lista;
        // Starting from an empty table, row i gets codigo i + 1, price i and group 1 + i % 2. For
        // example i = 3 gives codigo 4, price 3, group 2, so odd keys are in group 1 and even keys
        // in group 2.
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<TProdutoDAOTeste>();
            p->Descricao = "produto " + std::to_string(i);
            p->Preco = i;
            p->Codgrupo = 1 + i % 2;
            p->Cnpjemitente = cnpj;
            p->Updated_at = stamp;
            lista.push_back(std::move(p));
        }
        // The company travels as an argument of Insert; the entities themselves are left without
        // one.
        dao->Insert(true, lista, empresa);
    }

    // Builds the unfiltered select from a separate TqvSQL, giving the tests a text to compare the
    // object's statement with.
    std::string BaseSelect() {
        std::string sql;
        TqvSQL<TProdutoDAOTeste>(kPg).Select(sql);
        return sql;
    }

    static std::unique_ptr<test::TTestDatabase> Db;
    std::unique_ptr<db::TConnection> Conn;
};
std::unique_ptr<test::TTestDatabase> OrmDAO::Db;

// The two stamps are exactly one day apart, so noon on 1 May, used by the paged read, falls
// between them.
const TDateTime kOntem = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
const TDateTime kHoje = EncodeDateTime(2024, 5, 2, 10, 0, 0, 0);

// ------------------------------------------------------------------ query wrapper

TEST_F(OrmDAO, QueryReadsTheDialectFromTheProviderInAnyLetterCase) {
    db::TConnectionParams params = Db->Params();
    params.ProviderName = kPg ? "postgresql" : "mysql";
    db::TConnection conn(params);
    conn.Connect();
    TqvQuery query(conn, false);
    EXPECT_EQ(query.IsMySQL(), !kPg);
    EXPECT_EQ(&query.Conn(), &conn);
}

TEST_F(OrmDAO, PrivateMySQLConnectionIsOwnedAndTheCallersIsNeverClosed) {
    // The server's session id tells connections apart: equal ids mean the same session, different
    // ids a second login.
    const std::string sessao = kPg ? "select pg_backend_pid()" : "select connection_id()";
    const int callerSession = Scalar(sessao);
    {
        TqvQuery query(*Conn, true);
        query.Open(sessao);
        const int used = query.DataSet().Fields()[0].AsInteger();
        if (kPg) {
            EXPECT_EQ(&query.Conn(), Conn.get()) << "PostgreSQL always works on the caller's connection";
            EXPECT_EQ(used, callerSession);
        } else {
            EXPECT_NE(&query.Conn(), Conn.get());
            EXPECT_NE(used, callerSession);
        }
    }
    {
        TqvQuery query(*Conn, false);
        query.Open(sessao);
        EXPECT_EQ(query.DataSet().Fields()[0].AsInteger(), callerSession);
    }
    ASSERT_TRUE(Conn->Connected());
    // An unchanged id shows more than Connected() does: had the session been closed and opened
    // again, the server would have given it a new one.
    EXPECT_EQ(Scalar(sessao), callerSession);

    if (!kPg) {
        db::TConnectionParams params = Db->Params();
        db::TConnection unreachable(params);
        // The connection logs in while the password is still right. Changing it afterwards leaves
        // the open session alone, so only the second login made for the private copy can fail.
        unreachable.Connect();
        unreachable.Params().Password = "wrong-password";  // the private copy takes these
        EXPECT_THROW(TqvQuery(unreachable, true), db::EDatabaseError);
    }
}

TEST_F(OrmDAO, QueryReusesTheCurrentStatementForBlankText) {
    TqvQuery query(*Conn, false);
    query.ExecSQL("insert into contador values (1)");
    // Blank text and no text both run the previous insert again, so three calls leave three rows.
    query.ExecSQL("   ");
    query.ExecSQL();
    EXPECT_EQ(Scalar("select count(*) from contador"), 3);

    query.Open("select count(*) as n from contador");
    // The alias is "n" and the lookup "N": field names match in any letter case.
    EXPECT_EQ(query.FieldByName("N")->AsInteger(), 3);
    Conn->ExecuteDirect("insert into contador values (2)");
    // The count moves from 3 to 4 only if the statement is really sent again instead of the old
    // result being kept.
    query.Open(" ");
    EXPECT_EQ(query.FieldByName("n")->AsInteger(), 4);
    // An unknown column gives a null pointer and no exception, so the result must be checked
    // before use when the column may be absent.
    EXPECT_EQ(query.FieldByName("ausente"), nullptr);
}

TEST_F(OrmDAO, QueryEditsClausesOfTheStatementText) {
    TqvQuery query(*Conn, false);
    query.SQL().Add("select codigo from " + kTabela);
    query.SQL().Add("order by codigo");
    EXPECT_EQ(query.SQL().Count(), 2);
    query.AddWhere("codigo > 1").AddWhere("codigo < 5");
    EXPECT_NE(query.SQL().Text().find("codigo > 1"), std::string::npos);
    // Conditions added after the order clause still have to land in front of it, or the statement
    // would not be valid SQL.
    EXPECT_LT(query.SQL().Text().find("codigo < 5"), query.SQL().Text().find("order by"));
    query.OrderBy("codigo desc");
    query.DeleteWhere();
    const std::string text = Trim(query.SQL().Text());
    EXPECT_EQ(text.find("codigo > 1"), std::string::npos) << text;
    EXPECT_NE(text.find("codigo desc"), std::string::npos) << text;

    // With the conditions gone all three rows come back. Had "codigo > 1" survived, only keys 2
    // and 3 would be counted.
    Produtos(3, 1, kHoje);
    query.Open();
    EXPECT_EQ(query.DataSet().RecordCount(), 3);
    EXPECT_EQ(query.FieldByName("codigo")->AsInteger(), 3) << "descending order";
    query.SQL().Clear();
    EXPECT_EQ(query.SQL().Text(), "");
}

TEST_F(OrmDAO, InsertOrEditStartsANewRowWithDefaultsOrEditsTheRowThere) {
    TqvQuery query(*Conn, false);
    // Keys start at 1, so this select finds nothing and InsertOrEdit takes the insert path.
    query.Open("select codigo, empresa_id, descricao, preco from " + kTabela + " where codigo = 0");
    query.InsertOrEdit();
    EXPECT_DOUBLE_EQ(query.FieldByName("preco")->AsFloat(), 9.5) << "the column's default";
    // PostgreSQL already shows the key in the pending row. MySQL assigns it during the insert, so
    // there it can only be read afterwards through UltimoId.
    if (kPg) {
        EXPECT_EQ(query.FieldByName("codigo")->AsInteger(), 1) << "the sequence's next value";
    }
    query.FieldByName("descricao")->SetValue(TValue(std::string("novo")));
    query.ApplyUpdates();
    const int64_t id = query.UltimoId();
    EXPECT_EQ(id, 1);

    // This time the row exists, so the same call edits it; the two counts below confirm that no
    // second row was added.
    query.Open("select codigo, empresa_id, descricao from " + kTabela + " where codigo = 1");
    query.InsertOrEdit();
    query.FieldByName("descricao")->SetValue(TValue(std::string("trocado")));
    query.ApplyUpdates();
    EXPECT_EQ(Scalar("select count(*) from " + kTabela + " where descricao = 'trocado'"), 1);
    EXPECT_EQ(Scalar("select count(*) from " + kTabela), 1);
}

// ------------------------------------------------------------------ data access object

TEST_F(OrmDAO, ConditionsAndOrderNarrowTheBaseSelectThenStartOver) {
    Produtos(6, 1, kHoje);
    // The concrete type is kept for Query(), which lets the test look at the statement, while the
    // chained calls go through the interface.
    auto obj = std::make_shared<TqvDAO<TProdutoDAOTeste>>(*Conn);
    iqvDAO<TProdutoDAOTeste>& dao = *obj;

    // Of six products, group 2 holds keys 2, 4 and 6 with prices 1, 3 and 5. "Greater than 1"
    // drops key 2, leaving 6 and 4 in descending order.
    dao.AddWhere("codgrupo", 2, twIgual).AddWhere("preco", 1.0, twMaior);
    std::string text = obj->Query().SQL().Text();
    // rfind with position 0 can match only at the start, which makes this a prefix test:
    // conditions are appended after the base select.
    EXPECT_EQ(text.rfind(Trim(BaseSelect()), 0), 0u) << text;
    EXPECT_NE(text.find("p.codgrupo = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("p.preco > 1"), std::string::npos) << text;

    dao.Order(NovoCampoOrder("codigo", tcoDecrescente, true)).Find();
    EXPECT_EQ(obj->Query().SQL().Text(), "") << "emptied after Find";
    auto& itens = dao.Itens();
    ASSERT_EQ(itens.size(), 2u);
    EXPECT_EQ(itens[0]->Codigo, 6);
    EXPECT_EQ(itens[1]->Codigo, 4);
    EXPECT_EQ(itens[0]->Nomegrupo, "Bebidas") << "joined column";

    // The next condition starts again from the base select.
    dao.AddWhere("codigo", 1, twIgual);
    text = obj->Query().SQL().Text();
    EXPECT_EQ(text.find("codgrupo = 2"), std::string::npos) << text;
    EXPECT_EQ(dao.Count(), 1);
    EXPECT_EQ(dao.Itens().size(), 2u) << "Count leaves the entities of the last Find";

    // A group naming no mapped property adds nothing; nor do "todos" and blank change times.
    dao.AddWhere("naoexiste", 1, twIgual).AddWhereUpdateAt("todos").AddWhereUpdateAt("  ");
    EXPECT_EQ(Trim(obj->Query().SQL().Text()), Trim(BaseSelect()));
    // Keys 1 and 2 pass the first condition, but key 2 belongs to group 2, so only key 1 is left.
    dao.AddWhereOr({NovoCampoValor("codigo", 1, twIgual), NovoCampoValor("codigo", 2, twIgual)})
        .AddWhereIn("codgrupo", std::vector<int32_t>{1});
    EXPECT_EQ(dao.Find().Itens().size(), 1u);
    EXPECT_EQ(dao.First()->Codigo, 1);
    EXPECT_NE(dao.ItensJson().find("\"Mercearia\""), std::string::npos) << dao.ItensJson();
}

TEST_F(OrmDAO, CountCountsTheFilteredSelect) {
    Produtos(7, 1, kHoje);
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    EXPECT_EQ(dao->Count(), 7);
    // Group 1 holds keys 1, 3, 5 and 7; "less than 5" keeps 1 and 3.
    EXPECT_EQ(dao->AddWhere("codgrupo", 1, twIgual).AddWhere("codigo", 5, twMenor).Count(), 2);
    EXPECT_EQ(dao->AddWhereIsNull("descricao").Count(), 0);
}

TEST_F(OrmDAO, LimitAndOffsetClausesAndTranslatedErrors) {
    Produtos(30, 1, kHoje);
    auto obj = std::make_shared<TqvDAO<TProdutoDAOTeste>>(*Conn);
    // The order is needed for a fixed answer, as a server may return any ten rows of an unordered
    // select.
    obj->Order("codigo").Find(10);
    ASSERT_EQ(obj->Itens().size(), 10u);
    EXPECT_EQ(obj->Itens()[9]->Codigo, 10);
    // The arguments are limit, then offset: twenty rows are skipped and the page starts at key 21.
    obj->Order("codigo").FindOffset(10, 20);
    ASSERT_EQ(obj->Itens().size(), 10u);
    EXPECT_EQ(obj->Itens()[0]->Codigo, 21);
    EXPECT_EQ(obj->Order("codigo").FindOffset(0, 20).Itens().size(), 30u) << "no limit, offset ignored";

    // A failing statement stays in the query, so its text shows what was run; the error is a
    // plain one carrying the server's message.
    struct Caso {
        const char* Nome;
        std::function<void(iqvDAO<TProdutoDAOTeste>&)> Run;
        std::string Sufixo;
    };
    const Caso casos[] = {
        {.Nome = "Find(10)", .Run = [](auto& d) { d.Find(10); }, .Sufixo = " limit 10 \n"},
        {.Nome = "FindOffset(10, 20)",
         .Run = [](auto& d) { d.FindOffset(10, 20); },
         .Sufixo = " limit 10 offset 20\n"},
        {.Nome = "FindOffset(0, 20)", .Run = [](auto& d) { d.FindOffset(0, 20); }, .Sufixo = ""},
        {.Nome = "Count", .Run = [](auto& d) { d.Count(); }, .Sufixo = ") as qcount\n"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // A new object for each case, because a failed statement is left in the query and would
        // carry over into the next one.
        auto failing = std::make_shared<TqvDAO<TProdutoDAOTeste>>(*Conn);
        failing->AddWhere("codigo", 3, twIgual);
        const std::string before = failing->Query().SQL().Text();
        // Renaming the table away makes the server reject a statement that is otherwise correct.
        Conn->ExecuteDirect(kPg ? "alter table produto rename to produto_fora"
                                : "rename table produto_my to produto_fora");
        std::string message;
        try {
            caso.Run(*failing);
        } catch (const db::EDatabaseError&) {
            ADD_FAILURE() << "the database's own error came through";
        } catch (const Exception& e) {
            message = e.what();
        }
        // The name is put back before any expectation is checked, since later cases and tests use
        // the same table.
        Conn->ExecuteDirect(kPg ? "alter table produto_fora rename to produto"
                                : "rename table produto_fora to produto_my");
        // The message stays empty when nothing is thrown, so this check also fails if the call
        // unexpectedly succeeds.
        EXPECT_NE(message.find("produto"), std::string::npos) << message;
        const std::string after = failing->Query().SQL().Text();
        // Count wraps the whole select as a subquery, while the find methods only append their
        // limit clause to it.
        if (std::string(caso.Nome) == "Count") {
            EXPECT_EQ(after, "select count(*) as qtd from (" + before + ") as qcount\n");
        } else {
            EXPECT_EQ(after, before + caso.Sufixo);
        }
    }
}

TEST_F(OrmDAO, CompanyConditionOnlyInMySQL) {
    Produtos(2, 3, kHoje);
    Produtos(3, 4, kHoje);
    auto obj = std::make_shared<TqvDAO<TProdutoDAOTeste>>(*Conn);
    obj->AddEmpresaID(3);
    const std::string text = obj->Query().SQL().Text();
    if (kPg) {
        // The text is empty, without even the base select, as the call does nothing here. Count
        // then covers both companies, 2 + 3 = 5, whereas MySQL counts the 2 of company 3.
        EXPECT_EQ(text, "") << "PostgreSQL: no effect";
        EXPECT_EQ(obj->Count(), 5);
    } else {
        EXPECT_NE(text.find("p.empresa_id = '3'"), std::string::npos) << text;
        EXPECT_EQ(obj->Count(), 2);
    }
}

TEST_F(OrmDAO, InsertOrUpdateWritesAndReloadsTheEntity) {
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    Produtos(2, 7, kOntem);  // keys 1 and 2 taken

    TProdutoDAOTeste novo;
    novo.Descricao = "novo";
    novo.Codgrupo = 2;
    novo.Preco = 3.25;
    dao->InsertOrUpdate(novo, 7);
    EXPECT_EQ(novo.Codigo, 3) << (kPg ? "from the sequence" : "the last insert id");
    EXPECT_EQ(novo.Nomegrupo, "Bebidas") << "joined column reloaded";
    EXPECT_DOUBLE_EQ(novo.Preco, 3.25);
    if (!kPg) {
        EXPECT_EQ(novo.Empresa_id, 7);
    }
    EXPECT_EQ(Scalar("select count(*) from " + kTabela), 3);

    // The same entity again: the row is updated in place.
    novo.Descricao = "trocado";
    novo.Codgrupo = 1;
    // Cleared so that "Mercearia" below can only come from reading the row back after the update.
    novo.Nomegrupo.clear();
    dao->InsertOrUpdate(novo, 7);
    EXPECT_EQ(novo.Codigo, 3);
    EXPECT_EQ(novo.Nomegrupo, "Mercearia");
    EXPECT_EQ(Scalar("select count(*) from " + kTabela), 3);
    EXPECT_EQ(Scalar("select codgrupo from " + kTabela + " where descricao = 'trocado'"), 1);

    // An existing row read through the object and written back.
    auto& itens = dao->AddWhere("codigo", 1, twIgual).Find().Itens();
    ASSERT_EQ(itens.size(), 1u);
    auto primeiro = dao->First();
    primeiro->Preco = 99;
    dao->InsertOrUpdate(*primeiro, 7);
    EXPECT_EQ(primeiro->Codigo, 1);
    // The prices so far are 0, 1 and 3.25, so 99 can only be the value just written.
    EXPECT_EQ(Scalar("select count(*) from " + kTabela + " where preco = 99"), 1);
    EXPECT_EQ(Scalar("select count(*) from " + kTabela), 3);
}

TEST_F(OrmDAO, InsertWithoutKeyAndReturnIsPostgreSQLOnly) {
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    TProdutoDAOTeste item;
    item.Codigo = 40;  // never written: the row keeps its generated key
    item.Descricao = "sem chave";
    if (!kPg) {
        try {
            dao->InsertSemPkERetorno(item);
            ADD_FAILURE() << "MySQL must refuse";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Função não suportada para Mysql");
        }
        // The refusal must come before anything is written.
        EXPECT_EQ(Scalar("select count(*) from produto_my"), 0);
        return;
    }
    dao->InsertSemPkERetorno(item);
    EXPECT_EQ(item.Codigo, 40) << "the entity is not read back";
    // The table was emptied with its sequence restarted, so the generated key is 1 and not the
    // entity's 40.
    EXPECT_EQ(Scalar("select codigo from produto where descricao = 'sem chave'"), 1);
}

TEST_F(OrmDAO, FirstOfAnEmptyResultIsAFreshEntity) {
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    dao->AddWhere("codigo", 12345, twIgual).Find();
    EXPECT_TRUE(dao->Itens().empty());
    // First never gives null here, so a caller that must know whether something was found has to
    // look at Itens.
    auto first = dao->First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Codigo, 0);
    EXPECT_TRUE(dao->ItensCopia().empty());
    EXPECT_EQ(dao->ItensJson(), "[]");
}

TEST_F(OrmDAO, FindUpdateReadsPagesOfChangedRows) {
    // Four older rows take keys 1 to 4, which is why the first row read later is key 5.
    Produtos(4, 1, kOntem);
    Produtos(301, 1, kHoje);
    Produtos(5, 2, kHoje);  // another company: filtered out in MySQL only
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);

    TAtualizacaoApp<TProdutoDAOTeste> att;
    att.Pagina = 1;
    att.DataInicio = EncodeDateTime(2024, 5, 1, 12, 0, 0, 0);
    att.Empresa_id = 1;
    dao->FindUpdate(att);
    // PostgreSQL has no company filter, so it selects 301 + 5 = 306 rows against 301 in MySQL.
    // With 300 rows to a page, either total makes two pages.
    const int esperados = kPg ? 306 : 301;
    EXPECT_EQ(att.QtdRegistros, esperados);
    EXPECT_EQ(att.QtdPagina, 2);
    ASSERT_TRUE(att.Dados);
    ASSERT_EQ(att.Dados->size(), 300u);
    EXPECT_EQ((*att.Dados)[0]->Codigo, 5) << "ordered by key, older rows left out";
    EXPECT_EQ(att.MaxDate, kHoje);
    // The first page moves the start time on to the latest change found, ready for the next
    // incremental read.
    EXPECT_EQ(att.DataInicio, kHoje);

    // Page 2 of the same selection, without counting again.
    TAtualizacaoApp<TProdutoDAOTeste> pagina2;
    pagina2.Pagina = 2;
    // The original start time is set again, because the first request's own DataInicio has already
    // moved to kHoje and would no longer describe the same selection.
    pagina2.DataInicio = EncodeDateTime(2024, 5, 1, 12, 0, 0, 0);
    pagina2.Empresa_id = 1;
    dao->FindUpdate(pagina2);
    ASSERT_TRUE(pagina2.Dados);
    // The remainder is 6 rows in PostgreSQL and 1 in MySQL.
    EXPECT_EQ(pagina2.Dados->size(), static_cast<std::size_t>(esperados - 300));
    // Totals and the new start time are filled in with page 1 only, so a caller has to keep them
    // from there.
    EXPECT_EQ(pagina2.QtdRegistros, 0);
    EXPECT_EQ(pagina2.DataInicio, EncodeDateTime(2024, 5, 1, 12, 0, 0, 0));
}

TEST_F(OrmDAO, FindUpdateOfNothingKeepsTheStartTime) {
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    TAtualizacaoApp<TProdutoDAOTeste> att;
    att.Pagina = 1;
    att.DataInicio = kOntem;
    dao->FindUpdate(att);
    EXPECT_EQ(att.QtdRegistros, 0);
    EXPECT_EQ(att.QtdPagina, 0);
    // The list exists even when nothing was found, so it can be walked without a null check.
    ASSERT_TRUE(att.Dados);
    EXPECT_TRUE(att.Dados->empty());
    // With no change found there is no later time to move to; the next read starts from the same
    // moment.
    EXPECT_EQ(att.DataInicio, kOntem);
}

TEST_F(OrmDAO, LastChangeStampsAsCompressedText) {
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    // This is day zero of the TDateTime calendar, so an empty table reads as "never changed"
    // instead of failing.
    EXPECT_EQ(DescompactaTexto(dao->UltimoUpdate(0)), "1899-12-30 00:00:00") << "empty table";
    Produtos(2, 1, kOntem, "11111111000111");
    Produtos(2, 2, kHoje, "22222222000122");
    // PostgreSQL ignores the company and reports the newest row of all, from company 2. MySQL
    // looks at company 1 alone and finds the day before.
    EXPECT_EQ(DescompactaTexto(dao->UltimoUpdate(1)), kPg ? "2024-05-02 10:00:00" : "2024-05-01 10:00:00");
    // Selecting by cnpjemitente narrows the rows in both dialects, so these two results do not
    // depend on kPg.
    EXPECT_EQ(DescompactaTexto(dao->UltimoUpdateCl("11111111000111")), "2024-05-01 10:00:00");
    EXPECT_EQ(DescompactaTexto(dao->UltimoUpdateCl("22222222000122")), "2024-05-02 10:00:00");
}

TEST_F(OrmDAO, UpdatesAndDeletesEmptyTheStatement) {
    Produtos(3, 1, kHoje);
    auto obj = std::make_shared<TqvDAO<TProdutoDAOTeste>>(*Conn);
    // A condition on key 1 is left pending on purpose: Update must use its own condition, changing
    // key 2, and then empty the statement.
    iqvDAO<TProdutoDAOTeste>& dao = obj->AddWhere("codigo", 1, twIgual);
    dao.Update({NovoCampoValor("descricao", "renomeado", twIgual)}, {NovoCampoValor("codigo", 2, twIgual)});
    EXPECT_EQ(obj->Query().SQL().Text(), "");
    EXPECT_EQ(Scalar("select codigo from " + kTabela + " where descricao = 'renomeado'"), 2);
    dao.Delete("codigo", 3, 1);
    // The row belongs to company 1 but is deleted with company 0, so 0 does not restrict the
    // delete to a company.
    dao.Delete({NovoCampoValor("codigo", 1, twIgual)}, 0);
    EXPECT_EQ(Scalar("select count(*) from " + kTabela), 1);
    TqvDAO<TProdutoDAOTeste>::TLista vazia;
    // An empty list is accepted and writes nothing.
    dao.Insert(true, vazia, 1);
    EXPECT_EQ(Scalar("select count(*) from " + kTabela), 1);
    // Only the listed columns are selected, so properties without a column in the result keep
    // their initial value.
    EXPECT_EQ(dao.Campos({"codigo", "descricao"}).Find().Itens().size(), 1u);
    EXPECT_EQ(dao.Itens()[0]->Descricao, "renomeado");
    EXPECT_EQ(dao.Itens()[0]->Nomegrupo, "") << "column not selected";
}

TEST_F(OrmDAO, LoadFromExcelHandsTheCallerOneEntityPerRow) {
    auto dao = TqvDAO<TProdutoDAOTeste>::New(*Conn);
    // Each pair goes from the entity's property to the heading of the sheet's column.
    const std::map<std::string, std::string> mapa = {
        {"codigo", "Código"}, {"descricao", "Nome"}, {"preco", "preço"}};
    const TqvDAO<TProdutoDAOTeste>::TLista lista =
        dao->LoadFromExcel(std::string(QUELVO_XLSX_DIR) + "/produtos_compartilhadas.xlsx", mapa);
    ASSERT_EQ(lista.size(), 4u);  // the empty row inside the used range included
    EXPECT_EQ(lista[0]->Codigo, 1);
    EXPECT_EQ(lista[0]->Descricao, "Caf\xC3\xA9 torrado");
    EXPECT_EQ(lista[0]->Preco, 12.5);
    // The empty row takes up a place in the list, so product 2 is found at index 2.
    EXPECT_EQ(lista[2]->Codigo, 2);
    EXPECT_TRUE(dao->Itens().empty()) << "the list is the caller's, not the object's";

    EXPECT_THROW(dao->LoadFromExcel(std::string(QUELVO_XLSX_DIR) + "/nao_e_zip.xlsx", mapa), Exception);
}

}  // namespace
}  // namespace quelvo::orm

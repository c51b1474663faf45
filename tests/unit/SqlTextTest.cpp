/*
 * Checks the SQL text functions by handing them short statements and comparing the returned text
 * exactly, spaces and line breaks included; no database is involved. ParseParameters splits a
 * statement into literal pieces and parameter slots, which Render joins again so that a row can
 * state its expectation as one string. The clause functions take a statement and return an edited
 * one, so their output can be fed back in. Both groups hinge on whether a colon or keyword is live
 * SQL or sits inside a string, a comment, a quoted name or, for clauses, a nested select.
 */
#include "platform/db/SqlText.h"

#include <gtest/gtest.h>

namespace quelvo::db {
namespace {

// Renders a parsed statement with each parameter as <name>, to compare in one string.
std::string Render(const TParsedStatement& p) {
    // Pieces surround the parameters: piece 0 comes before the first one and piece i + 1 follows
    // slot i, so Pieces must hold one entry more than Slots. A slot is an index into Names, which
    // lets a repeated parameter share one name. "a = :Cod or b = :COD" gives the pieces "a = ", "
    // or b = " and an empty one, the slots 0 and 0, and the single name Cod.
    std::string out = p.Pieces[0];
    for (std::size_t i = 0; i < p.Slots.size(); ++i) out += "<" + p.Names[p.Slots[i]] + ">" + p.Pieces[i + 1];
    return out;
}

struct TParamCase {
    const char* Label;
    // Decides how quotes end: a backslash before a quote escapes it in a plain MySQL string, but
    // in PostgreSQL only in a string with the E prefix.
    TDialect Dialect;
    const char* Sql;
    const char* Rendered;
    // Distinct names in order of first appearance, spelled as they first appear: :Cod followed by
    // :COD leaves just "Cod".
    std::vector<std::string> Names;
};

// A colon starts a parameter only where a name follows it in live SQL. The rows cover the
// lookalikes: the :: cast, the := assignment, the slice [1:2], and colons inside strings, quoted
// names and comments. Most rows put :no where it must be ignored and :yes after it, so a scanner
// that leaves the quoted part too early or too late gets a wrong name list.
TEST(ParseParameters, FindsNamesAndLeavesEverythingElseAlone) {
    const TDialect pg = TDialect::PostgreSQL, my = TDialect::MySQL;
    // The literals carry C++ escaping on top of the SQL. 'C:\\temp\\' here is 'C:\temp\' in SQL,
    // which PostgreSQL closes at the quote after the last backslash. The MySQL row with four
    // backslashes is 'C:\\temp\\' in SQL, where the last two form one escaped backslash and so
    // leave the quote free to close the string.
    const TParamCase cases[] = {
        {"repeated name is one parameter",
         pg,
         "case when :numero > 0 then c.numerocaixa::integer =:numero else true end",
         "case when <numero> > 0 then c.numerocaixa::integer =<numero> else true end",
         {"numero"}},
        {"cast after a parameter",
         pg,
         "m.datainicial::date = :data and :x::text <> ''",
         "m.datainicial::date = <data> and <x>::text <> ''",
         {"data", "x"}},
        {"letter case joins names", pg, "a = :Cod or b = :COD", "a = <Cod> or b = <Cod>", {"Cod"}},
        {"assignment operator", my, "set @a := :v", "set @a := <v>", {"v"}},
        {"quoted string",
         pg,
         "select ':no', 'it''s :no' , :yes",
         "select ':no', 'it''s :no' , <yes>",
         {"yes"}},
        {"escape string", pg, "select E'\\' :no', :yes", "select E'\\' :no', <yes>", {"yes"}},
        // Connections force standard strings: a backslash in a plain literal is just a character.
        {"standard string ends at its quote after a backslash",
         pg,
         "select 'C:\\temp\\', :yes",
         "select 'C:\\temp\\', <yes>",
         {"yes"}},
        {"lowercase escape prefix", pg, "select e'it\\'s :no', :yes", "select e'it\\'s :no', <yes>", {"yes"}},
        {"typed literal after a word ending in e is no escape string",
         pg,
         "select type'C:\\', :yes",
         "select type'C:\\', <yes>",
         {"yes"}},
        {"quoted identifier",
         pg,
         "select \":no\" from t where a = :yes",
         "select \":no\" from t where a = <yes>",
         {"yes"}},
        {"line comment", pg, "select 1 -- :no\n, :yes", "select 1 -- :no\n, <yes>", {"yes"}},
        {"block comment",
         pg,
         "select /* :no /* nested :no */ :no */ :yes",
         "select /* :no /* nested :no */ :no */ <yes>",
         {"yes"}},
        {"dollar quoting",
         pg,
         "select $f$ :no $f$, $$:no$$, :yes",
         "select $f$ :no $f$, $$:no$$, <yes>",
         {"yes"}},
        {"positional marker is not a quote", pg, "select $1, :yes", "select $1, <yes>", {"yes"}},
        {"array slice", pg, "select a[1:2], :yes", "select a[1:2], <yes>", {"yes"}},
        {"mysql backslash in string", my, "select 'a\\' :no', :yes", "select 'a\\' :no', <yes>", {"yes"}},
        // Connections keep MySQL's backslash escapes on, as the framework's literals expect.
        {"mysql doubled backslashes before the closing quote",
         my,
         "select 'C:\\\\temp\\\\', :yes",
         "select 'C:\\\\temp\\\\', <yes>",
         {"yes"}},
        {"mysql escaped quote in a double-quoted string",
         my,
         "select \"a\\\" :no\", :yes",
         "select \"a\\\" :no\", <yes>",
         {"yes"}},
        {"mysql backticks and hash comment",
         my,
         "select `:no` # :no\n, :yes",
         "select `:no` # :no\n, <yes>",
         {"yes"}},
        {"mysql double-quoted string", my, "select \":no\", :yes", "select \":no\", <yes>", {"yes"}},
        {"no parameters", pg, "select 1", "select 1", {}},
        {"parameter at the very end", pg, "where a=:a", "where a=<a>", {"a"}},
        {"unterminated quote swallows the rest", pg, "select ':no", "select ':no", {}},
    };
    for (const TParamCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TParsedStatement p = ParseParameters(c.Sql, c.Dialect);
        EXPECT_EQ(Render(p), c.Rendered);
        // Render alone would miss a failure to join names: Names {"Cod", "Cod"} with slots 0 and 1
        // renders just like {"Cod"} with slots 0 and 0.
        EXPECT_EQ(p.Names, c.Names);
        // Render stops at the last slot, so a surplus piece would not show in its output. A
        // statement without parameters still has one piece, the whole text.
        EXPECT_EQ(p.Pieces.size(), p.Slots.size() + 1);
    }
}

// Shared by the tests that add and remove a where clause. It has no dialect because both loops
// pass PostgreSQL.
struct TClauseCase {
    const char* Label;
    const char* Sql;
    const char* Expected;
};

// The condition joins the outer select's where, or starts one, ahead of group by, order by, limit,
// for update or union. An existing where with a top-level "or" must be wrapped first, because
// "and" binds tighter: "a = 1 or b = 2 and (...)" would let rows with a = 1 past the new
// condition. The text must also land before a trailing line comment, or it would become part of
// the comment.
TEST(AddWhereCondition, PlacesTheConditionAtTheTopLevel) {
    const TClauseCase cases[] = {
        {"no where, nothing after", "select * from venda v", "select * from venda v where (v.codvenda = 5)"},
        {"join with on", "select v.a, c.b from venda v join cliente c on c.codcliente = v.codcliente",
         "select v.a, c.b from venda v join cliente c on c.codcliente = v.codcliente where (v.codvenda = 5)"},
        {"existing where", "select * from venda v where v.ativo",
         "select * from venda v where v.ativo and (v.codvenda = 5)"},
        {"existing where with or is kept apart", "select * from t where a = 1 or b = 2",
         "select * from t where (a = 1 or b = 2) and (v.codvenda = 5)"},
        {"before group by", "select a, count(*) from t group by a",
         "select a, count(*) from t where (v.codvenda = 5) group by a"},
        {"before order by and limit", "select * from t order by a limit 1",
         "select * from t where (v.codvenda = 5) order by a limit 1"},
        {"before limit", "select * from t limit 10", "select * from t where (v.codvenda = 5) limit 10"},
        {"where and order by", "select * from t where x > 1\norder by a",
         "select * from t where x > 1 and (v.codvenda = 5)\norder by a"},
        {"sub-select with its own where and order",
         "select (select max(b) from u where u.a = t.a order by 1) from t",
         "select (select max(b) from u where u.a = t.a order by 1) from t where (v.codvenda = 5)"},
        {"sub-select in from", "select * from (select * from u where x = 1 group by a) s order by 1",
         "select * from (select * from u where x = 1 group by a) s where (v.codvenda = 5) order by 1"},
        {"keywords inside strings", "select 'where order by' from t",
         "select 'where order by' from t where (v.codvenda = 5)"},
        {"window order by", "select row_number() over (order by a) from t",
         "select row_number() over (order by a) from t where (v.codvenda = 5)"},
        {"trailing semicolon and blanks", "select * from t ;\n",
         "select * from t where (v.codvenda = 5) ;\n"},
        {"comment before order by", "select * from t where a = 1 -- note\norder by a",
         "select * from t where a = 1 and (v.codvenda = 5) -- note\norder by a"},
        {"is distinct from", "select * from t where a is distinct from b",
         "select * from t where a is distinct from b and (v.codvenda = 5)"},
        {"for update", "select * from t for update", "select * from t where (v.codvenda = 5) for update"},
        {"union: first select only", "select a from t union select a from u",
         "select a from t where (v.codvenda = 5) union select a from u"},
    };
    for (const TClauseCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // The edit works on text alone: the alias v in the condition need not exist in the
        // statement, and most rows do not declare it.
        EXPECT_EQ(AddWhereCondition(c.Sql, "(v.codvenda = 5)", TDialect::PostgreSQL), c.Expected);
    }
}

// The first call creates the where and the second extends it. The second condition needs
// parentheses of its own, since "a = 1 and b = 2 or c = 3" would accept rows with c = 3 whatever a
// is. The plain "a = 1" stays bare.
TEST(AddWhereCondition, ConditionsAccumulateAndOrConditionsAreGrouped) {
    std::string sql = "select * from t order by a";
    sql = AddWhereCondition(sql, "a = 1", TDialect::MySQL);
    sql = AddWhereCondition(sql, "b = 2 or c = 3", TDialect::MySQL);
    EXPECT_EQ(sql, "select * from t where a = 1 and (b = 2 or c = 3) order by a");
}

// The clause runs from the outer where to the next outer clause or the end, taking any sub-select
// within it along. One separator survives between the neighbours, so "t where a = 1 order by a"
// becomes "t order by a", and nothing trails when the where came last.
TEST(RemoveWhereClause, KeepsTheRestOfTheStatement) {
    const TClauseCase cases[] = {
        {"where before order by", "select * from t where a = 1 order by a", "select * from t order by a"},
        {"where at the end", "select * from t where a = (select 1 where true)", "select * from t"},
        {"no where", "select * from t", "select * from t"},
        {"sub-select where stays", "select (select 1 from u where x) from t",
         "select (select 1 from u where x) from t"},
        {"where before group by", "select a from t\nwhere a > 1\ngroup by a", "select a from t\ngroup by a"},
    };
    for (const TClauseCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(RemoveWhereClause(c.Sql, TDialect::PostgreSQL), c.Expected);
    }
}

TEST(SetOrderByClause, ReplacesAddsOrRemoves) {
    struct {
        const char* Label;
        const char* Sql;
        // The bare column list, without the words "order by". A blank one asks for the clause to
        // be removed.
        const char* Order;
        const char* Expected;
    } const cases[] = {
        {"adds at the end", "select * from t where a = 1", "v.codvenda",
         "select * from t where a = 1 order by v.codvenda"},
        {"replaces", "select * from t order by b desc", "a", "select * from t order by a"},
        {"keeps limit after it", "select * from t order by b limit 5", "a, c",
         "select * from t order by a, c limit 5"},
        {"adds before limit", "select * from t limit 5", "a", "select * from t order by a limit 5"},
        {"ignores window order", "select sum(x) over (order by y) from t", "a",
         "select sum(x) over (order by y) from t order by a"},
        {"empty order removes", "select * from t order by b limit 5", " ", "select * from t limit 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(SetOrderByClause(c.Sql, c.Order, TDialect::PostgreSQL), c.Expected);
    }
}

// The schema prefix stays in the result, while the alias and the identifier quotes are dropped.
TEST(FirstTableName, ReadsTheTableAfterFrom) {
    EXPECT_EQ(FirstTableName("select * from logst where id = 0", TDialect::PostgreSQL), "logst");
    EXPECT_EQ(FirstTableName("select a from public.venda v join x on true", TDialect::PostgreSQL),
              "public.venda");
    // The from inside the parentheses comes first in the text but belongs to the sub-select, so u
    // must not be returned. The quoted name keeps its capital.
    EXPECT_EQ(FirstTableName("select (select 1 from u) from \"Venda\" v", TDialect::PostgreSQL), "Venda");
    EXPECT_EQ(FirstTableName("select `t`.a from `t`", TDialect::MySQL), "t");
    EXPECT_EQ(FirstTableName("select 1", TDialect::PostgreSQL), "");
}

}  // namespace
}  // namespace quelvo::db

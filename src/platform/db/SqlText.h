#pragma once
// Reading and editing statement text without a server: named parameters and the WHERE and
// ORDER BY clauses of a select. Both work on one small lexer that knows each dialect's quotes,
// identifiers and comments, so words inside them are never taken for parameters or clauses.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::db {

enum class TDialect { PostgreSQL, MySQL };

// A statement with its `:name` parameters taken out. Pieces.size() == Slots.size() + 1: the text
// is Pieces[0], parameter Names[Slots[0]], Pieces[1], ... A name used several times (letter case
// ignored) is one entry of Names.
struct TParsedStatement {
    std::vector<std::string> Pieces;
    std::vector<std::size_t> Slots;
    std::vector<std::string> Names;
    // PostgreSQL: the text with $1, $2, ... in place of the names, made once by ParseParameters.
    std::string Numbered;
};

// The statement with $n (n = 1 + index of the name) in place of each parameter.
std::string NumberedText(const TParsedStatement& statement);
// The statement with :name in place of each parameter (a repeated name as first written); $n for
// a parameter that has no name (statements built by row editing).
std::string NamedText(const TParsedStatement& statement);

TParsedStatement ParseParameters(std::string_view sql, TDialect dialect);

// Adds a condition to the top-level select: creates the WHERE clause when there is none, else
// joins the condition to the existing ones with "and". The clause always stands before GROUP BY,
// HAVING, ORDER BY, LIMIT and the like. A condition (new or existing) holding a top-level "or" is
// put between parentheses so that the join keeps its meaning.
std::string AddWhereCondition(std::string_view sql, std::string_view condition, TDialect dialect);
// Removes the top-level WHERE clause, keeping the rest of the statement.
std::string RemoveWhereClause(std::string_view sql, TDialect dialect);
// Sets the top-level ORDER BY clause ("order by " + order), replacing one that exists; an empty
// order removes the clause.
std::string SetOrderByClause(std::string_view sql, std::string_view order, TDialect dialect);
// The first table named after the top-level FROM ("schema.table" as written, quotes removed),
// empty when there is none.
std::string FirstTableName(std::string_view sql, TDialect dialect);

}  // namespace quelvo::db

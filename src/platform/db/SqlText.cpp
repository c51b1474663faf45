#include "platform/db/SqlText.h"

#include <algorithm>
#include <optional>

#include "platform/Text.h"

namespace quelvo::db {
namespace {

enum class TTokenKind { Word, Param, Open, Close, Semicolon, Other, Skip };

struct TToken {
    TTokenKind Kind;
    std::size_t Begin, End;  // [Begin, End) in the statement text
    int Depth;               // parenthesis depth at the token
};

bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}
bool IsParamChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits statement text into tokens. Quoted text, quoted identifiers, comments and blanks all
// become Skip tokens: nothing inside them is a word, a parameter or a parenthesis.
class TLexer {
public:
    TLexer(std::string_view sql, TDialect dialect) : S(sql), My(dialect == TDialect::MySQL) {}

    std::vector<TToken> Run() {
        std::vector<TToken> out;
        int depth = 0;
        while (P < S.size()) {
            const std::size_t begin = P;
            TTokenKind kind = Next();
            if (kind == TTokenKind::Close && depth > 0) --depth;
            out.push_back({kind, begin, P, depth});
            if (kind == TTokenKind::Open) ++depth;
        }
        return out;
    }

private:
    std::string_view S;
    bool My;
    std::size_t P = 0;

    char At(std::size_t i) const { return i < S.size() ? S[i] : '\0'; }

    TTokenKind Next() {
        const char c = S[P];
        if (static_cast<unsigned char>(c) <= ' ') {
            while (P < S.size() && static_cast<unsigned char>(S[P]) <= ' ') ++P;
            return TTokenKind::Skip;
        }
        if (c == '-' && At(P + 1) == '-') return LineComment();
        if (c == '#' && My) return LineComment();
        if (c == '/' && At(P + 1) == '*') return BlockComment();
        if (c == '\'') return Quoted('\'', My || EscapeStringPrefix());
        if (c == '"') return Quoted('"', My);
        if (c == '`' && My) return Quoted('`', false);
        if (c == '$' && !My && DollarQuote()) return TTokenKind::Skip;
        if (c == ':') {
            if (At(P + 1) == ':' || At(P + 1) == '=') {
                P += 2;
                return TTokenKind::Other;
            }
            if (IsIdentStart(At(P + 1)) && static_cast<unsigned char>(At(P + 1)) < 0x80) {
                ++P;
                while (P < S.size() && IsParamChar(S[P])) ++P;
                return TTokenKind::Param;
            }
            ++P;
            return TTokenKind::Other;
        }
        if (IsIdentChar(c)) {
            while (P < S.size() && IsIdentChar(S[P])) ++P;
            return TTokenKind::Word;
        }
        ++P;
        if (c == '(') return TTokenKind::Open;
        if (c == ')') return TTokenKind::Close;
        if (c == ';') return TTokenKind::Semicolon;
        return TTokenKind::Other;
    }

    TTokenKind LineComment() {
        while (P < S.size() && S[P] != '\n') ++P;
        return TTokenKind::Skip;
    }

    // PostgreSQL block comments nest; MySQL's do not.
    TTokenKind BlockComment() {
        int level = 0;
        while (P < S.size()) {
            if (S[P] == '/' && At(P + 1) == '*') {
                ++level;
                P += 2;
                if (My && level > 1) level = 1;
            } else if (S[P] == '*' && At(P + 1) == '/') {
                P += 2;
                if (--level == 0) break;
            } else {
                ++P;
            }
        }
        return TTokenKind::Skip;
    }

    // E'...' in PostgreSQL takes backslash escapes.
    bool EscapeStringPrefix() const {
        if (P == 0 || (S[P - 1] != 'E' && S[P - 1] != 'e')) return false;
        return P == 1 || !IsIdentChar(S[P - 2]);
    }

    TTokenKind Quoted(char quote, bool backslashEscapes) {
        ++P;
        while (P < S.size()) {
            const char c = S[P];
            if (backslashEscapes && c == '\\') {
                P += 2;
            } else if (c == quote) {
                if (At(P + 1) == quote) {
                    P += 2;
                } else {
                    ++P;
                    break;
                }
            } else {
                ++P;
            }
        }
        P = std::min(P, S.size());
        return TTokenKind::Skip;
    }

    // $tag$ ... $tag$; a "$" inside an identifier or before a digit ($1) is no quote.
    bool DollarQuote() {
        if (P > 0 && IsIdentChar(S[P - 1])) return false;
        std::size_t e = P + 1;
        while (e < S.size() && S[e] != '$') {
            if (!IsParamChar(S[e]) || (e == P + 1 && S[e] >= '0' && S[e] <= '9')) return false;
            ++e;
        }
        if (e >= S.size()) return false;
        const std::string_view tag = S.substr(P, e - P + 1);
        const std::size_t close = S.find(tag, e + 1);
        P = close == std::string_view::npos ? S.size() : close + tag.size();
        return true;
    }
};

// The top-level clauses of the first select of a statement, found on tokens at depth 0.
class TClauses {
public:
    TClauses(std::string_view sql, TDialect dialect) : S(sql), Tokens(TLexer(sql, dialect).Run()) {
        for (std::size_t i = 0; i < Tokens.size(); ++i) {
            const TToken& t = Tokens[i];
            if (t.Depth != 0) continue;
            if (t.Kind == TTokenKind::Semicolon) {
                EndOfStatement = t.Begin;
                break;
            }
            if (t.Kind != TTokenKind::Word) continue;
            if (IsWord(t, "union") || IsWord(t, "intersect") || IsWord(t, "except")) {
                EndOfStatement = t.Begin;
                break;
            }
            if (!From && IsWord(t, "from")) {
                From = i;
                continue;
            }
            // Clauses only count after FROM: "select ... into t from" must not look like one.
            if (From && i < *From) continue;
            if (!Where && IsWord(t, "where")) Where = i;
            if (IsAfterWhere(i) && !FirstAfterWhere) FirstAfterWhere = i;
            if (!OrderBy && IsWord(t, "order") && NextWordIs(i, "by")) OrderBy = i;
            if (IsAfterOrderBy(t) && !FirstAfterOrderBy) FirstAfterOrderBy = i;
        }
        if (!EndOfStatement) EndOfStatement = S.size();
        // Trailing blanks and comments stay after any clause we append.
        std::size_t end = *EndOfStatement;
        for (std::size_t i = Tokens.size(); i-- > 0;) {
            const TToken& t = Tokens[i];
            if (t.Begin >= end) continue;
            if (t.Kind != TTokenKind::Skip) break;
            end = t.Begin;
        }
        CodeEnd = end;
    }

    std::string_view S;
    std::vector<TToken> Tokens;
    std::optional<std::size_t> From, Where, FirstAfterWhere, OrderBy, FirstAfterOrderBy;
    std::optional<std::size_t> EndOfStatement;
    std::size_t CodeEnd = 0;

    bool IsWord(const TToken& t, std::string_view word) const {
        return t.Kind == TTokenKind::Word && SameText(S.substr(t.Begin, t.End - t.Begin), word);
    }

    std::optional<std::size_t> NextCode(std::size_t i) const {
        for (std::size_t j = i + 1; j < Tokens.size(); ++j)
            if (Tokens[j].Kind != TTokenKind::Skip) return j;
        return std::nullopt;
    }

    bool NextWordIs(std::size_t i, std::string_view word) const {
        auto j = NextCode(i);
        return j && IsWord(Tokens[*j], word);
    }

    // Clauses that follow WHERE in a select.
    bool IsAfterWhere(std::size_t i) const {
        const TToken& t = Tokens[i];
        return (IsWord(t, "group") && NextWordIs(i, "by")) || IsWord(t, "having") || IsWord(t, "window") ||
               (IsWord(t, "order") && NextWordIs(i, "by")) || IsAfterOrderBy(t) || IsWord(t, "returning");
    }

    // Clauses that follow ORDER BY in a select.
    bool IsAfterOrderBy(const TToken& t) const {
        return IsWord(t, "limit") || IsWord(t, "offset") || IsWord(t, "fetch") || IsWord(t, "for") ||
               IsWord(t, "lock");
    }

    // Where a clause that begins at token `clause` ends: the start of the next clause that may
    // follow it, or the end of the statement's code.
    std::size_t ClauseEnd(std::optional<std::size_t> next) const {
        if (!next) return CodeEnd;
        // Back over the blanks that separate the clause from the next one.
        std::size_t end = Tokens[*next].Begin;
        for (std::size_t i = *next; i-- > 0;) {
            if (Tokens[i].Kind != TTokenKind::Skip) break;
            end = Tokens[i].Begin;
        }
        return end;
    }

    // True when the text holds "or" outside parentheses, quotes and comments.
    static bool HasTopLevelOr(std::string_view text, TDialect dialect) {
        TClauses c(text, dialect);
        return std::any_of(c.Tokens.begin(), c.Tokens.end(),
                           [&](const TToken& t) { return t.Depth == 0 && c.IsWord(t, "or"); });
    }
};

std::string Parenthesize(std::string_view condition, TDialect dialect) {
    std::string trimmed = Trim(condition);
    if (TClauses::HasTopLevelOr(trimmed, dialect)) return "(" + trimmed + ")";
    return trimmed;
}

std::string Splice(std::string_view sql, std::size_t begin, std::size_t end, std::string_view with) {
    std::string out;
    out.reserve(sql.size() + with.size());
    out.append(sql.substr(0, begin));
    out.append(with);
    out.append(sql.substr(end));
    return out;
}

}  // namespace

TParsedStatement ParseParameters(std::string_view sql, TDialect dialect) {
    TParsedStatement out;
    std::size_t pieceBegin = 0;
    for (const TToken& t : TLexer(sql, dialect).Run()) {
        if (t.Kind != TTokenKind::Param) continue;
        out.Pieces.emplace_back(sql.substr(pieceBegin, t.Begin - pieceBegin));
        const std::string_view name = sql.substr(t.Begin + 1, t.End - t.Begin - 1);
        auto it = std::find_if(out.Names.begin(), out.Names.end(),
                               [&](const std::string& n) { return SameText(n, name); });
        if (it == out.Names.end()) it = out.Names.insert(out.Names.end(), std::string(name));
        out.Slots.push_back(static_cast<std::size_t>(it - out.Names.begin()));
        pieceBegin = t.End;
    }
    out.Pieces.emplace_back(sql.substr(pieceBegin));
    if (dialect == TDialect::PostgreSQL) out.Numbered = NumberedText(out);
    return out;
}

std::string NumberedText(const TParsedStatement& statement) {
    std::string sql = statement.Pieces[0];
    for (std::size_t i = 0; i < statement.Slots.size(); ++i) {
        sql += '$';
        sql += std::to_string(statement.Slots[i] + 1);
        sql += statement.Pieces[i + 1];
    }
    return sql;
}

std::string NamedText(const TParsedStatement& statement) {
    std::string sql = statement.Pieces[0];
    for (std::size_t i = 0; i < statement.Slots.size(); ++i) {
        const std::size_t slot = statement.Slots[i];
        sql += slot < statement.Names.size() ? ":" + statement.Names[slot] : "$" + std::to_string(slot + 1);
        sql += statement.Pieces[i + 1];
    }
    return sql;
}

std::string AddWhereCondition(std::string_view sql, std::string_view condition, TDialect dialect) {
    const TClauses c(sql, dialect);
    const std::string added = Parenthesize(condition, dialect);
    const std::size_t end = c.ClauseEnd(c.FirstAfterWhere);
    if (c.Where) {
        const std::size_t condBegin = c.Tokens[*c.Where].End;
        const std::string_view existing = sql.substr(condBegin, end - condBegin);
        std::string joined = " " + Parenthesize(existing, dialect) + " and " + added;
        return Splice(sql, condBegin, end, joined);
    }
    return Splice(sql, end, end, " where " + added);
}

std::string RemoveWhereClause(std::string_view sql, TDialect dialect) {
    const TClauses c(sql, dialect);
    if (!c.Where) return std::string(sql);
    const std::size_t end = c.ClauseEnd(c.FirstAfterWhere);
    // Take the blanks before WHERE with it, so no double gap is left behind.
    std::size_t begin = c.Tokens[*c.Where].Begin;
    if (*c.Where > 0 && c.Tokens[*c.Where - 1].Kind == TTokenKind::Skip &&
        static_cast<unsigned char>(sql[c.Tokens[*c.Where - 1].Begin]) <= ' ')
        begin = c.Tokens[*c.Where - 1].Begin;
    return Splice(sql, begin, end, "");
}

std::string SetOrderByClause(std::string_view sql, std::string_view order, TDialect dialect) {
    const TClauses c(sql, dialect);
    const std::string trimmed = Trim(order);
    if (c.OrderBy) {
        const std::size_t end = c.ClauseEnd(c.FirstAfterOrderBy);
        std::size_t begin = c.Tokens[*c.OrderBy].Begin;
        if (trimmed.empty()) {
            if (*c.OrderBy > 0 && c.Tokens[*c.OrderBy - 1].Kind == TTokenKind::Skip)
                begin = c.Tokens[*c.OrderBy - 1].Begin;
            return Splice(sql, begin, end, "");
        }
        return Splice(sql, begin, end, "order by " + trimmed);
    }
    if (trimmed.empty()) return std::string(sql);
    const std::size_t end = c.ClauseEnd(c.FirstAfterOrderBy);
    return Splice(sql, end, end, " order by " + trimmed);
}

std::string FirstTableName(std::string_view sql, TDialect dialect) {
    const TClauses c(sql, dialect);
    if (!c.From) return {};
    std::string name;
    for (std::size_t i = *c.From + 1; i < c.Tokens.size(); ++i) {
        const TToken& t = c.Tokens[i];
        const std::string_view text = sql.substr(t.Begin, t.End - t.Begin);
        if (t.Kind == TTokenKind::Skip) {
            const char q = text.empty() ? '\0' : text.front();
            if (q == '"' || q == '`') {
                name.append(text.substr(1, text.size() - 2));
                continue;
            }
            if (name.empty()) continue;  // blanks or comments before the name
            break;
        }
        if (t.Kind == TTokenKind::Word) {
            name.append(text);
        } else if (t.Kind == TTokenKind::Other && text == ".") {
            name.push_back('.');
        } else {
            break;
        }
    }
    return name;
}

}  // namespace quelvo::db

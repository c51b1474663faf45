#pragma once
// Every value the framework moves between a property and the outside passes through here: the
// text of a value in a statement (and its display text), the transfer between a row and an
// entity, and the setting of a property from a loose value.

#include <string>
#include <string_view>

#include "orm/qvEntidade.h"
#include "platform/db/Query.h"

namespace quelvo::orm {

using db::TDialect;

enum class TModoValor { SQL, Display };

// A text as a string literal of the dialect: single quotes doubled and, in MySQL, whose default
// mode reads backslashes as escapes, backslashes doubled too.
std::string LiteralTexto(std::string_view text, TDialect dialect);

// Bytes as a literal any binary column takes: '\x…' hex input in PostgreSQL, X'…' in MySQL.
std::string LiteralBytes(std::string_view bytes, TDialect dialect);

// Text of numbers with exactly `decimals` decimals, rounded half away from zero on the value's
// first 15 significant digits; `separator` is "." or ",".
std::string FormataDecimais(double value, int decimals, char separator);

// Rounds to 4 decimal places, as fixed-point currency does.
double ParaMoeda(double value);

// The column name a property has in the dialect (lowercased), and its table alias.
std::string ColunaDe(const TPropertyInfo& p, TDialect dialect);
std::string AliasTabelaDe(const TPropertyInfo& p, TDialect dialect);
// The column with its table alias in front ("v.codvenda") when `withAlias` and the property has
// a table alias; else the column alone.
std::string ColunaQualificada(const TPropertyInfo& p, TDialect dialect, bool withAlias);
// MaxSize of FormatField, when the property has Campo and FormatField; 0 otherwise.
int TamanhoMaximo(const TPropertyInfo& p);
// Precision of FormatField under the same condition.
int Precisao(const TPropertyInfo& p);

// Whether a nullable property counts as empty: absent, empty text, 0 or a zero date.
bool PropriedadeVazia(const TPropertyInfo& p, const TqvEntidade& entity);

// Raises the error of a property that could not be set: "Erro no SetValue() da propriedade
// [name]", CR LF, and the message of `e`.
[[noreturn]] void SetValueFailed(const TPropertyInfo& p, const std::exception& e);

// The value written into a statement (SQL mode) or shown to a person (display mode).
std::string ValorTexto(const TPropertyInfo& p, const TqvEntidade& entity, TDialect dialect, TModoValor mode);

// Loads the property from the field (a row's column); nothing happens for kinds that are never
// loaded from rows.
void CarregaDoCampo(const TPropertyInfo& p, TqvEntidade& entity, const db::TField& field, TDialect dialect);

// How a property is loaded from a field of a given type, worked out once for a whole result: a
// plain property over a field of its own type takes the value directly, which gives what the
// text rules give, without the text.
enum class TCarga : uint8_t { Geral, Inteiro, Decimal, Texto, Logico };
TCarga PlanoDeCarga(const TPropertyInfo& p, db::TFieldType type, TDialect dialect);
void Carrega(TCarga plano, const TPropertyInfo& p, TqvEntidade& entity, const db::TField& field,
             TDialect dialect);

// Writes the property into the field of a row being edited.
void GravaNoCampo(const TPropertyInfo& p, const TqvEntidade& entity, db::TField& field, TDialect dialect);

// Sets the property from a loose value (a spreadsheet cell, a JSON member). Failures raise
// "Erro no SetValue() da propriedade [name]" CR LF and the underlying message.
void DefineValorSolto(const TPropertyInfo& p, TqvEntidade& entity, const TValue& value);

// The property's value as a loose value (NULL for an absent nullable).
TValue ValorSolto(const TPropertyInfo& p, const TqvEntidade& entity);

// Copies the member of `from` in `source` into the member of `to` in `dest`; both properties
// must have the same kind (entities held are shared).
void CopiaMembro(const TPropertyInfo& from, const TqvEntidade& source, const TPropertyInfo& to,
                 TqvEntidade& dest);

}  // namespace quelvo::orm

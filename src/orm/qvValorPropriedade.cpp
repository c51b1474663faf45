/*
 * Moves values between entity members, described by TPropertyInfo, and three outside forms: text
 * for SQL or display, loose TValue objects, and database fields. Visit() turns a property's Kind
 * and IsNullable into a typed reference, and the templates then choose the conversion at compile
 * time. For statements, ValorTexto() handles empty nullables and passes the rest to PlainText(),
 * which uses the literal and number formatters. For loading, PlanoDeCarga() picks a route from the
 * property, field type and dialect, and Carrega() follows it, falling back to CarregaGeral().
 * GravaNoCampo() and DefineValorSolto() work through loose values.
 */
#include "orm/qvValorPropriedade.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/db/FieldPicture.h"

namespace quelvo::orm {
namespace {

bool IsPg(TDialect d) {
    return d == TDialect::PostgreSQL;
}

// Calls f with the property's member, typed: the plain type or its Nullable<>.
template <class F>
decltype(auto) Visit(const TPropertyInfo& p, void* address, F&& f) {
// The address is untyped, so this cast is what gives the member its type. Kind and IsNullable must
// describe the real member exactly, or memory is read as something else.
#define QV_CASE(KindValue, Type)                                            \
    case TTipoValor::KindValue:                                             \
        if (p.IsNullable) return f(*static_cast<Nullable<Type>*>(address)); \
        return f(*static_cast<Type*>(address))
    // The return type is deduced from these branches, so f must return the same type for each
    // member type it can receive. Bytes, blobs and lists have no Nullable form here and ignore
    // IsNullable.
    switch (p.Kind) {
        QV_CASE(Integer, int32_t);
        QV_CASE(Int64, int64_t);
        QV_CASE(Boolean, bool);
        QV_CASE(Double, double);
        QV_CASE(Currency, Currency);
        QV_CASE(DateTime, TDateTime);
        QV_CASE(Date, TDate);
        QV_CASE(Time, TTime);
        QV_CASE(String, std::string);
        case TTipoValor::Bytes:
            return f(*static_cast<TBytes*>(address));
        case TTipoValor::Blob:
            return f(*static_cast<TBlob*>(address));
        case TTipoValor::ListString:
            return f(*static_cast<std::vector<std::string>*>(address));
        case TTipoValor::ListInteger:
            return f(*static_cast<std::vector<int32_t>*>(address));
        case TTipoValor::ListDouble:
            return f(*static_cast<std::vector<double>*>(address));
        case TTipoValor::Object:
        case TTipoValor::ListObject:
            break;
    }
#undef QV_CASE
    // Passing the property itself gives callers a type they can test for, std::is_same_v<T,
    // TPropertyInfo>, to recognise members that have no plain value.
    return f(p);  // entity-holding members: the callers treat them apart
}

// Lets the visiting lambdas branch at compile time on whether they received a Nullable<> or a
// plain member.
template <class T>
struct IsNullableT : std::false_type {};
template <class B>
struct IsNullableT<Nullable<B>> : std::true_type {};

// Strips the Nullable<> wrapper: Nullable<int32_t> gives int32_t, and a plain type gives itself.
template <class T>
struct BaseOf {
    using Type = T;
};
template <class B>
struct BaseOf<Nullable<B>> {
    using Type = B;
};

template <class T>
constexpr bool IsDateType =
    std::is_same_v<T, TDateTime> || std::is_same_v<T, TDate> || std::is_same_v<T, TTime>;

// Brings numbers, Currency and the date types to one double, so that FloatText() and EmptyValue()
// need a single path for them.
template <class T>
double AsDouble(const T& v) {
    if constexpr (IsDateType<T>) {
        return v.Value;
    } else if constexpr (std::is_same_v<T, Currency>) {
        return v.ToDouble();
    } else {
        return static_cast<double>(v);
    }
}

// A plain value as a loose value.
template <class T>
TValue Loose(const T& v) {
    // Currency travels as a double and a blob as its Base64 text. Types without a loose form, such
    // as the lists, give a default TValue.
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, bool> ||
                  std::is_same_v<T, double> || std::is_same_v<T, std::string> || IsDateType<T> ||
                  std::is_same_v<T, TBytes>) {
        return TValue(v);
    } else if constexpr (std::is_same_v<T, Currency>) {
        return TValue(v.ToDouble());
    } else if constexpr (std::is_same_v<T, TBlob>) {
        return TValue(v.FBase64String);
    } else {
        return TValue();
    }
}

// Stores a loose value, converted, into a plain member.
template <class T>
void Store(T& member, const TValue& v) {
    // Types with no branch here, such as TBytes, blobs and lists, are left unchanged without an
    // error, so DefineValorSolto() treats bytes and blobs itself.
    if constexpr (std::is_same_v<T, int32_t>) {
        member = v.ToInteger();
    } else if constexpr (std::is_same_v<T, int64_t>) {
        member = v.ToLargeInt();
    } else if constexpr (std::is_same_v<T, bool>) {
        member = v.ToBoolean();
    } else if constexpr (std::is_same_v<T, double>) {
        member = v.ToDouble();
    } else if constexpr (std::is_same_v<T, Currency>) {
        member = Currency(v.ToDouble());
    } else if constexpr (IsDateType<T>) {
        member = T(v.ToDateTime().Value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        member = v.IsNullOrEmpty() ? std::string() : v.ToString();
    }
}

std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// 5 March 2024 becomes 2024-03-05 here and 05/03/2024 in DateDisplay(). The zero padding keeps the
// widths fixed.
std::string DateSQL(const TDateTimeParts& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return buf;
}
std::string DateDisplay(const TDateTimeParts& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.Day, t.Month, t.Year);
    return buf;
}
std::string TimeText(const TDateTimeParts& t) {
    return Two(t.Hour) + ":" + Two(t.Minute) + ":" + Two(t.Second);
}

// Adds quotes without escaping, so the text must not contain one. Its caller passes a time made of
// digits and colons; free text goes through LiteralTexto().
std::string Quoted(const std::string& text, TModoValor mode) {
    return mode == TModoValor::SQL ? "'" + text + "'" : text;
}

std::string FloatText(const TPropertyInfo& p, double value, TModoValor mode) {
    // Neither server takes NaN or an infinity as a number: such a value has none to store.
    if (mode == TModoValor::SQL && !std::isfinite(value)) return "null";
    const char sep = mode == TModoValor::SQL ? '.' : ',';
    // Rounding to four decimals comes before the zero test, so 0.00004 in a property with
    // afDoubleZeroNull is written as null.
    const double rounded = ParaMoeda(value);
    if (rounded == 0 && p.Has(afDoubleZeroNull)) return "null";
    const int precision = Precisao(p);
    // No precision set means no fixed number of decimals: the general format is used, and its
    // point is swapped for a comma in display text.
    if (precision < 1) {
        std::string text = FormatFloatGeneral(rounded, 16);
        if (sep == ',')
            for (char& c : text)
                if (c == '.') c = ',';
        return text;
    }
    return FormataDecimais(rounded, precision, sep);
}

template <class T>
std::string PlainText(const TPropertyInfo& p, const T& v, TDialect dialect, TModoValor mode) {
    const bool sql = mode == TModoValor::SQL;
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
        // Each dialect has its own flag, so the same property may write 0 as null on one server
        // and as a number on the other.
        if (v == 0 && p.Has(IsPg(dialect) ? afFKPg : afFKMy)) return "null";
        return std::to_string(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Display text returns first, so the null rule and the dialect forms below apply to SQL
        // alone.
        if (!sql) return v ? "Sim" : "Não";
        if (!v && p.Has(afBooleanFalseNull)) return "null";
        if (IsPg(dialect)) return v ? "'true'" : "'false'";
        return v ? "1" : "0";
    } else if constexpr (std::is_same_v<T, TDateTime>) {
        // A zero date-time counts as no value and gives the bare word null, unquoted, in display
        // text as well.
        if (v.IsZero()) return "null";
        const TDateTimeParts t = DecodeDateTime(v);
        return sql ? "'" + DateSQL(t) + " " + TimeText(t) + "'" : DateDisplay(t) + " " + TimeText(t);
    } else if constexpr (std::is_same_v<T, TDate>) {
        const TDateTimeParts t = DecodeDateTime(v);
        return sql ? "'" + DateSQL(t) + "'" : DateDisplay(t);
    } else if constexpr (std::is_same_v<T, TTime>) {
        return Quoted(TimeText(DecodeDateTime(v)), mode);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Currency>) {
        return FloatText(p, AsDouble(v), mode);
    } else if constexpr (std::is_same_v<T, TBytes>) {
        std::string bytes = v.Data;
        // The limit counts raw bytes and is applied before the hex form doubles the length. A
        // maximum of 0 means no limit.
        if (const int max = TamanhoMaximo(p); max > 0 && bytes.size() > static_cast<std::size_t>(max))
            bytes.resize(max);
        if (!sql) return bytes;
        if (bytes.empty() && p.Has(afVazioNull)) return "null";
        return LiteralBytes(bytes, dialect);
    } else {
        std::string text;
        if constexpr (std::is_same_v<T, std::string>) {
            text = v;
        } else if constexpr (std::is_same_v<T, TBlob>) {
            text = v.FBase64String;
        }
        // Cutting comes before quoting, so doubled quotes don't count towards the limit and the
        // cut can't split an escape or lose the closing quote.
        if (const int max = TamanhoMaximo(p); max > 0) text = CopiaInicio(text, max);
        if (!sql) return text;
        // Tested after the cut and only for SQL; display text has already returned, so an empty
        // value shows as empty there.
        if (text.empty() && p.Has(afVazioNull)) return "null";
        return LiteralTexto(text, dialect);
    }
}

// Zero numbers, zero dates and empty strings count as empty. Booleans and the remaining types
// never do, so a Nullable<bool> holding false still keeps its value.
template <class T>
bool EmptyValue(const T& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        return v.empty();
    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
        return v == 0;
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Currency> || IsDateType<T>) {
        return AsDouble(v) == 0;
    } else {
        return false;
    }
}

}  // namespace

// Never returns normally: it raises a new exception that puts the property's name in front of the
// original message.
void SetValueFailed(const TPropertyInfo& p, const std::exception& e) {
    throw Exception("Erro no SetValue() da propriedade [" + p.Name + "]\r\n" + e.what());
}

// A quote is doubled in both dialects, so O'Neil becomes 'O''Neil'. A backslash is doubled for
// MySQL alone, which by default reads it as an escape character; doubling it for PostgreSQL would
// store two.
std::string LiteralTexto(std::string_view text, TDialect dialect) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        if (c == '\\' && dialect == TDialect::MySQL) out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

// Bytes 0A FF become X'0aff' for MySQL and '\x0aff' for PostgreSQL, two hex digits per byte.
std::string LiteralBytes(std::string_view bytes, TDialect dialect) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = dialect == TDialect::MySQL ? "X'" : "'\\x";
    out.reserve(out.size() + bytes.size() * 2 + 1);
    for (char c : bytes) {
        // char may be signed; without this cast a byte of 80 hex or above could become a negative
        // index into kHex.
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    out += '\'';
    return out;
}

// Rounds on decimal digits, half away from zero, instead of on the binary value. For 1234.565 with
// 2 decimals the digits are 123456500000000 and the exponent is 3, so 3 + 1 + 2 = 6 digits stay;
// the seventh is 5, which rounds 123456 up to 123457 and gives 1234.57.
std::string FormataDecimais(double value, int decimals, char separator) {
    if (!std::isfinite(value)) return FormatFloatGeneral(value, 15);
    // The value's first 15 significant digits, as the suite's programs see a double.
    char buf[64];
    // Scientific form with 14 decimals gives one digit before the point and 14 after it, 15 in
    // all. The sign is dropped here and put back at the end.
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    std::string mantissa;
    int exponent = 0;
    for (char* c = buf; c < end; ++c) {
        if (*c >= '0' && *c <= '9') mantissa += *c;
        if (*c == 'e') {
            // std::from_chars accepts a minus sign but not a plus, so a plus is stepped over
            // first.
            std::from_chars(c + 1 + (c[1] == '+'), end, exponent);
            break;
        }
    }
    // digits[i] has weight 10^(exponent - i); keep those down to 10^-decimals.
    long long keep = exponent + 1 + decimals;
    std::string digits = mantissa;
    // The value lies wholly below the rounding digit: 0.0009 with 2 decimals gives -4 + 1 + 2 =
    // -1. It becomes a plain zero. With keep at exactly 0 the first digit still decides, so 0.005
    // rounds to 0.01.
    if (keep < 0) {
        digits = "0";
        keep = 0;
    }
    // Must be read before the resize below, which cuts off the digit that decides the rounding.
    bool roundUp = keep < static_cast<long long>(digits.size()) && digits[keep] >= '5';
    if (keep < static_cast<long long>(digits.size())) digits.resize(keep);
    while (static_cast<long long>(digits.size()) < keep) digits += '0';
    if (roundUp) {
        long long i = static_cast<long long>(digits.size()) - 1;
        // Carries through trailing nines. For 9.999 with 2 decimals, 999 turns into 000 and a
        // leading 1 is inserted, giving 1000 and so 10.00.
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');
        }
    }
    // Split into integer and fractional parts.
    while (static_cast<long long>(digits.size()) < decimals + 1) digits.insert(digits.begin(), '0');
    // The padding above guarantees at least one digit more than the decimals, so this length can't
    // go below 1 and the integer part is never empty.
    std::string integer = digits.substr(0, digits.size() - decimals);
    std::string fraction = digits.substr(digits.size() - decimals);
    const std::size_t firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
    // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives 0.00, not
    // -0.00.
    const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += integer;
    if (decimals > 0) {
        out += separator;
        out += fraction;
    }
    return out;
}

double ParaMoeda(double value) {
    if (!std::isfinite(value)) return value;
    // The product in extended precision, rounded to nearest (ties to even) as the FPU does.
    return static_cast<double>(std::nearbyintl(static_cast<long double>(value) * 10000.0L) / 10000.0L);
}

// A property without FCampo uses its own name as the column. Names are lowercased in both cases,
// so comparisons against the result must use lowercase too.
std::string ColunaDe(const TPropertyInfo& p, TDialect dialect) {
    if (!p.FCampo) return LowerCaseAscii(p.Name);
    return LowerCaseAscii(IsPg(dialect) ? p.FCampo->NamePg : p.FCampo->NameMy);
}

std::string AliasTabelaDe(const TPropertyInfo& p, TDialect dialect) {
    if (!p.FCampo) return {};
    return LowerCaseAscii(IsPg(dialect) ? p.FCampo->AliasPg : p.FCampo->AliasMy);
}

// The prefix appears only when it is requested and the property has an alias, so a column without
// one never gets a stray dot.
std::string ColunaQualificada(const TPropertyInfo& p, TDialect dialect, bool withAlias) {
    const std::string alias = withAlias ? AliasTabelaDe(p, dialect) : std::string();
    return alias.empty() ? ColunaDe(p, dialect) : alias + "." + ColunaDe(p, dialect);
}

// 0 stands for no limit, and is also the answer when the property has no column or format data.
int TamanhoMaximo(const TPropertyInfo& p) {
    return p.FCampo && p.FFormatField ? p.FFormatField->MaxSize : 0;
}
// 0 makes FloatText() use the general format instead of a fixed number of decimals.
int Precisao(const TPropertyInfo& p) {
    return p.FCampo && p.FFormatField ? p.FFormatField->Precision : 0;
}

bool PropriedadeVazia(const TPropertyInfo& p, const TqvEntidade& entity) {
    // Visit() serves reading and writing and so takes a mutable address. The const is cast away
    // just for the call, and the lambda takes the member as const.
    return Visit(p, const_cast<void*>(p.Address(entity)), [](const auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (IsNullableT<T>::value) {
            // A nullable holding 0 or an empty string counts as empty, just like one with no
            // value.
            return !member.HasValue() || EmptyValue(member.GetValueOrDefault());
        } else if constexpr (std::is_same_v<T, TPropertyInfo>) {
            return false;
        } else {
            return EmptyValue(member);
        }
    });
}

std::string ValorTexto(const TPropertyInfo& p, const TqvEntidade& entity, TDialect dialect, TModoValor mode) {
    // This makes a nullable integer that holds 0 come out as null without any flag on the
    // property. Plain members skip the test and rely on their flags in PlainText().
    if (p.IsNullable && PropriedadeVazia(p, entity)) return "null";
    return Visit(p, const_cast<void*>(p.Address(entity)), [&](const auto& member) -> std::string {
        using T = std::decay_t<decltype(member)>;
        if constexpr (IsNullableT<T>::value) {
            return PlainText(p, member.GetValueOrDefault(), dialect, mode);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                             std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                             std::is_same_v<T, Currency> || IsDateType<T> || std::is_same_v<T, std::string> ||
                             std::is_same_v<T, TBytes> || std::is_same_v<T, TBlob>) {
            return PlainText(p, member, dialect, mode);
        } else {
            // Entities and lists have no text of their own: they go as empty text, so the
            // statement stays well formed.
            return PlainText(p, std::string(), dialect, mode);
        }
    });
}

// Works out the plan and loads in one step. The plan doesn't depend on the row, so a caller
// reading many rows can get it once and call Carrega() directly.
void CarregaDoCampo(const TPropertyInfo& p, TqvEntidade& entity, const db::TField& field, TDialect dialect) {
    Carrega(PlanoDeCarga(p, field.DataType(), dialect), p, entity, field, dialect);
}

TCarga PlanoDeCarga(const TPropertyInfo& p, db::TFieldType type, TDialect dialect) {
    using db::TFieldType;
    // These properties need handling that exists only in CarregaGeral(): clearing a nullable on
    // NULL, or reading the raw bytes of the field.
    if (p.IsNullable || p.Has(afFotoBytea) || (IsPg(dialect) && p.Has(afPfxPg))) return TCarga::Geral;
    switch (p.Kind) {
        case TTipoValor::Integer:
        case TTipoValor::Int64:
            return type == TFieldType::Integer || type == TFieldType::LargeInt ? TCarga::Inteiro
                                                                               : TCarga::Geral;
        case TTipoValor::Double:
        case TTipoValor::Currency:
        case TTipoValor::DateTime:
        case TTipoValor::Date:
        case TTipoValor::Time:
            // Text, bytes and unknown fields take the general route, which checks for blank text
            // before it reads a number. Other field types are read directly as a double.
            return type == TFieldType::Text || type == TFieldType::Bytes || type == TFieldType::Unknown
                       ? TCarga::Geral
                       : TCarga::Decimal;
        case TTipoValor::String:
            return type == TFieldType::Text ? TCarga::Texto : TCarga::Geral;
        case TTipoValor::Boolean:
            return type == TFieldType::Boolean ? TCarga::Logico : TCarga::Geral;
        default:
            return TCarga::Geral;
    }
}

namespace {

// The rules as written: from the field's text, for every pairing of property and field.
void CarregaGeral(const TPropertyInfo& p, TqvEntidade& entity, const db::TField& field, TDialect dialect) {
    void* address = p.Address(entity);
    // Both flags replace the normal string copy, so they return before Visit(). afFotoBytea is
    // tested first and wins if both are set; afPfxPg counts on PostgreSQL only.
    if (p.Kind == TTipoValor::String && !p.IsNullable) {
        if (p.Has(afFotoBytea)) {
            *static_cast<std::string*>(address) = ImagemCampoBase64(field);
            return;
        }
        if (IsPg(dialect) && p.Has(afPfxPg)) {
            *static_cast<std::string*>(address) = field.AsBytes();
            return;
        }
    }
    Visit(p, address, [&](auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (IsNullableT<T>::value) {
            using B = typename BaseOf<T>::Type;
            // NULL resets a nullable member, whereas the plain numbers and dates below keep what
            // they had.
            if (field.IsNull()) {
                member = T();
            } else if constexpr (std::is_same_v<B, int32_t>) {
                member = field.AsInteger();
            } else if constexpr (std::is_same_v<B, int64_t>) {
                member = field.AsLargeInt();
            } else if constexpr (std::is_same_v<B, std::string>) {
                member = field.AsString();
            } else if constexpr (std::is_same_v<B, bool>) {
                member = field.AsBoolean();
            } else if constexpr (std::is_same_v<B, double>) {
                member = field.AsFloat();
            } else if constexpr (std::is_same_v<B, Currency>) {
                member = Currency(field.AsFloat());
            } else if constexpr (IsDateType<B>) {
                // Date and time columns carry their value; only text goes through the date-text
                // parser, which cannot read a time of day alone.
                const db::TFieldType type = field.DataType();
                const bool temporal = type == db::TFieldType::Date || type == db::TFieldType::Time ||
                                      type == db::TFieldType::DateTime;
                member = B((temporal ? field.AsDateTime() : ParseDataTexto(field.AsString())).Value);
            }
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
            const std::string text = field.AsString();
            // Blank text, as from a NULL field, leaves the member unchanged. Other text that isn't
            // a valid number is stored as the default, 0.
            if (!Trim(text).empty()) member = IntOrDefault<T>(text, 0);
        } else if constexpr (std::is_same_v<T, bool>) {
            const std::string text = field.AsString();
            // Everything except empty text, 0 and FALSE counts as true, and NULL, having empty
            // text, loads as false.
            member = !(text.empty() || text == "0" || SameText(text, "FALSE"));
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Currency> || IsDateType<T>) {
            if (!Trim(field.AsString()).empty()) member = T(field.AsFloat());
        } else if constexpr (std::is_same_v<T, TBytes>) {
            if (!field.IsNull()) member.Data = field.AsBytes();
        } else if constexpr (std::is_same_v<T, std::string>) {
            // Kept exactly as stored: what is loaded and saved back must not change.
            member = field.AsString();
        }
    });
}

// T must be the member's real type, because the address carries none; the switch on p.Kind in
// Carrega() selects it.
template <class T>
void SetFloating(void* address, double value) {
    *static_cast<T*>(address) = T(value);
}

}  // namespace

// The plan must come from PlanoDeCarga() for this same property, field type and dialect: the
// branches cast the member by plan and Kind without checking again.
void Carrega(TCarga plano, const TPropertyInfo& p, TqvEntidade& entity, const db::TField& field,
             TDialect dialect) {
    switch (plano) {
        case TCarga::Geral:
            CarregaGeral(p, entity, field, dialect);
            return;
        case TCarga::Inteiro: {
            // A NULL field has empty text: nothing is set. A value out of range reads as 0, as
            // its text would.
            if (field.IsNull()) return;
            const int64_t value = field.AsLargeInt();
            if (p.Kind == TTipoValor::Int64) {
                p.Ref<int64_t>(entity) = value;
            } else {
                // The value is narrowed and compared with the original to detect loss:
                // 3,000,000,000 doesn't survive the trip through 32 bits, so 0 is stored.
                p.Ref<int32_t>(entity) =
                    static_cast<int32_t>(value) == value ? static_cast<int32_t>(value) : 0;
            }
            return;
        }
        case TCarga::Decimal: {
            // NULL leaves the member as it was, matching the general route for plain numbers and
            // dates.
            if (field.IsNull()) return;
            void* address = p.Address(entity);
            const double value = field.AsFloat();
            switch (p.Kind) {
                case TTipoValor::Double:
                    SetFloating<double>(address, value);
                    break;
                case TTipoValor::Currency:
                    SetFloating<Currency>(address, value);
                    break;
                case TTipoValor::DateTime:
                    SetFloating<TDateTime>(address, value);
                    break;
                case TTipoValor::Date:
                    SetFloating<TDate>(address, value);
                    break;
                // PlanoDeCarga() gives this plan to five kinds, four of them handled above, so
                // what remains here is Time.
                default:
                    SetFloating<TTime>(address, value);
                    break;
            }
            return;
        }
        case TCarga::Texto: {
            std::string& member = p.Ref<std::string>(entity);
            // Unlike the numeric plans, NULL overwrites the member, so no text from an earlier row
            // stays behind when an entity is reused.
            if (field.IsNull()) {
                member.clear();
            } else {
                member.assign(field.RawText());
            }
            return;
        }
        case TCarga::Logico:
            // NULL is tested first and loads as false, replacing any earlier value.
            p.Ref<bool>(entity) = !field.IsNull() && field.AsBoolean();
            return;
    }
}

// A nullable without a value gives an explicit null, while entity members and lists give a default
// TValue that carries no content.
TValue ValorSolto(const TPropertyInfo& p, const TqvEntidade& entity) {
    return Visit(p, const_cast<void*>(p.Address(entity)), [](const auto& member) -> TValue {
        using T = std::decay_t<decltype(member)>;
        if constexpr (IsNullableT<T>::value) {
            if (!member.HasValue()) return TValue::Null();
            return Loose(member.GetValueOrDefault());
        } else if constexpr (std::is_same_v<T, TPropertyInfo>) {
            return TValue();
        } else {
            return Loose(member);
        }
    });
}

// Stores the value first, then turns it into NULL where a rule asks for it. The rules read the
// field back, so they judge what the field holds after its own conversion, and they must stay
// behind the first SetValue().
void GravaNoCampo(const TPropertyInfo& p, const TqvEntidade& entity, db::TField& field, TDialect dialect) {
    const TValue value = ValorSolto(p, entity);
    if (value.Kind() == TValueKind::Double && !std::isfinite(value.As<double>())) {
        field.SetNull();  // as in statements: no number to store
    } else {
        field.SetValue(value);
    }
    if (p.Has(afVazioNull) && field.AsString().empty()) field.SetNull();
    if (p.Has(afDoubleZeroNull) && field.AsString() == "0") field.SetNull();
    // The NULL test comes before the integer is read, since a rule above may already have cleared
    // the field.
    if (p.Has(IsPg(dialect) ? afFKPg : afFKMy) && !field.IsNull() && field.AsInteger() == 0) field.SetNull();
    if (field.DataType() == db::TFieldType::DateTime && !field.IsNull() && field.AsFloat() == 0)
        field.SetNull();
    // Plain booleans are written again from the member, overriding whatever the rules above left.
    // False becomes NULL only with afBooleanFalseNull.
    if (p.Kind == TTipoValor::Boolean && !p.IsNullable) {
        const bool value = p.Ref<bool>(entity);
        if (value) {
            field.SetValue(true);
        } else if (p.Has(afBooleanFalseNull)) {
            field.SetNull();
        } else {
            field.SetValue(false);
        }
    }
    // Zero in a date or time column is stored as NULL, whatever the property's kind. It runs last,
    // so it sees the final content.
    if ((field.DataType() == db::TFieldType::Date || field.DataType() == db::TFieldType::Time) &&
        !field.IsNull() && field.AsFloat() == 0)
        field.SetNull();
}

// Converts a loose value into the member and wraps any standard exception with the property's
// name. Empty input is treated by type: nullables are reset, integers keep their value, and
// doubles, Currency and dates become 0. Entity and list members have no branch and stay unchanged.
void DefineValorSolto(const TPropertyInfo& p, TqvEntidade& entity, const TValue& value) {
    try {
        // A blob is filled through its own ToStringBytes(), not by assignment, so it is handled
        // before Visit().
        if (p.Kind == TTipoValor::Blob) {
            p.Ref<TBlob>(entity).ToStringBytes(value.IsNullOrEmpty() ? std::string() : value.ToString());
            return;
        }
        Visit(p, p.Address(entity), [&](auto& member) {
            using T = std::decay_t<decltype(member)>;
            if constexpr (IsNullableT<T>::value) {
                using B = typename BaseOf<T>::Type;
                if (value.IsNullOrEmpty()) {
                    member = T();
                } else if constexpr (IsDateType<B>) {
                    member = B(ParseDataTexto(value.ToString()).Value);
                } else {
                    // Store() knows plain types only, so the value is converted into a temporary
                    // first. If the conversion raises, the nullable keeps its old content.
                    B plain{};
                    Store(plain, value);
                    member = plain;
                }
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                // Empty text means nothing to set, so the member keeps its current value.
                if (!value.ToString().empty()) Store(member, value);
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                Store(member, value);
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Currency> || IsDateType<T>) {
                if (value.IsNullOrEmpty() || value.ToString().empty()) {
                    member = T(0.0);
                } else if constexpr (IsDateType<T>) {
                    member = T(ParseDataTexto(value.ToString()).Value);
                } else {
                    Store(member, value);
                }
            } else if constexpr (std::is_same_v<T, TBytes>) {
                // A value that holds bytes is taken as it is; any other kind contributes the
                // characters of its text form.
                member.Data =
                    value.Kind() == TValueKind::Bytes ? value.template As<TBytes>().Data : value.ToString();
            }
        });
    } catch (const std::exception& e) {
        SetValueFailed(p, e);
    }
}

// The member type is taken from `from` and used for both addresses, so `to` must describe a member
// of exactly the same type, including its Nullable<> wrapper. Nothing here checks that.
void CopiaMembro(const TPropertyInfo& from, const TqvEntidade& source, const TPropertyInfo& to,
                 TqvEntidade& dest) {
    void* target = to.Address(dest);
    // Entities and entity lists can't be copied through Visit(), which doesn't know their type, so
    // the property's Child does the assignment.
    if (from.Kind == TTipoValor::Object || from.Kind == TTipoValor::ListObject) {
        from.Child.Assign(target, from.Address(source));
        return;
    }
    Visit(from, const_cast<void*>(from.Address(source)), [&](const auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (!std::is_same_v<T, TPropertyInfo>) *static_cast<T*>(target) = member;
    });
}

// Date kinds are included because their value is also a floating-point number, the one AsDouble()
// reads.
bool IsFloating(TTipoValor kind) {
    return kind == TTipoValor::Double || kind == TTipoValor::Currency || IsDateKind(kind);
}
bool IsDateKind(TTipoValor kind) {
    return kind == TTipoValor::DateTime || kind == TTipoValor::Date || kind == TTipoValor::Time;
}

}  // namespace quelvo::orm

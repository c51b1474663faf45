#include "orm/DTO.CampoValor.h"

#include <cmath>

#include "orm/qvValorPropriedade.h"
#include "platform/Text.h"

namespace quelvo::orm {
namespace {

TDialect DialectOf(bool isPg) {
    return isPg ? TDialect::PostgreSQL : TDialect::MySQL;
}

std::string FixedDate(TDateTime value, bool withDate, bool withTime) {
    const TDateTimeParts t = DecodeDateTime(value);
    char buf[32];
    if (withDate && withTime) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                      t.Minute, t.Second);
    } else if (withDate) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    } else {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    }
    return std::string("'") + buf + "'";
}

}  // namespace

TCampoValor::TCampoValor(const std::string& aNome, TCVType aTipo, TCVWhere aTipoWhere)
    : Nome(LowerCaseAscii(aNome)), Tipo(aTipo), TipoWhere(aTipoWhere) {}

std::string TCampoValor::ValueText(bool IsPG, const TPropertyInfo& p, bool quoted) const {
    const TDialect dialect = DialectOf(IsPG);
    switch (Tipo) {
        case TCVTInteger:
            if (AsInteger == 0 && p.Has(IsPG ? afFKPg : afFKMy)) return "null";
            return std::to_string(AsInteger);
        case TCVTFloat: {
            if (!std::isfinite(AsFloat)) return "null";  // as a property holding it is written
            if (AsFloat == 0 && p.Has(afDoubleZeroNull)) return "null";
            const int precision = Precisao(p);
            return precision == 0 ? FormatFloatGeneral(AsFloat, 16)
                                  : FormataDecimais(AsFloat, precision, '.');
        }
        case TCVTDate:
            return AsDate.IsZero() ? "null" : FixedDate(AsDate, true, false);
        case TCVTDateTime:
            return AsDateTime.IsZero() ? "null" : FixedDate(AsDateTime, true, true);
        case TCVTTime:
            return AsTime.IsZero() ? "null" : FixedDate(AsTime, false, true);
        case TCVTBoolean:
            if (!AsBoolean && p.Has(afBooleanFalseNull)) return "null";
            if (IsPG) return AsBoolean ? "true" : "false";
            return AsBoolean ? "1" : "0";
        case TCVTString: {
            if (AsString.empty() && p.Has(afVazioNull)) return "null";
            const int max = TamanhoMaximo(p);
            const std::string text = max > 0 ? CopiaInicio(AsString, max) : AsString;
            return quoted ? LiteralTexto(text, dialect) : text;
        }
        case TCVTArrayString: {
            std::string out = "(";
            for (std::size_t i = 0; i < AsArrayString.size(); ++i)
                out += (i ? ", " : "") + LiteralTexto(AsArrayString[i], dialect);
            return out + ")";
        }
        case TCVTArrayInteger: {
            std::string out = "(";
            for (std::size_t i = 0; i < AsArrayInteger.size(); ++i)
                out += (i ? ", " : "") + std::to_string(AsArrayInteger[i]);
            return out + ")";
        }
        case TCVTNull:
            break;
    }
    return "null";
}

std::string TCampoValor::GetWhere(bool IsPG, const TPropertyInfo& p, bool AliasTable) const {
    const TDialect dialect = DialectOf(IsPG);
    const std::string c = ColunaQualificada(p, dialect, AliasTable);
    auto v = [&] { return ValueText(IsPG, p, true); };
    auto w = [&] { return ValueText(IsPG, p, false); };
    auto Q = [&](const std::string& x) { return LiteralTexto(x, dialect); };
    const std::string like = IsPG ? " ilike " : " like ";
    switch (TipoWhere) {
        case twIgual:
            return c + " = " + v();
        case twDiferente:
            return c + " <> " + v();
        case twMenor:
            return c + " < " + v();
        case twMaior:
            return c + " > " + v();
        case twMenorIgual:
            return c + " <= " + v();
        case twMaiorIgual:
            return c + " >= " + v();
        case twLikeSemAcento:
            if (IsPG) return " remove_acento(" + c + ") ilike remove_acento(" + v() + ") ";
            return c + " like " + v();
        case twLikeAll:
            return c + like + Q("%" + w() + "%");
        case twLikeAllSemAcento:
            if (IsPG) return " remove_acento(" + c + ") ilike remove_acento(" + Q("%" + w() + "%") + ")";
            return c + " like " + Q("%" + w() + "%");
        case twLikeAllOnlyNumber:
        case twLikeEndOnlyNumber: {
            const std::string pattern = TipoWhere == twLikeAllOnlyNumber ? "%" + w() + "%" : w() + "%";
            if (IsPG)
                return "regexp_replace(" + c + ", " + Q("[^0-9]*") + ", " + Q("") + "," + Q("g") + ")" +
                       like + Q(pattern);
            // Three arguments replace every match in MySQL and MariaDB (a fourth is a start
            // position in MySQL, refused by MariaDB); with "*" MariaDB stops at the empty match
            // and leaves the text as it was.
            return "regexp_replace(" + c + ", " + Q("[^0-9]+") + ", " + Q("") + ")" + like + Q(pattern);
        }
        case twLikeEnd:
            return c + like + Q(w() + "%");
        case twIn:
            return c + " in " + v();
        case twNotIn:
            return c + " not in " + v();
        case twNull:
            return c + " is null";
        case twNotNull:
            return c + " is not null";
    }
    return c;
}

std::string TCampoValor::GetSetValues(bool IsPG, const TPropertyInfo& p, bool AliasTable) const {
    return ColunaQualificada(p, DialectOf(IsPG), AliasTable) + " = " + ValueText(IsPG, p, true);
}

namespace {

template <class V>
TCampoValor Novo(const std::string& aNome, TCVType tipo, TCVWhere aTipoWhere, V TCampoValor::*member,
                 V value) {
    TCampoValor c(aNome, tipo, aTipoWhere);
    c.*member = std::move(value);
    return c;
}

}  // namespace

TCampoValor NovoCampoValor(const std::string& aNome, const std::string& aValue, TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTString, aTipoWhere, &TCampoValor::AsString, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, const char* aValue, TCVWhere aTipoWhere) {
    return NovoCampoValor(aNome, std::string(aValue), aTipoWhere);
}
TCampoValor NovoCampoValor(const std::string& aNome, int32_t aValue, TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTInteger, aTipoWhere, &TCampoValor::AsInteger, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, double aValue, TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTFloat, aTipoWhere, &TCampoValor::AsFloat, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, TDate aValue, TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTDate, aTipoWhere, &TCampoValor::AsDate, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, TDateTime aValue, TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTDateTime, aTipoWhere, &TCampoValor::AsDateTime, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, bool aValue, TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTBoolean, aTipoWhere, &TCampoValor::AsBoolean, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, const std::vector<std::string>& aValue,
                           TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTArrayString, aTipoWhere, &TCampoValor::AsArrayString, aValue);
}
TCampoValor NovoCampoValor(const std::string& aNome, const std::vector<int32_t>& aValue,
                           TCVWhere aTipoWhere) {
    return Novo(aNome, TCVTArrayInteger, aTipoWhere, &TCampoValor::AsArrayInteger, aValue);
}
TCampoValor NovoCampoValorNulo(const std::string& aNome) {
    return TCampoValor(aNome, TCVTNull, twNull);
}
TCampoValor NovoCampoValorNaoNulo(const std::string& aNome) {
    return TCampoValor(aNome, TCVTNull, twNotNull);
}

}  // namespace quelvo::orm

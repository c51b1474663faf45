#pragma once
// A condition or assignment on one column, described as a value instead of SQL text: a column
// name, an operator and a typed value. The metadata reader resolves the name to a property; the
// value object turns itself into SQL for that property and dialect.

#include <cstdint>
#include <string>
#include <vector>

#include "orm/qvEntidade.h"
#include "platform/DateTime.h"

namespace quelvo::orm {

enum TCVType {
    TCVTInteger,
    TCVTFloat,
    TCVTDate,
    TCVTDateTime,
    TCVTTime,
    TCVTBoolean,
    TCVTString,
    TCVTArrayString,
    TCVTArrayInteger,
    TCVTNull
};

enum TCVWhere {
    twIgual,
    twDiferente,
    twMenor,
    twMaior,
    twMenorIgual,
    twMaiorIgual,
    twLikeSemAcento,
    twLikeAll,
    twLikeAllSemAcento,
    twLikeAllOnlyNumber,
    twLikeEndOnlyNumber,
    twLikeEnd,
    twIn,
    twNotIn,
    twNull,
    twNotNull
};

class TCampoValor {
public:
    // The name is stored lowercased; the value fields start at their defaults.
    TCampoValor(const std::string& aNome, TCVType aTipo, TCVWhere aTipoWhere);

    std::string Nome;
    TCVType Tipo;
    TCVWhere TipoWhere;
    std::string AsString;
    int32_t AsInteger = 0;
    TDate AsDate;
    bool AsBoolean = false;
    TTime AsTime;
    TDateTime AsDateTime;
    double AsFloat = 0;
    std::vector<std::string> AsArrayString;
    std::vector<int32_t> AsArrayInteger;

    // The condition for property `prpRtti` (column qualified with its table alias when
    // `AliasTable`). Text values are written as proper literals of the dialect.
    std::string GetWhere(bool IsPG, const TPropertyInfo& prpRtti, bool AliasTable) const;
    // The assignment: column, " = ", the value in quoted form.
    std::string GetSetValues(bool IsPG, const TPropertyInfo& prpRtti, bool AliasTable) const;

    // The value text, between quotes where the type has them (quoted) or bare (plain).
    std::string ValueText(bool IsPG, const TPropertyInfo& prpRtti, bool quoted) const;
};

TCampoValor NovoCampoValor(const std::string& aNome, const std::string& aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, const char* aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, int32_t aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, double aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, TDate aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, TDateTime aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, bool aValue, TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, const std::vector<std::string>& aValue,
                           TCVWhere aTipoWhere);
TCampoValor NovoCampoValor(const std::string& aNome, const std::vector<int32_t>& aValue, TCVWhere aTipoWhere);
// "is null" and "is not null".
TCampoValor NovoCampoValorNulo(const std::string& aNome);
TCampoValor NovoCampoValorNaoNulo(const std::string& aNome);

}  // namespace quelvo::orm

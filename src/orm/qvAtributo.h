#pragma once
// Mapping attributes: how an entity class and its properties name tables, columns, keys and
// joins in PostgreSQL (suffix Pg) and MySQL (suffix My). They are passive records; the metadata
// reader, the value conversion and the SQL builder give them their effect.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace quelvo::orm {

// ---------------------------------------------------------------- class attributes

struct Tabela {
    Tabela(std::string aNamePg, std::string aNameMY, std::string aAlias)
        : NamePg(std::move(aNamePg)), NameMy(std::move(aNameMY)), Alias(std::move(aAlias)) {}
    std::string NamePg, NameMy, Alias;
};

struct RelacionamentoPg {
    explicit RelacionamentoPg(std::string aJoin) : Join(std::move(aJoin)) {}
    std::string Join;
};

struct RelacionamentoMy {
    explicit RelacionamentoMy(std::string aJoin) : Join(std::move(aJoin)) {}
    std::string Join;
};

// ------------------------------------------------------------- property attributes

struct Campo {
    // An empty MySQL alias takes the PostgreSQL one.
    explicit Campo(std::string aNamePg, std::string aNameMY = {}, std::string aAliasPg = {},
                   std::string aAliasMy = {})
        : NamePg(std::move(aNamePg)),
          NameMy(std::move(aNameMY)),
          AliasPg(std::move(aAliasPg)),
          AliasMy(aAliasMy.empty() ? AliasPg : std::move(aAliasMy)) {}
    std::string NamePg, NameMy, AliasPg, AliasMy;
};

struct AliasCampo {
    explicit AliasCampo(std::string aAlias) : Alias(std::move(aAlias)) {}
    std::string Alias;
};

struct FormatField {
    FormatField(int aSize, int aPrecision) : MaxSize(aSize), Precision(aPrecision) {}
    explicit FormatField(std::string aMask) : Mask(std::move(aMask)) {}
    // The range form: the first element is the minimum size, the last the maximum.
    FormatField(std::initializer_list<int> aRange)
        : MinSize(aRange.size() ? *aRange.begin() : 0), MaxSize(aRange.size() ? *(aRange.end() - 1) : 0) {}

    // (MaxSize - Precision) zeros, a point, Precision zeros.
    std::string GetNumericMask() const;

    int MinSize = 0;
    int MaxSize = 0;
    int Precision = 0;
    std::string Mask;
};

// Attributes without arguments are flags on the property.
enum TAtributoFlag : uint32_t {
    afVazioNull = 1u << 0,
    afDoubleZeroNull = 1u << 1,
    afBooleanFalseNull = 1u << 2,
    afCampoJoinPg = 1u << 3,
    afCampoJoinMy = 1u << 4,
    afPKPg = 1u << 5,
    afPKMy = 1u << 6,
    afFKPg = 1u << 7,
    afFKMy = 1u << 8,
    afIgnorePg = 1u << 9,
    afIgnoreMy = 1u << 10,
    afAutoIncPG = 1u << 11,
    afAutoIncMy = 1u << 12,
    afFotoBytea = 1u << 13,
    afPfxPg = 1u << 14,
};

#define QV_FLAG_ATTRIBUTE(Name)                    \
    struct Name {                                  \
        static constexpr uint32_t Flag = af##Name; \
    }
QV_FLAG_ATTRIBUTE(VazioNull);
QV_FLAG_ATTRIBUTE(DoubleZeroNull);
QV_FLAG_ATTRIBUTE(BooleanFalseNull);
QV_FLAG_ATTRIBUTE(CampoJoinPg);
QV_FLAG_ATTRIBUTE(CampoJoinMy);
QV_FLAG_ATTRIBUTE(PKPg);
QV_FLAG_ATTRIBUTE(PKMy);
QV_FLAG_ATTRIBUTE(FKPg);
QV_FLAG_ATTRIBUTE(FKMy);
QV_FLAG_ATTRIBUTE(IgnorePg);
QV_FLAG_ATTRIBUTE(IgnoreMy);
QV_FLAG_ATTRIBUTE(AutoIncPG);
QV_FLAG_ATTRIBUTE(AutoIncMy);
QV_FLAG_ATTRIBUTE(FotoBytea);
QV_FLAG_ATTRIBUTE(PfxPg);
#undef QV_FLAG_ATTRIBUTE

}  // namespace quelvo::orm

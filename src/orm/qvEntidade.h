#pragma once
// The entity base and the way an entity declares its mapping. C++ has no reflection, so every
// entity lists, once, its class attributes and its properties in order, one line per property:
//
//   const TEntityInfo& TPrograma::Info() {
//       static const TEntityInfo info = TEntityInfo::Of<TPrograma>("TPrograma", {Tabela("programas", "",
//       "p")}, {
//           Prop("Codprogramas", &TPrograma::Codprogramas, Campo("codprogramas"), PKPg()),
//           Prop("Nomeprograma", &TPrograma::Nomeprograma, Campo("nomeprograma"), FormatField(100, 0)),
//       });
//       return info;
//   }
//
// The value kind of each property comes from its member's C++ type.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "orm/qvAtributo.h"
#include "orm/qvBlob.h"
#include "orm/qvNullable.h"
#include "platform/DateTime.h"
#include "platform/Value.h"

namespace quelvo {
class IClock;
}

namespace quelvo::orm {

class TqvEntidade;
class TEntityInfo;

// The value kinds the framework tells apart.
enum class TTipoValor {
    Integer,
    Int64,
    Boolean,
    Double,
    Currency,
    DateTime,
    Date,
    Time,
    String,
    Bytes,
    Blob,
    Object,
    ListObject,
    ListString,
    ListInteger,
    ListDouble,
};

bool IsFloating(TTipoValor kind);  // double, currency and the three date kinds
bool IsDateKind(TTipoValor kind);  // date-time, date, time

// What kind a member type is; a Nullable<T> is its base kind with IsNullable set.
template <class M>
struct TKindOf;
#define QV_KIND(Type, KindValue)                                  \
    template <>                                                   \
    struct TKindOf<Type> {                                        \
        static constexpr TTipoValor Kind = TTipoValor::KindValue; \
        static constexpr bool IsNullable = false;                 \
    }
QV_KIND(int32_t, Integer);
QV_KIND(int64_t, Int64);
QV_KIND(bool, Boolean);
QV_KIND(double, Double);
QV_KIND(Currency, Currency);
QV_KIND(TDateTime, DateTime);
QV_KIND(TDate, Date);
QV_KIND(TTime, Time);
QV_KIND(std::string, String);
QV_KIND(TBytes, Bytes);
QV_KIND(TBlob, Blob);
QV_KIND(std::vector<std::string>, ListString);
QV_KIND(std::vector<int32_t>, ListInteger);
QV_KIND(std::vector<double>, ListDouble);
#undef QV_KIND
template <class B>
struct TKindOf<Nullable<B>> {
    static constexpr TTipoValor Kind = TKindOf<B>::Kind;
    static constexpr bool IsNullable = true;
};
// Owned objects are shared between copies (a copy of an entity does not duplicate them).
template <class C>
struct TKindOf<std::shared_ptr<C>> {
    static constexpr TTipoValor Kind = TTipoValor::Object;
    static constexpr bool IsNullable = false;
};
template <class C>
struct TKindOf<std::vector<std::shared_ptr<C>>> {
    static constexpr TTipoValor Kind = TTipoValor::ListObject;
    static constexpr bool IsNullable = false;
};

// Reaches one member of any entity of the declaring class.
class IMemberAccess {
public:
    virtual ~IMemberAccess() = default;
    virtual void* Address(TqvEntidade& entity) const = 0;
};

// Operations on a member that holds entities (an object, or a list of objects).
struct TChildOps {
    const TEntityInfo& (*Info)() = nullptr;
    std::size_t (*Size)(const void* member) = nullptr;  // lists: the count; objects: 0 or 1
    TqvEntidade* (*At)(void* member, std::size_t index) = nullptr;
    TqvEntidade* (*Append)(void* member) = nullptr;  // objects: creates the one object
    void (*Clear)(void* member) = nullptr;
    void (*Assign)(void* to, const void* from) = nullptr;  // shares the objects
};

class TPropertyInfo {
public:
    std::string Name;
    TTipoValor Kind = TTipoValor::String;
    bool IsNullable = false;
    bool Writable = true;
    uint32_t Flags = 0;
    std::optional<orm::Campo> FCampo;
    std::optional<orm::AliasCampo> FAliasCampo;
    std::optional<orm::FormatField> FFormatField;
    std::shared_ptr<const IMemberAccess> Access;
    TChildOps Child;

    bool Has(uint32_t flag) const { return (Flags & flag) != 0; }
    void* Address(TqvEntidade& e) const { return Access->Address(e); }
    const void* Address(const TqvEntidade& e) const { return Access->Address(const_cast<TqvEntidade&>(e)); }
    template <class M>
    M& Ref(TqvEntidade& e) const {
        return *static_cast<M*>(Address(e));
    }
    template <class M>
    const M& Ref(const TqvEntidade& e) const {
        return *static_cast<const M*>(Address(e));
    }
};

using TAtributoClasse = std::variant<Tabela, RelacionamentoPg, RelacionamentoMy>;

// The mapping of one entity class, built once per type.
class TEntityInfo {
public:
    std::string ClassName;
    std::optional<orm::Tabela> FTabela;
    std::optional<orm::RelacionamentoPg> FRelacionamentoPg;
    std::optional<orm::RelacionamentoMy> FRelacionamentoMy;
    std::vector<TPropertyInfo> Properties;
    std::function<std::unique_ptr<TqvEntidade>()> Create;

    template <class E>
    static TEntityInfo Of(std::string className, std::initializer_list<TAtributoClasse> classAttributes,
                          std::vector<TPropertyInfo> properties) {
        static_assert(std::is_base_of_v<TqvEntidade, E> && std::is_default_constructible_v<E>);
        TEntityInfo info;
        info.ClassName = std::move(className);
        for (const TAtributoClasse& a : classAttributes) {
            // The first attribute of each kind counts.
            if (auto* t = std::get_if<Tabela>(&a); t && !info.FTabela) info.FTabela = *t;
            if (auto* r = std::get_if<RelacionamentoPg>(&a); r && !info.FRelacionamentoPg)
                info.FRelacionamentoPg = *r;
            if (auto* r = std::get_if<RelacionamentoMy>(&a); r && !info.FRelacionamentoMy)
                info.FRelacionamentoMy = *r;
        }
        info.Properties = std::move(properties);
        info.Create = [] { return std::unique_ptr<TqvEntidade>(new E()); };
        return info;
    }
};

namespace detail {

template <class E, class M>
class TMemberAccess final : public IMemberAccess {
public:
    explicit TMemberAccess(M E::*member) : FMember(member) {}
    void* Address(TqvEntidade& entity) const override { return &(static_cast<E&>(entity).*FMember); }

private:
    M E::*FMember;
};

template <class C>
TChildOps ObjectOps() {
    TChildOps ops;
    ops.Info = &C::Info;
    ops.Size = [](const void* m) -> std::size_t {
        return *static_cast<const std::shared_ptr<C>*>(m) ? 1 : 0;
    };
    ops.At = [](void* m, std::size_t) -> TqvEntidade* { return static_cast<std::shared_ptr<C>*>(m)->get(); };
    ops.Append = [](void* m) -> TqvEntidade* {
        auto& p = *static_cast<std::shared_ptr<C>*>(m);
        p = std::make_shared<C>();
        return p.get();
    };
    ops.Clear = [](void* m) { static_cast<std::shared_ptr<C>*>(m)->reset(); };
    ops.Assign = [](void* to, const void* from) {
        *static_cast<std::shared_ptr<C>*>(to) = *static_cast<const std::shared_ptr<C>*>(from);
    };
    return ops;
}

template <class C>
TChildOps ListOps() {
    using L = std::vector<std::shared_ptr<C>>;
    TChildOps ops;
    ops.Info = &C::Info;
    ops.Size = [](const void* m) { return static_cast<const L*>(m)->size(); };
    ops.At = [](void* m, std::size_t i) -> TqvEntidade* { return (*static_cast<L*>(m))[i].get(); };
    ops.Append = [](void* m) -> TqvEntidade* {
        return static_cast<L*>(m)->emplace_back(std::make_shared<C>()).get();
    };
    ops.Clear = [](void* m) { static_cast<L*>(m)->clear(); };
    ops.Assign = [](void* to, const void* from) { *static_cast<L*>(to) = *static_cast<const L*>(from); };
    return ops;
}

template <class M>
struct TChildOf {
    static TChildOps Ops() { return {}; }
};
template <class C>
struct TChildOf<std::shared_ptr<C>> {
    static TChildOps Ops() { return ObjectOps<C>(); }
};
template <class C>
struct TChildOf<std::vector<std::shared_ptr<C>>> {
    static TChildOps Ops() { return ListOps<C>(); }
};

inline void Apply(TPropertyInfo& p, const Campo& a) {
    if (!p.FCampo) p.FCampo = a;
}
inline void Apply(TPropertyInfo& p, const AliasCampo& a) {
    if (!p.FAliasCampo) p.FAliasCampo = a;
}
inline void Apply(TPropertyInfo& p, const FormatField& a) {
    if (!p.FFormatField) p.FFormatField = a;
}
template <class A>
requires requires {
    A::Flag;
}
void Apply(TPropertyInfo& p, const A&) {
    p.Flags |= A::Flag;
}

}  // namespace detail

// One property: its name, the member that holds it and its attributes in declaration order.
template <class E, class M, class... A>
TPropertyInfo Prop(std::string name, M E::*member, const A&... attributes) {
    TPropertyInfo p;
    p.Name = std::move(name);
    p.Kind = TKindOf<M>::Kind;
    p.IsNullable = TKindOf<M>::IsNullable;
    p.Access = std::make_shared<detail::TMemberAccess<E, M>>(member);
    p.Child = detail::TChildOf<M>::Ops();
    (detail::Apply(p, attributes), ...);
    return p;
}

// Base of every entity record.
class TqvEntidade {
public:
    virtual ~TqvEntidade() = default;
    virtual const TEntityInfo& EntityInfo() const = 0;

    // The entity as one JSON object: writable properties in order, no blanks but ", " between
    // array elements.
    std::string ToJSON() const;
    // Fills the entity from a JSON object text; members are matched by name ignoring case.
    void Parse(std::string_view psJSON);
    std::string ToGzip() const;
    // Compressed text, or plain JSON when it does not decode; blank text changes nothing.
    void ParseGzip(std::string_view vGzip);
    // Writes ToJSON to Nome_dd_mm_yyyy-hh_nn.json in the program's folder (Windows-1252, CR LF)
    // and returns the file name without folder.
    std::string SaveToFile(const std::string& Nome) const;
    std::string SaveToFile(const std::string& Nome, const IClock& clock, const std::string& folder) const;
    // Reads a file with a UTF-8 or UTF-16 byte-order mark in that encoding, any other as
    // Windows-1252, and applies Parse.
    void LoadFromFile(const std::string& aFileName);

protected:
    TqvEntidade() = default;
    TqvEntidade(const TqvEntidade&) = default;
    TqvEntidade& operator=(const TqvEntidade&) = default;
};

// Writes a JSON text as SaveToFile does: Nome_dd_mm_yyyy-hh_nn.json in `folder`, Windows-1252,
// one line ended by CR LF; returns the file name without folder.
std::string GravaJsonArquivo(const std::string& json, const std::string& Nome, const IClock& clock,
                             const std::string& folder);

// The JSON text of a list of entities: "[" objects separated by ", " "]".
std::string ListToJSON(const std::vector<const TqvEntidade*>& items);

}  // namespace quelvo::orm

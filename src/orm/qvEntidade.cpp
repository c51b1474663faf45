/*
 * Turns entities into JSON text and fills them from it, driven by the property table each entity
 * returns from EntityInfo rather than by code per class. Writing walks that table and sends each
 * value to a TJsonWriter, while reading parses the text into an nlohmann document and looks up a
 * property for each member found. Both directions recurse through child entities and share
 * NomeJson, so names match on the way out and back. The compressed and file forms are layers over
 * ToJSON and Parse that change only the encoding or the storage.
 */
#include "orm/qvEntidade.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "orm/qvValorPropriedade.h"
#include "platform/Base64.h"
#include "platform/Exception.h"
#include "platform/Gzip.h"
#include "platform/Text.h"
#include "platform/json/JsonWriter.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"

namespace quelvo::orm {
namespace {

using TJson = nlohmann::ordered_json;

// The member name of a property: its result alias (with Campo), else its PostgreSQL column,
// lowercased; without Campo the property's name as declared.
std::string NomeJson(const TPropertyInfo& p) {
    if (p.FCampo && p.FAliasCampo) return LowerCaseAscii(p.FAliasCampo->Alias);
    if (p.FCampo) return LowerCaseAscii(p.FCampo->NamePg);
    return p.Name;
}

// Declared ahead because WriteProperty and WriteEntity call each other for nested entities.
void WriteEntity(json::TJsonWriter& w, const TqvEntidade& entity);

// A zero date becomes the quoted text "null", unlike the bare null that WriteProperty writes for a
// value without content. A date whose time part is zero is written without a time, so a timestamp
// at exactly midnight looks like a plain date.
void WriteDate(json::TJsonWriter& w, TDateTime value) {
    if (value.IsZero()) {
        w.String("null");
        return;
    }
    w.String(TimeOf(value).IsZero() ? FormatDateISO(value) : FormatDateTimeISO(value));
}

// JSON has no NaN or infinity: such a value is written as no value.
void WriteNumber(json::TJsonWriter& w, double value) {
    if (std::isfinite(value)) {
        w.Number(value);
    } else {
        w.Null();
    }
}

void WriteProperty(json::TJsonWriter& w, const TPropertyInfo& p, const TqvEntidade& entity) {
    switch (p.Kind) {
        case TTipoValor::Object: {
            // Child.At takes a mutable pointer because reading uses the same operations; the cast
            // only satisfies that signature, and nothing is changed here.
            void* member = const_cast<void*>(p.Address(entity));
            if (p.Child.Size(member) == 0) {
                w.Null();
            } else {
                WriteEntity(w, *p.Child.At(member, 0));
            }
            return;
        }
        case TTipoValor::ListObject: {
            void* member = const_cast<void*>(p.Address(entity));
            w.BeginArray();
            // Every element is dereferenced, so the list must hold no empty pointers; Child.Append
            // always adds a created entity.
            for (std::size_t i = 0; i < p.Child.Size(member); ++i) WriteEntity(w, *p.Child.At(member, i));
            w.EndArray();
            return;
        }
        case TTipoValor::ListString:
            w.BeginArray();
            for (const std::string& s : p.Ref<std::vector<std::string>>(entity)) w.String(s);
            w.EndArray();
            return;
        case TTipoValor::ListInteger:
            w.BeginArray();
            for (int32_t v : p.Ref<std::vector<int32_t>>(entity)) w.Integer(v);
            w.EndArray();
            return;
        case TTipoValor::ListDouble:
            w.BeginArray();
            for (double v : p.Ref<std::vector<double>>(entity)) WriteNumber(w, v);
            w.EndArray();
            return;
        case TTipoValor::Bytes:
            w.String(EncodeBase64(p.Ref<TBytes>(entity).Data));
            return;
        default:
            break;
    }
    // The kinds handled above have returned by now. What remains fits a single TValue, so one null
    // test serves all of them before the kind picks the JSON form.
    const TValue value = ValorSolto(p, entity);
    if (value.IsNull()) {
        w.Null();
        return;
    }
    switch (p.Kind) {
        case TTipoValor::Integer:
        case TTipoValor::Int64:
            w.Integer(value.ToLargeInt());
            break;
        case TTipoValor::Boolean:
            w.Boolean(value.As<bool>());
            break;
        case TTipoValor::Double:
        case TTipoValor::Currency:
            WriteNumber(w, value.ToDouble());
            break;
        case TTipoValor::DateTime:
        case TTipoValor::Date:
        case TTipoValor::Time:
            WriteDate(w, value.As<TDateTime>());
            break;
        default:
            w.String(value.ToString());
            break;
    }
}

// Properties that are not writable are left out here and skipped again by ReadEntity. Child
// entities are written in full at each place they appear, so an entity must not contain itself,
// directly or through its children, or the recursion would not end.
void WriteEntity(json::TJsonWriter& w, const TqvEntidade& entity) {
    w.BeginObject();
    for (const TPropertyInfo& p : entity.EntityInfo().Properties) {
        if (!p.Writable) continue;
        w.Key(NomeJson(p));
        WriteProperty(w, p, entity);
    }
    w.EndObject();
}

// Gives a scalar property a value by its JSON type alone, leaving the conversion to the property's
// kind to DefineValorSolto. An object or array becomes its JSON text.
TValue Loose(const TJson& v) {
    switch (v.type()) {
        case TJson::value_t::null:
            return TValue::Null();
        case TJson::value_t::boolean:
            return TValue(v.get<bool>());
        case TJson::value_t::number_integer:
            return TValue(v.get<int64_t>());
        // The parser reports integers without a minus sign as unsigned, so 5 arrives here and -5
        // in the case above; both end up as int64_t.
        case TJson::value_t::number_unsigned:
            return TValue(static_cast<int64_t>(v.get<uint64_t>()));
        case TJson::value_t::number_float:
            return TValue(v.get<double>());
        case TJson::value_t::string:
            return TValue(v.get<std::string>());
        default:
            return TValue(v.dump());
    }
}

void ReadEntity(TqvEntidade& entity, const TJson& object);

[[noreturn]] void NotConvertible(const TJson& value, const char* target) {
    throw EConvertError("Could not convert " + value.dump() + " to " + target);
}

// The list is emptied before the value is checked, so null leaves it empty and so does a value
// that is not an array. If an item fails to convert, the items before it remain.
template <class T, class Convert>
void ReadList(void* member, const TJson& value, Convert convert) {
    auto& list = *static_cast<std::vector<T>*>(member);
    list.clear();
    if (value.is_null()) return;
    if (!value.is_array()) NotConvertible(value, "a list");
    for (const TJson& item : value) list.push_back(convert(item));
}

// The members the loose-value rules do not cover, in the forms ToJSON writes them; null empties
// them.
void ReadStructured(const TPropertyInfo& p, void* member, const TJson& value) {
    switch (p.Kind) {
        case TTipoValor::Object:
            p.Child.Clear(member);
            if (value.is_null()) return;
            if (!value.is_object()) NotConvertible(value, "an object");
            // Append puts a new entity in the member instead of refilling the old one. Members
            // absent from the JSON therefore hold their defaults, and copies of the parent that
            // share the old child keep it unchanged.
            ReadEntity(*p.Child.Append(member), value);
            return;
        case TTipoValor::ListObject:
            p.Child.Clear(member);
            if (value.is_null()) return;
            if (!value.is_array()) NotConvertible(value, "a list");
            for (const TJson& item : value) {
                if (!item.is_object()) NotConvertible(item, "an object");
                ReadEntity(*p.Child.Append(member), item);
            }
            return;
        case TTipoValor::ListString:
            return ReadList<std::string>(member, value, [](const TJson& item) {
                return item.is_string() ? item.get<std::string>() : Loose(item).ToString();
            });
        case TTipoValor::ListInteger:
            return ReadList<int32_t>(member, value,
                                     [](const TJson& item) { return Loose(item).ToInteger(); });
        case TTipoValor::ListDouble:
            return ReadList<double>(member, value, [](const TJson& item) { return Loose(item).ToDouble(); });
        default: {  // bytes, as Base64 text
            auto& bytes = static_cast<TBytes*>(member)->Data;
            if (value.is_null()) {
                bytes.clear();
                return;
            }
            if (!value.is_string()) NotConvertible(value, "bytes");
            // Decoding goes to a separate variable first, so text that is not Base64 leaves the
            // current bytes in place.
            auto decoded = DecodeBase64(value.get<std::string>());
            if (!decoded) throw EConvertError("The text is not Base64: cannot set the bytes");
            bytes = std::move(*decoded);
        }
    }
}

void ReadProperty(const TPropertyInfo& p, TqvEntidade& entity, const TJson& value) {
    switch (p.Kind) {
        case TTipoValor::Object:
        case TTipoValor::ListObject:
        case TTipoValor::ListString:
        case TTipoValor::ListInteger:
        case TTipoValor::ListDouble:
        case TTipoValor::Bytes:
            try {
                // Errors from nested values are caught here and passed to SetValueFailed with the
                // property they belong to.
                ReadStructured(p, p.Address(entity), value);
            } catch (const std::exception& e) {
                SetValueFailed(p, e);
            }
            return;
        default:
            DefineValorSolto(p, entity, Loose(value));
    }
}

// Follows the order of the JSON members, not of the properties. Properties the object does not
// mention keep their values, and unknown names are ignored. Nothing is rolled back: if a member
// fails, those before it stay set.
void ReadEntity(TqvEntidade& entity, const TJson& object) {
    if (!object.is_object()) throw Exception("The input value is not a valid Object");
    const auto& properties = entity.EntityInfo().Properties;
    for (const auto& [name, value] : object.items()) {
        for (const TPropertyInfo& p : properties) {
            if (!p.Writable || !SameText(NomeJson(p), name)) continue;
            ReadProperty(p, entity, value);
            // Only the first writable property with a matching name takes the value, even if
            // another shares its alias or column.
            break;
        }
    }
}

}  // namespace

std::string TqvEntidade::ToJSON() const {
    json::TJsonWriter w(", ");
    WriteEntity(w, *this);
    return w.Take();
}

void TqvEntidade::Parse(std::string_view psJSON) {
    TJson document;
    try {
        // The whole text is parsed before the entity is touched, so malformed JSON changes
        // nothing. Only syntax errors are rewrapped here; those from ReadEntity pass through as
        // they are.
        document = TJson::parse(psJSON);
    } catch (const nlohmann::json::exception& e) {
        throw Exception(e.what());
    }
    ReadEntity(*this, document);
}

std::string TqvEntidade::ToGzip() const {
    return CompactaTexto(ToJSON());
}

void TqvEntidade::ParseGzip(std::string_view vGzip) {
    const std::string text = DescompactaTexto(vGzip);
    // Blank text has to be stopped here, since Parse would reject it as invalid JSON.
    if (!Trim(text).empty()) Parse(text);
}

std::string TqvEntidade::SaveToFile(const std::string& Nome) const {
    return SaveToFile(Nome, TSystemClock(), ProgramFolder());
}

std::string TqvEntidade::SaveToFile(const std::string& Nome, const IClock& clock,
                                    const std::string& folder) const {
    return GravaJsonArquivo(ToJSON(), Nome, clock, folder);
}

// The stamp goes down to the minute: day 5, month 3 at 14:07 gives "_05_03_", the year, then
// "-14_07.json". A second save under the same Nome within that minute replaces the first file.
std::string GravaJsonArquivo(const std::string& json, const std::string& Nome, const IClock& clock,
                             const std::string& folder) {
    const TDateTimeParts t = DecodeDateTime(clock.Now());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "_%02d_%02d_%04d-%02d_%02d.json", t.Day, t.Month, t.Year, t.Hour,
                  t.Minute);
    const std::string name = Nome + stamp;
    std::string path = folder;
    // "/data" and "/data/" lead to the same path, while an empty folder leaves the name relative
    // to the working directory.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Cannot create file \"" + path + "\"");
    out << Utf8ToWin1252(json) << "\r\n";
    // Closing flushes what is still buffered, so the stream has to be tested after it for a failed
    // final write to be noticed.
    out.close();
    if (!out) throw Exception("Cannot write file \"" + path + "\"");
    return name;
}

// The name is opened as given, so a name returned by SaveToFile needs its folder put in front.
// Files written by SaveToFile carry no mark and take the Windows-1252 branch, and their closing CR
// LF is whitespace to the parser.
void TqvEntidade::LoadFromFile(const std::string& aFileName) {
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) throw Exception("Cannot open file \"" + aFileName + "\"");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    std::string text;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = bytes.substr(3);
    } else if (bytes.starts_with("\xFF\xFE")) {
        // The mark is cut off before conversion, and the flag tells the byte order: false for
        // little-endian, true for big-endian.
        text = Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    } else if (bytes.starts_with("\xFE\xFF")) {
        text = Utf16ToUtf8(std::string_view(bytes).substr(2), true);
    } else {
        text = Win1252ToUtf8(bytes);
    }
    Parse(text);
}

// The entities are only borrowed for the call, and no pointer may be null.
std::string ListToJSON(const std::vector<const TqvEntidade*>& items) {
    json::TJsonWriter w(", ");
    w.BeginArray();
    for (const TqvEntidade* item : items) WriteEntity(w, *item);
    w.EndArray();
    return w.Take();
}

}  // namespace quelvo::orm

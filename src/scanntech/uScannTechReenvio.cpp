/*
 * Reads a list of resend requests into Items. The text form parses and passes on to the document
 * form, where Entries finds the array, at the top level or under "Items", and checks its elements
 * before any is converted.
 */
#include "scanntech/uScannTechReenvio.h"

#include <nlohmann/json.hpp>

#include "platform/Exception.h"
#include "scanntech/uScannTechJson.h"

namespace quelvo::uScannTechReenvio {
namespace {

using namespace uScannTechJson;

const TJson* Entries(const TJson& document) {
    if (document.is_array()) {
        CheckObjectArray(document, "Items");
        return &document;
    }
    if (document.is_null()) return nullptr;
    if (!document.is_object()) throw Exception("The input value is not a valid Object");
    return ReadObjectArray(document, "Items");
}

}  // namespace

void TListaReenvio::SetAsJson(std::string_view text) {
    // Cleared before the parse, which may throw before the other overload gets to clear it.
    Items.clear();
    SetAsJson(ParseJson(text));
}

void TListaReenvio::SetAsJson(const TJson& document) {
    Items.clear();
    const TJson* entries = Entries(document);
    if (!entries) return;
    // Built aside, so a bad entry leaves Items empty and not half filled.
    std::vector<TReenvio> items;
    items.reserve(entries->size());
    for (const TJson& e : *entries)
        items.push_back({ReadInteger(e, "codigoCaja"), ReadDate(e, "fecha"), ReadText(e, "tipo")});
    Items = std::move(items);
}

}  // namespace quelvo::uScannTechReenvio

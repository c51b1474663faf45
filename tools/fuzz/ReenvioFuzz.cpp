// libFuzzer target for the re-send list reader: any input must either read or fail with the
// project's exception; an array and the same array under "Items" must read alike; and every date
// read must be a calendar value that its own UTC text gives back.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/Exception.h"
#include "scanntech/uScannTechJson.h"
#include "scanntech/uScannTechReenvio.h"

using namespace quelvo;
using namespace quelvo::uScannTechReenvio;

namespace {

bool Same(const TListaReenvio& a, const TListaReenvio& b) {
    if (a.Items.size() != b.Items.size()) return false;
    for (std::size_t i = 0; i < a.Items.size(); ++i)
        if (a.Items[i].CodigoCaja != b.Items[i].CodigoCaja || a.Items[i].Fecha != b.Items[i].Fecha ||
            a.Items[i].Tipo != b.Items[i].Tipo)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TListaReenvio lista;
    try {
        lista.SetAsJson(text);
    } catch (const Exception&) {
        if (!lista.Items.empty()) __builtin_trap();
        return 0;
    }
    for (const TReenvio& r : lista.Items) {
        if (r.Fecha.IsZero()) continue;
        if (uScannTechJson::ParseIsoDateTime(FormatDateTimeISOMs(r.Fecha) + 'Z') != r.Fecha) __builtin_trap();
    }

    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    TListaReenvio other;
    if (document.is_array()) {
        other.SetAsJson(nlohmann::ordered_json{{"Items", document}});
    } else if (document.is_object() && document.contains("Items") && document.at("Items").is_array()) {
        other.SetAsJson(document.at("Items"));
    } else {
        if (!lista.Items.empty()) __builtin_trap();
        return 0;
    }
    if (!Same(lista, other)) __builtin_trap();
    return 0;
}

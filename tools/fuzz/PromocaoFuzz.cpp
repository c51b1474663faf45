// libFuzzer target for the promotions reader: any input must either read or fail with the
// project's exception, and what reads must write and read back to the same text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Exception.h"
#include "scanntech/uScannTechPromocao.h"

using namespace quelvo::uScannTechPromocao;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPromocoes promocoes;
    try {
        promocoes.SetAsJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const quelvo::Exception&) {
        return 0;
    }
    for (const TResults& r : promocoes.Results) {
        const std::string written = r.AsJson();
        TPromocoes again;
        again.SetAsJson("{\"results\":[" + written + "]}");
        if (again.Results.size() != 1 || again.Results[0].AsJson() != written) __builtin_trap();
        r.GetProdutosBeneficio();
        r.GetProdutosCondicoes();
    }
    return 0;
}

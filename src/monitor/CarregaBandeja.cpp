#include "monitor/CarregaBandeja.h"

#include <dlfcn.h>

#include "platform/sys/ProgramFolder.h"

namespace quelvo {

TExecutaBandeja CarregaBandeja(std::string& erro) {
    const std::string caminho = ProgramFolder() + kModuloBandeja;
    // Never closed: the toolkit lives until the program ends.
    void* modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        const char* e = ::dlerror();
        erro = e ? e : caminho;
        return nullptr;
    }
    auto* entrada = reinterpret_cast<TExecutaBandeja>(::dlsym(modulo, "QuelvoExecutaBandeja"));
    if (!entrada) {
        const char* e = ::dlerror();
        erro = e ? e : "QuelvoExecutaBandeja";
    }
    return entrada;
}

}  // namespace quelvo

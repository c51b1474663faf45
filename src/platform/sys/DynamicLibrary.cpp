#include "platform/sys/DynamicLibrary.h"

#include <dlfcn.h>

namespace quelvo {

void* LoadLibrarySymbol(const std::string& path, const char* symbol, std::string& error) {
    // Never closed: what the library brings (a toolkit) lives until the program ends.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* e = ::dlerror();
        error = e ? e : path;
        return nullptr;
    }
    void* address = ::dlsym(library, symbol);
    if (!address) {
        const char* e = ::dlerror();
        error = e ? e : symbol;
    }
    return address;
}

}  // namespace quelvo

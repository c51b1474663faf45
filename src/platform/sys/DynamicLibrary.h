#pragma once
// Loading a module that lies beside the program.

#include <string>

namespace quelvo {

// The address of `symbol` in the shared library at `path`, which stays loaded until the program
// ends; nullptr, with the reason in `error`, when the library or the symbol cannot be loaded.
void* LoadLibrarySymbol(const std::string& path, const char* symbol, std::string& error);

}  // namespace quelvo

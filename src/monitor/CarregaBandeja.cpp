#include "monitor/CarregaBandeja.h"

#include "platform/sys/DynamicLibrary.h"
#include "platform/sys/ProgramFolder.h"

namespace quelvo {

TExecutaBandeja CarregaBandeja(std::string& erro) {
    return reinterpret_cast<TExecutaBandeja>(
        LoadLibrarySymbol(ProgramFolder() + kModuloBandeja, "QuelvoExecutaBandeja", erro));
}

}  // namespace quelvo

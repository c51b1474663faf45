// The program's version information, kept in a note of the executable so that the update check
// (of this program and of the updater) reads it without running the file.

#include "platform/Versao.h"
#include "platform/sys/VersionInfo.h"

namespace quelvo {

[[gnu::used, gnu::section(".note.quelvo.versao")]] alignas(4) extern const
    TVersionNote<sizeof(QUELVO_INFO_VERSAO)> kNotaVersao(0x0409, 0x04E4, QUELVO_INFO_VERSAO);

}  // namespace quelvo

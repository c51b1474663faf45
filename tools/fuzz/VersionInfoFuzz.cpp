// libFuzzer target for the version-information reader: any bytes, taken as a program file, must
// read as a version block or as none, within their bounds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/sys/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto block = quelvo::TVersionInfoBlock::Parse(std::span<const unsigned char>(data, size));
    const auto translation = block.Translation();
    if (block.Size() == 0 && translation) __builtin_trap();
    if (!translation) return 0;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%4.4x%4.4x\\", *translation & 0xFFFF,
                  *translation >> 16);
    for (const char* key : {"ProductName", "FileVersion", "InternalName", "Comments"})
        block.Query(std::string(prefix) + key);
    block.Query("\\");
    block.Query("\\StringFileInfo\\\\\\x");
    return 0;
}

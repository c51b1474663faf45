#include "platform/sys/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/Exception.h"

namespace quelvo {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", error);
    if (error) throw Exception("Could not find the program's folder: " + error.message());
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace quelvo

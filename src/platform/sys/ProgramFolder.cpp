#include "platform/sys/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/Exception.h"

namespace quelvo {

std::string ProgramPath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", error);
    if (error) throw Exception("Could not find the program's path: " + error.message());
    return exe.string();
}

std::string ProgramFolder() {
    std::string folder = std::filesystem::path(ProgramPath()).parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace quelvo

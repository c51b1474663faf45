#pragma once
// Appending to a text file that several programs may write at once.

#include <string>
#include <string_view>

namespace quelvo {

// Appends `bytes` to the file at `path`, created when missing, with as few writes as the system
// allows, so that two programs appending at once rarely interleave. Raises EInOutError naming
// `what` ("the log file") and the path when the file cannot be opened, written or closed.
void AppendToFile(const std::string& path, std::string_view bytes, std::string_view what);

}  // namespace quelvo

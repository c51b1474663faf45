#pragma once

#include <string>

namespace quelvo {

// The full path of the running executable, symbolic links resolved.
std::string ProgramPath();

// The folder of the running executable, symbolic links resolved, with a trailing separator so
// that a file name can be appended directly.
std::string ProgramFolder();

}  // namespace quelvo

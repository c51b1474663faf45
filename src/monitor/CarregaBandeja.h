#pragma once
// Loading of the tray module that lies beside the program.

#include <string>

#include "monitor/Opcoes.h"

namespace quelvo {

inline constexpr const char* kModuloBandeja = "QuelvoMonitorBandeja.so";

using TExecutaBandeja = int (*)(int* argc, char** argv, const TOpcoes* opcoes);

// The tray mode's entry from the module in the program's folder; nullptr, with the reason in
// `erro`, when the module or the toolkit it needs cannot be loaded.
TExecutaBandeja CarregaBandeja(std::string& erro);

}  // namespace quelvo

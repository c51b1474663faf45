#pragma once
// Starting other programs, and the name of the machine they run on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// Splits a parameter text into arguments the way a command line is read: blanks separate them,
// double or single quotes group blanks into one argument (and are removed, so "" is an empty
// argument), and inside double quotes \" and \\ stand for " and \. Nothing else is interpreted.
std::vector<std::string> SplitCommandLine(std::string_view text);

// Starts the program at `path` (blanks and control characters trimmed; a bare name is looked up
// in PATH) with the trimmed `parameters` split by SplitCommandLine; no shell is involved.
// wait false: starts it detached and returns at once; a file that is not an executable is handed
// to the desktop's opener (xdg-open) when there is one, without the parameters.
// wait true: runs it and blocks until it ends.
// Never reports anything: a program that cannot be started is passed over in silence.
// showCommand is the window state a Windows build gives the program; it has no meaning here.
void ExecutaPrograma(std::string_view path, std::string_view parameters, bool wait,
                     std::uint16_t showCommand);

// Starts the executable file at `path` detached, without parameters and without any opener in
// between, and raises Exception naming the system's reason when the system did not start it (no
// such file, not executable, a format it cannot run).
void StartProgramDetached(const std::string& path);

// This machine's name on the network ("localhost" when the system has none).
std::string HostName();

}  // namespace quelvo

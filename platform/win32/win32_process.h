// The process services of the Windows console programs.
#pragma once

#include <string>

namespace kavrel {

// The command line as the process got it (GetCommandLineW), the program's name first, in
// UTF-8.
std::string ProcessCommandLine();

// Ends the process with `exitCode` (ExitProcess).
[[noreturn]] void EndProcess(int exitCode);

}  // namespace kavrel

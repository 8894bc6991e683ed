// The process services of the Windows console programs.
#pragma once

#include <string_view>

namespace kavrel {

// The command line as the process got it (GetCommandLineA), the program's name first.
std::string_view ProcessCommandLine();

// Ends the process with `exitCode` (ExitProcess).
[[noreturn]] void EndProcess(int exitCode);

}  // namespace kavrel

// The process services of the Windows programs.
#pragma once

#include <string>

namespace kavrel {

// The command line as the process got it (GetCommandLineW), the program's name first, in
// UTF-8.
std::string ProcessCommandLine();

// Ends the process with `exitCode` (ExitProcess).
[[noreturn]] void EndProcess(int exitCode);

// What a Windows desktop program does first: a drive without a disk in it (a card reader, a
// DVD drive) fails the file call that reaches it, as a missing folder would, instead of the
// system stopping the program with a message box that asks for a disk.
void PrepareProcess();

}  // namespace kavrel

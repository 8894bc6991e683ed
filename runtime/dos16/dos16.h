// What the real-mode runtime of KAVREL.COM offers the program above it.
//
// The start-up code (start.cpp) sets up the program's segments, zeroes its uninitialised
// data, installs a critical-error handler, runs the static constructors and calls DosMain
// with the command tail of the program segment prefix. When DosMain returns, the program
// ends through function 4Ch with the code it returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrel::dos16 {

// The program's body: what the user typed after the program's name (at most 127
// characters, as DOS keeps it). Returns the exit code.
int DosMain(std::string_view commandTail);

// Ends the program through function 4Ch with `code`. Open files are closed by DOS.
[[noreturn]] void ExitProgram(int code);

// For a condition the program cannot go on from (its memory is used up, a library check
// failed): writes the message and a line end to standard output, where every other message
// of the program goes, and ends the program with return code 8, DOS's "insufficient
// memory", or 255.
[[noreturn]] void FatalNoMemory();
[[noreturn]] void FatalError(std::string_view message);

// Whether the user pressed Ctrl-C or Ctrl-Break since the last call. The program's handler
// of interrupt 23h only notes it: DOS goes on with the call it was in.
bool TakeBreakRequest();

// Whether the heap could hand out a block of `bytes` now.
bool HeapCanHold(std::size_t bytes);

// The segment of the file layer's transfer buffer: 65536 bytes of the program's memory
// block, after its data segment.
std::uint16_t TransferSegment();

// The critical-error handler's report: DOS asked it about a failed disk operation and it
// told DOS to fail the call, which then returns error 83. Taking the report clears it.
struct CriticalError {
  bool happened = false;
  std::uint8_t code = 0;  // DOS's critical-error code: 0 write-protected, 2 drive not ready, ...
};
CriticalError TakeCriticalError();

}  // namespace kavrel::dos16

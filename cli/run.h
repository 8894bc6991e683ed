// A whole kavrel run: the walk, the cleaning of every file on the jobs asked for, the report
// in input order, the summary, the exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/system_calls.h"

namespace kavrel::cli {

inline constexpr int kExitAllClean = 0;
inline constexpr int kExitSomeNotCleaned = 1;
inline constexpr int kExitUsage = 2;

// Runs kavrel on the arguments after the program name; standard output and standard error
// are descriptors 1 and 2. Returns the exit status.
// The system calls of the cleaning go through `calls`, which a test may replace.
int RunKavrel(const std::vector<std::string>& arguments,
              const PosixSystemCalls& calls = RealSystemCalls());

// The processors this process may run on.
int AvailableProcessors();

}  // namespace kavrel::cli

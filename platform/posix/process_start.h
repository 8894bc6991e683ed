// What every Kavrel program on POSIX does first, before it opens any file.
#pragma once

namespace kavrel {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed. A program
// started with standard output closed would otherwise get descriptor 1 for the first photo it
// opens, and write its progress text into it.
void OpenStandardDescriptors();

// Lets a write past a file-size limit (ulimit -f) fail with EFBIG instead of ending the
// process with SIGXFSZ in the middle of a file, and a write to a closed pipe
// (`kavrel32 '*.jpg' | head -1`) fail with EPIPE instead of SIGPIPE: both are then handled like
// any failed write, and the run goes on.
void IgnoreWriteSignals();

// Both of the above, in that order.
void PrepareProcess();

}  // namespace kavrel

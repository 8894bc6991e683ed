// Writing the processing log to a file, through the file services.
//
// The file chosen is replaced as a user expects when saving over a file: it holds the log
// afterwards, byte for byte, and keeps what the system kept of it (its permissions and,
// where the program may give them, owner and group). A symbolic link chosen leads to the file
// it names, which takes the log; the link stays. A new file is made under the name every
// time, as the file services always create one: other hard links of an old file keep the old
// text. A read-only file is not replaced, and a pipe, a socket or a device is never opened
// or removed. A failure leaves what was written so far.
#pragma once

#include <string_view>

#include "platform/file_services.h"

namespace kavrel {

// Writes `bytes` into the file chosen as `path`, exactly as they are: no header, no change of
// character set or line ends. kOk, or the code of the step that failed.
IoResult SaveLogFile(FileServices& files, std::string_view path, std::string_view bytes);

}  // namespace kavrel

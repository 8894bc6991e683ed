// What the windows say about a failed file step: the system's words for its I/O result code.
//
// The codes are those of the Win32 and MS-DOS error space on every host (io_result.h). On
// Windows their words are the ones Windows gives them, without the closing full stop, for the
// message that names the file to end as it will; elsewhere they are the words the C library
// gives the matching errno value (strerror), in the user's language as every other program
// on that system says them.
#pragma once

#include <QString>

#include "platform/io_result.h"

namespace kavrel {

// The words for `code`; "Error " and the number for a code without words of its own.
QString SystemErrorText(IoResult code);

}  // namespace kavrel

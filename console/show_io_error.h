// The console programs' report of a failed file or folder step: one line, "Error #" and the
// number, then the fixed text for it, continuing the partial line that stands before it.
#pragma once

#include <string_view>

#include "engine/reporter.h"
#include "platform/io_result.h"

namespace kavrel {

// The fixed text for a code; codes not in the table give "Unknown Error.".
std::string_view IoErrorText(IoResult code);

// Writes "Error #" + code + ": " + text and ends the line; a code of 0 writes nothing. Codes
// above 255 (Win32 has them) are shown in full.
void ShowIOError(Reporter& out, IoResult code);

}  // namespace kavrel

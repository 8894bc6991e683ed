// The result codes of KAVREL.COM's DOS calls.
//
// DOS returns its error numbers, which are those of the code space the program reports in,
// except where a disk operation failed through the critical-error handler: the handler tells
// DOS to fail the call, DOS returns 83 ("fail on interrupt 24h"), and the handler has noted
// DOS's critical-error code (0 write-protected disk, 1 unknown unit, 2 drive not ready, 3
// unknown command, 4 CRC error, ... 12 general failure). That code is what the program
// reports, in two ranges:
// - the program's file layer (open, create, read, write, seek, close, delete, rename) as
//   150 + code: 150 write-protected, 152 drive not ready;
// - the other DOS services (search, file date and time, attributes) as DOS's own error
//   numbers for them, 19 + code: 19 write-protected, 21 drive not ready, 23 CRC error, ...
#pragma once

#include <cstdint>
#include <optional>

#include "platform/io_result.h"

namespace kavrel {

namespace dos {
inline constexpr IoResult kFailOnCriticalError = 83;
inline constexpr IoResult kInvalidData = 13;
}  // namespace dos

// `criticalCode`: the handler's code, when it was called during the failed call.
IoResult FileLayerError(std::uint16_t dosError, std::optional<std::uint8_t> criticalCode);
IoResult ServiceError(std::uint16_t dosError, std::optional<std::uint8_t> criticalCode);

}  // namespace kavrel

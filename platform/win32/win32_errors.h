// The one place where a Win32 error code becomes an I/O result of the programs. Plain code,
// so it is tested on every host.
//
// Most Win32 codes already are the programs' numbers (2 file not found, 3 path not found,
// 5 access denied, 18 no more files, 183 already exists, ...) and pass unchanged. A full
// medium becomes the file layer's "disk full" code, as a short write does.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/io_result.h"

namespace kavrel::win32 {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorHandleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL
inline constexpr std::uint32_t kErrorDiskFull = 112;       // ERROR_DISK_FULL
inline constexpr std::uint32_t kErrorInvalidName = 123;    // ERROR_INVALID_NAME

// The result for the code a failed call left behind. A failure never reads as success, even
// when the system left no code.
constexpr IoResult IoResultFromError(std::uint32_t error) {
  switch (error) {
    case kErrorSuccess:
      return io::kGeneralFailure;
    case kErrorHandleDiskFull:
    case kErrorDiskFull:
      return io::kDiskFull;
    default:
      break;
  }
  if (error > static_cast<std::uint32_t>(INT_MAX)) return io::kGeneralFailure;
  return static_cast<IoResult>(error);
}

}  // namespace kavrel::win32

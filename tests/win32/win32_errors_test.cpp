// Win32 error codes as the programs' I/O results: a full disk reads "Disk full." like a short
// write does, the rest keep their numbers, and no failure reads as success.
#include "platform/win32/win32_errors.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/show_io_error.h"

namespace kavrel {
namespace {

TEST(Win32Errors, Table) {
  const std::pair<std::uint32_t, IoResult> rows[] = {
      {2, io::kFileNotFound},
      {3, io::kPathNotFound},
      {5, io::kAccessDenied},
      {18, io::kNoMoreFiles},
      {32, io::kSharingViolation},
      {39, io::kDiskFull},
      {112, io::kDiskFull},
      {123, 123},
      {183, io::kAlreadyExists},
      {0, io::kGeneralFailure},
      {0x80000000u, io::kGeneralFailure},
  };
  for (const auto& [error, result] : rows) {
    EXPECT_EQ(win32::IoResultFromError(error), result) << error;
  }
}

TEST(Win32Errors, AFullDiskShowsAsDiskFull) {
  for (const std::uint32_t error : {win32::kErrorDiskFull, win32::kErrorHandleDiskFull}) {
    EXPECT_EQ(IoErrorText(win32::IoResultFromError(error)), "Disk full.") << error;
  }
}

}  // namespace
}  // namespace kavrel

// The error numbers a DOS program sees for the host's.
#include "platform/dos/dos_errors.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

struct ErrorRow {
  IoResult host;
  IoResult service;
  IoResult fileLayer;
};

TEST(DosErrors, FromHostNumbers) {
  const ErrorRow rows[] = {
      {io::kOk, io::kOk, io::kOk},
      {io::kFileNotFound, io::kFileNotFound, io::kFileNotFound},
      {io::kPathNotFound, io::kPathNotFound, io::kPathNotFound},
      {io::kTooManyOpenFiles, io::kTooManyOpenFiles, io::kTooManyOpenFiles},
      {io::kAccessDenied, io::kAccessDenied, io::kAccessDenied},
      {io::kNoMoreFiles, io::kNoMoreFiles, io::kNoMoreFiles},
      // The critical-error handler's numbers reach the file layer only.
      {io::kWriteProtected, io::kWriteProtected, io::kDosWriteProtected},
      {io::kDriveNotReady, io::kDriveNotReady, io::kDosDriveNotReady},
      {io::kGeneralFailure, io::kGeneralFailure, io::kGeneralFailure},
      {io::kDiskFull, io::kDiskFull, io::kDiskFull},
      {io::kFileNotOpen, io::kFileNotOpen, io::kFileNotOpen},
      // DOS has no "already exists": a rename onto a taken name is denied.
      {io::kAlreadyExists, io::kAccessDenied, io::kAccessDenied},
      // Numbers DOS cannot carry.
      {1920, io::kGeneralFailure, io::kGeneralFailure},
      {256, io::kGeneralFailure, io::kGeneralFailure},
      {255, 255, 255},
      {-1, io::kGeneralFailure, io::kGeneralFailure},
  };
  for (const ErrorRow& row : rows) {
    EXPECT_EQ(DosServiceResult(row.host), row.service) << row.host;
    EXPECT_EQ(DosFileLayerResult(row.host), row.fileLayer) << row.host;
  }
}

}  // namespace
}  // namespace kavrel

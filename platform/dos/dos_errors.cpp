/*
 * Translates host results in two layers: the file layer takes the service result and renumbers two
 * device errors.
 */
#include "platform/dos/dos_errors.h"

namespace kavrel {

namespace {

constexpr IoResult kLargestDosNumber = 255;

}  // namespace

IoResult DosServiceResult(IoResult host) {
  // Must come before the range test, which 183 would pass unchanged.
  if (host == io::kAlreadyExists) return io::kAccessDenied;
  if (host < 0 || host > kLargestDosNumber) return io::kGeneralFailure;
  return host;
}

IoResult DosFileLayerResult(IoResult host) {
  const IoResult code = DosServiceResult(host);
  if (code == io::kWriteProtected) return io::kDosWriteProtected;
  if (code == io::kDriveNotReady) return io::kDosDriveNotReady;
  return code;
}

}  // namespace kavrel

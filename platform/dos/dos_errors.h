// The error numbers a DOS program sees, made from the host's.
//
// The host's numbers are already those of the Win32/DOS code space; what differs is:
// - A rename onto an existing name fails with "access denied" (5): DOS has no "already
//   exists" number (Win32's 183).
// - The program's file layer (open, create, read, write, seek, close, delete, rename) learns
//   of a write-protected medium and of a drive that is not ready through the critical-error
//   handler, as 150 and 152; the DOS services themselves (search, file date and time,
//   attributes) report them as 19 and 21.
// - Numbers above 255, which DOS cannot carry, become "general failure" (31).
#pragma once

#include "platform/io_result.h"

namespace kavrel {

namespace dos {
inline constexpr IoResult kInvalidDrive = io::kInvalidDrive;
}  // namespace dos

// A host result as the DOS services report it.
IoResult DosServiceResult(IoResult host);

// A host result as the program's file layer reports it.
IoResult DosFileLayerResult(IoResult host);

}  // namespace kavrel

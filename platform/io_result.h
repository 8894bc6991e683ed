// I/O result codes shared by every file service and by the programs that report them.
//
// Every file step yields one of these numbers; 0 is success. The numbers are those of the
// Win32 and MS-DOS error space (2 file not found, 3 path not found, 5 access denied, ...) plus
// the file layer's own codes (101 disk full, 103 file not open), so the console programs can
// print them with their fixed texts whatever the host system is. What each program says of
// each code is in io_result_texts.h.
#pragma once

namespace kavrel {

using IoResult = int;

namespace io {
inline constexpr IoResult kOk = 0;
inline constexpr IoResult kFileNotFound = 2;
inline constexpr IoResult kPathNotFound = 3;
inline constexpr IoResult kTooManyOpenFiles = 4;
inline constexpr IoResult kAccessDenied = 5;
inline constexpr IoResult kInvalidHandle = 6;
inline constexpr IoResult kInvalidDrive = 15;
inline constexpr IoResult kNoMoreFiles = 18;
inline constexpr IoResult kWriteProtected = 19;
inline constexpr IoResult kUnknownUnit = 20;
inline constexpr IoResult kDriveNotReady = 21;
inline constexpr IoResult kCrcError = 23;
inline constexpr IoResult kSeekError = 25;
inline constexpr IoResult kUnknownMedia = 26;
inline constexpr IoResult kSectorNotFound = 27;
inline constexpr IoResult kGeneralFailure = 31;
// Another process holds what was asked for (Win32's and DOS's sharing violation).
inline constexpr IoResult kSharingViolation = 32;
inline constexpr IoResult kNotSupported = 50;
inline constexpr IoResult kDiskFull = 101;
inline constexpr IoResult kFileNotOpen = 103;
inline constexpr IoResult kDosWriteProtected = 150;
inline constexpr IoResult kDosDriveNotReady = 152;
inline constexpr IoResult kAlreadyExists = 183;
}  // namespace io

}  // namespace kavrel

#include "gui/common/system_error_text.h"

#include <algorithm>
#include <iterator>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#endif

#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

// A code without words of its own: kUnknownCode and the number.
constexpr char kUnknownCode[] = "Error ";

struct CodeWords {
  IoResult code;
  const char* words;
};

#ifdef _WIN32
constexpr CodeWords kWords[] = {
    {io::kFileNotFound, "The system cannot find the file specified"},
    {io::kPathNotFound, "The system cannot find the path specified"},
    {io::kTooManyOpenFiles, "The system cannot open the file"},
    {io::kAccessDenied, "Access is denied"},
    {io::kInvalidHandle, "The handle is invalid"},
    {io::kNoMoreFiles, "There are no more files"},
    {io::kWriteProtected, "The media is write protected"},
    {io::kDriveNotReady, "The device is not ready"},
    {io::kSeekError, "The drive cannot locate a specific area or track on the disk"},
    {io::kGeneralFailure, "A device attached to the system is not functioning"},
    {io::kSharingViolation,
     "The process cannot access the file because it is being used by another process"},
    {io::kNotSupported, "The request is not supported"},
    {io::kDiskFull, "There is not enough space on the disk"},
    {io::kFileNotOpen, "The file is not open"},
    {io::kDosWriteProtected, "The media is write protected"},
    {io::kDosDriveNotReady, "The device is not ready"},
    {io::kAlreadyExists, "Cannot create a file when that file already exists"},
};
#else
// Each code by the errno value the POSIX file services give it for, or the nearest one.
struct CodeErrno {
  IoResult code;
  int error;
};

constexpr CodeErrno kErrnos[] = {
    {io::kFileNotFound, ENOENT},     {io::kPathNotFound, ENOENT},
    {io::kTooManyOpenFiles, EMFILE}, {io::kAccessDenied, EACCES},
    {io::kInvalidHandle, EBADF},     {io::kNoMoreFiles, ENOENT},
    {io::kWriteProtected, EROFS},    {io::kDriveNotReady, ENOMEDIUM},
    {io::kSeekError, ESPIPE},        {io::kGeneralFailure, EIO},
    {io::kSharingViolation, EBUSY},  {io::kNotSupported, EOPNOTSUPP},
    {io::kDiskFull, ENOSPC},         {io::kFileNotOpen, EBADF},
    {io::kDosWriteProtected, EROFS}, {io::kDosDriveNotReady, ENOMEDIUM},
    {io::kAlreadyExists, EEXIST},
};
#endif

}  // namespace

QString SystemErrorText(IoResult code) {
#ifndef _WIN32
  const auto known = std::find_if(std::begin(kErrnos), std::end(kErrnos),
                                  [code](const CodeErrno& entry) { return entry.code == code; });
  if (known == std::end(kErrnos)) return UiText(kUnknownCode) + QString::number(code);
  // Read on the UI thread only, so strerror's buffer is not shared.
  return QString::fromLocal8Bit(std::strerror(known->error));
#else
  const auto found = std::find_if(std::begin(kWords), std::end(kWords),
                                  [code](const CodeWords& entry) { return entry.code == code; });
  if (found == std::end(kWords)) return UiText(kUnknownCode) + QString::number(code);
  return UiText(found->words);
#endif
}

}  // namespace kavrel

// The words the C library gives the errno value of each code.
#include "gui/common/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

// A code without words of its own: kUnknownCode and the number.
constexpr char kUnknownCode[] = "Error ";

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

}  // namespace

QString SystemErrorText(IoResult code) {
  const auto known = std::find_if(std::begin(kErrnos), std::end(kErrnos),
                                  [code](const CodeErrno& entry) { return entry.code == code; });
  if (known == std::end(kErrnos)) return UiText(kUnknownCode) + QString::number(code);
  // Read on the UI thread only, so strerror's buffer is not shared.
  return QString::fromLocal8Bit(std::strerror(known->error));
}

}  // namespace kavrel

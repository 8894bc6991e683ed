// The words Windows gives each code.
#include "gui/common/system_error_text.h"

#include <algorithm>
#include <iterator>

#include "gui/common/ui_text.h"

namespace kavrel {

namespace {

// A code without words of its own: kUnknownCode and the number.
constexpr char kUnknownCode[] = "Error ";

struct CodeWords {
  IoResult code;
  const char* words;
};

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

}  // namespace

QString SystemErrorText(IoResult code) {
  const auto found = std::find_if(std::begin(kWords), std::end(kWords),
                                  [code](const CodeWords& entry) { return entry.code == code; });
  if (found == std::end(kWords)) return UiText(kUnknownCode) + QString::number(code);
  return UiText(found->words);
}

}  // namespace kavrel

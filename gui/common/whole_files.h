// Files the windows read whole, the preview's picture and the help file, through the file
// services like every other file step of the program, so that they fail with the same
// numbers and can be failed on purpose in tests.
//
// A pipe, a socket or a device is never opened, even where it carries a photo's name:
// opening one for reading can wait for ever for another program, and what it holds is no
// file to show.
#pragma once

#include <QByteArray>

#include <string_view>

#include "platform/file_services.h"

namespace kavrel {

// Whether `path` names a pipe, a socket or a device on the disk.
bool IsSpecialFile(std::string_view path);

struct WholeFile {
  IoResult code = io::kOk;
  QByteArray bytes;  // the file's bytes; empty unless code is kOk
};

// Every byte of the file at `path`, to its end even where it grew since it was opened. A
// special file gives kAccessDenied and is not opened.
WholeFile ReadWholeFile(FileServices& files, std::string_view path);

}  // namespace kavrel

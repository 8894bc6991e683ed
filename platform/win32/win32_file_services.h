// File services over the Win32 API, for the Windows builds.
//
// - Error numbers are Win32's own, as GetLastError gives them: they already are the numbers
//   of the programs' code space (2 file not found, 3 path not found, 5 access denied, 18 no
//   more files, 183 already exists, ...).
// - Files are opened shared for reading and writing with other openers.
// - The read-only attribute is checked by the layer itself before a file is written, emptied,
//   deleted or replaced: Windows refuses these anyway, but Wine running as root does not.
// - Rename is MoveFileA, which never replaces a name; Replace is MoveFileExA with
//   MOVEFILE_REPLACE_EXISTING.
// - A search takes the whole listing of FindFirstFileA/FindNextFileA when it starts and
//   keeps the entries whose own (long) name matches the mask: the system also matches short
//   names (*.jpg finds e.jpgx through E~1.JPG) and returns directories, "." and "..". The
//   entries come in the order of their ASCII upper-cased names, whatever the file system.
#pragma once

#include <string_view>

#include "platform/file_services.h"
#include "platform/standard_output.h"

namespace kavrel {

class Win32FileServices final : public FileServices {
 public:
  OpenResult Open(std::string_view path, OpenMode mode) override;
  OpenResult Create(std::string_view path, const FileAccess& access) override;
  IoResult Delete(std::string_view path) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult Replace(std::string_view from, std::string_view to) override;
  IoResult Link(std::string_view from, std::string_view to) override;
  AttributesResult GetAttributes(std::string_view path) override;
  IoResult SetAttributes(std::string_view path, FileAttributes attributes) override;
  FindResult FindFirst(std::string_view mask, std::uint32_t attributes) override;
  LockResult LockFolder(std::string_view folder) override;
};

// The console's standard output through GetStdHandle and WriteFile: nothing waits in a
// buffer, and the bytes go out as they are (no line-end translation).
class Win32StandardOutput final : public StandardOutput {
 public:
  Win32StandardOutput();
  void Write(std::string_view bytes) override;

 private:
  void* handle_;
};

}  // namespace kavrel

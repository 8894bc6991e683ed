// The file services of KAVREL.COM: the DOS file handle, search, date and attribute
// services of interrupt 21h, called by the program itself in real mode.
//
// - Files: 3Dh open (read only, or read and write, in compatibility mode), 3Fh read, 40h
//   write, 42h seek and size, 3Eh close, 68h commit; 57h reads and sets the date and time
//   on the open handle (dos_date_time.h); the transfer between two open files moves blocks
//   of 65528 bytes through the transfer segment after the program's data, so the engine's
//   copy needs no buffer in the program's own 64 KB.
// - Create never writes through a name: 41h deletes what holds it (a read-only file or a
//   folder makes that fail with "access denied", 5), then 5Bh makes a new file.
// - 41h delete, 56h rename (onto an existing name DOS answers "access denied", 5), 43h
//   attributes; Replace, which DOS has no call for, deletes the target first.
// - Searches: 1Ah puts the disk transfer area on the search's record before each 4Eh
//   (find first) and 4Fh (find next); the record holds the whole search, so there is
//   nothing to close. Before it asks for the next match, a search makes sure the heap still
//   has room for one more file (the engine keeps a little of each file it cleans until the
//   run ends); when it has not, the program ends there with "Not enough memory." and
//   return code 8, between two files and never with a file's names half swapped.
// - Identities come from the true name of a path (60h) through NameIdentities; DOS is
//   single-tasking, so LockFolder holds nothing.
// - Error numbers are DOS's, with the critical-error handler's reports as in
//   dos_error_codes.h.
// Paths are passed to DOS as they are, at most 127 characters; a longer one is "path not
// found" (3).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_real/name_identities.h"
#include "platform/file_services.h"
#include "platform/standard_output.h"

namespace kavrel {

class Int21File;

class Int21FileServices final : public FileServices {
 public:
  // Every file it opens must be gone before the services go.
  Int21FileServices() = default;

  OpenResult Open(std::string_view path, OpenMode mode) override;
  OpenResult Create(std::string_view path, const FileAccess& access) override;
  IoResult Delete(std::string_view path) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult Replace(std::string_view from, std::string_view to) override;
  // DOS keeps one name per file: kNotSupported, and the engine renames instead.
  IoResult Link(std::string_view from, std::string_view to) override;
  AttributesResult GetAttributes(std::string_view path) override;
  IoResult SetAttributes(std::string_view path, FileAttributes attributes) override;
  FindResult FindFirst(std::string_view mask, std::uint32_t attributes) override;
  LockResult LockFolder(std::string_view folder) override;
  // DOS writes a folder entry when the file is closed or renamed, and keeps no cache of its
  // own to flush beyond what commit (68h) flushes per file: these have nothing more to do.
  IoResult SyncFile(std::string_view path) override;
  IoResult SyncFolder(std::string_view folder) override;
  IoResult SyncFileSystem(std::string_view folder) override;

  std::size_t IdentityEntries() const { return identities_.Entries(); }

 private:
  friend class Int21File;

  NameKey KeyOf(std::string_view path);
  FileIdentity IdentityOf(std::string_view path) { return identities_.Of(KeyOf(path)); }
  // The open files, so that a transfer can tell that its target is one of them.
  bool IsOpenFile(const File* file) const;
  void Register(Int21File* file);
  void Unregister(Int21File* file);

  NameIdentities identities_;
  Int21File* openFiles_ = nullptr;
};

// Standard output through function 40h on handle 1: every piece is written at once.
class Int21StandardOutput final : public StandardOutput {
 public:
  void Write(std::string_view bytes) override;
};

}  // namespace kavrel

// The file services of KAVREL.COM: the DOS file handle, search, date and attribute
// services of interrupt 21h, called by the program itself in real mode.
//
// - Files: 3Dh open (read only, or read and write, in compatibility mode), 3Fh read, 40h
//   write, 42h seek and size, 3Eh close, 68h commit; 57h reads and sets the date and time
//   on the open handle (dos_date_time.h); a file written through a handle is measured
//   when it is closed (42h on a second handle), and one shorter than what was written is
//   "disk full" (101), as DOSBox may drop the error of the last write; the transfer between two
//   open files moves blocks of 65528 bytes through the transfer segment after the program's data,
//   so the engine's copy needs no buffer in the program's own 64 KB.
// - Create never writes through a name: 41h deletes what holds it (a read-only file or a
//   folder makes that fail with "access denied", 5), then 5Bh makes a new file.
// - 41h delete, 56h rename (onto an existing name DOS answers "access denied", 5), 43h
//   attributes; Replace, which DOS has no call for, deletes the target first.
// - Searches: 1Ah puts the disk transfer area on the search's record before each 4Eh
//   (find first) and 4Fh (find next); the record holds the whole search, so there is
//   nothing to close. DOS's device names (NUL.JPG, CON ...) are passed over. Once it has
//   found the next match, a search ends when the user pressed Ctrl-C or Ctrl-Break during
//   the last file, or when the heap or the table of the run's names could not hold one more
//   file (StopBeforeNextFile): between two files, never with a file's names half swapped.
// - What the run did to a name is kept by the name's true name (60h) in RunNames, in DOS
//   memory outside the program's segment: a backup the run made is never opened for
//   writing nor deleted again in the run, and a name DOSBox or a DOS file system may have
//   made up (SUMMER~1.BAK) is never deleted, nor replaced by a new file, unless the run
//   made what is under it ("access denied", 5); a file under a made-up name keeps it while
//   another made-up name of its family is in the folder (NameMayMove), as DOSBox would give
//   its name to another file after the rename. DOS gives a program no file numbers, so
//   Identity() is kNotSupported. DOS is single-tasking, so LockFolder holds nothing.
// - Error numbers are DOS's, with the critical-error handler's reports as in
//   dos_error_codes.h.
// Paths are passed to DOS as they are, at most 127 characters; a longer one is "path not
// found" (3).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_real/run_names.h"
#include "platform/file_services.h"
#include "platform/standard_output.h"

namespace kavrel {

class Int21File;

// Why a run ends before the matches do.
enum class RunStop { kNone, kBreak, kNoMemory };

class Int21FileServices final : public FileServices {
 public:
  // `names`: the slots of the table of the run's names. Every file it opens must be gone
  // before the services go.
  explicit Int21FileServices(RecordStore& names);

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

  // Asked between two files: whether the run ends here, and why. Once it says so, it says
  // so again.
  RunStop StopBeforeNextFile();
  RunStop Stopped() const { return stop_; }

  // Takes the names as they are now for those the run found: what was done to them so far
  // is forgotten.
  void ForgetNames() { names_.Clear(); }

  std::size_t NameEntries() const { return names_.Entries(); }
  std::size_t NameCapacity() const { return names_.Capacity(); }

 private:
  friend class Int21File;

  NameKey KeyOf(std::string_view path);
  // A backup this run made.
  bool Guarded(const NameKey& key) const;
  bool MayNotRemove(std::string_view path, const NameKey& key) const;
  // Whether the made-up name `path` could come to stand for another file once the file
  // under it has a new name.
  bool NameMayMove(std::string_view path);
  // The size of the file under `path` as the disk has it, through a handle of its own.
  SizeResult StoredSize(std::string_view path);
  // The open files, so that a transfer can tell that its target is one of them.
  bool IsOpenFile(const File* file) const;
  void Register(Int21File* file);
  void Unregister(Int21File* file);

  RunNames names_;
  RunStop stop_ = RunStop::kNone;
  Int21File* openFiles_ = nullptr;
};

// Standard output through function 40h on handle 1: every piece is written at once.
class Int21StandardOutput final : public StandardOutput {
 public:
  void Write(std::string_view bytes) override;
};

}  // namespace kavrel

// File services over the Win32 API, for the Windows builds.
//
// - Every call is a wide-character one (CreateFileW, FindFirstFileW, MoveFileW, ...): names
//   are UTF-8 inside the programs and UTF-16 at the system (utf16_text.h), so every name is
//   found, opened and renamed as it is, whatever the ANSI code page. A text that is no UTF-8
//   names no file: the call fails with ERROR_INVALID_NAME.
// - Error numbers are Win32's own, as GetLastError gives them, mapped in win32_errors.h: most
//   already are the numbers of the programs' code space; a full disk is "disk full" (101).
// - Files are opened shared for reading and writing with other openers.
// - The read-only attribute is checked by the layer itself before a file is written, emptied,
//   deleted or replaced: Windows refuses these anyway, but Wine running as root does not.
// - Create deletes what holds the name and makes a new file (CREATE_NEW), so a stale hidden
//   or system file, or a link, under the name never passes its attributes on to the copy or
//   takes the copy's bytes; a read-only one or a folder is refused.
// - A name that reaches a file under another name or in another folder, without the system
//   showing it as a link (Wine shows a POSIX symbolic link as the file it points to, and
//   deletes or renames that file through it), is never deleted, renamed or replaced: the
//   call fails with kAccessDenied. Windows' own links are deleted and renamed as names.
// - Rename is MoveFileExW without MOVEFILE_REPLACE_EXISTING, which never replaces a name;
//   Replace is MoveFileExW with it. Both ask for MOVEFILE_WRITE_THROUGH: the call returns once
//   the new name is on the disk. A file's data is flushed by File::Sync (FlushFileBuffers)
//   before it is renamed, so SyncFile, SyncFolder and SyncFileSystem have nothing left to do.
// - A search takes the whole listing of FindFirstFileW/FindNextFileW when it starts and
//   keeps the entries whose own (long) name matches the mask: the system also matches short
//   names (*.jpg finds e.jpgx through E~1.JPG) and returns directories, "." and "..". The
//   entries come in the order of their ASCII upper-cased names, whatever the file system.
// - LockFolder takes a named mutex of the session (Local\), named after the folder's file
//   index, so every spelling of one folder (case, short names, relative or absolute, a drive's
//   current folder) takes the same lock. The mutex belongs to the thread that took it, which
//   is also the one that lets it go; it goes with the process, however that ends.
#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_services.h"
#include "platform/standard_output.h"

namespace kavrel {

class Win32FileServices final : public FileServices {
 public:
  explicit Win32FileServices(std::chrono::milliseconds lockWait = kFolderLockWait)
      : lockWait_(lockWait) {}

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
  IoResult SyncFile(std::string_view path) override;
  IoResult SyncFolder(std::string_view folder) override;
  IoResult SyncFileSystem(std::string_view folder) override;

 private:
  // Whether `name` is a file this object created and has not moved or deleted since: a file
  // made new is no link, so moving it needs no look for one. Forgets the name.
  bool TakeCreated(const std::wstring& name);

  std::chrono::milliseconds lockWait_;
  std::mutex createdLock_;  // a desktop batch creates on its worker thread
  std::set<std::wstring> created_;
};

// The process's standard output: on a console through WriteConsoleW, so every name shows as
// it is; redirected to a file or a pipe as UTF-8 bytes, exactly as the programs make them (no
// line-end translation). Nothing waits in a buffer. A standard handle that is not open when
// the program starts is never written to: its number may later be given to a photo.
class Win32StandardOutput final : public StandardOutput {
 public:
  Win32StandardOutput();
  void Write(std::string_view bytes) override;

 private:
  void WriteBytes(std::string_view bytes);
  void WriteToConsole(std::string_view bytes);

  void* handle_;
  bool console_ = false;
  std::string pending_;  // the start of a character whose other bytes have yet to come
};

}  // namespace kavrel

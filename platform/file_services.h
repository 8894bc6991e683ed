// The file services every program of Kavrel works through.
//
// The cleaning engine and the front ends never call an operating system directly: they ask a
// FileServices object, which the build chooses (POSIX, the MS-DOS layer, Win32) or a test
// supplies (in memory, or failing chosen calls). Every step returns an IoResult (0 = success)
// in the Win32/MS-DOS code space of io_result.h; nothing throws across this interface.
//
// Semantics every implementation gives, whatever its host:
// - Rename never replaces an existing name; it fails instead (kAlreadyExists on Win32-like
//   hosts, kAccessDenied under MS-DOS). Replace is the one operation that may take over an
//   existing name, atomically.
// - The read-only attribute is honoured: a read-write open, a Create over, or a Delete of a
//   read-only file fails with kAccessDenied, also for a privileged user.
// - A Read that comes up short because the file ends is not a failure: it succeeds with the
//   bytes there were. Only a read the system refuses returns a non-zero code.
// - A Write stores all its bytes or fails (kDiskFull when the medium takes fewer).
// - Create never writes through an existing name: what held the name (a file, a symbolic
//   or hard link) is removed as a name and a new file is made, so a link planted under a
//   temporary name cannot redirect the copy to another file.
// - LockFolder holds a folder against every other Kavrel process that cleans a file of it,
//   so that two runs in one folder never swap each other's temporary and backup names.
// - SyncFile, SyncFolder and SyncFileSystem return only once what they cover is on the
//   medium, so that it survives a power cut; kOk where the host writes it through anyway or
//   has no way to ask for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_result.h"

namespace kavrel {

// A moment in UTC: seconds since 1970-01-01 00:00:00 plus a fraction.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// File attribute bits, numbered as in Win32 and MS-DOS.
namespace attr {
inline constexpr std::uint32_t kReadOnly = 0x01;
inline constexpr std::uint32_t kHidden = 0x02;
inline constexpr std::uint32_t kSystem = 0x04;
inline constexpr std::uint32_t kVolumeLabel = 0x08;
inline constexpr std::uint32_t kDirectory = 0x10;
inline constexpr std::uint32_t kArchive = 0x20;
// Set by searches on an entry that is a symbolic link (Win32: a reparse point, such as a
// junction). Such an entry also carries the attributes of what it points to; a folder scan
// does not descend into it, so a link to an enclosing folder cannot make it loop.
inline constexpr std::uint32_t kReparsePoint = 0x400;
// The search attribute of the console programs: read-only, hidden, system and archive files;
// no directories, no volume labels.
inline constexpr std::uint32_t kSearchFiles = 39;
// Every entry of a folder, sub-folders included.
inline constexpr std::uint32_t kSearchAll = 63;
}  // namespace attr

// What a host knows of a file's attributes. `flags` are the attr:: bits; `hostMode` carries
// the host's own permission bits where it has them (0 otherwise), so that copying the
// attributes of one file to another copies exactly what the host keeps.
struct FileAttributes {
  std::uint32_t flags = 0;
  std::uint32_t hostMode = 0;

  bool ReadOnly() const { return (flags & attr::kReadOnly) != 0; }
  bool Directory() const { return (flags & attr::kDirectory) != 0; }
  // Archive only: read-only, hidden and system cleared; what a file gets before it is deleted.
  static FileAttributes ArchiveOnly() { return {attr::kArchive, 0}; }
};

// Which file an open handle reaches, whatever name it was opened by: two handles with the
// same identity reach the same file (on POSIX the device and inode numbers).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// Who may use a file, where the host keeps that per file: the POSIX permission bits, owner
// and group. `known` is false on hosts that keep none of it (Win32 and DOS here): a file
// created with such an access gets the host's defaults.
struct FileAccess {
  bool known = false;
  std::uint32_t mode = 0;  // permission bits, 0777 at most
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  friend bool operator==(const FileAccess&, const FileAccess&) = default;
};

struct ReadResult {
  IoResult code = io::kOk;
  std::int64_t count = 0;  // bytes delivered; fewer than asked only at the end of the file
};

struct SizeResult {
  IoResult code = io::kOk;
  std::int64_t size = 0;
};

struct TimeResult {
  IoResult code = io::kOk;
  FileTime time;
};

struct AttributesResult {
  IoResult code = io::kOk;
  FileAttributes attributes;
};

struct IdentityResult {
  IoResult code = io::kOk;
  FileIdentity identity;
};

// An open file. The object owns the handle: destroying it closes the file quietly; Close()
// closes it and says whether that worked. After Close() every operation gives kFileNotOpen.
class File {
 public:
  virtual ~File() = default;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to into.size() bytes at the current position and advances it.
  virtual ReadResult Read(std::span<std::byte> into) = 0;
  // Writes all of bytes at the current position and advances it.
  virtual IoResult Write(std::span<const std::byte> bytes) = 0;
  // Moves the current position to offset (from the start of the file; may lie past its end).
  virtual IoResult Seek(std::int64_t offset) = 0;
  virtual SizeResult Size() = 0;
  virtual TimeResult GetModificationTime() = 0;
  virtual IoResult SetModificationTime(FileTime time) = 0;
  // Which file this handle reaches.
  virtual IdentityResult Identity() = 0;
  // Who may use the file, as it was when it was opened.
  virtual FileAccess Access() = 0;
  // Flushes the file's data to the medium.
  virtual IoResult Sync() = 0;
  // Whether the file may have changed since it was opened, through this handle or by another
  // program writing it: its size, or its modification or status-change time to the
  // nanosecond, differ from what they were at the open (or can no longer be asked). False
  // where the host cannot tell, or keeps other writers out while the file is open.
  virtual bool ChangedSinceOpened() { return false; }
  virtual IoResult Close() = 0;

  // Copies up to `count` bytes from this file's current position to target's current
  // position inside the system, without passing them through the program, and advances both.
  // Delivers fewer only where this file ends. kNotSupported (nothing copied) where the host
  // cannot do it for these two files: the caller then copies block by block.
  virtual ReadResult TransferTo(File& target, std::int64_t count) {
    (void)target;
    (void)count;
    return {io::kNotSupported, 0};
  }
};

struct OpenResult {
  IoResult code = io::kOk;
  std::unique_ptr<File> file;  // set exactly when code is kOk
};

enum class OpenMode { kRead, kReadWrite };

// One entry found by a search.
struct FoundEntry {
  std::string name;  // the name within its folder, as the host (or its layer) shows it
  std::uint32_t attributes = 0;
  std::int64_t size = 0;
  FileTime modified;
};

// An open find-first/find-next search. Destroying it ends (closes) the search.
class FileSearch {
 public:
  virtual ~FileSearch() = default;
  FileSearch() = default;
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  struct NextResult {
    IoResult code = io::kOk;  // kNoMoreFiles once every match was delivered
    FoundEntry entry;
  };
  virtual NextResult FindNext() = 0;
};

struct FindResult {
  IoResult code = io::kOk;
  std::unique_ptr<FileSearch> search;  // set exactly when code is kOk
  FoundEntry first;
};

// How long LockFolder waits for a folder another process holds: far longer than a photo
// takes to clean, short enough that a run left hanging elsewhere is reported.
inline constexpr std::chrono::milliseconds kFolderLockWait{60000};

// A folder held by LockFolder; destroying it lets the folder go.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
};

struct LockResult {
  IoResult code = io::kOk;
  // Set when the host holds the folder; empty where it keeps no locks (a single-tasking host,
  // a file system without them): the caller goes on unlocked, as it would have to anyway.
  std::unique_ptr<FolderLock> lock;
};

class FileServices {
 public:
  virtual ~FileServices() = default;
  FileServices() = default;
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // Opens an existing file.
  virtual OpenResult Open(std::string_view path, OpenMode mode) = 0;
  // Creates a new file for writing under `path`. An existing file of that name is removed
  // first, as a name (never emptied or written through); one that may not be removed (a
  // read-only file, a folder) makes the call fail with kAccessDenied. The new file gets
  // `access`, never wider: on POSIX the permission bits (plus the owner's write bit, which
  // only the attributes take away) and, where the process may give them, owner and group.
  virtual OpenResult Create(std::string_view path, const FileAccess& access) = 0;
  virtual IoResult Delete(std::string_view path) = 0;
  // Gives a file a new name; fails when the new name exists.
  virtual IoResult Rename(std::string_view from, std::string_view to) = 0;
  // Gives a file the name `to` in one atomic step, taking it over from an existing file.
  virtual IoResult Replace(std::string_view from, std::string_view to) = 0;
  // Gives the file `from` a second name `to`, which fails when it exists (as Rename). Where
  // the file system keeps one name per file, or refuses a link here, kNotSupported: nothing
  // changed, and the caller renames instead.
  virtual IoResult Link(std::string_view from, std::string_view to) = 0;
  virtual AttributesResult GetAttributes(std::string_view path) = 0;
  virtual IoResult SetAttributes(std::string_view path, FileAttributes attributes) = 0;
  // Starts a search for the entries matching mask ('*' and '?' in its last component) whose
  // attributes fit `attributes` (attr::kSearchFiles, attr::kSearchAll).
  virtual FindResult FindFirst(std::string_view mask, std::uint32_t attributes) = 0;
  // Holds `folder` ("" the current folder) against the other Kavrel processes: whoever holds
  // a folder is the only one cleaning a file of it. Waits while another process holds it, up
  // to a bound the services set; kSharingViolation when the folder stayed held all that time.
  virtual LockResult LockFolder(std::string_view folder) = 0;
  // Puts the file under `path` on the medium: its data and its entry in its folder (where
  // the entry holds the file's size and first block, as on FAT, a rename moves them).
  virtual IoResult SyncFile(std::string_view path) = 0;
  // Puts the entries of `folder` ("" the current folder) on the medium: the names made,
  // changed and removed in it so far.
  virtual IoResult SyncFolder(std::string_view folder) = 0;
  // Puts everything written to the file system holding `folder` on the medium, where the
  // host's file and folder syncs do not promise that (Linux writes the allocation table and
  // folder entries of FAT and exFAT lazily). Elsewhere kOk, without doing anything.
  virtual IoResult SyncFileSystem(std::string_view folder) = 0;
};

}  // namespace kavrel

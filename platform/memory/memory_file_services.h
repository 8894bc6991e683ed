// File services that keep every file in memory, for tests and the fuzz target that want no
// disk: the same results as the POSIX services for the same calls.
//
// - Paths are texts with '/' between folders. A file lives in a folder that was made with
//   AddFolder (the folder "" always exists); a path through a missing folder gives
//   kPathNotFound, a missing file kFileNotFound.
// - Rename never replaces an existing name; Replace takes it over in one step. Link gives a
//   file a second name (a hard link): both names share the content.
// - A read-only file refuses a read-write open, a Create over it and a Delete; it may be
//   renamed. Writing through a handle opened for reading fails with kAccessDenied.
// - A Read comes up short only at the end of the file; a Write stores all its bytes, or, when
//   a capacity is set and the store would pass it, what fits and then kDiskFull.
// - An open file keeps its content when its name is deleted or taken over, as on POSIX.
// - A search lists the folder once, when it starts, in ASCII upper-cased name order;
//   folders match only when asked for.
// - Every change of a file's content stamps it with the services' clock, which moves on by
//   one second with each change so that times differ.
// - Create makes a new file (a new identity) under the name, as the POSIX services do; the
//   new file takes the permission bits, owner and group it is given.
// - Folder locks: one process, so LockFolder always succeeds and holds nothing.
// - Nothing is cached: the syncs have nothing to write (SyncFile still wants the file).
// One thread at a time: the services and their files share their state without locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

namespace kavrel {

class MemoryFileServices final : public FileServices {
 public:
  MemoryFileServices();
  ~MemoryFileServices() override;

  // Setting up and looking at the files, for tests.
  void AddFolder(std::string_view path);
  // Creates or overwrites a file, with the given time and read-only state.
  void AddFile(std::string_view path, std::span<const std::uint8_t> bytes,
               FileTime modified = {1700000000, 0}, bool readOnly = false);
  std::optional<std::vector<std::uint8_t>> Contents(std::string_view path) const;
  std::optional<FileTime> ModificationTime(std::string_view path) const;
  bool Exists(std::string_view path) const;
  // The names of the files and folders directly inside `folder`, in byte order.
  std::vector<std::string> Names(std::string_view folder) const;
  // From now on the files together hold at most `bytes` bytes.
  void SetCapacity(std::int64_t bytes) { capacity_ = bytes; }
  std::int64_t StoredBytes() const;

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

  // The content of one file, shared by its name and every handle open on it.
  struct Node {
    std::vector<std::byte> bytes;
    FileTime modified;
    std::uint32_t mode = 0644;  // POSIX permission bits; read-only when the owner cannot write
    std::uint32_t owner = 1000;
    std::uint32_t group = 1000;
    std::uint64_t index = 0;  // the file's identity, unique among the services' files
  };

  // Used by the open files: how many of `wanted` more bytes the store takes.
  std::int64_t Room(std::int64_t wanted) const;
  FileTime Tick();
  // The access of a file added by AddFile, for tests.
  std::optional<FileAccess> AccessOf(std::string_view path) const;

 private:
  IoResult Missing(std::string_view path) const;
  std::shared_ptr<Node> NewNode();
  bool FolderExists(std::string_view folder) const;

  std::map<std::string, std::shared_ptr<Node>, std::less<>> files_;
  std::set<std::string, std::less<>> folders_;
  std::optional<std::int64_t> capacity_;
  FileTime clock_{1800000000, 0};
  std::uint64_t nextIndex_ = 1;
};

}  // namespace kavrel

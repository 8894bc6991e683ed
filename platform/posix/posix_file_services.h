// File services over POSIX system calls, with the Win32 semantics the programs rely on.
//
// - Error numbers come from errno in one place (ErrorFromErrno) and are Win32/DOS numbers.
// - A file whose owner write bit is clear is read-only: a read-write open, a Create over it
//   and a Delete of it fail with kAccessDenied, also when the program runs as root (the
//   layer checks the bit itself; the kernel would let root through).
// - Rename never replaces an existing name (renameat2 with RENAME_NOREPLACE; where the file
//   system lacks it, link and unlink; where it has no hard links either, as exFAT through
//   FUSE, a look that the name is free and then rename(2), which the folder lock keeps other
//   Kavrel processes out of); Replace is rename(2), atomic; Link is link(2), kNotSupported
//   where the file system has no hard links or refuses this one.
// - SyncFile and SyncFolder fsync the file, and the folder opened O_RDONLY|O_DIRECTORY (a
//   file system that cannot sync a folder is left at that). SyncFileSystem is syncfs(2), only
//   on FAT, exFAT and FAT-like FUSE file systems, whose allocation table and folder entries
//   Linux writes lazily; a no-op elsewhere.
// - A search lists a folder once, when it starts, keeps the entries whose names match, and
//   hands them out in the order a Windows file system would: by ASCII upper-cased name.
//   Directories (and symbolic links to them) match only when asked for; "." and ".." never.
//   An entry that is a symbolic link carries attr::kReparsePoint besides the attributes of
//   what it points to.
// - Reads and writes are positional (pread/pwrite): Seek costs no system call.
// - Every system call goes through a PosixSystemCalls table (system_calls.h), which a test
//   may replace to fail or remove a call.
// - Only regular files are opened; a FIFO, device or socket is refused (kAccessDenied)
//   without waiting on it.
// - Create makes the new file exclusively (O_EXCL, never through a link), after removing
//   what held the name, with the permission bits it is given (not the umask's), and gives it
//   owner and group where the process may.
// - LockFolder takes flock(2) on the folder itself: no file is added to the folder, and the
//   lock goes with the process, however it ends.
// - A symbolic link under a name that is opened (or whose permissions are set) is followed
//   only where MayFollowLink (link_rule.h) allows it: a link another user planted to a file
//   that is not theirs is refused with kAccessDenied, as a file the caller may not open.
// - The folder of a search is held open (the last kHeldFolders of them): every later call on
//   a path in that folder works through the held descriptor, so a folder renamed away and
//   replaced by a link to another one after its files were listed leads nowhere else.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"
#include "platform/posix/system_calls.h"
#include "platform/standard_output.h"

namespace kavrel {

// Maps an errno value of a failed call on `path` to the Win32/DOS code space. ENOENT is
// "path not found" when a folder on the way to `path` is missing.
IoResult ErrorFromErrno(int error, std::string_view path = {});

// A descriptor the program opened itself (at a folder's descriptor, say), as a File for the
// engine to read. The File takes the descriptor over and closes it; the program may go on
// using the number while the File lives.
std::unique_ptr<File> AdoptDescriptor(int descriptor,
                                      const PosixSystemCalls& calls = RealSystemCalls());

// A path as the system calls take it: a folder's descriptor (AT_FDCWD for the current
// folder, or for a whole path) and the name relative to it; `shown` is the path as given.
struct PosixPlace {
  int folder = AT_FDCWD;
  std::string name;
  std::string shown;
};

// How many searched folders the services hold open at once; the oldest goes first.
inline constexpr std::size_t kHeldFolders = 16;

class PosixFileServices final : public FileServices {
 public:
  explicit PosixFileServices(std::chrono::milliseconds lockWait = kFolderLockWait,
                             const PosixSystemCalls& calls = RealSystemCalls())
      : lockWait_(lockWait), calls_(calls) {}
  ~PosixFileServices() override;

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
  struct HeldFolder {
    std::string path;  // as the search's mask gave it, with its trailing '/'
    int descriptor = -1;
  };
  // Where a path is found: in a held folder through its descriptor, elsewhere by the path.
  PosixPlace At(std::string_view path) const;
  // A folder itself ("" the current one), as a place to open "." at or by its path.
  PosixPlace FolderAt(std::string_view folder) const;
  // Holds a searched folder open by a second descriptor of `descriptor`.
  void Hold(const std::string& folder, int descriptor);

  std::chrono::milliseconds lockWait_;
  const PosixSystemCalls& calls_;
  std::vector<HeldFolder> heldFolders_;
};

// Standard output through write(2): nothing waits in a buffer.
class PosixStandardOutput final : public StandardOutput {
 public:
  void Write(std::string_view bytes) override;
};

}  // namespace kavrel

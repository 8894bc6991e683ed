#include "platform/posix/posix_file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/listed_search.h"
#include "platform/posix/link_rule.h"
#include "platform/posix/system_calls.h"
#include "platform/wildcard.h"

namespace kavrel {

using Place = PosixPlace;

namespace {

std::string Terminated(std::string_view path) { return std::string(path); }

// The permission bits a cleaned copy takes over; set-user-ID, set-group-ID and sticky bits
// have no business on a picture.
constexpr mode_t kPermissionBits = 0777;

// How long a folder lock is asked for again while another process holds it: short at first,
// since a file is cleaned in milliseconds, then no more often than this.
constexpr auto kFirstLockRetry = std::chrono::milliseconds(1);
constexpr auto kLongestLockRetry = std::chrono::milliseconds(16);

// The folder part of a path with its trailing '/', empty when there is none.
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view NameOf(std::string_view path) { return path.substr(FolderOf(path).size()); }

bool ParentFolderExists(std::string_view path) {
  std::string_view folder = FolderOf(path);
  if (folder.empty()) return true;
  struct stat info {};
  return ::stat(Terminated(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WritableByOwner(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

bool NotBefore(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

bool SameMoment(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What tells one state of a file's content from another, as far as fstat can tell it.
bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         SameMoment(a.st_mtim, b.st_mtim) && SameMoment(a.st_ctim, b.st_ctim);
}

// The kernel stamps a change of a file with its coarse clock, which moves on some milliseconds
// at a time, and only when that clock has moved since the last stamp: a write in the tick of
// the one before leaves the times as they were. So a status taken in the tick of the file's
// last change cannot tell a write that follows. Where the file changed in the current tick,
// the status is taken again once the clock has moved on (a few milliseconds at most; a file
// stamped further ahead, by another machine's clock, is taken as it is): from then on every
// write changes its times.
constexpr int kSettleTries = 20;
constexpr auto kSettleWait = std::chrono::milliseconds(1);

void SettleStatus(const PosixSystemCalls& sys, int descriptor, struct stat& info) {
  for (int attempt = 0; attempt < kSettleTries; ++attempt) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat current {};
    if (sys.fstat(descriptor, &current) != 0) return;
    info = current;
    struct timespec ahead = now;
    ahead.tv_sec += 1;
    if (!NotBefore(info.st_ctim, now) || NotBefore(info.st_ctim, ahead)) return;
    std::this_thread::sleep_for(kSettleWait);
  }
}

FileTime TimeOf(const struct timespec& moment) {
  return {static_cast<std::int64_t>(moment.tv_sec), static_cast<std::int32_t>(moment.tv_nsec)};
}

FileAttributes AttributesOf(const struct stat& info, std::string_view name) {
  FileAttributes attributes;
  attributes.hostMode = info.st_mode & 07777;
  if (!WritableByOwner(info)) attributes.flags |= attr::kReadOnly;
  if (!name.empty() && name.front() == '.') attributes.flags |= attr::kHidden;
  attributes.flags |= S_ISDIR(info.st_mode) ? attr::kDirectory : attr::kArchive;
  return attributes;
}

class PosixFile final : public File {
 public:
  // `info` is the file's status when `infoCurrent`; otherwise it is asked for when needed.
  PosixFile(const PosixSystemCalls& calls, int descriptor, const struct stat& info,
            bool infoCurrent)
      : calls_(calls),
        descriptor_(descriptor),
        info_(info),
        infoCurrent_(infoCurrent),
        opened_(info),
        openedKnown_(infoCurrent) {}
  ~PosixFile() override {
    if (descriptor_ >= 0) calls_.close(descriptor_);
  }

  ReadResult Read(std::span<std::byte> into) override {
    if (descriptor_ < 0) return {io::kFileNotOpen, 0};
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = calls_.pread(descriptor_, into.data() + done, into.size() - done,
                                       static_cast<off_t>(position_ + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return {ErrorFromErrno(errno), 0};
      }
      if (got == 0) break;  // the end of the file
      done += static_cast<std::size_t>(got);
      // A file nobody writes to ends where its size says: no second read to find that out.
      if (infoCurrent_ && position_ + static_cast<std::int64_t>(done) >= info_.st_size) break;
    }
    position_ += static_cast<std::int64_t>(done);
    return {io::kOk, static_cast<std::int64_t>(done)};
  }

  IoResult Write(std::span<const std::byte> bytes) override {
    if (descriptor_ < 0) return io::kFileNotOpen;
    infoCurrent_ = false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = calls_.pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                        static_cast<off_t>(position_ + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return ErrorFromErrno(errno);
      }
      if (put == 0) return io::kDiskFull;
      done += static_cast<std::size_t>(put);
    }
    position_ += static_cast<std::int64_t>(done);
    return io::kOk;
  }

  IoResult Seek(std::int64_t offset) override {
    if (descriptor_ < 0) return io::kFileNotOpen;
    if (offset < 0) return io::kSeekError;
    position_ = offset;
    return io::kOk;
  }

  SizeResult Size() override {
    if (const IoResult current = Refresh(); current != io::kOk) return {current, 0};
    return {io::kOk, static_cast<std::int64_t>(info_.st_size)};
  }

  TimeResult GetModificationTime() override {
    if (const IoResult current = Refresh(); current != io::kOk) return {current, {}};
    return {io::kOk, TimeOf(info_.st_mtim)};
  }

  IoResult SetModificationTime(FileTime time) override {
    if (descriptor_ < 0) return io::kFileNotOpen;
    infoCurrent_ = false;
    // Only the last-write time, as Win32 and DOS set it; the access time stays.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time.seconds), time.nanoseconds}};
    return calls_.futimens(descriptor_, times) == 0 ? io::kOk : ErrorFromErrno(errno);
  }

  IoResult Sync() override {
    if (descriptor_ < 0) return io::kFileNotOpen;
    return calls_.fsync(descriptor_) == 0 ? io::kOk : ErrorFromErrno(errno);
  }

  bool ChangedSinceOpened() override {
    if (descriptor_ < 0 || !openedKnown_) return true;
    struct stat now {};
    if (calls_.fstat(descriptor_, &now) != 0) return true;
    return !SameState(now, opened_);
  }

  IdentityResult Identity() override {
    if (const IoResult current = Refresh(); current != io::kOk) return {current, {}};
    return {io::kOk,
            {static_cast<std::uint64_t>(info_.st_dev), static_cast<std::uint64_t>(info_.st_ino)}};
  }

  FileAccess Access() override {
    if (Refresh() != io::kOk) return {};
    return {true, static_cast<std::uint32_t>(info_.st_mode & kPermissionBits),
            static_cast<std::uint32_t>(info_.st_uid), static_cast<std::uint32_t>(info_.st_gid)};
  }

  ReadResult TransferTo(File& target, std::int64_t count) override {
    auto* destination = dynamic_cast<PosixFile*>(&target);
    if (destination == nullptr) return {io::kNotSupported, 0};
    if (descriptor_ < 0 || destination->descriptor_ < 0) return {io::kFileNotOpen, 0};
    destination->infoCurrent_ = false;
    std::int64_t done = 0;
    while (done < count) {
      auto from = static_cast<off_t>(position_ + done);
      auto to = static_cast<off_t>(destination->position_ + done);
      const ssize_t copied = calls_.copy_file_range(descriptor_, &from, destination->descriptor_,
                                                    &to, static_cast<std::size_t>(count - done), 0);
      if (copied < 0) {
        if (errno == EINTR) continue;
        // File systems and kernels that cannot do it say so before anything is copied.
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                 errno == EOPNOTSUPP || errno == EBADF;
        if (done == 0 && unsupported) return {io::kNotSupported, 0};
        return {ErrorFromErrno(errno), done};
      }
      if (copied == 0) break;  // the end of this file
      done += copied;
    }
    position_ += done;
    destination->position_ += done;
    return {io::kOk, done};
  }

  IoResult Close() override {
    if (descriptor_ < 0) return io::kFileNotOpen;
    const int result = calls_.close(descriptor_);
    descriptor_ = -1;
    // After close(2) the descriptor is gone whatever it returned; EINTR is no failure.
    return (result == 0 || errno == EINTR) ? io::kOk : ErrorFromErrno(errno);
  }

 private:
  // The status taken at the open serves until the file is written to.
  IoResult Refresh() {
    if (descriptor_ < 0) return io::kFileNotOpen;
    if (infoCurrent_) return io::kOk;
    if (calls_.fstat(descriptor_, &info_) != 0) return ErrorFromErrno(errno);
    infoCurrent_ = true;
    return io::kOk;
  }

  const PosixSystemCalls& calls_;
  int descriptor_;
  struct stat info_;
  bool infoCurrent_;
  // The file's status when it was opened, kept for ChangedSinceOpened.
  struct stat opened_;
  bool openedKnown_;
  std::int64_t position_ = 0;
};

struct OpenedDescriptor {
  IoResult code = io::kOk;
  int descriptor = -1;
  struct stat info {};
  bool infoCurrent = false;
};

// Opens `place` with flags and checks what Win32 would refuse: folders, and (for writing)
// read-only files. Only regular files are opened: a FIFO, a device or a socket under a
// picture's name is refused (O_NONBLOCK keeps the open itself from waiting for a FIFO's
// writer; it changes nothing for a regular file). A symbolic link under the name is followed
// only where MayFollowLink allows it, and only when the very link looked at is the one the
// open went through; else kAccessDenied, as for a file the caller may not open.
OpenedDescriptor OpenChecked(const PosixSystemCalls& sys, const Place& place, int flags,
                             bool forWriting, mode_t mode = 0666) {
  OpenedDescriptor opened;
  const bool creating = (flags & O_EXCL) != 0;
  const char* name = place.name.c_str();
  const int always = O_CLOEXEC | (creating ? 0 : O_NONBLOCK);
  auto openAs = [&](int extra) {
    int descriptor = -1;
    do {
      descriptor = sys.openat(place.folder, name, flags | always | extra, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
  };
  opened.descriptor = openAs(O_NOFOLLOW);
  struct stat link {};
  bool throughLink = false;
  if (opened.descriptor < 0 && errno == ELOOP && !creating) {
    // The name is a symbolic link (or a loop of them on the way).
    if (sys.fstatat(place.folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0) {
      return {ErrorFromErrno(errno, place.shown)};
    }
    if (!S_ISLNK(link.st_mode)) return {io::kAccessDenied};  // it changed meanwhile
    throughLink = true;
    opened.descriptor = openAs(0);
  }
  if (opened.descriptor < 0) return {ErrorFromErrno(errno, place.shown)};
  // A file this call created is new and empty: there is nothing to check.
  if (creating) return opened;
  if (sys.fstat(opened.descriptor, &opened.info) != 0) {
    const IoResult failed = ErrorFromErrno(errno, place.shown);
    sys.close(opened.descriptor);
    return {failed};
  }
  bool refused = !S_ISREG(opened.info.st_mode) || (forWriting && !WritableByOwner(opened.info));
  if (!refused && throughLink) {
    struct stat after {};
    refused = !MayFollowLink(link, opened.info, ::geteuid()) ||
              sys.fstatat(place.folder, name, &after, AT_SYMLINK_NOFOLLOW) != 0 ||
              !S_ISLNK(after.st_mode) || after.st_dev != link.st_dev ||
              after.st_ino != link.st_ino || after.st_uid != link.st_uid;
  }
  if (refused) {
    sys.close(opened.descriptor);
    return {io::kAccessDenied};
  }
  opened.infoCurrent = true;
  return opened;
}

// Gives a file this process just created the access it was asked for: owner and group where
// the process may give them (the group alone where only that is allowed), then exactly the
// permission bits, which the umask may have narrowed at the open.
void ApplyAccess(const PosixSystemCalls& sys, int descriptor, const FileAccess& access,
                 mode_t mode) {
  if (!access.known) return;
  const auto owner = static_cast<uid_t>(access.owner);
  const auto group = static_cast<gid_t>(access.group);
  if (owner != ::geteuid() || group != ::getegid()) {
    if (sys.fchown(descriptor, owner, group) != 0) {
      (void)sys.fchown(descriptor, static_cast<uid_t>(-1), group);
    }
  }
  (void)sys.fchmod(descriptor, mode);
}

// Removes what holds a name a new file is to take, as a name: a symbolic link goes, not what
// it points to; a hard link goes, the file's other names keep it. kOk also when the name is
// free by now.
IoResult RemoveName(const PosixSystemCalls& sys, const Place& place) {
  struct stat info {};
  if (sys.fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? io::kOk : ErrorFromErrno(errno, place.shown);
  }
  if (S_ISDIR(info.st_mode)) return io::kAccessDenied;
  if (!S_ISLNK(info.st_mode) && !WritableByOwner(info)) return io::kAccessDenied;
  if (sys.unlinkat(place.folder, place.name.c_str(), 0) != 0 && errno != ENOENT) {
    return ErrorFromErrno(errno, place.shown);
  }
  return io::kOk;
}

class PosixFolderLock final : public FolderLock {
 public:
  PosixFolderLock(const PosixSystemCalls& sys, int descriptor)
      : sys_(sys), descriptor_(descriptor) {}
  ~PosixFolderLock() override { sys_.close(descriptor_); }  // closing lets the lock go

 private:
  const PosixSystemCalls& sys_;
  int descriptor_;
};

OpenResult Wrap(const PosixSystemCalls& sys, const OpenedDescriptor& opened) {
  if (opened.code != io::kOk) return {opened.code, nullptr};
  return {io::kOk,
          std::make_unique<PosixFile>(sys, opened.descriptor, opened.info, opened.infoCurrent)};
}

// Whether a folder entry is a symbolic link; the entry's type tells where the file system
// reports it, lstat otherwise.
bool IsSymbolicLink(int folderDescriptor, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
  struct stat info {};
  return ::fstatat(folderDescriptor, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

// The file system types whose folder entries and allocation table Linux writes lazily, so
// that a file's and its folder's fsync do not promise the renamed entry reaches the disk.
constexpr decltype(statfs::f_type) kMsdosMagic = 0x4d44;      // vfat, msdos
constexpr decltype(statfs::f_type) kExfatMagic = 0x2011BAB0;  // the kernel's exFAT
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;   // any file system in user space

// Whether the FUSE file system on device `device` is one of the FAT family, as the mount
// table names it: exfat-fuse mounts as "fuseblk" (the type of a block device's file system in
// user space, which is what a camera card is), fusefat as "fuse.fusefat".
bool FuseMountIsFatLike(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(table, line)) {
    // "36 35 98:0 /root /mount options... - type source super-options"
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    const std::size_t third = second == std::string::npos ? second : line.find(' ', second + 1);
    if (third == std::string::npos || line.substr(second + 1, third - second - 1) != wanted) {
      continue;
    }
    const std::size_t separator = line.find(" - ");
    if (separator == std::string::npos) return false;
    std::string described = line.substr(separator + 3);
    described = described.substr(0, described.rfind(' '));  // the type and the source
    std::transform(described.begin(), described.end(), described.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return described.starts_with("fuseblk") || described.find("fat") != std::string::npos;
  }
  return false;
}

bool WritesFolderEntriesLazily(const PosixSystemCalls& sys, int folderDescriptor) {
  struct statfs info {};
  if (sys.fstatfs(folderDescriptor, &info) != 0) return false;
  if (info.f_type == kMsdosMagic || info.f_type == kExfatMagic) return true;
  if (info.f_type != kFuseMagic) return false;
  struct stat folder {};
  return sys.fstat(folderDescriptor, &folder) == 0 && FuseMountIsFatLike(folder.st_dev);
}

// Opens a folder so that it can be synced or locked (O_PATH could not be): a held folder
// through its descriptor, any other by its path.
OpenedDescriptor OpenFolder(const PosixSystemCalls& sys, const Place& folder) {
  OpenedDescriptor opened;
  do {
    opened.descriptor =
        sys.openat(folder.folder, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  } while (opened.descriptor < 0 && errno == EINTR);
  if (opened.descriptor < 0) opened.code = ErrorFromErrno(errno, folder.shown);
  return opened;
}

// Closes a descriptor the services opened for one call, keeping that call's result.
IoResult CloseAfter(const PosixSystemCalls& sys, int descriptor, IoResult result) {
  sys.close(descriptor);
  return result;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

IoResult ErrorFromErrno(int error, std::string_view path) {
  switch (error) {
    case 0:
      return io::kGeneralFailure;
    case ENOENT:
      return ParentFolderExists(path) ? io::kFileNotFound : io::kPathNotFound;
    case ENOTDIR:
      return io::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return io::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return io::kAccessDenied;
    case EROFS:
      return io::kWriteProtected;
    case ENOMEDIUM:
      return io::kDriveNotReady;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // a file-size limit: the write stored fewer bytes than asked
      return io::kDiskFull;
    case EEXIST:
      return io::kAlreadyExists;
    default:
      return io::kGeneralFailure;
  }
}

std::unique_ptr<File> AdoptDescriptor(int descriptor, const PosixSystemCalls& calls) {
  const struct stat unknown {};
  return std::make_unique<PosixFile>(calls, descriptor, unknown, /*infoCurrent=*/false);
}

PosixFileServices::~PosixFileServices() {
  for (const HeldFolder& held : heldFolders_) calls_.close(held.descriptor);
}

Place PosixFileServices::At(std::string_view path) const {
  const std::string_view folder = FolderOf(path);
  if (!folder.empty()) {
    for (const HeldFolder& held : heldFolders_) {
      if (held.path == folder)
        return {held.descriptor, std::string(NameOf(path)), Terminated(path)};
    }
  }
  return {AT_FDCWD, Terminated(path), Terminated(path)};
}

Place PosixFileServices::FolderAt(std::string_view folder) const {
  const std::string shown = folder.empty() ? std::string(".") : Terminated(folder);
  if (!folder.empty()) {
    // "photos" and "photos/" are one folder.
    std::string key(folder);
    if (key.back() != '/') key += '/';
    for (const HeldFolder& held : heldFolders_) {
      if (held.path == key) return {held.descriptor, ".", shown};
    }
  }
  return {AT_FDCWD, shown, shown};
}

void PosixFileServices::Hold(const std::string& folder, int descriptor) {
  if (folder.empty()) return;  // the current folder is held by the process already
  for (const HeldFolder& held : heldFolders_) {
    if (held.path == folder) return;
  }
  const int kept = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return;
  if (heldFolders_.size() >= kHeldFolders) {
    calls_.close(heldFolders_.front().descriptor);
    heldFolders_.erase(heldFolders_.begin());
  }
  heldFolders_.push_back({folder, kept});
}

OpenResult PosixFileServices::Open(std::string_view path, OpenMode mode) {
  const bool writing = mode == OpenMode::kReadWrite;
  OpenedDescriptor opened = OpenChecked(calls_, At(path), writing ? O_RDWR : O_RDONLY, writing);
  // The status an opened file's ChangedSinceOpened compares with.
  if (opened.code == io::kOk) SettleStatus(calls_, opened.descriptor, opened.info);
  return Wrap(calls_, opened);
}

OpenResult PosixFileServices::Create(std::string_view path, const FileAccess& access) {
  const Place place = At(path);
  // The owner may always write the new file; only the attributes make a copy read-only.
  const mode_t mode = access.known ? ((access.mode & kPermissionBits) | S_IWUSR) : 0666;
  // Exclusive creation never follows a link; whatever holds the name is removed first. Should
  // another process take the name in between, it is removed once more.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const OpenedDescriptor fresh =
        OpenChecked(calls_, place, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, true, mode);
    if (fresh.code == io::kOk) ApplyAccess(calls_, fresh.descriptor, access, mode);
    if (fresh.code != io::kAlreadyExists) return Wrap(calls_, fresh);
    if (const IoResult removed = RemoveName(calls_, place); removed != io::kOk) {
      return {removed, nullptr};
    }
  }
  return {io::kAccessDenied, nullptr};
}

IoResult PosixFileServices::Delete(std::string_view path) {
  const Place place = At(path);
  struct stat info {};
  if (calls_.fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrorFromErrno(errno, place.shown);
  }
  if (S_ISDIR(info.st_mode)) return io::kAccessDenied;
  if (!S_ISLNK(info.st_mode) && !WritableByOwner(info)) return io::kAccessDenied;
  return calls_.unlinkat(place.folder, place.name.c_str(), 0) == 0
             ? io::kOk
             : ErrorFromErrno(errno, place.shown);
}

IoResult PosixFileServices::Rename(std::string_view from, std::string_view to) {
  const Place source = At(from);
  const Place target = At(to);
  const char* sourceName = source.name.c_str();
  const char* targetName = target.name.c_str();
  if (calls_.renameat2(source.folder, sourceName, target.folder, targetName, RENAME_NOREPLACE) ==
      0) {
    return io::kOk;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return ErrorFromErrno(errno, errno == EEXIST ? target.shown : source.shown);
  }
  // A file system without RENAME_NOREPLACE: a hard link cannot replace a name either.
  if (calls_.linkat(source.folder, sourceName, target.folder, targetName, 0) != 0) {
    const int refused = errno;
    if (refused != EPERM && refused != EOPNOTSUPP && refused != EXDEV && refused != ENOSYS &&
        refused != EMLINK) {
      return ErrorFromErrno(refused, refused == EEXIST ? target.shown : source.shown);
    }
    // Nor hard links (exFAT through FUSE): the name is checked, then the file renamed. The
    // caller holds the folder against the other Kavrel processes, so none of them can take
    // the name in between.
    struct stat existing {};
    if (calls_.fstatat(target.folder, targetName, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      return io::kAlreadyExists;
    }
    if (errno != ENOENT) return ErrorFromErrno(errno, target.shown);
    return calls_.renameat(source.folder, sourceName, target.folder, targetName) == 0
               ? io::kOk
               : ErrorFromErrno(errno, source.shown);
  }
  if (calls_.unlinkat(source.folder, sourceName, 0) != 0) {
    const IoResult failed = ErrorFromErrno(errno, source.shown);
    calls_.unlinkat(target.folder, targetName, 0);
    return failed;
  }
  return io::kOk;
}

IoResult PosixFileServices::Replace(std::string_view from, std::string_view to) {
  const Place source = At(from);
  const Place target = At(to);
  return calls_.renameat(source.folder, source.name.c_str(), target.folder, target.name.c_str()) ==
                 0
             ? io::kOk
             : ErrorFromErrno(errno, source.shown);
}

IoResult PosixFileServices::Link(std::string_view from, std::string_view to) {
  const Place source = At(from);
  const Place target = At(to);
  // The name itself gets the second name, a symbolic link as a link: never what it points to.
  if (calls_.linkat(source.folder, source.name.c_str(), target.folder, target.name.c_str(), 0) ==
      0) {
    return io::kOk;
  }
  switch (errno) {
    case EPERM:  // no hard links on this file system, or not for this file
    case EOPNOTSUPP:
    case EMLINK:
    case EXDEV:
      return io::kNotSupported;
    default:
      return ErrorFromErrno(errno, errno == EEXIST ? target.shown : source.shown);
  }
}

AttributesResult PosixFileServices::GetAttributes(std::string_view path) {
  const Place place = At(path);
  struct stat info {};
  if (calls_.fstatat(place.folder, place.name.c_str(), &info, 0) != 0) {
    return {ErrorFromErrno(errno, place.shown), {}};
  }
  return {io::kOk, AttributesOf(info, NameOf(path))};
}

IoResult PosixFileServices::SetAttributes(std::string_view path, FileAttributes attributes) {
  const Place place = At(path);
  const char* name = place.name.c_str();
  struct stat own {};
  if (calls_.fstatat(place.folder, name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrorFromErrno(errno, place.shown);
  }
  struct stat info = own;
  if (S_ISLNK(own.st_mode)) {
    // The permissions of what a link leads to change only where the link may be followed.
    if (calls_.fstatat(place.folder, name, &info, 0) != 0) {
      return ErrorFromErrno(errno, place.shown);
    }
    if (!MayFollowLink(own, info, ::geteuid())) return io::kAccessDenied;
  }
  mode_t mode = attributes.hostMode;
  if (mode == 0) {
    // Only the read-only bit has a POSIX form; hidden follows from the name.
    mode = info.st_mode & 07777;
    if (attributes.ReadOnly()) {
      mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
      mode |= S_IWUSR;
    }
  }
  return calls_.fchmodat(place.folder, name, mode, 0) == 0 ? io::kOk
                                                           : ErrorFromErrno(errno, place.shown);
}

FindResult PosixFileServices::FindFirst(std::string_view mask, std::uint32_t attributes) {
  const std::string folder(FolderOf(mask));
  const std::string_view pattern = NameOf(mask);
  // A folder searched before is listed through the descriptor it was held by.
  const Place place = FolderAt(folder);
  int listing = -1;
  do {
    listing =
        calls_.openat(place.folder, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  } while (listing < 0 && errno == EINTR);
  std::unique_ptr<DIR, DirectoryCloser> directory(listing < 0 ? nullptr : ::fdopendir(listing));
  if (!directory) {
    const int error = errno;
    if (listing >= 0) calls_.close(listing);
    return {error == ENOENT ? io::kPathNotFound : ErrorFromErrno(error, place.shown), nullptr, {}};
  }
  const int folderDescriptor = ::dirfd(directory.get());
  // The files found are cleaned in the folder that was listed, whatever takes its path
  // meanwhile: a folder renamed away and a link put in its place lead nowhere else.
  Hold(folder, folderDescriptor);
  const bool wantDirectories = (attributes & attr::kDirectory) != 0;

  std::vector<FoundEntry> matches;
  bool directoryMatched = false;
  errno = 0;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesWildcard(pattern, name)) continue;
    struct stat info {};
    // Symbolic links count as what they point to; a dangling one as a file.
    if (::fstatat(folderDescriptor, entry->d_name, &info, 0) != 0 &&
        ::fstatat(folderDescriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (S_ISDIR(info.st_mode) && !wantDirectories) {
      directoryMatched = true;
      continue;
    }
    FoundEntry found;
    found.name = name;
    found.attributes = AttributesOf(info, name).flags;
    if (IsSymbolicLink(folderDescriptor, *entry)) found.attributes |= attr::kReparsePoint;
    found.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::int64_t>(info.st_size);
    found.modified = TimeOf(info.st_mtim);
    matches.push_back(std::move(found));
  }
  return StartListedSearch(std::move(matches),
                           directoryMatched ? io::kNoMoreFiles : io::kFileNotFound);
}

LockResult PosixFileServices::LockFolder(std::string_view folder) {
  // A folder that cannot be opened, or a file system that keeps no such locks, is cleaned
  // unlocked, as it would be anyway: what fails then fails at the file's own steps.
  const OpenedDescriptor opened = OpenFolder(calls_, FolderAt(folder));
  if (opened.code != io::kOk) return {io::kOk, nullptr};
  const int descriptor = opened.descriptor;

  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  auto retry = kFirstLockRetry;
  for (;;) {
    if (calls_.flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      return {io::kOk, std::make_unique<PosixFolderLock>(calls_, descriptor)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      calls_.close(descriptor);
      return {io::kOk, nullptr};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      calls_.close(descriptor);
      return {io::kSharingViolation, nullptr};
    }
    std::this_thread::sleep_for(retry);
    retry = std::min(retry * 2, kLongestLockRetry);
  }
}

IoResult PosixFileServices::SyncFile(std::string_view path) {
  const OpenedDescriptor opened = OpenChecked(calls_, At(path), O_RDONLY, false);
  if (opened.code != io::kOk) return opened.code;
  const bool synced = calls_.fsync(opened.descriptor) == 0;
  return CloseAfter(calls_, opened.descriptor, synced ? io::kOk : ErrorFromErrno(errno));
}

IoResult PosixFileServices::SyncFolder(std::string_view folder) {
  const OpenedDescriptor opened = OpenFolder(calls_, FolderAt(folder));
  if (opened.code != io::kOk) return opened.code;
  if (calls_.fsync(opened.descriptor) == 0) return CloseAfter(calls_, opened.descriptor, io::kOk);
  // A file system that cannot sync a folder says so (EINVAL); there is nothing more to ask.
  const int error = errno;
  const bool cannot = error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
  return CloseAfter(calls_, opened.descriptor, cannot ? io::kOk : ErrorFromErrno(error));
}

IoResult PosixFileServices::SyncFileSystem(std::string_view folder) {
  const OpenedDescriptor opened = OpenFolder(calls_, FolderAt(folder));
  if (opened.code != io::kOk) return opened.code;
  if (!WritesFolderEntriesLazily(calls_, opened.descriptor)) {
    return CloseAfter(calls_, opened.descriptor, io::kOk);
  }
  const bool synced = calls_.syncfs(opened.descriptor) == 0;
  return CloseAfter(calls_, opened.descriptor, synced ? io::kOk : ErrorFromErrno(errno));
}

void PosixStandardOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // nowhere to write to: the console programs carry on regardless
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace kavrel

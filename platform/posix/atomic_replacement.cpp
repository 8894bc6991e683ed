#include "platform/posix/atomic_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace kavrel {

namespace {

constexpr int kNameAttempts = 64;
constexpr std::size_t kCopyBufferSize = 1 << 20;

bool Unsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

// Whether an extended attribute may be left out: the file system takes none, or this
// process may not set it (security.* and trusted.* need privileges).
bool MayLeaveOut(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM || error == EACCES;
}

// Unnamed files need /proc to be named later; a system without it gets named copies.
bool UnnamedFilesPossible() {
  static const bool possible = ::access("/proc/self/fd", X_OK) == 0;
  return possible;
}

std::vector<char> AttributeNames(const PosixSystemCalls& calls, int descriptor, int& error) {
  error = 0;
  while (true) {
    const ssize_t size = calls.flistxattr(descriptor, nullptr, 0);
    if (size < 0) {
      error = errno;
      return {};
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : calls.flistxattr(descriptor, names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;  // an attribute was added meanwhile
    if (got < 0) {
      error = errno;
      return {};
    }
    names.resize(static_cast<std::size_t>(got));
    return names;
  }
}

template <typename Visit>
void ForEachName(const std::vector<char>& names, Visit visit) {
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view name(names.data() + at);
    visit(std::string(name));
    at += name.size() + 1;
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    descriptor_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() { return std::exchange(descriptor_, -1); }

void UniqueFd::Reset() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

std::string SystemError(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

std::string WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::int64_t offset,
                    const PosixSystemCalls& calls) {
  while (!bytes.empty()) {
    const ssize_t put = calls.pwrite(descriptor, bytes.data(), bytes.size(), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return SystemError("cannot write the cleaned file", errno);
    if (put == 0) return SystemError("cannot write the cleaned file", ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
    offset += put;
  }
  return {};
}

std::string CopyAt(int source, std::int64_t from, int target, std::int64_t to, std::int64_t length,
                   const PosixSystemCalls& calls) {
  bool inKernel = true;
  while (length > 0 && inKernel) {
    off_t fromOffset = from;
    off_t toOffset = to;
    const ssize_t copied = calls.copy_file_range(source, &fromOffset, target, &toOffset,
                                                 static_cast<std::size_t>(length), 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && Unsupported(errno)) {
      inKernel = false;  // this pair of files cannot: copy through the buffer
      break;
    }
    if (copied < 0) return SystemError("cannot write the cleaned file", errno);
    if (copied == 0) return "the file got shorter while it was cleaned; left alone";
    from += copied;
    to += copied;
    length -= copied;
  }
  if (length == 0) return {};

  thread_local std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
  while (length > 0) {
    const auto asked = static_cast<std::size_t>(
        std::min<std::int64_t>(length, static_cast<std::int64_t>(kCopyBufferSize)));
    const ssize_t got = calls.pread(source, buffer.get(), asked, from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError("cannot read the file", errno);
    if (got == 0) return "the file got shorter while it was cleaned; left alone";
    if (std::string failed =
            WriteAt(target, {buffer.get(), static_cast<std::size_t>(got)}, to, calls);
        !failed.empty()) {
      return failed;
    }
    from += got;
    to += got;
    length -= got;
  }
  return {};
}

void RemoveLeftTemporaries(const std::string& folder, const PosixSystemCalls& calls) {
  const int listing = calls.openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listing < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> directory(calls.fdopendir(listing), calls.closedir);
  if (!directory) {
    calls.close(listing);
    return;
  }
  const int descriptor = listing;
  while (const dirent* entry = calls.readdir(directory.get())) {
    // Only names kavrel makes: the check letters tell them from names chosen by hand.
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat info {};
    if (calls.fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != calls.geteuid()) continue;
    calls.unlinkat(descriptor, entry->d_name, 0);
  }
}

bool NeedsWholeSync(int folder, const PosixSystemCalls& calls) {
  struct statfs info {};
  if (calls.fstatfs(folder, &info) != 0) return false;
  return LazyFileSystem(static_cast<long>(info.f_type));
}

bool LazyFileSystem(long type) {
  constexpr long kFat = 0x4d44;        // MSDOS_SUPER_MAGIC
  constexpr long kExFat = 0x2011BAB0;  // EXFAT_SUPER_MAGIC
  constexpr long kFuse = 0x65735546;   // FUSE_SUPER_MAGIC
  return type == kFat || type == kExFat || type == kFuse;
}

bool InMemoryFileSystem(long type) {
  constexpr long kTmpfs = 0x01021994;  // TMPFS_MAGIC
  constexpr long kRamfs = 0x858458f6;  // RAMFS_MAGIC
  return type == kTmpfs || type == kRamfs;
}

void LazyFileSystemSync::Wrote(int folder, dev_t device) {
  const auto now = std::chrono::steady_clock::now();
  int toSync = -1;
  {
    std::lock_guard guard(mutex_);
    auto [found, added] = volumes_.try_emplace(device);
    Volume& volume = found->second;
    if (added) {
      volume.folder = folder;
      volume.lazy = NeedsWholeSync(folder, calls_);
      volume.synced = now;
    }
    if (!volume.lazy) return;
    volume.dirty = true;
    if (now - volume.synced >= interval_) {
      volume.synced = now;
      volume.dirty = false;
      toSync = volume.folder;
    }
  }
  if (toSync >= 0 && calls_.syncfs(toSync) != 0) {
    std::lock_guard guard(mutex_);
    failure_ = errno;
  }
}

void LazyFileSystemSync::Removed(int folder) {
  std::lock_guard guard(mutex_);
  removedIn_.insert(folder);
}

std::string LazyFileSystemSync::Finish() {
  std::lock_guard guard(mutex_);
  for (int folder : removedIn_) {
    // A folder opened for its path only cannot be synced: there the file system's own
    // commit is all there is.
    if (calls_.fsync(folder) != 0 && errno != EBADF && errno != EINVAL) failure_ = errno;
  }
  removedIn_.clear();
  for (auto& [device, volume] : volumes_) {
    if (!volume.lazy || !volume.dirty) continue;
    volume.dirty = false;
    if (calls_.syncfs(volume.folder) != 0) failure_ = errno;
  }
  if (failure_ != 0) return SystemError("cannot write the cleaned files to the disk", failure_);
  return {};
}

namespace {

// The system has no hard links here, or refuses this one.
bool LinksRefused(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == ENOSYS;
}
// The file system takes no flags on a rename (exchange, no-replace).
bool RenameFlagsRefused(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
// The file that was read, unchanged: an exchange itself sets the change time, so what is
// compared after one is the identity, the size and the modification time.
bool StillAsRead(const struct stat& read, const struct stat& now) {
  return SameFile(read, now) && read.st_size == now.st_size &&
         read.st_mtim.tv_sec == now.st_mtim.tv_sec && read.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}
bool SameState(const struct stat& a, const struct stat& b) {
  return StillAsRead(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

CommitResult Failed(std::string text) { return {CommitOutcome::kFailed, std::move(text)}; }
CommitResult Changed() {
  return {CommitOutcome::kChanged, "the file changed while it was cleaned; left alone"};
}
CommitResult Taken(std::string text) { return {CommitOutcome::kTaken, std::move(text)}; }

}  // namespace

Replacement::~Replacement() {
  if (committed_ || temporaryName_.empty()) return;
  // Only the copy itself goes: should the name hold another file now, it stays.
  struct stat named {};
  struct stat own {};
  if (calls_.fstatat(folder_, temporaryName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      calls_.fstat(file_.Get(), &own) == 0 && SameFile(named, own)) {
    calls_.unlinkat(folder_, temporaryName_.c_str(), 0);
  }
}

// The first failure of a step is kept: the steps after it do nothing and give it again, and
// the commit gives it instead of putting anything in place.
std::string Replacement::Keep(std::string failed) {
  if (error_.empty()) error_ = std::move(failed);
  return error_;
}

std::string Replacement::Create() { return error_.empty() ? Keep(MakeFile()) : error_; }

std::string Replacement::Write(std::span<const std::uint8_t> bytes, std::int64_t offset) {
  return error_.empty() ? Keep(WriteAt(file_.Get(), bytes, offset, calls_)) : error_;
}

std::string Replacement::CopyFrom(int source, std::int64_t from, std::int64_t to,
                                  std::int64_t length) {
  return error_.empty() ? Keep(CopyAt(source, from, file_.Get(), to, length, calls_)) : error_;
}

std::string Replacement::CopyAttributesFrom(int source, const struct stat& info) {
  return error_.empty() ? Keep(GiveAttributes(source, info)) : error_;
}

std::string Replacement::SetTimesFrom(const struct stat& info) {
  return error_.empty() ? Keep(GiveTimes(info)) : error_;
}

std::string Replacement::Sync() { return error_.empty() ? Keep(Flush()) : error_; }

std::string Replacement::MakeFile() {
  if (UnnamedFilesPossible()) {
    const int unnamed = calls_.openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
      file_ = UniqueFd(unnamed);
      return {};
    }
    // File systems without unnamed files say so; any other refusal is the folder's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      return SystemError("cannot create a file in the folder", errno);
    }
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(name_);
    const int named = calls_.openat(folder_, name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named >= 0) {
      file_ = UniqueFd(named);
      temporaryName_ = std::move(name);
      return {};
    }
    if (errno != EEXIST) return SystemError("cannot create a file in the folder", errno);
  }
  return SystemError("cannot create a file in the folder", EEXIST);
}
std::string Replacement::GiveAttributes(int source, const struct stat& info) {
  const int target = file_.Get();
  // Owner and group first: changing them clears the set-user-ID and set-group-ID bits.
  if (info.st_uid != calls_.geteuid() || info.st_gid != calls_.getegid()) {
    if (calls_.fchown(target, info.st_uid, info.st_gid) != 0) {
      (void)calls_.fchown(target, static_cast<uid_t>(-1), info.st_gid);  // the group alone, maybe
    }
  }
  // A file system that keeps no permission bits at all (FAT through FUSE) has none to keep.
  if (calls_.fchmod(target, info.st_mode & 07777) != 0 && errno != ENOSYS && errno != EOPNOTSUPP) {
    return SystemError("cannot set the permissions", errno);
  }

  int error = 0;
  const std::vector<char> names = AttributeNames(calls_, source, error);
  if (error != 0 && !MayLeaveOut(error)) return SystemError("cannot read the attributes", error);
  std::string failure;
  std::vector<std::string> kept;
  std::vector<char> value;
  ForEachName(names, [&](const std::string& name) {
    if (!failure.empty()) return;
    kept.push_back(name);
    // A backup's mark is its own: the cleaned copy is no backup.
    if (name == kBackupAttribute) return;
    // So is an output's: the copy gets its own, naming its own source.
    if (name == kOutputAttribute) return;
    ssize_t size = 0;
    while (true) {
      size = calls_.fgetxattr(source, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      size = size == 0 ? 0 : calls_.fgetxattr(source, name.c_str(), value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) {
      if (errno != ENODATA && !MayLeaveOut(errno)) {
        failure = SystemError("cannot read the attribute " + name, errno);
      }
      return;
    }
    if (calls_.fsetxattr(target, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) !=
            0 &&
        !MayLeaveOut(errno)) {
      failure = SystemError("cannot set the attribute " + name, errno);
    }
  });
  if (!failure.empty()) return failure;

  // What the new file got from its folder and the source lacks (an inherited access ACL,
  // say) goes, so that the copy is no more open than the source.
  const std::vector<char> own = AttributeNames(calls_, target, error);
  ForEachName(own, [&](const std::string& name) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) {
      (void)calls_.fremovexattr(target, name.c_str());
    }
  });
  return {};
}

std::string Replacement::GiveTimes(const struct stat& info) {
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (calls_.futimens(file_.Get(), times) != 0) return SystemError("cannot set the times", errno);
  return {};
}

std::string Replacement::Flush() {
  if (calls_.fsync(file_.Get()) != 0) return SystemError("cannot write the cleaned file", errno);
  return {};
}

std::string Replacement::Name() {
  if (!temporaryName_.empty()) return {};
  const std::string unnamed = "/proc/self/fd/" + std::to_string(file_.Get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(name_);
    if (calls_.linkat(AT_FDCWD, unnamed.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporaryName_ = std::move(name);
      return {};
    }
    if (errno != EEXIST) return SystemError("cannot name the cleaned file", errno);
  }
  return SystemError("cannot name the cleaned file", EEXIST);
}

std::string Replacement::SyncNames() {
  if (!syncNames_) return {};
  std::string synced = Sync();
  if (synced.empty()) synced = SyncFolder();
  return synced;
}

std::string Replacement::SyncFolder() {
  if (!syncNames_) return {};
  // A folder open only as a path (O_PATH) cannot be synced, nor can some file systems sync
  // a folder at all: there the file's own sync is what there is.
  if (calls_.fsync(folder_) != 0 && errno != EBADF && errno != EINVAL) {
    return SystemError("cannot write the folder to the disk", errno);
  }
  return {};
}

// The commit, in place with a backup:
//  1. the original gets a second name, a temporary one, through its open descriptor (so it
//     is the very file read), and that name is synced;
//  2. that name and the backup's are exchanged, so that an older backup is not yet gone, and
//     synced: the original is durable under the backup's name;
//  3. the copy's name and the file's are exchanged, what came out from under the file's name
//     is checked to be the file read (else the exchange is undone), and synced;
//  4. the original's extra name and the older backup go.
// Without a backup, steps 3 and 4. Where the file system exchanges no names, the check and
// a plain rename follow each other under the folder lock; where it has no hard links, the
// backup is made by renaming the original.
CommitResult Replacement::Commit(const CommitRules& rules) {
  if (!error_.empty()) return Failed(error_);
  if (std::string failed = Name(); !failed.empty()) return Failed(failed);
  if (rules.source != nullptr) {
    // In place: the file must still be at its name, as it was when it was read. The change
    // time is compared here, before a backup's link changes it.
    struct stat named {};
    struct stat now {};
    if (calls_.fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(named, *rules.source) || calls_.fstat(rules.sourceDescriptor, &now) != 0 ||
        !SameState(*rules.source, now)) {
      return Changed();
    }
  }
  bool backupByRename = false;
  CommitResult taken;
  if (rules.backupName != nullptr) taken = MakeBackup(rules, backupByRename);
  if (taken.Done()) taken = TakeName(rules, backupByRename);
  // Once the copy has the name the new state stands, even where a sync after that failed:
  // the original is under the backup's name, and an older backup goes as after a success.
  if (nameTaken_ && !oldBackup_.empty()) {
    calls_.unlinkat(folder_, oldBackup_.c_str(), 0);
    oldBackup_.clear();
  }
  if (!nameTaken_ && !taken.Done() && rules.backupName != nullptr) {
    if (!backupByRename) UndoBackup(rules);
    UnmarkSource(rules);
    if (!oldBackup_.empty()) {
      // The older backup could not take its name back: it gets one no sweep removes.
      const std::string& backup = *rules.backupName;
      if (calls_.renameat2(folder_, oldBackup_.c_str(), folder_, backup.c_str(),
                           RENAME_NOREPLACE) != 0) {
        const std::string kept = backup + ".kept-by-kavrel";
        calls_.renameat2(folder_, oldBackup_.c_str(), folder_, kept.c_str(), RENAME_NOREPLACE);
      }
      oldBackup_.clear();
    }
  }
  return taken;
}

// The file was not replaced after all: the backup's name gets back what it held (an older
// backup, or nothing), so that the folder is as the run found it. The original's second
// name goes only where it is the backup's name's file still.
void Replacement::UndoBackup(const CommitRules& rules) {
  const std::string& backup = *rules.backupName;
  struct stat held {};
  if (calls_.fstatat(folder_, backup.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0 ||
      rules.source == nullptr || !SameFile(held, *rules.source) || !backupMade_) {
    return;
  }
  if (!oldBackup_.empty()) {
    if (calls_.renameat2(folder_, oldBackup_.c_str(), folder_, backup.c_str(), RENAME_EXCHANGE) ==
        0) {
      calls_.unlinkat(folder_, oldBackup_.c_str(), 0);  // now the original's second name
      oldBackup_.clear();
    }
    return;
  }
  calls_.unlinkat(folder_, backup.c_str(), 0);
}

CommitResult Replacement::MakeBackup(const CommitRules& rules, bool& byRename) {
  const std::string& backup = *rules.backupName;
  const auto refused = [&](int error) {
    return Failed(SystemError("cannot make the backup", error));
  };
  struct stat held {};
  bool occupied = false;
  if (calls_.fstatat(folder_, backup.c_str(), &held, AT_SYMLINK_NOFOLLOW) == 0) {
    if (rules.source != nullptr && SameFile(held, *rules.source)) {
      // The backup's name holds the original already: a hard link of it, or what a run killed
      // after it gave the original its second name left.
      MarkSource(rules);
      return {};
    }
    if (rules.whyKept) {
      if (std::string reason = rules.whyKept(held, true); !reason.empty()) {
        // A copy of the original, byte for byte, is its backup already, whoever made it (a
        // run killed where there are no hard links, before the cleaned copy took the name).
        if (HoldsCopyOfSource(rules, held)) return {};
        return Taken(reason);
      }
    }
    occupied = true;
  } else if (errno != ENOENT) {
    return refused(errno);
  }

  // The original carries the mark before it gets a second name: a run killed after that
  // leaves two names of one marked file, which the next run knows for its own backup.
  MarkSource(rules);
  std::string second;
  const std::string source = "/proc/self/fd/" + std::to_string(rules.sourceDescriptor);
  for (int attempt = 0;; ++attempt) {
    second = TemporaryName(backup);
    const int linked =
        UnnamedFilesPossible()
            ? calls_.linkat(AT_FDCWD, source.c_str(), folder_, second.c_str(), AT_SYMLINK_FOLLOW)
            : calls_.linkat(folder_, name_.c_str(), folder_, second.c_str(), 0);
    if (linked == 0) break;
    if (errno == EEXIST && attempt < kNameAttempts) continue;
    if (LinksRefused(errno)) {
      byRename = true;
      return CopyBackup(rules);
    }
    return refused(errno);
  }
  struct stat linked {};
  if (calls_.fstatat(folder_, second.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
      rules.source == nullptr || !SameFile(linked, *rules.source)) {
    calls_.unlinkat(folder_, second.c_str(), 0);
    return Changed();
  }
  if (std::string failed = SyncFolder(); !failed.empty()) {
    calls_.unlinkat(folder_, second.c_str(), 0);
    return Failed(failed);
  }

  // The second name becomes the backup's; an older backup keeps existing, under the
  // temporary name, until the new state is on the disk.
  const unsigned int flags = occupied ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  int renamed = calls_.renameat2(folder_, second.c_str(), folder_, backup.c_str(), flags);
  if (renamed != 0 && RenameFlagsRefused(errno)) {
    renamed = calls_.renameat2(folder_, second.c_str(), folder_, backup.c_str(), 0);
    occupied = false;  // the older backup went in the rename
  }
  if (renamed != 0) {
    const int error = errno;
    calls_.unlinkat(folder_, second.c_str(), 0);
    if (error == EEXIST)
      return Taken("the backup's name " + backup + " was taken meanwhile; left alone");
    return refused(error);
  }
  if (occupied) {
    // What came out must be the file that was allowed to make way.
    struct stat out {};
    if (calls_.fstatat(folder_, second.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(out, held)) {
      calls_.renameat2(folder_, second.c_str(), folder_, backup.c_str(), RENAME_EXCHANGE);
      calls_.unlinkat(folder_, second.c_str(), 0);
      return Taken("the backup's name " + backup + " was taken meanwhile; left alone");
    }
    oldBackup_ = second;
  }
  backupMade_ = true;
  if (std::string failed = SyncFolder(); !failed.empty()) return Failed(failed);
  return {};
}

// Where the file system has no hard links the original cannot have a second name: its backup
// is a copy of it, with its attributes, its times and the backup's mark, made and flushed
// under a temporary name before any name changes hands.
CommitResult Replacement::CopyBackup(const CommitRules& rules) {
  if (rules.source == nullptr) return Failed(SystemError("cannot make the backup", EINVAL));
  auto copy = std::make_unique<Replacement>(folder_, *rules.backupName, calls_);
  copy->SyncNames(syncNames_);
  const int source = rules.sourceDescriptor;
  std::string failed = copy->Create();
  if (failed.empty()) {
    failed = CopyAt(source, 0, copy->Descriptor(), 0, rules.source->st_size, calls_);
  }
  if (failed.empty()) failed = copy->CopyAttributesFrom(source, *rules.source);
  if (failed.empty()) {
    (void)calls_.fsetxattr(copy->Descriptor(), kBackupAttribute, name_.data(), name_.size(), 0);
    failed = copy->SetTimesFrom(*rules.source);
  }
  if (failed.empty()) failed = copy->Sync();
  if (failed.empty()) failed = copy->Name();
  if (!failed.empty()) return Failed(failed);
  struct stat now {};
  if (calls_.fstat(source, &now) != 0 || !StillAsRead(*rules.source, now)) return Changed();
  backupCopy_ = std::move(copy);
  return {};
}

bool Replacement::HoldsCopyOfSource(const CommitRules& rules, const struct stat& held) {
  if (rules.source == nullptr || !S_ISREG(held.st_mode) || held.st_size != rules.source->st_size) {
    return false;
  }
  UniqueFd file(calls_.openat(folder_, rules.backupName->c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat opened {};
  if (!file.Valid() || calls_.fstat(file.Get(), &opened) != 0 || !SameFile(opened, held)) {
    return false;
  }
  constexpr std::size_t kBlock = 1 << 16;
  const auto ours = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  const auto theirs = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  for (std::int64_t at = 0; at < held.st_size;) {
    const auto asked = static_cast<std::size_t>(std::min<std::int64_t>(held.st_size - at, kBlock));
    if (calls_.pread(rules.sourceDescriptor, ours.get(), asked, at) !=
            static_cast<ssize_t>(asked) ||
        calls_.pread(file.Get(), theirs.get(), asked, at) != static_cast<ssize_t>(asked) ||
        std::memcmp(ours.get(), theirs.get(), asked) != 0) {
      return false;
    }
    at += static_cast<std::int64_t>(asked);
  }
  return true;
}

// The original gets the mark of its own backup (its name), once; what it carried before is
// kept to be given back should the commit not go through.
void Replacement::MarkSource(const CommitRules& rules) {
  if (rules.source == nullptr || sourceMarked_) return;
  const int source = rules.sourceDescriptor;
  std::string before(NAME_MAX + 1, '\0');
  const ssize_t size = calls_.fgetxattr(source, kBackupAttribute, before.data(), before.size());
  before.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (before == name_) return;
  if (calls_.fsetxattr(source, kBackupAttribute, name_.data(), name_.size(), 0) == 0) {
    sourceMarked_ = true;
    sourceOldMark_ = std::move(before);
  }
}

void Replacement::UnmarkSource(const CommitRules& rules) {
  if (!sourceMarked_) return;
  sourceMarked_ = false;
  if (sourceOldMark_.empty()) {
    (void)calls_.fremovexattr(rules.sourceDescriptor, kBackupAttribute);
  } else {
    (void)calls_.fsetxattr(rules.sourceDescriptor, kBackupAttribute, sourceOldMark_.data(),
                           sourceOldMark_.size(), 0);
  }
}

bool Replacement::StillAt(const CommitRules& rules) {
  struct stat named {};
  struct stat read {};
  return rules.source != nullptr &&
         calls_.fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(named, *rules.source) && calls_.fstat(rules.sourceDescriptor, &read) == 0 &&
         StillAsRead(*rules.source, read);
}

// After an exchange that brought out the wrong file: that file gets the name back. Another
// program may be renaming the name at the same moment (it may be missing for an instant, or
// hold a newer file again), so this is tried a few times, always by an exchange. A name that
// is missing is never filled: it is missing because the other program is moving files through
// it (mv a t; mv b a; mv t b), and its next rename to that name would replace whatever stood
// there, the only name of the file put back. Once the name is there again the exchange is
// tried anew. Should every try fail, the file gets a name of its own beside the name, which
// no sweep of leftovers takes for a copy of kavrel's.
std::string Replacement::PutBack() {
  constexpr int kAttempts = 100;
  constexpr std::chrono::microseconds kNameBackWait{500};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (calls_.renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(),
                         RENAME_EXCHANGE) == 0) {
      // The copy is under its temporary name again, and goes with this object; unless the
      // name held yet another file by then, which now needs the name in turn.
      struct stat out {};
      struct stat own {};
      if (calls_.fstatat(folder_, temporaryName_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
          calls_.fstat(file_.Get(), &own) == 0 && SameFile(out, own)) {
        return {};
      }
      continue;
    }
    if (errno != ENOENT) break;
    std::this_thread::sleep_for(kNameBackWait);
  }
  const std::string kept = name_ + ".kept-by-kavrel";
  const int error = errno;
  committed_ = true;  // nothing of this object's is to be removed now
  if (calls_.renameat2(folder_, temporaryName_.c_str(), folder_, kept.c_str(), RENAME_NOREPLACE) ==
      0) {
    return "the file changed while it was cleaned, and it could not be put back; it is under "
           "the name " +
           kept;
  }
  return SystemError(
      "the file changed while it was cleaned, and it could not be put back; it "
      "is under the name " +
          temporaryName_,
      error);
}

CommitResult Replacement::TakeName(const CommitRules& rules, bool backupByRename) {
  if (backupByRename) return TakeNameByRenames(rules, true);
  // In place the name was checked to hold the file read when the commit began; whatever
  // happened since, the exchange's own check finds.
  struct stat before {};
  bool occupied = true;
  if (rules.source != nullptr) {
    before = *rules.source;
  } else {
    occupied = calls_.fstatat(folder_, name_.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    if (!occupied && errno != ENOENT) {
      return Failed(SystemError("cannot put the cleaned file in place", errno));
    }
  }
  if (rules.source == nullptr && occupied && rules.whyKept) {
    if (std::string reason = rules.whyKept(before, false); !reason.empty()) return Taken(reason);
  }

  if (!occupied) {
    if (calls_.renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(),
                         RENAME_NOREPLACE) != 0) {
      if (RenameFlagsRefused(errno)) return TakeNameByRenames(rules, false);
      if (errno == EEXIST) {
        // The name is held after all (by a spelling that differs in case, say).
        struct stat held {};
        (void)calls_.fstatat(folder_, name_.c_str(), &held, AT_SYMLINK_NOFOLLOW);
        if (rules.whyKept) {
          if (std::string reason = rules.whyKept(held, false); !reason.empty()) {
            return Taken(reason);
          }
        }
        return Taken(name_ + " was made meanwhile; left alone");
      }
      return Failed(SystemError("cannot put the cleaned file in place", errno));
    }
  } else {
    if (calls_.renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(),
                         RENAME_EXCHANGE) != 0) {
      if (RenameFlagsRefused(errno)) return TakeNameByRenames(rules, false);
      if (errno == ENOENT)
        return rules.source != nullptr ? Changed() : Taken(name_ + " went meanwhile; left alone");
      return Failed(SystemError("cannot put the cleaned file in place", errno));
    }
    // What came out from under the name must be what was allowed to make way.
    struct stat out {};
    const bool looked =
        calls_.fstatat(folder_, temporaryName_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
    const bool expected = looked && (rules.source != nullptr ? StillAsRead(*rules.source, out)
                                                             : SameFile(before, out));
    if (!expected) {
      // Another program saved under the name meanwhile: its file goes back.
      if (std::string failed = PutBack(); !failed.empty()) return Failed(failed);
      return rules.source != nullptr ? Changed() : Taken(name_ + " changed meanwhile; left alone");
    }
  }
  committed_ = true;
  nameTaken_ = true;
  // The new name on the disk before the replaced file's last name goes.
  std::string synced = SyncNames();
  if (occupied) calls_.unlinkat(folder_, temporaryName_.c_str(), 0);
  if (!synced.empty()) return Failed(synced);
  return {};
}

// Where the file system exchanges no names or has no hard links: the check and the renames
// follow each other under the folder lock, which keeps every other Kavrel program out. A
// program that is not Kavrel may still save under the name between the check and the rename.
CommitResult Replacement::TakeNameByRenames(const CommitRules& rules, bool backupByRename) {
  struct stat now {};
  const bool occupied = calls_.fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (rules.source != nullptr) {
    struct stat read {};
    if (!occupied || !SameFile(now, *rules.source) ||
        calls_.fstat(rules.sourceDescriptor, &read) != 0 || !StillAsRead(*rules.source, read)) {
      return Changed();
    }
  } else if (occupied && rules.whyKept) {
    if (std::string reason = rules.whyKept(now, false); !reason.empty()) return Taken(reason);
  }
  if (backupByRename) {
    const std::string& backup = *rules.backupName;
    // An older backup steps aside, under a temporary name, until the new state is durable.
    std::string aside = TemporaryName(backup);
    if (calls_.renameat2(folder_, backup.c_str(), folder_, aside.c_str(), 0) == 0) {
      oldBackup_ = aside;
    } else if (errno != ENOENT) {
      return Failed(SystemError("cannot make the backup", errno));
    }
    const auto restore = [&] {
      if (!oldBackup_.empty()) {
        calls_.renameat2(folder_, oldBackup_.c_str(), folder_, backup.c_str(), 0);
        oldBackup_.clear();
      }
    };
    // The copy of the original takes the backup's name; the name itself still holds the
    // original, so that a run killed now leaves the photo where it was and its backup whole.
    Replacement& copy = *backupCopy_;
    if (calls_.renameat2(folder_, copy.temporaryName_.c_str(), folder_, backup.c_str(), 0) != 0) {
      const int error = errno;
      restore();
      return Failed(SystemError("cannot make the backup", error));
    }
    copy.committed_ = true;
    // From here on the backup's name holds the copy: should the cleaned copy not take the
    // name after all, the older backup comes back over it.
    const auto undo = [&] {
      if (!oldBackup_.empty()) {
        restore();
      } else {
        calls_.unlinkat(folder_, backup.c_str(), 0);
      }
    };
    struct stat moved {};
    struct stat own {};
    if (calls_.fstatat(folder_, backup.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
        calls_.fstat(copy.Descriptor(), &own) != 0) {
      const int error = errno;
      undo();
      return Failed(SystemError("cannot make the backup", error));
    }
    if (!SameFile(moved, own)) return Changed();  // another program's file: it stays
    if (std::string failed = SyncFolder(); !failed.empty()) {
      undo();
      return Failed(failed);
    }
    if (!StillAt(rules)) {
      undo();
      return Changed();
    }
    if (calls_.renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(), 0) != 0) {
      const int error = errno;
      undo();
      return Failed(SystemError("cannot put the cleaned file in place", error));
    }
  } else if (calls_.renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(), 0) != 0) {
    return Failed(SystemError("cannot put the cleaned file in place", errno));
  }
  committed_ = true;
  nameTaken_ = true;
  std::string synced = SyncNames();
  if (!synced.empty()) return Failed(synced);
  return {};
}

}  // namespace kavrel

/*
 * Builds a copy beside a file and moves it over the original by rename. Create() opens the copy,
 * the caller fills it through Descriptor(), for which WriteAt() and CopyAt() serve, then
 * attributes, times and Sync() follow, and Commit() comes last. temporaryName_ and committed_
 * carry the state between these steps: together they tell the destructor whether a name is left to
 * remove. Errors travel as text, so each caller has to test for a non-empty string before going
 * on.
 */
#include "cli/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace kavrel::cli {

namespace {

// TemporaryName() writes names from this mark, the alphabet and the length, and IsTemporaryName()
// recognises them by the same three. After a change to one of them, leftovers named the former way
// may no longer be found.
constexpr std::string_view kTemporaryMark = ".kavrel-";
constexpr std::string_view kNameAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 8;
// The part of the file's own name a temporary name carries, so that it stays within the
// 255 bytes a name may have.
constexpr std::size_t kNamePartLength = 200;
constexpr int kNameAttempts = 64;
constexpr std::size_t kCopyBufferSize = 1 << 20;

// Errors that make CopyAt() change to its buffer instead of giving up, such as EXDEV for two file
// systems. A descriptor that is really bad fails again in the buffered calls and is reported
// there.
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
  // Probed once per process; later calls reuse the answer.
  static const bool possible = ::access("/proc/self/fd", X_OK) == 0;
  return possible;
}

std::vector<char> AttributeNames(int descriptor, int& error) {
  error = 0;
  while (true) {
    const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
    if (size < 0) {
      error = errno;
      return {};
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    // An empty list skips the second call, because a size of zero would only ask for the length
    // again.
    const ssize_t got = size == 0 ? 0 : ::flistxattr(descriptor, names.data(), names.size());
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
  // The names lie back to back, each ended by a zero byte. For "user.a" and "user.b" the buffer
  // holds 14 bytes, and the walk visits offsets 0 and 7 and stops at 14.
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view name(names.data() + at);
    visit(std::string(name));
    at += name.size() + 1;
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and lose it.
  if (this != &other) {
    Reset();
    descriptor_ = other.Release();
  }
  return *this;
}

// Leaves -1 behind, so the destructor of the object that gave the descriptor away closes nothing.
int UniqueFd::Release() { return std::exchange(descriptor_, -1); }

void UniqueFd::Reset() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

std::string SystemError(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

std::string WriteAt(int descriptor, std::span<const std::uint8_t> bytes, std::int64_t offset) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(descriptor, bytes.data(), bytes.size(), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return SystemError("cannot write the cleaned file", errno);
    // A write that takes nothing is reported as a full medium; going round again could loop
    // forever.
    if (put == 0) return SystemError("cannot write the cleaned file", ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
    offset += put;
  }
  return {};
}

std::string CopyAt(int source, std::int64_t from, int target, std::int64_t to,
                   std::int64_t length) {
  // Both loops advance the same from, to and length, so the buffered loop carries on exactly where
  // the kernel copy stopped, even after part of the range is done.
  bool inKernel = true;
  while (length > 0 && inKernel) {
    // Passing offsets by pointer leaves the file positions of both descriptors alone.
    off_t fromOffset = from;
    off_t toOffset = to;
    const ssize_t copied = ::copy_file_range(source, &fromOffset, target, &toOffset,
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

  // One buffer of 1 MiB per thread, kept between calls. It starts uninitialised, which is fine
  // since only the bytes just read are written out. A length of 2.5 MiB takes at least three
  // rounds.
  thread_local std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
  while (length > 0) {
    const auto asked = static_cast<std::size_t>(
        std::min<std::int64_t>(length, static_cast<std::int64_t>(kCopyBufferSize)));
    const ssize_t got = ::pread(source, buffer.get(), asked, from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError("cannot read the file", errno);
    if (got == 0) return "the file got shorter while it was cleaned; left alone";
    if (std::string failed = WriteAt(target, {buffer.get(), static_cast<std::size_t>(got)}, to);
        !failed.empty()) {
      return failed;
    }
    from += got;
    to += got;
    length -= got;
  }
  return {};
}

std::string TemporaryName(std::string_view name) {
  // Each thread has its own generator, so no lock is needed; the thread's id goes into the seed to
  // help keep the sequences apart.
  thread_local std::mt19937_64 random([] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
           std::hash<std::thread::id>{}(std::this_thread::get_id());
  }());
  // "a.txt" becomes ".a.txt.kavrel-" and eight random characters. The longest result is 1 + 200 +
  // 8 + 8 = 217 bytes.
  std::string temporary = ".";
  temporary += name.substr(0, kNamePartLength);
  temporary += kTemporaryMark;
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  for (std::size_t i = 0; i < kRandomLength; ++i) temporary += kNameAlphabet[pick(random)];
  return temporary;
}

bool IsTemporaryName(std::string_view name) {
  const std::size_t tail = kTemporaryMark.size() + kRandomLength;
  // The tail is 16 bytes and the leading dot must come on top of it: ".kavrel-abcdefgh" has just
  // 16 and is refused, since its only dot belongs to the mark.
  if (name.size() < 1 + tail || name.front() != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (!end.starts_with(kTemporaryMark)) return false;
  return std::all_of(end.begin() + static_cast<std::ptrdiff_t>(kTemporaryMark.size()), end.end(),
                     [](char c) { return kNameAlphabet.find(c) != std::string_view::npos; });
}

void RemoveLeftTemporaries(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), &::closedir);
  if (!directory) return;
  const int descriptor = ::dirfd(directory.get());
  while (const dirent* entry = ::readdir(directory.get())) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat info {};
    // Looks at the entry itself and not at what a symbolic link points to, so a link with a
    // matching name fails the regular-file test and stays.
    if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    ::unlinkat(descriptor, entry->d_name, 0);
  }
}

Replacement::~Replacement() {
  // An unnamed copy needs no removal: it vanishes when its descriptor closes. A copy that got its
  // name in Commit() but failed the final rename is removed here.
  if (!committed_ && !temporaryName_.empty()) ::unlinkat(folder_, temporaryName_.c_str(), 0);
}

std::string Replacement::Create() {
  if (UnnamedFilesPossible()) {
    // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid the later linkat() in
    // Name().
    const int unnamed = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
    const int named =
        ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named >= 0) {
      file_ = UniqueFd(named);
      temporaryName_ = std::move(name);
      return {};
    }
    // Only a name already taken is worth another try; other errors would most likely meet the next
    // name too.
    if (errno != EEXIST) return SystemError("cannot create a file in the folder", errno);
  }
  return SystemError("cannot create a file in the folder", EEXIST);
}

std::string Replacement::CopyAttributesFrom(int source, const struct stat& info) {
  const int target = file_.Get();
  // Owner and group first: changing them clears the set-user-ID and set-group-ID bits.
  if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
    if (::fchown(target, info.st_uid, info.st_gid) != 0) {
      (void)::fchown(target, static_cast<uid_t>(-1), info.st_gid);  // the group alone, maybe
    }
  }
  // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644 gives
  // 0644.
  if (::fchmod(target, info.st_mode & 07777) != 0) {
    return SystemError("cannot set the permissions", errno);
  }

  int error = 0;
  const std::vector<char> names = AttributeNames(source, error);
  if (error != 0 && !MayLeaveOut(error)) return SystemError("cannot read the attributes", error);
  std::string failure;
  std::vector<std::string> kept;
  std::vector<char> value;
  ForEachName(names, [&](const std::string& name) {
    // The walk cannot be stopped from inside, so after the first failure the remaining visits do
    // nothing.
    if (!failure.empty()) return;
    // Noted before the value is read, so that an attribute that cannot be copied still counts as
    // the source's and the removal pass below leaves the target's one of that name in place.
    kept.push_back(name);
    ssize_t size = 0;
    // Asks for the length, then for the value; ERANGE means the value grew in between, and both
    // calls are repeated.
    while (true) {
      size = ::fgetxattr(source, name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      size = size == 0 ? 0 : ::fgetxattr(source, name.c_str(), value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) {
      // ENODATA means the attribute was removed after the names were listed, so there is nothing
      // to copy.
      if (errno != ENODATA && !MayLeaveOut(errno)) {
        failure = SystemError("cannot read the attribute " + name, errno);
      }
      return;
    }
    if (::fsetxattr(target, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0 &&
        !MayLeaveOut(errno)) {
      failure = SystemError("cannot set the attribute " + name, errno);
    }
  });
  if (!failure.empty()) return failure;

  // What the new file got from its folder and the source lacks (an inherited access ACL,
  // say) goes, so that the copy is no more open than the source.
  const std::vector<char> own = AttributeNames(target, error);
  ForEachName(own, [&](const std::string& name) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) {
      (void)::fremovexattr(target, name.c_str());
    }
  });
  return {};
}

std::string Replacement::SetTimesFrom(const struct stat& info) {
  // futimens() expects the access time first and the modification time second.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(file_.Get(), times) != 0) return SystemError("cannot set the times", errno);
  return {};
}

std::string Replacement::Sync() {
  // Commit() does not flush the copy, so this has to come before it; otherwise a crash soon after
  // the rename could leave the name on contents not yet written out.
  if (::fsync(file_.Get()) != 0) return SystemError("cannot write the cleaned file", errno);
  return {};
}

std::string Replacement::Name() {
  if (!temporaryName_.empty()) return {};
  const std::string unnamed = "/proc/self/fd/" + std::to_string(file_.Get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(name_);
    // The /proc entry is a symbolic link to the open file, and AT_SYMLINK_FOLLOW makes linkat()
    // link that file rather than the entry. linkat() never replaces an existing name, so a clash
    // shows as EEXIST and a new name is drawn.
    if (::linkat(AT_FDCWD, unnamed.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporaryName_ = std::move(name);
      return {};
    }
    if (errno != EEXIST) return SystemError("cannot name the cleaned file", errno);
  }
  return SystemError("cannot name the cleaned file", EEXIST);
}

std::string Replacement::Commit(const std::string* backupName) {
  if (backupName != nullptr) {
    // The original gets the backup name beside its own (a second link), so that it is never
    // without a name; an older backup makes way in the rename.
    for (int attempt = 0;; ++attempt) {
      // linkat() cannot replace an older backup but rename can, hence two steps: for "a.txt" with
      // backup "a.txt~", the link is first made as ".a.txt~.kavrel-" plus random characters, then
      // renamed to "a.txt~".
      const std::string link = TemporaryName(*backupName);
      if (::linkat(folder_, name_.c_str(), folder_, link.c_str(), 0) != 0) {
        if (errno == EEXIST && attempt < kNameAttempts) continue;
        return SystemError("cannot make the backup", errno);
      }
      if (::renameat(folder_, link.c_str(), folder_, backupName->c_str()) != 0) {
        // Saved first, because unlinkat() may overwrite errno.
        const int error = errno;
        ::unlinkat(folder_, link.c_str(), 0);
        return SystemError("cannot make the backup", error);
      }
      break;
    }
  }
  // The rename needs a name to move, so an unnamed copy gets one only now, which keeps the time
  // short in which a killed process could leave it behind.
  if (std::string failed = Name(); !failed.empty()) return failed;
  if (::renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0) {
    return SystemError("cannot put the cleaned file in place", errno);
  }
  // Set only after the rename has succeeded; on every earlier return the destructor still removes
  // a copy that has a temporary name.
  committed_ = true;
  return {};
}

}  // namespace kavrel::cli

// The replacement with each of its system calls failing in turn, through the system-call
// table: every failure is reported, and whatever step fails, the photo's name holds the
// whole original or the whole copy (with the original under the backup's name), the original
// carries no backup mark it did not have, and no copy is left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/atomic_replacement.h"
#include "tests/support/temp_folder.h"

namespace kavrel::cli {
namespace {

using kavrel::testing::ListFolder;
using kavrel::testing::ReadFile;
using kavrel::testing::TempFolder;
using kavrel::testing::WriteFile;

// The call that fails, and on which of its uses.
struct Fault {
  std::string call;
  // Counted from 1. With 0 nothing fails, because the count is raised before it is compared.
  int at = 0;
  // Uses of `call` so far. It goes on rising after the failure, so the test can tell afterwards
  // whether the chosen use was reached.
  int count = 0;
  bool noLinks = false;  // as on FAT: no hard links, no unnamed files, no exchanges
};
// The wrappers have the signatures of the system calls and no room for a context, so the chosen
// fault reaches them through this global. The test sets it just before a replacement and clears it
// right after.
Fault fault;

// Exactly one use fails: with `at` 2 the first call passes, the second fails and the third passes
// again, so code that retries or cleans up after the failure finds a working system.
bool Fails(const char* call) {
  if (fault.call != call) return false;
  return ++fault.count == fault.at;
}

// Returns from the wrapper that uses it, before the real call, so a failed call has changed
// nothing on disk. The name is turned into text and must be spelled as in the test's list of
// calls.
#define KAVREL_FAILING(call) \
  if (Fails(#call)) {        \
    errno = EIO;             \
    return -1;               \
  }

int Fchmod(int descriptor, mode_t mode) {
  KAVREL_FAILING(fchmod);
  return ::fchmod(descriptor, mode);
}
int Fchown(int descriptor, uid_t owner, gid_t group) {
  KAVREL_FAILING(fchown);
  return ::fchown(descriptor, owner, group);
}
int Fsync(int descriptor) {
  KAVREL_FAILING(fsync);
  return ::fsync(descriptor);
}
int Futimens(int descriptor, const struct timespec times[2]) {
  KAVREL_FAILING(futimens);
  return ::futimens(descriptor, times);
}
int Fstat(int descriptor, struct stat* info) {
  KAVREL_FAILING(fstat);
  return ::fstat(descriptor, info);
}
ssize_t Pwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
  KAVREL_FAILING(pwrite);
  return ::pwrite(descriptor, bytes, count, offset);
}
ssize_t Pread(int descriptor, void* into, size_t count, off_t offset) {
  KAVREL_FAILING(pread);
  return ::pread(descriptor, into, count, offset);
}
ssize_t CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t count,
                      unsigned int flags) {
  KAVREL_FAILING(copy_file_range);
  return ::copy_file_range(from, fromOffset, to, toOffset, count, flags);
}
// The refusal for a file system without links comes before the counting, so only plain renames,
// with no flags, use up positions in that sweep.
int Renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  if (fault.noLinks && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  KAVREL_FAILING(renameat2);
  return ::renameat2(fromFolder, from, toFolder, to, flags);
}
// Without links this never reaches the counter, so the linkat sweep ends after its first round,
// with no injected failure.
int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  if (fault.noLinks) {
    errno = EPERM;
    return -1;
  }
  KAVREL_FAILING(linkat);
  return ::linkat(fromFolder, from, toFolder, to, flags);
}
int Unlinkat(int folder, const char* path, int flags) {
  KAVREL_FAILING(unlinkat);
  return ::unlinkat(folder, path, flags);
}
int Openat(int folder, const char* path, int flags, mode_t mode) {
  // O_TMPFILE includes the bit of O_DIRECTORY, so the whole value is compared; testing for any
  // common bit would also refuse the plain opening of a folder.
  if (fault.noLinks && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  KAVREL_FAILING(openat);
  return ::openat(folder, path, flags, mode);
}
int Fstatat(int folder, const char* path, struct stat* info, int flags) {
  KAVREL_FAILING(fstatat);
  return ::fstatat(folder, path, info, flags);
}
ssize_t Fgetxattr(int descriptor, const char* name, void* value, size_t size) {
  KAVREL_FAILING(fgetxattr);
  return ::fgetxattr(descriptor, name, value, size);
}
int Fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags) {
  KAVREL_FAILING(fsetxattr);
  return ::fsetxattr(descriptor, name, value, size, flags);
}
ssize_t Flistxattr(int descriptor, char* names, size_t size) {
  KAVREL_FAILING(flistxattr);
  return ::flistxattr(descriptor, names, size);
}

// Starts from the real table, so a call without a wrapper still works. Sweeping one more call
// takes a wrapper, an entry here and its name in the test's list.
PosixSystemCalls FailingCalls() {
  PosixSystemCalls calls = RealSystemCalls();
  calls.fchmod = &Fchmod;
  calls.fchown = &Fchown;
  calls.fsync = &Fsync;
  calls.futimens = &Futimens;
  calls.fstat = &Fstat;
  calls.pwrite = &Pwrite;
  calls.pread = &Pread;
  calls.copy_file_range = &CopyFileRange;
  calls.renameat2 = &Renameat2;
  calls.linkat = &Linkat;
  calls.unlinkat = &Unlinkat;
  calls.openat = &Openat;
  calls.fstatat = &Fstatat;
  calls.fgetxattr = &Fgetxattr;
  calls.fsetxattr = &Fsetxattr;
  calls.flistxattr = &Flistxattr;
  return calls;
}

// Failures of the look that tells the copy is still its own, or of the removal itself, leave
// the copy under its temporary name, for the next run's sweep.
bool MayLeaveTheCopy(const std::string& call) {
  return call == "unlinkat" || call == "fstatat" || call == "fstat";
}

struct SweepCase {
  const char* name;
  bool backup;
  // Set only together with `backup`: once the copy is in place, the test expects the name
  // `photo.jpg~` only when a backup was asked for.
  bool olderBackup;
  bool noLinks;
};
void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

class ReplacementFaultTest : public ::testing::TestWithParam<SweepCase> {};

const std::vector<std::uint8_t> kOriginal{1, 2, 3, 4, 5, 6};
const std::vector<std::uint8_t> kOlder{9, 9};
const std::vector<std::uint8_t> kCopy{7, 7, 7};

// One in-place replacement, as kavrel makes it; the first failure's text, empty when none.
std::string ReplaceOnce(const TempFolder& folder, const SweepCase& sweep,
                        const PosixSystemCalls& calls) {
  const std::string source = folder / "photo.jpg";
  // Both descriptors are declared before the copy and so are closed after it, which keeps the
  // folder open while the copy's destructor cleans up. They are opened directly, not through the
  // table, and do not count as uses.
  UniqueFd folderFd(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd original(::open(source.c_str(), O_RDONLY));
  struct stat before {};
  EXPECT_EQ(::fstat(original.Get(), &before), 0);
  const std::string backup = "photo.jpg~";
  Replacement copy(folderFd.Get(), "photo.jpg", calls);
  std::string failed = copy.Create();
  // Two bytes come from kCopy and the third is byte 0 of the original, so the finished copy is 7,
  // 7, 1 and both ways of writing are swept.
  if (failed.empty()) failed = WriteAt(copy.Descriptor(), {kCopy.data(), 2}, 0, calls);
  if (failed.empty()) failed = CopyAt(original.Get(), 0, copy.Descriptor(), 2, 1, calls);
  if (failed.empty()) failed = copy.CopyAttributesFrom(original.Get(), before);
  // The times come after the writes, since writing would set a new modification time.
  if (failed.empty()) failed = copy.SetTimesFrom(before);
  if (failed.empty()) failed = copy.Sync();
  if (!failed.empty()) return failed;
  CommitRules rules;
  rules.source = &before;
  rules.sourceDescriptor = original.Get();
  if (sweep.backup) rules.backupName = &backup;
  rules.whyKept = [](const struct stat&, bool) { return std::string(); };
  return copy.Commit(rules).text;
}

// A missing attribute gives -1 and reads as no mark. The value has no terminating zero, so its
// length comes from the returned size.
std::string Mark(const std::string& path) {
  char mark[64] = {};
  const ssize_t size = ::getxattr(path.c_str(), kBackupAttribute, mark, sizeof mark);
  return size > 0 ? std::string(mark, static_cast<std::size_t>(size)) : std::string();
}

// For each call, fails its first use, then its second, and so on, until a run finishes without
// reaching the chosen use. A call used 3 times takes four rounds: three with a failure and a last
// one that must succeed completely.
TEST_P(ReplacementFaultTest, EveryFailingCallIsReportedAndLeavesThePhotoWhole) {
  const SweepCase sweep = GetParam();
  {
    // The backup mark is a user extended attribute, so the sweep means nothing on a file system
    // without them. The probe has its own folder, gone before the rounds begin.
    TempFolder probe;
    WriteFile(probe / "f", {1});
    if (::setxattr((probe / "f").c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << "no user extended attributes here";
    }
  }
  for (const char* call : {"fchmod", "fchown", "fsync", "futimens", "fstat", "pwrite", "pread",
                           "copy_file_range", "renameat2", "linkat", "unlinkat", "openat",
                           "fstatat", "fgetxattr", "fsetxattr", "flistxattr"}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(call) + " failing at its use " + std::to_string(at));
      // Stops the sweep if a call's uses grow with every round, which would otherwise never end.
      ASSERT_LT(at, 40);
      // A fresh folder for each round, so a copy left by one failure cannot upset the listing of
      // the next.
      TempFolder folder;
      // The copy starts with a byte of the original, copied by the kernel or through a buffer.
      WriteFile(folder / "photo.jpg", kOriginal);
      const std::string backupPath = folder / "photo.jpg~";
      if (sweep.olderBackup) {
        WriteFile(backupPath, kOlder);
        // The mark's value is the name of the photo the backup belongs to, 9 bytes without a
        // terminating zero.
        ASSERT_EQ(::setxattr(backupPath.c_str(), kBackupAttribute, "photo.jpg", 9, 0), 0);
      }
      fault = Fault{call, at, 0, sweep.noLinks};
      const std::string failed = ReplaceOnce(folder, sweep, FailingCalls());
      // Read before the fault is cleared. ReplaceOnce has destroyed its copy by now, so the calls
      // made while cleaning up are counted too.
      const bool hit = fault.count >= at;
      fault = Fault{};

      std::vector<std::uint8_t> expectedCopy = kCopy;
      // The same 7, 7, 1 that ReplaceOnce puts together.
      expectedCopy[2] = kOriginal[0];
      const std::vector<std::uint8_t> named = ReadFile(folder / "photo.jpg");
      std::vector<std::string> expectedNames{"photo.jpg"};
      // The file under the name decides what is expected, not the reported text: a step can fail
      // after the copy has taken the name, and then the copy stands and the original must be under
      // the backup's name.
      if (named == expectedCopy) {
        if (sweep.backup) {
          EXPECT_EQ(ReadFile(backupPath), kOriginal);
          expectedNames.push_back("photo.jpg~");
        }
      } else {
        EXPECT_EQ(named, kOriginal);
        EXPECT_NE(failed, "") << "the photo was not replaced, yet no failure was reported";
        EXPECT_EQ(Mark(folder / "photo.jpg"), "") << "the original kept a backup mark";
        // A replacement that did not happen must not cost the user the older backup.
        if (sweep.olderBackup) {
          EXPECT_EQ(ReadFile(backupPath), kOlder);
          expectedNames.push_back("photo.jpg~");
        }
      }
      // With no failure injected, the whole replacement must have succeeded, and the backup must
      // be marked with the photo's name.
      if (!hit) {
        EXPECT_EQ(failed, "");
        EXPECT_EQ(named, expectedCopy);
        if (sweep.backup) {
          EXPECT_EQ(Mark(backupPath), "photo.jpg");
        }
      }
      // The listing is compared exactly, so a forgotten temporary name fails the round. Only a
      // failure that was really hit in one of the excused calls lifts this check.
      if (!MayLeaveTheCopy(call) || !hit) {
        EXPECT_EQ(ListFolder(folder.Path()), expectedNames) << failed;
      }
      if (!hit) break;
    }
  }
}

// The backup rows run with and without hard links, because the commit then has to reach the same
// end by different calls.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReplacementFaultTest,
    ::testing::Values(SweepCase{"InPlace", false, false, false},
                      SweepCase{"WithBackup", true, false, false},
                      SweepCase{"OverAnOlderBackup", true, true, false},
                      SweepCase{"WithBackupWithoutHardLinks", true, false, true},
                      SweepCase{"OverAnOlderBackupWithoutHardLinks", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavrel::cli

// The POSIX file services' fallbacks and failure paths, with chosen system calls missing or
// failing: a kernel without copy_file_range, a file system without RENAME_NOREPLACE or hard
// links, a link that cannot be undone, a lock the file system does not keep, a flush or a
// write that fails. Each time the cleaning comes out exact or the photo stays as it was.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/designed/clean_jpg.h"
#include "platform/posix/posix_file_services.h"
#include "platform/posix/system_calls.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using testing::Bytes;

// What the replaced calls do; reset by every test. Plain functions cannot capture, so the
// replacements look here.
struct Script {
  int copyFileRangeCalls = 0;
  int copyFileRangeSucceeds = 0;  // calls that still copy before the failure starts
  int copyFileRangeError = ENOSYS;
  int unlinkError = 0;  // unlink fails with it once armed
  bool unlinkArmed = false;
  int pwriteCalls = 0;
  int pwriteFailsAt = -1;
  int renameat2Error = EINVAL;  // what a refused RENAME_NOREPLACE gives
  int linkError = EPERM;        // what a refused hard link gives
  int fsyncCalls = 0;
  int fsyncFailsAt = -1;  // the fsync call (from 0) that fails, with fsyncError
  int fsyncError = EIO;
  long statfsType = 0;  // the file system type fstatfs reports; 0: the real one
  int syncfsCalls = 0;
  int syncfsError = 0;
};
Script script;

ssize_t CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t count,
                      unsigned int flags) {
  if (script.copyFileRangeCalls++ < script.copyFileRangeSucceeds) {
    // A part of it, so that the failure comes part way.
    return RealSystemCalls().copy_file_range(from, fromOffset, to, toOffset,
                                             std::min<size_t>(count, 4096), flags);
  }
  errno = script.copyFileRangeError;
  return -1;
}

int NoRenameNoReplace(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}

int NoHardLinks(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int UnlinkAsScripted(int folder, const char* path, int flags) {
  if (script.unlinkArmed && script.unlinkError != 0) {
    script.unlinkArmed = false;
    errno = script.unlinkError;
    return -1;
  }
  return RealSystemCalls().unlinkat(folder, path, flags);
}

int NoLocks(int, int) {
  errno = ENOLCK;
  return -1;
}

int FailingFsync(int) {
  errno = EIO;
  return -1;
}

int FsyncAsScripted(int descriptor) {
  if (script.fsyncCalls++ == script.fsyncFailsAt) {
    errno = script.fsyncError;
    return -1;
  }
  return RealSystemCalls().fsync(descriptor);
}

int FstatfsAsScripted(int descriptor, struct statfs* info) {
  const int result = RealSystemCalls().fstatfs(descriptor, info);
  if (result == 0 && script.statfsType != 0) info->f_type = script.statfsType;
  return result;
}

int SyncfsAsScripted(int descriptor) {
  ++script.syncfsCalls;
  if (script.syncfsError != 0) {
    errno = script.syncfsError;
    return -1;
  }
  return RealSystemCalls().syncfs(descriptor);
}

ssize_t PwriteAsScripted(int descriptor, const void* bytes, size_t count, off_t offset) {
  if (script.pwriteCalls++ == script.pwriteFailsAt) {
    errno = ENOSPC;
    return -1;
  }
  return RealSystemCalls().pwrite(descriptor, bytes, count, offset);
}

class SystemCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = {};
    calls_ = RealSystemCalls();
    source_ = testing::CameraLikeJpeg();
    source_.insert(source_.end() - 2, 150000, 0x55);  // more than one copy block
    path_ = folder_ / "photo.jpg";
    testing::WriteFile(path_, source_);
  }

  // Cleans the photo with the services over the table as the test left it.
  void Clean(Edition edition, const CleanOptions& options = {}) {
    PosixFileServices files(kFolderLockWait, calls_);
    CleanEngine engine(edition, files, reporter_, totals_, options);
    engine.CleanJPG(path_);
  }

  void Restart() {
    std::filesystem::remove(folder_ / "photo.BAK");
    testing::WriteFile(path_, source_);
    reporter_.Clear();
    totals_ = {};
  }

  Bytes Cleaned() const { return testing::ExpectedCleaned(source_, 1044); }

  void ExpectUntouched() {
    EXPECT_EQ(testing::ReadFile(path_), source_);
    EXPECT_EQ(testing::ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
  }

  testing::TempFolder folder_;
  PosixSystemCalls calls_;
  testing::RecordingReporter reporter_;
  CleanTotals totals_;
  Bytes source_;
  std::string path_;
};

TEST_F(SystemCallsTest, WithoutCopyFileRangeTheCopyGoesBlockByBlock) {
  for (int error : {ENOSYS, EXDEV, EOPNOTSUPP, EINVAL}) {
    SCOPED_TRACE(error);
    script = {.copyFileRangeError = error};
    calls_.copy_file_range = &CopyFileRange;
    std::filesystem::remove(folder_ / "photo.BAK");
    testing::WriteFile(path_, source_);
    Clean(Edition::kWin32Console);
    EXPECT_EQ(script.copyFileRangeCalls, 1) << "asked once, then block by block";
    EXPECT_EQ(testing::ReadFile(path_), Cleaned());
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
  }
}

TEST_F(SystemCallsTest, ACopyFileRangeFailingPartWayIsAFailedCopy) {
  script = {.copyFileRangeSucceeds = 2, .copyFileRangeError = EIO};
  calls_.copy_file_range = &CopyFileRange;
  Clean(Edition::kWin32Console);
  EXPECT_TRUE(reporter_.Text().ends_with("Cleaning JPEG...Error #31: Unknown Error.\r\n"))
      << reporter_.Text();
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
  ExpectUntouched();
}

TEST_F(SystemCallsTest, WithoutRenameNoReplaceRenamesByLinkAndUnlink) {
  calls_.renameat2 = &NoRenameNoReplace;
  PosixFileServices files(kFolderLockWait, calls_);
  const std::string other = folder_ / "other.jpg";
  testing::WriteFile(other, {1});
  // Never over an existing name.
  EXPECT_EQ(files.Rename(path_, other), io::kAlreadyExists);
  EXPECT_EQ(testing::ReadFile(other), (Bytes{1}));
  EXPECT_EQ(testing::ReadFile(path_), source_);
  std::filesystem::remove(other);

  Clean(Edition::kWin32Console);
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
  EXPECT_EQ(totals_, (CleanTotals{1, 0, 1024}));
}

// exFAT through FUSE: renameat2 refuses RENAME_NOREPLACE and link(2) every hard link. The
// name is checked, then the file renamed; never over an existing name.
TEST_F(SystemCallsTest, WithoutRenameNoReplaceOrHardLinksTheNameIsCheckedThenRenamed) {
  for (int linkError : {EPERM, EOPNOTSUPP}) {
    for (int renameError : {EINVAL, ENOSYS}) {
      SCOPED_TRACE(::testing::Message() << "link " << linkError << ", rename " << renameError);
      script = {.renameat2Error = renameError, .linkError = linkError};
      calls_.renameat2 = [](int, const char*, int, const char*, unsigned int) {
        errno = script.renameat2Error;
        return -1;
      };
      calls_.linkat = [](int, const char*, int, const char*, int) {
        errno = script.linkError;
        return -1;
      };
      std::filesystem::remove(folder_ / "photo.BAK");
      testing::WriteFile(path_, source_);
      PosixFileServices files(kFolderLockWait, calls_);
      const std::string other = folder_ / "other.jpg";
      testing::WriteFile(other, {1});
      EXPECT_EQ(files.Rename(path_, other), io::kAlreadyExists);
      EXPECT_EQ(testing::ReadFile(other), (Bytes{1}));
      EXPECT_EQ(testing::ReadFile(path_), source_);
      std::filesystem::remove(other);

      reporter_.Clear();
      totals_ = {};
      Clean(Edition::kWin32Console);
      EXPECT_EQ(totals_, (CleanTotals{1, 0, 1024})) << reporter_.Text();
      EXPECT_EQ(testing::ReadFile(path_), Cleaned());
      EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), source_);
    }
  }
}

// A failure of link(2) that says nothing about the file system is a failure of the rename.
TEST_F(SystemCallsTest, WithoutRenameNoReplaceALinkFailingOtherwiseRenamesNothing) {
  calls_.renameat2 = &NoRenameNoReplace;
  calls_.linkat = [](int, const char*, int, const char*, int) {
    errno = EIO;
    return -1;
  };
  PosixFileServices files(kFolderLockWait, calls_);
  EXPECT_EQ(files.Rename(path_, folder_ / "moved.jpg"), io::kGeneralFailure);
  ExpectUntouched();
}

// The link is made, the old name cannot be unlinked: the new name goes again, so the file has
// exactly one name, its old one.
TEST_F(SystemCallsTest, ALinkThatCannotBeFinishedIsUndone) {
  calls_.renameat2 = &NoRenameNoReplace;
  calls_.unlinkat = &UnlinkAsScripted;
  script = {.unlinkError = EACCES, .unlinkArmed = true};
  PosixFileServices files(kFolderLockWait, calls_);
  EXPECT_EQ(files.Rename(path_, folder_ / "moved.jpg"), io::kAccessDenied);
  ExpectUntouched();
}

TEST_F(SystemCallsTest, AFileSystemWithoutLocksIsCleanedUnlocked) {
  calls_.flock = &NoLocks;
  PosixFileServices files(kFolderLockWait, calls_);
  const LockResult lock = files.LockFolder(folder_.Path().string());
  EXPECT_EQ(lock.code, io::kOk);
  EXPECT_EQ(lock.lock, nullptr);
  Clean(Edition::kWin32Console);
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
}

// The copy that is to replace the only copy must reach the medium; when it cannot, nothing
// is replaced.
TEST_F(SystemCallsTest, AFailedFlushNeverReplacesTheOnlyCopy) {
  calls_.fsync = &FailingFsync;
  Clean(Edition::kGui, {.KeepDate = false, .Backup = false});
  EXPECT_EQ(reporter_.Text(), "Processing photo...Can't write TMP\r\n");
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
  ExpectUntouched();
}

TEST_F(SystemCallsTest, AWriteThatFindsTheDiskFullAtEveryStageLeavesThePhoto) {
  calls_.copy_file_range = &CopyFileRange;  // block by block, so there are several writes
  calls_.pwrite = &PwriteAsScripted;
  for (int failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    script = {.copyFileRangeError = ENOSYS, .pwriteFailsAt = failing};
    reporter_.Clear();
    totals_ = {};
    Clean(Edition::kWin32Console);
    EXPECT_TRUE(reporter_.Text().ends_with("Cleaning JPEG...Error #101: Disk full.\r\n"))
        << reporter_.Text();
    ExpectUntouched();
  }
}

// Each sync of a replacement, failing in turn: the copy before it takes a name, the folder
// once the backup name is made, the copy under the source's name and the folder after that.
// Whichever fails, the source has its name back, nothing of the cleaning is left, and the
// file counts as an error; with hard links and without.
TEST_F(SystemCallsTest, AFailedSyncAtEveryStepLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    Edition edition;
    CleanOptions options;
    bool links;
    int syncs;  // fsync calls of a clean that works
  };
  const CleanOptions withBackup{.KeepDate = false, .Backup = true};
  const Case cases[] = {
      {"kavrel32", Edition::kWin32Console, {}, true, 3},
      {"kavrel32 without hard links", Edition::kWin32Console, {}, false, 5},
      {"KAVREL", Edition::kDosConsole, {}, true, 3},
      {"desktop with a backup", Edition::kGui, withBackup, true, 3},
      {"desktop with a backup, without hard links", Edition::kGui, withBackup, false, 5},
  };
  calls_.fsync = &FsyncAsScripted;
  for (const Case& test : cases) {
    calls_.linkat = test.links ? RealSystemCalls().linkat : &NoHardLinks;
    Restart();
    script = {};
    Clean(test.edition, test.options);
    ASSERT_EQ(totals_.FilesCleaned, 1) << test.name << ": " << reporter_.Text();
    EXPECT_EQ(script.fsyncCalls, test.syncs) << test.name;
    for (int failing = 0; failing < test.syncs; ++failing) {
      SCOPED_TRACE(::testing::Message() << test.name << ", fsync " << failing);
      Restart();
      script = {.fsyncFailsAt = failing};
      Clean(test.edition, test.options);
      EXPECT_EQ(totals_, (CleanTotals{0, 1, 0})) << reporter_.Text();
      ExpectUntouched();
      if (test.edition != Edition::kGui) {
        EXPECT_NE(reporter_.Text().find("Error #31"), std::string::npos) << reporter_.Text();
      }
    }
  }
}

// Without a backup the copy takes over the source's name in one step; a failed sync after
// that cannot give the old content back, but it is not reported as a success.
TEST_F(SystemCallsTest, AFailedSyncAfterTheSourceWasReplacedIsAnError) {
  calls_.fsync = &FsyncAsScripted;
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    Restart();
    script = {.fsyncFailsAt = failing};
    Clean(Edition::kGui, {.KeepDate = false, .Backup = false});
    EXPECT_EQ(reporter_.Text(), "Processing photo...Can't rename TMP\r\n");
    EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
    EXPECT_EQ(testing::ReadFile(path_), Cleaned());
    EXPECT_EQ(testing::ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
  }
}

// A file system that cannot sync a folder says EINVAL: nothing more can be asked of it, and
// the file is cleaned.
TEST_F(SystemCallsTest, AFolderThatCannotBeSyncedIsLeftAtThat) {
  calls_.fsync = [](int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
      errno = EINVAL;
      return -1;
    }
    return RealSystemCalls().fsync(descriptor);
  };
  Clean(Edition::kWin32Console);
  EXPECT_EQ(totals_, (CleanTotals{1, 0, 1024})) << reporter_.Text();
  EXPECT_EQ(testing::ReadFile(path_), Cleaned());
}

// syncfs(2) only where the file system writes its folders lazily (vfat, exFAT), after every
// so many files and when the run ends; a failure of it is reported by the run.
TEST_F(SystemCallsTest, TheFileSystemIsSyncedOnlyWhereFoldersAreWrittenLazily) {
  calls_.fstatfs = &FstatfsAsScripted;
  calls_.syncfs = &SyncfsAsScripted;
  struct Case {
    long type;
    int syncs;
  };
  for (const Case& test :
       {Case{0xEF53, 0}, Case{0x4d44, 1}, Case{0x2011BAB0, 1}, Case{0x58465342, 0}}) {
    SCOPED_TRACE(test.type);
    Restart();
    script = {.statfsType = test.type};
    PosixFileServices files(kFolderLockWait, calls_);
    {
      CleanEngine engine(Edition::kWin32Console, files, reporter_, totals_);
      engine.CleanJPG(path_);
      EXPECT_EQ(script.syncfsCalls, 0) << "not after one file";
      EXPECT_EQ(engine.SyncFileSystems(), io::kOk);
      EXPECT_EQ(script.syncfsCalls, test.syncs);
      EXPECT_EQ(engine.SyncFileSystems(), io::kOk);
      EXPECT_EQ(script.syncfsCalls, test.syncs) << "nothing written since";
    }
    EXPECT_EQ(script.syncfsCalls, test.syncs) << "nothing left for the end";
  }

  // After every file, when asked to; and a failure comes out.
  script = {.statfsType = 0x4d44};
  PosixFileServices files(kFolderLockWait, calls_);
  CleanEngine engine(Edition::kWin32Console, files, reporter_, totals_);
  engine.SetFilesBetweenFileSystemSyncs(1);
  for (int file = 1; file <= 3; ++file) {
    Restart();
    engine.CleanJPG(path_);
    EXPECT_EQ(script.syncfsCalls, file);
  }
  engine.SetFilesBetweenFileSystemSyncs(100);
  Restart();
  engine.CleanJPG(path_);
  script.syncfsError = EIO;
  EXPECT_EQ(engine.SyncFileSystems(), io::kGeneralFailure);
}

}  // namespace
}  // namespace kavrel

namespace kavrel {
namespace {

// Another program writes the photo in place while its copy is made: the copy goes, the
// photo stays as that program left it, and each edition reports it as a file another
// program has open.
std::string rewrittenPath;

ssize_t CopyWhileRewritten(int from, off_t* fromOffset, int to, off_t* toOffset, size_t count,
                           unsigned int flags) {
  if (!rewrittenPath.empty()) {
    const int writer = ::open(rewrittenPath.c_str(), O_WRONLY);
    const unsigned char changed = 0x77;
    if (writer >= 0) {
      (void)!::pwrite(writer, &changed, 1, 3000);
      ::close(writer);
    }
    rewrittenPath.clear();
  }
  return RealSystemCalls().copy_file_range(from, fromOffset, to, toOffset, count, flags);
}

TEST_F(SystemCallsTest, APhotoWrittenWhileItsCopyIsMadeIsLeftToTheWriter) {
  struct Case {
    const char* name;
    Edition edition;
    CleanOptions options;
    const char* reported;
  };
  const Case cases[] = {
      {"kavrel32", Edition::kWin32Console, {}, "Cleaning JPEG...Error #32: Unknown Error.\r\n"},
      {"KAVREL", Edition::kDosConsole, {}, "Cleaning JPEG...Error #32: Unknown Error.\r\n"},
      {"desktop",
       Edition::kGui,
       {.KeepDate = false, .Backup = true},
       "Processing photo...Can't open: 32\r\n"},
  };
  calls_.copy_file_range = &CopyWhileRewritten;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Restart();
    rewrittenPath = path_;
    Clean(test.edition, test.options);
    EXPECT_TRUE(reporter_.Text().ends_with(test.reported)) << reporter_.Text();
    EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
    Bytes written = source_;
    written[3000] = 0x77;
    EXPECT_EQ(testing::ReadFile(path_), written);
    EXPECT_EQ(testing::ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
  }
  // Left alone, the same photo is cleaned.
  Restart();
  Clean(Edition::kWin32Console);
  EXPECT_EQ(totals_, (CleanTotals{1, 0, 1024})) << reporter_.Text();
}

}  // namespace
}  // namespace kavrel

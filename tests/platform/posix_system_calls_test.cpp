// The POSIX file services' fallbacks and failure paths, with chosen system calls missing or
// failing: a kernel without copy_file_range, a file system without RENAME_NOREPLACE or hard
// links, a link that cannot be undone, a lock the file system does not keep, a flush or a
// write that fails. Each time the cleaning comes out exact or the photo stays as it was.
#include <errno.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/clean_jpg.h"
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

int NoHardLinks(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int UnlinkAsScripted(const char* path) {
  if (script.unlinkArmed && script.unlinkError != 0) {
    script.unlinkArmed = false;
    errno = script.unlinkError;
    return -1;
  }
  return RealSystemCalls().unlink(path);
}

int NoLocks(int, int) {
  errno = ENOLCK;
  return -1;
}

int FailingFsync(int) {
  errno = EIO;
  return -1;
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

TEST_F(SystemCallsTest, WithoutRenameNoReplaceOrHardLinksNothingIsRenamed) {
  calls_.renameat2 = &NoRenameNoReplace;
  calls_.link = &NoHardLinks;
  Clean(Edition::kWin32Console);
  EXPECT_NE(reporter_.Text().find("Error #5: Access denied."), std::string::npos)
      << reporter_.Text();
  EXPECT_EQ(totals_, (CleanTotals{0, 1, 0}));
  ExpectUntouched();
}

// The link is made, the old name cannot be unlinked: the new name goes again, so the file has
// exactly one name, its old one.
TEST_F(SystemCallsTest, ALinkThatCannotBeFinishedIsUndone) {
  calls_.renameat2 = &NoRenameNoReplace;
  calls_.unlink = &UnlinkAsScripted;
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

}  // namespace
}  // namespace kavrel

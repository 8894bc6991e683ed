// Whole files through the file services: every byte, also of a file longer than its size
// says, special files refused without being opened, and a failed step's code.
#include "gui/common/whole_files.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "gui/host_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

// The reads under test go through files_, which passes them on to the real disk_ unless a test has
// set a failure. Fixture files are written with WriteFile, which bypasses files_, so preparing a
// test neither counts as a call nor meets a set failure.
class WholeFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  TempFolder folder_;
  HostFileServices disk_;
  // Has to be declared after disk_, which it is built from, as members are initialised in order of
  // declaration.
  FaultInjectingFileServices files_{disk_};
};

TEST_F(WholeFilesTest, ReadsEveryByte) {
  std::vector<std::uint8_t> bytes(300000);
  // 7 and 256 share no factor, so all 256 byte values occur, zero included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  WriteFile(Path("big.jpg"), bytes);
  WriteFile(Path("empty.jpg"), {});
  const WholeFile big = ReadWholeFile(files_, Path("big.jpg"));
  EXPECT_EQ(big.code, io::kOk);
  EXPECT_EQ(std::vector<std::uint8_t>(big.bytes.begin(), big.bytes.end()), bytes);
  const WholeFile empty = ReadWholeFile(files_, Path("empty.jpg"));
  // An empty file is a success without bytes, so callers have to tell it from a failure by the
  // code.
  EXPECT_EQ(empty.code, io::kOk);
  EXPECT_TRUE(empty.bytes.isEmpty());
}

TEST_F(WholeFilesTest, ReadsOnWhereAFileHoldsMoreThanItsSizeSays) {
  // The kernel's files have a size of 0 and hold their text all the same.
  const std::string status = "/proc/self/status";
  if (!QFileInfo::exists(QString::fromStdString(status))) GTEST_SKIP() << "no " << status;
  const WholeFile read = ReadWholeFile(files_, status);
  EXPECT_EQ(read.code, io::kOk);
  EXPECT_TRUE(read.bytes.startsWith("Name:")) << read.bytes.left(40).toStdString();
  // The line break in front keeps this from matching inside "PPid:" or "TracerPid:".
  EXPECT_TRUE(read.bytes.contains("\nPid:"));
}

#ifndef _WIN32  // FIFOs are POSIX's
// Opening a FIFO for reading normally blocks until something opens it for writing, so the check
// has to come before the open.
TEST_F(WholeFilesTest, ASpecialFileIsRefusedWithoutBeingOpened) {
  ASSERT_EQ(::mkfifo(Path("pipe.jpg").c_str(), 0600), 0);
  EXPECT_TRUE(IsSpecialFile(Path("pipe.jpg")));
  const WholeFile read = ReadWholeFile(files_, Path("pipe.jpg"));
  EXPECT_EQ(read.code, io::kAccessDenied);
  EXPECT_EQ(files_.CallCount(), 0);  // it never reached the file services
  WriteFile(Path("photo.jpg"), {1, 2, 3});
  // A missing path does not count as special, so the read goes on to the file services and returns
  // their own code.
  for (const std::string& ordinary :
       {Path("photo.jpg"), folder_.Path().string(), Path("missing.jpg")}) {
    EXPECT_FALSE(IsSpecialFile(ordinary)) << ordinary;
  }
}
#endif

TEST_F(WholeFilesTest, AFailedStepGivesItsCodeAndNoBytes) {
  WriteFile(Path("unsized.jpg"), {1, 2, 3});
  WriteFile(Path("unread.jpg"), {1, 2, 3});
  // Failures are set per file name and step, so both files exist and the other rows are
  // unaffected.
  files_.FailOperation(FileOperation::kSize, "unsized.jpg", io::kGeneralFailure);
  files_.FailOperation(FileOperation::kRead, "unread.jpg", io::kDriveNotReady);
  const struct {
    const char* name;
    IoResult code;
  } rows[] = {
      {"missing.jpg", io::kFileNotFound},
      {"missing/photo.jpg", io::kPathNotFound},
      {"unsized.jpg", io::kGeneralFailure},
      {"unread.jpg", io::kDriveNotReady},
  };
  for (const auto& row : rows) {
    const WholeFile read = ReadWholeFile(files_, Path(row.name));
    EXPECT_EQ(read.code, row.code) << row.name;
    EXPECT_TRUE(read.bytes.isEmpty()) << row.name;
  }
}

}  // namespace
}  // namespace kavrel::testing

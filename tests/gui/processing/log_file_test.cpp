// Saving the log through the file services: the bytes go into the file as they are; a file
// saved over keeps its permissions and a link leads to the file it names; what may not be
// replaced (a read-only file, a pipe, a folder) stays as it was; a failure comes back as the
// code of its step and leaves what was written.
#include "gui/processing/log_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gui/host_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

namespace fs = std::filesystem;

// CR LF stays CR LF, 8-bit characters stay as they are, nothing is put in front.
constexpr std::string_view kLog =
    "KAVREL95 - Kavrel 95 v1.9\r\n\r\nProcessing caf\xe9...Cleaned 9 bytes\r\n";

std::string FileText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

void WriteText(const fs::path& path, std::string_view text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

#ifndef _WIN32
fs::perms Permissions(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}
#endif

class SaveLogFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }
  IoResult Save(const std::string& name, std::string_view log = kLog) {
    return SaveLogFile(files_, Path(name), log);
  }

  TempFolder folder_;
  HostFileServices disk_;
  FaultInjectingFileServices files_{disk_};
};

TEST_F(SaveLogFileTest, WritesTheBytesExactlyAndReplacesAnOldFile) {
  WriteText(Path("kavrel.log"), std::string(5000, 'o'));  // longer than the log
  EXPECT_EQ(Save("kavrel.log"), io::kOk);
  EXPECT_EQ(FileText(Path("kavrel.log")), kLog);

  EXPECT_EQ(Save("empty.log", ""), io::kOk);
  EXPECT_TRUE(Exists(Path("empty.log")));
  EXPECT_EQ(FileText(Path("empty.log")), "");
}

#ifndef _WIN32  // POSIX permissions and links
TEST_F(SaveLogFileTest, AFileSavedOverKeepsItsPermissions) {
  WriteText(Path("shared.log"), "old");
  fs::permissions(Path("shared.log"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Save("shared.log"), io::kOk);
  EXPECT_EQ(FileText(Path("shared.log")), kLog);
  EXPECT_EQ(Permissions(Path("shared.log")),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file gets what the process gives new files.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Save("new.log"), io::kOk);
  EXPECT_EQ(Permissions(Path("new.log")), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(SaveLogFileTest, ALinkLeadsToTheFileItNamesWhichTakesTheLog) {
  fs::create_directory(Path("logs"));
  WriteText(Path("logs/real.log"), "old");
  fs::create_symlink("logs/real.log", Path("link.log"));
  fs::create_symlink("link.log", Path("link-to-link.log"));
  fs::create_symlink("logs/later.log", Path("dangling.log"));
  for (const char* link : {"link.log", "link-to-link.log", "dangling.log"}) {
    EXPECT_EQ(Save(link), io::kOk) << link;
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
  }
  EXPECT_EQ(FileText(Path("logs/real.log")), kLog);
  EXPECT_EQ(FileText(Path("logs/later.log")), kLog);
}
#endif

TEST_F(SaveLogFileTest, WhatMayNotBeReplacedStaysAsItWas) {
  WriteText(Path("read-only.log"), "old");
  fs::permissions(Path("read-only.log"), fs::perms::owner_read);
  fs::create_directory(Path("folder.log"));
  std::vector<const char*> names = {"read-only.log", "folder.log"};
#ifndef _WIN32  // FIFOs are POSIX's
  ASSERT_EQ(::mkfifo(Path("pipe.log").c_str(), 0600), 0);
  names.push_back("pipe.log");
#endif
  for (const char* name : names) {
    // The pipe is never opened: that would wait for a writer.
    EXPECT_EQ(Save(name), io::kAccessDenied) << name;
  }
  EXPECT_EQ(FileText(Path("read-only.log")), "old");
#ifndef _WIN32
  EXPECT_TRUE(fs::is_fifo(Path("pipe.log")));
#endif
  EXPECT_TRUE(fs::is_directory(Path("folder.log")));
}

TEST_F(SaveLogFileTest, AFailureGivesTheCodeOfItsStepAndLeavesWhatWasWritten) {
  files_.LimitWrites("full.log", 10);
  files_.FailOperation(FileOperation::kClose, "unclosed.log", io::kGeneralFailure);
  const struct {
    const char* name;
    IoResult code;
    const char* left;  // what the file holds afterwards; nullptr: there is none
  } rows[] = {
      {"missing/kavrel.log", io::kPathNotFound, nullptr},
      {"full.log", io::kDiskFull, "KAVREL95 -"},
      {"unclosed.log", io::kGeneralFailure, kLog.data()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Save(row.name), row.code) << row.name;
    if (row.left == nullptr) {
      EXPECT_FALSE(Exists(Path(row.name))) << row.name;
    } else {
      EXPECT_EQ(FileText(Path(row.name)), row.left) << row.name;
    }
  }
}

}  // namespace
}  // namespace kavrel::testing

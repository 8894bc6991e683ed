// Saving the log: the bytes go into the file as they are, and a failure comes back with the
// system's reason.
#include "gui/processing/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

std::string FileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST(SaveLogFile, WritesTheBytesExactlyAndReplacesAnOldFile) {
  testing::TempFolder folder;
  const std::string path = folder / "kavrel.log";
  testing::WriteFile(path, std::vector<std::uint8_t>(5000, 'o'));  // longer than the log
  // CR LF stays CR LF, 8-bit characters stay as they are, nothing is put in front.
  const std::string log =
      "KAVREL95 - Kavrel 95 v1.9\r\n\r\nProcessing caf\xe9...Cleaned 9 bytes\r\n";
  const LogSaveResult saved = SaveLogFile(QString::fromStdString(path), log);
  EXPECT_TRUE(saved.saved);
  EXPECT_TRUE(saved.reason.isEmpty());
  EXPECT_EQ(FileText(path), log);
}

TEST(SaveLogFile, AnEmptyLogMakesAnEmptyFile) {
  testing::TempFolder folder;
  const std::string path = folder / "empty.log";
  EXPECT_TRUE(SaveLogFile(QString::fromStdString(path), "").saved);
  EXPECT_TRUE(testing::Exists(path));
  EXPECT_EQ(FileText(path), "");
}

struct FailureCase {
  const char* name;
  std::string path;
  QString reason;
};

TEST(SaveLogFile, AFailureSaysWhy) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "a-folder");
  const FailureCase cases[] = {
      {"missing folder", folder / "missing/kavrel.log",
       QStringLiteral("No such file or directory")},
      {"a folder's name", folder / "a-folder", QStringLiteral("Is a directory")},
      // A device that takes nothing: the write itself fails.
      {"full medium", "/dev/full", QStringLiteral("No space left on device")},
  };
  for (const FailureCase& c : cases) {
    const LogSaveResult saved = SaveLogFile(QString::fromStdString(c.path), "some log\r\n");
    EXPECT_FALSE(saved.saved) << c.name;
    EXPECT_EQ(saved.reason, c.reason) << c.name;
  }
}

}  // namespace
}  // namespace kavrel

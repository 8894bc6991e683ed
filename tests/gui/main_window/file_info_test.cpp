// What the file-information panel shows: real files, a failing second open, and the texts in
// chosen locales. The suite runs with TZ=UTC, so local time is UTC here.
#include "gui/main_window/file_info.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/host_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// 2024-03-05 14:07:09.700 UTC: odd seconds, so the 2-second truncation shows.
constexpr std::int64_t kModified = 1709647629;

// Makes files of known size and time, has InspectFile gather their facts and DescribeFile turn
// these into the four texts of the panel. Keeping the two steps apart lets one set of facts be
// shown in several locales, and lets a failure be injected into the first step alone.
class FileInfoTest : public ::testing::Test {
 protected:
  // The content is filler and no picture, which is enough because only the size and the time are
  // looked at.
  std::string Photo(const std::string& name, std::size_t size) {
    const std::string path = folder_ / name;
    testing::WriteFile(path, std::vector<std::uint8_t>(size, 0x11));
    testing::SetModificationTime(path, kModified, 700'000'000);
    return path;
  }

  TempFolder folder_;
  HostFileServices files_;
};

TEST_F(FileInfoTest, ASelectedFileShowsItsNameSizeAndEvenSecondTime) {
  const FileFacts facts = InspectFile(files_, Photo("holiday.photo.JPG", 123456));
  EXPECT_EQ(facts.displayName, "holiday.photo.JPG");
  EXPECT_TRUE(facts.opened);
  EXPECT_EQ(facts.size, 123456);
  ASSERT_TRUE(facts.modified.has_value());
  // The odd second is rounded down to the even one below and the fraction is dropped: 14:07:09.7
  // becomes 14:07:08.
  EXPECT_EQ(facts.modified->seconds, kModified - 1);
  EXPECT_EQ(facts.modified->nanoseconds, 0);

  const FileInfoTexts shown = DescribeFile(facts, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(shown, (FileInfoTexts{"holiday.photo.JPG", "123456 bytes", "3/5/24", "2:07:08 PM"}));
  const FileInfoTexts german = DescribeFile(facts, QLocale(QLocale::German, QLocale::Germany));
  // The locale changes the date and the time but not the size, which has no digit grouping in
  // either.
  EXPECT_EQ(german, (FileInfoTexts{"holiday.photo.JPG", "123456 bytes", "05.03.24", "14:07:08"}));
}

TEST_F(FileInfoTest, WhatCannotBeOpenedShowsItsNameAndCantOpenFile) {
  // A folder exists under its name but cannot be opened as a file, so it must read like a missing
  // one.
  fs::create_directory(folder_.Path() / "album.jpg");
  const struct {
    std::string path;
    const char* name;
  } rows[] = {
      {folder_ / "gone.jpeg", "gone.jpeg"},
      {folder_ / "album.jpg", "album.jpg"},
  };
  for (const auto& row : rows) {
    const FileFacts facts = InspectFile(files_, row.path);
    EXPECT_FALSE(facts.opened) << row.path;
    const FileInfoTexts shown = DescribeFile(facts, QLocale::c());
    EXPECT_EQ(shown, (FileInfoTexts{row.name, "Can't open file", "", ""})) << row.path;
  }
}

TEST_F(FileInfoTest, AFileWhoseDateCannotBeReadShowsTheZeroDateTime) {
  const std::string path = Photo("x.jpg", 10);
  FaultInjectingFileServices failing(files_);
  // The last argument picks the second open of the file. The first succeeds and gives the size, so
  // the file counts as opened while its date stays unknown.
  failing.FailOperation(FileOperation::kOpen, "x.jpg", io::kAccessDenied, 2);
  const FileFacts facts = InspectFile(failing, path);
  EXPECT_TRUE(facts.opened);
  EXPECT_FALSE(facts.modified.has_value());
  const FileInfoTexts shown = DescribeFile(facts, QLocale(QLocale::English, QLocale::UnitedStates));
  // An unknown date is shown as a fixed date at midnight, whereas a file that cannot be opened
  // leaves both texts empty.
  EXPECT_EQ(shown, (FileInfoTexts{"x.jpg", "10 bytes", "12/30/99", "12:00:00 AM"}));
}

// The zone letter goes together with the blank beside it, at either end of the format. The t
// within the quoted 'time' is literal text and must stay.
TEST(WithoutTimeZone, DropsTheZoneOnly) {
  const struct {
    const char* format;
    const char* expected;
  } rows[] = {
      {"h:mm:ss AP t", "h:mm:ss AP"}, {"HH:mm:ss t", "HH:mm:ss"},       {"t HH:mm:ss", "HH:mm:ss"},
      {"HH:mm:ss", "HH:mm:ss"},       {"HH 'time' mm", "HH 'time' mm"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WithoutTimeZone(QString::fromLatin1(row.format)), QString::fromLatin1(row.expected))
        << row.format;
  }
}

}  // namespace
}  // namespace kavrel

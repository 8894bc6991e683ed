// KAVREL.COM as a DOS user runs it, in DOSBox: real files in a folder mounted as C:, the
// program's exact output (CR LF line ends included) captured by redirection, its return
// code, and what it leaves on disk.
//
// The transcripts are those of the KAVREL that runs on this host over the DOS services layer
// wherever DOS gives the same answers. Where DOSBox differs, the case says so:
// - DOSBox makes its own 8.3 names for the host's long names (SUMMER~1.JPG ...), numbered in
//   its own order and again when the folder changes, and a file the program creates or
//   renames takes its DOS name on the host: a cleaned summer_house.jpg is SUMMER~1.JPG
//   afterwards, and a cleaned a.jpg is A.JPG.
// - A search that matches nothing fails with "no more files" (18), as under MS-DOS; a name
//   with characters DOS does not allow in names, or a drive that is not there, gives "path
//   not found" (3). Drive letters work: C:\SUB\*.JPG is a folder of drive C:.
// - DOSBox keeps 126 characters of the command tail, the blank before the mask included.
// - DOSBox 0.74 accepts function 57h's "set date and time" but does not apply it to a host
//   file, so the cleaned file shows the time it was written. The program's calls are
//   checked instead (kavrel_com_calls_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/console/program_runner.h"
#include "tests/console/transcript_blocks.h"
#include "tests/dosbox/kavrel_com_fixture.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;

using testing::AlreadyCleanBlock;
using testing::Bytes;
using testing::CleanedBlock;
using testing::Concat;
using testing::FileKeptAt;
using testing::JpegBuilder;
using testing::KavrelDosBatch;
using testing::Lines;
using testing::Summary;
using testing::Transcript;

const Transcript kBanner = testing::KavrelDosBanner();
const Transcript kUsage = testing::KavrelDosUsage();

std::string FailedSearch(const std::string& line) { return Lines(Concat(kBanner, {line})); }

class KavrelComTest : public testing::KavrelComFixture {
 protected:
  void SetUp() override { StartSession(); }

  // KAVREL.COM with `tail` after its name, in `folder` (the test's own by default).
  std::string Run(const std::string& tail, const fs::path& folder) {
    const testing::DosBoxRun run = session_->Run(folder, "E:\\KAVREL.COM " + tail);
    EXPECT_EQ(run.failure, "");
    EXPECT_TRUE(run.returnedZero) << "the return code is 0 on every path";
    return run.output;
  }
  std::string Run(const std::string& tail) { return Run(tail, folder_.Path()); }
  std::vector<std::string> HostNames() const { return testing::ListFolder(folder_.Path()); }
};

TEST_F(KavrelComTest, ExampleRun) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt(1254));
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  testing::SetModificationTime(folder_ / "a.jpg", 1700000001);
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  EXPECT_EQ(Run("*.jpg"),
            Lines(KavrelDosBatch("*.jpg", {CleanedBlock("A.JPG"), AlreadyCleanBlock("B.JPG")},
                                 Summary(2, 1, 0, 1234))));
  // The cleaned file was made under its DOS name; the backup is the renamed source.
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.BAK", "A.JPG", "b.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.JPG"), testing::ExpectedCleaned(original, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), original);
  EXPECT_EQ(testing::ModificationTime(folder_ / "A.BAK"), (testing::Timestamp{1700000001, 0}));
}

TEST_F(KavrelComTest, SecondRunFindsEverythingClean) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  Run("*.jpg");
  EXPECT_EQ(Run("*.jpg"),
            Lines(KavrelDosBatch("*.jpg", {AlreadyCleanBlock("A.JPG")}, Summary(1, 0, 0, 0))));
}

TEST_F(KavrelComTest, UsageWithoutParameterOrWithAHelpSwitch) {
  const std::string usage = Lines(Concat(kBanner, kUsage));
  EXPECT_EQ(Run(""), usage);
  for (const char* help : {"/?", "?", "-?", "/h", "-h"}) {
    EXPECT_EQ(Run(help), usage) << help;
  }
  EXPECT_EQ(Run("/? *.jpg"), usage) << "the switch is the first parameter";
}

TEST_F(KavrelComTest, UpperCaseHelpLettersAreMasks) {
  EXPECT_EQ(Run("-H"), FailedSearch("Locating file(s) -H...Error #18: File not found."));
  EXPECT_EQ(Run("/H"), FailedSearch("Locating file(s) /H...Error #18: File not found."));
}

TEST_F(KavrelComTest, OnlyTheFirstParameterOfTheTailCounts) {
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  const std::string expected =
      Lines(KavrelDosBatch("b.jpg", {AlreadyCleanBlock("B.JPG")}, Summary(1, 0, 0, 0)));
  EXPECT_EQ(Run("b.jpg /?"), expected);
  EXPECT_EQ(Run("b.jpg other.jpg"), expected);
  EXPECT_EQ(Run("   b.jpg"), expected);
}

TEST_F(KavrelComTest, FailedSearches) {
  testing::WriteFile(folder_ / "photo.jpg", testing::CleanJpeg());
  fs::create_directory(folder_.Path() / "album.jpg");
  struct Row {
    std::string mask;
    std::string line;
  };
  const Row rows[] = {
      {"*.gif", "Locating file(s) *.gif...Error #18: File not found."},
      {"album*", "Locating file(s) album*...Error #18: File not found."},
      {"missing\\*.jpg", "Locating file(s) missing\\*.jpg...Error #3: Path not found."},
      {"missing/*.jpg", "Locating file(s) missing/*.jpg...Error #3: Path not found."},
      {"Q:\\*.JPG", "Locating file(s) Q:\\*.JPG...Error #3: Path not found."},
      // Quotes are ordinary characters, and DOS allows none in a name.
      {"\"photo.jpg\"", "Locating file(s) \"photo.jpg\"...Error #3: Path not found."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Run(row.mask), FailedSearch(row.line)) << row.mask;
  }
}

TEST_F(KavrelComTest, MatchesAreOpenedThroughTheMasksDriveAndFolder) {
  fs::create_directory(folder_.Path() / "sub");
  testing::WriteFile(folder_.Path() / "sub" / "a.jpg", FileKeptAt());
  testing::WriteFile(folder_.Path() / "sub" / "b.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "c.jpg", testing::CleanJpeg());
  EXPECT_EQ(Run("C:\\SUB\\*.JPG"),
            Lines(KavrelDosBatch("C:\\SUB\\*.JPG",
                                 {CleanedBlock("C:\\SUB\\A.JPG"), CleanedBlock("C:\\SUB\\B.JPG")},
                                 Summary(2, 2, 0, 2468))));
  EXPECT_EQ(testing::ListFolder(folder_.Path() / "sub"),
            (std::vector<std::string>{"A.BAK", "A.JPG", "B.BAK", "B.JPG"}));
  // The drive without a folder: its current folder. '/' ends a folder as well.
  EXPECT_EQ(Run("C:*.JPG"),
            Lines(KavrelDosBatch("C:*.JPG", {AlreadyCleanBlock("C:C.JPG")}, Summary(1, 0, 0, 0))));
  EXPECT_EQ(Run("sub/a.jpg"), Lines(KavrelDosBatch("sub/a.jpg", {AlreadyCleanBlock("sub/A.JPG")},
                                                   Summary(1, 0, 0, 0))));
}

// A mask of 79 characters is searched whole; a longer one is refused: cut to 79, it would
// match names that were never asked for.
TEST_F(KavrelComTest, AMaskLongerThan79CharactersIsRefused) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  const std::string searched = std::string(75, '*') + ".JPG";
  ASSERT_EQ(searched.size(), 79u);
  EXPECT_EQ(Run(searched),
            Lines(KavrelDosBatch(searched, {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))));
  for (const std::string& mask : {searched + "X.GIF", std::string(76, '*') + ".JPG"}) {
    EXPECT_EQ(Run(mask), FailedSearch("Locating file(s) " + mask + "...Error #3: Path not found."));
  }
}

TEST_F(KavrelComTest, TheCommandTailHoldsWhatDosBoxKeeps) {
  testing::WriteFile(folder_ / "a.jpg", testing::CleanJpeg());
  const std::string mask = std::string(75, '*') + ".JPG" + std::string(60, 'X');
  // 126 characters after the program's name, the blank before the mask among them: shown
  // whole, and too long to search.
  const std::string echoed = mask.substr(0, 125);
  EXPECT_EQ(Run(mask), FailedSearch("Locating file(s) " + echoed + "...Error #3: Path not found."));
}

TEST_F(KavrelComTest, ErrorsAreReportedAndCounted) {
  testing::WriteOneFileOfEachFailure(folder_.Path());
  const Transcript blocks = testing::KavrelDosFailureBlocks();
  EXPECT_EQ(Run("*.jpg"), Lines(KavrelDosBatch("*.jpg", {AlreadyCleanBlock("A.JPG"), blocks},
                                               Summary(6, 0, 5, 0))));
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}));
}

TEST_F(KavrelComTest, AReadOnlyFileIsNotCleaned) {
  testing::WriteFile(folder_ / "photo.jpg", FileKeptAt());
  testing::MakeReadOnly(folder_ / "photo.jpg");
  const Bytes original = testing::ReadFile(folder_ / "photo.jpg");
  EXPECT_EQ(
      Run("photo.jpg"),
      Lines(KavrelDosBatch("photo.jpg", {{"", "Opening file PHOTO.JPG...Error #5: Access denied."}},
                           Summary(1, 0, 1, 0))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"photo.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpg"), original);
}

TEST_F(KavrelComTest, AnOldBackupMakesWay) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "a.bak", {1, 2, 3});
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");
  EXPECT_EQ(Run("a.jpg"),
            Lines(KavrelDosBatch("a.jpg", {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.BAK", "A.JPG"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), original);
  EXPECT_EQ(testing::ReadFile(folder_ / "A.JPG"), testing::ExpectedCleaned(original, 1254));
}

TEST_F(KavrelComTest, AReadOnlyOldBackupStaysAndTheSourceIsLeftAlone) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "A.BAK", {9, 9});
  testing::MakeReadOnly(folder_ / "A.BAK");
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  Transcript block = CleanedBlock("A.JPG");
  block.back() = "Cleaning JPEG...Error #5: Access denied.";
  EXPECT_EQ(Run("*.jpg"), Lines(KavrelDosBatch("*.jpg", {block}, Summary(1, 0, 1, 0))));
  // The source keeps its name and content, the old backup stays, the copy is gone.
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.BAK", "a.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), original);
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), (Bytes{9, 9}));
}

// PHOTO.JPE and PHOTO.JPG share the backup name PHOTO.BAK: the backup made for the first in
// this run never makes way for the second, nor in any later run.
TEST_F(KavrelComTest, ABackupMadeEarlierInTheRunNeverMakesWay) {
  testing::WriteFile(folder_ / "photo.jpe", FileKeptAt(1254));
  testing::WriteFile(folder_ / "photo.jpg", FileKeptAt(2254));
  const Bytes first = testing::ReadFile(folder_ / "photo.jpe");
  const Bytes second = testing::ReadFile(folder_ / "photo.jpg");

  Transcript refused = CleanedBlock("PHOTO.JPG", 2254);
  refused.back() = "Cleaning JPEG...Error #5: Access denied.";
  EXPECT_EQ(Run("photo.*"),
            Lines(KavrelDosBatch("photo.*", {CleanedBlock("PHOTO.JPE", 1254), refused},
                                 Summary(2, 1, 1, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"PHOTO.BAK", "PHOTO.JPE", "photo.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "PHOTO.BAK"), first);
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpg"), second);

  // PHOTO.BAK still holds PHOTO.JPE's only original: every later run leaves PHOTO.JPG alone
  // too, whether or not the mask names PHOTO.JPE.
  for (const char* mask : {"photo.*", "*.jpg"}) {
    SCOPED_TRACE(mask);
    std::vector<Transcript> files;
    if (std::string_view(mask) == "photo.*") files.push_back(AlreadyCleanBlock("PHOTO.JPE"));
    files.push_back(refused);
    const int processed = std::string_view(mask) == "photo.*" ? 3 : 1;
    EXPECT_EQ(Run(mask), Lines(KavrelDosBatch(mask, files, Summary(processed, 0, 1, 0))))
        << "PHOTO.BAK is a match, passed over";
    EXPECT_EQ(testing::ReadFile(folder_ / "PHOTO.BAK"), first);
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpg"), second);
  }
}

TEST_F(KavrelComTest, OwnTemporaryAndBackupNamesArePassedOverButCounted) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "PHOTO.TMP", testing::CameraLikeJpeg());
  testing::WriteFile(folder_ / "OLD.BAK", testing::CameraLikeJpeg());
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  EXPECT_EQ(Run("*.*"),
            Lines(KavrelDosBatch("*.*", {CleanedBlock("A.JPG")}, Summary(3, 1, 0, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.BAK", "A.JPG", "OLD.BAK", "PHOTO.TMP"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), original);
}

// The run keeps what it did to every name until it ends, in memory DOS has free beside the
// program: hundreds of files that need cleaning are all cleaned in one run, each with its
// backup, and the summary counts them.
TEST_F(KavrelComTest, HundredsOfFilesAreCleanedInOneRun) {
  constexpr int kPhotos = 600;
  const Bytes photo = FileKeptAt();
  for (int i = 0; i < kPhotos; ++i) {
    testing::WriteFile(folder_ / ("P" + std::to_string(10000 + i) + ".JPG"), photo);
  }
  EXPECT_TRUE(Run("*.JPG").ends_with(Lines(Summary(kPhotos, kPhotos, 0, kPhotos * 1234))));
  for (int i = 0; i < kPhotos; ++i) {
    const std::string stem = "P" + std::to_string(10000 + i);
    EXPECT_EQ(testing::ReadFile(folder_ / (stem + ".BAK")), photo) << stem;
    EXPECT_EQ(testing::ReadFile(folder_ / (stem + ".JPG")), testing::ExpectedCleaned(photo, 1254))
        << stem;
    EXPECT_FALSE(testing::Exists(folder_ / (stem + ".TMP"))) << stem;
  }
  EXPECT_TRUE(Run("*.JPG").ends_with(Lines(Summary(kPhotos, 0, 0, 0))));
}

// DOSBox shows a long host name under an 8.3 name of its own making; the program cleans the
// file under that name, which the cleaned file and its backup then carry on the host.
TEST_F(KavrelComTest, ALongHostNameIsCleanedUnderDosBoxsShortName) {
  testing::WriteFile(folder_ / "summer_holiday.jpg", FileKeptAt(1254));
  const Bytes original = testing::ReadFile(folder_ / "summer_holiday.jpg");
  EXPECT_EQ(Run("*.jpg"),
            Lines(KavrelDosBatch("*.jpg", {CleanedBlock("SUMMER~1.JPG")}, Summary(1, 1, 0, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"SUMMER~1.BAK", "SUMMER~1.JPG"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "SUMMER~1.BAK"), original);
  EXPECT_EQ(testing::ReadFile(folder_ / "SUMMER~1.JPG"), testing::ExpectedCleaned(original, 1254));
}

// Two long names with one stem are SUMMER~1.JPG and SUMMER~2.JPG to DOSBox, numbered as it
// lists them, and numbered again whenever a rename changes the folder: once the first had
// its backup name, SUMMER~1.JPG would stand for the other, and neither the cleaned copy nor
// the backup could take the name back. So a file under such a name keeps it while another
// made-up name of its family is in the folder: each is reported, the copy goes, and the
// folder is as it was, long names included. Under MS-DOS a name on the disk keeps its 8.3
// name, and the emulated edition's aliases depend on the long name alone.
TEST_F(KavrelComTest, AFamilyOfLongNamesIsLeftAsItWasInDosBox) {
  const std::vector<std::string> longNames = {"summer_holiday.jpg", "summer_house.jpg"};
  std::vector<Bytes> originals;
  for (std::size_t i = 0; i < longNames.size(); ++i) {
    Bytes photo = FileKeptAt(1254);
    photo[100] = static_cast<std::uint8_t>(i + 1);  // inside the APP1 segment: distinct files
    testing::WriteFile(folder_ / longNames[i], photo);
    originals.push_back(photo);
  }

  Transcript first = CleanedBlock("SUMMER~1.JPG");
  first.back() = "Cleaning JPEG...Error #5: Access denied.";
  Transcript second = CleanedBlock("SUMMER~2.JPG");
  second.back() = "Cleaning JPEG...Error #5: Access denied.";
  EXPECT_EQ(Run("*.jpg"), Lines(KavrelDosBatch("*.jpg", {first, second}, Summary(2, 0, 2, 0))));
  EXPECT_EQ(HostNames(), longNames);
  for (std::size_t i = 0; i < longNames.size(); ++i) {
    EXPECT_EQ(testing::ReadFile(folder_ / longNames[i]), originals[i]) << longNames[i];
  }
}

}  // namespace
}  // namespace kavrel

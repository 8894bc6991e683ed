// KAVREL as a user runs it: real files in a folder, the program's exact output (CR LF line
// ends included), the 8.3 names it shows and the host names it leaves on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/console/program_runner.h"
#include "tests/console/transcript_blocks.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

#ifndef KAVREL_DOS_PROGRAM
#error "KAVREL_DOS_PROGRAM must name the program under test"
#endif

namespace kavrel {
namespace {

using testing::Bytes;
using testing::JpegBuilder;
using testing::Lines;

using testing::AlreadyCleanBlock;
using testing::CleanedBlock;
using testing::Concat;
using testing::FileKeptAt;
using testing::Summary;
using testing::Transcript;

const Transcript kBanner = testing::KavrelDosBanner();
const Transcript kUsage = testing::KavrelDosUsage();
auto* const Batch = &testing::KavrelDosBatch;

class KavrelDosTest : public ::testing::Test {
 protected:
  testing::ProgramRun Run(const std::vector<std::string>& arguments) {
    testing::ProgramRun run =
        testing::RunProgram(KAVREL_DOS_PROGRAM, arguments, folder_.Path());
    EXPECT_EQ(run.exitCode, 0) << "the exit code is 0 on every path";
    return run;
  }
  std::vector<std::string> HostNames(const std::string& sub = "") const {
    return testing::ListFolder(sub.empty() ? folder_.Path() : folder_.Path() / sub);
  }

  testing::TempFolder folder_;
};

TEST_F(KavrelDosTest, ExampleRunShowsEightThreeNames) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt(1254));
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  testing::SetModificationTime(folder_ / "a.jpg", 1700000001, 250000000);
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  const testing::ProgramRun run = Run({"*.jpg"});

  EXPECT_EQ(run.output, Lines(Batch("*.jpg", {CleanedBlock("A.JPG"), AlreadyCleanBlock("B.JPG")},
                                    Summary(2, 1, 0, 1234))));
  // The cleaned file keeps its host name; the backup takes the DOS name made for it.
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.BAK", "a.jpg", "b.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), testing::ExpectedCleaned(original, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), original);
  EXPECT_EQ(testing::ModificationTime(folder_ / "a.jpg"), (testing::Timestamp{1700000000, 0}));
}

TEST_F(KavrelDosTest, SecondRunFindsEverythingClean) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  Run({"*.jpg"});
  EXPECT_EQ(Run({"*.jpg"}).output,
            Lines(Batch("*.jpg", {AlreadyCleanBlock("A.JPG")}, Summary(1, 0, 0, 0))));
}

TEST_F(KavrelDosTest, LongNamesAreShownUnderAliasesAndKeepTheirHostNames) {
  // Distinct contents, so that a mix-up of names shows.
  testing::WriteFile(folder_ / "summer_house.jpg", FileKeptAt(2254));
  testing::WriteFile(folder_ / "summer_holiday.jpg", FileKeptAt(1254));
  testing::WriteFile(folder_ / "Beach day.jpeg", FileKeptAt(3254));
  const Bytes house = testing::ReadFile(folder_ / "summer_house.jpg");
  const Bytes holiday = testing::ReadFile(folder_ / "summer_holiday.jpg");
  const Bytes beach = testing::ReadFile(folder_ / "Beach day.jpeg");

  EXPECT_EQ(Run({"*"}).output,
            Lines(Batch("*",
                        {CleanedBlock("BEACHD~1.JPE", 3254), CleanedBlock("SUMMER~1.JPG", 1254),
                         CleanedBlock("SUMMER~2.JPG", 2254)},
                        Summary(3, 3, 0, 3234 + 1234 + 2234))));
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"BEACHD~1.BAK", "Beach day.jpeg", "SUMMER~1.BAK",
                                      "SUMMER~2.BAK", "summer_holiday.jpg", "summer_house.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "summer_holiday.jpg"),
            testing::ExpectedCleaned(holiday, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "summer_house.jpg"), testing::ExpectedCleaned(house, 2254));
  EXPECT_EQ(testing::ReadFile(folder_ / "Beach day.jpeg"), testing::ExpectedCleaned(beach, 3254));
  EXPECT_EQ(testing::ReadFile(folder_ / "SUMMER~1.BAK"), holiday);
  EXPECT_EQ(testing::ReadFile(folder_ / "SUMMER~2.BAK"), house);
  EXPECT_EQ(testing::ReadFile(folder_ / "BEACHD~1.BAK"), beach);

  // The next run shows the same aliases: the backups take no name away from the photos.
  EXPECT_EQ(Run({"*.jp*"}).output,
            Lines(Batch("*.jp*",
                        {AlreadyCleanBlock("BEACHD~1.JPE"), AlreadyCleanBlock("SUMMER~1.JPG"),
                         AlreadyCleanBlock("SUMMER~2.JPG")},
                        Summary(3, 0, 0, 0))));
}

TEST_F(KavrelDosTest, NamesThatDifferOnlyInCaseAreBothCleaned) {
  testing::WriteFile(folder_ / "PHOTO.JPG", FileKeptAt(1254));
  testing::WriteFile(folder_ / "photo.jpg", FileKeptAt(2254));
  const Bytes upper = testing::ReadFile(folder_ / "PHOTO.JPG");
  const Bytes lower = testing::ReadFile(folder_ / "photo.jpg");

  EXPECT_EQ(Run({"*.jpg"}).output,
            Lines(Batch("*.jpg", {CleanedBlock("PHOTO.JPG", 1254), CleanedBlock("PHOTO~1.JPG", 2254)},
                        Summary(2, 2, 0, 1234 + 2234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"PHOTO.BAK", "PHOTO.JPG", "PHOTO~1.BAK",
                                                   "photo.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "PHOTO.JPG"), testing::ExpectedCleaned(upper, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpg"), testing::ExpectedCleaned(lower, 2254));
  EXPECT_EQ(testing::ReadFile(folder_ / "PHOTO.BAK"), upper);
  EXPECT_EQ(testing::ReadFile(folder_ / "PHOTO~1.BAK"), lower);
}

TEST_F(KavrelDosTest, AnOldBackupInAnotherCaseIsTheOldBackup) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "a.bak", {1, 2, 3});
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");
  EXPECT_EQ(Run({"a.jpg"}).output,
            Lines(Batch("a.jpg", {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"a.bak", "a.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.bak"), original);
}

TEST_F(KavrelDosTest, ARenameOntoAReadOnlyBackupIsAccessDenied) {
  for (const char* backup : {"A.BAK", "a.bak"}) {
    SCOPED_TRACE(backup);
    testing::TempFolder folder;
    testing::WriteFile(folder / "a.jpg", FileKeptAt());
    testing::WriteFile(folder / backup, {9, 9});
    testing::MakeReadOnly(folder / backup);
    const Bytes original = testing::ReadFile(folder / "a.jpg");

    const testing::ProgramRun run = testing::RunProgram(KAVREL_DOS_PROGRAM, {"*.jpg"}, folder.Path());

    Transcript block = CleanedBlock("A.JPG");
    block.back() = "Cleaning JPEG...Error #5: Access denied.";
    EXPECT_EQ(run.output, Lines(Batch("*.jpg", {block}, Summary(1, 0, 1, 0))));
    // The source keeps its name and content, the old backup stays, the copy is gone.
    EXPECT_EQ(testing::ListFolder(folder.Path()), (std::vector<std::string>{backup, "a.jpg"}));
    EXPECT_EQ(testing::ReadFile(folder / "a.jpg"), original);
    EXPECT_EQ(testing::ReadFile(folder / backup), (Bytes{9, 9}));
  }
}

TEST_F(KavrelDosTest, UsageWithoutParameterOrWithAHelpSwitch) {
  const std::string usage = Lines(Concat(kBanner, kUsage));
  EXPECT_EQ(Run({}).output, usage);
  EXPECT_EQ(Run({""}).output, usage) << "an empty argument leaves the tail blank";
  EXPECT_EQ(Run({" \t "}).output, usage);
  for (const char* help : {"/?", "?", "-?", "/h", "-h"}) {
    EXPECT_EQ(Run({help}).output, usage) << help;
    EXPECT_EQ(Run({"", help, "*.jpg"}).output, usage) << help;
  }
}

TEST_F(KavrelDosTest, UpperCaseHelpLettersAreMasks) {
  EXPECT_EQ(Run({"-H"}).output,
            Lines(Concat(kBanner, {"Locating file(s) -H...Error #2: File not found."})));
}

TEST_F(KavrelDosTest, OnlyTheFirstParameterOfTheTailCounts) {
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  const std::string expected =
      Lines(Batch("b.jpg", {AlreadyCleanBlock("B.JPG")}, Summary(1, 0, 0, 0)));
  EXPECT_EQ(Run({"b.jpg", "/?"}).output, expected);
  EXPECT_EQ(Run({"", "", "b.jpg"}).output, expected);
  // The shell's quotes are gone before the tail is made: the blank splits the parameter.
  EXPECT_EQ(Run({"b.jpg other.jpg"}).output, expected);
  EXPECT_EQ(Run({"\tb.jpg\t"}).output, expected);
}

TEST_F(KavrelDosTest, QuotesHaveNoMeaning) {
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  // kavrel32 would drop these quotes; here they are part of the mask.
  EXPECT_EQ(Run({"\"\""}).output,
            Lines(Concat(kBanner, {"Locating file(s) \"\"...Error #2: File not found."})));
  EXPECT_EQ(Run({"\"b.jpg\""}).output,
            Lines(Concat(kBanner, {"Locating file(s) \"b.jpg\"...Error #2: File not found."})));
  EXPECT_EQ(Run({"\"b.jpg", "x\""}).output,
            Lines(Concat(kBanner, {"Locating file(s) \"b.jpg...Error #2: File not found."})));
  // A host name with quotes in it is found by them, and shown under its alias.
  testing::WriteFile(folder_ / "\"q\".jpg", FileKeptAt());
  EXPECT_EQ(Run({"\"q\".jpg"}).output,
            Lines(Batch("\"q\".jpg", {CleanedBlock("Q~1.JPG")}, Summary(1, 1, 0, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"\"q\".jpg", "Q~1.BAK", "b.jpg"}));
}

TEST_F(KavrelDosTest, TheSearchTakesTheFirst79CharactersOfTheMask) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  // 75 stars and ".JPG" make 79 characters that match a.jpg; what follows them would not.
  const std::string searched = std::string(75, '*') + ".JPG";
  ASSERT_EQ(searched.size(), 79u);
  const std::string mask = searched + "X.GIF";
  EXPECT_EQ(Run({mask}).output,
            Lines(Batch(mask, {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))))
      << "the echo shows the whole mask";
  // One more star pushes the "G" past the 79th character: the search looks for "*.JP".
  const std::string shifted = std::string(76, '*') + ".JPG";
  EXPECT_EQ(Run({shifted}).output,
            Lines(Concat(kBanner, {"Locating file(s) " + shifted + "...Error #2: File not found."})));
}

TEST_F(KavrelDosTest, TheCommandTailHoldsAt127Characters) {
  testing::WriteFile(folder_ / "a.jpg", testing::CleanJpeg());
  // The mask is the first 127 characters of the line; the search uses 79 of them.
  const std::string mask = std::string(75, '*') + ".JPG" + std::string(60, 'X');
  const std::string echoed = mask.substr(0, 127);
  EXPECT_EQ(Run({mask}).output,
            Lines(Batch(echoed, {AlreadyCleanBlock("A.JPG")}, Summary(1, 0, 0, 0))));
}

TEST_F(KavrelDosTest, FailedSearches) {
  testing::WriteFile(folder_ / "photo.jpg", testing::CleanJpeg());
  std::filesystem::create_directory(folder_.Path() / "album.jpg");
  // Longer than the 67 characters a DOS folder may have: DOS cannot reach into it.
  const std::string deep(70, 'd');
  std::filesystem::create_directory(folder_.Path() / deep);
  testing::WriteFile(folder_.Path() / deep / "a.jpg", testing::CleanJpeg());
  struct Row {
    std::string mask;
    std::string line;
  };
  const Row rows[] = {
      {"*.gif", "Locating file(s) *.gif...Error #2: File not found."},
      {"album*", "Locating file(s) album*...Error #18: File not found."},
      {"missing/*.jpg", "Locating file(s) missing/*.jpg...Error #3: Path not found."},
      {"missing\\*.jpg", "Locating file(s) missing\\*.jpg...Error #3: Path not found."},
      {"C:*.JPG", "Locating file(s) C:*.JPG...Error #15: Drive error."},
      {"C:\\PHOTOS\\*.JPG", "Locating file(s) C:\\PHOTOS\\*.JPG...Error #15: Drive error."},
      {deep + "/*.jpg", "Locating file(s) " + deep + "/*.jpg...Error #3: Path not found."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Run({row.mask}).output, Lines(Concat(kBanner, {row.line}))) << row.mask;
  }
}

TEST_F(KavrelDosTest, ErrorsAreReportedAndCounted) {
  testing::WriteOneFileOfEachFailure(folder_.Path());
  const Transcript blocks = testing::KavrelDosFailureBlocks();
  EXPECT_EQ(Run({"*.jpg"}).output,
            Lines(Batch("*.jpg", {AlreadyCleanBlock("A.JPG"), blocks}, Summary(6, 0, 5, 0))));
}

TEST_F(KavrelDosTest, OwnTemporaryAndBackupNamesArePassedOverButCounted) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "a.BAK", Bytes{1, 2});
  testing::WriteFile(folder_ / "PHOTO.TMP", testing::CameraLikeJpeg());
  // Its DOS name is PHOTOT~1.JPG, whose extension is .JPG: it is cleaned.
  testing::WriteFile(folder_ / "photo.tmp.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "photo.jpg.bak", testing::CameraLikeJpeg());
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  EXPECT_EQ(Run({"*"}).output,
            Lines(Batch("*", {CleanedBlock("A.JPG"), CleanedBlock("PHOTOT~1.JPG")},
                        Summary(5, 2, 0, 2468))));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.BAK"), original) << "the old backup made way";
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"PHOTO.TMP", "PHOTOT~1.BAK", "a.BAK",
                                                   "a.jpg", "photo.jpg.bak", "photo.tmp.jpg"}));
}

TEST_F(KavrelDosTest, MatchesInAFolderAreOpenedThroughIt) {
  for (const char* separator : {"/", "\\"}) {
    SCOPED_TRACE(separator);
    testing::TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "sub");
    testing::WriteFile(folder.Path() / "sub" / "a.jpg", FileKeptAt());
    testing::WriteFile(folder.Path() / "sub" / "summer_holiday.jpg", FileKeptAt());
    const std::string prefix = std::string("sub") + separator;
    const std::string mask = prefix + "*.JPG";
    const testing::ProgramRun run = testing::RunProgram(KAVREL_DOS_PROGRAM, {mask}, folder.Path());
    EXPECT_EQ(run.output, Lines(Batch(mask,
                                      {CleanedBlock(prefix + "A.JPG"),
                                       CleanedBlock(prefix + "SUMMER~1.JPG")},
                                      Summary(2, 2, 0, 2468))));
    EXPECT_EQ(testing::ListFolder(folder.Path() / "sub"),
              (std::vector<std::string>{"A.BAK", "SUMMER~1.BAK", "a.jpg", "summer_holiday.jpg"}));
  }
}

// The cleaned file gets the source's time at the 2-second resolution, in UTC: no date is
// lost where the DOS format would end, and no daylight-saving hour shifts it.
TEST_F(KavrelDosTest, DatesAreKeptWithoutALocalTimeRoundTrip) {
  const struct {
    const char* name;
    std::int64_t seconds;
  } rows[] = {
      {"a1975.jpg", 170812803},   // 1975-06-01 00:00:03 UTC, before 1980
      {"a2110.jpg", 4417977601},  // 2110-01-01 00:00:01 UTC, after 2107
      // 2023-10-29 01:30:01 UTC: 02:30:01 in Central Europe, in the hour the clocks go
      // back, which local time shows twice.
      {"autumn.jpg", 1698543001},
  };
  for (const auto& row : rows) {
    testing::WriteFile(folder_ / row.name, FileKeptAt());
    testing::SetModificationTime(folder_ / row.name, row.seconds, 999999999);
  }
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous)
                                                    : std::nullopt;
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  const testing::ProgramRun run = Run({"*.jpg"});
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  EXPECT_EQ(run.output, Lines(Batch("*.jpg",
                                    {CleanedBlock("A1975.JPG"), CleanedBlock("A2110.JPG"),
                                     CleanedBlock("AUTUMN.JPG")},
                                    Summary(3, 3, 0, 3 * 1234))));
  for (const auto& row : rows) {
    EXPECT_EQ(testing::ModificationTime(folder_ / row.name),
              (testing::Timestamp{row.seconds - 1, 0}))
        << row.name;
  }
}

}  // namespace
}  // namespace kavrel

// KAVREL as a user runs it: real files in a folder, the program's exact output (CR LF line
// ends included), the 8.3 names it shows and the host names it leaves on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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
    testing::ProgramRun run = testing::RunProgram(KAVREL_DOS_PROGRAM, arguments, folder_.Path());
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
                        {CleanedBlock("BE4C61~1.JPE", 3254), CleanedBlock("SUACE7~1.JPG", 1254),
                         CleanedBlock("SU7E99~1.JPG", 2254)},
                        Summary(3, 3, 0, 3234 + 1234 + 2234))));
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"BE4C61~1.BAK", "Beach day.jpeg", "SU7E99~1.BAK",
                                      "SUACE7~1.BAK", "summer_holiday.jpg", "summer_house.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "summer_holiday.jpg"),
            testing::ExpectedCleaned(holiday, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "summer_house.jpg"), testing::ExpectedCleaned(house, 2254));
  EXPECT_EQ(testing::ReadFile(folder_ / "Beach day.jpeg"), testing::ExpectedCleaned(beach, 3254));
  EXPECT_EQ(testing::ReadFile(folder_ / "SUACE7~1.BAK"), holiday);
  EXPECT_EQ(testing::ReadFile(folder_ / "SU7E99~1.BAK"), house);
  EXPECT_EQ(testing::ReadFile(folder_ / "BE4C61~1.BAK"), beach);

  // The next run shows the same aliases: the backups take no name away from the photos.
  EXPECT_EQ(Run({"*.jp*"}).output,
            Lines(Batch("*.jp*",
                        {AlreadyCleanBlock("BE4C61~1.JPE"), AlreadyCleanBlock("SUACE7~1.JPG"),
                         AlreadyCleanBlock("SU7E99~1.JPG")},
                        Summary(3, 0, 0, 0))));
}

// Photos come and go between runs: every file keeps its alias, so no photo's backup is ever
// taken for another's old backup. (Numbered from each run's listing, "Summer day 3.jpg"
// would take the alias and the backup of the removed "Summer day 2.jpg".)
TEST_F(KavrelDosTest, AliasesStayWhenPhotosComeAndGo) {
  const struct {
    const char* name;
    const char* alias;
    int keptAt;
  } photos[] = {
      {"Summer day 0.jpg", "SU46FB~1", 1254}, {"Summer day 1.jpg", "SUA246~1", 2254},
      {"Summer day 2.jpg", "SUD2CF~1", 3254}, {"Summer day 3.jpg", "SUAD55~1", 4254},
      {"Summer day 4.jpg", "SUDAC9~1", 5254},
  };
  std::map<std::string, Bytes> originals;
  for (const auto& photo : photos) originals[photo.name] = FileKeptAt(photo.keptAt);
  auto add = [&](int i) {
    testing::WriteFile(folder_ / photos[i].name, originals[photos[i].name]);
  };
  auto cleaned = [&](int i) {
    return CleanedBlock(std::string(photos[i].alias) + ".JPG", photos[i].keptAt);
  };
  auto clean = [&](int i) { return AlreadyCleanBlock(std::string(photos[i].alias) + ".JPG"); };
  add(1);
  add(2);
  add(3);
  EXPECT_EQ(Run({"*.jpg"}).output, Lines(Batch("*.jpg", {cleaned(1), cleaned(2), cleaned(3)},
                                               Summary(3, 3, 0, 2234 + 3234 + 4234))));

  // The user deletes one photo, keeping its backup, and adds two; the next run cleans only
  // the new ones.
  std::filesystem::remove(folder_ / photos[2].name);
  add(0);
  add(4);
  EXPECT_EQ(Run({"*.jpg"}).output,
            Lines(Batch("*.jpg", {cleaned(0), clean(1), clean(3), cleaned(4)},
                        Summary(4, 2, 0, 1234 + 5234))));
  for (const int i : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(photos[i].name);
    const std::string& original = photos[i].name;
    EXPECT_EQ(testing::ReadFile(folder_ / (std::string(photos[i].alias) + ".BAK")),
              originals[original])
        << "each backup holds its own photo's original";
    if (i != 2) {
      EXPECT_EQ(testing::ReadFile(folder_ / original),
                testing::ExpectedCleaned(originals[original], photos[i].keptAt));
    }
  }
  EXPECT_EQ(HostNames().size(), 9u) << "four photos, five backups";
}

// A run killed between its two renames leaves a photo's original under its backup name and
// its cleaned copy under its temporary name, with no file under its own name. The next run
// touches neither, though other names are cleaned beside them: long names with the same
// start, or the case twin the killed photo had, now shown under its plain name.
TEST_F(KavrelDosTest, AKillBetweenTheRenamesLeavesBothCopiesForTheNextRun) {
  const struct {
    const char* killed;  // the photo killed between its renames, and its alias
    const char* alias;
    std::vector<std::string> others;
    std::vector<std::string> shown;  // the others as the next run shows them
  } rows[] = {
      {"Summer day 2.jpg",
       "SUD2CF~1",
       {"Summer day 1.jpg", "Summer day 3.jpg", "Summer day 4.jpg"},
       {"SUA246~1.JPG", "SUAD55~1.JPG", "SUDAC9~1.JPG"}},
      {"PHOTO.JPG", "PHF4AE~1", {"photo.jpg"}, {"PHOTO.JPG"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.killed);
    testing::TempFolder folder;
    const Bytes original = FileKeptAt(3254);
    const Bytes cleanedCopy = testing::ExpectedCleaned(original, 3254);
    testing::WriteFile(folder / (std::string(row.alias) + ".BAK"), original);
    testing::WriteFile(folder / (std::string(row.alias) + ".TMP"), cleanedCopy);
    for (const std::string& other : row.others) testing::WriteFile(folder / other, FileKeptAt());

    std::vector<Transcript> blocks;
    for (const std::string& name : row.shown) blocks.push_back(CleanedBlock(name));
    const int count = static_cast<int>(row.shown.size());
    EXPECT_EQ(testing::RunProgram(KAVREL_DOS_PROGRAM, {"*.jpg"}, folder.Path()).output,
              Lines(Batch("*.jpg", blocks, Summary(count, count, 0, count * 1234))));
    EXPECT_EQ(testing::ReadFile(folder / (std::string(row.alias) + ".BAK")), original);
    EXPECT_EQ(testing::ReadFile(folder / (std::string(row.alias) + ".TMP")), cleanedCopy);
    EXPECT_EQ(testing::ListFolder(folder.Path()).size(), 2 + 2 * row.others.size());
  }
}

// Case twins are both shown under their aliases, so each has a backup name of its own.
TEST_F(KavrelDosTest, NamesThatDifferOnlyInCaseAreBothCleaned) {
  testing::WriteFile(folder_ / "PHOTO.JPG", FileKeptAt(1254));
  testing::WriteFile(folder_ / "photo.jpg", FileKeptAt(2254));
  const Bytes upper = testing::ReadFile(folder_ / "PHOTO.JPG");
  const Bytes lower = testing::ReadFile(folder_ / "photo.jpg");

  EXPECT_EQ(
      Run({"*.jpg"}).output,
      Lines(Batch("*.jpg", {CleanedBlock("PHF4AE~1.JPG", 1254), CleanedBlock("PH3F7F~1.JPG", 2254)},
                  Summary(2, 2, 0, 1234 + 2234))));
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"PH3F7F~1.BAK", "PHF4AE~1.BAK", "PHOTO.JPG", "photo.jpg"}));
  EXPECT_EQ(testing::ReadFile(folder_ / "PHOTO.JPG"), testing::ExpectedCleaned(upper, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpg"), testing::ExpectedCleaned(lower, 2254));
  EXPECT_EQ(testing::ReadFile(folder_ / "PHF4AE~1.BAK"), upper);
  EXPECT_EQ(testing::ReadFile(folder_ / "PH3F7F~1.BAK"), lower);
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

    const testing::ProgramRun run =
        testing::RunProgram(KAVREL_DOS_PROGRAM, {"*.jpg"}, folder.Path());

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
            Lines(Batch("\"q\".jpg", {CleanedBlock("Q634A~1.JPG")}, Summary(1, 1, 0, 1234))));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"\"q\".jpg", "Q634A~1.BAK", "b.jpg"}));
}

// A mask of 79 characters is searched whole; a longer one is refused, as a path DOS cannot
// take: cut to 79, it would match names that were never asked for.
TEST_F(KavrelDosTest, AMaskLongerThan79CharactersIsRefused) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  const std::string searched = std::string(75, '*') + ".JPG";
  ASSERT_EQ(searched.size(), 79u);
  EXPECT_EQ(Run({searched}).output,
            Lines(Batch(searched, {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))));
  for (const std::string& mask : {searched + "X.GIF", std::string(76, '*') + ".JPG"}) {
    EXPECT_EQ(
        Run({mask}).output,
        Lines(Concat(kBanner, {"Locating file(s) " + mask + "...Error #3: Path not found."})));
  }
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.BAK", "a.jpg"}));
}

TEST_F(KavrelDosTest, TheCommandTailHoldsAt127Characters) {
  testing::WriteFile(folder_ / "a.jpg", testing::CleanJpeg());
  // The mask is the first 127 characters of the line, shown whole, and too long to search.
  const std::string mask = std::string(75, '*') + ".JPG" + std::string(60, 'X');
  const std::string echoed = mask.substr(0, 127);
  EXPECT_EQ(
      Run({mask}).output,
      Lines(Concat(kBanner, {"Locating file(s) " + echoed + "...Error #3: Path not found."})));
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
  // Its DOS name is PH57C1~1.JPG, whose extension is .JPG: it is cleaned.
  testing::WriteFile(folder_ / "photo.tmp.jpg", FileKeptAt());
  testing::WriteFile(folder_ / "photo.jpg.bak", testing::CameraLikeJpeg());
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  EXPECT_EQ(Run({"*"}).output,
            Lines(Batch("*", {CleanedBlock("A.JPG"), CleanedBlock("PH57C1~1.JPG")},
                        Summary(5, 2, 0, 2468))));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.BAK"), original) << "the old backup made way";
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"PH57C1~1.BAK", "PHOTO.TMP", "a.BAK", "a.jpg",
                                                   "photo.jpg.bak", "photo.tmp.jpg"}));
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
    EXPECT_EQ(
        run.output,
        Lines(Batch(mask, {CleanedBlock(prefix + "A.JPG"), CleanedBlock(prefix + "SUACE7~1.JPG")},
                    Summary(2, 2, 0, 2468))));
    EXPECT_EQ(testing::ListFolder(folder.Path() / "sub"),
              (std::vector<std::string>{"A.BAK", "SUACE7~1.BAK", "a.jpg", "summer_holiday.jpg"}));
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
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;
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

// A.JPG and A.JPE share the backup name A.BAK: the one the first run leaves is left in every
// later run, whose cleaning would replace the other's only original.
TEST_F(KavrelDosTest, APhotoWhoseBackupNameIsAnothersIsLeftAloneEveryRun) {
  testing::WriteFile(folder_ / "a.jpe", FileKeptAt(1254));
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt(2254));
  const Bytes jpe = testing::ReadFile(folder_ / "a.jpe");
  const Bytes jpg = testing::ReadFile(folder_ / "a.jpg");
  Transcript refused = CleanedBlock("A.JPG", 2254);
  refused.back() = "Cleaning JPEG...Error #5: Access denied.";
  EXPECT_EQ(Run({"a.*"}).output,
            Lines(Batch("a.*", {CleanedBlock("A.JPE", 1254), refused}, Summary(2, 1, 1, 1234))));
  EXPECT_EQ(Run({"a.*"}).output,
            Lines(Batch("a.*", {AlreadyCleanBlock("A.JPE"), refused}, Summary(3, 0, 1, 0))));
  EXPECT_EQ(Run({"*.jpg"}).output, Lines(Batch("*.jpg", {refused}, Summary(1, 0, 1, 0))));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), jpe);
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), jpg);
}

}  // namespace
}  // namespace kavrel

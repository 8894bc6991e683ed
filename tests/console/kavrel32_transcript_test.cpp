// kavrel32 as a user runs it: real files in a folder, the program's exact output (CR LF line
// ends included) and what it leaves on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/console/program_runner.h"
#include "tests/console/transcript_blocks.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

#ifndef KAVREL32_PROGRAM
#error "KAVREL32_PROGRAM must name the program under test"
#endif

namespace kavrel {
namespace {

using testing::AlreadyCleanBlock;
using testing::Bytes;
using testing::CleanedBlock;
using testing::Concat;
using testing::JpegBuilder;
using testing::Lines;

// The full expected outputs all begin with these lines. The empty last entry is the blank line
// between the banner and what follows, so it must stay.
const std::vector<std::string> kBanner = {
    "KAVREL32 - Kavrel v1.9/W32Console",
    "Copyright (C) the Kavrel contributors. Free to use and to pass on.",
    "",
};

// Shown right after the banner, with no search line and no summary. The entries are compared word
// for word, so a change to the program's usage text has to be made here too.
const std::vector<std::string> kUsage = {
    "USAGE: KAVREL32.EXE <filespec>",
    "",
    "<filespec> can be single file (e.g. test.jpg) or file mask (e.g *.jpg)",
    "",
};

// The folder separator the program under test understands.
std::string Separator() {
  // Unset and empty both fall back to "/". The value goes into the masks as well as the expected
  // output, so a wrong setting makes the folder tests fail.
  const char* separator = std::getenv("KAVREL_TEST_SEPARATOR");
  return (separator && *separator) ? separator : "/";
}

// Google Test builds a new fixture object for each test, so files pass from one run to the next
// only inside a single test. Several tests build on that by calling Run more than once.
class Kavrel32Test : public ::testing::Test {
 protected:
  // Hands folder_ to the runner along with the arguments, so the tests can pass relative masks
  // such as "*.jpg" and expect the same relative names back in the output.
  testing::ProgramRun Run(const std::vector<std::string>& arguments) {
    testing::ProgramRun run =
        testing::RunProgram(testing::ProgramUnderTest(KAVREL32_PROGRAM), arguments, folder_.Path());
    // Failed searches and files that cannot be cleaned end with 0 too, so only the output tells
    // success from failure. EXPECT rather than ASSERT, because a fatal assertion cannot be used in
    // a function that returns a value.
    EXPECT_EQ(run.exitCode, 0) << "the exit code is 0 on every path";
    return run;
  }

  testing::TempFolder folder_;
};

// One file to clean and one already clean in a single run: the output, the cleaned bytes, the
// backup and the folder's final contents are all checked.
TEST_F(Kavrel32Test, ExampleRun) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt(1254));
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  // Read before the run, because afterwards a.jpg holds the cleaned copy and these bytes are
  // expected under a.BAK.
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  const testing::ProgramRun run = Run({"*.jpg"});

  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) *.jpg...OK"});
  expected = Concat(expected, CleanedBlock("a.jpg", 1254));
  expected = Concat(expected, AlreadyCleanBlock("b.jpg"));
  // Both files count as processed, but only a.jpg adds to the total. Its image data is found at
  // 1254 and the total is 1234, so the cleaned file is 20 bytes longer than the part kept from the
  // source.
  expected = Concat(expected, {"", "Processed 2 file(s), 1 of them cleaned, 0 error(s).",
                               "Cleaned total of 1234 byte(s)."});
  EXPECT_EQ(run.output, Lines(expected));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), testing::ExpectedCleaned(original, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.BAK"), original);
  // No temporary file remains, and b.jpg has no backup because a clean file is not rewritten. The
  // names are listed in byte order, capitals before small letters, hence a.BAK ahead of a.jpg.
  EXPECT_EQ(testing::ListFolder(folder_.Path()),
            (std::vector<std::string>{"a.BAK", "a.jpg", "b.jpg"}));
}

// The program has to recognise its own result as clean, or each run would rewrite the file and
// replace the backup of the real original. The a.BAK left by the first run does not match *.jpg,
// so one file is counted.
TEST_F(Kavrel32Test, SecondRunFindsEverythingClean) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt(1254));
  Run({"*.jpg"});
  const testing::ProgramRun run = Run({"*.jpg"});
  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) *.jpg...OK"});
  expected = Concat(expected, AlreadyCleanBlock("a.jpg"));
  expected = Concat(expected, {"", "Processed 1 file(s), 0 of them cleaned, 0 error(s).",
                               "Cleaned total of 0 byte(s)."});
  EXPECT_EQ(run.output, Lines(expected));
}

TEST_F(Kavrel32Test, UsageWithoutParameterOrWithAHelpSwitch) {
  const std::string usage = Lines(Concat(kBanner, kUsage));
  EXPECT_EQ(Run({}).output, usage);
  EXPECT_EQ(Run({""}).output, usage) << "an empty parameter counts as none";
  // None of these spellings may reach the search: the output has no "Locating" line.
  for (const char* help : {"/?", "?", "-?", "/h", "-h"}) {
    EXPECT_EQ(Run({help}).output, usage) << help;
  }
}

// The help letters are matched by case, so -H is searched for like a file name. The folder is
// empty, which gives error 2.
TEST_F(Kavrel32Test, UpperCaseHelpLettersAreMasks) {
  EXPECT_EQ(Run({"-H"}).output,
            Lines(Concat(kBanner, {"Locating file(s) -H...Error #2: File not found."})));
}

TEST_F(Kavrel32Test, OnlyTheFirstParameterCounts) {
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) b.jpg...OK"});
  expected = Concat(expected, AlreadyCleanBlock("b.jpg"));
  expected = Concat(expected, {"", "Processed 1 file(s), 0 of them cleaned, 0 error(s).",
                               "Cleaned total of 0 byte(s)."});
  // A help switch after the mask is ignored. The same expected text serves the next run because a
  // clean b.jpg is left as it was.
  EXPECT_EQ(Run({"b.jpg", "/?"}).output, Lines(expected));
  EXPECT_EQ(Run({"", "b.jpg"}).output, Lines(expected)) << "leading empty parameters skipped";
}

// A search that finds no file ends the output with the "Locating" line: there are no file blocks
// and no summary.
TEST_F(Kavrel32Test, FailedSearches) {
  testing::WriteFile(folder_ / "photo.jpg", testing::CleanJpeg());
  // Windows gives it a short name ending in .JPE, which its own search also matches.
  testing::WriteFile(folder_ / "photo.jpeg", testing::CleanJpeg());
  std::filesystem::create_directory(folder_ / "album.jpg");
  std::filesystem::create_directory(folder_ / "pics");
  // The folder "missing" is never created. That makes the path itself the failure, which is
  // reported with another number and text than a mask without matches.
  const std::string missing = "missing" + Separator() + "*.jpg";
  struct Row {
    std::string mask;
    std::string line;
  };
  // Error 2 means that nothing matched. Error 18 has the same text but means that something
  // matched and was only a folder, as with pics, so the number is what tells the two apart.
  const Row rows[] = {
      {"*.gif", "Locating file(s) *.gif...Error #2: File not found."},
      {"*.jpe", "Locating file(s) *.jpe...Error #2: File not found."},
      {"pics", "Locating file(s) pics...Error #18: File not found."},
      {missing, "Locating file(s) " + missing + "...Error #3: Path not found."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Run({row.mask}).output, Lines(Concat(kBanner, {row.line}))) << row.mask;
  }
}

// Each bad file fails at a different stage, and the run still goes on to the next one. The files
// are expected in name order.
TEST_F(Kavrel32Test, ErrorsAreReportedAndCounted) {
  testing::WriteFile(folder_ / "a.jpg", testing::CleanJpeg());
  testing::WriteFile(folder_ / "b.jpg", testing::CleanJpeg());
  // The bytes come from CleanJpeg, as for a.jpg, so the error on opening can only be due to the
  // read-only mark. Even a file that needs no cleaning fails this way.
  testing::MakeReadOnly(folder_ / "b.jpg");
  testing::WriteFile(folder_ / "c.jpg", Bytes{'G', 'I', 'F'});
  testing::WriteFile(folder_ / "d.jpg", JpegBuilder().StartOfImage().App0Jfif().Get());
  testing::WriteFile(folder_ / "e.jpg", JpegBuilder().StartOfImage().Segment(0xE1, 10).Get());

  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) *.jpg...OK"});
  expected = Concat(expected, AlreadyCleanBlock("a.jpg"));
  // A block stops at the stage that failed: b.jpg at opening, c.jpg and e.jpg at the header, d.jpg
  // after a good header because no image data follows. With the clean a.jpg that makes 5 processed
  // and 4 errors.
  expected = Concat(expected, {"", "Opening file b.jpg...Error #5: Access denied.",         //
                               "", "Opening file c.jpg...OK", "Checking header...Unknown",  //
                               "", "Opening file d.jpg...OK", "Checking header...JFIF v1.1",
                               "Searching for JPEG data...Error in file",                     //
                               "", "Opening file e.jpg...OK", "Checking header...Not found",  //
                               "", "Processed 5 file(s), 0 of them cleaned, 4 error(s).",
                               "Cleaned total of 0 byte(s)."});
  EXPECT_EQ(Run({"*.jpg"}).output, Lines(expected));
}

TEST_F(Kavrel32Test, OwnTemporaryAndBackupNamesArePassedOverButCounted) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt(1254));
  testing::WriteFile(folder_ / "a.BAK", Bytes{1, 2});
  testing::WriteFile(folder_ / "PHOTO.TMP", testing::CameraLikeJpeg());
  // Only the last extension decides: this name contains .tmp but ends in .jpg, so the file is
  // cleaned like any other.
  testing::WriteFile(folder_ / "photo.tmp.jpg", testing::FileKeptAt(1254));
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) *...OK"});
  expected = Concat(expected, CleanedBlock("a.jpg", 1254));
  expected = Concat(expected, CleanedBlock("photo.tmp.jpg", 1254));
  // The mask matches four files, but a.BAK and PHOTO.TMP get no block and are neither cleaned nor
  // errors. The total is 2 x 1234 = 2468.
  expected = Concat(expected, {"", "Processed 4 file(s), 2 of them cleaned, 0 error(s).",
                               "Cleaned total of 2468 byte(s)."});
  EXPECT_EQ(Run({"*"}).output, Lines(expected));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.BAK"), original) << "the old backup made way";
}

TEST_F(Kavrel32Test, MatchesInAFolderAreOpenedThroughIt) {
  // The host's folder separator, and on Windows '/' as well.
  std::vector<std::string> separators = {Separator()};
  if (Separator() != "/") separators.push_back("/");
  for (std::size_t i = 0; i < separators.size(); ++i) {
    const std::string& separator = separators[i];
    // A folder of its own for each separator (sub1, sub2), since a second run over the same file
    // would find it already clean.
    const std::string sub = "sub" + std::to_string(i + 1);
    std::filesystem::create_directory(folder_ / sub);
    testing::WriteFile(folder_ / (sub + "/a.jpg"), testing::FileKeptAt(1254));
    // The mask's extension is in capitals while the file's is not, so the match must ignore case.
    // The output shows the name as it is on disk, behind the folder and separator as typed in the
    // mask.
    const std::string mask = sub + separator + "*.JPG";
    std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) " + mask + "...OK"});
    expected = Concat(expected, CleanedBlock(sub + separator + "a.jpg", 1254));
    expected = Concat(expected, {"", "Processed 1 file(s), 1 of them cleaned, 0 error(s).",
                                 "Cleaned total of 1234 byte(s)."});
    EXPECT_EQ(Run({mask}).output, Lines(expected)) << mask;
    EXPECT_EQ(testing::ListFolder(folder_ / sub), (std::vector<std::string>{"a.BAK", "a.jpg"}));
  }
}

// The cleaned copy gets the source's time rounded down to an even second, the step in which DOS
// file times count, while the backup keeps the exact time.
TEST_F(Kavrel32Test, CleanedFilesKeepTheSourcesDateToTheEvenSecond) {
  struct Row {
    const char* name;
    std::int64_t seconds;  // since 1970, UTC
    std::int32_t nanoseconds;
  };
  const Row rows[] = {
      {"a.jpg", 1'592'215'203, 700'000'000},  // 2020-06-15 10:00:03.7
      {"b.jpg", 162'993'601, 0},              // 1975-03-02 12:00:01, before the DOS dates
      {"c.jpg", 2'212'056'000, 0},            // 2040-02-05 12:00:00, past 32-bit seconds
  };
  for (const Row& row : rows) {
    testing::WriteFile(folder_ / row.name, testing::FileKeptAt(1254));
    // Set after the file is written, because writing would move the time to now.
    testing::SetModificationTime(folder_ / row.name, row.seconds, row.nanoseconds);
  }
  Run({"*.jpg"});
  for (const Row& row : rows) {
    const std::string backup = std::string(row.name, 1) + ".BAK";
    // For a.jpg, 1592215203.7 becomes 1592215202: the fraction goes, then the odd second. c.jpg
    // has an even second already and keeps it. The times are all after 1970, so the remainder is 0
    // or 1 and never negative.
    EXPECT_EQ(testing::ModificationTime(folder_ / row.name),
              (testing::Timestamp{row.seconds - row.seconds % 2, 0}))
        << row.name;
    EXPECT_EQ(testing::ModificationTime(folder_ / backup),
              (testing::Timestamp{row.seconds, row.nanoseconds}))
        << backup << " is the source itself, renamed";
  }
}

TEST_F(Kavrel32Test, StaleTemporaryFilesAreEmptiedFirstUnlessReadOnly) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt(1254));
  // If the old content were not emptied, its tail would stay behind the shorter cleaned copy and
  // the comparison of a.jpg below would fail.
  testing::WriteFile(folder_ / "a.TMP", Bytes(5000, 0xAA));  // longer than the cleaned copy
  testing::WriteFile(folder_ / "b.jpg", testing::FileKeptAt(1254));
  testing::WriteFile(folder_ / "b.TMP", Bytes{7});
  testing::MakeReadOnly(folder_ / "b.TMP");
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) *.jpg...OK"});
  expected = Concat(expected, CleanedBlock("a.jpg", 1254));
  // The read-only b.TMP matters only once cleaning starts, so the opening, header and search lines
  // still report success. Only a.jpg adds to the total.
  expected = Concat(expected, {"", "Opening file b.jpg...OK", "Checking header...JFIF v1.1",
                               "Searching for JPEG data...Found at 1254",
                               "Cleaning JPEG...Error #5: Access denied.",  //
                               "", "Processed 2 file(s), 1 of them cleaned, 1 error(s).",
                               "Cleaned total of 1234 byte(s)."});
  EXPECT_EQ(Run({"*.jpg"}).output, Lines(expected));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), testing::ExpectedCleaned(original, 1254));
  // The bytes read from a.jpg serve for b.jpg too, since both were written from FileKeptAt(1254).
  EXPECT_EQ(testing::ReadFile(folder_ / "b.jpg"), original);
  EXPECT_EQ(testing::ReadFile(folder_ / "b.TMP"), (Bytes{7}));
  EXPECT_EQ(testing::ListFolder(folder_.Path()),
            (std::vector<std::string>{"a.BAK", "a.jpg", "b.TMP", "b.jpg"}));
}

TEST_F(Kavrel32Test, AReadOnlyOldBackupStaysAndTheFileIsLeftAlone) {
  testing::WriteFile(folder_ / "a.jpg", testing::FileKeptAt(1254));
  testing::WriteFile(folder_ / "a.BAK", Bytes{1, 2});
  testing::MakeReadOnly(folder_ / "a.BAK");
  const Bytes original = testing::ReadFile(folder_ / "a.jpg");

  // The source cannot take the backup's name, which a rename never takes over.
  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) a.jpg...OK"});
  // The error comes at the cleaning step, and the file adds nothing to the cleaned count or the
  // total. 183 is the Windows code for a name that already exists, shown here with the text
  // "Unknown Error."
  expected = Concat(expected, {"", "Opening file a.jpg...OK", "Checking header...JFIF v1.1",
                               "Searching for JPEG data...Found at 1254",
                               "Cleaning JPEG...Error #183: Unknown Error.",  //
                               "", "Processed 1 file(s), 0 of them cleaned, 1 error(s).",
                               "Cleaned total of 0 byte(s)."});
  EXPECT_EQ(Run({"a.jpg"}).output, Lines(expected));
  EXPECT_EQ(testing::ReadFile(folder_ / "a.jpg"), original);
  EXPECT_EQ(testing::ReadFile(folder_ / "a.BAK"), (Bytes{1, 2}));
  // No a.TMP is left either: a cleaning that fails at the backup must not leave its temporary copy
  // behind.
  EXPECT_EQ(testing::ListFolder(folder_.Path()), (std::vector<std::string>{"a.BAK", "a.jpg"}));
}

// photo.jpg and photo.jpeg share the backup name photo.BAK. The first run cleans one and
// leaves the other; so does every later run, which would otherwise replace the first's only
// original. Nor does a backup beside a temporary copy (a cleaning stopped between its two
// renames, the photo under these two names only) make way for the photo whose names they are.
TEST_F(Kavrel32Test, APhotoWhoseBackupNameIsAnothersIsLeftAloneEveryRun) {
  testing::WriteFile(folder_ / "photo.jpg", testing::FileKeptAt(1254));
  // The offset differs from photo.jpg's, and so does a byte near the end, so the checks on
  // photo.BAK can tell whose original it holds.
  Bytes otherImage = testing::FileKeptAt(2254);
  otherImage[otherImage.size() - 4] ^= 0x55;  // its scan data ends otherwise
  testing::WriteFile(folder_ / "photo.jpeg", otherImage);
  const Bytes jpg = testing::ReadFile(folder_ / "photo.jpg");
  const Bytes jpeg = testing::ReadFile(folder_ / "photo.jpeg");

  // The same block is expected in three runs, because photo.jpg stays uncleaned and is refused
  // again each time.
  const std::vector<std::string> refused = {
      "", "Opening file photo.jpg...OK", "Checking header...JFIF v1.1",
      "Searching for JPEG data...Found at 1254", "Cleaning JPEG...Error #183: Unknown Error."};
  std::vector<std::string> expected = Concat(kBanner, {"Locating file(s) photo*...OK"});
  // photo.jpeg comes before photo.jpg in name order, so it is cleaned first and takes photo.BAK.
  // Its total is 2254 - 20 = 2234.
  expected = Concat(expected, CleanedBlock("photo.jpeg", 2254));
  expected = Concat(expected, refused);
  expected = Concat(expected, {"", "Processed 2 file(s), 1 of them cleaned, 1 error(s).",
                               "Cleaned total of 2234 byte(s)."});
  EXPECT_EQ(Run({"photo*"}).output, Lines(expected));

  for (const std::string mask : {"photo*", "photo.jpg"}) {
    SCOPED_TRACE(mask);
    expected = Concat(kBanner, {"Locating file(s) " + mask + "...OK"});
    if (mask == "photo*") expected = Concat(expected, AlreadyCleanBlock("photo.jpeg"));
    expected = Concat(expected, refused);
    // From the second run on, photo* also matches photo.BAK, which is passed over without a block
    // but counted, hence 3.
    expected = Concat(expected, {"",
                                 "Processed " + std::string(mask == "photo*" ? "3" : "1") +
                                     " file(s), 0 of them cleaned, 1 error(s).",
                                 "Cleaned total of 0 byte(s)."});
    EXPECT_EQ(Run({mask}).output, Lines(expected));
    // Checked after each mask: the backup must still be the original of photo.jpeg, the only copy
    // of it left, and the unchanged folder is what the next mask starts from.
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), jpeg);
    EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpg"), jpg);
    EXPECT_EQ(testing::ListFolder(folder_.Path()),
              (std::vector<std::string>{"photo.BAK", "photo.jpeg", "photo.jpg"}));
  }

  // The state a stop between the two renames of photo.jpg leaves.
  std::filesystem::rename(folder_ / "photo.jpg", folder_ / "photo.BAK");
  testing::WriteFile(folder_ / "photo.TMP", testing::ExpectedCleaned(jpg, 1254));
  // Put back uncleaned. The cleaned photo.jpeg from the first run would be reported as clean and
  // never try for the backup name.
  testing::WriteFile(folder_ / "photo.jpeg", jpeg);
  const std::string output = Run({"photo.jpeg"}).output;
  // Only the summary is compared here, so the test does not fix which error line the refusal
  // prints.
  EXPECT_NE(output.find("Processed 1 file(s), 0 of them cleaned, 1 error(s)."), std::string::npos)
      << output;
  // photo.BAK and photo.TMP are now all that is left of photo.jpg. Cleaning photo.jpeg would need
  // both names, so both must come through the run unchanged.
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.BAK"), jpg);
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.TMP"), testing::ExpectedCleaned(jpg, 1254));
  EXPECT_EQ(testing::ReadFile(folder_ / "photo.jpeg"), jpeg);
}

}  // namespace
}  // namespace kavrel

// Finishing a cleaning an earlier run left between its two renames, over file services in
// memory: only a pair that is one cleaning's, under names that cannot be another file's, is
// finished, and nothing else in the folder changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/unfinished_swap.h"
#include "platform/memory/memory_file_services.h"
#include "tests/console/transcript_blocks.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/recording_reporter.h"

namespace kavrel {
namespace {

using testing::Bytes;

// FileKeptAt and ExpectedCleaned must be given the same offset: one builds the photo with it, the
// other works out the cleaned image from it.
constexpr int kKeptAt = 1254;

// The byte at 100 lies in the part that cleaning removes, so photos with different numbers differ
// as originals but share one cleaned image. Only the low 8 bits of the number count.
Bytes Photo(int number) {
  Bytes photo = testing::FileKeptAt(kKeptAt);
  photo[100] = static_cast<std::uint8_t>(number);
  return photo;
}

Bytes Cleaned(const Bytes& photo) { return testing::ExpectedCleaned(photo, kKeptAt); }

class UnfinishedSwapTest : public ::testing::Test {
 protected:
  void SetUp() override { files_.AddFolder("C:"); }

  // The reporter is new for each call, so the text holds that call's messages alone, while files_
  // carries over. A second call therefore acts like a later run over the same folder.
  std::string Finish(const std::string& mask) {
    testing::RecordingReporter out;
    FinishUnfinishedSwaps(mask, files_, out);
    return out.Text();
  }
  // A missing file reads as empty, which fails a comparison with a photo instead of stopping the
  // test.
  Bytes Contents(const std::string& path) const { return files_.Contents(path).value_or(Bytes{}); }

  MemoryFileServices files_;
};

TEST_F(UnfinishedSwapTest, TheCleanedCopyTakesTheSourcesNameAndTheBackupStays) {
  const Bytes photo = Photo(1);
  files_.AddFile("C:/A.BAK", photo);
  files_.AddFile("C:/A.TMP", Cleaned(photo));
  // A photo with neither backup nor copy beside it, which must come through untouched and
  // unreported.
  files_.AddFile("C:/B.JPG", Photo(2));
  EXPECT_EQ(Finish("C:/*.JPG"), "Finishing the cleaning of A.JPG...OK\r\n");
  EXPECT_EQ(files_.Names("C:"), (std::vector<std::string>{"A.BAK", "A.JPG", "B.JPG"}));
  EXPECT_EQ(Contents("C:/A.JPG"), Cleaned(photo));
  EXPECT_EQ(Contents("C:/A.BAK"), photo);
  // The first call renamed A.TMP away, so A.BAK alone no longer makes a pair.
  EXPECT_EQ(Finish("C:/*.JPG"), "") << "nothing is left to finish";
}

TEST_F(UnfinishedSwapTest, EveryUnfinishedPairOfTheMaskIsFinished) {
  for (int i = 0; i < 3; ++i) {
    const std::string stem = "C:/P" + std::to_string(i);
    files_.AddFile(stem + ".BAK", Photo(i));
    files_.AddFile(stem + ".TMP", Cleaned(Photo(i)));
  }
  // The source's extension comes from the mask, as neither file of a pair records it: P0.BAK and
  // P0.TMP become P0.JPE here.
  const std::string text = Finish("C:/P*.JPE");
  EXPECT_EQ(text,
            "Finishing the cleaning of P0.JPE...OK\r\nFinishing the cleaning of P1.JPE...OK\r\n"
            "Finishing the cleaning of P2.JPE...OK\r\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Contents("C:/P" + std::to_string(i) + ".JPE"), Cleaned(Photo(i))) << i;
  }
}

// Each row leaves the folder exactly as it was.
TEST_F(UnfinishedSwapTest, APairThatCouldBeAnotherFilesIsLeftAlone) {
  struct Row {
    const char* what;
    const char* mask;
    const char* stem;
    Bytes copy;          // what stands under the temporary name
    const char* source;  // a file already under the source's name, or nullptr
  };
  const Bytes photo = Photo(3);
  Bytes cut = Cleaned(photo);
  cut.pop_back();
  Bytes longer = Cleaned(photo);
  longer.push_back(0);
  Bytes changed = Cleaned(photo);
  // One flipped bit in the middle leaves the length as it was, so comparing sizes would not tell
  // this copy from the right one.
  changed[changed.size() / 2] ^= 1;
  Bytes changedHeader = Cleaned(photo);
  // Again the same length, but the difference lies near the start, where a comparison of the later
  // data alone would miss it.
  changedHeader[10] ^= 1;
  // Each row departs in one point from a pair that would be finished: A.BAK, its exact cleaned
  // copy as A.TMP, no A.JPG, and the mask *.JPG. With *.BAK, the source's name would be A.BAK, the
  // backup itself.
  const Row rows[] = {
      {"a copy without its end", "C:/*.JPG", "C:/A", cut, nullptr},
      {"a copy with more", "C:/*.JPG", "C:/A", longer, nullptr},
      {"a copy with other data", "C:/*.JPG", "C:/A", changed, nullptr},
      {"a copy with another header", "C:/*.JPG", "C:/A", changedHeader, nullptr},
      {"the original under both names", "C:/*.JPG", "C:/A", photo, nullptr},
      {"the source's name taken", "C:/*.JPG", "C:/A", Cleaned(photo), "C:/A.JPG"},
      {"a made-up name", "C:/*.JPG", "C:/SUMMER~1", Cleaned(photo), nullptr},
      {"an extension the mask does not spell out", "C:/*.*", "C:/A", Cleaned(photo), nullptr},
      {"a wildcard in the extension", "C:/A.J?G", "C:/A", Cleaned(photo), nullptr},
      {"no extension in the mask", "C:/A", "C:/A", Cleaned(photo), nullptr},
      {"the backup's own extension", "C:/*.BAK", "C:/A", Cleaned(photo), nullptr},
  };
  for (const Row& row : rows) {
    // Each row gets file services of its own instead of the fixture's files_, so no row sees what
    // another left.
    MemoryFileServices files;
    files.AddFolder("C:");
    files.AddFile(std::string(row.stem) + ".BAK", photo);
    files.AddFile(std::string(row.stem) + ".TMP", row.copy);
    if (row.source != nullptr) files.AddFile(row.source, Photo(4));
    const std::vector<std::string> before = files.Names("C:");
    testing::RecordingReporter out;
    FinishUnfinishedSwaps(row.mask, files, out);
    EXPECT_EQ(out.Text(), "") << row.what;
    EXPECT_EQ(files.Names("C:"), before) << row.what;
    // Contents gives an optional, compared here as it is, so a missing file counts as a mismatch
    // and not as an empty one.
    EXPECT_EQ(files.Contents(std::string(row.stem) + ".TMP"), row.copy) << row.what;
    EXPECT_EQ(files.Contents(std::string(row.stem) + ".BAK"), photo) << row.what;
  }
}

TEST_F(UnfinishedSwapTest, ABackupThatIsNoCleanableJpegIsLeftAlone) {
  // Three bytes that do not start as a JPEG must. The copy equals the backup, yet no cleaned image
  // can be worked out from such a backup to compare the copy with.
  files_.AddFile("C:/A.BAK", Bytes{1, 2, 3});
  files_.AddFile("C:/A.TMP", Bytes{1, 2, 3});
  EXPECT_EQ(Finish("C:/*.JPG"), "");
  EXPECT_EQ(files_.Names("C:"), (std::vector<std::string>{"A.BAK", "A.TMP"}));
}

}  // namespace
}  // namespace kavrel

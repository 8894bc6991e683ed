// Counting the list's files and bytes on real files, and the work summary's texts.
#include "gui/main_window/work_count.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/designed/path_split.h"
#include "gui/host_services.h"
#include "platform/fault/fault_injecting_file_services.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Checks the entry and byte totals of CountWork against files of known size in a temporary folder,
// and the texts built from such totals. File() writes a file and returns its path, and the tests
// pass lists of such paths together with a file service. Most use the host's own service; two wrap
// it, once to record the folder searches and once to make one of them fail.
class WorkCountTest : public ::testing::Test {
 protected:
  // Only the size matters, the content is filler. A name with a folder in it needs that folder to
  // be created first.
  std::string File(const std::string& name, std::size_t size) {
    testing::WriteFile(folder_ / name, std::vector<std::uint8_t>(size, 0x55));
    return folder_ / name;
  }

  TempFolder folder_;
  HostFileServices files_;
};

TEST_F(WorkCountTest, CountsEveryEntryAndTheBytesOfThoseThatExist) {
  const std::string small = File("small.jpg", 1000);
  const std::string large = File("large.jpg", 2500);
  const std::string empty = File("empty.jpg", 0);
  // The folder bears a picture's name, so its size of 0 cannot come from judging the name.
  fs::create_directory(folder_.Path() / "album.jpg");
  const std::string folder = folder_ / "album.jpg";
  const std::string missing = folder_ / "gone.jpg";

  const struct {
    std::vector<std::string> paths;
    WorkCount expected;
    const char* why;
  } rows[] = {
      {{}, {0, 0}, "an empty list"},
      {{small, large}, {2, 3500}, "two files"},
      {{small, small}, {2, 2000}, "the same file twice counts twice"},
      {{small, missing}, {2, 1000}, "a missing file counts in N, not in B"},
      {{empty}, {1, 0}, "a zero-byte file"},
      {{folder, large}, {2, 2500}, "a folder has size 0"},
  };
  for (const auto& row : rows) {
    const WorkCount count = CountWork(files_, row.paths);
    EXPECT_EQ(count.files, row.expected.files) << row.why;
    EXPECT_EQ(count.bytes, row.expected.bytes) << row.why;
  }
}

#ifdef _WIN32
// The patterns with ? and * count 0 bytes although ab.jpg would match them. In the last row both
// spellings of a.jpg count and the missing file adds nothing: 7 + 7 + 0 = 14.
TEST_F(WorkCountTest, AnEntryCountsOnlyItselfNotWhatItsNameWouldMatchAndIgnoresCase) {
  // Windows names hold no wildcards and ignore case: a.jpg and A.JPG are one file.
  File("ab.jpg", 99);
  const std::string lower = File("a.jpg", 7);
  const struct {
    std::vector<std::string> paths;
    std::int64_t bytes;
  } rows[] = {
      {{lower}, 7},
      {{folder_ / "A.JPG"}, 7},
      {{folder_ / "AB.jpg"}, 99},
      {{folder_ / "a?.jpg"}, 0},
      {{folder_ / "a*.jpg"}, 0},
      {{folder_.Path().string() + "\\"}, 0},
      {{lower, folder_ / "A.jpg", folder_ / "missing/x.jpg"}, 14},
  };
  for (const auto& row : rows) {
    // The first path labels a failing row, so a row needs at least one path.
    EXPECT_EQ(CountWork(files_, row.paths).bytes, row.bytes) << row.paths.front();
  }
}
#else
TEST_F(WorkCountTest, AnEntryCountsOnlyItselfNotWhatItsNameWouldMatch) {
  // On POSIX a name may hold wildcard characters, and names differ by case.
  const std::string wild = File("a?.jpg", 10);
  File("ab.jpg", 99);
  const std::string upper = File("A.JPG", 5);
  const std::string lower = File("a.jpg", 7);
  const struct {
    std::vector<std::string> paths;
    std::int64_t bytes;
  } rows[] = {
      {{wild}, 10},
      {{lower}, 7},
      {{upper}, 5},
      {{folder_ / "a*.jpg"}, 0},
      {{folder_ / "AB.jpg"}, 0},
      {{folder_.Path().string() + "/"}, 0},
      {{wild, lower, upper, folder_ / "missing/x.jpg"}, 22},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CountWork(files_, row.paths).bytes, row.bytes) << row.paths.front();
  }
}
#endif

TEST_F(WorkCountTest, EachFolderIsSearchedOncePerCount) {
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) paths.push_back(File("photo" + std::to_string(i) + ".jpg", 3));
  fs::create_directory(folder_.Path() / "sub");
  paths.push_back(File("sub/inner.jpg", 4));
  FaultInjectingFileServices watched(files_);
  const WorkCount count = CountWork(watched, paths);
  // 50 files of 3 bytes and one of 4 give 150 + 4.
  EXPECT_EQ(count.bytes, 154);
  int searches = 0;
  for (const OperationRecord& call : watched.Calls()) {
    if (call.operation == FileOperation::kFindFirst) ++searches;
  }
  // The 51 paths lie in two folders, and each folder is searched once, however many of its files
  // are listed.
  EXPECT_EQ(searches, 2);
}

TEST_F(WorkCountTest, AFolderThatCannotBeListedAddsNothing) {
  const std::string kept = File("kept.jpg", 8);
  fs::create_directory(folder_.Path() / "locked");
  const std::string locked = File("locked/x.jpg", 9);
  FaultInjectingFileServices failing(files_);
  // The fault is tied to the search pattern of the locked folder, so the search that finds
  // kept.jpg still succeeds. The unreachable file stays in the number of files, and its 9 bytes
  // are left out.
  failing.FailOperation(FileOperation::kFindFirst, std::string("locked") + kHostSeparator + "*.*",
                        io::kAccessDenied);
  const std::vector<std::string> paths{locked, kept};
  const WorkCount count = CountWork(failing, paths);
  EXPECT_EQ(count.files, 2);
  EXPECT_EQ(count.bytes, 8);
}

TEST_F(WorkCountTest, TotalsBeyondTwoGibibytesAreCountedWhole) {
  const std::string big = folder_ / "big.jpg";
  testing::WriteFile(big, {});
  // Growing the file this way sets its size without writing 3 GiB of data.
  fs::resize_file(big, 3'221'225'472);  // 3 GiB, sparse
  // Listing the file twice doubles the total to 6,442,450,944, which is beyond the unsigned 32-bit
  // limit of 4,294,967,295 too, so a sum kept in 32 bits would come out wrong.
  const std::vector<std::string> paths{big, big};
  const WorkCount count = CountWork(files_, paths);
  EXPECT_EQ(count.bytes, 6'442'450'944);
  EXPECT_EQ(WorkSummary(count), "2 files to process (6442450944 bytes)");
}

TEST(WorkSummary, Texts) {
  EXPECT_EQ(WorkSummary({}), "0 files to process (0 bytes)");
  EXPECT_EQ(WorkSummary({2, 3500}), "2 files to process (3500 bytes)");
  // The wording does not change for a single file: it still says "files".
  EXPECT_EQ(WorkSummary({1, 0}), "1 files to process (0 bytes)");
  // While the count is still running only the number of entries is given, and "counting" takes the
  // place of the bytes.
  EXPECT_EQ(CountingSummary(0), "0 files to process (counting)");
  EXPECT_EQ(CountingSummary(12), "12 files to process (counting)");
}

}  // namespace
}  // namespace kavrel

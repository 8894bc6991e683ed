// kavrel32.exe under Wine where the world is hostile: a drive-relative mask, a full disk,
// stale temporary files with attributes or planted as links, closed standard descriptors.
// Every case checks what is left on disk: no photo lost, damaged or cleaned that was not
// named.
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/jpeg_builder.h"
#include "tests/win32/wine_test_fixture.h"

namespace kavrel::testing {
namespace {

constexpr unsigned kReadOnly = 0x1;
constexpr unsigned kHidden = 0x2;
constexpr unsigned kSystem = 0x4;

class WineFilesTest : public WineTest {
 protected:
  // The attribute bits of a file as Windows sees them.
  unsigned Attributes(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::stoul(Probe({"attributes", WindowsPath(path)}), nullptr, 16));
  }
};

TEST_F(WineFilesTest, ADriveRelativeMaskCleansTheFilesOnThatDrive) {
  // The current folder holds a photo of the same name as the one on P:.
  std::filesystem::create_directory(folder_ / "p");
  std::filesystem::create_directory(folder_ / "here");
  const Bytes onP = FileKeptAt(1254);
  const Bytes here = FileKeptAt(1300);
  WriteFile(folder_ / "p/a.jpg", onP);
  WriteFile(folder_ / "here/a.jpg", here);
  const MappedDrive drive('p', folder_ / "p");

  const ChildEnd run = Kavrel32({"P:*.jpg"}, {}, folder_ / "here");

  EXPECT_EQ(run.output, Lines(Kavrel32Transcript(
                            "P:*.jpg", Concat(CleanedBlock("P:a.jpg"), Summary(1, 1, 0, 1234)))));
  EXPECT_EQ(ReadFile(folder_ / "p/a.jpg"), ExpectedCleaned(onP, 1254));
  EXPECT_EQ(ReadFile(folder_ / "p/a.BAK"), onP);
  EXPECT_EQ(ReadFile(folder_ / "here/a.jpg"), here) << "the other file of that name";
  EXPECT_EQ(ListFolder(folder_ / "here"), (std::vector<std::string>{"a.jpg"}));
}

// A photo 300 characters deep: Windows refuses such a path unless it comes in the \\?\ form,
// which the Win32 layer gives every long path; Wine takes both, so the run shows the long form
// works in every call a cleaning makes (the search, the lock, the copy, the link, the rename).
TEST_F(WineFilesTest, APhotoAtTheEndOfAPathOf300CharactersIsCleaned) {
  std::filesystem::path deep = folder_.Path();
  while (WindowsPath(deep).size() + 60 < 300) deep /= std::string(50, 'd');
  // Then one folder whose name makes DEEP\REST\a.jpg 300 characters long.
  const std::string rest(293 - WindowsPath(deep).size(), 'e');
  deep /= rest;
  std::filesystem::create_directories(deep);
  const std::string photo = WindowsPath(deep / "a.jpg");
  ASSERT_EQ(photo.size(), 300u) << photo;
  const Bytes original = FileKeptAt(1254);
  WriteFile(deep / "a.jpg", original);

  // Named in full: Wine itself cannot start a program in so deep a folder.
  const std::string mask = WindowsPath(deep) + "\\*.jpg";
  const ChildEnd run = Kavrel32({mask});
  EXPECT_EQ(run.output,
            Lines(Kavrel32Transcript(mask, Concat(CleanedBlock(photo), Summary(1, 1, 0, 1234)))));
  EXPECT_EQ(ReadFile(deep / "a.jpg"), ExpectedCleaned(original, 1254));
  EXPECT_EQ(ReadFile(deep / "a.BAK"), original);
  EXPECT_EQ(ListFolder(deep), (std::vector<std::string>{"a.BAK", "a.jpg"}));
}

// A small file system of its own, mounted on a folder for one test and filled to the last
// byte. Mounting needs root; elsewhere the test is skipped.
class FullFileSystem {
 public:
  explicit FullFileSystem(const std::filesystem::path& where) : where_(where) {
    std::filesystem::create_directory(where_);
    mounted_ = ::mount("kavrel-full", where_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

  // Writes filler until the medium takes no more.
  void Fill() {
    std::FILE* filler = std::fopen((where_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fputc('x', filler) != EOF) {
    }
    std::fclose(filler);
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

TEST_F(WineFilesTest, AFullDiskIsReportedAsDiskFull) {
  FullFileSystem disk(folder_ / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system (needs root)";
  const Bytes original = FileKeptAt(1254);
  WriteFile(folder_ / "disk/a.jpg", original);
  disk.Fill();

  const ChildEnd run = Kavrel32({"a.jpg"}, {}, folder_ / "disk");

  EXPECT_EQ(run.output,
            Lines(Kavrel32Transcript(
                "a.jpg", Concat({"", "Opening file a.jpg...OK", "Checking header...JFIF v1.1",
                                 "Searching for JPEG data...Found at 1254",
                                 "Cleaning JPEG...Error #101: Disk full."},
                                Summary(1, 0, 1, 0)))));
  EXPECT_EQ(ReadFile(folder_ / "disk/a.jpg"), original);
  EXPECT_EQ(ListFolder(folder_ / "disk"), (std::vector<std::string>{"a.jpg", "filler"}))
      << "the partial copy is gone";
}

TEST_F(WineFilesTest, AStaleTemporaryFileNeverPassesItsAttributesOn) {
  struct Row {
    const char* stem;
    unsigned attributes;  // of the stale temporary file
    bool cleaned;         // else it cannot be removed, which is reported
  };
  const Row rows[] = {
      {"a", kHidden, true},
      {"b", kSystem, true},
      {"c", kHidden | kSystem, true},
      {"d", kReadOnly, false},
      {"e", kReadOnly | kHidden, false},
  };
  std::vector<Bytes> originals;
  Transcript expected;
  int keptAt = 1254;
  for (const Row& row : rows) {
    const std::string stem = row.stem;
    originals.push_back(FileKeptAt(keptAt));
    WriteFile(folder_ / (stem + ".jpg"), originals.back());
    WriteFile(folder_ / (stem + ".TMP"), Bytes{7});
    const std::string temporary = WindowsPath(folder_ / (stem + ".TMP"));
    ASSERT_EQ(Probe({"set-attributes", temporary, std::to_string(row.attributes)}), "set");
    if ((Attributes(folder_ / (stem + ".TMP")) & row.attributes) != row.attributes) {
      GTEST_SKIP() << "Wine keeps no hidden or system attribute on this file system";
    }
    expected = Concat(
        expected,
        row.cleaned
            ? CleanedBlock(stem + ".jpg", keptAt)
            : Transcript{"", "Opening file " + stem + ".jpg...OK", "Checking header...JFIF v1.1",
                         "Searching for JPEG data...Found at " + std::to_string(keptAt),
                         "Cleaning JPEG...Error #5: Access denied."});
    ++keptAt;
  }

  EXPECT_EQ(
      Kavrel32({"*.jpg"}).output,
      Lines(Kavrel32Transcript("*.jpg", Concat(expected, Summary(5, 3, 2, 1234 + 1235 + 1236)))));

  keptAt = 1254;
  for (std::size_t i = 0; i < std::size(rows); ++i, ++keptAt) {
    const std::string stem = rows[i].stem;
    const std::filesystem::path photo = folder_ / (stem + ".jpg");
    if (rows[i].cleaned) {
      EXPECT_EQ(ReadFile(photo), ExpectedCleaned(originals[i], keptAt)) << stem;
      EXPECT_EQ(Attributes(photo) & (kHidden | kSystem), 0u) << stem << " stays visible";
      EXPECT_FALSE(Exists(folder_ / (stem + ".TMP"))) << stem;
    } else {
      EXPECT_EQ(ReadFile(photo), originals[i]) << stem << " is left as it was";
      EXPECT_EQ(ReadFile(folder_ / (stem + ".TMP")), Bytes{7}) << stem;
      EXPECT_FALSE(Exists(folder_ / (stem + ".BAK"))) << stem;
    }
  }
}

TEST_F(WineFilesTest, LinksUnderTheNamesARunMakesNeverReachAnotherFile) {
  // Wine shows a POSIX symbolic link as the file it points to and deletes or renames that
  // file through it; Windows deletes and renames its own links as names. Either way the
  // file a link reaches stays as it is and where it is, and the photo is either cleaned
  // with its backup or left as it was.
  struct Row {
    const char* stem;
    const char* linked;  // the name planted as a link, beside the photo stem.jpg
    bool symbolic;       // else a hard link
  };
  const Row rows[] = {
      {"p", "p.TMP", true},  // the temporary name
      {"q", "q.TMP", false},
      {"r", "r.BAK", true},  // an "old backup"
      {"s", "s.jpg", true},  // the photo itself, pointing at one in another folder
  };
  std::filesystem::create_directory(folder_ / "elsewhere");
  std::vector<Bytes> originals;
  std::vector<Bytes> reached;
  int keptAt = 1254;
  for (const Row& row : rows) {
    const std::string stem = row.stem;
    originals.push_back(FileKeptAt(keptAt++));
    const bool photoIsTheLink = std::string(row.linked) == stem + ".jpg";
    // What the link reaches: the photo of another folder, or a file that is no photo.
    reached.push_back(photoIsTheLink ? originals.back() : Bytes{'v', 'i', 'c', 't', 'i', 'm'});
    WriteFile(folder_ / ("elsewhere/" + stem), reached.back());
    if (!photoIsTheLink) WriteFile(folder_ / (stem + ".jpg"), originals.back());
    if (row.symbolic) {
      std::filesystem::create_symlink("elsewhere/" + stem, folder_ / row.linked);
    } else {
      std::filesystem::create_hard_link(folder_ / ("elsewhere/" + stem), folder_ / row.linked);
    }
  }

  Kavrel32({"*.jpg"});

  keptAt = 1254;
  for (std::size_t i = 0; i < std::size(rows); ++i, ++keptAt) {
    const std::string stem = rows[i].stem;
    const std::filesystem::path elsewhere = folder_ / ("elsewhere/" + stem);
    EXPECT_EQ(ReadFile(elsewhere), reached[i]) << stem << ": the file the link reaches";
    const std::filesystem::path photo = folder_ / (stem + ".jpg");
    const std::filesystem::path backup = folder_ / (stem + ".BAK");
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(photo)) &&
        ReadFile(photo) == ExpectedCleaned(originals[i], keptAt)) {
      EXPECT_EQ(ReadFile(backup), originals[i]) << stem << " was cleaned with its backup";
      EXPECT_EQ(std::filesystem::hard_link_count(photo), 1u) << stem << " is a file of its own";
    } else {
      EXPECT_EQ(ReadFile(photo), originals[i]) << stem << " was left as it was";
    }
  }
}

TEST_F(WineFilesTest, ClosedStandardDescriptorsNeverTakeThePhotosText) {
  struct Row {
    const char* what;
    std::vector<int> closed;
    bool runs;  // Wine itself cannot start without any of the three
  };
  const Row rows[] = {
      {"output closed", {1}, true},
      {"output and error closed", {1, 2}, true},
      {"all three closed", {0, 1, 2}, false},
  };
  for (const Row& row : rows) {
    std::filesystem::remove_all(folder_.Path());
    std::filesystem::create_directory(folder_.Path());
    std::vector<Bytes> originals;
    for (int i = 0; i < 3; ++i) {
      originals.push_back(FileKeptAt(1254 + i));
      WriteFile(folder_ / ("IMG_" + std::to_string(i) + ".jpg"), originals.back());
    }
    ChildOptions options;
    options.closedDescriptors = row.closed;

    Kavrel32({"*.jpg"}, options);

    for (int i = 0; i < 3; ++i) {
      const std::string stem = "IMG_" + std::to_string(i);
      const Bytes now = ReadFile(folder_ / (stem + ".jpg"));
      const bool backedUp = Exists(folder_ / (stem + ".BAK"));
      if (row.runs || backedUp) {
        EXPECT_EQ(now, ExpectedCleaned(originals[i], 1254 + i)) << row.what << ": " << stem;
        EXPECT_EQ(ReadFile(folder_ / (stem + ".BAK")), originals[i]) << row.what << ": " << stem;
      } else {
        EXPECT_EQ(now, originals[i]) << row.what << ": " << stem << " is untouched";
      }
    }
    EXPECT_LE(ListFolder(folder_.Path()).size(), 6u) << row.what << ": nothing but backups";
  }
}

}  // namespace
}  // namespace kavrel::testing

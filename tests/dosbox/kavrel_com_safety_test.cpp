// KAVREL.COM never loses a photo, in DOSBox, where a DOS user could lose one: folders whose
// long names DOSBox shows under short names it numbers anew as the folder changes, over
// several runs; an earlier run's cleaning left half done; a host disk a few bytes short of
// the copy; a run whose memory runs out; DOS's device names among the matches (Ctrl-C at
// any call, and 3,000 photos in one run, are in kavrel_com_long_run_test.cpp). Every case counts
// the photos: each one's original or cleaned image must be somewhere in the folder afterwards.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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
using testing::KavrelDosBatch;
using testing::Lines;
using testing::Summary;
using testing::Transcript;

constexpr int kKeptAt = 1254;
constexpr const char* kStoppedForMemory =
    "Not enough memory for more files. Run KAVREL again for the files not yet processed.";

// A photo of its own: the byte at 100 lies in its APP1 segment, which cleaning removes.
Bytes Photo(int number) {
  Bytes photo = FileKeptAt(kKeptAt);
  photo[100] = static_cast<std::uint8_t>(number);
  photo[101] = static_cast<std::uint8_t>(number >> 8);
  return photo;
}

// A photo of another image: its scan data ends otherwise.
Bytes OtherImage(int number) {
  Bytes photo = Photo(number);
  photo[photo.size() - 4] ^= 0x55;
  return photo;
}

struct Census {
  int photos = 0;
  int cleaned = 0;   // a file holds its cleaned image
  int original = 0;  // only the original is there (under its name or a backup name)
  int lost = 0;
  std::string lostNames;
};

// Where each photo's image is now: every file of the folder is read and compared.
Census Count(const fs::path& folder, const std::map<std::string, Bytes>& photos) {
  std::vector<Bytes> present;
  for (const std::string& name : testing::ListFolder(folder)) {
    present.push_back(testing::ReadFile(folder / name));
  }
  auto there = [&](const Bytes& bytes) {
    for (const Bytes& file : present) {
      if (file == bytes) return true;
    }
    return false;
  };
  Census census;
  for (const auto& [name, original] : photos) {
    ++census.photos;
    if (there(testing::ExpectedCleaned(original, kKeptAt))) {
      ++census.cleaned;
    } else if (there(original)) {
      ++census.original;
    } else {
      ++census.lost;
      census.lostNames += " " + name;
    }
  }
  return census;
}

class KavrelComSafetyTest : public testing::KavrelComFixture {
 protected:
  void SetUp() override { StartSession(); }

  testing::DosBoxRun Run(const std::string& tail, const fs::path& folder) {
    testing::DosBoxRun run = session_->Run(folder, "E:\\KAVREL.COM " + tail);
    EXPECT_EQ(run.failure, "");
    return run;
  }
};

// Long names that share their first six characters, as cameras and phones name photos.
// DOSBox shows them as NAME~1.JPG, NAME~2.JPG ... and numbers them again when a rename
// changes the folder, so a name may stand for another photo from one call to the next. Such
// a photo keeps its name (each is reported), and a backup or a left-over copy under a made-up
// name is never deleted unless the run made it: no run loses or moves a photo. Four runs
// over each family.
TEST_F(KavrelComSafetyTest, LongNamesThatShareTheirStartLoseNothingOverFourRuns) {
  struct Family {
    std::string label;
    std::vector<std::string> names;
  };
  auto numbered = [](const std::string& before, const std::string& after, int first, int count,
                     int width) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) {
      std::string number = std::to_string(i);
      number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
      names.push_back(before + number + after);
    }
    return names;
  };
  const std::vector<Family> families = {
      {"summer", {"summer_house.jpg", "summer_holiday.jpg"}},
      {"IMG_", numbered("IMG_20240101_1200", ".jpg", 0, 20, 2)},
      {"PXL_", numbered("PXL_20230704_1530", ".jpg", 10, 12, 2)},
      {"WhatsApp", numbered("IMG-20240315-WA", ".jpg", 1, 12, 4)},
      {"holiday", numbered("holiday-2023-", ".jpg", 1, 15, 3)},
  };
  int totalPhotos = 0;
  int totalCleaned = 0;
  for (const Family& family : families) {
    const fs::path folder = folder_.Path() / family.label;
    fs::create_directory(folder);
    std::map<std::string, Bytes> photos;
    int number = 1;
    for (const std::string& name : family.names) {
      photos[name] = Photo(number++);
      testing::WriteFile(folder / name, photos[name]);
    }
    Census census;
    for (int run = 1; run <= 4; ++run) {
      const testing::DosBoxRun done = Run("*.JPG", folder);
      census = Count(folder, photos);
      EXPECT_EQ(census.lost, 0) << family.label << ", run " << run << ": lost" << census.lostNames
                                << "\n"
                                << done.output;
      // No file of a family takes a new name, so the folder is as it was, long names too.
      EXPECT_EQ(testing::ListFolder(folder).size(), photos.size()) << family.label << run;
      for (const auto& [name, photo] : photos) {
        ASSERT_TRUE(testing::Exists(folder / name))
            << family.label << ", run " << run << ": " << name << "\n"
            << done.output;
        EXPECT_EQ(testing::ReadFile(folder / name), photo) << name;
      }
    }
    totalPhotos += census.photos;
    totalCleaned += census.cleaned;
    std::cout << "[ figures  ] " << family.label << ": " << census.photos << " photos, 4 runs, "
              << census.cleaned << " cleaned, " << census.original << " as they were, "
              << census.lost << " lost\n";
  }
  std::cout << "[ figures  ] all: " << totalPhotos << " photos, " << totalCleaned
            << " cleaned after 4 runs\n";
}

// On a FAT volume of its own (a disk image DOSBox mounts) short names are stored and do not
// move, and the made-up name of an earlier run's backup stays: the photo is reported and
// left as it is rather than its backup replaced.
TEST_F(KavrelComSafetyTest, AnOldBackupUnderAMadeUpNameStaysAndThePhotoIsLeftAlone) {
  testing::WriteFile(folder_ / "SUMMER~1.JPG", Photo(1));
  testing::WriteFile(folder_ / "SUMMER~1.BAK", Photo(2));
  testing::WriteFile(folder_ / "SUMMER~2.JPG", Photo(3));
  testing::WriteFile(folder_ / "SUMMER~2.TMP", Photo(4));
  // The old backup may not go, and then the source may not take its name.
  Transcript backupStays = CleanedBlock("SUMMER~1.JPG");
  backupStays.back() = "Cleaning JPEG...Error #5: Access denied.";
  backupStays.push_back("Error #5: Access denied.");
  Transcript copyStays = CleanedBlock("SUMMER~2.JPG");
  copyStays.back() = "Cleaning JPEG...Error #5: Access denied.";
  const testing::DosBoxRun run = Run("*.JPG", folder_.Path());
  EXPECT_EQ(run.output,
            Lines(KavrelDosBatch("*.JPG", {backupStays, copyStays}, Summary(2, 0, 2, 0))));
  EXPECT_EQ(
      testing::ListFolder(folder_.Path()),
      (std::vector<std::string>{"SUMMER~1.BAK", "SUMMER~1.JPG", "SUMMER~2.JPG", "SUMMER~2.TMP"}));
  for (int i = 1; i <= 4; ++i) {
    const char* names[] = {"", "SUMMER~1.JPG", "SUMMER~1.BAK", "SUMMER~2.JPG", "SUMMER~2.TMP"};
    EXPECT_EQ(testing::ReadFile(folder_ / names[i]), Photo(i)) << names[i];
  }
}

// What an earlier run left between its two renames (the machine switched off): the backup,
// the complete cleaned copy, no photo under its name. The next run finishes it before its
// search; a pair that could be another file's is left as it is, and so is a pair whose name
// another photo has now.
TEST_F(KavrelComSafetyTest, AHalfDoneSwapIsFinishedOnlyWhereItCannotBeAnotherFilesPair) {
  const Bytes photo = Photo(7);
  const Bytes cleaned = testing::ExpectedCleaned(photo, kKeptAt);
  testing::WriteFile(folder_ / "A.BAK", photo);
  testing::WriteFile(folder_ / "A.TMP", cleaned);
  testing::WriteFile(folder_ / "B.BAK", photo);
  Bytes cut = cleaned;
  cut.resize(cut.size() - 1);
  testing::WriteFile(folder_ / "B.TMP", cut);  // a copy that never got its end
  testing::WriteFile(folder_ / "SUMMER~1.BAK", photo);
  testing::WriteFile(folder_ / "SUMMER~1.TMP", cleaned);
  testing::WriteFile(folder_ / "C.BAK", photo);
  testing::WriteFile(folder_ / "C.TMP", cleaned);
  testing::WriteFile(folder_ / "C.JPG", OtherImage(8));  // the name is taken

  // A mask that does not spell the extension out cannot tell the source's name.
  EXPECT_EQ(Run("A.*", folder_.Path()).output,
            Lines(KavrelDosBatch("A.*", {}, Summary(2, 0, 0, 0))));
  EXPECT_FALSE(testing::Exists(folder_ / "A.JPG"));

  const testing::DosBoxRun run = Run("*.JPG", folder_.Path());
  Transcript banner = testing::KavrelDosBanner();
  banner.push_back("Finishing the cleaning of A.JPG...OK");
  // C.BAK beside C.TMP is the only original of a photo that had another C name: C.JPG,
  // whose backup name it holds, is left alone.
  Transcript refused = CleanedBlock("C.JPG");
  refused.back() = "Cleaning JPEG...Error #5: Access denied.";
  const std::string expected =
      Lines(KavrelDosBatch("*.JPG", {AlreadyCleanBlock("A.JPG"), refused}, Summary(2, 0, 1, 0)));
  EXPECT_EQ(run.output, Lines(banner) + expected.substr(Lines(testing::KavrelDosBanner()).size()));
  EXPECT_EQ(testing::ReadFile(folder_ / "A.JPG"), cleaned);
  EXPECT_EQ(testing::ReadFile(folder_ / "A.BAK"), photo);
  EXPECT_FALSE(testing::Exists(folder_ / "A.TMP"));
  EXPECT_EQ(testing::ReadFile(folder_ / "B.TMP"), cut);
  EXPECT_FALSE(testing::Exists(folder_ / "B.JPG"));
  EXPECT_EQ(testing::ReadFile(folder_ / "SUMMER~1.TMP"), cleaned);
  EXPECT_FALSE(testing::Exists(folder_ / "SUMMER~1.JPG"));
  EXPECT_EQ(testing::ReadFile(folder_ / "C.BAK"), photo);
  EXPECT_EQ(testing::ReadFile(folder_ / "C.TMP"), cleaned);
  EXPECT_EQ(testing::ReadFile(folder_ / "C.JPG"), OtherImage(8));
}

// Two host files whose names differ in case only (a camera's IMG_0001.JPG beside a
// re-export img_0001.jpg): DOSBox lists one IMG_0001.JPG, and only once the first has been
// renamed does the other answer under that name. The first run then leaves the first photo's
// original under its backup name and its cleaned copy under its temporary name, reported;
// no later run takes either for an old backup or a left-over copy.
TEST_F(KavrelComSafetyTest, TwoHostFilesUnderOneDosNameLoseNothingOverRuns) {
  testing::WriteFile(folder_ / "img_0001.jpg", Photo(1));
  testing::WriteFile(folder_ / "Img_0001.jpg", OtherImage(2));
  Transcript first = CleanedBlock("IMG_0001.JPG");
  first.back() = "Cleaning JPEG...Error #5: Access denied.";
  first.push_back("Error #5: Access denied.");
  EXPECT_EQ(Run("*.jpg", folder_.Path()).output,
            Lines(KavrelDosBatch("*.jpg", {first}, Summary(1, 0, 1, 0))));
  const std::vector<std::string> left = {"IMG_0001.BAK", "IMG_0001.TMP", "Img_0001.jpg"};
  ASSERT_EQ(testing::ListFolder(folder_.Path()), left);
  Transcript later = CleanedBlock("IMG_0001.JPG");
  later.back() = "Cleaning JPEG...Error #5: Access denied.";
  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Run("*.jpg", folder_.Path()).output,
              Lines(KavrelDosBatch("*.jpg", {later}, Summary(1, 0, 1, 0))));
    EXPECT_EQ(testing::ListFolder(folder_.Path()), left);
    EXPECT_EQ(testing::ReadFile(folder_ / "IMG_0001.BAK"), Photo(1));
    EXPECT_EQ(testing::ReadFile(folder_ / "IMG_0001.TMP"),
              testing::ExpectedCleaned(Photo(1), kKeptAt));
    EXPECT_EQ(testing::ReadFile(folder_ / "Img_0001.jpg"), OtherImage(2));
  }
}

// DOS holds a file's size in 32 bits: DOSBox gives a host file of 4 GiB or more as its size
// less 4 GiB. Cleaned by that size, the photo would lose everything past it; it is refused
// and left as it is. (The file is sparse: it takes a few blocks of the disk.)
TEST_F(KavrelComSafetyTest, AFileOf4GiBOrMoreIsRefused) {
  const fs::path big = folder_ / "BIG.JPG";
  testing::WriteFile(big, Photo(1));
  const std::uintmax_t size = (std::uintmax_t{1} << 32) + 130000;
  fs::resize_file(big, size);
  Transcript refused = {"", "Opening file BIG.JPG...Error #25: Seek error."};
  EXPECT_EQ(Run("*.JPG", folder_.Path()).output,
            Lines(KavrelDosBatch("*.JPG", {refused}, Summary(1, 0, 1, 0))));
  EXPECT_EQ(testing::ListFolder(folder_.Path()), (std::vector<std::string>{"BIG.JPG"}));
  EXPECT_EQ(fs::file_size(big), size);
}

// DOS's devices answer under their names in every folder: host files called so are passed
// over by the search, as folders are, and never opened.
TEST_F(KavrelComSafetyTest, DeviceNamesAmongTheMatchesArePassedOver) {
  for (const char* device :
       {"nul.jpg", "con.jpg", "prn.jpg", "aux.jpg", "com1.jpg", "lpt1.jpg", "CON", "nul"}) {
    testing::WriteFile(folder_ / device, Photo(1));
  }
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  EXPECT_EQ(Run("*.JPG", folder_.Path()).output,
            Lines(KavrelDosBatch("*.JPG", {CleanedBlock("A.JPG")}, Summary(1, 1, 0, 1234))));
  EXPECT_EQ(Run("*.*", folder_.Path()).output,
            Lines(KavrelDosBatch("*.*", {AlreadyCleanBlock("A.JPG")}, Summary(2, 0, 0, 0))))
      << "A.BAK is counted, passed over";
  EXPECT_EQ(Run("NUL.JPG", folder_.Path()).output,
            Lines(Concat(testing::KavrelDosBanner(),
                         {"Locating file(s) NUL.JPG...Error #18: File not found."})));
  EXPECT_EQ(testing::ReadFile(folder_ / "nul.jpg"), Photo(1));
}

// A host disk (a tmpfs of a few pages) that is short of the copy by 1 to 4096 bytes: DOSBox
// drops the error of the last flush, and the copy on the disk is shorter than what was
// written. The program measures it, reports "Disk full", and the photo stays as it was.
TEST_F(KavrelComSafetyTest, AHostDiskAFewBytesShortLeavesThePhotoAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // DOSBox's user must be able to reach the disk through the test's folder.
  fs::permissions(folder_.Path(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path disk = folder_.Path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0) {
    GTEST_SKIP() << "this machine does not let a tmpfs be mounted";
  }
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};

  // The tmpfs counts whole pages: a filler leaves three free pages, and each photo's
  // cleaned copy is 0 to 4096 bytes more than they hold.
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kFreePages = 3;
  constexpr std::size_t keptFrom = 2 + 18 + 1004;
  auto photoCleanedTo = [&](std::size_t cleanedSize) {
    const Bytes bare = testing::JpegBuilder()
                           .StartOfImage()
                           .App0Jfif()
                           .Segment(0xE1, 1000)
                           .Dqt()
                           .Sof0()
                           .Dht()
                           .Sos()
                           .ScanData(0)
                           .EndOfImage()
                           .Get();
    const std::size_t bareCleaned = testing::ExpectedCleaned(bare, keptFrom).size();
    return testing::JpegBuilder()
        .StartOfImage()
        .App0Jfif()
        .Segment(0xE1, 1000)
        .Dqt()
        .Sof0()
        .Dht()
        .Sos()
        .ScanData(cleanedSize - bareCleaned)
        .EndOfImage()
        .Get();
  };
  const std::string header =
      "Opening file PHOTO.JPG...OK\r\nChecking header...JFIF v1.1\r\n"
      "Searching for JPEG data...Found at " +
      std::to_string(keptFrom) + "\r\nCleaning JPEG...";
  for (std::size_t shortBy : {0, 1, 100, 2048, 4095, 4096}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(disk)) fs::remove(entry.path());
    const Bytes photo = photoCleanedTo(kFreePages * kPage + shortBy);
    const Bytes cleaned = testing::ExpectedCleaned(photo, keptFrom);
    ASSERT_EQ(cleaned.size(), kFreePages * kPage + shortBy);
    testing::WriteFile(disk / "photo.jpg", photo);
    const std::uintmax_t free = fs::space(disk).available;
    ASSERT_GT(free, kFreePages * kPage);
    testing::WriteFile(disk / "filler.bin", Bytes(free - kFreePages * kPage, 0));
    ASSERT_EQ(fs::space(disk).available, kFreePages * kPage);

    const testing::DosBoxRun run = Run("photo.jpg", disk);
    const std::vector<std::string> names = testing::ListFolder(disk);
    if (shortBy == 0) {
      EXPECT_NE(run.output.find(header + "Cleaned"), std::string::npos) << run.output;
      EXPECT_EQ(testing::ReadFile(disk / "PHOTO.JPG"), cleaned) << "a copy that just fits";
      EXPECT_EQ(testing::ReadFile(disk / "PHOTO.BAK"), photo);
      continue;
    }
    EXPECT_NE(run.output.find(header + "Error #101: Disk full."), std::string::npos)
        << "short by " << shortBy << ":\n"
        << run.output;
    EXPECT_NE(run.output.find("Processed 1 file(s), 0 of them cleaned, 1 error(s)."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(names, (std::vector<std::string>{"filler.bin", "photo.jpg"})) << shortBy;
    EXPECT_EQ(testing::ReadFile(disk / "photo.jpg"), photo) << shortBy;
  }
}

// A FAT disk image DOSBox mounts as D:, nearly full: the copy needs one 512-byte cluster
// more than the disk has left. DOSBox's own FAT layer writes what fits; the program reports
// "Disk full", removes the copy, and the photo stays as it was.
TEST_F(KavrelComSafetyTest, ANearlyFullFatImageLeavesThePhotoAsItWas) {
  fs::permissions(folder_.Path(), fs::perms::others_exec, fs::perm_options::add);
  if (std::system("command -v mkfs.fat > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mkfs.fat is missing (on Debian: apt-get install dosfstools)";
  }
  // A hard disk of 20 cylinders, 16 heads and 63 sectors of 512 bytes, its one partition
  // (FAT16, a sector a cluster: DOSBox 0.74 mounts no FAT12 hard disk) after the first
  // track.
  constexpr std::size_t kSector = 512;
  constexpr std::size_t kSectors = 20 * 16 * 63;
  // The image lies in C:'s folder, which DOSBox's user is given for each run.
  const fs::path host = folder_.Path() / "host";
  fs::create_directories(host / "IMAGE");
  const fs::path image = host / "IMAGE" / "disk.img";
  {
    Bytes disk(kSectors * kSector, 0);
    const std::uint32_t first = 63;
    const std::uint32_t count = kSectors - first;
    const std::uint8_t entry[16] = {0x80,
                                    1,
                                    1,
                                    0,
                                    0x06,
                                    15,
                                    63,
                                    19,
                                    static_cast<std::uint8_t>(first),
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(count),
                                    static_cast<std::uint8_t>(count >> 8),
                                    0,
                                    0};
    std::copy(std::begin(entry), std::end(entry), disk.begin() + 0x1BE);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    testing::WriteFile(image, disk);
  }
  const std::string format =
      "mkfs.fat -F 16 -s 1 --offset 63 -h 63 '" + image.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(format.c_str()), 0) << format;
  const std::string mountImage =
      "imgmount d \"" + image.string() + "\" -size 512,63,16,20 -t hdd\r\n";
  const Bytes photo = Photo(5);
  const Bytes cleaned = testing::ExpectedCleaned(photo, kKeptAt);
  testing::WriteFile(host / "PHOTO.JPG", photo);

  // How much the disk has free once the photo is on it.
  const testing::DosBoxRun listed =
      session_->Run(host, "COPY C:\\PHOTO.JPG D:\\ > NUL\r\nDIR D:\\", "", mountImage);
  ASSERT_EQ(listed.failure, "");
  const std::size_t freeAt = listed.output.find(" Bytes free");
  ASSERT_NE(freeAt, std::string::npos) << listed.output;
  std::size_t start = listed.output.rfind(' ', freeAt - 1);
  std::string digits;
  for (char c : listed.output.substr(start + 1, freeAt - start - 1)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t free = std::stoul(digits);
  const std::size_t copyClusters = (cleaned.size() + kSector - 1) / kSector;
  ASSERT_GT(free, copyClusters * kSector);
  // A filler leaves one cluster less than the copy needs.
  testing::WriteFile(host / "FILLER.BIN", Bytes(free - (copyClusters - 1) * kSector, 0));

  const testing::DosBoxRun run = session_->Run(
      host, "COPY C:\\FILLER.BIN D:\\ > NUL\r\nD:\r\nE:\\KAVREL.COM PHOTO.JPG", "", mountImage);
  ASSERT_EQ(run.failure, "");
  EXPECT_NE(run.output.find("Cleaning JPEG...Error #101: Disk full."), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Processed 1 file(s), 0 of them cleaned, 1 error(s)."),
            std::string::npos)
      << run.output;

  // What the disk holds, copied back to the host.
  const fs::path back = host / "BACK";
  const testing::DosBoxRun copied =
      session_->Run(host, "MD C:\\BACK\r\nCOPY D:\\*.* C:\\BACK", "", mountImage);
  ASSERT_EQ(copied.failure, "");
  EXPECT_EQ(testing::ListFolder(back), (std::vector<std::string>{"FILLER.BIN", "PHOTO.JPG"}));
  EXPECT_EQ(testing::ReadFile(back / "PHOTO.JPG"), photo);
}

// With less memory (LOADFIX holds 400 KB of it), the table of the run's names fills: the
// run finishes the file it is on, shows its summary and a line to run again, and ends with
// return code 8. Every photo is cleaned with its backup or as it was; the next run goes on.
TEST_F(KavrelComSafetyTest, ARunWhoseMemoryRunsOutEndsWithItsSummary) {
  constexpr int kPhotos = 800;
  const Bytes photo = FileKeptAt();
  for (int i = 0; i < kPhotos; ++i) {
    testing::WriteFile(folder_ / ("P" + std::to_string(10000 + i) + ".JPG"), photo);
  }
  // LOADFIX keeps the memory it takes until DOSBox ends; the return code is the program's.
  const testing::DosBoxRun first =
      session_->Run(folder_.Path(), "LOADFIX -400 > NUL\r\nE:\\KAVREL.COM *.JPG");
  ASSERT_EQ(first.failure, "");
  EXPECT_EQ(first.returnCode, 8) << first.output.substr(0, 300);
  const std::string end = std::string(kStoppedForMemory) + "\r\n";
  ASSERT_TRUE(first.output.ends_with(end))
      << first.output.substr(first.output.size() > 400 ? first.output.size() - 400 : 0);
  int cleaned = 0;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string stem = "P" + std::to_string(10000 + i);
    if (testing::Exists(folder_ / (stem + ".BAK"))) {
      ++cleaned;
      EXPECT_EQ(testing::ReadFile(folder_ / (stem + ".BAK")), photo) << stem;
      EXPECT_EQ(testing::ReadFile(folder_ / (stem + ".JPG")),
                testing::ExpectedCleaned(photo, kKeptAt))
          << stem;
    } else {
      EXPECT_EQ(testing::ReadFile(folder_ / (stem + ".JPG")), photo) << stem;
    }
    EXPECT_FALSE(testing::Exists(folder_ / (stem + ".TMP"))) << stem;
  }
  EXPECT_GT(cleaned, 100);
  EXPECT_LT(cleaned, kPhotos);
  EXPECT_TRUE(first.output.ends_with(Lines(Summary(cleaned, cleaned, 0, cleaned * 1234)) + end));

  const testing::DosBoxRun second = Run("*.JPG", folder_.Path());
  EXPECT_EQ(second.returnCode, 0);
  EXPECT_TRUE(second.output.ends_with(
      Lines(Summary(kPhotos, kPhotos - cleaned, 0, (kPhotos - cleaned) * 1234))));
  std::cout << "[ figures  ] with 400 KB less: " << cleaned << " of " << kPhotos
            << " photos in the first run, the rest in the second, 0 lost\n";
}

// Without the memory the program itself needs (LOADFIX holds all but some 100 KB), it says
// so where its other messages go, so that a redirected log has it, and ends with return
// code 8 before it touches anything.
TEST_F(KavrelComSafetyTest, NotEnoughMemoryAtStartUpGoesToStandardOutput) {
  testing::WriteFile(folder_ / "a.jpg", FileKeptAt());
  const testing::DosBoxRun run =
      session_->Run(folder_.Path(), "LOADFIX -530 > NUL\r\nE:\\KAVREL.COM *.JPG");
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.output, "Not enough memory.\r\n");
  EXPECT_EQ(run.returnCode, 8);
  EXPECT_EQ(testing::ListFolder(folder_.Path()), (std::vector<std::string>{"a.jpg"}));
}

}  // namespace
}  // namespace kavrel

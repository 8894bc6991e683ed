// The console programs run as the world runs them, on real files: with standard descriptors
// closed, links planted under the names they make, private photos, a file-size limit, a
// pipe that closes, names that share a backup name, a FIFO among the photos, and a second
// Kavrel process in the same folder, at a random moment and at the worst one. Whatever
// happens, no photo is lost, damaged or exposed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gen/photo_generator.h"
#include "tests/console/program_runner.h"
#include "tests/reliability/clean_harness.h"
#include "tests/reliability/fixture_set.h"
#include "tests/support/temp_folder.h"

namespace kavrel::reliability {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

struct Program {
  const char* name;
  const char* path;
  const char* mismatchedBackupError;  // the code a rename onto a taken backup name gives
};

const Program kKavrel32{"kavrel32", KAVREL32_PROGRAM, "Error #183: Unknown Error."};
const Program kKavrelDos{"KAVREL", KAVREL_DOS_PROGRAM, "Error #5: Access denied."};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// Quotes a text for bash.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a bash script in `folder`; $1, $2 are the programs. Standard output is captured.
testing::ProgramRun Bash(const std::string& script, const fs::path& folder,
                         std::vector<std::string> programs = {}) {
  std::vector<std::string> arguments = {"-c", script, "bash"};
  arguments.insert(arguments.end(), programs.begin(), programs.end());
  return testing::RunProgram("/bin/bash", arguments, folder);
}

// A small camera photo: JFIF with a thumbnail, Exif with one, XMP, a comment.
Bytes CameraPhoto(std::uint64_t seed, int width = 48, int height = 32) {
  const gen::BytesResult plain =
      gen::EncodePhoto({.width = width, .height = height, .quality = 70, .seed = seed});
  gen::Dressing dressing;
  dressing.jfifThumbnailWidth = 8;
  dressing.jfifThumbnailHeight = 6;
  dressing.exifThumbnailWidth = 16;
  dressing.exifThumbnailHeight = 12;
  const gen::BytesResult dressed = gen::DressPhoto(plain.bytes, dressing);
  return dressed.bytes;
}

Bytes Cleaned(const Bytes& original) {
  const ModelScan scan = ModelHeaderScan(original);
  return scan.outcome == ScanOutcome::kCleanable ? ModelCleanedFile(original, scan) : original;
}

// Writes `count` photos named IMG_0001.jpg on (8.3 names: both console programs make the
// same backup names for them) and returns their bytes by name.
std::map<std::string, Bytes> WritePhotos(const fs::path& folder, int count,
                                         std::uint64_t seed = 1) {
  std::map<std::string, Bytes> photos;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    Bytes bytes = CameraPhoto(seed + static_cast<std::uint64_t>(i % 7));
    WriteFile(folder / name, bytes);
    photos.emplace(name, std::move(bytes));
  }
  return photos;
}

std::string BackupOf(const std::string& name) { return name.substr(0, name.rfind('.')) + ".BAK"; }

// Every photo is cleaned in place, exactly, with its original under its backup name, and no
// temporary file is left.
void ExpectAllCleaned(const fs::path& folder, const std::map<std::string, Bytes>& photos) {
  for (const auto& [name, original] : photos) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(folder / name)) << "the photo's name is gone";
    EXPECT_TRUE(ReadFile(folder / name) == Cleaned(original)) << "not exactly the cleaned copy";
    ASSERT_TRUE(fs::exists(folder / BackupOf(name))) << "no backup";
    EXPECT_TRUE(ReadFile(folder / BackupOf(name)) == original) << "the backup is not the original";
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    EXPECT_NE(entry.path().extension(), ".TMP") << entry.path().filename();
  }
}

int CountOf(std::string_view text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------------------
// Closed standard descriptors: the first file opened must never become standard output.

struct DescriptorCase {
  Program program;
  const char* redirections;
};

void PrintTo(const DescriptorCase& row, std::ostream* out) {
  *out << row.program.name << " " << row.redirections;
}

class ClosedDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ClosedDescriptors, NoPhotoIsWrittenThrough) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 4);
  // Standard output may be closed: the photos say what happened.
  Bash(std::string("\"$1\" '*.jpg' ") + GetParam().redirections, folder.Path(),
       {GetParam().program.path});
  ExpectAllCleaned(folder.Path(), photos);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ClosedDescriptors,
    ::testing::Values(DescriptorCase{kKavrel32, ">&-"}, DescriptorCase{kKavrel32, "<&- >&- 2>&-"},
                      DescriptorCase{kKavrel32, "<&-"}, DescriptorCase{kKavrelDos, ">&-"},
                      DescriptorCase{kKavrelDos, "<&- >&- 2>&-"}),
    [](const auto& info) {
      return std::string(info.param.program.name) + "_" + std::to_string(info.index);
    });

TEST(ClosedStandardOutput, TheProgramStillEndsWithZero) {
  TempFolder folder;
  WritePhotos(folder.Path(), 2);
  const testing::ProgramRun run = Bash("exec 3>&1; \"$1\" '*.jpg' >&-; echo \"exit $?\" >&3",
                                       folder.Path(), {KAVREL32_PROGRAM});
  EXPECT_EQ(run.output, "exit 0\n");
}

// ---------------------------------------------------------------------------------------
// Links planted under the temporary and backup names.

class PlantedLinks : public ::testing::TestWithParam<Program> {};

TEST_P(PlantedLinks, AreReplacedNeverWrittenThrough) {
  TempFolder top;
  const fs::path folder = top.Path() / "photos";
  fs::create_directory(folder);
  const Bytes victim = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
  for (const char* name : {"victim1.txt", "victim2.txt", "victim3.txt", "victim4.txt"}) {
    WriteFile(top.Path() / name, victim);
  }
  const auto photos = WritePhotos(folder, 5);
  fs::create_symlink("../victim1.txt", folder / "IMG_0001.TMP");
  fs::create_hard_link(top.Path() / "victim2.txt", folder / "IMG_0002.TMP");
  fs::create_symlink("../victim3.txt", folder / "IMG_0003.BAK");
  fs::create_hard_link(top.Path() / "victim4.txt", folder / "IMG_0004.BAK");
  fs::create_symlink("../nowhere.txt", folder / "IMG_0005.TMP");  // dangling

  const testing::ProgramRun run = Bash("\"$1\" '*.jpg'", folder, {GetParam().path});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* name : {"victim1.txt", "victim2.txt", "victim3.txt", "victim4.txt"}) {
    EXPECT_TRUE(ReadFile(top.Path() / name) == victim) << name << " was written through a link";
  }
  EXPECT_FALSE(fs::exists(top.Path() / "nowhere.txt"));
  for (const auto& [name, original] : photos) {
    EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
  }
  ExpectAllCleaned(folder, photos);
}

TEST_P(PlantedLinks, AFolderUnderTheTemporaryNameIsReported) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 1);
  fs::create_directory(folder.Path() / "IMG_0001.TMP");
  const testing::ProgramRun run = Bash("\"$1\" '*.jpg'", folder.Path(), {GetParam().path});
  EXPECT_NE(run.output.find("Cleaning JPEG...Error #5: Access denied."), std::string::npos)
      << run.output;
  EXPECT_TRUE(ReadFile(folder / "IMG_0001.jpg") == photos.at("IMG_0001.jpg"));
  EXPECT_FALSE(fs::exists(folder / "IMG_0001.BAK"));
}

INSTANTIATE_TEST_SUITE_P(Programs, PlantedLinks, ::testing::Values(kKavrel32, kKavrelDos),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Permissions, owner and group: a cleaned photo is exactly as private as its source.

struct AccessCase {
  fs::perms mode;
  const char* umask;
};

void PrintTo(const AccessCase& row, std::ostream* out) {
  *out << std::oct << static_cast<int>(row.mode) << " umask " << row.umask;
}

class CleanedAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(CleanedAccess, IsTheSourcesWhateverTheUmask) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 1);
  const fs::path photo = folder.Path() / "IMG_0001.jpg";
  // As root the photo belongs to another user, whose it must stay.
  const bool root = ::geteuid() == 0;
  for (const Program& program : {kKavrel32, kKavrelDos}) {
    SCOPED_TRACE(program.name);
    fs::remove(folder.Path() / "IMG_0001.BAK");
    fs::remove(photo);
    WriteFile(photo, photos.at("IMG_0001.jpg"));
    fs::permissions(photo, GetParam().mode);
    if (root) {
      ASSERT_EQ(::chown(photo.c_str(), 65534, 65534), 0);
    }
    const testing::ProgramRun run =
        Bash(std::string("umask ") + GetParam().umask + "; \"$1\" '*.jpg'", folder.Path(),
             {program.path});
    ASSERT_NE(run.output.find("Cleaned "), std::string::npos) << run.output;
    EXPECT_EQ(fs::status(photo).permissions(), GetParam().mode);
    struct stat info {};
    ASSERT_EQ(::stat(photo.c_str(), &info), 0);
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65534u);
    } else {
      EXPECT_EQ(info.st_uid, ::geteuid());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CleanedAccess,
    ::testing::Values(
        AccessCase{fs::perms::owner_read | fs::perms::owner_write, "022"},
        AccessCase{fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, "000"},
        AccessCase{fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                       fs::perms::others_read,
                   "077"}),
    [](const auto& info) {
      char name[32];
      std::snprintf(name, sizeof name, "Mode%o_Umask%s", static_cast<int>(info.param.mode),
                    info.param.umask);
      return std::string(name);
    });

// ---------------------------------------------------------------------------------------
// The Adobe segment first and camera data with GPS behind it: cleaned, not "already clean".

TEST(AdobeSegmentFirst, CameraDataBehindItIsRemoved) {
  TempFolder folder;
  Bytes file;
  for (const Fixture& fixture : ReliabilityFixtures()) {
    if (fixture.name == "adobe_first_then_camera_data") file = fixture.bytes;
  }
  ASSERT_FALSE(file.empty());
  WriteFile(folder / "gps.jpg", file);
  const testing::ProgramRun run = Bash("\"$1\" gps.jpg", folder.Path(), {KAVREL32_PROGRAM});
  EXPECT_NE(run.output.find("Cleaning JPEG...Cleaned 272 bytes."), std::string::npos) << run.output;
  const Bytes cleaned = ReadFile(folder / "gps.jpg");
  EXPECT_TRUE(cleaned == Cleaned(file));
  // The header, then the Adobe segment, then the quantisation table.
  ASSERT_GE(cleaned.size(), 38u);
  EXPECT_EQ(cleaned[20], 0xFF);
  EXPECT_EQ(cleaned[21], 0xEE);
  EXPECT_EQ(cleaned[36], 0xFF);
  EXPECT_EQ(cleaned[37], 0xDB);
}

// ---------------------------------------------------------------------------------------
// A file-size limit and a closed pipe: failed writes, not the end of the program.

TEST(FileSizeLimit, AFailedWriteLeavesThePhotoAndTheRunGoesOn) {
  TempFolder folder;
  const Bytes big = CameraPhoto(3, 640, 480);
  // bash counts the limit in blocks of 1024 bytes: half of the cleaned copy fits.
  const std::size_t limit = Cleaned(big).size() / 2 / 1024;
  ASSERT_GE(limit, 2u);
  WriteFile(folder / "big.jpg", big);
  for (const Program& program : {kKavrel32, kKavrelDos}) {
    SCOPED_TRACE(program.name);
    const testing::ProgramRun run =
        Bash("ulimit -f " + std::to_string(limit) + "; \"$1\" big.jpg; echo \"exit $?\"",
             folder.Path(), {program.path});
    EXPECT_NE(run.output.find("Cleaning JPEG...Error #101: Disk full."), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Processed 1 file(s), 0 of them cleaned, 1 error(s)."),
              std::string::npos);
    EXPECT_NE(run.output.find("exit 0"), std::string::npos);
    EXPECT_TRUE(ReadFile(folder / "big.jpg") == big);
    EXPECT_EQ(testing::ListFolder(folder.Path()), std::vector<std::string>{"big.jpg"});
  }
}

TEST(ClosedPipe, TheRunGoesOnAndEndsWithZero) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 6);
  for (const Program& program : {kKavrel32, kKavrelDos}) {
    SCOPED_TRACE(program.name);
    for (const auto& [name, original] : photos) {
      WriteFile(folder / name, original);
      fs::remove(folder / BackupOf(name));
    }
    const testing::ProgramRun run =
        Bash("\"$1\" '*.jpg' | head -c 1 >/dev/null; echo \"exit ${PIPESTATUS[0]}\"", folder.Path(),
             {program.path});
    EXPECT_EQ(run.output, "exit 0\n");
    ExpectAllCleaned(folder.Path(), photos);
  }
}

// ---------------------------------------------------------------------------------------
// Two files that share a backup name: the second never deletes the first's, in any run.

struct SharedBackupCase {
  Program program;
  std::vector<std::string> names;  // in the order the search hands them out
  std::string backup;
};

void PrintTo(const SharedBackupCase& row, std::ostream* out) { *out << row.program.name; }

class SharedBackupName : public ::testing::TestWithParam<SharedBackupCase> {};

TEST_P(SharedBackupName, TheSecondFileIsReportedAndLeftAlone) {
  const SharedBackupCase& c = GetParam();
  TempFolder folder;
  const Bytes first = CameraPhoto(11);
  const Bytes second = CameraPhoto(12);
  WriteFile(folder / c.names[0], first);
  WriteFile(folder / c.names[1], second);
  const testing::ProgramRun run = Bash("\"$1\" '*'", folder.Path(), {c.program.path});
  EXPECT_NE(run.output.find(std::string("Cleaning JPEG...") + c.program.mismatchedBackupError),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Processed 2 file(s), 1 of them cleaned, 1 error(s)."),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(ReadFile(folder / c.names[0]) == Cleaned(first));
  EXPECT_TRUE(ReadFile(folder / c.backup) == first) << "the first file's original is gone";
  EXPECT_TRUE(ReadFile(folder / c.names[1]) == second);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
    EXPECT_NE(entry.path().extension(), ".TMP");
  }

  // The backup is still the first file's only original: the next run leaves the second file
  // alone again.
  const testing::ProgramRun next = Bash("\"$1\" '*'", folder.Path(), {c.program.path});
  EXPECT_NE(next.output.find("0 of them cleaned, 1 error(s)."), std::string::npos) << next.output;
  EXPECT_TRUE(ReadFile(folder / c.names[1]) == second);
  EXPECT_TRUE(ReadFile(folder / c.backup) == first) << "the first file's original is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Names, SharedBackupName,
    ::testing::Values(SharedBackupCase{kKavrel32, {"photo.jpeg", "photo.jpg"}, "photo.BAK"},
                      SharedBackupCase{kKavrel32, {"IMG_1.JPG", "IMG_1.jpg"}, "IMG_1.BAK"},
                      // Both names have the 8.3 form, so KAVREL shows them as they are.
                      SharedBackupCase{kKavrelDos, {"photo.jpe", "photo.jpg"}, "PHOTO.BAK"}),
    [](const auto& info) {
      return std::string(info.param.program.name) + "_" + std::to_string(info.index);
    });

// ---------------------------------------------------------------------------------------
// A FIFO under a photo's name: refused at once, never waited on.

TEST(FifoAmongThePhotos, IsRefusedAndTheOthersAreCleaned) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 2);
  ASSERT_EQ(::mkfifo((folder / "IMG_0000.jpg").c_str(), 0644), 0);
  for (const Program& program : {kKavrel32, kKavrelDos}) {
    SCOPED_TRACE(program.name);
    const testing::ProgramRun run =
        Bash("timeout 30 \"$1\" '*.jpg'; echo \"exit $?\"", folder.Path(), {program.path});
    EXPECT_NE(run.output.find("Error #5: Access denied."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("exit 0"), std::string::npos) << "the run hung or failed";
  }
  ExpectAllCleaned(folder.Path(), photos);
}

// ---------------------------------------------------------------------------------------
// Two Kavrel processes in one folder.

struct PairCase {
  Program first;
  Program second;
};

void PrintTo(const PairCase& row, std::ostream* out) {
  *out << row.first.name << "+" << row.second.name;
}

std::string PairName(const ::testing::TestParamInfo<PairCase>& info) {
  return std::string(info.param.first.name) + "_" + info.param.second.name;
}

int Rounds() {
  const char* rounds = std::getenv("KAVREL_CONCURRENT_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 6;
}

class ConcurrentRuns : public ::testing::TestWithParam<PairCase> {};

// Both start at the same moment; each photo is cleaned exactly once, by one of them.
TEST_P(ConcurrentRuns, EveryPhotoIsCleanedOnceAndKeepsItsOriginal) {
  constexpr int kPhotos = 40;
  const int rounds = Rounds();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder folder;
    const auto photos = WritePhotos(folder.Path(), kPhotos, static_cast<std::uint64_t>(round));
    const testing::ProgramRun run = Bash(
        "\"$1\" '*.jpg' >first.txt & \"$2\" '*.jpg' >second.txt & wait; cat first.txt "
        "second.txt; rm first.txt second.txt",
        folder.Path(), {GetParam().first.path, GetParam().second.path});
    EXPECT_EQ(CountOf(run.output, "Processed "), 2) << run.output;
    EXPECT_EQ(CountOf(run.output, "Cleaning JPEG...Cleaned "), kPhotos) << run.output;
    EXPECT_EQ(CountOf(run.output, "Error #"), 0) << run.output;
    ExpectAllCleaned(folder.Path(), photos);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ConcurrentRuns,
                         ::testing::Values(PairCase{kKavrel32, kKavrel32},
                                           PairCase{kKavrel32, kKavrelDos},
                                           PairCase{kKavrelDos, kKavrelDos}),
                         PairName);

// One run is held between writing its copy and swapping the names, the worst moment, while
// the other program runs in the same folder.
struct HeldCase {
  const char* edition;  // of the held run
  Program other;
};

void PrintTo(const HeldCase& row, std::ostream* out) {
  *out << row.edition << "+" << row.other.name;
}

class HeldRun : public ::testing::TestWithParam<HeldCase> {
 protected:
  // Starts the held run, waits until it is held, then runs the other program; returns the
  // other program's output once both have ended.
  std::string RunWhileHeld(const fs::path& folder, bool unlocked, bool& otherWaited) {
    const fs::path held = control_.Path() / "held";
    const fs::path go = control_.Path() / "go";
    fs::remove(held);
    fs::remove(go);
    const std::string script =
        std::string("\"$1\" --edition ") + GetParam().edition + " --hold-at .BAK --held " +
        Quoted(held.string()) + " --go " + Quoted(go.string()) + (unlocked ? " --unlocked" : "") +
        " . & holder=$!\n" + "for i in $(seq 1000); do [ -e " + Quoted(held.string()) +
        " ] && break; sleep 0.01; done\n"
        "\"$2\" '*.jpg' >other.txt & other=$!\n"
        "sleep 0.4\n"
        "if kill -0 $other 2>/dev/null; then echo waited; fi\n"
        ": >" +
        Quoted(go.string()) +
        "\n"
        "wait $holder; echo \"holder $?\"; wait $other; cat other.txt; rm other.txt\n";
    const testing::ProgramRun run =
        Bash(script, folder, {KAVREL_HELD_CLEAN, GetParam().other.path});
    otherWaited = run.output.starts_with("waited\n");
    EXPECT_NE(run.output.find("holder 0"), std::string::npos) << run.output;
    return run.output;
  }

  TempFolder control_;
};

TEST_P(HeldRun, TheOtherProgramWaitsAndNothingIsLost) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 3);
  bool otherWaited = false;
  const std::string output = RunWhileHeld(folder.Path(), /*unlocked=*/false, otherWaited);
  EXPECT_TRUE(otherWaited) << "the other program did not wait for the folder\n" << output;
  EXPECT_EQ(CountOf(output, "Error #"), 0) << output;
  ExpectAllCleaned(folder.Path(), photos);
}

// Kept out of nothing, the other program cleans the held photo under the held run's feet. The
// held run once deleted the other's backup then, the only original; now it sees that the
// backup's name holds another photo's original and leaves it. The lock is the first defence,
// this is the second.
TEST_P(HeldRun, WithoutTheLockTheOriginalIsStillKept) {
  TempFolder folder;
  const auto photos = WritePhotos(folder.Path(), 3);
  bool otherWaited = true;
  RunWhileHeld(folder.Path(), /*unlocked=*/true, otherWaited);
  EXPECT_FALSE(otherWaited) << "the interleaving was not forced";
  const std::string first = photos.begin()->first;
  const bool originalKept =
      (fs::exists(folder / first) && ReadFile(folder / first) == photos.begin()->second) ||
      (fs::exists(folder / BackupOf(first)) &&
       ReadFile(folder / BackupOf(first)) == photos.begin()->second);
  EXPECT_TRUE(originalKept);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, HeldRun,
    ::testing::Values(HeldCase{"kavrel32", kKavrel32}, HeldCase{"KAVREL", kKavrel32},
                      HeldCase{"kavrel32", kKavrelDos}, HeldCase{"desktop-backup", kKavrel32}),
    [](const auto& info) {
      std::string name = std::string(info.param.edition) + "_" + info.param.other.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace kavrel::reliability

// The kavrel program under the conditions the world makes: attributes to keep, links where
// files are expected, odd names, closed or full standard descriptors, folders it may not
// write, a full disk, a kill in the middle of a run, another Kavrel program holding a folder.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/posix/atomic_replacement.h"
#include "tests/cli/kavrel_process.h"
#include "tests/cli/photo_fixtures.h"
#include "tests/support/temp_folder.h"

namespace kavrel::testing {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses lstat, so a symbolic link is described itself and not the file behind it. If the call
// fails, the test is marked failed and the caller gets an all-zero structure.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// The names in a folder that kavrel's temporary copies would have.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Matches anywhere in the name, as the photo's own name stands in front of the mark:
    // .a.jpg.kavrel-k1lled00 is such a name.
    if (entry.path().filename().string().find(".kavrel-") != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

RunSettings Closed() {
  RunSettings settings;
  settings.closeStandardDescriptors = true;
  return settings;
}
// RunKavrel opens the file without creating it and after entering the test folder, so it must
// exist already and a relative name counts from that folder.
RunSettings OutputTo(std::string file) {
  RunSettings settings;
  settings.standardOutputFile = std::move(file);
  return settings;
}
// Only standard error goes to the terminal; standard output stays a pipe and is still collected
// apart.
RunSettings ErrorsOnTerminal() {
  RunSettings settings;
  settings.standardErrorOnTerminal = true;
  return settings;
}

class HostileTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return folder_ / name; }
  void Write(std::string_view name, const Bytes& bytes) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), bytes);
  }
  // The folder in the settings is replaced by the fixture's, so relative arguments always count
  // from there.
  KavrelRun Kavrel(const std::vector<std::string>& arguments, RunSettings settings = {}) const {
    settings.folder = folder_.Path();
    return RunKavrel(arguments, settings);
  }
  // The cleaned form of `photo`, as a run on a copy of its own makes it.
  Bytes Cleaned(const Bytes& photo) const {
    // The expected bytes come from the program itself, run with default options in a folder of its
    // own. Tests that use this check that a special condition changes nothing, not that the
    // cleaning as such is right. It also means that a photo cleaned with --keep=trailer cannot be
    // compared with it directly.
    TempFolder other;
    WriteFile(other / "p.jpg", photo);
    EXPECT_EQ(RunKavrel({"p.jpg"}, In(other.Path())).status, 0);
    return ReadFile(other / "p.jpg");
  }

  TempFolder folder_;
};

TEST_F(HostileTest, PermissionsOwnerTimesAndAttributesStay) {
  Write("photo.jpg", CameraPhoto(1));
  const std::string photo = Path("photo.jpg");
  // An unusual mode, read for others but not for the group, which a newly created file would
  // hardly get by chance.
  ASSERT_EQ(::chmod(photo.c_str(), 0604), 0);
  const std::string note = "holiday, 2023";
  // Not every file system stores user attributes. Where this call fails, the attribute check below
  // is left out and the rest of the test still counts.
  const bool attributes =
      ::setxattr(photo.c_str(), "user.comment", note.data(), note.size(), 0) == 0;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(photo.c_str(), 4321, 8765), 0);
  }
  // The first entry is the access time, the second the modification time. 999999999 is the largest
  // nanosecond value: copying with microseconds only would give 999999000 and fail the test.
  const struct timespec times[2] = {{1400000000, 111111111}, {1500000000, 999999999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
  const struct stat before = StatOf(photo);

  const KavrelRun run = Kavrel({"photo.jpg"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Read before anything opens the photo again, because reading its contents could move the access
  // time that is checked below.
  const struct stat after = StatOf(photo);
  // As the name now belongs to a different inode, nothing is inherited from the old one; mode,
  // owner, times and attributes must each have been carried over.
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
  EXPECT_LT(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(after.st_mtim.tv_nsec, 999999999);
  EXPECT_EQ(after.st_atim.tv_sec, 1400000000);
  EXPECT_EQ(after.st_atim.tv_nsec, 111111111);
  if (root) {
    EXPECT_EQ(after.st_uid, 4321U);
    EXPECT_EQ(after.st_gid, 8765U);
  }
  if (attributes) {
    char value[64] = {};
    const ssize_t size = ::getxattr(photo.c_str(), "user.comment", value, sizeof value);
    // A failed read gives a negative size, which becomes an empty string here and so a plain
    // mismatch instead of a huge length.
    EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), note);
  }
  EXPECT_EQ(ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
}

TEST_F(HostileTest, ASymbolicLinkIsFollowedAndStaysALink) {
  const Bytes photo = CameraPhoto(1);
  Write("real/photo.jpg", photo);
  fs::create_symlink("real/photo.jpg", Path("link.jpg"));
  // The new file has to replace real/photo.jpg. Putting it under the name given on the command
  // line would turn link.jpg into a regular file and leave the photo behind it as it was.
  const KavrelRun run = Kavrel({"link.jpg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("link.jpg: cleaned"));
  EXPECT_TRUE(fs::is_symlink(Path("link.jpg")));
  EXPECT_EQ(fs::read_symlink(Path("link.jpg")), "real/photo.jpg");
  EXPECT_EQ(ReadFile(Path("real/photo.jpg")), Cleaned(photo));
  EXPECT_EQ(ListFolder(Path("real")), std::vector<std::string>{"photo.jpg"});
}

TEST_F(HostileTest, AHardLinkedFileIsCleanedOnlyWhenAskedAndThenUnderItsNameOnly) {
  const Bytes photo = CameraPhoto(1);
  Write("a.jpg", photo);
  fs::create_hard_link(Path("a.jpg"), Path("b.jpg"));
  // Replacing the file under one name cannot reach the other: b.jpg would keep all its metadata
  // while the user believes the photo cleaned. Hence the refusal, counted as a failure in the exit
  // status.
  KavrelRun run = Kavrel({"a.jpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kavrel: a.jpg: has 1 other hard link; left alone (--break-hardlinks cleans this "
            "name)\n");
  EXPECT_EQ(ReadFile(Path("a.jpg")), photo);
  EXPECT_EQ(StatOf(Path("a.jpg")).st_nlink, 2U);

  run = Kavrel({"--break-hardlinks", "a.jpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("a.jpg")), Cleaned(photo));
  EXPECT_EQ(ReadFile(Path("b.jpg")), photo);  // the other name keeps the original
  // The new a.jpg is an inode of its own, so the old one loses a name and its link count falls
  // from 2 to 1.
  EXPECT_EQ(StatOf(Path("b.jpg")).st_nlink, 1U);
}

TEST_F(HostileTest, OddNamesAreCleanedAndShownUnmistakably) {
  const Bytes photo = CameraPhoto(1);
  const std::vector<std::string> names = {"with space.jpg", "two\nlines.jpg", "K\xE4se.jpg",
                                          "-dash.jpg", "caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg"};
  for (const std::string& name : names) Write(name, photo);
  // The "--" ends the options; without it -dash.jpg would be read as one.
  std::vector<std::string> arguments = {"--json", "--"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  KavrelRun run = Kavrel(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& name : names) EXPECT_EQ(ReadFile(Path(name)), Cleaned(photo)) << name;
  std::ofstream(Path("report.json")) << run.out;
  // The filter and the path stand between single quotes in the shell command, so neither may
  // contain one.
  const auto jq = [&](const std::string& filter) {
    return RunShell("jq -r '" + filter + "' '" + Path("report.json") + "'").out;
  };
  // With -r jq prints the decoded strings, so the line feed in the second name appears as a real
  // one and the byte E4 as the three bytes of U+FFFD. The order is that of the arguments.
  EXPECT_EQ(jq(".path"),
            "with space.jpg\ntwo\nlines.jpg\nK\xEF\xBF\xBDse.jpg\n-dash.jpg\n"
            "caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg\n");
  // The exact bytes of the name that is no UTF-8, and only of it.
  EXPECT_EQ(jq("select(.path_base64) | .path_base64 | @base64d"), "K\xEF\xBF\xBDse.jpg\n");
  // jq's own decoding yields text and so replaces the bad byte again; only the encoded form proves
  // that the exact byte was kept. The select drops the objects without the field, as null counts
  // as false.
  EXPECT_EQ(jq("select(.path_base64) | .path_base64"), "S+RzZS5qcGc=\n");

  // The first run cleaned these files, so a dry run needs the originals back to have something to
  // remove.
  for (const std::string& name : names) Write(name, photo);
  arguments[0] = "-n";
  run = Kavrel(arguments);
  // The leading line feed in the pattern ties the name to the start of a report line. The text
  // report escapes the line feed within the name but leaves the Latin-1 byte as it is.
  EXPECT_THAT(run.out, HasSubstr("\ntwo\\nlines.jpg: would remove "));
  EXPECT_THAT(run.out, HasSubstr("\nK\xE4se.jpg: would remove "));
}

TEST_F(HostileTest, ClosedStandardDescriptorsNeitherStopNorSpoilTheRun) {
  const Bytes photo = CameraPhoto(1);
  Write("a.jpg", photo);
  Write("b.jpg", photo);
  // An opened file gets the lowest free descriptor. With 0, 1 and 2 closed, a photo or its copy
  // could receive number 1 or 2, and a report written there would land in the picture.
  const KavrelRun run = Kavrel({"a.jpg", "b.jpg"}, Closed());
  EXPECT_EQ(run.status, 0);
  const Bytes cleaned = Cleaned(photo);
  EXPECT_EQ(ReadFile(Path("a.jpg")), cleaned);  // no report text written into a photo
  EXPECT_EQ(ReadFile(Path("b.jpg")), cleaned);
}

TEST_F(HostileTest, AReportThatCannotBeWrittenIsAFailureButTheFilesAreCleaned) {
  const Bytes photo = CameraPhoto(1);
  Write("a.jpg", photo);
  // Every write to /dev/full fails with "no space", which makes the report fail while the folder
  // of the photo still has room.
  const KavrelRun run = Kavrel({"a.jpg"}, OutputTo("/dev/full"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kavrel: cannot write the report: No space left on device\n");
  EXPECT_EQ(ReadFile(Path("a.jpg")), Cleaned(photo));
}

// A copy of kavrel that any user may run, in `folder`: the build's own may lie below a folder
// only its owner can enter (root's home is mode 700 on most systems). Empty where it cannot
// be made.
std::string ProgramAnyoneCanRun(const fs::path& folder) {
  const fs::path copy = folder / "kavrel";
  std::error_code failed;
  fs::copy_file(KavrelProgram(), copy, fs::copy_options::overwrite_existing, failed);
  if (failed || ::chmod(folder.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) return {};
  return copy;
}

// Settings that run kavrel as a user without privileges, owning what is below `folder`, from
// a copy in `programs`; nullopt where there is no such user. Without root, kavrel runs as
// the user itself.
std::optional<RunSettings> Unprivileged(const fs::path& folder, const fs::path& programs) {
  RunSettings settings;
  if (::geteuid() != 0) return settings;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  settings.user = nobody->pw_uid;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return std::nullopt;
  }
  if (::chmod(folder.c_str(), 0755) != 0) return std::nullopt;
  settings.program = ProgramAnyoneCanRun(programs);
  if (settings.program.empty()) return std::nullopt;
  return settings;
}

// The statuses RunKavrel gives when the program could not be started as the other user:
// 126 when changing user failed, 127 when exec did (a folder on the way it may not enter).
bool NotStarted(const KavrelRun& run) { return run.status == 126 || run.status == 127; }

TEST_F(HostileTest, AFolderItMayNotWriteLeavesThePhotoAsItWas) {
  const Bytes photo = CameraPhoto(1);
  Write("locked/a.jpg", photo);
  const TempFolder programs;
  const std::optional<RunSettings> settings = Unprivileged(folder_.Path(), programs.Path());
  if (!settings) GTEST_SKIP() << "no user to run as";
  ASSERT_EQ(::chmod(Path("locked").c_str(), 0555), 0);
  const KavrelRun run = Kavrel({"locked/a.jpg"}, *settings);
  if (NotStarted(run)) {
    GTEST_SKIP() << "cannot run the program as another user here (status " << run.status << ")";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kavrel: locked/a.jpg: cannot create a file in the folder: Permission denied\n");
  EXPECT_EQ(ReadFile(Path("locked/a.jpg")), photo);
  EXPECT_EQ(ListFolder(Path("locked")), std::vector<std::string>{"a.jpg"});
}

TEST_F(HostileTest, AFolderItMayNotReadIsReportedAndTheOthersAreCleaned) {
  const Bytes photo = CameraPhoto(1);
  Write("tree/a.jpg", photo);
  Write("tree/hidden/b.jpg", photo);
  Write("tree/z.jpg", photo);
  const TempFolder programs;
  const std::optional<RunSettings> settings = Unprivileged(folder_.Path(), programs.Path());
  if (!settings) GTEST_SKIP() << "no user to run as";
  ASSERT_EQ(::chmod(Path("tree/hidden").c_str(), 0), 0);
  const KavrelRun run = Kavrel({"-r", "tree"}, *settings);
  ::chmod(Path("tree/hidden").c_str(), 0755);
  if (NotStarted(run)) {
    GTEST_SKIP() << "cannot run the program as another user here (status " << run.status << ")";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kavrel: tree/hidden: cannot read the folder: Permission denied\n");
  EXPECT_THAT(run.out, HasSubstr("tree/a.jpg: cleaned"));
  EXPECT_THAT(run.out, HasSubstr("tree/z.jpg: cleaned"));
  EXPECT_EQ(ReadFile(Path("tree/hidden/b.jpg")), photo);
}

// A file system of its own, a few hundred kilobytes big, mounted for the test.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where, int kilobytes) : where_(where) {
    fs::create_directories(where);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    // Without root the mount is not even tried. A failure is no error here: the test asks
    // Mounted() and skips.
    mounted_ =
        ::geteuid() == 0 && ::mount("kavrel-test", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the file system out of the tree even if something still uses it. As a local
    // of the test body, the disk goes before the fixture's folder_, which then holds no foreign
    // mount.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

TEST_F(HostileTest, AFullDiskLeavesThePhotoAndNoPartialCopy) {
  SmallDisk disk(Path("disk"), 256);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // The trailer is what makes the copy big: with --keep=trailer the cleaned file needs more than
  // its 100000 bytes.
  Bytes photo = WithTrailer(CameraPhoto(1), 100000);
  Write("disk/a.jpg", photo);
  // What is left free is less than the cleaned copy needs.
  std::ofstream filler(Path("disk/filler"), std::ios::binary);
  std::vector<char> block(4096, 'f');
  // The stream turns false at the first write the full disk refuses, which ends the loop.
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
  filler.close();
  // Gives back about 40000 bytes: room to create the copy and write a part of it, but less than
  // half of what the trailer alone takes.
  fs::resize_file(Path("disk/filler"), fs::file_size(Path("disk/filler")) - 40000);

  const KavrelRun run = Kavrel({"--keep=trailer", "disk/a.jpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("kavrel: disk/a.jpg: cannot write the cleaned file: No space "
                                 "left on device"));
  EXPECT_EQ(ReadFile(Path("disk/a.jpg")), photo);
  // The half-written temporary must be gone too, or it would go on filling a disk that is already
  // full.
  EXPECT_EQ(ListFolder(Path("disk")), (std::vector<std::string>{"a.jpg", "filler"}));
  // A dry run needs no room.
  EXPECT_EQ(Kavrel({"-n", "disk/a.jpg"}).status, 0);
}

TEST_F(HostileTest, AKilledRunLeavesEveryPhotoWholeAndTheNextRunFinishes) {
  constexpr int kPhotos = 150;
  std::vector<Bytes> photos;
  for (int i = 0; i < kPhotos; ++i) {
    // Content repeats every ten photos, while the trailer grows from 20000 bytes to 169000 for the
    // last one, so the files take different times and a kill can meet them at different stages.
    photos.push_back(WithTrailer(CameraPhoto(i % 10, 1 + i % 8), 20000 + 1000 * i));
    Write("pics/p" + std::to_string(i) + ".jpg", photos.back());
  }
  std::vector<Bytes> cleaned;
  for (int i = 0; i < 10 && i < kPhotos; ++i) cleaned.push_back(Cleaned(photos[i]));

  // The photos are not restored between the rounds: each run meets what the kill before it left,
  // including any temporary copies.
  for (const auto wait : {5ms, 20ms, 60ms}) {
    const pid_t run = StartKavrel({"-j", "4", "--keep=trailer", "-r", "pics"}, folder_.Path());
    std::this_thread::sleep_for(wait);
    ::kill(run, SIGKILL);
    // A signal is only sent by kill, not yet carried out. Waiting makes sure that no thread of the
    // run still changes files while they are read below.
    WaitForKavrel(run);
    // Each photo is the original or its cleaned form, whole.
    for (int i = 0; i < kPhotos; ++i) {
      const Bytes now = ReadFile(Path("pics/p" + std::to_string(i) + ".jpg"));
      // A file that differs from its original is decoded and compared with photo i % 10: p37 with
      // p7, both made from the same first argument 7. A cut file would not give the same pixels.
      EXPECT_TRUE(now == photos[i] ||
                  DecodedPixels(Path("pics/p" + std::to_string(i) + ".jpg")) ==
                      DecodedPixels(Path("pics/p" + std::to_string(i % 10) + ".jpg")))
          << i;
    }
  }
  const KavrelRun again = Kavrel({"--keep=trailer", "-r", "pics"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Temporaries(folder_.Path()), std::vector<std::string>{});
  // The same --keep=trailer is needed here, since otherwise the trailers kept on purpose would
  // count as removable.
  EXPECT_EQ(Kavrel({"-r", "-n", "--keep=trailer", "pics"}).out.find("would remove"),
            std::string::npos);
}

// Files far bigger than a photo are read and copied in blocks: the result is the same.
TEST_F(HostileTest, AHugeFileIsCleanedLikeASmallOne) {
  const Bytes photo = CameraPhoto(1);
  // 17 << 20 is 17825792 bytes, appended behind the end of the picture.
  const Bytes huge = WithTrailer(photo, 17 << 20);
  Write("huge.jpg", huge);
  Write("kept.jpg", huge);
  const KavrelRun run = Kavrel({"--verify", "huge.jpg"});
  ASSERT_EQ(run.status, 0) << run.err;
  // By default the trailer is dropped, so the huge file must end up byte for byte like the small
  // photo it began with.
  EXPECT_EQ(ReadFile(Path("huge.jpg")), Cleaned(photo));
  ASSERT_EQ(Kavrel({"--verify", "--keep=trailer", "kept.jpg"}).status, 0);
  Bytes expected = Cleaned(photo);
  // In the huge file the trailer starts at photo.size(). It must follow the cleaned photo
  // unchanged, although everything in front of it has become shorter.
  expected.insert(expected.end(), huge.begin() + static_cast<std::ptrdiff_t>(photo.size()),
                  huge.end());
  EXPECT_EQ(ReadFile(Path("kept.jpg")), expected);
}

TEST_F(HostileTest, ATemporaryLeftByAKilledRunGoesWithTheNextRun) {
  Write("a.jpg", CameraPhoto(1));
  Write(kavrel::TemporaryName("a.jpg"), {1, 2, 3});
  const KavrelRun run = Kavrel({"a.jpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListFolder(folder_.Path()), std::vector<std::string>{"a.jpg"});
}

// A name a person chose that only looks like a leftover copy (a backup made with such a
// suffix by an earlier version, say) is no leftover; such a suffix is refused from now on.
TEST_F(HostileTest, ABackupThatLooksLikeALeftoverCopyStays) {
  const Bytes original = CameraPhoto(2);
  Write(".cover.jpg.kavrel-20240601", original);
  Write(".cover.jpg.kavrel-k1lled00abcd", original);
  Write("cover.jpg", CameraPhoto(3));
  const KavrelRun run = Kavrel({"-r", "."});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path(".cover.jpg.kavrel-20240601")), original);
  EXPECT_EQ(ReadFile(Path(".cover.jpg.kavrel-k1lled00abcd")), original);

  for (const char* suffix : {".kavrel-20240601", "-k1lled00abcd", ".kavrel-x", "x.kavrel-"}) {
    Write("d.jpg", CameraPhoto(4));
    const KavrelRun refused = Kavrel({std::string("--backup=") + suffix, "d.jpg"});
    EXPECT_EQ(refused.status, 2) << suffix;
    EXPECT_THAT(refused.err, HasSubstr("could make names like kavrel's own temporary files"))
        << suffix;
    EXPECT_EQ(ReadFile(Path("d.jpg")), CameraPhoto(4));
  }
  // Suffixes far from the mark stay allowed.
  for (const char* suffix : {"~", ".orig", ".bak-2024-06-01", ".kavrel"}) {
    Write("e.jpg", CameraPhoto(5));
    const KavrelRun kept = Kavrel({std::string("--backup=") + suffix, "e.jpg"});
    EXPECT_EQ(kept.status, 0) << suffix << kept.err;
    EXPECT_EQ(ReadFile(Path(std::string("e.jpg") + suffix)), CameraPhoto(5));
  }
}

TEST_F(HostileTest, AFolderHeldByAnotherKavrelProgramIsWaitedForWithAProgressBar) {
  const Bytes photo = CameraPhoto(1);
  for (int i = 0; i < 3; ++i) Write("held/p" + std::to_string(i) + ".jpg", photo);
  // Close-on-exec: a descriptor kavrel inherited would hold the lock in kavrel itself.
  const int folder = ::open(Path("held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);  // as the file services of every Kavrel program do
  // The release needs a thread of its own, because Kavrel() below returns only when the run has
  // ended, and the run waits for this lock. Closing the only descriptor left gives the lock up.
  std::thread release([folder] {
    std::this_thread::sleep_for(1800ms);
    ::close(folder);
  });
  const auto start = std::chrono::steady_clock::now();
  const KavrelRun run = Kavrel({"-r", "held"}, ErrorsOnTerminal());
  const auto took = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_EQ(run.status, 0) << run.err;
  // The clock starts shortly after the thread, so the measured time may fall a little short of
  // 1800 ms; 100 ms are allowed for that.
  EXPECT_GE(took, 1700ms);
  EXPECT_THAT(run.err, HasSubstr("0/3 files 0%"));  // the bar, drawn while waiting
  EXPECT_THAT(run.err, HasSubstr("\r\033[K"));      // and taken away again
  EXPECT_EQ(ReadFile(Path("held/p0.jpg")), Cleaned(photo));

  // No bar where standard error is no terminal, however long the run.
  for (int i = 0; i < 3; ++i) Write("held/p" + std::to_string(i) + ".jpg", photo);
  const int again = ::open(Path("held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(again, LOCK_EX), 0);
  std::thread releaseAgain([again] {
    std::this_thread::sleep_for(1500ms);
    ::close(again);
  });
  // The default settings make standard error a pipe. The photos were written anew above, so this
  // run has the same work and a similar wait, and the empty error text is due to the pipe alone.
  const KavrelRun piped = Kavrel({"-r", "held"});
  releaseAgain.join();
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace kavrel::testing

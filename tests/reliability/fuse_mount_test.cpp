// kavrel32 and KAVREL on a camera card as many desktops mount it: exFAT through FUSE
// (exfat-fuse), where renameat2 refuses RENAME_NOREPLACE and link(2) every hard link, and FAT
// through FUSE (fusefat) where the machine has it. Each photo is cleaned with its original
// kept under the backup name, run after run. A machine that cannot mount (not root, no FUSE,
// no loop devices, the drivers missing) skips with the reason.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/console/program_runner.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

testing::ProgramRun Shell(const std::string& script, const fs::path& folder) {
  return testing::RunProgram("/bin/sh", {"-c", script}, folder);
}

bool Found(const std::string& program) {
  return Shell("command -v " + program + " >/dev/null 2>&1", "/").exitCode == 0;
}

// An image file of a fresh file system, on a loop device, mounted by a FUSE driver; unmounted
// and let go again at the end.
class FuseCard {
 public:
  // `mkfs` makes the file system on the image; `mount` mounts "$1" (the loop device) on "$2".
  FuseCard(const fs::path& base, const std::string& mkfs, const std::string& mount)
      : image_(base / "card.img"), mountPoint_(base / "card") {
    fs::create_directory(mountPoint_);
    const testing::ProgramRun made = Shell("truncate -s 64M card.img && " + mkfs +
                                               " card.img >/dev/null 2>&1 && "
                                               "losetup -f --show card.img",
                                           base);
    if (made.exitCode != 0 || made.output.empty()) {
      problem_ = "cannot make a loop device of a file system image (" + made.output + ")";
      return;
    }
    device_ = made.output.substr(0, made.output.find('\n'));
    const testing::ProgramRun mounted = testing::RunProgram(
        "/bin/sh", {"-c", mount + " \"$1\" \"$2\" 2>&1", "sh", device_, mountPoint_.string()},
        base);
    if (mounted.exitCode != 0) {
      problem_ = "cannot mount it: " + mounted.output;
      return;
    }
    mounted_ = true;
  }
  ~FuseCard() {
    if (mounted_) Shell("umount \"" + mountPoint_.string() + "\" 2>/dev/null", "/");
    if (!device_.empty()) Shell("losetup -d " + device_ + " 2>/dev/null", "/");
  }
  FuseCard(const FuseCard&) = delete;
  FuseCard& operator=(const FuseCard&) = delete;

  const std::string& Problem() const { return problem_; }
  const fs::path& Folder() const { return mountPoint_; }
  // The file system type the kernel reports for the mount: FUSE's.
  std::string Type() const {
    return Shell("stat -f -c %T \"" + mountPoint_.string() + "\"", "/").output;
  }

 private:
  fs::path image_, mountPoint_;
  std::string device_;
  bool mounted_ = false;
  std::string problem_;
};

struct Card {
  const char* name;
  const char* mkfs;
  const char* mount;
  const char* driver;  // the program that must be there
};

struct Program {
  const char* name;
  const char* path;
};

void PrintTo(const Card& card, std::ostream* out) { *out << card.name; }
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

class FuseMountTest : public ::testing::TestWithParam<std::tuple<Card, Program>> {};

TEST_P(FuseMountTest, EveryPhotoIsCleanedWithItsBackupRunAfterRun) {
  const auto& [card, program] = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system image needs root";
  if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse on this machine";
  for (const char* needed : {card.driver, "losetup", "truncate"}) {
    if (!Found(needed)) GTEST_SKIP() << needed << " is not installed";
  }
  testing::TempFolder base;
  FuseCard mounted(base.Path(), card.mkfs, card.mount);
  if (!mounted.Problem().empty()) GTEST_SKIP() << mounted.Problem();
  ASSERT_NE(mounted.Type().find("fuse"), std::string::npos) << mounted.Type();

  const Bytes source = testing::CameraLikeJpeg();
  const Bytes cleaned = testing::ExpectedCleaned(source, 1044);
  const std::vector<std::string> names = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
  for (const std::string& name : names) testing::WriteFile(mounted.Folder() / name, source);

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const testing::ProgramRun ran = testing::RunProgram(program.path, {"*.jpg"}, mounted.Folder());
    EXPECT_EQ(ran.exitCode, 0);
    // The second run finds every photo clean; the backups stay as they are.
    const std::string summary = run == 1 ? "Processed 3 file(s), 3 of them cleaned, 0 error(s)."
                                         : "Processed 3 file(s), 0 of them cleaned, 0 error(s).";
    EXPECT_NE(ran.output.find(summary), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("Error #"), std::string::npos) << ran.output;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(testing::ReadFile(mounted.Folder() / name), cleaned);
      const std::string backup = name.substr(0, name.size() - 3) + "BAK";
      EXPECT_EQ(testing::ReadFile(mounted.Folder() / backup), source);
      EXPECT_FALSE(fs::exists(mounted.Folder() / (name.substr(0, name.size() - 3) + "TMP")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, FuseMountTest,
    ::testing::Combine(::testing::Values(Card{"exFAT", "mkfs.exfat", "mount.exfat-fuse",
                                              "mount.exfat-fuse"},
                                         Card{"FAT", "mkfs.vfat", "fusefat -o rw+", "fusefat"}),
                       ::testing::Values(Program{"kavrel32", KAVREL32_PROGRAM},
                                         Program{"KAVREL", KAVREL_DOS_PROGRAM})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace kavrel

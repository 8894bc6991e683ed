// The walk of a real tree: which files, in which order, where their output goes, and what
// becomes a problem where it stands.
#include "cli/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace kavrel::cli {
namespace {

using kavrel::testing::TempFolder;
using kavrel::testing::WriteFile;

// "shown" for a file, "shown: problem" for a problem.
std::vector<std::string> Listing(const std::vector<WorkItem>& items) {
  // The order of the items is kept, so comparing two listings checks the order of the walk as
  // well.
  std::vector<std::string> lines;
  for (const WorkItem& item : items) {
    lines.push_back(item.problem.empty() ? item.shown : item.shown + ": " + item.problem);
  }
  return lines;
}

// Each test gets a fresh tree and works inside it, so operands and expected names can be short
// relative paths. The working folder belongs to the whole process, so these tests cannot share a
// process with others running at the same time.
class FileWalkTest : public ::testing::Test {
 protected:
  // The change of folder comes first, as every path after it is relative.
  void SetUp() override {
    std::filesystem::current_path(folder_.Path());
    std::filesystem::create_directories("pics/b/deep");
    std::filesystem::create_directories("pics/a");
    std::filesystem::create_directories("outside");
    for (const char* name :
         {"pics/z.JPG", "pics/m.jpeg", "pics/notes.txt", "pics/a/1.jpe", "pics/b/deep/2.jfif",
          "pics/b/.hidden.jpg", "pics/b/3.jfi", "pics/b/3.jpg~", "outside/far.jpg", "raw.dat"}) {
      // A single byte is no JPEG, so whatever the walk takes, it takes by name and not by content.
      WriteFile(name, {1});
    }
    // A relative link is resolved from the folder it lies in, here pics, hence the two dots.
    std::filesystem::create_symlink("../outside/far.jpg", "pics/link.jpg");
    // A folder behind a name that ends like a photo's: the extension alone must not get it taken.
    std::filesystem::create_symlink("../outside", "pics/folder-link.jpg");
    std::filesystem::create_symlink("nowhere.jpg", "pics/dangling.jpg");
  }
  // Leaves the tree before folder_ is destroyed, so the process does not stay in a folder that is
  // gone.
  void TearDown() override { std::filesystem::current_path("/"); }

  TempFolder folder_;
};

// Extensions match in either case (z.JPG). Missing from the list are notes.txt, 3.jpg~ and
// folder-link.jpg, which leads to a folder. The dangling link is listed as a problem instead of
// being dropped.
TEST_F(FileWalkTest, RecursionTakesJpegNamesSortedAndFollowsFileLinksOnly) {
  const std::vector<WorkItem> items = WalkPaths({"pics"}, {.recursive = true, .outputFolder = {}});
  EXPECT_EQ(Listing(items), (std::vector<std::string>{
                                "pics/a/1.jpe",
                                "pics/b/.hidden.jpg",
                                "pics/b/3.jfi",
                                "pics/b/deep/2.jfif",
                                "pics/dangling.jpg: a symbolic link to nothing",
                                "pics/link.jpg",
                                "pics/m.jpeg",
                                "pics/z.JPG",
                            }));
  // The link's target is the real file outside the tree.
  EXPECT_EQ(items[5].target, (folder_.Path() / "outside/far.jpg").string());
  // Targets are full paths with links resolved, so the expected one starts from the canonical form
  // of the temporary folder, whose own path may contain a link.
  EXPECT_EQ(items[0].target,
            (std::filesystem::canonical(folder_.Path()) / "pics/a/1.jpe").string());
}

// The extension filter is for recursion only: raw.dat is taken because it was named. Items come in
// the order of the operands, problems among them.
TEST_F(FileWalkTest, OperandsAreTakenWhateverTheirNames) {
  EXPECT_EQ(Listing(WalkPaths({"raw.dat", "missing.jpg", "pics", "pics/link.jpg"}, {})),
            (std::vector<std::string>{"raw.dat", "missing.jpg: No such file or directory",
                                      "pics: is a folder (-r cleans the photos in it)",
                                      "pics/link.jpg"}));
  // A character device exists and can be opened, but it is neither a file nor a folder.
  EXPECT_EQ(Listing(WalkPaths({"/dev/null"}, {})),
            std::vector<std::string>{"/dev/null: not a regular file"});
}

// The operand's own path is left out of the output: pics/b/deep/2.jfif becomes out/deep/2.jfif,
// without pics/b. A file named directly goes straight into the output folder under its last name.
TEST_F(FileWalkTest, OutputsMirrorTheTreeBelowTheOperand) {
  const std::vector<WorkItem> items =
      WalkPaths({"pics/b", "raw.dat"}, {.recursive = true, .outputFolder = "out"});
  ASSERT_EQ(items.size(), 4U);
  EXPECT_EQ(items[0].output, "out/.hidden.jpg");
  EXPECT_EQ(items[1].output, "out/3.jfi");
  EXPECT_EQ(items[2].output, "out/deep/2.jfif");
  EXPECT_EQ(items[3].output, "out/raw.dat");
  // The full form is absolute, although the output folder was given as a relative path that SetUp
  // does not create.
  EXPECT_EQ(items[2].outputFull,
            (std::filesystem::canonical(folder_.Path()) / "out/deep/2.jfif").string());
}

// Both clashes are found during the walk, before anything is written.
TEST_F(FileWalkTest, TwoFilesForOneOutputOrTheFileItselfAreProblems) {
  // Two spellings of one file lead to the same output. The first keeps it and only the later one
  // becomes a problem.
  EXPECT_EQ(Listing(WalkPaths({"pics/z.JPG", "pics/b/../z.JPG"}, {.outputFolder = "o"})),
            (std::vector<std::string>{"pics/z.JPG",
                                      "pics/b/../z.JPG: an earlier file already goes to o/z.JPG"}));
  // With pics as the output folder, pics/z.JPG would be its own output.
  EXPECT_EQ(
      Listing(WalkPaths({"pics/z.JPG"}, {.outputFolder = "pics"})),
      (std::vector<std::string>{"pics/z.JPG: -o would put the cleaned file over the file itself"}));
}

// Keys are compared as whole sets for the link and its file, and one by one for an unrelated
// photo, which must share none of them.
TEST_F(FileWalkTest, KeysJoinTheNamesOfOneFile) {
  const std::vector<WorkItem> items =
      WalkPaths({"outside/far.jpg", "pics/link.jpg", "pics/m.jpeg"}, {});
  const JobKeys far = KeysOf(items[0], std::nullopt);
  const JobKeys link = KeysOf(items[1], std::nullopt);
  // The suffix adds the backup's name to the keys, here that of m.jpeg~, which need not exist.
  const JobKeys other = KeysOf(items[2], std::string("~"));
  EXPECT_EQ(far, link);  // a link and its file are one file
  for (const std::uint64_t key : other) {
    EXPECT_EQ(std::count(far.begin(), far.end(), key), 0);
  }
  // name, identity, backup name, and the name and backup name in lower case
  EXPECT_EQ(other.size(), 5U);
}

TEST_F(FileWalkTest, AnUnreadableFolderIsAProblemWhereItStands) {
  // Permission bits do not stop root, so the folder would be read and the expected problem would
  // not appear.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_EQ(::chmod("pics/b", 0), 0);
  // The listing is stored first so that the mode can be restored before the check; a folder with
  // mode 0 could not be emptied when the fixture goes.
  const std::vector<std::string> listing =
      Listing(WalkPaths({"pics"}, {.recursive = true, .outputFolder = {}}));
  ::chmod("pics/b", 0755);
  // Entry 0 is pics/a/1.jpe. The unreadable folder takes one place in the sorted order, instead of
  // its three photos.
  EXPECT_EQ(listing[1], "pics/b: cannot read the folder: Permission denied");
}

// ---- Failing calls, through the system-call table ----

// The call that fails in the walk below, and how.
std::string failingCall;
// Globals, because the call table holds plain function pointers, which cannot carry state of their
// own.
int failingError = 0;

// Sets errno just before the wrapper returns its failure value, as the real call would. It fails
// every call of that name, not only the first, and an empty failingCall matches none.
bool WalkCallFails(const char* call) {
  if (failingCall != call) return false;
  errno = failingError;
  return true;
}
DIR* FailingFdopendir(int descriptor) {
  return WalkCallFails("fdopendir") ? nullptr : ::fdopendir(descriptor);
}
// A null from readdir also means the end of the folder. Only errno tells the two apart, so this
// row checks that an error is not taken for an empty folder.
struct dirent* FailingReaddir(DIR* folder) {
  return WalkCallFails("readdir") ? nullptr : ::readdir(folder);
}
char* FailingRealpath(const char* path, char* resolved) {
  return WalkCallFails("realpath") ? nullptr : ::realpath(path, resolved);
}
// The real openat takes its mode as a variable argument; the wrapper has it fixed to fit the
// table.
int FailingOpenat(int folder, const char* path, int flags, mode_t mode) {
  return WalkCallFails("openat") ? -1 : ::openat(folder, path, flags, mode);
}
// Fails the walk's own status calls, relative to a folder it holds; an operand's status
// (relative to the working folder) fails like realpath's row below.
int FailingFstatat(int folder, const char* path, struct stat* info, int flags) {
  // The conditional binds last: both tests must hold for -1, and a call relative to AT_FDCWD goes
  // to the real function.
  return folder != AT_FDCWD && WalkCallFails("fstatat") ? -1 : ::fstatat(folder, path, info, flags);
}

struct WalkFault {
  const char* call;
  int error;
  std::vector<std::string> listing;  // of a walk of pics/a with -r, then of pics/z.JPG
};
void PrintTo(const WalkFault& fault, std::ostream* out) { *out << fault.call; }

// FileWalkTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FileWalkFaultTest : public FileWalkTest, public ::testing::WithParamInterface<WalkFault> {};

// A call that fails becomes a problem where it stands, with the system's words; the walk
// goes on with the other operands.
TEST_P(FileWalkFaultTest, AFailingCallIsAProblemWhereItStands) {
  // A copy of the real table: the calls not replaced below still reach the system.
  PosixSystemCalls calls = RealSystemCalls();
  calls.fdopendir = &FailingFdopendir;
  calls.readdir = &FailingReaddir;
  calls.realpath = &FailingRealpath;
  calls.openat = &FailingOpenat;
  calls.fstatat = &FailingFstatat;
  failingCall = GetParam().call;
  failingError = GetParam().error;
  const std::vector<WorkItem> items =
      WalkPaths({"pics/a", "pics/z.JPG"}, {.recursive = true, .outputFolder = {}}, calls);
  // Cleared at once, so the fault does not outlast the walk.
  failingCall.clear();
  EXPECT_EQ(Listing(items), GetParam().listing);
}

// Each row shows how far a fault reaches. Without fdopendir or readdir only the folder operand
// fails, and pics/z.JPG is still listed as fine; realpath and openat serve both operands, so both
// report the error. A failing fstatat leaves the folder readable and marks the photo inside it.
INSTANTIATE_TEST_SUITE_P(
    Calls, FileWalkFaultTest,
    ::testing::Values(
        WalkFault{"fdopendir",
                  ENOMEM,
                  {"pics/a: cannot read the folder: Cannot allocate memory", "pics/z.JPG"}},
        WalkFault{
            "readdir", EIO, {"pics/a: cannot read the folder: Input/output error", "pics/z.JPG"}},
        WalkFault{
            "realpath", EACCES, {"pics/a: Permission denied", "pics/z.JPG: Permission denied"}},
        WalkFault{"openat",
                  EMFILE,
                  {"pics/a: cannot read the folder: Too many open files",
                   "pics/z.JPG: cannot open the folder: Too many open files"}},
        WalkFault{"fstatat",
                  EIO,
                  {"pics/a/1.jpe: Input/output error",
                   "pics/z.JPG: " + std::string("changed while it was walked; left alone")}}),
    [](const auto& info) { return std::string(info.param.call); });

}  // namespace
}  // namespace kavrel::cli

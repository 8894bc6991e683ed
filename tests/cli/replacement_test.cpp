// Safe replacement on real files: the copy is invisible until it takes the name, gone when not
// committed, and carries the source's permissions, owner, times and extended attributes.
#include "platform/posix/atomic_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/statfs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace kavrel::cli {
namespace {

using kavrel::testing::ListFolder;
using kavrel::testing::ReadFile;
using kavrel::testing::TempFolder;
using kavrel::testing::WriteFile;

// Uses lstat, so a link is reported as a link and not as what it points to. A failed call marks
// the test as failed but still returns, with the struct zero-filled.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class ReplacementTest : public ::testing::Test {
 protected:
  // ASSERT is needed here: each Replacement below is made from this descriptor and a bare name.
  // O_PATH gives a descriptor that only locates the folder and cannot be used to read it.
  void SetUp() override {
    WriteFile(folder_ / "photo.jpg", {1, 2, 3, 4});
    folderFd_ = UniqueFd(::open(folder_.Path().c_str(), O_PATH | O_DIRECTORY));
    ASSERT_TRUE(folderFd_.Valid());
  }

  // Returns the first error text, or an empty string when both steps worked. It neither syncs nor
  // commits, so each test decides how far the copy gets.
  std::string WriteCopy(Replacement& copy, const std::vector<std::uint8_t>& bytes) {
    if (std::string failed = copy.Create(); !failed.empty()) return failed;
    return WriteAt(copy.Descriptor(), bytes, 0);
  }

  // Members are destroyed in reverse order, so the descriptor goes before the folder it refers to.
  TempFolder folder_;
  UniqueFd folderFd_;
};

TEST_F(ReplacementTest, AnUncommittedCopyLeavesNothingBehind) {
  {
    // The inner block matters: the copy's destructor has to run before the folder is listed below.
    Replacement copy(folderFd_.Get(), "photo.jpg");
    ASSERT_EQ(WriteCopy(copy, {9, 9}), "");
    ASSERT_EQ(copy.Sync(), "");
  }
  EXPECT_EQ(ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(ReadFile(folder_ / "photo.jpg"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(ReplacementTest, TheCopyTakesTheNameWithTheSourcesAttributes) {
  const std::string source = folder_ / "photo.jpg";
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  const std::string value = "https://example.invalid/where-it-came-from";
  if (::setxattr(source.c_str(), "user.xdg.origin.url", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  const struct timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(source.c_str(), 1234, 5678), 0);
  }
  const struct stat before = StatOf(source);

  UniqueFd original(::open(source.c_str(), O_RDONLY));
  Replacement copy(folderFd_.Get(), "photo.jpg");
  ASSERT_EQ(WriteCopy(copy, {7, 7, 7}), "");
  ASSERT_EQ(copy.CopyAttributesFrom(original.Get(), before), "");
  ASSERT_EQ(copy.SetTimesFrom(before), "");
  ASSERT_EQ(copy.Sync(), "");
  ASSERT_EQ(copy.Commit({}).text, "");

  // Looked at before anything reads the file: a read may set its access time.
  const struct stat after = StatOf(source);
  EXPECT_EQ(ReadFile(source), (std::vector<std::uint8_t>{7, 7, 7}));
  EXPECT_EQ(ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(after.st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(after.st_atim.tv_sec, 1500000000);
  EXPECT_EQ(after.st_atim.tv_nsec, 123456789);
  if (root) {
    EXPECT_EQ(after.st_uid, 1234U);
    EXPECT_EQ(after.st_gid, 5678U);
  }
  char kept[128] = {};
  const ssize_t size = ::getxattr(source.c_str(), "user.xdg.origin.url", kept, sizeof kept);
  EXPECT_EQ(std::string(kept, size > 0 ? static_cast<std::size_t>(size) : 0), value);
}

TEST_F(ReplacementTest, TheBackupIsTheOriginalFileItself) {
  const std::string source = folder_ / "photo.jpg";
  WriteFile(folder_ / "photo.jpg~", {0});  // an older backup makes way
  const struct stat before = StatOf(source);
  Replacement copy(folderFd_.Get(), "photo.jpg");
  ASSERT_EQ(WriteCopy(copy, {5}), "");
  const std::string backup = "photo.jpg~";
  UniqueFd original(::open(source.c_str(), O_RDONLY));
  CommitRules rules;
  rules.source = &before;
  rules.sourceDescriptor = original.Get();
  rules.backupName = &backup;
  ASSERT_EQ(copy.Commit(rules).text, "");
  EXPECT_EQ(ReadFile(source), std::vector<std::uint8_t>{5});
  EXPECT_EQ(ReadFile(folder_ / "photo.jpg~"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(StatOf(folder_ / "photo.jpg~").st_ino, before.st_ino);
  EXPECT_EQ(ListFolder(folder_.Path()), (std::vector<std::string>{"photo.jpg", "photo.jpg~"}));
}

TEST_F(ReplacementTest, TheCopyReplacesALinkPlantedUnderTheNameNotItsTarget) {
  // Whatever stands under the name when the copy is committed is replaced as a name.
  WriteFile(folder_ / "elsewhere", {42});
  ::unlink((folder_ / "photo.jpg").c_str());
  ASSERT_EQ(::symlink("elsewhere", (folder_ / "photo.jpg").c_str()), 0);
  Replacement copy(folderFd_.Get(), "photo.jpg");
  ASSERT_EQ(WriteCopy(copy, {6}), "");
  ASSERT_EQ(copy.Commit({}).text, "");
  EXPECT_EQ(ReadFile(folder_ / "elsewhere"), std::vector<std::uint8_t>{42});
  EXPECT_TRUE(S_ISREG(StatOf(folder_ / "photo.jpg").st_mode));
}

TEST_F(ReplacementTest, CopyAtCopiesRangesAndNoticesAShortSource) {
  WriteFile(folder_ / "source", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  UniqueFd source(::open((folder_ / "source").c_str(), O_RDONLY));
  UniqueFd target(::open((folder_ / "target").c_str(), O_RDWR | O_CREAT, 0600));
  // Three bytes from offset 6 give 6, 7, 8 at the start of the target; the next call puts two
  // bytes from offset 1, the values 1 and 2, at offset 3.
  ASSERT_EQ(CopyAt(source.Get(), 6, target.Get(), 0, 3), "");
  ASSERT_EQ(CopyAt(source.Get(), 1, target.Get(), 3, 2), "");
  EXPECT_EQ(ReadFile(folder_ / "target"), (std::vector<std::uint8_t>{6, 7, 8, 1, 2}));
  // Only two of the five bytes asked for exist from offset 8 of a ten-byte source, so an error
  // text must come back.
  EXPECT_NE(CopyAt(source.Get(), 8, target.Get(), 5, 5), "");
}

int writesRefused = 0;
ssize_t RefusingPwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
  if (writesRefused > 0) {
    --writesRefused;
    errno = ENOSPC;
    return -1;
  }
  return ::pwrite(descriptor, bytes, count, offset);
}

// Like a save file: the first failure is kept, the steps after it do nothing, and the commit
// gives it instead of putting anything in place.
TEST_F(ReplacementTest, TheFirstFailureIsKeptAndTheCommitGivesIt) {
  PosixSystemCalls calls = RealSystemCalls();
  calls.pwrite = &RefusingPwrite;
  writesRefused = 1;
  {
    Replacement copy(folderFd_.Get(), "photo.jpg", calls);
    EXPECT_EQ(copy.Create(), "");
    const std::vector<std::uint8_t> bytes{8, 8};
    const std::string full = "cannot write the cleaned file: No space left on device";
    EXPECT_EQ(copy.Write(bytes, 0), full);
    EXPECT_EQ(copy.Write(bytes, 0), full);  // would go through now, but does nothing
    EXPECT_EQ(copy.Sync(), full);
    EXPECT_EQ(copy.Error(), full);
    const CommitResult committed = copy.Commit({});
    EXPECT_EQ(committed.outcome, CommitOutcome::kFailed);
    EXPECT_EQ(committed.text, full);
    struct stat own {};
    ASSERT_EQ(::fstat(copy.Descriptor(), &own), 0);
    EXPECT_EQ(own.st_size, 0);
  }
  writesRefused = 0;
  EXPECT_EQ(ListFolder(folder_.Path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(ReadFile(folder_ / "photo.jpg"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Another program swaps the names a.jpg and b.jpg (mv a.jpg t; mv b.jpg a.jpg; mv t b.jpg),
// moving on at the moments its script says, while a copy of a.jpg is committed with a backup.
// Just before the copy takes the name, the program swaps once: the exchange brings out the
// other photo, which must go back; and right after the exchange a.jpg is missing for an
// instant. Put under the missing name, that photo would be replaced by the program's next
// rename (mv b.jpg a.jpg) and lost: whatever the moments, each photo stays under one name.
struct Swapper {
  int folder = -1;
  int step = 0;                 // the next of the three renames
  bool afterEveryCall = false;  // else only after a rename of a.jpg that went through
  bool exchanged = false;       // the copy's first exchange happened
  void Step() {
    static const char* const from[] = {"a.jpg", "b.jpg", "t.swap"};
    static const char* const to[] = {"t.swap", "a.jpg", "b.jpg"};
    (void)::renameat(folder, from[step], folder, to[step]);
    step = (step + 1) % 3;
  }
};
Swapper swapper;

int SwappingRenameat2(int fromFolder, const char* from, int toFolder, const char* to,
                      unsigned int flags) {
  const bool ofName = std::string_view(to) == "a.jpg";
  if (ofName && !swapper.exchanged && flags == RENAME_EXCHANGE) {
    swapper.exchanged = true;
    for (int i = 0; i < 3; ++i) swapper.Step();
  }
  const int renamed = ::renameat2(fromFolder, from, toFolder, to, flags);
  const int error = errno;
  if (ofName && swapper.exchanged && (renamed == 0 || swapper.afterEveryCall)) swapper.Step();
  errno = error;
  return renamed;
}

struct SwapCase {
  const char* name;
  bool afterEveryCall;
  CommitOutcome outcome;
};
void PrintTo(const SwapCase& swap, std::ostream* out) { *out << swap.name; }

class SwappedNameTest : public ReplacementTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedNameTest, AMissingNameIsNeverFilledWithTheFileThatCameOut) {
  const std::vector<std::uint8_t> first = {1, 1, 1}, second = {2, 2, 2, 2}, cleaned = {1};
  WriteFile(folder_ / "a.jpg", first);
  WriteFile(folder_ / "b.jpg", second);
  const std::string source = folder_ / "a.jpg";
  const struct stat read = StatOf(source);
  UniqueFd original(::open(source.c_str(), O_RDONLY));
  swapper = Swapper{folderFd_.Get(), 0, GetParam().afterEveryCall, false};
  PosixSystemCalls calls = RealSystemCalls();
  calls.renameat2 = &SwappingRenameat2;

  CommitResult committed;
  {
    Replacement copy(folderFd_.Get(), "a.jpg", calls);
    copy.SyncNames(false);
    ASSERT_EQ(WriteCopy(copy, cleaned), "");
    const std::string backup = "a.jpg~";
    CommitRules rules;
    rules.source = &read;
    rules.sourceDescriptor = original.Get();
    rules.backupName = &backup;
    committed = copy.Commit(rules);
  }
  ASSERT_TRUE(swapper.exchanged);
  while (swapper.step != 0) swapper.Step();  // the other program ends its swap

  EXPECT_EQ(committed.outcome, GetParam().outcome) << committed.text;
  std::map<std::vector<std::uint8_t>, int> held;  // contents -> names holding them
  for (const std::string& name : ListFolder(folder_.Path())) {
    EXPECT_FALSE(IsTemporaryName(name)) << name;
    held[ReadFile(folder_ / name)] += 1;
  }
  EXPECT_EQ(held[first], 1) << "the first photo";
  EXPECT_EQ(held[second], 1) << "the second photo";
  EXPECT_FALSE(std::filesystem::exists(folder_ / "a.jpg~")) << "the backup of a commit undone";
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedNameTest,
    ::testing::Values(
        // The name stays missing: the photo that came out gets a name of its own.
        SwapCase{"NameStaysMissing", false, CommitOutcome::kFailed},
        // The name comes back while it is tried again: the copy comes home in an exchange.
        SwapCase{"NameComesBack", true, CommitOutcome::kChanged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemporaryNameTest, NamesAreHiddenFreshAndRecognised) {
  const std::string first = TemporaryName("photo.jpg");
  EXPECT_EQ(first.rfind(".photo.jpg.kavrel-", 0), 0U) << first;
  EXPECT_NE(first, TemporaryName("photo.jpg"));
  EXPECT_TRUE(IsTemporaryName(first));
  // A 255-byte name leaves no room for the added parts, so it has to be shortened to stay within
  // the usual limit for a file name.
  EXPECT_LE(TemporaryName(std::string(255, 'x')).size(), 255U);
  // Near misses, in order: a plain name, nothing after the dash, upper-case letters, seven letters
  // instead of eight, no leading dot, and text after the letters.
  for (const char* other : {"photo.jpg", ".photo.jpg.kavrel-", ".a.kavrel-ABCDEFGH",
                            ".a.kavrel-abcdefg", "a.kavrel-abcdefgh", ".a.kavrel-abcdefgh.jpg"}) {
    EXPECT_FALSE(IsTemporaryName(other)) << other;
  }
}

TEST(TemporaryNameTest, LeftTemporariesGoAndNothingElse) {
  TempFolder folder;
  const std::string left = TemporaryName("photo.jpg");
  WriteFile(folder / left, {1});
  WriteFile(folder / "photo.jpg", {2});
  // Its ending has the right length of eight, but the exclamation mark is no letter, so the file
  // must stay.
  WriteFile(folder / ".photo.jpg.kavrel-notmine!", {3});
  // A link stays even though its name is a valid temporary one.
  const std::string linkName = TemporaryName("other.jpg");
  ASSERT_EQ(::symlink("photo.jpg", (folder / linkName).c_str()), 0);
  RemoveLeftTemporaries(folder.Path().string());
  std::vector<std::string> expected{".photo.jpg.kavrel-notmine!", linkName, "photo.jpg"};
  // The link's name starts with .other and sorts before .photo, so the list as written is not yet
  // in order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(folder.Path()), expected);
}

}  // namespace
}  // namespace kavrel::cli

namespace kavrel::cli {
namespace {

// A table whose file systems all look like FAT (or all like ext4), counting the syncs.
std::atomic<int> wholeSyncs{0};
long fileSystemType = 0;
int CountedSyncfs(int) {
  wholeSyncs += 1;
  return 0;
}
int TypedFstatfs(int, struct statfs* info) {
  *info = {};
  info->f_type = fileSystemType;
  return 0;
}
PosixSystemCalls CountingCalls() {
  PosixSystemCalls calls = RealSystemCalls();
  calls.syncfs = &CountedSyncfs;
  calls.fstatfs = &TypedFstatfs;
  return calls;
}

TEST(LazyFileSystemSyncTest, FatIsSyncedAtTheEndAndAtMostEveryIntervalExt4Never) {
  TempFolder folder;
  UniqueFd descriptor(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY));
  const PosixSystemCalls calls = CountingCalls();
  struct Case {
    long type;
    std::chrono::milliseconds interval;
    int writes;
    int syncsBeforeFinish;
    int syncsAfterFinish;
  };
  for (const Case& test : {Case{0x4d44, std::chrono::hours(1), 5, 0, 1},
                           Case{0x2011BAB0, std::chrono::milliseconds(0), 3, 3, 3},
                           Case{0xEF53, std::chrono::milliseconds(0), 3, 0, 0}}) {
    fileSystemType = test.type;
    wholeSyncs = 0;
    LazyFileSystemSync sync(calls, test.interval);
    for (int i = 0; i < test.writes; ++i) sync.Wrote(descriptor.Get(), 1);
    EXPECT_EQ(wholeSyncs, test.syncsBeforeFinish) << std::hex << test.type;
    EXPECT_EQ(sync.Finish(), "");
    EXPECT_EQ(wholeSyncs, test.syncsAfterFinish) << std::hex << test.type;
    EXPECT_EQ(sync.Finish(), "");  // nothing new to sync
    EXPECT_EQ(wholeSyncs, test.syncsAfterFinish) << std::hex << test.type;
  }
}

std::atomic<int> folderSyncs{0};
int CountedFsync(int) {
  folderSyncs += 1;
  return 0;
}

TEST(LazyFileSystemSyncTest, FoldersThatLostANameAreSyncedOnceAtTheEnd) {
  TempFolder first;
  TempFolder second;
  UniqueFd one(::open(first.Path().c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd other(::open(second.Path().c_str(), O_RDONLY | O_DIRECTORY));
  PosixSystemCalls calls = CountingCalls();
  calls.fsync = &CountedFsync;
  folderSyncs = 0;
  wholeSyncs = 0;
  LazyFileSystemSync sync(calls, std::chrono::milliseconds(0));
  for (int i = 0; i < 4; ++i) sync.Removed(one.Get());
  sync.Removed(other.Get());
  EXPECT_EQ(folderSyncs, 0);  // nothing waits for it during the run
  EXPECT_EQ(sync.Finish(), "");
  EXPECT_EQ(folderSyncs, 2);
  EXPECT_EQ(wholeSyncs, 0);
  EXPECT_EQ(sync.Finish(), "");
  EXPECT_EQ(folderSyncs, 2);
}

TEST(LazyFileSystemSyncTest, AFolderThatCannotBeWrittenOutFailsTheFinish) {
  TempFolder folder;
  UniqueFd descriptor(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY));
  PosixSystemCalls calls = CountingCalls();
  calls.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  LazyFileSystemSync sync(calls, std::chrono::milliseconds(0));
  sync.Removed(descriptor.Get());
  EXPECT_NE(sync.Finish(), "");
}

TEST(TemporaryNameTest, BackupSuffixesThatCouldMakeTemporaryNamesAreTold) {
  for (const char* suffix : {".kavrel-20240601", "kavrel-", "-abcdefgh1234", "x-abcdefgh1234"}) {
    EXPECT_TRUE(CouldEndTemporaryName(suffix)) << suffix;
  }
  for (const char* suffix : {"~", ".orig", ".bak", "1234", ".kavrel", "-abcdefgh123"}) {
    EXPECT_FALSE(CouldEndTemporaryName(suffix)) << suffix;
  }
  // Whatever name it follows, an allowed suffix never makes a temporary name.
  const std::string temporary = TemporaryName("a.jpg");
  EXPECT_TRUE(CouldEndTemporaryName(temporary.substr(temporary.size() - 13)));
}

}  // namespace
}  // namespace kavrel::cli

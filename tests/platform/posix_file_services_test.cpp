// The POSIX file services keep the Win32 semantics the programs rely on, on a real folder.
#include "platform/posix/posix_file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the file services against real files in a temporary folder and compares their answers with
// Win32 result numbers. A test typically prepares names with Make or std::filesystem, calls the
// services, then looks at the disk by other means, so a wrong effect shows even when the returned
// code is right. Open files, searches and folder locks come back as objects whose lifetime
// matters: several tests end one early to see what is released. A search also influences later
// calls on the same services object, which the swapped folder test relies on.
std::span<const std::byte> AsBytes(const std::vector<std::uint8_t>& bytes) {
  return std::as_bytes(std::span(bytes));
}

// GoogleTest builds a new fixture for each test, so neither files nor anything the services
// remember carries over. The services are declared after the folder and are therefore destroyed
// before it.
class PosixFileServicesTest : public ::testing::Test {
 protected:
  std::string Make(std::string_view name, const std::vector<std::uint8_t>& bytes = {1, 2, 3}) {
    const std::string path = folder_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }

  // Collects the names a whole search gives, in the order given. A failed FindFirst gives an empty
  // list, and its number goes to code when the caller passes one.
  std::vector<std::string> Find(std::string_view mask, std::uint32_t attributes,
                                IoResult* code = nullptr) {
    FindResult found = files_.FindFirst(mask, attributes);
    if (code) *code = found.code;
    std::vector<std::string> names;
    if (found.code != io::kOk) return names;
    // The first match arrives with the search itself and FindNext starts at the second, so it has
    // to be added before the loop.
    names.push_back(found.first.name);
    for (auto next = found.search->FindNext(); next.code == io::kOk;
         next = found.search->FindNext()) {
      names.push_back(next.entry.name);
    }
    return names;
  }

  testing::TempFolder folder_;
  PosixFileServices files_;
};

TEST_F(PosixFileServicesTest, OpenFailuresCarryWin32Numbers) {
  EXPECT_EQ(files_.Open(folder_ / "missing.jpg", OpenMode::kRead).code, io::kFileNotFound);
  // open(2) gives ENOENT both for a missing file and for a missing folder on the way to it; Win32
  // tells them apart as 2 and 3, so the services must find out which it was.
  EXPECT_EQ(files_.Open(folder_ / "no/such.jpg", OpenMode::kRead).code, io::kPathNotFound);
  EXPECT_EQ(files_.Open(Make("file") + "/below", OpenMode::kRead).code, io::kPathNotFound);
  std::filesystem::create_directory(folder_ / "dir");
  // POSIX lets a folder be opened for reading, so this refusal cannot be left to open(2).
  EXPECT_EQ(files_.Open(folder_ / "dir", OpenMode::kRead).code, io::kAccessDenied);
}

TEST_F(PosixFileServicesTest, ReadOnlyFilesAreHonouredEvenForRoot) {
  const std::string path = Make("locked.jpg");
  // Root passes the kernel's permission checks, so under root the refusals below can only come
  // from the services looking at the mode bits.
  testing::MakeReadOnly(path);
  EXPECT_EQ(files_.Open(path, OpenMode::kRead).code, io::kOk);
  EXPECT_EQ(files_.Open(path, OpenMode::kReadWrite).code, io::kAccessDenied);
  EXPECT_EQ(files_.Create(path, {}).code, io::kAccessDenied);
  // unlink(2) asks for write permission on the folder, not on the file, so the file's own
  // read-only state has to be checked separately.
  EXPECT_EQ(files_.Delete(path), io::kAccessDenied);
  EXPECT_EQ(testing::ReadFile(path), (Bytes{1, 2, 3}));
  // A read-only file may still be renamed, as on Windows.
  EXPECT_EQ(files_.Rename(path, folder_ / "moved.jpg"), io::kOk);
}

TEST_F(PosixFileServicesTest, CreateEmptiesAnExistingFile) {
  const std::string path = Make("old.TMP", {1, 2, 3, 4, 5});
  OpenResult created = files_.Create(path, {});
  ASSERT_EQ(created.code, io::kOk);
  // Two bytes go into a file that held five. Had Create kept the old content, the size would still
  // be 5 and the tail 3, 4, 5 would follow.
  const Bytes data = {9, 8};
  ASSERT_EQ(created.file->Write(AsBytes(data)), io::kOk);
  EXPECT_EQ(created.file->Size().size, 2);
  ASSERT_EQ(created.file->Close(), io::kOk);
  EXPECT_EQ(testing::ReadFile(path), data);
}

TEST_F(PosixFileServicesTest, ReadsComeUpShortOnlyAtTheEnd) {
  OpenResult opened = files_.Open(Make("a", {1, 2, 3, 4, 5}), OpenMode::kRead);
  ASSERT_EQ(opened.code, io::kOk);
  std::byte buffer[4];
  ASSERT_EQ(opened.file->Seek(3), io::kOk);
  // From offset 3 of 5 only two bytes remain, so a buffer of four gets a count of 2 with a success
  // code. A short count is how a caller learns of the end.
  const ReadResult read = opened.file->Read(buffer);
  EXPECT_EQ(read.code, io::kOk);
  EXPECT_EQ(read.count, 2);
  EXPECT_EQ(buffer[0], std::byte{4});
  EXPECT_EQ(opened.file->Read(buffer).count, 0);
  // A position before the start is refused as a seek error.
  EXPECT_EQ(opened.file->Seek(-1), io::kSeekError);
  ASSERT_EQ(opened.file->Close(), io::kOk);
  // The object outlives its descriptor: after Close, calls answer "not open". A second close must
  // not reach the system, where the same number may by then belong to another file.
  EXPECT_EQ(opened.file->Read(buffer).code, io::kFileNotOpen);
  EXPECT_EQ(opened.file->Close(), io::kFileNotOpen);
}

TEST_F(PosixFileServicesTest, RenameNeverReplaces) {
  const std::string a = Make("a", {1});
  const std::string b = Make("b", {2});
  // Plain rename(2) silently replaces an existing target, so the refusal needs more than that
  // call. Both contents are read back to show that neither file was touched.
  EXPECT_EQ(files_.Rename(a, b), io::kAlreadyExists);
  EXPECT_EQ(testing::ReadFile(a), Bytes{1});
  EXPECT_EQ(testing::ReadFile(b), Bytes{2});
  EXPECT_EQ(files_.Rename(folder_ / "missing", folder_ / "c"), io::kFileNotFound);
  // Replace is the counterpart that may overwrite: the name a disappears and b now holds a's
  // content.
  EXPECT_EQ(files_.Replace(a, b), io::kOk);
  EXPECT_FALSE(testing::Exists(a));
  EXPECT_EQ(testing::ReadFile(b), Bytes{1});
}

TEST_F(PosixFileServicesTest, DeleteRefusesFoldersAndMissingFiles) {
  std::filesystem::create_directory(folder_ / "dir");
  EXPECT_EQ(files_.Delete(folder_ / "dir"), io::kAccessDenied);
  EXPECT_EQ(files_.Delete(folder_ / "missing"), io::kFileNotFound);
  const std::string path = Make("x");
  EXPECT_EQ(files_.Delete(path), io::kOk);
  EXPECT_FALSE(testing::Exists(path));
}

TEST_F(PosixFileServicesTest, ModificationTimeTravelsThroughHandles) {
  const std::string path = Make("t");
  OpenResult opened = files_.Open(path, OpenMode::kReadWrite);
  ASSERT_EQ(opened.code, io::kOk);
  // A past time is used so that it cannot be mistaken for the time the file was made.
  ASSERT_EQ(opened.file->SetModificationTime({1600000000, 0}), io::kOk);
  EXPECT_EQ(opened.file->GetModificationTime().time, (FileTime{1600000000, 0}));
  ASSERT_EQ(opened.file->Close(), io::kOk);
  // Read again by path after the close, to show that the time reached the file and that closing
  // did not renew it.
  EXPECT_EQ(testing::ModificationTime(path), (testing::Timestamp{1600000000, 0}));
}

TEST_F(PosixFileServicesTest, AttributesFollowPermissionsAndNames) {
  const std::string hidden = Make(".hidden");
  const std::string locked = Make("locked");
  testing::MakeReadOnly(locked);
  // POSIX has no hidden bit; the leading dot of the name stands in for it.
  EXPECT_TRUE(files_.GetAttributes(hidden).attributes.flags & attr::kHidden);
  EXPECT_TRUE(files_.GetAttributes(locked).attributes.ReadOnly());
  EXPECT_TRUE(files_.GetAttributes(folder_.Path().string()).attributes.Directory());
  EXPECT_EQ(files_.GetAttributes(folder_ / "missing").code, io::kFileNotFound);

  // The new set lacks the read-only flag, so setting it must give the write permission back.
  ASSERT_EQ(files_.SetAttributes(locked, FileAttributes::ArchiveOnly()), io::kOk);
  EXPECT_FALSE(files_.GetAttributes(locked).attributes.ReadOnly());
  // Copying the attributes of one file to another copies its permission bits.
  const std::string other = Make("other");
  // The source is made read-only first so that its bits differ from those of a new file; otherwise
  // the comparison below would hold even if nothing were copied.
  testing::MakeReadOnly(hidden);
  ASSERT_EQ(files_.SetAttributes(other, files_.GetAttributes(hidden).attributes), io::kOk);
  EXPECT_EQ(std::filesystem::status(other).permissions(),
            std::filesystem::status(hidden).permissions());
}

TEST_F(PosixFileServicesTest, SearchListsMatchesInWindowsOrder) {
  // The names are made out of order and in mixed case, and two have extensions that merely
  // resemble the mask: neither "c.jpeg" nor "a.jpgx" may match "*.jpg".
  for (const char* name : {"b.jpg", "A.JPG", "c.jpeg", ".dot.jpg", "a.jpgx", "notes.txt"}) {
    Make(name);
  }
  std::filesystem::create_directory(folder_ / "album.jpg");
  // A link to a folder counts as a folder: it is left out of the search for files and appears only
  // when everything is asked for.
  std::filesystem::create_directory_symlink(folder_ / "album.jpg", folder_ / "link.jpg");
  EXPECT_EQ(Find(folder_ / "*.jpg", attr::kSearchFiles),
            (std::vector<std::string>{".dot.jpg", "A.JPG", "b.jpg"}));
  EXPECT_EQ(Find(folder_ / "*.jpg", attr::kSearchAll),
            (std::vector<std::string>{".dot.jpg", "A.JPG", "album.jpg", "b.jpg", "link.jpg"}));
  // A mask without wildcards still ignores case, and the name comes back as the disk spells it.
  EXPECT_EQ(Find(folder_ / "a.jpg", attr::kSearchFiles), (std::vector<std::string>{"A.JPG"}));
}

TEST_F(PosixFileServicesTest, SearchFailuresCarryWin32Numbers) {
  Make("photo.jpg");
  std::filesystem::create_directory(folder_ / "pics");
  IoResult code = 0;
  // No name matches at all, which gives 2. In the next search a name does match but the attributes
  // exclude it, which gives 18.
  Find(folder_ / "*.gif", attr::kSearchFiles, &code);
  EXPECT_EQ(code, io::kFileNotFound);
  Find(folder_ / "pics", attr::kSearchFiles, &code);
  EXPECT_EQ(code, io::kNoMoreFiles) << "only a directory matches";
  Find(folder_ / "missing/*.jpg", attr::kSearchFiles, &code);
  EXPECT_EQ(code, io::kPathNotFound);
  // A file in the place of the folder is reported in the same way as a missing folder.
  Find(folder_ / "photo.jpg/*.jpg", attr::kSearchFiles, &code);
  EXPECT_EQ(code, io::kPathNotFound);
}

TEST(ErrorFromErrno, MapsIntoTheWin32CodeSpace) {
  EXPECT_EQ(ErrorFromErrno(ENOTDIR), io::kPathNotFound);
  EXPECT_EQ(ErrorFromErrno(EMFILE), io::kTooManyOpenFiles);
  EXPECT_EQ(ErrorFromErrno(EPERM), io::kAccessDenied);
  EXPECT_EQ(ErrorFromErrno(EROFS), io::kWriteProtected);
  EXPECT_EQ(ErrorFromErrno(ENOSPC), io::kDiskFull);
  // A used-up quota is told as a full disk, so two errno values share the number 101.
  EXPECT_EQ(ErrorFromErrno(EDQUOT), io::kDiskFull);
  EXPECT_EQ(ErrorFromErrno(EEXIST), io::kAlreadyExists);
  EXPECT_EQ(ErrorFromErrno(EIO), io::kGeneralFailure);
}

// Create never writes through what already holds the name: a symbolic link (dangling or
// not) and a hard link give the name up, and what they lead to keeps its content.
TEST_F(PosixFileServicesTest, CreateReplacesLinksAsNames) {
  const std::string victim = Make("victim.txt", {7, 7, 7});
  const std::string symbolic = folder_ / "a.TMP";
  const std::string hard = folder_ / "b.TMP";
  const std::string dangling = folder_ / "c.TMP";
  std::filesystem::create_symlink(victim, symbolic);
  std::filesystem::create_hard_link(victim, hard);
  std::filesystem::create_symlink(folder_ / "nowhere", dangling);
  for (const std::string& path : {symbolic, hard, dangling}) {
    SCOPED_TRACE(path);
    // Opening these names in place would do harm in three ways: the symbolic link would lead to
    // the victim, the hard link is the victim's own inode, and the dangling link would bring
    // "nowhere" into being.
    OpenResult created = files_.Create(path, {});
    ASSERT_EQ(created.code, io::kOk);
    ASSERT_EQ(created.file->Write(AsBytes({1, 2})), io::kOk);
    ASSERT_EQ(created.file->Close(), io::kOk);
    // Reading the path follows links, so the content alone would not show whether the name is now
    // a file of its own.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(testing::ReadFile(path), (Bytes{1, 2}));
  }
  EXPECT_EQ(testing::ReadFile(victim), (Bytes{7, 7, 7}));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
}

TEST_F(PosixFileServicesTest, CreateRefusesANameItMayNotRemove) {
  // A folder cannot give up its name to a new file, so Create must fail instead of clearing it
  // away.
  std::filesystem::create_directory(folder_ / "dir.TMP");
  EXPECT_EQ(files_.Create(folder_ / "dir.TMP", {}).code, io::kAccessDenied);
  const std::string locked = Make("locked.TMP", {9});
  testing::MakeReadOnly(locked);
  EXPECT_EQ(files_.Create(locked, {}).code, io::kAccessDenied);
  EXPECT_EQ(testing::ReadFile(locked), (Bytes{9}));
}

// The new file gets exactly the permission bits it is given, whatever the umask, plus the
// owner's write bit; set-ID bits never.
TEST_F(PosixFileServicesTest, CreateGivesTheAccessAsked) {
  // This umask would strip the group and other bits from a file made in the ordinary way, so the
  // rows below pass only if the bits are set explicitly. It applies to the whole process, hence
  // the saved value.
  const mode_t before = ::umask(077);
  struct Row {
    std::uint32_t asked;
    std::filesystem::perms got;
  };
  using std::filesystem::perms;
  // 0640 stays as it is, 0444 gains the owner's write bit and becomes 0644, and 04755 loses its
  // set-user-ID bit and becomes 0755.
  for (const Row& row :
       {Row{0640, perms::owner_read | perms::owner_write | perms::group_read},
        Row{0444, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read},
        Row{04755, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                       perms::others_exec}}) {
    const std::string path = folder_ / "new.TMP";
    // The previous round's file must go first, so that the bits seen belong to a newly made one.
    // On the first round there is nothing to remove, which is no error.
    std::filesystem::remove(path);
    // The caller's own user and group are given, so that setting the ownership needs no privilege.
    OpenResult created =
        files_.Create(path, {true, row.asked, static_cast<std::uint32_t>(::geteuid()),
                             static_cast<std::uint32_t>(::getegid())});
    ASSERT_EQ(created.code, io::kOk);
    EXPECT_EQ(std::filesystem::status(path).permissions(), row.got) << std::oct << row.asked;
  }
  ::umask(before);
}

TEST_F(PosixFileServicesTest, OpenedFilesTellTheirAccessAndIdentity) {
  const std::string path = Make("a.jpg");
  // The bits are set outright because those of a new file depend on the umask of whoever runs the
  // test.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string link = folder_ / "link.jpg";
  // A hard link is a second name for the same inode, so handles opened through either name must
  // report the same identity, while a separate file must not.
  std::filesystem::create_hard_link(path, link);
  OpenResult one = files_.Open(path, OpenMode::kRead);
  OpenResult other = files_.Open(link, OpenMode::kRead);
  OpenResult third = files_.Open(Make("b.jpg"), OpenMode::kRead);
  ASSERT_EQ(one.code, io::kOk);
  const FileAccess access = one.file->Access();
  EXPECT_TRUE(access.known);
  EXPECT_EQ(access.mode, 0600u);
  EXPECT_EQ(access.owner, ::geteuid());
  EXPECT_EQ(one.file->Identity().identity, other.file->Identity().identity);
  EXPECT_NE(one.file->Identity().identity, third.file->Identity().identity);
}

// A FIFO under a photo's name would make an open or a read wait for ever: it is refused.
TEST_F(PosixFileServicesTest, AnAdoptedDescriptorReadsAndClosesWithItsFile) {
  const std::string path = Make("adopted", {1, 2, 3, 4, 5});
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  {
    // Ownership of the descriptor passes to the File here, so the test never closes it itself. The
    // inner block ends the File's life before the check that follows it.
    const std::unique_ptr<File> file = AdoptDescriptor(descriptor);
    EXPECT_EQ(file->Size().size, 5);
    ASSERT_EQ(file->Seek(3), io::kOk);
    std::vector<std::byte> bytes(4);
    const ReadResult read = file->Read(bytes);
    EXPECT_EQ(read.code, io::kOk);
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(bytes[0], std::byte{4});
    // The expected index is the inode number, fetched by path and so independently of the adopted
    // descriptor.
    EXPECT_EQ(file->Identity().identity.index, static_cast<std::uint64_t>([&] {
                struct stat info {};
                ::stat(path.c_str(), &info);
                return info.st_ino;
              }()));
  }
  // The File closed the descriptor when it went.
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
}

TEST_F(PosixFileServicesTest, OnlyRegularFilesAreOpened) {
  const std::string fifo = folder_ / "pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(files_.Open(fifo, OpenMode::kRead).code, io::kAccessDenied);
  EXPECT_EQ(files_.Open(fifo, OpenMode::kReadWrite).code, io::kAccessDenied);
  // The device is normally readable by everyone, so it is its type and not its permissions that
  // must cause the refusal.
  EXPECT_EQ(files_.Open("/dev/null", OpenMode::kRead).code, io::kAccessDenied);
}

// A folder lock excludes every other holder, for as long as it is held, and no longer; the
// wait is bounded.
TEST_F(PosixFileServicesTest, AFolderLockHoldsOthersOffUntilItGoes) {
  // A second services object with a wait of 30 ms plays the other holder, so each refusal below
  // comes quickly.
  PosixFileServices impatient(std::chrono::milliseconds(30));
  const std::string folder = folder_.Path().string() + "/";
  LockResult held = files_.LockFolder(folder);
  ASSERT_EQ(held.code, io::kOk);
  ASSERT_NE(held.lock, nullptr);
  // Taken before the refused call, to show that it kept trying for its whole wait and did not give
  // up at the first conflict.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(impatient.LockFolder(folder).code, io::kSharingViolation);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // Another spelling of the same folder is the same folder.
  EXPECT_EQ(impatient.LockFolder(folder + "./").code, io::kSharingViolation);
  // Another folder is free.
  std::filesystem::create_directory(folder_ / "other");
  // The lock returned here is a temporary and is released at the end of the statement.
  EXPECT_NE(impatient.LockFolder(folder_ / "other").lock, nullptr);
  // Destroying the lock object is what releases the folder; there is no separate unlock call.
  held.lock.reset();
  LockResult after = impatient.LockFolder(folder);
  EXPECT_EQ(after.code, io::kOk);
  EXPECT_NE(after.lock, nullptr);
}

// A waiter gets the folder as soon as the holder lets it go.
TEST_F(PosixFileServicesTest, AWaiterGetsTheFolderWhenItIsLetGo) {
  // Both requests go through the same services object, so a lock must exclude even its own maker's
  // next request.
  LockResult held = files_.LockFolder("");
  std::thread releaser([&] {
    // The pause gives the main thread time to start waiting. If it comes late it finds the folder
    // free, and the test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.lock.reset();
  });
  EXPECT_NE(files_.LockFolder("").lock, nullptr);
  // The thread uses held by reference, so it must finish before held goes out of scope.
  releaser.join();
}

// Where a folder cannot be held (it is missing, or cannot be opened), the caller goes on
// unlocked: the file's own steps report what is wrong.
TEST_F(PosixFileServicesTest, AFolderThatCannotBeHeldIsNoFailure) {
  const LockResult missing = files_.LockFolder(folder_ / "missing/");
  EXPECT_EQ(missing.code, io::kOk);
  // Success with a null lock means "go on without one", so a caller that needs to know whether it
  // holds the folder must look at the pointer, not at the code.
  EXPECT_EQ(missing.lock, nullptr);
}

}  // namespace
}  // namespace kavrel

namespace kavrel {
namespace {

// The files a search found are worked in the folder it listed: once that folder is renamed
// away and a link to another folder takes its path, every call still reaches the listed one.
TEST_F(PosixFileServicesTest, ASearchedFolderSwappedForALinkLeadsNowhereElse) {
  namespace fs = std::filesystem;
  const fs::path root = folder_.Path();
  fs::create_directory(root / "photos");
  fs::create_directory(root / "elsewhere");
  // The two files share a name and differ in content, so the byte read later tells which folder
  // was reached: 1 for the listed one, 2 for the other.
  testing::WriteFile(root / "photos" / "a.jpg", {1});
  testing::WriteFile(root / "elsewhere" / "a.jpg", {2});
  const std::string mask = (root / "photos" / "*.jpg").string();
  // This search is a needed step, not just a check: it ties the path to the folder it listed. The
  // search object is gone when Find returns, so the tie must outlast it.
  ASSERT_EQ(Find(mask, attr::kSearchFiles), std::vector<std::string>{"a.jpg"});
  fs::rename(root / "photos", root / "listed");
  fs::create_directory_symlink(root / "elsewhere", root / "photos");

  const std::string photo = (root / "photos" / "a.jpg").string();
  OpenResult opened = files_.Open(photo, OpenMode::kRead);
  ASSERT_EQ(opened.code, io::kOk);
  std::byte first{};
  ASSERT_EQ(opened.file->Read(std::span(&first, 1)).count, 1);
  EXPECT_EQ(first, std::byte{1});
  opened.file.reset();
  OpenResult created = files_.Create((root / "photos" / "a.TMP").string(), {});
  ASSERT_EQ(created.code, io::kOk);
  created.file.reset();
  // The order matters: the photo gets its second name before Replace puts the empty a.TMP over
  // a.jpg. That is why a.BAK still holds the byte 1 at the end.
  EXPECT_EQ(files_.Link(photo, (root / "photos" / "a.BAK").string()), io::kOk);
  EXPECT_EQ(files_.Replace((root / "photos" / "a.TMP").string(), photo), io::kOk);
  EXPECT_NE(files_.LockFolder((root / "photos/").string()).lock, nullptr);
  EXPECT_EQ(files_.SyncFolder((root / "photos/").string()), io::kOk);

  EXPECT_EQ(testing::ListFolder(root / "listed"), (std::vector<std::string>{"a.BAK", "a.jpg"}));
  EXPECT_EQ(testing::ReadFile(root / "listed" / "a.BAK"), (Bytes{1}));
  // A call that followed the new link would have left an a.TMP or a.BAK here, or changed a.jpg.
  EXPECT_EQ(testing::ListFolder(root / "elsewhere"), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(testing::ReadFile(root / "elsewhere" / "a.jpg"), (Bytes{2}));
}

// A link is followed when it is the caller's own or its owner owns what it leads to; a link
// of another user to a file that is not theirs is refused like a file that may not be opened,
// and its target's permissions are left alone.
TEST_F(PosixFileServicesTest, ALinkIsFollowedOnlyWhenItsOwnerMayLeadThere) {
  namespace fs = std::filesystem;
  const fs::path root = folder_.Path();
  const std::string mine = Make("mine.jpg", {5});
  fs::create_symlink(mine, root / "own.jpg");
  EXPECT_EQ(files_.Open((root / "own.jpg").string(), OpenMode::kRead).code, io::kOk);
  // Only root may give files to other users, so the cases below run as user 0; the caller's own
  // link has been checked by now for everyone.
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  struct Case {
    const char* name;
    uid_t linkOwner;
    uid_t targetOwner;
    bool followed;
  };
  // Root could open all of these targets, so a refusal has to come from comparing the owner of the
  // link with the caller and with the owner of the target.
  const Case cases[] = {
      {"another user's link to the caller's file", 4321, 0, false},
      {"another user's link to their own file", 4321, 4321, true},
      {"another user's link to a third user's file", 4321, 5555, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string target = Make("target.jpg", {6});
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::chown(target.c_str(), test.targetOwner, 0), 0);
    const std::string link = (root / "planted.jpg").string();
    fs::remove(link);
    fs::create_symlink(target, link);
    // lchown changes the link itself; chown would follow it and alter the target's owner instead.
    ASSERT_EQ(::lchown(link.c_str(), test.linkOwner, 0), 0);
    const IoResult expected = test.followed ? io::kOk : io::kAccessDenied;
    EXPECT_EQ(files_.Open(link, OpenMode::kRead).code, expected);
    EXPECT_EQ(files_.Open(link, OpenMode::kReadWrite).code, expected);
    EXPECT_EQ(files_.SyncFile(link), expected);
    EXPECT_EQ(files_.SetAttributes(link, FileAttributes::ArchiveOnly()), expected);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    if (!test.followed) {
      EXPECT_EQ(info.st_mode & 07777, 0600U) << "permissions untouched";
    }
    // Deleting concerns the name and not what it leads to, so the ownership rule does not apply
    // and the target must survive.
    EXPECT_EQ(files_.Delete(link), io::kOk) << "the link itself may go, as a name";
    EXPECT_TRUE(fs::exists(target));
  }
}

// Another program writing the file changes what its handle reports, to the nanosecond, also
// when the size stays; a file nobody touches reports nothing, even one written just before.
TEST_F(PosixFileServicesTest, AnOpenFileTellsWhetherItChangedSinceItWasOpened) {
  const std::string path = Make("photo.jpg", Bytes(4096, 1));
  OpenResult opened = files_.Open(path, OpenMode::kRead);
  ASSERT_EQ(opened.code, io::kOk);
  EXPECT_FALSE(opened.file->ChangedSinceOpened());
  std::vector<std::byte> read(4096);
  ASSERT_EQ(opened.file->Read(read).count, 4096);
  // Reading through the handle must not count as a change.
  EXPECT_FALSE(opened.file->ChangedSinceOpened());
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::uint8_t two = 2;
  // One byte inside the 4096 is overwritten through a separate descriptor, so the size stays the
  // same and cannot give the change away.
  ASSERT_EQ(::pwrite(writer, &two, 1, 100), 1);
  ::close(writer);
  EXPECT_TRUE(opened.file->ChangedSinceOpened()) << "same size, written in the open's tick";
}

}  // namespace
}  // namespace kavrel

// The recursive folder scan on real folders: order, the name test, unreadable folders and
// symbolic links. Paths in the tables are written with '/'; the scan reports them with the
// system's separator.
#include "gui/main_window/folder_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Builds small folder trees in a temporary folder, runs ScanFolder over them and compares the
// paths it reports, and the folders it says it enters, with fixed lists. A test first creates its
// files and folders and then scans once. Relative strips the temporary root from each reported
// path, so the expected lists stay short and use '/' on every system. Accepted paths are returned
// by the scan helper, while entered folders gather in a member that nothing clears, so a second
// scan in one test would append to it.
class FolderScanTest : public ::testing::Test {
 protected:
  // The same two bytes go into each file whatever its name, so notes.txt and README differ from
  // the photos by name alone.
  void File(const std::string& name) { testing::WriteFile(folder_ / name, {0xFF, 0xD8}); }
  void Folder(const std::string& name) { fs::create_directories(folder_.Path() / name); }

  // The scan's findings, relative to the temporary folder.
  std::vector<std::string> Scan(FileServices& files, const std::string& start = "") {
    std::vector<std::string> found;
    FolderScanCallbacks callbacks;
    callbacks.enteringFolder = [this](const std::string& folder) {
      entered_.push_back(Relative(folder));
    };
    callbacks.accepted = [this, &found](const std::string& path) {
      found.push_back(Relative(path));
    };
    // Joining an empty start still appends a separator to the root, which Relative then removes
    // whole: the root itself is recorded as "".
    ScanFolder(files, (folder_.Path() / start).string(), callbacks);
    return found;
  }
  std::vector<std::string> Scan() { return Scan(files_); }

  std::string Relative(const std::string& path) const {
    const std::string root = folder_.Path().string() + kHostSeparator;
    // A path outside the temporary folder keeps its full text behind a "?", so it can't match an
    // expected entry by accident.
    if (path.substr(0, root.size()) != root) return "?" + path;
    std::string relative = path.substr(root.size());
    std::replace(relative.begin(), relative.end(), kHostSeparator, '/');
    return relative;
  }

  TempFolder folder_;
  HostFileServices files_;
  std::vector<std::string> entered_;
};

TEST_F(FolderScanTest, SubfolderEntriesStandWhereTheFolderWasMet) {
  Folder("sub");
  File("sub/x.jpg");
  File("y.jpg");
  Folder("zsub");
  File("zsub/z.jpg");
  File("a.jpg");
  // By upper-cased name: A.JPG, SUB, Y.JPG, ZSUB.
  EXPECT_EQ(Scan(), (std::vector<std::string>{"a.jpg", "sub/x.jpg", "y.jpg", "zsub/z.jpg"}));
  EXPECT_EQ(entered_, (std::vector<std::string>{"", "sub/", "zsub/"}));
}

TEST_F(FolderScanTest, OrderIgnoresCaseAsAWindowsListingDoes) {
  File("b.JPG");
  File("A.jpg");
  File("c.jpeg");
  // This folder makes case matter: compared byte by byte, "B_sub" would come before "b.JPG", but
  // upper-cased, '.' sorts before '_' and B.JPG comes first.
  Folder("B_sub");
  File("B_sub/inner.jfif");
  EXPECT_EQ(Scan(), (std::vector<std::string>{"A.jpg", "b.JPG", "B_sub/inner.jfif", "c.jpeg"}));
}

TEST_F(FolderScanTest, NamesDecideAndAFolderNamedLikeAPhotoIsListedAndScanned) {
  Folder("album.jpg");
  File("album.jpg/inner.jpe");
  File("photo.jpg.bak");
  File(".jpg");
  File(".hidden.jfi");
  File("notes.txt");
  File("README");
  // Only the last extension counts, so photo.jpg.bak is left out, while ".jpg" passes with nothing
  // before its extension.
  EXPECT_EQ(Scan(),
            (std::vector<std::string>{".hidden.jfi", ".jpg", "album.jpg", "album.jpg/inner.jpe"}));
}

TEST_F(FolderScanTest, AFolderThatCannotBeReadAddsNothingAndTheScanGoesOn) {
  Folder("locked");
  File("locked/hidden.jpg");
  File("after.jpg");
  File("before.jpg");
  FaultInjectingFileServices failing(files_);
  failing.FailOperation(FileOperation::kFindFirst, std::string("locked") + kHostSeparator + "*.*",
                        io::kAccessDenied);
  EXPECT_EQ(Scan(failing), (std::vector<std::string>{"after.jpg", "before.jpg"}));
  // Without this check the test would also pass for a scan that never tried to list the locked
  // folder.
  EXPECT_TRUE(failing.AnyInjected());
}

TEST_F(FolderScanTest, AnEmptyFolderAddsNothing) {
  Folder("empty");
  EXPECT_TRUE(Scan(files_, "empty").empty());
  // The start was given without a trailing separator, yet the folder is reported with one.
  EXPECT_EQ(entered_, (std::vector<std::string>{"empty/"}));
}

#ifndef _WIN32  // symbolic links made by a program are POSIX's
TEST_F(FolderScanTest, SymbolicLinksToFoldersAreListedByNameButNotFollowed) {
  Folder("pics");
  File("pics/a.jpg");
  // This link leads back to the root, so a scan that followed it would go round in circles.
  fs::create_directory_symlink(folder_.Path(), folder_.Path() / "pics" / "loop");
  fs::create_directory_symlink(folder_.Path() / "pics", folder_.Path() / "link.jpg");
  fs::create_symlink(folder_.Path() / "pics" / "a.jpg", folder_.Path() / "alias.jpg");

  EXPECT_EQ(Scan(), (std::vector<std::string>{"alias.jpg", "link.jpg", "pics/a.jpg"}));
  EXPECT_EQ(entered_, (std::vector<std::string>{"", "pics/"}));

  // The search marks the link itself and still tells what it points to.
  FindResult search = files_.FindFirst(folder_ / "link.jpg", attr::kSearchAll);
  ASSERT_EQ(search.code, io::kOk);
  EXPECT_NE(search.first.attributes & attr::kReparsePoint, 0u);
  EXPECT_NE(search.first.attributes & attr::kDirectory, 0u);
  // A real folder is the counter-check: its reparse bit must be clear, or the bit would tell
  // nothing about links.
  FindResult plain = files_.FindFirst(folder_ / "pics", attr::kSearchAll);
  ASSERT_EQ(plain.code, io::kOk);
  EXPECT_EQ(plain.first.attributes & attr::kReparsePoint, 0u);
}
#endif

TEST(WithTrailingSeparator, AddsOneOnlyWhenMissing) {
#ifdef _WIN32
  EXPECT_EQ(WithTrailingSeparator("C:\\pics"), "C:\\pics\\");
  EXPECT_EQ(WithTrailingSeparator("C:\\pics\\"), "C:\\pics\\");
  EXPECT_EQ(WithTrailingSeparator("C:/pics/"), "C:/pics/");  // Windows takes '/' as well
  EXPECT_EQ(WithTrailingSeparator("C:\\"), "C:\\");
#else
  EXPECT_EQ(WithTrailingSeparator("/pics"), "/pics/");
  EXPECT_EQ(WithTrailingSeparator("/pics/"), "/pics/");
  EXPECT_EQ(WithTrailingSeparator("/"), "/");
#endif
}

}  // namespace
}  // namespace kavrel

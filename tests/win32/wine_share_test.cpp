// kavrel32.exe under Wine beside another program that holds a photo open, as image viewers
// do: sharing it for reading and writing but not for deletion, Windows lets no one rename it,
// so the photo cannot take its backup name. Whatever the run made for that photo must go
// again (the copy, and a backup that is only a second name of the untouched photo), so the
// folder is as it was.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/jpeg_builder.h"
#include "tests/win32/wine_test_fixture.h"

namespace kavrel::testing {
namespace {

class WineShareTest : public WineTest {
 protected:
  // Starts a probe that holds `name` open, sharing it as `share` says, until its input ends.
  std::unique_ptr<Child> Holder(const std::string& name, const std::string& share) {
    auto holder = std::make_unique<Child>(
        ProbeProgram(), std::vector<std::string>{"open", WindowsPath(folder_ / name), share},
        folder_.Path());
    EXPECT_EQ(holder->ReadLine(), "open") << name;
    return holder;
  }
};

TEST_F(WineShareTest, APhotoHeldWithoutDeleteSharingLeavesTheFolderAsItWas) {
  const Bytes original = FileKeptAt(1254);
  WriteFile(folder_ / "a.jpg", original);
  const std::unique_ptr<Child> viewer = Holder("a.jpg", "rw");
  Kavrel32({"*.jpg"});
  EXPECT_EQ(ListFolder(folder_.Path()), std::vector<std::string>{"a.jpg"})
      << "no copy and no second name of the photo stay beside it";
  EXPECT_EQ(ReadFile(folder_ / "a.jpg"), original);
  viewer->CloseInput();
  viewer->Wait();

  // Let go, the photo is cleaned by the next run, with its backup.
  Kavrel32({"*.jpg"});
  EXPECT_EQ(ReadFile(folder_ / "a.jpg"), ExpectedCleaned(original, 1254));
  EXPECT_EQ(ReadFile(folder_ / "a.BAK"), original);
}

}  // namespace
}  // namespace kavrel::testing

// The long form of the paths the Win32 layer hands Windows.
#include "platform/win32/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrel::win32 {
namespace {

// Narrowing unit by unit loses nothing only while the text is ASCII, as these paths are.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A path of `length` characters in folders of 50: C:\Photos\aaaa...\aaaa...\photo.jpg.
std::u16string PathOfLength(std::u16string start, std::size_t length) {
  const std::u16string name = u"photo.jpg";
  while (start.size() + 51 + name.size() <= length) start += std::u16string(50, u'a') + u'\\';
  // The remainder lengthens the file name: from the 10 characters of C:\Photos\, five folders
  // reach 265, so 26 b's and the 9 of photo.jpg make 300.
  start += std::u16string(length - start.size() - name.size(), u'b');
  return start + name;
}

TEST(LongPath, APathOf300CharactersTakesTheLongForm) {
  const std::u16string onDrive = PathOfLength(u"C:\\Photos\\", 300);
  ASSERT_EQ(onDrive.size(), 300u);
  EXPECT_TRUE(NeedsLongPathForm(onDrive));
  EXPECT_EQ(LongPathForm(onDrive), u"\\\\?\\" + onDrive);

  const std::u16string onNetwork = PathOfLength(u"\\\\server\\share\\", 300);
  EXPECT_TRUE(NeedsLongPathForm(onNetwork));
  // substr(2) drops the two leading backslashes, since the UNC prefix stands in their place.
  EXPECT_EQ(Narrow(LongPathForm(onNetwork)), Narrow(u"\\\\?\\UNC\\" + onNetwork.substr(2)));
}

TEST(LongPath, OnlyPathsFromTheFolderLimitOnAreLong) {
  EXPECT_FALSE(NeedsLongPathForm(u"C:\\Photos\\photo.jpg"));
  // The boundary is inclusive, and length alone decides: these strings have no drive or folder.
  EXPECT_FALSE(NeedsLongPathForm(std::u16string(kLongPathLength - 1, u'a')));
  EXPECT_TRUE(NeedsLongPathForm(std::u16string(kLongPathLength, u'a')));
  EXPECT_EQ(kLongPathLength, 248u);  // MAX_PATH less a folder's room for an 8.3 name
}

TEST(LongPath, OtherPathsStayAsTheyAre) {
  const struct {
    const char* what;
    std::u16string path;
  } rows[] = {
      {"in the form already", u"\\\\?\\C:\\Photos\\photo.jpg"},
      {"a network path in the form", u"\\\\?\\UNC\\server\\share\\photo.jpg"},
      {"a device", u"\\\\.\\COM1"},
      {"relative", u"Photos\\photo.jpg"},
      {"on a drive's current folder", u"C:photo.jpg"},
      {"from the current drive's root", u"\\Photos\\photo.jpg"},
      {"empty", u""},
  };
  for (const auto& row : rows) EXPECT_EQ(LongPathForm(row.path), row.path) << row.what;
  // Four characters still gain the prefix: LongPathForm does not test length, which is left to
  // NeedsLongPathForm.
  EXPECT_EQ(LongPathForm(u"d:\\x"), u"\\\\?\\d:\\x");
}

}  // namespace
}  // namespace kavrel::win32

// Splitting names into folder, name and extension, and ASCII upper-casing.
#include "engine/designed/path_split.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrel {
namespace {

// The expected parts stand in the order folder, name, extension.
struct SplitRow {
  const char* path;
  PathParts parts;
};

// The extension starts after the last dot behind the last separator and loses that dot, so "name."
// and "name" give the same parts. A drive colon alone ends no folder: "C:photo" stays whole as the
// name.
TEST(FSplit95, WindowsNames) {
  const SplitRow rows[] = {
      {"C:\\PICS\\A.B.JPG", {"C:\\PICS\\", "A.B", "JPG"}},
      {"photo.jpeg", {"", "photo", "jpeg"}},
      {"C:\\PICS.OLD\\README", {"C:\\PICS.OLD\\", "README", ""}},
      {"C:\\X\\name.", {"C:\\X\\", "name", ""}},
      {"C:\\X\\.jpg", {"C:\\X\\", "", "jpg"}},
      {"C:photo.jpg", {"", "C:photo", "jpg"}},
      {"C:/PICS/a.jpg", {"C:/PICS/", "a", "jpg"}},
  };
  for (const SplitRow& row : rows) {
    EXPECT_EQ(FSplit95(row.path, PathStyle::kWindows), row.parts) << row.path;
  }
}

TEST(FSplit95, PosixNames) {
  const SplitRow rows[] = {
      {"/pics/A.B.JPG", {"/pics/", "A.B", "JPG"}},
      {"photo.jpeg", {"", "photo", "jpeg"}},
      {"/pics.old/README", {"/pics.old/", "README", ""}},
      {"x/name.", {"x/", "name", ""}},
      {"x/.jpg", {"x/", "", "jpg"}},
      {"a\\b.jpg", {"", "a\\b", "jpg"}},  // a backslash is an ordinary character here
      {"/", {"/", "", ""}},
      {"", {"", "", ""}},
  };
  for (const SplitRow& row : rows) {
    EXPECT_EQ(FSplit95(row.path, PathStyle::kPosix), row.parts) << row.path;
  }
}

// Each part is 300 characters, more than a one-byte length could count, so a cut in either one
// shows.
TEST(FSplit95, LongPathsSplitWhole) {
  const std::string folder = std::string(300, 'f') + "/";
  const std::string name(300, 'n');
  EXPECT_EQ(FSplit95(folder + name + ".jpg", PathStyle::kPosix), (PathParts{folder, name, "jpg"}));
}

// Here the extension keeps its dot, a colon can end the folder, and long parts are cut: the name
// to 8 characters, the extension to 4 with its dot.
TEST(DosSplit, MsDosRuntimeRule) {
  const SplitRow rows[] = {
      {"C:\\PICS\\PHOTO.JPG", {"C:\\PICS\\", "PHOTO", ".JPG"}},
      {"C:PHOTO.JPG", {"C:", "PHOTO", ".JPG"}},
      {"PHOTO.TMP.JPG", {"", "PHOTO", ".TMP"}},  // the name ends at the first dot
      {"LONGERNAME.JPEG", {"", "LONGERNA", ".JPE"}},
      {"README", {"", "README", ""}},
      {"A\\B:C.D", {"A\\B:", "C", ".D"}},
      {"sub/photo.jpg", {"sub/", "photo", ".jpg"}},
  };
  for (const SplitRow& row : rows) {
    EXPECT_EQ(DosSplit(row.path, PathStyle::kWindows), row.parts) << row.path;
  }
  // The folder has 81 characters and only the first 67 are expected back, so its closing backslash
  // is lost.
  const std::string longFolder = std::string(80, 'D') + "\\";
  EXPECT_EQ(DosSplit(longFolder + "A.JPG", PathStyle::kWindows).folder, longFolder.substr(0, 67));
}

TEST(UpCaseStr, OnlyAsciiLetters) {
  EXPECT_EQ(UpCaseStr("photo.jpg"), "PHOTO.JPG");
  // '{' directly follows 'z' in ASCII; a range one too wide would turn it into '['.
  EXPECT_EQ(UpCaseStr("Ab-z_09{}"), "AB-Z_09{}");
  // A hex escape takes in every hex digit that follows; 't' is none, so the literal holds three
  // bytes.
  EXPECT_EQ(UpCaseStr("\xe9t\xe9"), "\xe9T\xe9");  // bytes outside ASCII stay
  EXPECT_EQ(UpCaseStr(std::string(1000, 'x')), std::string(1000, 'X'));
}

}  // namespace
}  // namespace kavrel

// The MS-DOS split as KAVREL applies it on this host: '\', '/' and ':' end the folder, the
// name ends at the first dot, and the parts are cut to 67, 8 and 4 characters.
#include <gtest/gtest.h>

#include <string>

#include "engine/designed/path_split.h"

namespace kavrel {
namespace {

struct SplitRow {
  std::string path;
  PathParts parts;
};

TEST(DosSplitOnThisHost, FolderNameAndExtension) {
  const SplitRow rows[] = {
      {"PHOTO.JPG", {"", "PHOTO", ".JPG"}},
      {"sub/PHOTO.JPG", {"sub/", "PHOTO", ".JPG"}},
      {"sub\\PHOTO.JPG", {"sub\\", "PHOTO", ".JPG"}},
      {"a/b\\c/PHOTO.JPG", {"a/b\\c/", "PHOTO", ".JPG"}},
      {"C:PHOTO.JPG", {"C:", "PHOTO", ".JPG"}},
      {"C:\\PICS\\PHOTO.JPG", {"C:\\PICS\\", "PHOTO", ".JPG"}},
      {"sub\\x:PHOTO.JPG", {"sub\\x:", "PHOTO", ".JPG"}},
      {"pics.old/README", {"pics.old/", "README", ""}},
      {"PHOTO.TMP.JPG", {"", "PHOTO", ".TMP"}},  // the name ends at the first dot
      {"photo.jpg.bak", {"", "photo", ".jpg"}},
      {"LONGERNAME.JPEG", {"", "LONGERNA", ".JPE"}},
      {"HOLIDA~1.JPE", {"", "HOLIDA~1", ".JPE"}},
      {".profile", {"", "", ".pro"}},
      {"NAME.", {"", "NAME", "."}},
      {"sub/", {"sub/", "", ""}},
      {"", {"", "", ""}},
  };
  for (const SplitRow& row : rows) {
    EXPECT_EQ(DosSplit(row.path, kHostPathStyle), row.parts) << row.path;
  }
}

TEST(DosSplitOnThisHost, FolderIsCutTo67Characters) {
  const std::string folder = std::string(70, 'd') + "\\";
  const PathParts parts = DosSplit(folder + "PHOTO.JPG", kHostPathStyle);
  EXPECT_EQ(parts.folder, folder.substr(0, 67));
  EXPECT_EQ(parts.name, "PHOTO");
  EXPECT_EQ(parts.extension, ".JPG");
  EXPECT_EQ(DosSplit(std::string(67, 'd') + "/A", kHostPathStyle).folder, std::string(67, 'd'));
}

}  // namespace
}  // namespace kavrel

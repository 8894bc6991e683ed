// The directory part of a console mask, which the driver joins the match names to. On
// Windows a drive without a folder ("P:*.jpg") is kept, so the names handed on point where the
// search looked; on POSIX a colon is an ordinary character.
#include <gtest/gtest.h>

#include <string>

#include "console/batch_driver.h"

namespace kavrel {
namespace {

struct FolderRow {
  const char* mask;
  PathStyle style;
  const char* folder;
};

TEST(MaskFolder, Kavrel32) {
  const FolderRow rows[] = {
      {"*.jpg", PathStyle::kWindows, ""},
      {"P:*.jpg", PathStyle::kWindows, "P:"},
      {"p:a.jpg", PathStyle::kWindows, "p:"},
      {"P:\\*.jpg", PathStyle::kWindows, "P:\\"},
      {"P:sub\\*.jpg", PathStyle::kWindows, "P:sub\\"},
      {"C:\\PICS\\*.JPG", PathStyle::kWindows, "C:\\PICS\\"},
      {"sub/*.jpg", PathStyle::kWindows, "sub/"},
      {"1:*.jpg", PathStyle::kWindows, ""},  // no drive letter
      {"\xE8\xA1\xA8\\*.jpg", PathStyle::kWindows, "\xE8\xA1\xA8\\"},
      {"P:*.jpg", PathStyle::kPosix, ""},  // a file name holding a colon
      {"sub/P:*.jpg", PathStyle::kPosix, "sub/"},
  };
  for (const FolderRow& row : rows) {
    EXPECT_EQ(kKavrel32.maskFolder(row.mask, row.style), row.folder) << row.mask;
  }
}

TEST(MaskFolder, KavrelEndsAtTheColonOnEveryHost) {
  for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
    EXPECT_EQ(kKavrelDos.maskFolder("P:*.JPG", style), "P:");
    EXPECT_EQ(kKavrelDos.maskFolder("C:\\PICS\\*.JPG", style), "C:\\PICS\\");
  }
}

}  // namespace
}  // namespace kavrel

// The search over a listing taken at its start, which the Win32 layer hands out: Windows
// order whatever the host's, and the caller's code when nothing matched.
#include "platform/listed_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel {
namespace {

std::vector<FoundEntry> Entries(const std::vector<std::string>& names) {
  std::vector<FoundEntry> entries;
  for (const std::string& name : names) entries.push_back({name, attr::kArchive, 1, {}});
  return entries;
}

std::vector<std::string> Delivered(FindResult found) {
  std::vector<std::string> names;
  if (found.code != io::kOk) return names;
  names.push_back(found.first.name);
  for (auto next = found.search->FindNext(); next.code == io::kOk;
       next = found.search->FindNext()) {
    names.push_back(next.entry.name);
  }
  EXPECT_EQ(found.search->FindNext().code, io::kNoMoreFiles) << "and stays at its end";
  return names;
}

TEST(StartListedSearch, HandsOutTheNamesInUpperCasedOrder) {
  const std::vector<std::string> listed = {"b.jpg", "_u.jpg", "A.JPG",     "photo.tmp.jpg",
                                           "a.jpg", "Z.jpg",  "PHOTO.TMP", "a.BAK"};
  // '_' sorts after the letters once they are upper-cased; "A.JPG" and "a.jpg" by their bytes.
  const std::vector<std::string> ordered = {"a.BAK",     "A.JPG",         "a.jpg", "b.jpg",
                                            "PHOTO.TMP", "photo.tmp.jpg", "Z.jpg", "_u.jpg"};
  EXPECT_EQ(Delivered(StartListedSearch(Entries(listed), io::kFileNotFound)), ordered);
}

TEST(StartListedSearch, KeepsWhatEachEntryCarries) {
  FindResult found = StartListedSearch(
      {{"b", attr::kHidden, 7, {5, 0}}, {"a", attr::kReadOnly, 9, {6, 0}}}, io::kFileNotFound);
  ASSERT_EQ(found.code, io::kOk);
  EXPECT_EQ(found.first.name, "a");
  EXPECT_EQ(found.first.attributes, attr::kReadOnly);
  EXPECT_EQ(found.first.size, 9);
  EXPECT_EQ(found.first.modified, (FileTime{6, 0}));
  const FileSearch::NextResult next = found.search->FindNext();
  EXPECT_EQ(next.entry.name, "b");
  EXPECT_EQ(next.entry.attributes, attr::kHidden);
}

TEST(StartListedSearch, NoMatchesFailWithTheCallersCode) {
  for (const IoResult code : {io::kFileNotFound, io::kNoMoreFiles}) {
    const FindResult found = StartListedSearch({}, code);
    EXPECT_EQ(found.code, code);
    EXPECT_EQ(found.search, nullptr);
  }
}

}  // namespace
}  // namespace kavrel

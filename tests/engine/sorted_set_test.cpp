// The engine's small sets: entries kept once each, in order, looked up by any type they
// compare with.
#include "engine/sorted_set.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

namespace kavrel {
namespace {

TEST(SortedSet, KeepsEachEntryOnceInOrder) {
  SortedSet<std::string> folders;
  EXPECT_TRUE(folders.Empty());
  // Five inserts with two repeats, out of order, so both the dropping of duplicates and the
  // sorting show. The entries go in as views although the set holds strings.
  for (const std::string_view folder : {"/b/", "/a/", "/c/", "/a/", "/b/"}) folders.Insert(folder);
  EXPECT_EQ(folders.Size(), 3u);
  EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.end()),
            (std::vector<std::string>{"/a/", "/b/", "/c/"}));
  EXPECT_TRUE(folders.Contains(std::string_view("/c/")));
  EXPECT_FALSE(folders.Contains(std::string_view("/d/")));
  // A prefix of the entry "/a/" is not a match; lookup compares whole entries.
  EXPECT_FALSE(folders.Contains(std::string_view("/a")));
  folders.Clear();
  EXPECT_TRUE(folders.Empty());
  EXPECT_FALSE(folders.Contains(std::string_view("/a/")));
}

TEST(SortedSet, TellsFileIdentitiesApartByVolumeAndIndex) {
  SortedSet<FileIdentity> files;
  files.Insert(FileIdentity{2, 7});
  files.Insert(FileIdentity{1, 9});
  files.Insert(FileIdentity{2, 7});
  EXPECT_EQ(files.Size(), 2u);
  EXPECT_TRUE(files.Contains(FileIdentity{1, 9}));
  EXPECT_TRUE(files.Contains(FileIdentity{2, 7}));
  // Volume 1 and index 7 each occur in the set, but in different entries. A comparison that looked
  // at the two numbers separately would wrongly find this pair.
  EXPECT_FALSE(files.Contains(FileIdentity{1, 7})) << "same index, other volume";
  EXPECT_FALSE(files.Contains(FileIdentity{2, 9}));
}

}  // namespace
}  // namespace kavrel

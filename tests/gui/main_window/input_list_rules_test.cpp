// Which names the input list takes, and where its selection goes after a removal.
#include "gui/main_window/input_list_rules.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

// Checks two rules on plain values, without a window or a file. The extension is what follows the
// last dot of the last path component, so "/pics.jpg/README" has none and "x.jpg " with its blank
// fails. The other table covers the index selected after a removal.
TEST(HasAcceptedExtension, JudgesTheLastComponentsExtensionIgnoringCase) {
  const struct {
    const char* path;
    bool accepted;
  } rows[] = {
      {"/pics/photo.JPG", true},
      {"/pics/a.jfif", true},
      {"/pics/b.jfi", true},
      {"/pics/c.jpeg", true},
      {"/pics/d.jpe", true},
      {"/pics/x.JpEg", true},
      {"/pics/e.png", false},
      {"/pics/photo.jpg.bak", false},
      {"/pics/.jpg", true},
      {".jpg", true},
      {"/pics/README", false},
      {"/pics/name.", false},
      {"/pics.jpg/README", false},
      {"/pics/x.jpgx", false},
      {"/pics/x.jp", false},
      {"/pics/x.jpg ", false},
      {"/pics/x.jfif.jpe", true},
      {"/pics/album.jpg", true},
      {"", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HasAcceptedExtension(row.path), row.accepted) << row.path;
  }
}

// removed is the index in the old list and remaining the count afterwards. The expected index is
// the smaller of removed and remaining - 1: for {2, 2} that is 1, for {1, 2} also 1, and for an
// empty list -1.
TEST(SelectionAfterRemoval, FollowingEntryOrNewLastOrNone) {
  const struct {
    int removed;
    int remaining;
    int selected;
    const char* why;
  } rows[] = {
      {2, 2, 1, "the last of three went: the new last entry"},
      {1, 2, 1, "the middle of three went: the entry that moved into its place"},
      {0, 2, 0, "the first of three went: the new first entry"},
      {0, 0, -1, "the only entry went: no selection"},
      {-1, 0, -1, "nothing was selected in an empty list"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SelectionAfterRemoval(row.removed, row.remaining), row.selected) << row.why;
  }
}

}  // namespace
}  // namespace kavrel

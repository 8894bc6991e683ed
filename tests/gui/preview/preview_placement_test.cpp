// Where the docked preview opens beside the main window, and how it follows its moves.
#include "gui/preview/preview_placement.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(DockedPreview, OpensAgainstTheRightEdgeWhereItFitsOnTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  const QSize preview(258, 258);
  const struct {
    const char* where;
    QRect main;
    PreviewPlace place;
  } rows[] = {
      {"centred: the right side", {384, 316, 512, 392}, {{896, 316}, true, {}}},
      {"fits exactly on the right", {510, 0, 512, 392}, {{1022, 0}, true, {}}},
      {"near the right edge: the left side", {760, 300, 512, 392}, {{502, 300}, true, {}}},
      {"filling the width: below", {0, 100, 1280, 392}, {{0, 492}, true, {}}},
      {"filling the width, low: above", {0, 700, 1280, 324}, {{0, 442}, true, {}}},
      {"filling the screen: on it, as near as can be", {0, 0, 1280, 1024}, {{1022, 0}, false, {}}},
      {"off the top-right: on it", {1000, -50, 300, 1100}, {{1022, 0}, false, {}}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DockedPreviewPlace(row.main, preview, screen), row.place) << row.where;
  }
  // A second screen to the right of the first.
  EXPECT_EQ(DockedPreviewPlace({1500, 100, 512, 392}, preview, {1280, 0, 1024, 768}),
            (PreviewPlace{{2012, 100}, true, {}}));
  EXPECT_EQ(DockedPreviewPlace({1700, 100, 512, 392}, preview, {1280, 0, 1024, 768}),
            (PreviewPlace{{1442, 100}, true, {}}));
  // No screen known: the right side.
  EXPECT_EQ(DockedPreviewPlace({760, 300, 512, 392}, preview, {}),
            (PreviewPlace{{1272, 300}, true, {}}));
}

TEST(DockedPreview, WhereItFitsOnNoSideThePairMovesOntoTheScreenTogether) {
  // 800 x 600: the main window in the middle leaves no side room, but the two fit side by
  // side once the main window moves left.
  EXPECT_EQ(DockedPreviewPlace({144, 104, 512, 392}, QSize(258, 236), {0, 0, 800, 600}),
            (PreviewPlace{{542, 104}, true, {-114, 0}}));
  // A tall narrow screen: one above the other, the main window moved up.
  EXPECT_EQ(DockedPreviewPlace({50, 200, 512, 392}, QSize(258, 258), {0, 0, 600, 700}),
            (PreviewPlace{{50, 442}, true, {0, -150}}));
}

TEST(DockedPreview, WhereEvenThePairCannotFitItCoversTheFewestControls) {
  const QRect screen(0, 0, 800, 600);
  const QRect main(0, 0, 700, 560);
  const QSize preview(258, 258);
  const QRect controls[] = {
      {600, 20, 80, 200},   // the buttons beside the list
      {10, 20, 580, 200},   // the list
      {10, 300, 680, 200},  // the settings
  };
  // Each corner covers one control at least; the bottom-right one the least of one.
  EXPECT_EQ(DockedPreviewPlace(main, preview, screen, controls),
            (PreviewPlace{{542, 342}, false, {}}));
  // With nothing to cover: the right side's place, moved onto the screen.
  EXPECT_EQ(DockedPreviewPlace(main, preview, screen), (PreviewPlace{{542, 0}, false, {}}));
  // What covers nothing wins over what covers little.
  const QRect buttonsOnly[] = {{600, 20, 80, 200}, {10, 380, 100, 30}};
  EXPECT_EQ(DockedPreviewPlace(main, preview, screen, buttonsOnly),
            (PreviewPlace{{0, 0}, false, {}}));
}

TEST(DockedPreview, FollowsByTheSameOffset) {
  const struct {
    QPoint preview, from, to, expected;
  } rows[] = {
      {{896, 316}, {384, 316}, {414, 356}, {926, 356}},
      {{896, 316}, {384, 316}, {300, 200}, {812, 200}},
      {{10, 20}, {5, 5}, {5, 5}, {10, 20}},
      {{-40, 700}, {0, 0}, {-10, 25}, {-50, 725}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FollowedPreviewPosition(row.preview, row.from, row.to), row.expected);
  }
}

}  // namespace
}  // namespace kavrel

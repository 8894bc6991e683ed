// The main window's layout arithmetic, the starting place and the docked preview's moves.
#include "gui/main_window/main_layout.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(MainLayout, DesignSizeGivesTheDesignLayout) {
  EXPECT_EQ(LayoutOuterSize(QSize(504, 365)), QSize(512, 392));

  const WindowLayout window = LayOutWindow(QSize(512, 392));
  EXPECT_EQ(window.input, QSize(488, 153));
  EXPECT_EQ(window.outputWidth, 488);  // one pixel narrower than the form was first drawn
  EXPECT_EQ(window.outputTop, 168);
  EXPECT_EQ(window.settingsWidth, 488);
  EXPECT_EQ(window.settingsTop, 224);
  EXPECT_EQ(window.bottomButtonsTop, 320);
  EXPECT_EQ(window.productLabel, QPoint(364, 315));
  EXPECT_EQ(window.statusBarTop, 346);
  EXPECT_EQ(window.statusBarWidth, 504);

  const InputGroupLayout group = LayOutInputGroup(window.input);
  EXPECT_EQ(group.inputList, QSize(368, 96));
  EXPECT_EQ(group.buttonsLeft, 398);
  EXPECT_EQ(group.iconsTop, 116);
  EXPECT_EQ(group.firstInfoRowTop, 118);
  EXPECT_EQ(group.secondInfoRowTop, 134);
}

TEST(MainLayout, HundredPixelsLargerMovesEverythingAHundred) {
  const WindowLayout small = LayOutWindow(QSize(512, 392));
  const WindowLayout large = LayOutWindow(QSize(612, 492));
  EXPECT_EQ(large.input, small.input + QSize(100, 100));
  EXPECT_EQ(large.outputWidth, small.outputWidth + 100);
  EXPECT_EQ(large.outputTop, small.outputTop + 100);
  EXPECT_EQ(large.settingsWidth, small.settingsWidth + 100);
  EXPECT_EQ(large.settingsTop, small.settingsTop + 100);
  EXPECT_EQ(large.bottomButtonsTop, small.bottomButtonsTop + 100);
  EXPECT_EQ(large.productLabel, small.productLabel + QPoint(100, 100));
  EXPECT_EQ(large.statusBarTop, small.statusBarTop + 100);
  EXPECT_EQ(large.statusBarWidth, small.statusBarWidth + 100);

  const InputGroupLayout group = LayOutInputGroup(large.input);
  EXPECT_EQ(group.inputList, QSize(468, 196));
  EXPECT_EQ(group.buttonsLeft, 498);
  EXPECT_EQ(group.iconsTop, 216);
  EXPECT_EQ(group.firstInfoRowTop, 218);
  EXPECT_EQ(group.secondInfoRowTop, 234);
}

TEST(MainLayout, StartsCentredOnTheScreen) {
  EXPECT_EQ(CentredTopLeft(QRect(0, 0, 1280, 1024), QSize(512, 392)), QPoint(384, 316));
  EXPECT_EQ(CentredTopLeft(QRect(1920, 0, 1024, 768), QSize(512, 392)), QPoint(2176, 188));
}

TEST(MainLayout, AWindowIsKeptWhollyInsideTheAvailableArea) {
  const QRect area(0, 24, 1280, 976);  // below a panel of 24 pixels
  const QSize dialog(318, 250);
  const struct {
    QPoint wanted;
    QPoint kept;
  } rows[] = {
      {{100, 100}, {100, 100}},   // inside: unchanged
      {{1100, 900}, {962, 750}},  // past the bottom-right corner
      {{-40, 0}, {0, 24}},        // past the left side and under the panel
      {{962, 750}, {962, 750}},   // exactly in the corner
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KeptInside(row.wanted, dialog, area), row.kept)
        << row.wanted.x() << "," << row.wanted.y();
  }
  // Larger than the area: its top-left corner, so its caption can be reached.
  EXPECT_EQ(KeptInside({500, 500}, QSize(1400, 1100), area), QPoint(0, 24));
  EXPECT_EQ(KeptInside({500, 500}, dialog, QRect()), QPoint(500, 500));
}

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

// The preview's plain rules: own size or stretched, where a picture at its own size stands,
// and the snapping of a drag step.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gui/preview/preview_drawing.h"
#include "gui/preview/preview_snap.h"

namespace kavrel {
namespace {

// A rectangle as text, so that a failure shows it.
std::string Describe(const QRect& rect) {
  return std::to_string(rect.x()) + ", " + std::to_string(rect.y()) + ", " +
         std::to_string(rect.width()) + " x " + std::to_string(rect.height());
}

TEST(PreviewDrawing, OwnSizeOnlyWhenStrictlySmallerBothWays) {
  const struct {
    QSize picture, client;
    bool ownSize;
  } rows[] = {
      {{100, 80}, {256, 211}, true},    // display area 256 x 192
      {{256, 100}, {256, 211}, false},  // exactly as wide as the client area
      {{255, 191}, {256, 211}, true},
      {{255, 192}, {256, 211}, false},  // exactly as high as the display area
      {{150, 300}, {400, 250}, false},  // 300 is not less than 231
      {{150, 230}, {400, 250}, true},
      {{1, 1}, {148, 148}, true},
      {{6000, 4000}, {256, 211}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DrawnAtOwnSize(row.picture, row.client), row.ownSize)
        << row.picture.width() << " x " << row.picture.height() << " in " << row.client.width()
        << " x " << row.client.height();
  }
  EXPECT_EQ(PreviewDisplayArea(QSize(256, 211)), QSize(256, 192));
  EXPECT_EQ(PreviewDisplayArea(QSize(400, 250)), QSize(400, 231));
}

TEST(PreviewDrawing, AnOwnSizePictureIsCentredAndCutOffOnBothSides) {
  EXPECT_EQ(Describe(OwnSizeRect(QSize(100, 80), QSize(256, 192))), "78, 56, 100 x 80");
  EXPECT_EQ(Describe(OwnSizeRect(QSize(101, 81), QSize(256, 192))), "77, 55, 101 x 81");
  // The window became smaller than the picture: the middle shows.
  EXPECT_EQ(Describe(OwnSizeRect(QSize(300, 200), QSize(256, 192))), "-22, -4, 300 x 200");
}

// The screen 1280 x 1024; the main window at 100, 100, 512 x 392 (right edge 612, bottom
// edge 492); the preview 264 x 238.
constexpr QRect kScreen{0, 0, 1280, 1024};
constexpr QRect kMain{100, 100, 512, 392};
constexpr QSize kPreview{264, 238};

TEST(PreviewSnap, FollowsTheRulesInOrder) {
  const struct {
    const char* name;
    QPoint proposed;
    std::optional<QRect> main;
    QPoint expected;
    bool docked;
  } rows[] = {
      {"left edge 3 px right of the screen's", {3, 600}, kMain, {0, 600}, false},
      {"left edge 4 px left of the screen's", {-4, 600}, kMain, {0, 600}, false},
      {"left edge 5 px off: out of range", {5, 600}, kMain, {5, 600}, false},
      {"left edge -5 px off: out of range", {-5, 600}, kMain, {-5, 600}, false},
      {"top edge 4 px below the screen's", {700, 4}, kMain, {700, 0}, false},
      {"right edge 4 px past the screen's", {1280 - 264 + 4, 600}, kMain, {1016, 600}, false},
      {"right edge 5 px inside: out of range", {1280 - 264 - 5, 600}, kMain, {1011, 600}, false},
      {"bottom edge 3 px above the screen's", {700, 1024 - 238 - 3}, kMain, {700, 786}, false},
      {"a screen corner snaps both edges", {2, 1024 - 238 + 1}, kMain, {0, 786}, false},
      {"left edge 3 px right of the main window's right side", {615, 200}, kMain, {612, 200}, true},
      {"left edge 4 px inside the main window", {608, 200}, kMain, {612, 200}, true},
      {"left edge 5 px off the main window: out of range", {617, 200}, kMain, {617, 200}, false},
      {"right side, but below the main window", {614, 592}, kMain, {614, 592}, false},
      // Rule 5 overlaps strictly: a top edge on the main window's bottom edge does not count.
      {"right side, top edge exactly on its bottom edge", {614, 492}, kMain, {614, 492}, false},
      {"right side, bottom edge exactly on its top edge",
       {614, 100 - 238},
       kMain,
       {614, 100 - 238},
       false},
      // Rule 6 overlaps non-strictly: the same edges meeting exactly do count.
      {"left side, top edge exactly on its bottom edge",
       {100 - 264 + 2, 492},
       kMain,
       {-164, 492},
       true},
      {"left side, bottom edge exactly on its top edge",
       {100 - 264 + 1, 100 - 238},
       kMain,
       {-164, -138},
       true},
      {"right edge 3 px left of the main window's left side",
       {100 - 264 - 3, 300},
       kMain,
       {-164, 300},
       true},
      {"bottom edge 2 px below the main window's top",
       {300, 100 - 238 + 2},
       kMain,
       {300, -138},
       true},
      {"top edge 3 px above the main window's bottom", {300, 489}, kMain, {300, 492}, true},
      {"below it with the left edge exactly on its right edge",
       {612, 494},
       kMain,
       {612, 492},
       true},
      {"below it but wholly to its right", {614, 494}, kMain, {614, 494}, false},
      {"far from everything", {800, 600}, kMain, {800, 600}, false},
      // A main window standing against the screen's left edge: rule 1 first puts the preview
      // at 0, then rule 5 beside the main window's right side at 2.
      {"screen edge first, the main window after it",
       {4, 300},
       QRect(-510, 100, 512, 392),
       {2, 300},
       true},
      {"without a main window only the screen counts", {615, 200}, std::nullopt, {615, 200}, false},
  };
  for (const auto& row : rows) {
    const SnapResult snapped = SnapPreview(QRect(row.proposed, kPreview), kScreen, row.main);
    EXPECT_EQ(Describe(snapped.window), Describe(QRect(row.expected, kPreview))) << row.name;
    EXPECT_EQ(snapped.docked, row.docked) << row.name;
  }
}

TEST(PreviewSnap, TheScreenIsThePrimaryScreensFullRectangle) {
  // A primary screen that does not start at 0, 0 snaps at its own edges.
  const QRect screen(1920, 0, 1280, 1024);
  EXPECT_EQ(Describe(SnapPreview(QRect(QPoint(1923, 2), kPreview), screen, std::nullopt).window),
            "1920, 0, 264 x 238");
  EXPECT_EQ(Describe(SnapPreview(QRect(QPoint(3, 2), kPreview), screen, std::nullopt).window),
            "3, 0, 264 x 238");
}

}  // namespace
}  // namespace kavrel

// The preview's snapping: one drag step against the screen's edges and the main window's
// sides.
#include "gui/preview/preview_snap.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/gui/support/qt_printing.h"

namespace kavrel {
namespace {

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
    EXPECT_EQ(snapped.window, QRect(row.expected, kPreview)) << row.name;
    EXPECT_EQ(snapped.docked, row.docked) << row.name;
  }
}

TEST(PreviewSnap, TheScreenIsThePrimaryScreensFullRectangle) {
  // A primary screen that does not start at 0, 0 snaps at its own edges.
  const QRect screen(1920, 0, 1280, 1024);
  EXPECT_EQ(SnapPreview(QRect(QPoint(1923, 2), kPreview), screen, std::nullopt).window,
            QRect(1920, 0, 264, 238));
  EXPECT_EQ(SnapPreview(QRect(QPoint(3, 2), kPreview), screen, std::nullopt).window,
            QRect(3, 0, 264, 238));
}

}  // namespace
}  // namespace kavrel

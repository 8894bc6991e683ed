// Centring a window and keeping it on the screen.
#include "gui/common/screen_placement.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(ScreenPlacement, StartsCentredOnTheScreen) {
  EXPECT_EQ(CentredTopLeft(QRect(0, 0, 1280, 1024), QSize(512, 392)), QPoint(384, 316));
  EXPECT_EQ(CentredTopLeft(QRect(1920, 0, 1024, 768), QSize(512, 392)), QPoint(2176, 188));
}

TEST(ScreenPlacement, AWindowIsKeptWhollyInsideTheAvailableArea) {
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

}  // namespace
}  // namespace kavrel

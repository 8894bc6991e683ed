// How the preview draws its picture: own size or stretched, the display area, and where a
// picture at its own size stands.
#include "gui/preview/preview_drawing.h"

#include <gtest/gtest.h>

#include "tests/gui/support/qt_printing.h"

namespace kavrel {
namespace {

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
  EXPECT_EQ(OwnSizeRect(QSize(100, 80), QSize(256, 192)), QRect(78, 56, 100, 80));
  EXPECT_EQ(OwnSizeRect(QSize(101, 81), QSize(256, 192)), QRect(77, 55, 101, 81));
  // The window became smaller than the picture: the middle shows.
  EXPECT_EQ(OwnSizeRect(QSize(300, 200), QSize(256, 192)), QRect(-22, -4, 300, 200));
}

}  // namespace
}  // namespace kavrel

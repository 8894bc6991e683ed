// The main window's layout arithmetic.
#include "gui/main_window/main_layout.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

// Checks the window's layout functions against fixed pixel values, first at the design size and
// then at a larger one. LayoutOuterSize turns 504 x 365 into 512 x 392, and LayOutWindow places
// the window's parts from that outer size. The input group's size that comes out of it is then fed
// to LayOutInputGroup, which places the parts inside the group.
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

  // The group is now 588 x 253, and its margins are unchanged: the list is still 120 narrower and
  // 57 lower than the group, which gives 468 x 196.
  const InputGroupLayout group = LayOutInputGroup(large.input);
  EXPECT_EQ(group.inputList, QSize(468, 196));
  EXPECT_EQ(group.buttonsLeft, 498);
  EXPECT_EQ(group.iconsTop, 216);
  EXPECT_EQ(group.firstInfoRowTop, 218);
  EXPECT_EQ(group.secondInfoRowTop, 234);
}

}  // namespace
}  // namespace kavrel

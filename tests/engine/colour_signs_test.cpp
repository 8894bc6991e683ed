// The frame headers and the signs read from them, as both the header scan and the marker
// walk's readers use them.
#include "engine/colour_signs.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kavrel {
namespace {

TEST(FrameHeader, IsSof0ToSof15WithoutTheTablesAndTheReservedMarker) {
  for (int marker = 0; marker <= 0xFF; ++marker) {
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    EXPECT_EQ(IsFrameHeader(static_cast<std::uint8_t>(marker)), frame) << marker;
  }
}

TEST(FrameSigns, TakeTheCountTheIdsAndLosslessness) {
  // Precision 8, 16 x 16, three components with ids 'R', 'G', 'B'.
  const std::vector<std::uint8_t> head = {8, 0,   16,   0, 16,  3,    'R', 0x11,
                                          0, 'G', 0x11, 0, 'B', 0x11, 0};
  ColourSigns signs;
  ReadFrameSigns(0xC0, head, signs);
  EXPECT_EQ(signs.components, 3);
  EXPECT_EQ(signs.ids, (std::array<std::uint8_t, 3>{'R', 'G', 'B'}));
  EXPECT_FALSE(signs.lossless);
  for (const std::uint8_t lossless : {0xC3, 0xC7, 0xCB, 0xCF}) {
    ColourSigns losslessSigns;
    ReadFrameSigns(lossless, head, losslessSigns);
    EXPECT_TRUE(losslessSigns.lossless) << int{lossless};
  }
}

TEST(FrameSigns, ComponentsTheBytesDoNotReachHaveIdZero) {
  const std::vector<std::uint8_t> head = {8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2};
  ColourSigns signs;
  ReadFrameSigns(0xC2, head, signs);
  EXPECT_EQ(signs.components, 3);
  EXPECT_EQ(signs.ids, (std::array<std::uint8_t, 3>{1, 2, 0}));
}

TEST(FrameSigns, AHeadWithoutTheCountLeavesTheSignsAsTheyAre) {
  ColourSigns signs;
  signs.components = 4;
  signs.jfif = true;
  const ColourSigns before = signs;
  ReadFrameSigns(0xC0, std::vector<std::uint8_t>{8, 0, 16, 0, 16}, signs);
  EXPECT_EQ(signs, before);
}

}  // namespace
}  // namespace kavrel

/*
 * Gathers the colour signs found ahead of a JPEG's first scan and turns them into a colour space
 * by a fixed order of precedence. ReadColourSigns makes one pass over the walked segments and
 * fills a ColourSigns. DecodedColourSpace depends on that struct alone, so JfifHeaderFits can ask
 * it about the signs as found and again with a JFIF header assumed. Nothing is kept between calls.
 */
#include "engine/colour_signs.h"

#include <algorithm>

#include "engine/policy/segment_kinds.h"

namespace kavrel {

namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp14 = 0xEE;
// "Adobe", version, flags0, flags1, transform: what a decoder needs of the segment.
constexpr std::size_t kAdobeFieldsSize = 12;
// Five letters, then three two-byte fields, put the transform at 5 + 2 + 2 + 2 = 11, the last of
// the 12 bytes.
constexpr std::size_t kAdobeTransformAt = 11;
// Precision, height, width, the count of components: then three bytes per component.
constexpr std::size_t kFrameCountAt = 5;
constexpr std::size_t kFrameComponentsAt = 6;
constexpr std::size_t kFrameComponentSize = 3;

bool IsLossless(std::uint8_t marker) {
  return marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF;
}

}  // namespace

bool IsFrameHeader(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void ReadFrameSigns(std::uint8_t marker, std::span<const std::uint8_t> head, ColourSigns& signs) {
  if (head.size() <= kFrameCountAt) return;
  signs.components = head[kFrameCountAt];
  signs.lossless = IsLossless(marker);
  for (std::size_t i = 0; i < signs.ids.size(); ++i) {
    const std::size_t at = kFrameComponentsAt + i * kFrameComponentSize;
    // The ids lie at 6, 9 and 12. A one-component payload of 9 bytes reaches only the first, so
    // the other two become 0.
    signs.ids[i] = at < head.size() ? head[at] : 0;
  }
}

std::optional<std::uint8_t> AdobeTransform(std::span<const std::uint8_t> payload) {
  constexpr std::array<std::uint8_t, 5> kAdobe = {'A', 'd', 'o', 'b', 'e'};
  // The size test must come first: it keeps both the comparison and the read at index 11 inside
  // the payload.
  if (payload.size() < kAdobeFieldsSize ||
      !std::equal(kAdobe.begin(), kAdobe.end(), payload.begin())) {
    return std::nullopt;
  }
  return payload[kAdobeTransformAt];
}

ColourSigns ReadColourSigns(std::span<const WalkedSegment> walk) {
  ColourSigns signs;
  bool frameSeen = false;
  for (const WalkedSegment& segment : walk) {
    if (segment.type != StretchType::kSegment) continue;
    if (segment.marker == kStartOfScan) break;
    if (IsFrameHeader(segment.marker)) {
      // A decoder refuses a second frame before the scan; the first is the one it reads.
      if (!frameSeen) ReadFrameSigns(segment.marker, segment.Head(), signs);
      // Set even when the head was too short to read: a later frame is still ignored, and
      // components stays 0.
      frameSeen = true;
    } else if (segment.marker == kApp0) {
      if (JfifFieldsEnd(segment) > 0) signs.jfif = true;
    } else if (segment.marker == kApp14) {
      // A segment without a readable transform leaves an earlier one standing.
      if (const auto transform = AdobeTransform(segment.Head())) signs.adobeTransform = transform;
    }
  }
  return signs;
}

ColourSpace DecodedColourSpace(const ColourSigns& signs) {
  switch (signs.components) {
    case 1:
      return ColourSpace::kGrey;
    case 3: {
      if (signs.jfif) return ColourSpace::kYCbCr;
      // Tests presence, not value: a transform of 0 is a sign too, and means RGB.
      if (signs.adobeTransform) {
        return *signs.adobeTransform == 0 ? ColourSpace::kRgb : ColourSpace::kYCbCr;
      }
      constexpr std::array<std::uint8_t, 3> kYCbCrIds = {1, 2, 3};
      constexpr std::array<std::uint8_t, 3> kRgbIds = {'R', 'G', 'B'};
      if (signs.ids == kYCbCrIds) return ColourSpace::kYCbCr;
      if (signs.ids == kRgbIds) return ColourSpace::kRgb;
      return signs.lossless ? ColourSpace::kRgb : ColourSpace::kYCbCr;
    }
    case 4:
      if (signs.adobeTransform && *signs.adobeTransform != 0) return ColourSpace::kYcck;
      return ColourSpace::kCmyk;
    default:
      return ColourSpace::kUnknown;
  }
}

bool JfifHeaderFits(const ColourSigns& signs) {
  // Without a frame before its scan no decoder shows the image, with a header or without.
  if (signs.components == 0) return true;
  const ColourSpace space = DecodedColourSpace(signs);
  // CMYK has to be turned away here, since a JFIF sign does not alter a four-component result and
  // the comparison below would let it through.
  if (space != ColourSpace::kGrey && space != ColourSpace::kYCbCr) return false;
  ColourSigns withHeader = signs;
  withHeader.jfif = true;
  return DecodedColourSpace(withHeader) == space;
}

}  // namespace kavrel

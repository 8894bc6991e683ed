// How a decoder tells the colour space of a JPEG's components, and whether a JFIF header in
// front of the image leaves it as it is.
//
// A JPEG file does not say outright what its components are; decoders go by signs. The one
// this follows is libjpeg-turbo's (most viewers and libraries decode with it): one component
// is grey; three are YCbCr when there is a JFIF header; without one, an Adobe APP14 segment's
// transform says RGB (0) or YCbCr (1, or any other); without either, component ids 1, 2, 3
// mean YCbCr and 'R', 'G', 'B' mean RGB; other ids are YCbCr, or RGB in a lossless frame.
// Four components are CMYK, or YCCK when an Adobe segment's transform is not 0; a JFIF
// header changes nothing there. Only the markers before the first scan count: the frame
// header and every JFIF and Adobe segment, the last Adobe segment's transform winning.
//
// A JFIF header declares its image YCbCr or grey, so a cleaned file gets one only where the
// source's components are that already. An RGB file given one would decode with every colour
// wrong; a CMYK file is no JFIF file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/policy/marker_walk.h"

namespace kavrel {

enum class ColourSpace { kGrey, kYCbCr, kRgb, kCmyk, kYcck, kUnknown };

// The signs a decoder reads the colour space from.
struct ColourSigns {
  int components = 0;                 // the frame's; 0 when no frame header comes before a scan
  std::array<std::uint8_t, 3> ids{};  // the first three components' ids
  bool lossless = false;              // SOF3, SOF7, SOF11, SOF15
  bool jfif = false;                  // a JFIF APP0 segment with all of its fields
  std::optional<std::uint8_t> adobeTransform;  // the last Adobe APP14 segment's
  friend bool operator==(const ColourSigns&, const ColourSigns&) = default;
};

// The signs in the segments of a walk, up to its first scan.
ColourSigns ReadColourSigns(std::span<const WalkedSegment> walk);

// Whether a marker is a frame header, SOF0-SOF15: C0-CF without C4 (Huffman tables), C8
// (reserved) and CC (arithmetic-coding conditions).
bool IsFrameHeader(std::uint8_t marker);

// How many bytes of a frame header's payload hold its signs: precision, height and width, the
// count of components, then three bytes per component (its id first) for the first three.
inline constexpr std::size_t kFrameSignsSize = 15;

// Takes the signs of a frame header from the first bytes of its payload (`head`, as many of
// the kFrameSignsSize as the segment holds): its count of components, whether it is
// lossless, the first three components' ids (0 for those the bytes do not reach). A head too
// short to hold the count leaves the signs as they are.
void ReadFrameSigns(std::uint8_t marker, std::span<const std::uint8_t> head, ColourSigns& signs);

// The colour space a decoder reads from the signs.
ColourSpace DecodedColourSpace(const ColourSigns& signs);

// Whether a JFIF header may stand in front of the image: its components are grey or YCbCr as
// the source's signs tell them, and stay that with the header (or there is no frame before
// the scan, and nothing to decode either way).
bool JfifHeaderFits(const ColourSigns& signs);

// Whether an Adobe APP14 payload is one a decoder reads its transform from (the identifier
// and all 12 bytes of its fields), and that transform.
std::optional<std::uint8_t> AdobeTransform(std::span<const std::uint8_t> payload);

}  // namespace kavrel

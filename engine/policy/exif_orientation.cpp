#include "engine/policy/exif_orientation.h"

#include "engine/policy/tiff_structure.h"

namespace kavrel {

namespace {

constexpr std::size_t kExifIdentifierSize = 6;  // "Exif\0\0"
constexpr std::uint16_t kOrientationTag = 0x0112;

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> exifPayload) {
  if (exifPayload.size() < kExifIdentifierSize) return 0;
  const TiffStructure tiff(exifPayload.subspan(kExifIdentifierSize));
  const std::optional<std::uint32_t> ifd0 = tiff.FirstIfd();
  if (!ifd0) return 0;
  const std::optional<std::int64_t> entry = tiff.FindEntry(*ifd0, kOrientationTag);
  if (!entry) return 0;
  if (tiff.U32(*entry + 4) != 1u) return 0;
  // Writers store the value as a short, as the standard has it, or as a long; some as a
  // signed one. A single value of either size stands at the start of the entry's value
  // field, in the structure's byte order.
  std::optional<std::int64_t> value;
  switch (tiff.U16(*entry + 2).value_or(0)) {
    case TiffStructure::kTypeShort:
      value = tiff.U16(*entry + 8);
      break;
    case TiffStructure::kTypeSignedShort:
      if (const auto raw = tiff.U16(*entry + 8)) value = static_cast<std::int16_t>(*raw);
      break;
    case TiffStructure::kTypeLong:
      value = tiff.U32(*entry + 8);
      break;
    case TiffStructure::kTypeSignedLong:
      if (const auto raw = tiff.U32(*entry + 8)) value = static_cast<std::int32_t>(*raw);
      break;
    default:
      break;
  }
  if (!value || *value < 1 || *value > 8) return 0;
  return static_cast<int>(*value);
}

std::vector<std::uint8_t> OrientationSegment(int orientation) {
  const auto value = static_cast<std::uint8_t>(orientation);
  return {
      0xFF, 0xE1,  0x00, 0x22,              // APP1, length 34
      'E',  'x',   'i',  'f',  0x00, 0x00,  // identifier
      'M',  'M',   0x00, 0x2A,              // big-endian TIFF header
      0x00, 0x00,  0x00, 0x08,              // IFD0 right after it
      0x00, 0x01,                           // one entry:
      0x01, 0x12,  0x00, 0x03,              //   orientation, a short
      0x00, 0x00,  0x00, 0x01,              //   one of them
      0x00, value, 0x00, 0x00,              //   its value
      0x00, 0x00,  0x00, 0x00,              // no next IFD
  };
}

}  // namespace kavrel

#include "engine/exif_orientation.h"

#include "engine/tiff_structure.h"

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
  if (tiff.U16(*entry + 2) != TiffStructure::kTypeShort || tiff.U32(*entry + 4) != 1u) return 0;
  // A single short stands in the first two bytes of the entry's value field.
  const std::optional<std::uint16_t> value = tiff.U16(*entry + 8);
  if (!value || *value < 1 || *value > 8) return 0;
  return *value;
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

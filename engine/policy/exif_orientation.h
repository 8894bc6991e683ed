// The EXIF orientation: which way up the picture is shown (tag 0x0112 of IFD0, 1 to 8). A
// cleaned file that drops the camera data keeps it in a minimal APP1 of its own, so that a
// photo taken sideways stays upright.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kavrel {

// The orientation held by an Exif APP1 payload ("Exif\0\0" and the TIFF structure), 1-8; 0
// when it holds none, more than one value or a value outside 1-8. The value may be stored as
// a short or a long, signed or not, in either byte order.
int ExifOrientation(std::span<const std::uint8_t> exifPayload);

// The whole APP1 segment, marker included, that holds only `orientation`: "Exif\0\0", a
// big-endian TIFF header, IFD0 with the one entry, no next IFD. 36 bytes.
std::vector<std::uint8_t> OrientationSegment(int orientation);

}  // namespace kavrel

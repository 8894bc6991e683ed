// Payloads of the metadata segments cameras and editors write, built field by field for
// fixtures: an Exif TIFF structure with chosen IFD0 entries, ICC profile chunks, an MPF index
// and the multi-picture files it describes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/jpeg_builder.h"

namespace kavrel::testing {

// One IFD entry; `value` goes into the entry's 4-byte value field in the structure's byte
// order, a short in its first two bytes.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 3;  // SHORT
  std::uint32_t count = 1;
  std::uint32_t value = 0;
};

inline constexpr std::uint16_t kOrientationTag = 0x0112;

// "Exif\0\0", the TIFF header, IFD0 with `entries` (offset `ifdOffset`, normally 8) and no
// next IFD, then `tail` (an IFD's out-of-line values, a thumbnail).
Bytes ExifPayload(const std::vector<TiffEntry>& entries, bool bigEndian,
                  std::uint32_t ifdOffset = 8, const Bytes& tail = {});

// A camera's IFD0: make and model pointers, the orientation, resolution pointers.
Bytes CameraExifPayload(std::uint16_t orientation, bool bigEndian);

// The APP1 segment that holds only `orientation`, exactly as a cleaned file carries it.
Bytes MinimalOrientationSegment(std::uint8_t orientation);

// "ICC_PROFILE\0", the chunk's number and the count of chunks, then `data`.
Bytes IccChunkPayload(std::uint8_t number, std::uint8_t count, const Bytes& data);

// One image of an MPF index: its size and its offset from the MPF TIFF header (0 for the
// first image, which is the file itself).
struct MpfImage {
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// "MPF\0" and the MP index IFD (version, number of images, the MP entries).
Bytes MpfPayload(const std::vector<MpfImage>& images, bool bigEndian);

// Where the MPF TIFF header stands in a file whose APP2 MPF segment's marker is at
// `segmentOffset`.
inline std::size_t MpfHeaderAt(std::size_t segmentOffset) { return segmentOffset + 8; }

// A multi-picture file: `primary`'s segments up to and including its APP2 MPF segment (the
// MPF payload is filled in here, so pass `beforeMpf` and `afterMpf` without it), then the
// rest of the primary image, then `second` after its EOI. The index points at `second`.
Bytes MultiPictureFile(const Bytes& beforeMpf, const Bytes& afterMpf, const Bytes& second,
                       bool bigEndian);

}  // namespace kavrel::testing

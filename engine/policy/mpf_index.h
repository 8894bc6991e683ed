// The index of a Multi-Picture Format file (APP2 "MPF"): after the first image's EOI stand
// further images (a second view, a preview, a gain map), and the index gives each image's
// size and its offset counted from the start of the MPF segment's TIFF header (0 for the
// first image, which starts the file). When the cleaned file keeps the trailer but not
// everything between that header and the images, the offsets move and the first image gets
// smaller, so the index is rewritten to say where the images now are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kavrel {

// Where the TIFF header starts inside the MPF payload: after "MPF\0".
inline constexpr std::int64_t kMpfHeaderInPayload = 4;

// One image of the index. The fields' places count from the payload's start.
struct MpfEntry {
  std::int64_t sizeField = 0;
  std::uint32_t size = 0;
  std::int64_t offsetField = 0;
  std::uint32_t offset = 0;
};

// The images of an MPF payload ("MPF\0" and the TIFF structure), in the order of the index;
// empty when the payload holds no readable index.
std::vector<MpfEntry> MpfEntries(std::span<const std::uint8_t> mpfPayload);

// Where an MPF segment and the first image stand in the source and in the cleaned file.
struct MpfMove {
  std::int64_t segmentAt = 0;  // the segment's marker
  std::int64_t writtenAt = 0;
  std::int64_t imageEnd = 0;  // the end of the first image's EOI marker
  std::int64_t writtenImageEnd = 0;
  // Where a source offset lands in the cleaned file; nothing when the byte is not kept.
  std::function<std::optional<std::int64_t>(std::int64_t)> moved;
};

// Rewrites the index of a whole MPF segment, marker included: each image's offset to where
// the image lands, and the first image's size when it gave the first image's source size.
// Offsets whose image is not kept stay as they are. Returns whether anything changed.
bool RewriteMpfIndex(std::span<std::uint8_t> segment, const MpfMove& move);

}  // namespace kavrel

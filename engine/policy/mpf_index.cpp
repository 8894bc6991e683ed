/*
 * Reads the image list of an MPF segment and patches it in place once the new positions are known.
 * MpfEntries returns each value together with the place of its field, so RewriteMpfIndex
 * overwrites just those four-byte fields and the segment keeps its length. A value that cannot be
 * worked out or stored leaves its field untouched.
 */
#include "engine/policy/mpf_index.h"

#include <limits>

#include "engine/policy/tiff_structure.h"

namespace kavrel {

namespace {

constexpr std::uint16_t kMpEntryTag = 0xB002;
constexpr std::int64_t kMpEntrySize = 16;
constexpr std::int64_t kSizeInEntry = 4;       // after the image's attributes
constexpr std::int64_t kOffsetInEntry = 8;     // after its size
constexpr std::int64_t kPayloadInSegment = 4;  // marker and length

// Works from the highest byte down: 0x00012345 is stored as 00 01 23 45, or as 45 23 01 00 when
// bigEndian is false.
void Put32(std::uint8_t* field, std::uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    field[bigEndian ? i : 3 - i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}

// Zero is refused along with negative values, because an offset of 0 marks the first image.
std::optional<std::uint32_t> AsField(std::int64_t value) {
  if (value <= 0 || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<MpfEntry> MpfEntries(std::span<const std::uint8_t> mpfPayload) {
  std::vector<MpfEntry> entries;
  if (mpfPayload.size() < static_cast<std::size_t>(kMpfHeaderInPayload)) return entries;
  const TiffStructure tiff(mpfPayload.subspan(kMpfHeaderInPayload));
  const std::optional<std::uint32_t> index = tiff.FirstIfd();
  if (!index) return entries;
  const std::optional<std::int64_t> entry = tiff.FindEntry(*index, kMpEntryTag);
  if (!entry || tiff.U16(*entry + 2) != TiffStructure::kTypeUndefined) return entries;
  const std::optional<std::uint32_t> bytes = tiff.U32(*entry + 4);
  const std::optional<std::uint32_t> first = tiff.U32(*entry + 8);
  if (!bytes || !first) return entries;
  // The entry's count is in bytes: 48 bytes are 3 images, and a remainder is dropped.
  const std::int64_t count = *bytes / kMpEntrySize;
  for (std::int64_t i = 0; i < count; ++i) {
    // Counts from the TIFF header: `first` 50 and i 1 give 66, so the size field stands at 4 + 66
    // + 4 = 74 in the payload.
    const std::int64_t at = std::int64_t{*first} + i * kMpEntrySize;
    const std::optional<std::uint32_t> size = tiff.U32(at + kSizeInEntry);
    const std::optional<std::uint32_t> offset = tiff.U32(at + kOffsetInEntry);
    if (!size || !offset) break;  // the list runs past the segment
    entries.push_back({kMpfHeaderInPayload + at + kSizeInEntry, *size,
                       kMpfHeaderInPayload + at + kOffsetInEntry, *offset});
  }
  return entries;
}

bool RewriteMpfIndex(std::span<std::uint8_t> segment, const MpfMove& move) {
  if (segment.size() < static_cast<std::size_t>(kPayloadInSegment + kMpfHeaderInPayload + 1)) {
    return false;
  }
  const std::span<std::uint8_t> payload = segment.subspan(kPayloadInSegment);
  const bool bigEndian = payload[kMpfHeaderInPayload] == 'M';
  const std::int64_t header = kPayloadInSegment + kMpfHeaderInPayload;
  bool changed = false;
  auto put = [&](std::int64_t field, std::uint32_t old, std::optional<std::uint32_t> value) {
    if (!value || *value == old) return;
    Put32(payload.data() + field, *value, bigEndian);
    changed = true;
  };
  for (const MpfEntry& image : MpfEntries(payload)) {
    if (image.offset == 0) {
      // The first image is the file itself, from its first byte to its EOI.
      if (image.size == move.imageEnd)
        put(image.sizeField, image.size, AsField(move.writtenImageEnd));
      continue;
    }
    // With segmentAt 1000 and offset 5000 the image starts at 6008 in the source. If it lands at
    // 4500 and writtenAt is 600, the new offset is 4500 - 608 = 3892.
    const std::optional<std::int64_t> landed = move.moved(move.segmentAt + header + image.offset);
    if (!landed) continue;
    put(image.offsetField, image.offset, AsField(*landed - (move.writtenAt + header)));
  }
  return changed;
}

}  // namespace kavrel

// Reads the numbers of a TIFF structure (the body of Exif's APP1 and of the MPF APP2 segment)
// in its own byte order. Every offset comes from the file, so every read is checked against
// the structure's size and a read outside it gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kavrel {

class TiffStructure {
 public:
  // `bytes` start at the byte-order mark: "II*\0" (little endian) or "MM\0*" (big endian).
  explicit TiffStructure(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    if (bytes.size() < 8) return;
    if (bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) {
      valid_ = true;
    } else if (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42) {
      valid_ = true;
      bigEndian_ = true;
    }
  }

  bool Valid() const { return valid_; }
  bool BigEndian() const { return bigEndian_; }
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }

  std::optional<std::uint16_t> U16(std::int64_t offset) const {
    if (!Holds(offset, 2)) return std::nullopt;
    const std::uint8_t* at = bytes_.data() + offset;
    return static_cast<std::uint16_t>(bigEndian_ ? (at[0] << 8) | at[1] : (at[1] << 8) | at[0]);
  }
  std::optional<std::uint32_t> U32(std::int64_t offset) const {
    if (!Holds(offset, 4)) return std::nullopt;
    const std::uint8_t* at = bytes_.data() + offset;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | at[bigEndian_ ? i : 3 - i];
    return value;
  }

  // The offset of the first IFD, from the header.
  std::optional<std::uint32_t> FirstIfd() const { return valid_ ? U32(4) : std::nullopt; }

  // The offset of the 12-byte entry of `tag` in the IFD at `ifd`, looking only at the
  // entries that lie inside the structure.
  std::optional<std::int64_t> FindEntry(std::int64_t ifd, std::uint16_t tag) const {
    const std::optional<std::uint16_t> count = U16(ifd);
    if (!count) return std::nullopt;
    for (std::int64_t i = 0; i < *count; ++i) {
      const std::int64_t entry = ifd + 2 + 12 * i;
      if (!Holds(entry, 12)) return std::nullopt;
      if (U16(entry) == tag) return entry;
    }
    return std::nullopt;
  }

  // The field types of an IFD entry that the readers here meet.
  static constexpr std::uint16_t kTypeShort = 3;
  static constexpr std::uint16_t kTypeLong = 4;
  static constexpr std::uint16_t kTypeUndefined = 7;
  static constexpr std::uint16_t kTypeSignedShort = 8;
  static constexpr std::uint16_t kTypeSignedLong = 9;

 private:
  bool Holds(std::int64_t offset, std::int64_t count) const {
    return offset >= 0 && offset <= Size() - count;
  }

  std::span<const std::uint8_t> bytes_;
  bool valid_ = false;
  bool bigEndian_ = false;
};

}  // namespace kavrel

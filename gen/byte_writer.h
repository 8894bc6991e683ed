// Appends integers and texts to a byte vector in a chosen byte order: the one tool every
// segment builder of the generator uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel::gen {

class ByteWriter {
 public:
  explicit ByteWriter(bool bigEndian = true) : bigEndian_(bigEndian) {}

  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    if (bigEndian_) {
      U8(static_cast<std::uint8_t>(value >> 8));
      U8(static_cast<std::uint8_t>(value));
    } else {
      U8(static_cast<std::uint8_t>(value));
      U8(static_cast<std::uint8_t>(value >> 8));
    }
  }
  void U32(std::uint32_t value) {
    if (bigEndian_) {
      U16(static_cast<std::uint16_t>(value >> 16));
      U16(static_cast<std::uint16_t>(value));
    } else {
      U16(static_cast<std::uint16_t>(value));
      U16(static_cast<std::uint16_t>(value >> 16));
    }
  }
  // The characters of `text`, without a terminator.
  void Text(std::string_view text) { Append(text.data(), text.size()); }
  void Bytes(std::span<const std::uint8_t> bytes) { Append(bytes.data(), bytes.size()); }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Zeros up to the next multiple of `alignment`.
  void PadTo(std::size_t alignment) {
    while (bytes_.size() % alignment != 0) U8(0);
  }

  // Overwrites 4 bytes at `offset` (which must lie inside what was written).
  void PatchU32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = bigEndian_ ? 24 - 8 * i : 8 * i;
      bytes_[offset + i] = static_cast<std::uint8_t>(value >> shift);
    }
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Append(const void* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t at = bytes_.size();
    bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, data, size);
  }

  bool bigEndian_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kavrel::gen

// A read-only File over bytes in memory, for running the engine's readers on a buffer. It
// never writes: Write and every change give kAccessDenied.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/file_services.h"

namespace kavrel {

// Serves reads from a borrowed buffer through one shared position, which Seek sets and each Read
// advances; the buffer must outlive this object.
class SpanFile final : public File {
 public:
  explicit SpanFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  ReadResult Read(std::span<std::byte> into) override {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    // Seek accepts offsets past the end, so the position is clamped here; otherwise size - from
    // could go negative. With 10 bytes, Seek(8) and a 4-byte read give 2 bytes; the next read
    // gives kOk with a count of 0.
    const std::int64_t from = std::clamp<std::int64_t>(position_, 0, size);
    const std::int64_t count =
        std::min<std::int64_t>(static_cast<std::int64_t>(into.size()), size - from);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count > 0) std::memcpy(into.data(), bytes_.data() + from, static_cast<std::size_t>(count));
    position_ = from + count;
    return {io::kOk, count};
  }
  IoResult Write(std::span<const std::byte>) override { return io::kAccessDenied; }
  IoResult Seek(std::int64_t offset) override {
    if (offset < 0) return io::kSeekError;
    position_ = offset;
    return io::kOk;
  }
  SizeResult Size() override { return {io::kOk, static_cast<std::int64_t>(bytes_.size())}; }
  TimeResult GetModificationTime() override { return {io::kNotSupported, {}}; }
  IoResult SetModificationTime(FileTime) override { return io::kAccessDenied; }
  IdentityResult Identity() override { return {io::kNotSupported, {}}; }
  FileAccess Access() override { return {}; }
  IoResult Sync() override { return io::kOk; }
  IoResult Close() override { return io::kOk; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

}  // namespace kavrel

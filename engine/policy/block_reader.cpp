/*
 * Serves single bytes, ranges and forward searches from one window of the file: data_ holds
 * blockLength_ bytes that begin at file offset blockStart_. ByteAt, ReadAt and both searches first
 * test whether an offset lies in that window and otherwise have Load move it there, so going
 * backwards costs a fresh read. Load alone touches the file; it also lowers size_ after a short
 * read and keeps the first failure. With bytes already in memory the window spans them all and
 * Load refuses.
 */
#include "engine/policy/block_reader.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

BlockReader::BlockReader(File& file, std::int64_t size, std::size_t blockSize)
    : file_(&file),
      size_(std::max<std::int64_t>(size, 0)),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(blockSize_)),
      data_(buffer_.get()) {}

BlockReader::BlockReader(std::span<const std::uint8_t> bytes)
    : size_(static_cast<std::int64_t>(bytes.size())),
      data_(bytes.data()),
      blockLength_(static_cast<std::int64_t>(bytes.size())) {}

bool BlockReader::Load(std::int64_t offset) {
  if (file_ == nullptr || failure_ != io::kOk || offset < 0 || offset >= size_) return false;
  // Set before the seek, so that a refused seek or read leaves an empty window rather than old
  // bytes filed under the new offset.
  blockStart_ = offset;
  blockLength_ = 0;
  if (const IoResult moved = file_->Seek(offset); moved != io::kOk) {
    failure_ = moved;
    return false;
  }
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(size_ - offset, static_cast<std::int64_t>(blockSize_)));
  const ReadResult read = file_->Read({reinterpret_cast<std::byte*>(buffer_.get()), wanted});
  if (read.code != io::kOk) {
    failure_ = read.code;
    return false;
  }
  blockLength_ = std::clamp<std::int64_t>(read.count, 0, static_cast<std::int64_t>(wanted));
  // A short read means the file ended: it has no bytes past them.
  if (blockLength_ < static_cast<std::int64_t>(wanted)) size_ = offset + blockLength_;
  return blockLength_ > 0;
}

int BlockReader::LoadedByteAt(std::int64_t offset) {
  // After a successful Load the window begins at `offset` itself, so the byte wanted is the first
  // one.
  if (!Load(offset)) return -1;
  return data_[0];
}

bool BlockReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> into) {
  const auto count = static_cast<std::int64_t>(into.size());
  // Compared by subtraction, since offset + count could overflow. With size 10 and count 4, offset
  // 6 passes and 7 fails.
  if (offset < 0 || count > size_ || offset > size_ - count) return false;
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t at = offset + done;
    const bool inBlock = at >= blockStart_ && at - blockStart_ < blockLength_;
    if (!inBlock && !Load(at)) return false;
    // A range across a block's edge is copied in parts: with blocks of 4 loaded from 0, offset 3
    // and count 3 copy one byte, then Load(4) brings the other two.
    const std::int64_t available = blockStart_ + blockLength_ - at;
    const std::int64_t taken = std::min(available, count - done);
    std::memcpy(into.data() + done, data_ + (at - blockStart_), static_cast<std::size_t>(taken));
    done += taken;
  }
  return true;
}

namespace {

constexpr std::uint8_t kFill = 0xFF;

// Whether the byte after FF (and its fill bytes) is a marker that ends entropy-coded data:
// anything but a stuffed 00 and the restart markers D0-D7.
bool EndsEntropyData(int code) { return code != 0 && (code < 0xD0 || code > 0xD7); }

}  // namespace

std::int64_t BlockReader::FindEndOfEntropyData(std::int64_t from) {
  std::int64_t at = std::max<std::int64_t>(from, 0);
  for (;;) {
    if (at >= size_) return -1;
    const bool inBlock = at >= blockStart_ && at - blockStart_ < blockLength_;
    if (!inBlock && !Load(at)) return -1;
    const std::uint8_t* const block = data_;
    const std::int64_t start = blockStart_;
    const std::uint8_t* const end = block + blockLength_;
    const std::uint8_t* p = block + (at - start);
    at = start + blockLength_;  // where to go on when nothing ends in this block
    while (p < end) {
      p = static_cast<const std::uint8_t*>(
          std::memchr(p, kFill, static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      const std::uint8_t* q = p + 1;
      while (q < end && *q == kFill) ++q;
      if (q == end) {
        // The fill bytes or the code stand in the next block: decide byte by byte.
        const std::int64_t fill = start + (p - block);
        // Kept as file offsets because ByteAt may load the next block into the same buffer, after
        // which p and q point at other bytes.
        std::int64_t after = start + (q - block);
        while (ByteAt(after) == kFill) ++after;
        const int code = ByteAt(after);
        if (code < 0) return -1;
        if (EndsEntropyData(code)) return fill;
        // Still the scan's data. The break abandons the pointers into the old block, and the outer
        // loop finds the window for `at` anew.
        at = after + 1;
        break;
      }
      if (EndsEntropyData(*q)) return start + (p - block);
      p = q + 1;  // a stuffed zero or a restart marker: still the scan's data
    }
  }
}

std::int64_t BlockReader::Find(std::int64_t from, std::uint8_t value) {
  std::int64_t at = std::max<std::int64_t>(from, 0);
  while (at < size_) {
    const bool inBlock = at >= blockStart_ && at - blockStart_ < blockLength_;
    // Load may just have lowered size_ after a short read, so this gives the end actually found.
    if (!inBlock && !Load(at)) return size_;
    const std::uint8_t* start = data_ + (at - blockStart_);
    const auto left = static_cast<std::size_t>(blockStart_ + blockLength_ - at);
    if (const void* found = std::memchr(start, value, left)) {
      return at + (static_cast<const std::uint8_t*>(found) - start);
    }
    at = blockStart_ + blockLength_;
  }
  return size_;
}

}  // namespace kavrel

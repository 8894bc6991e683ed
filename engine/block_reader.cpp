/*
 * Serves reads and byte searches through one block of a file, or over bytes already in memory.
 * ReadAt and Find use the block while it holds the wanted offset and otherwise call Load, which
 * starts a new block at that very offset. The first seek or read error is kept in failure_, and
 * Load refuses from then on.
 */
#include "engine/block_reader.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

BlockReader::BlockReader(File& file, std::int64_t size, std::size_t blockSize)
    : file_(&file),
      size_(std::max<std::int64_t>(size, 0)),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(blockSize_)),
      data_(buffer_.get()) {}

// The whole span counts as one loaded block with no file behind it. The bytes are not copied, so
// they must outlive the reader.
BlockReader::BlockReader(std::span<const std::uint8_t> bytes)
    : size_(static_cast<std::int64_t>(bytes.size())),
      data_(bytes.data()),
      blockLength_(static_cast<std::int64_t>(bytes.size())) {}

bool BlockReader::Load(std::int64_t offset) {
  if (file_ == nullptr || failure_ != io::kOk || offset < 0 || offset >= size_) return false;
  // The block is emptied before the file is touched, so a failed seek or read can't pass old bytes
  // off as those at the new offset.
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
  if (!Load(offset)) return -1;
  return data_[0];
}

bool BlockReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> into) {
  const auto count = static_cast<std::int64_t>(into.size());
  // Subtracting avoids an overflow of offset + count: with size 100 and count 10, offset 90 is the
  // last accepted.
  if (offset < 0 || count > size_ || offset > size_ - count) return false;
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t at = offset + done;
    const bool inBlock = at >= blockStart_ && at - blockStart_ < blockLength_;
    // A failure here can leave `into` partly filled.
    if (!inBlock && !Load(at)) return false;
    const std::int64_t available = blockStart_ + blockLength_ - at;
    const std::int64_t taken = std::min(available, count - done);
    std::memcpy(into.data() + done, data_ + (at - blockStart_), static_cast<std::size_t>(taken));
    done += taken;
  }
  return true;
}

std::int64_t BlockReader::Find(std::int64_t from, std::uint8_t value) {
  std::int64_t at = std::max<std::int64_t>(from, 0);
  while (at < size_) {
    const bool inBlock = at >= blockStart_ && at - blockStart_ < blockLength_;
    // A failed load gives the same result as a value not found: size_, which a short read may have
    // lowered.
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

#include "engine/designed/header_reader.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

HeaderReader::HeaderReader(File& file, std::int64_t fileSize)
    : file_(file),
      fileSize_(fileSize),
      block_(std::make_unique_for_overwrite<std::byte[]>(kBlockSize)) {}

IoResult HeaderReader::Fill(std::int64_t offset) {
  blockValid_ = false;
  if (const IoResult moved = file_.Seek(offset); moved != io::kOk) return moved;
  // Read no further than the file's size as known at the open: a short block then means
  // the end of the file and needs no second read to find out.
  const std::int64_t wanted =
      std::clamp<std::int64_t>(fileSize_ - offset, 0, static_cast<std::int64_t>(kBlockSize));
  const ReadResult read = file_.Read({block_.get(), static_cast<std::size_t>(wanted)});
  if (read.code != io::kOk) return read.code;
  blockStart_ = offset;
  blockLength_ = read.count;
  blockValid_ = true;
  return io::kOk;
}

HeaderReader::Result HeaderReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> into) {
  const auto size = static_cast<std::int64_t>(into.size());
  const bool inBlock =
      blockValid_ && offset >= blockStart_ && offset + size <= blockStart_ + blockLength_;
  // A block that reaches the end of the file holds all there is from its start on: what
  // lies past it is not there, so there is nothing to read again.
  const bool pastEndOfBlock =
      blockValid_ && offset >= blockStart_ && blockStart_ + blockLength_ >= fileSize_;
  if (!inBlock && !pastEndOfBlock) {
    if (const IoResult filled = Fill(offset); filled != io::kOk) return {filled, false};
  }
  if (offset < blockStart_) return {io::kOk, false};
  const std::int64_t available = std::max<std::int64_t>(0, blockStart_ + blockLength_ - offset);
  if (available < size) return {io::kOk, false};
  std::memcpy(into.data(), block_.get() + (offset - blockStart_), into.size());
  return {io::kOk, true};
}

}  // namespace kavrel

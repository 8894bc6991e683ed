// Reads a file for the marker walk: small reads at computed offsets (markers, lengths, the
// first bytes of a segment) and long forward searches for the next FF byte through the
// entropy-coded data.
//
// The bytes come from one block held in memory: a file is read in blocks of a fixed size
// (256 KB unless told otherwise), bytes already in memory are used as they are. Looking at
// one byte is an inline check against the block; a search runs memchr over each block, so
// passing a scan costs about one pass over its bytes and one read per block. A file that
// turns out shorter than the size it was opened with ends where its bytes end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_services.h"

namespace kavrel {

class BlockReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 256 * 1024;

  // Reads `file` of `size` bytes through a block of `blockSize` bytes (at least 1).
  BlockReader(File& file, std::int64_t size, std::size_t blockSize = kDefaultBlockSize);
  // The whole file in memory: no reads, no copies.
  explicit BlockReader(std::span<const std::uint8_t> bytes);

  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The file's size: as opened, or less when its bytes ended before.
  std::int64_t Size() const { return size_; }
  // The first read the system refused; io::kOk while none was. After a refusal the reader
  // delivers nothing more.
  IoResult Failure() const { return failure_; }

  // The byte at `offset`; -1 outside the file or when the read failed.
  int ByteAt(std::int64_t offset) {
    if (offset >= blockStart_ && offset - blockStart_ < blockLength_) {
      return data_[offset - blockStart_];
    }
    return LoadedByteAt(offset);
  }

  // The offset of the first byte FF at or after `from` that is not followed (after any FF
  // fill bytes) by 00 or by a restart marker D0-D7: where entropy-coded data ends. The search
  // runs inside each block without leaving it for every FF 00 it passes, which a scan has
  // one of every few hundred bytes. -1 when the file (or a read) ends first.
  std::int64_t FindEndOfEntropyData(std::int64_t from);

  // Fills `into` with the bytes at `offset`. False when the file ends first or a read failed;
  // `into` then holds nothing usable.
  bool ReadAt(std::int64_t offset, std::span<std::uint8_t> into);

  // The offset of the first byte `value` at or after `from`; Size() when there is none (or a
  // read failed on the way).
  std::int64_t Find(std::int64_t from, std::uint8_t value);

 private:
  int LoadedByteAt(std::int64_t offset);
  // Makes the block start at `offset`; false when nothing could be read there.
  bool Load(std::int64_t offset);

  File* file_ = nullptr;  // null: the bytes are all in memory
  std::int64_t size_ = 0;
  std::size_t blockSize_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  const std::uint8_t* data_ = nullptr;
  std::int64_t blockStart_ = 0;
  std::int64_t blockLength_ = 0;
  IoResult failure_ = io::kOk;
};

}  // namespace kavrel

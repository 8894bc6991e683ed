// Serves the header scan's small reads from one block of the file.
//
// The scan asks for 2, 4 or 14 bytes at a time at offsets it computes from length fields.
// Reading a block and answering from memory gives the same bytes with one system call for
// all the segment starts the block holds; a read outside the block reads a new block
// starting at the asked offset. The block is small: the scan jumps over long segments, and
// what it jumps over need not be read at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_services.h"

namespace kavrel {

class HeaderReader {
 public:
  static constexpr std::size_t kBlockSize = 16384;

  HeaderReader(File& file, std::int64_t fileSize);

  struct Result {
    IoResult code = io::kOk;  // non-zero when the system refused a read
    bool complete = false;    // all asked bytes delivered
  };
  // Fills `into` with the bytes at `offset`. A file that ends first gives complete == false
  // and code kOk; bytes not delivered are left as they were and must not be used.
  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> into);

 private:
  IoResult Fill(std::int64_t offset);

  File& file_;
  std::int64_t fileSize_;
  std::unique_ptr<std::byte[]> block_;
  std::int64_t blockStart_ = 0;
  std::int64_t blockLength_ = 0;
  bool blockValid_ = false;
};

}  // namespace kavrel

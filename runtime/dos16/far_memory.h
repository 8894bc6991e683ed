// Memory outside the program's own 64 KB segment: a block DOS hands out (function 48h) and
// copies between it and the program's data.
//
// The compiled code reaches only its data segment through near pointers, so what a run
// keeps for long and in large amounts (what it did to the names of the disk) is kept out
// there, in a block of whatever DOS has free, and read and written a record at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrel::dos16 {

struct DosBlock {
  std::uint16_t segment = 0;
  std::uint32_t bytes = 0;  // 0: DOS had nothing to give
};

// The number of paragraphs (16 bytes) DOS could give in one block now.
std::uint32_t LargestFreeDosBlock();
// A block of `bytes` (rounded up to whole paragraphs), filled with zeros, or none when DOS
// has no block that large. DOS takes it back when the program ends.
DosBlock AllocateDosBlock(std::uint32_t bytes);

// Copies `count` bytes (at most 64 KB less a paragraph) between the data segment and the
// far memory at `at` bytes from the start of `block`.
void CopyToFar(const DosBlock& block, std::uint32_t at, const void* from, std::size_t count);
void CopyFromFar(void* to, const DosBlock& block, std::uint32_t at, std::size_t count);

}  // namespace kavrel::dos16

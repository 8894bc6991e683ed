// The heap of KAVREL.COM: the memory between the program's data and its stack, in one
// segment of at most 64 KB, handed out by first fit.
//
// Every block carries a 4-byte header (its size and whether it is in use) and blocks lie
// side by side in address order, so a freed block merges with a free neighbour at once and
// the engine's pattern (many short strings, a few longer-lived nodes) leaves few holes.
// Plain C++: the tests run it on the host over a buffer of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrel::dos16 {

class Heap {
 public:
  // Manages [begin, end). Both ends are rounded inwards to the block alignment.
  Heap(std::byte* begin, std::byte* end);

  // A block of at least `size` bytes aligned to kAlignment; nullptr when none is left.
  void* Allocate(std::size_t size);
  // Gives back a block from Allocate; nullptr is ignored.
  void Free(void* block);

  // What the heap holds now and held at most (header bytes included), for the report of
  // the program's memory use.
  std::size_t Capacity() const { return static_cast<std::size_t>(end_ - begin_); }
  std::size_t InUse() const { return inUse_; }
  std::size_t Peak() const { return peak_; }
  // The largest block Allocate could hand out now.
  std::size_t LargestFree();
  // Walks the blocks; false when a header is damaged (a write past a block's end).
  bool Consistent() const;

  static constexpr std::size_t kAlignment = 4;

 private:
  struct Header {
    std::uint32_t word;  // block size in bytes (header included) | kUsed
  };
  static constexpr std::uint32_t kUsed = 1;

  static std::size_t SizeOf(const Header* header) { return header->word & ~kUsed; }
  static bool Used(const Header* header) { return (header->word & kUsed) != 0; }
  Header* Next(Header* header) const;
  // Joins the free blocks that follow `header` to it.
  void MergeFollowing(Header* header);

  std::byte* begin_;
  std::byte* end_;
  // Where the search for a free block starts: no free block lies before it.
  Header* firstFree_;
  std::size_t inUse_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace kavrel::dos16

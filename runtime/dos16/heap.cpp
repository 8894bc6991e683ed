/*
 * Hands out memory from one range cut into adjoining blocks, with no separate free list: a block's
 * size leads to the next header. Allocate walks from firstFree_, joins free runs as it meets them
 * and splits what it takes. Free clears the used bit and moves firstFree_ back when needed.
 */
#include "runtime/dos16/heap.h"

namespace kavrel::dos16 {

namespace {

constexpr std::size_t kHeaderSize = 4;
// The smallest block worth splitting off: a header and one aligned word.
constexpr std::size_t kSmallestBlock = kHeaderSize + Heap::kAlignment;

std::byte* AlignUp(std::byte* at) {
  const auto value = reinterpret_cast<std::uintptr_t>(at);
  // The outer remainder leaves an aligned address alone: 10 moves up 2 to 12, 12 moves 0.
  return at + ((Heap::kAlignment - value % Heap::kAlignment) % Heap::kAlignment);
}

std::byte* AlignDown(std::byte* at) {
  return at - reinterpret_cast<std::uintptr_t>(at) % Heap::kAlignment;
}

}  // namespace

Heap::Heap(std::byte* begin, std::byte* end) : begin_(AlignUp(begin)), end_(AlignDown(end)) {
  if (end_ < begin_ + kSmallestBlock) end_ = begin_;  // too small to hold a block
  firstFree_ = reinterpret_cast<Header*>(begin_);
  if (end_ > begin_) firstFree_->word = static_cast<std::uint32_t>(end_ - begin_);
}

Heap::Header* Heap::Next(Header* header) const {
  std::byte* next = reinterpret_cast<std::byte*>(header) + SizeOf(header);
  return next < end_ ? reinterpret_cast<Header*>(next) : nullptr;
}

void Heap::MergeFollowing(Header* header) {
  for (Header* next = Next(header); next != nullptr && !Used(next); next = Next(header)) {
    // A free block's word has no used bit, so the sum is a plain size.
    header->word += next->word;
  }
}

void* Heap::Allocate(std::size_t size) {
  if (size > Capacity()) return nullptr;
  // A size of 5 needs 4 + 8 = 12 bytes; a size of 0 gives 4, raised to 8 below.
  std::size_t needed = kHeaderSize + (size + kAlignment - 1) / kAlignment * kAlignment;
  if (needed < kSmallestBlock) needed = kSmallestBlock;

  Header* start = reinterpret_cast<std::byte*>(firstFree_) < end_ ? firstFree_ : nullptr;
  for (Header* block = start; block != nullptr; block = Next(block)) {
    if (Used(block)) continue;
    MergeFollowing(block);
    const std::size_t available = SizeOf(block);
    if (available < needed) continue;
    // A remainder of 4 bytes could not form a block, so it stays with this one.
    if (available - needed >= kSmallestBlock) {
      auto* rest = reinterpret_cast<Header*>(reinterpret_cast<std::byte*>(block) + needed);
      rest->word = static_cast<std::uint32_t>(available - needed);
      block->word = static_cast<std::uint32_t>(needed);
    }
    block->word |= kUsed;
    if (block == firstFree_) {
      Header* next = Next(block);
      // With firstFree_ at end_, the next search finds nothing to walk.
      firstFree_ = next != nullptr ? next : reinterpret_cast<Header*>(end_);
    }
    inUse_ += SizeOf(block);
    if (inUse_ > peak_) peak_ = inUse_;
    return reinterpret_cast<std::byte*>(block) + kHeaderSize;
  }
  return nullptr;
}

void Heap::Free(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<Header*>(static_cast<std::byte*>(pointer) - kHeaderSize);
  block->word &= ~kUsed;
  inUse_ -= SizeOf(block);
  // Joins only what follows; a free block just before this one absorbs it on the next walk that
  // reaches it.
  MergeFollowing(block);
  if (block < firstFree_) firstFree_ = block;
}

std::size_t Heap::LargestFree() {
  std::size_t largest = 0;
  Header* start = reinterpret_cast<std::byte*>(firstFree_) < end_ ? firstFree_ : nullptr;
  for (Header* block = start; block != nullptr; block = Next(block)) {
    if (Used(block)) continue;
    MergeFollowing(block);
    if (SizeOf(block) - kHeaderSize > largest) largest = SizeOf(block) - kHeaderSize;
  }
  return largest;
}

bool Heap::Consistent() const {
  std::size_t used = 0;
  std::byte* at = begin_;
  while (at < end_) {
    const auto* header = reinterpret_cast<const Header*>(at);
    const std::size_t size = SizeOf(header);
    // A size of zero would keep the walk in place forever, and one too large would carry it past
    // end_.
    if (size < kSmallestBlock || size % kAlignment != 0 || size > std::size_t(end_ - at)) {
      return false;
    }
    if (Used(header)) used += size;
    at += size;
  }
  return at == end_ && used == inUse_;
}

}  // namespace kavrel::dos16

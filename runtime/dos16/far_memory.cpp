/*
 * Reserves memory blocks from DOS and moves bytes between them and the data segment. A block's
 * start segment plus a byte position becomes a segment and offset for each copy. The string
 * instructions need one segment register on the block, so each routine switches it briefly and
 * puts it back, as the other compiled code relies on DS and ES holding the data segment.
 */
#include "runtime/dos16/far_memory.h"

#include "runtime/dos16/int21.h"

namespace kavrel::dos16 {

namespace {

constexpr std::uint32_t kParagraph = 16;
constexpr std::uint32_t kMostParagraphs = 0xFFFF;
// A far address as segment and offset, the offset below 16.
struct FarAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Position 0x12345 gives segment + 0x1234 and offset 5. With so small an offset, a copy of up to
// 65520 bytes ends before the offset would wrap.
FarAddress At(const DosBlock& block, std::uint32_t at) {
  return {static_cast<std::uint16_t>(block.segment + (at >> 4)),
          static_cast<std::uint16_t>(at & (kParagraph - 1))};
}

}  // namespace

std::uint32_t LargestFreeDosBlock() {
  // Asking for the whole megabyte fails and tells the largest block there is.
  const DosRegisters out = CallDos({.ax = 0x4800, .bx = kMostParagraphs});
  return out.carry ? out.bx : kMostParagraphs;
}

DosBlock AllocateDosBlock(std::uint32_t bytes) {
  // 17 bytes take 2 paragraphs. Zero bytes, or a sum that wraps past 2^32, give 0 paragraphs and
  // so an empty block.
  const std::uint32_t paragraphs = (bytes + kParagraph - 1) / kParagraph;
  if (paragraphs == 0 || paragraphs > kMostParagraphs) return {};
  const DosRegisters out = CallDos({.ax = 0x4800, .bx = static_cast<std::uint16_t>(paragraphs)});
  if (out.carry) return {};
  const DosBlock block{out.ax, paragraphs * kParagraph};
  // Zeros, 32 KB at a time from each segment's start.
  constexpr std::uint32_t kPiece = 0x8000;
  // 40000 bytes take two passes, 32768 and then 7232.
  for (std::uint32_t at = 0; at < block.bytes; at += kPiece) {
    const std::uint32_t left = block.bytes - at;
    std::uint32_t di = 0;
    std::uint32_t cx = left < kPiece ? left : kPiece;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(di), "+c"(cx)
        : [segment] "r"(static_cast<std::uint16_t>(block.segment + (at >> 4))), "a"(0)
        : "memory");
  }
  return block;
}

// The caller keeps `at` + `count` within block.bytes; nothing here checks it.
void CopyToFar(const DosBlock& block, std::uint32_t at, const void* from, std::size_t count) {
  const FarAddress to = At(block, at);
  std::uint32_t di = to.offset;
  const void* si = from;
  std::size_t cx = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(di), "+S"(si), "+c"(cx)
      : [segment] "r"(to.segment)
      : "memory");
}

void CopyFromFar(void* to, const DosBlock& block, std::uint32_t at, std::size_t count) {
  const FarAddress from = At(block, at);
  void* di = to;
  std::uint32_t si = from.offset;
  std::size_t cx = count;
  // DS is the source here, so ES stays on the data segment for the target.
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+D"(di), "+S"(si), "+c"(cx)
      : [segment] "r"(from.segment)
      : "memory");
}

}  // namespace kavrel::dos16

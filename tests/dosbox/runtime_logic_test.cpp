// The parts of KAVREL.COM's runtime that are plain logic, run on this host: the heap and
// 64-bit division.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "runtime/dos16/heap.h"
#include "runtime/dos16/wide_arithmetic.h"

namespace kavrel::dos16 {
namespace {

// ---------------------------------------------------------------------------------------
// Heap

struct Block {
  // The size as it was requested, not as the heap may round it, so the fill check covers just the
  // bytes the caller was promised.
  std::byte* at;
  std::size_t size;
  std::byte fill;
};

class HeapTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kArena = 16384;
  alignas(8) std::byte arena_[kArena + 3];
  // An arena whose ends are not aligned: the heap rounds them inwards.
  Heap heap_{arena_ + 1, arena_ + 1 + kArena};

  // The bounds are those of arena_ itself. A block may end exactly at the arena's end, hence <=
  // for its end.
  bool Inside(const std::byte* at, std::size_t size) const {
    return at >= arena_ && at + size <= arena_ + sizeof arena_;
  }
};

TEST_F(HeapTest, BlocksAreAlignedDistinctAndKeepTheirBytes) {
  // The seed is fixed, so each run makes the same sequence of requests and a failure comes back at
  // the same step.
  std::mt19937 random(7);
  std::vector<Block> live;
  for (int step = 0; step < 20000; ++step) {
    // An empty list forces an allocation, which also keeps random() % live.size() below from
    // dividing by zero. Otherwise two steps in three allocate, so the heap tends to fill and
    // refusals get tested too.
    const bool allocate = live.empty() || random() % 3 != 0;
    if (allocate) {
      const std::size_t size = random() % 4 == 0 ? random() % 700 : random() % 40;
      auto* at = static_cast<std::byte*>(heap_.Allocate(size));
      if (at == nullptr) {
        // A refusal is accepted only when the heap is about half used, which leaves room for
        // fragmentation. With a capacity of 16,000, 7,000 in use and a request for 500, 7,508 is
        // not above 8,000 and the test fails.
        ASSERT_GT(heap_.InUse() + size + 8, heap_.Capacity() / 2) << "refused while half empty";
        continue;
      }
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % Heap::kAlignment, 0u);
      ASSERT_TRUE(Inside(at, size));
      // The low byte of the step number: step 300 fills with 44. Blocks made at nearby steps so
      // hold different bytes, and one running into another shows.
      const auto fill = static_cast<std::byte>(step);
      std::memset(at, static_cast<int>(fill), size);
      live.push_back({at, size, fill});
    } else {
      const std::size_t which = random() % live.size();
      const Block block = live[which];
      // Checked before Free, since the block's bytes belong to the heap again afterwards.
      for (std::size_t i = 0; i < block.size; ++i) {
        ASSERT_EQ(block.at[i], block.fill) << "a block was written over";
      }
      heap_.Free(block.at);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(which));
    }
    ASSERT_TRUE(heap_.Consistent());
  }
  EXPECT_LE(heap_.Peak(), heap_.Capacity());
}

TEST_F(HeapTest, FreedNeighboursMergeSoThatALargeBlockFitsAgain) {
  std::vector<void*> small;
  // Blocks of one small size are taken until the heap refuses, so no large free stretch remains.
  for (void* at; (at = heap_.Allocate(24)) != nullptr;) small.push_back(at);
  ASSERT_GT(small.size(), 100u);
  EXPECT_EQ(heap_.Allocate(1), nullptr) << "the heap is full";
  // Free them in an order that leaves holes first, then closes them.
  for (std::size_t i = 0; i < small.size(); i += 2) heap_.Free(small[i]);
  EXPECT_EQ(heap_.Allocate(100), nullptr) << "no hole holds 100 bytes yet";
  // Each of these blocks closes the gap between holes, so freeing it has to join free space on
  // both sides.
  for (std::size_t i = 1; i < small.size(); i += 2) heap_.Free(small[i]);
  EXPECT_EQ(heap_.InUse(), 0u);
  // The 64 bytes less than the arena leave room for the heap's own bookkeeping and the rounding of
  // its ends.
  EXPECT_NE(heap_.Allocate(kArena - 64), nullptr) << "the holes merged into one block";
  EXPECT_TRUE(heap_.Consistent());
}

TEST_F(HeapTest, RequestsBeyondTheHeapAreRefused) {
  EXPECT_EQ(heap_.Allocate(kArena), nullptr);
  // Adding a header to this size or rounding it up would wrap round to a small number, which must
  // not pass for a request that fits.
  EXPECT_EQ(heap_.Allocate(std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_NE(heap_.Allocate(0), nullptr) << "an empty request still gets a block of its own";
  heap_.Free(nullptr);
  EXPECT_TRUE(heap_.Consistent());
}

TEST(HeapTooSmallTest, AnArenaWithoutRoomForABlockGivesNothing) {
  alignas(4) std::byte tiny[6];
  Heap heap(tiny, tiny + sizeof tiny);
  EXPECT_EQ(heap.Capacity(), 0u);
  EXPECT_EQ(heap.Allocate(0), nullptr);
}

// ---------------------------------------------------------------------------------------
// 64-bit division

TEST(WideArithmeticTest, AgreesWithTheHost) {
  std::mt19937_64 random(11);
  // Values at the edges of 32 and 64 bits. Read as signed, the last three are the largest value,
  // the smallest and -1.
  std::vector<std::uint64_t> values = {0,
                                       1,
                                       2,
                                       3,
                                       7,
                                       10,
                                       0xFFFFFFFF,
                                       0x100000000,
                                       0x7FFFFFFFFFFFFFFF,
                                       0x8000000000000000,
                                       0xFFFFFFFFFFFFFFFF};
  // The random shift gives operands of many bit lengths; unshifted, nearly all would be close to
  // 64 bits long.
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  for (std::uint64_t a : values) {
    // a | 1 is never zero and lies at or just above a: 7 gives 7 / 7, quotient 1, while 10 gives
    // 10 / 11, quotient 0 and remainder 10.
    for (std::uint64_t b : {std::uint64_t{1}, std::uint64_t{10}, std::uint64_t{86400},
                            std::uint64_t{0xFFFFFFFF}, std::uint64_t{0x100000001}, a | 1}) {
      const UnsignedQuotient u = DivideUnsigned(a, b);
      ASSERT_EQ(u.quotient, a / b) << a << " / " << b;
      ASSERT_EQ(u.remainder, a % b) << a << " % " << b;
      const auto sa = static_cast<std::int64_t>(a);
      // Negating is defined for each divisor here: a | 1 is odd, so it can't be the smallest
      // 64-bit value, which has no positive counterpart.
      for (const std::int64_t sb : {static_cast<std::int64_t>(b), -static_cast<std::int64_t>(b)}) {
        // The smallest value divided by -1 would be 2^63, which doesn't fit; the host's own
        // division is undefined there and can't serve as the reference.
        if (sb == 0 || (sa == std::numeric_limits<std::int64_t>::min() && sb == -1)) continue;
        const SignedQuotient s = DivideSigned(sa, sb);
        ASSERT_EQ(s.quotient, sa / sb) << sa << " / " << sb;
        // C++ truncates towards zero, so the remainder takes the dividend's sign: -1 / 10 is 0
        // with remainder -1.
        ASSERT_EQ(s.remainder, sa % sb) << sa << " % " << sb;
      }
    }
  }
}

}  // namespace
}  // namespace kavrel::dos16

// The parts of KAVREL.COM's runtime that are plain logic, run on this host: the heap, the
// red-black tree steps under std::set, and 64-bit division.
#include <gtest/gtest.h>

#include <bits/stl_tree.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "runtime/dos16/heap.h"
#include "runtime/dos16/rb_tree.h"
#include "runtime/dos16/wide_arithmetic.h"

namespace kavrel::dos16 {
namespace {

// ---------------------------------------------------------------------------------------
// Heap

struct Block {
  // The bytes handed out, the size asked for and the value they were filled with, so that any
  // later change to them can be noticed.
  std::byte* at;
  std::size_t size;
  std::byte fill;
};

class HeapTest : public ::testing::Test {
 protected:
  // The heap is given 16384 bytes starting at an odd address and ending at one. The array's three
  // extra bytes leave one below that range and two above it.
  static constexpr std::size_t kArena = 16384;
  alignas(8) std::byte arena_[kArena + 3];
  // An arena whose ends are not aligned: the heap rounds them inwards.
  Heap heap_{arena_ + 1, arena_ + 1 + kArena};

  // Measured against the whole array, including the spare bytes at either end of the heap's range.
  bool Inside(const std::byte* at, std::size_t size) const {
    return at >= arena_ && at + size <= arena_ + sizeof arena_;
  }
};

TEST_F(HeapTest, BlocksAreAlignedDistinctAndKeepTheirBytes) {
  // A fixed seed repeats the same sequence of requests on each run, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  std::vector<Block> live;
  for (int step = 0; step < 20000; ++step) {
    // An empty list forces an allocation, which keeps the modulo by live.size() below from
    // dividing by zero. Otherwise about two steps in three allocate, so the heap tends to fill up.
    const bool allocate = live.empty() || random() % 3 != 0;
    if (allocate) {
      // One request in four may reach 699 bytes and the rest stay below 40, zero included, to mix
      // large and small holes.
      const std::size_t size = random() % 4 == 0 ? random() % 700 : random() % 40;
      auto* at = static_cast<std::byte*>(heap_.Allocate(size));
      if (at == nullptr) {
        // A refusal is accepted only once use, request and 8 more bytes pass half the capacity.
        // With a capacity of 16000, refusing 100 bytes is accepted only if InUse() is above 7892.
        ASSERT_GT(heap_.InUse() + size + 8, heap_.Capacity() / 2) << "refused while half empty";
        continue;
      }
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % Heap::kAlignment, 0u);
      ASSERT_TRUE(Inside(at, size));
      // Only the low byte of the step is kept: step 300 fills with 44.
      const auto fill = static_cast<std::byte>(step);
      std::memset(at, static_cast<int>(fill), size);
      live.push_back({at, size, fill});
    } else {
      const std::size_t which = random() % live.size();
      const Block block = live[which];
      // The bytes must be compared before Free, after which the heap may use them for itself.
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
  // The loop ends at the first refusal, so the list holds real blocks only.
  for (void* at; (at = heap_.Allocate(24)) != nullptr;) small.push_back(at);
  ASSERT_GT(small.size(), 100u);
  EXPECT_EQ(heap_.Allocate(1), nullptr) << "the heap is full";
  // Free them in an order that leaves holes first, then closes them.
  for (std::size_t i = 0; i < small.size(); i += 2) heap_.Free(small[i]);
  EXPECT_EQ(heap_.Allocate(100), nullptr) << "no hole holds 100 bytes yet";
  for (std::size_t i = 1; i < small.size(); i += 2) heap_.Free(small[i]);
  EXPECT_EQ(heap_.InUse(), 0u);
  // Asks for 16320 contiguous bytes, leaving 64 for rounding and the heap's own data.
  EXPECT_NE(heap_.Allocate(kArena - 64), nullptr) << "the holes merged into one block";
  EXPECT_TRUE(heap_.Consistent());
}

TEST_F(HeapTest, RequestsBeyondTheHeapAreRefused) {
  // Rounding the odd ends inwards leaves less than kArena bytes, so this can never fit.
  EXPECT_EQ(heap_.Allocate(kArena), nullptr);
  // Adding a header or rounding up would wrap the largest size round to a small one, so the heap
  // has to refuse it before such a sum misleads it.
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
// Red-black tree

struct KeyNode : std::_Rb_tree_node_base {
  int key = 0;
};
using Tree = RbTree<std::_Rb_tree_node_base>;

// The cast holds only for nodes that are part of a KeyNode. The header is a bare base node and
// must not be passed.
int KeyOf(const std::_Rb_tree_node_base* node) { return static_cast<const KeyNode*>(node)->key; }

// Black nodes on every path from `node` down, or -1 when the rules are broken below it.
int BlackHeight(const std::_Rb_tree_node_base* node) {
  // A missing child counts as one black node. A black root with two red leaves therefore gives 1
  // on each side and 2 in total.
  if (node == nullptr) return 1;
  const bool red = node->_M_color == std::_S_red;
  for (const auto* child : {node->_M_left, node->_M_right}) {
    if (child == nullptr) continue;
    if (child->_M_parent != node) return -1;
    if (red && child->_M_color == std::_S_red) return -1;  // a red node with a red child
  }
  const int left = BlackHeight(node->_M_left);
  const int right = BlackHeight(node->_M_right);
  // A broken right side is caught as well: its -1 differs from any valid left count.
  if (left < 0 || left != right) return -1;
  return left + (red ? 0 : 1);
}

TEST(RbTreeTest, InsertedKeysStayOrderedAndBalanced) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::_Rb_tree_node_base header{};
    // An empty tree as libstdc++ lays it out: no root, with left and right pointing at the header
    // itself. Red tells the header from the root, which is black, when stepping back from end().
    header._M_color = std::_S_red;
    header._M_left = header._M_right = &header;
    // Sized once and never grown, because the tree links nodes by address.
    std::vector<KeyNode> nodes(600);
    std::vector<int> keys;
    std::mt19937 random(seed);
    for (KeyNode& node : nodes) {
      // Ascending runs and random keys: both lead the tree into rotations.
      node.key = seed == 1 ? static_cast<int>(keys.size()) : static_cast<int>(random() % 100000);
      keys.push_back(node.key);
      // Descend as the library does: left of every key not below the new one.
      std::_Rb_tree_node_base* parent = &header;
      for (auto* at = header._M_parent; at != nullptr;) {
        parent = at;
        // Equal keys go right, so duplicates stay in the tree.
        at = node.key < KeyOf(at) ? at->_M_left : at->_M_right;
      }
      // The first node has the header as parent and must go in on the left, as there is no key to
      // compare with.
      const bool left = parent == &header || node.key < KeyOf(parent);
      Tree::InsertAndRebalance(left, &node, parent, header);

      ASSERT_EQ(header._M_parent->_M_parent, &header);
      ASSERT_EQ(header._M_parent->_M_color, std::_S_black);
      ASSERT_GT(BlackHeight(header._M_parent), 0);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(KeyOf(header._M_left), keys.front()) << "leftmost";
    EXPECT_EQ(KeyOf(header._M_right), keys.back()) << "rightmost";

    std::vector<int> forward;
    for (auto* at = header._M_left; at != &header; at = Tree::Increment(at)) {
      forward.push_back(KeyOf(at));
    }
    EXPECT_EQ(forward, keys);
    std::vector<int> backward;
    for (auto* at = Tree::Decrement(&header); at != &header;) {
      backward.push_back(KeyOf(at));
      // Nothing precedes the leftmost node, so the walk must stop before stepping back from it.
      if (at == header._M_left) break;
      at = Tree::Decrement(at);
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, keys);
  }
}

TEST(RbTreeTest, OneNodeTree) {
  std::_Rb_tree_node_base header{};
  header._M_color = std::_S_red;
  header._M_left = header._M_right = &header;
  KeyNode only;
  Tree::InsertAndRebalance(true, &only, &header, header);
  EXPECT_EQ(header._M_parent, &only);
  EXPECT_EQ(header._M_left, &only);
  EXPECT_EQ(header._M_right, &only);
  // Here the node is both the header's parent and its right link, so a climb along right links
  // passes the header and could return to the node.
  EXPECT_EQ(Tree::Increment(&only), &header) << "end() follows the only node";
  EXPECT_EQ(Tree::Decrement(&header), &only);
}

// ---------------------------------------------------------------------------------------
// 64-bit division

TEST(WideArithmeticTest, AgreesWithTheHost) {
  std::mt19937_64 random(11);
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
  // Shifting by 0 to 63 bits spreads the values over all magnitudes; unshifted, nearly all would
  // be huge.
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  for (std::uint64_t a : values) {
    // The last divisor is never zero. It equals an odd a, giving quotient 1, and is one above an
    // even a, giving quotient 0 and remainder a.
    for (std::uint64_t b : {std::uint64_t{1}, std::uint64_t{10}, std::uint64_t{86400},
                            std::uint64_t{0xFFFFFFFF}, std::uint64_t{0x100000001}, a | 1}) {
      const UnsignedQuotient u = DivideUnsigned(a, b);
      ASSERT_EQ(u.quotient, a / b) << a << " / " << b;
      ASSERT_EQ(u.remainder, a % b) << a << " % " << b;
      const auto sa = static_cast<std::int64_t>(a);
      for (const std::int64_t sb : {static_cast<std::int64_t>(b), -static_cast<std::int64_t>(b)}) {
        // The lowest value divided by -1 has no 64-bit result, and the host's own division would
        // be undefined.
        if (sb == 0 || (sa == std::numeric_limits<std::int64_t>::min() && sb == -1)) continue;
        const SignedQuotient s = DivideSigned(sa, sb);
        ASSERT_EQ(s.quotient, sa / sb) << sa << " / " << sb;
        // Division truncates towards zero and the remainder takes the dividend's sign: -1 by 10
        // gives 0 and -1.
        ASSERT_EQ(s.remainder, sa % sb) << sa << " % " << sb;
      }
    }
  }
}

}  // namespace
}  // namespace kavrel::dos16

// How much of its heap and stack KAVREL.COM used, for the report a measuring build prints.
#pragma once

#include <cstddef>

namespace kavrel::dos16 {

struct MemoryUse {
  std::size_t heapCapacity = 0;
  std::size_t heapPeak = 0;  // the most the heap held at once, block headers included
  bool heapConsistent = false;
  std::size_t stackCapacity = 0;
  std::size_t stackPeak = 0;  // the deepest the stack reached
};

// Fills the free part of the stack with a pattern, so that MeasureMemoryUse can tell how
// deep the stack went later. The start-up code calls it before the program's body.
void MarkUnusedStack();
MemoryUse MeasureMemoryUse();

}  // namespace kavrel::dos16

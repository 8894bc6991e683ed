// operator new and delete of KAVREL.COM, over the heap between its data and its stack.
//
// The program is built without exceptions, so a request the heap cannot meet ends the
// program with DOS's "not enough memory" message instead of throwing std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "runtime/dos16/dos16.h"
#include "runtime/dos16/heap.h"
#include "runtime/dos16/memory_use.h"

extern "C" {
extern std::byte __heap_start[];
extern std::byte __heap_end[];
extern std::byte __stack_top[];
}

namespace kavrel::dos16 {

namespace {

constexpr std::byte kUnusedStack{0xA5};
// Room left above the painted part for the frames that are live while it is painted.
constexpr std::size_t kLiveStackRoom = 256;

alignas(Heap) std::byte heapStorage[sizeof(Heap)];
Heap* heap = nullptr;

Heap& TheHeap() {
  if (heap == nullptr) heap = new (heapStorage) Heap(__heap_start, __heap_end);
  return *heap;
}

void* AllocateOrEnd(std::size_t size) {
  void* block = TheHeap().Allocate(size);
  if (block == nullptr) FatalNoMemory();
  return block;
}

std::byte* StackPointer() {
  std::uintptr_t esp = 0;
  asm("movl %%esp, %0" : "=r"(esp));
  return reinterpret_cast<std::byte*>(esp);
}

}  // namespace

bool HeapCanHold(std::size_t bytes) { return TheHeap().LargestFree() >= bytes; }

void MarkUnusedStack() {
  std::byte* live = StackPointer() - kLiveStackRoom;
  std::memset(__heap_end, static_cast<int>(kUnusedStack),
              static_cast<std::size_t>(live - __heap_end));
}

MemoryUse MeasureMemoryUse() {
  MemoryUse use;
  use.heapCapacity = TheHeap().Capacity();
  use.heapPeak = TheHeap().Peak();
  use.heapConsistent = TheHeap().Consistent();
  use.stackCapacity = static_cast<std::size_t>(__stack_top - __heap_end);
  const std::byte* reached = __heap_end;
  while (reached < __stack_top && *reached == kUnusedStack) ++reached;
  use.stackPeak = static_cast<std::size_t>(__stack_top - reached);
  return use;
}

}  // namespace kavrel::dos16

void* operator new(std::size_t size) { return kavrel::dos16::AllocateOrEnd(size); }
void* operator new[](std::size_t size) { return kavrel::dos16::AllocateOrEnd(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return kavrel::dos16::TheHeap().Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return kavrel::dos16::TheHeap().Allocate(size);
}
void operator delete(void* block) noexcept { kavrel::dos16::TheHeap().Free(block); }
void operator delete[](void* block) noexcept { kavrel::dos16::TheHeap().Free(block); }
void operator delete(void* block, std::size_t) noexcept { kavrel::dos16::TheHeap().Free(block); }
void operator delete[](void* block, std::size_t) noexcept { kavrel::dos16::TheHeap().Free(block); }

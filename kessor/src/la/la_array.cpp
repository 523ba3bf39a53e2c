/*
 * Buffers come from the heap if given, else the owner, else malloc; free them with the same heap,
 * owner and byte count, since nothing in the buffer records its source.
 */
#include "zovp/la/la_array.h"

#include <cstdlib>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/word_stack.h"

void ZovLaThrowNoMemory() { throw KivMemoryException(); }

void* ZovLaArrayAllocate(KivGenAlloc* heap, ZovAllocator* owner, std::uint64_t bytes) {
  void* buffer = heap ? heap->alloc(bytes) : owner ? owner->allocate(bytes) : std::malloc(bytes);
  // Null from whichever source becomes an exception.
  if (!buffer) ZovLaThrowNoMemory();
  return buffer;
}

void ZovLaArrayFree(KivGenAlloc* heap, ZovAllocator* owner, void* buffer, std::uint64_t bytes) {
  if (heap)
    heap->free(buffer, bytes);
  else if (owner)
    owner->free(buffer, bytes);
  else
    std::free(buffer);
}

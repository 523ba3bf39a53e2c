// The process-wide allocator of the XML component's small blocks (list cells): eight free lists of
// 8, 16, ... 64 bytes carved from chunks that double in size; larger requests go to the heap. With
// KIV_NO_MEMORY_MANAGER set every block comes from the heap, so that memory checkers see each one.
#pragma once

#include <cstddef>

namespace KivXmlBlockAllocator {
void* allocate(std::size_t size);
void release(void* block, std::size_t size);
}  // namespace KivXmlBlockAllocator

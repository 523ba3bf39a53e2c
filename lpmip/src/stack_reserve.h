// The stack that extraction may still use: extracting an object extracts the objects below it
// through the extractors' callbacks, one nesting of calls per level, so that a long chain of
// operators (a product, implications, comparisons used as expressions) goes as deep as it is long.
#pragma once

#include <cstdint>

#include "kiv/stack_reserve.h"

// The close look: raises the binding's error "Expression nested too deeply to extract" for a frame
// in the reserve of the calling thread's stack.
void KivCheckExtractionFrame(std::uintptr_t frame);

// Raises the binding's error when the calling thread has less than a quarter of its stack left;
// nothing on a stack whose bounds are unknown, nor for a frame outside the thread's stack (one
// running on a stack of its own making).
inline void KivCheckExtractionStack() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here < KivStackReserveFloor) [[unlikely]]
    KivCheckExtractionFrame(here);
}

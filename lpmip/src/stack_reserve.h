// The stack that extraction may still use: extracting an object extracts the objects below it
// through the extractors' callbacks, one nesting of calls per level, so that a long chain of
// operators (a product, implications, comparisons used as expressions) goes as deep as it is long.
#pragma once

#include <cstdint>

// The frame address below which the calling thread's frames are looked at closely: the reserve's
// top once the thread's stack is known (0 when it cannot be known), the highest address before the
// first check, and on the main thread a provisional floor above its reserve until a frame goes
// below that. A frame at or above it goes on without a call: the check runs once per term parsed.
extern thread_local constinit std::uintptr_t KivExtractionStackFloor;

// The close look: finds the thread's stack when not yet known, then raises the error for a frame
// in the reserve of that stack.
void KivCheckExtractionFrame(std::uintptr_t frame);

// Raises the binding's error "Expression nested too deeply to extract" when the calling thread has
// less than a quarter of its stack left; nothing on a stack whose bounds are unknown, nor for a
// frame outside the thread's stack (one running on a stack of its own making).
inline void KivCheckExtractionStack() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here < KivExtractionStackFloor) [[unlikely]]
    KivCheckExtractionFrame(here);
}

// The reserve of a thread's stack: its lowest quarter, which recursions that nest as deep as their
// input leave to the work below them. The extractions raise their named errors there; other
// recursions on input ask the same question.
#pragma once

#include <cstdint>

// Whether the frame lies in the reserve of the calling thread's stack; false for a frame outside
// that stack (one running on a stack of its own making) and on a stack whose bounds are unknown.
bool KivFrameInStackReserve(std::uintptr_t frame);

// The frame address below which the calling thread's frames are looked at closely: the reserve's
// top once the thread's stack is known (0 when it cannot be known), the highest address before the
// first check, and on the main thread a provisional floor above its reserve until a frame goes
// below that. A frame at or above it goes on without a call, so that a check can run once per term
// of a long input.
extern thread_local constinit std::uintptr_t KivStackReserveFloor;

// The close look for a frame below the floor: finds the thread's stack when not yet known, then
// answers whether the frame lies in the reserve of that stack.
bool KivFrameBelowFloorInStackReserve(std::uintptr_t frame);

// As KivFrameBelowFloorInStackReserve, and fewer than `bytes` of the stack lie below the frame.
bool KivFrameBelowFloorNearStackEnd(std::uintptr_t frame, std::uintptr_t bytes);

// Whether the calling frame has less than a quarter of its thread's stack below it (false on a
// stack whose bounds are unknown and on a stack of the caller's own making).
inline bool KivStackInReserve() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here < KivStackReserveFloor) [[unlikely]]
    return KivFrameBelowFloorInStackReserve(here);
  return false;
}

// Whether the calling frame lies in the reserve of its thread's stack with less than `bytes` of that
// stack below it: the check of a recursion that takes far less than `bytes` a level and may go on
// through the reserve (false wherever KivStackInReserve is).
inline bool KivStackNearEnd(std::uintptr_t bytes) {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (here < KivStackReserveFloor) [[unlikely]]
    return KivFrameBelowFloorNearStackEnd(here, bytes);
  return false;
}

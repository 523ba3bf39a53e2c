// The reserve of a thread's stack: its lowest quarter, which recursions that nest as deep as their
// input leave to the work below them. The LP/MIP extraction raises its named error there; other
// recursions on input ask the same question.
#pragma once

#include <cstdint>

// Whether the frame lies in the reserve of the calling thread's stack; false for a frame outside
// that stack (one running on a stack of its own making) and on a stack whose bounds are unknown.
bool KivFrameInStackReserve(std::uintptr_t frame);

// The geometry of the block-table array made for a number of elements, for those that take room
// for many arrays at once.
#pragma once

#include <cstddef>

#include "kiv/types.h"

// The blocks a KivArrayI made for n elements of elementSize bytes takes from its allocator: their
// number (0 when n is refused), each of `blockBytes`. Its block table is one more allocation, of
// blockBytes / elementSize pointers.
KivInt KivArrayBlockCountFor(KivInt n, KivInt elementSize, std::size_t& blockBytes);

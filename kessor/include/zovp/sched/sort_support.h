// The pieces of the index sorts that the scheduler's own forms share: the heap sort over a scratch
// array of pairs (n + 2 entries), and the shaker sort handing its rest to a given heap sort.
#pragma once

#include <cstdint>

class ZovManagerI;

struct ZovsSortPair {
  std::int64_t index;
  std::int64_t key;
};

void ZovsHeapSortInto(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n,
                      ZovsSortPair* pairs);
bool ZovsShakerSortWith(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n,
                        void (*heapSort)(void*, const std::int64_t*, std::int64_t*, std::int64_t), void* context);

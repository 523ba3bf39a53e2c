// The quicksort of the multi-point search: the first slot of each range is the pivot, better
// elements end first. The smaller side is sorted recursively and the larger one in the loop, so
// the depth stays logarithmic even on sorted input. The downward scan stops at the range start even
// for a comparator under which the pivot is better than itself.
#pragma once

#include <cstdint>
#include <utility>

// at(i) gives a reference to slot i; better(x, y) tells whether x comes strictly before y.
template <class At, class Better>
void KivKSRPivotQuickSort(std::int64_t lo, std::int64_t hi, At&& at, Better&& better) {
  while (lo < hi) {
    auto pivot = at(lo);
    std::int64_t up = lo, down = hi;
    for (;;) {
      while (up < hi && !better(pivot, at(up))) ++up;
      while (down > lo && better(pivot, at(down))) --down;
      if (up >= down) break;
      std::swap(at(up), at(down));
    }
    std::swap(at(lo), at(down));
    if (down - lo < hi - down) {
      KivKSRPivotQuickSort(lo, down - 1, at, better);
      lo = down + 1;
    } else {
      KivKSRPivotQuickSort(down + 1, hi, at, better);
      hi = down - 1;
    }
  }
}

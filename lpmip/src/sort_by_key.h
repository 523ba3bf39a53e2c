// An in-place sort whose treatment of equal keys is fixed by its steps (the conflict groups of a
// refinement are numbered in its order).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Sorts in place, ascending on a signed key, without keeping the order of equal keys: up to three
// entries by compare-and-swap, up to 499 by a Shell sort halving its gap, beyond by a heap sort
// whose entry 0 has entry 1 as its only child. Conflict groups are numbered in this order, so
// the order of a constraint listed twice is the same on every run.
template <class T, class Key>
void KivSortByKey(std::vector<T>& v, Key key) {
  const size_t n = v.size();
  auto swapIfGreater = [&](size_t a, size_t b) {
    if (key(v[a]) <= key(v[b])) return false;
    std::swap(v[a], v[b]);
    return true;
  };
  if (n < 2) return;
  if (n == 2) {
    swapIfGreater(0, 1);
    return;
  }
  if (n == 3) {
    swapIfGreater(0, 1);
    if (swapIfGreater(1, 2)) swapIfGreater(0, 1);
    return;
  }
  if (n < 500) {
    for (size_t gap = n / 2; gap > 0; gap /= 2)
      for (size_t i = 0; i + gap < n; ++i)
        for (size_t j = i + gap; j >= gap && key(v[j - gap]) > key(v[j]); j -= gap) std::swap(v[j - gap], v[j]);
    return;
  }
  auto siftDown = [&](size_t parent, size_t last) {
    for (;;) {
      size_t child = parent == 0 ? 1 : 2 * parent;
      if (child > last) return;
      if (parent != 0 && child + 1 <= last && key(v[child + 1]) >= key(v[child])) ++child;
      if (key(v[parent]) >= key(v[child])) return;
      std::swap(v[parent], v[child]);
      parent = child;
    }
  };
  for (size_t i = n / 2 + 1; i-- > 0;) siftDown(i, n - 1);
  for (size_t e = n - 1; e >= 1; --e) {
    std::swap(v[0], v[e]);
    siftDown(0, e - 1);
  }
}

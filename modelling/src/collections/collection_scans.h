// Small walks shared by the collections and their iterators: the extreme value of a sequence and
// the window of integer and float iterators.
#pragma once

#include "kiv/types.h"

// The value of at(0) .. at(count-1) that `better` prefers, starting from `start` (kept for an
// empty sequence); a value replaces the current one only when better(value, current) is true.
template <class T, class At, class Better>
T KivExtremeValue(KivInt count, At at, T start, Better better) {
  T best = start;
  for (KivInt i = 0; i < count; ++i) {
    T v = at(i);
    if (better(v, best)) best = v;
  }
  return best;
}

// Sets an iterator's window to [l, u] with the current value on its lower bound; answers whether
// the window holds anything.
template <class T>
KivBool KivOpenWindow(T& lb, T& ub, T& current, T l, T u) {
  lb = l;
  ub = u;
  current = lb;
  return lb <= ub ? 1 : 0;
}

// Navigation over positions, shared by the ordered sets and the integer ranges: where next,
// previous and their circular forms lead from a position, and the errors they raise on the way.
#pragma once

#include "kiv/collection_exceptions.h"
#include "kiv/types.h"

// Direction and circular form of a navigation operator: the two flags its errors carry.
struct KivNavigation {
  KivBool next;
  KivBool circular;
};

inline constexpr KivNavigation KivNavNext{1, 0};
inline constexpr KivNavigation KivNavPrevious{0, 0};
inline constexpr KivNavigation KivNavNextC{1, 1};
inline constexpr KivNavigation KivNavPreviousC{0, 1};

// The position that the operator reaches n steps from position p in a collection of `size`
// elements. A negative p (the element is absent) raises KivCollectionElementNotFoundException; a
// plain step past either end raises KivOperatorNextElementNotFoundException; the circular forms
// wrap around. The step is reduced modulo the size before it is applied, and a plain step that
// does not fit an integer is past an end, so no step overflows.
// `shown()` gives the element as a tagged value; it is called only to build an error.
template <class Shown>
KivInt KivNavigatePosition(KivInt p, KivInt n, KivInt size, KivNavigation op, Shown shown) {
  if (p < 0 || (op.circular && size <= 0)) throw KivCollectionElementNotFoundException(shown(), op.next, op.circular);
  if (op.circular) {
    KivInt r = n % size;  // in (-size, size): negating it and adding p stay in range
    KivInt q = (op.next ? p + r : p - r) % size;
    return q < 0 ? q + size : q;
  }
  KivInt q = 0;
  bool overflow = op.next ? __builtin_add_overflow(p, n, &q) : __builtin_sub_overflow(p, n, &q);
  if (overflow || q < 0 || q >= size) throw KivOperatorNextElementNotFoundException(shown(), op.next, 0);
  return q;
}

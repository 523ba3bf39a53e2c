// Navigation over positions, shared by the ordered sets, the integer ranges, the tuple sets and the
// model evaluator's navigation readers: where next, previous and their circular forms lead from a
// position, and the errors they raise on the way.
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

// The position that the operator reaches n steps from position p (0 <= p < size) in a collection
// of `size` elements, in q; false when a plain step leaves the collection. The circular forms wrap
// around: the step is reduced modulo the size before it is applied, and a plain step that does not
// fit an integer is past an end, so no step overflows.
inline bool KivStepPosition(KivInt p, KivInt n, KivInt size, KivNavigation op, KivInt& q) {
  if (op.circular) {
    KivInt r = n % size;  // in (-size, size): negating it and adding p stay in range
    q = (op.next ? p + r : p - r) % size;
    if (q < 0) q += size;
    return true;
  }
  bool overflow = op.next ? __builtin_add_overflow(p, n, &q) : __builtin_sub_overflow(p, n, &q);
  return !overflow && q >= 0 && q < size;
}

// The position that the operator reaches n steps from position p in a collection of `size`
// elements (KivStepPosition). A negative p (the element is absent) raises
// KivCollectionElementNotFoundException; a plain step past either end raises
// KivOperatorNextElementNotFoundException. Every collection navigates through this function: the
// ordered sets, the integer ranges and the model evaluator's navigation readers.
// `shown()` gives the element as a tagged value; it is called only to build an error.
template <class Shown>
KivInt KivNavigatePosition(KivInt p, KivInt n, KivInt size, KivNavigation op, Shown shown) {
  if (p < 0 || (op.circular && size <= 0)) throw KivCollectionElementNotFoundException(shown(), op.next, op.circular);
  KivInt q = 0;
  if (!KivStepPosition(p, n, size, op, q)) throw KivOperatorNextElementNotFoundException(shown(), op.next, 0);
  return q;
}

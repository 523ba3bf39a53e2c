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
// wrap around (the remainder has the sign of the dividend, so a negative one is moved up by size).
// `shown()` gives the element as a tagged value; it is called only to build an error.
template <class Shown>
KivInt KivNavigatePosition(KivInt p, KivInt n, KivInt size, KivNavigation op, Shown shown) {
  if (p < 0 || (op.circular && size <= 0)) throw KivCollectionElementNotFoundException(shown(), op.next, op.circular);
  KivInt q = op.next ? p + n : p - n;
  if (op.circular) {
    q %= size;
    return q < 0 ? q + size : q;
  }
  if (q < 0 || q >= size) throw KivOperatorNextElementNotFoundException(shown(), op.next, 0);
  return q;
}

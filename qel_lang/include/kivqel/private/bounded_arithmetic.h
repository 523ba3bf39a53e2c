// The integer arithmetic and the comparisons of the model evaluator, which constant folding at
// load time shares. Integer arithmetic is computed in double precision:
// KivAdvModelEvaluator::Overflow when the result leaves -(2^53-1)..2^53-1, else the result
// truncated toward zero (exact inside that range).
#pragma once

#include "kiv/types.h"

KivInt KivBoundedAdd(KivInt a, KivInt b);
KivInt KivBoundedSub(KivInt a, KivInt b);
KivInt KivBoundedMul(KivInt a, KivInt b);
KivInt KivBoundedDiv(KivInt a, KivInt b);

// The six comparisons of two values.
enum class KivCompare { Eq, Neq, LT, Le, GT, Ge };

// Whether a op b holds; integers compare exactly, whatever their size.
template <class Value>
constexpr bool KivCompareHolds(KivCompare op, Value a, Value b) {
  switch (op) {
    case KivCompare::Eq:
      return a == b;
    case KivCompare::Neq:
      return a != b;
    case KivCompare::LT:
      return a < b;
    case KivCompare::Le:
      return a <= b;
    case KivCompare::GT:
      return a > b;
    case KivCompare::Ge:
      return a >= b;
  }
  return false;
}

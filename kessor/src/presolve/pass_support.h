// Small helpers shared by the presolve passes: class tests, bounds rounding and sorted value lists.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_domains.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_terms.h"

class ZovLaCPConverter;
class ZovManagerI;

namespace zov_presolve {

// Converts the model into engine objects with the manager's propagation queue frozen, which it
// leaves frozen; false when the conversion found the model infeasible.
bool convertFrozen(ZovManagerI* manager, ZovLaCPConverter& converter, ZovLaModel& model);

inline constexpr std::int64_t IntMax = 9007199254740991;  // 2^53 - 1

// The comparison that holds after swapping its two sides: >= and <=, > and < exchanged.
inline int mirror(int op) {
  switch (op) {
    case ZovLaOp_GreaterOrEqual:
      return ZovLaOp_LessOrEqual;
    case ZovLaOp_LessOrEqual:
      return ZovLaOp_GreaterOrEqual;
    case ZovLaOp_Greater:
      return ZovLaOp_Less;
    case ZovLaOp_Less:
      return ZovLaOp_Greater;
    default:
      return op;
  }
}

inline bool isOp(const ZovLaObject* o, int op) { return o && o->getOpCode() == op; }

inline ZovLaIntVar* asIntVar(ZovLaObject* o) {
  return isOp(o, ZovLaOp_IntVar) ? static_cast<ZovLaIntVar*>(o) : nullptr;
}
inline ZovLaFloatVar* asFloatVar(ZovLaObject* o) {
  return isOp(o, ZovLaOp_FloatVar) ? static_cast<ZovLaFloatVar*>(o) : nullptr;
}
inline const ZovLaConstant* asConstant(const ZovLaObject* o) {
  return isOp(o, ZovLaOp_Constant) ? static_cast<const ZovLaConstant*>(o) : nullptr;
}
inline bool isZeroOne(const ZovLaObject* o) {
  const auto* v = isOp(o, ZovLaOp_IntVar) ? static_cast<const ZovLaIntVar*>(o) : nullptr;
  return v && v->getMin() == 0 && v->getMax() == 1;
}

// The domain operations of an integer variable.
inline ZovLaIntDomain domainOf(ZovLaIntVar* x) { return x->domain(); }

// A rounded bound as an integer of the model, clamped to plus or minus 2^53 - 1.
inline std::int64_t clampBound(double v) {
  if (!(v < static_cast<double>(IntMax))) return IntMax;
  if (!(v > -static_cast<double>(IntMax))) return -IntMax;
  return static_cast<std::int64_t>(v);
}
// A value of no fraction, also one beyond the engine's integers (the -2^53 of x < -L): it is
// compared exactly. Taken for a fraction, it had widened a comparison by the precision, and
// x <= -2^53 kept x = -L.
inline bool isWhole(double v) { return std::isfinite(v) && std::floor(v) == v; }
// A lower (upper) bound from a rounded constant. One beyond the range on its own side, above the
// largest integer (below its opposite), is a value no variable reaches: the domain empties (x > L
// and x == 2^53 have no solution; clamped to the range, the bound let x = L through). One beyond on
// the other side bounds nothing.
inline std::int64_t lowerBound(double v) { return v > static_cast<double>(IntMax) ? IntMax + 1 : clampBound(v); }
inline std::int64_t upperBound(double v) { return v < -static_cast<double>(IntMax) ? -IntMax - 1 : clampBound(v); }
// The least integer at or above v, as a lower bound; the greatest at or below it, as an upper one.
inline std::int64_t ceilBound(double v) { return lowerBound(std::ceil(v)); }
inline std::int64_t floorBound(double v) { return upperBound(std::floor(v)); }
// The smallest integer above v, as a lower bound, and the largest below it, as an upper one.
inline std::int64_t aboveBound(double v) { return lowerBound(std::floor(v) + 1); }
inline std::int64_t belowBound(double v) { return upperBound(std::ceil(v) - 1); }

// Makes an object a top-level member of the model; returns it.
template <class T>
T* post(ZovLaModel& model, T* object) {
  model.addObject(object);
  return object;
}

// The values of an integer array, sorted ascending without repetitions, in `out`.
inline void sortedValues(const ZovLaObject* array, ZovLaArray<std::int64_t>& out) {
  out.clear();
  const auto* a = static_cast<const ZovLaIntArray*>(array);
  for (std::int64_t i = 0; i < a->getCount(); ++i) out.push(a->getValue(i));
  std::sort(out.begin(), out.end());
  out.size = std::unique(out.begin(), out.end()) - out.begin();
}

// The negation of a truth-valued object, made new: comparisons turn into their opposite,
// memberships and tables into their complement, not(p) into p. With `deep`, also or and and by
// De Morgan (their parts negated by new Not objects), True and False, and ranges into not-ranges
// and back. Null for any other object.
ZovLaObject* negationOf(ZovLaModel& model, ZovLaObject* x, bool deep);

}  // namespace zov_presolve

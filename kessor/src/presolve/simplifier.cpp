// The simplifier: a bottom-up walk that records the values each object is known to take and
// rewrites each object by the rule of its op code.
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "pass_support.h"
#include "simplifier_rules.h"
#include "zovp/kernel/manager.h"
#include "zovp/presolve/passes.h"
#include "zovp/vars/int_expr.h"

using namespace zov_presolve;

namespace {

constexpr double simplifierInfinity = std::numeric_limits<double>::infinity();
constexpr double M = static_cast<double>(IntMax);
// The largest magnitude a folded integer may have.
constexpr double FoldLimit = 9007199254740990.0;  // 2^53 - 2

bool isIntegerType(const ZovLaObject* o) {
  int t = o->getTypeCode();
  return t == ZovLaType_Int || t == ZovLaType_IntVar || t == ZovLaType_IntExpr || t == ZovLaType_BoolExpr;
}
bool isBoolean(const ZovLaObject* o) { return o->getTypeCode() == ZovLaType_BoolExpr; }

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

ZovLaSimplifier::ZovLaSimplifier(ZovLaModelPresolver* presolver)
    : ZovLaTopologicalModelTransformer(presolver, "ZovLaSimplifier"),
      bounds_(&getAllocator()),
      candidates_(&getAllocator()),
      values_(&getAllocator()) {}

// ---------------------------------------------------------------------------------------------
// Known bounds and the shared operations.

bool ZovLaSimplifier::isRecorded(const ZovLaObject* o) const {
  std::int64_t i = o->getIndex();
  if (i >= bounds_.size) return false;
  return bounds_[i].low != -simplifierInfinity || bounds_[i].high != simplifierInfinity;
}

ZovLaSimplifier::Bounds ZovLaSimplifier::knownBounds(const ZovLaObject* o) const {
  if (isRecorded(o)) return bounds_[o->getIndex()];
  switch (o->getTypeCode()) {
    case ZovLaType_BoolExpr:
      return {0, 1};
    case ZovLaType_IntExpr:
      return {-M, M};
    default:
      return {-simplifierInfinity, simplifierInfinity};
  }
}

bool ZovLaSimplifier::isFixed(const ZovLaObject* o, double& value) const {
  if (!isRecorded(o)) return false;
  const Bounds& b = bounds_[o->getIndex()];
  if (b.low != b.high) return false;
  value = b.low;
  return true;
}

bool ZovLaSimplifier::isFixedTo(const ZovLaObject* o, double value) const {
  double v = 0;
  return isFixed(o, v) && v == value;
}

void ZovLaSimplifier::setBounds(const ZovLaObject* x, double low, double high) {
  std::int64_t i = x->getIndex();
  bounds_.growTo(i + 1, Bounds{-simplifierInfinity, simplifierInfinity});
  bounds_[i] = {low, high};
}

bool ZovLaSimplifier::setBoundsOrFix(ZovLaObject* x, double low, double high) {
  if (low == high) {
    replaceByConstant(x, low);
    return true;
  }
  setBounds(x, low, high);
  return false;
}

void ZovLaSimplifier::replaceBy(ZovLaObject* oldObject, ZovLaObject* newObject) {
  if (!newObject || oldObject == newObject) return;
  model_->replace(oldObject, newObject);
  notifyReplaced(oldObject, newObject);
}

// A new constant (True, False or a number) takes the place of an object: it is recorded, and
// counts as visited at once, so that the users of the object see a visited argument.
void ZovLaSimplifier::replaceByNew(ZovLaObject* oldObject, ZovLaObject* constant, double value) {
  if (!constant) return;
  setBounds(constant, value, value);
  model_->replace(oldObject, constant);
  ZovLaWalkState& walk = getWalkState();
  bool oldVisited = walk.isVisited(oldObject);
  walk.markVisited(constant);
  if (oldVisited) return;
  for (std::int64_t k = 0; k < oldObject->getUserCount(); ++k) updatePending(oldObject->getUser(k));
  for (std::int64_t k = 0; k < constant->getUserCount(); ++k) updatePending(constant->getUser(k));
}

void ZovLaSimplifier::replaceByTruth(ZovLaObject* oldObject, bool value) {
  ZovLaObject* truth =
      value ? static_cast<ZovLaObject*>(ZovLaTrue::make(model_)) : static_cast<ZovLaObject*>(ZovLaFalse::make(model_));
  replaceByNew(oldObject, truth, value ? 1 : 0);
  // A True that took the place of a top-level constraint says nothing.
  if (value && truth && truth->isAdded()) model_->removeObject(truth);
}

void ZovLaSimplifier::replaceByTrue(ZovLaObject* oldObject) { replaceByTruth(oldObject, true); }

void ZovLaSimplifier::replaceByFalse(ZovLaObject* oldObject) { replaceByTruth(oldObject, false); }

void ZovLaSimplifier::replaceByConstant(ZovLaObject* oldObject, double value) {
  // Integer zero is written 0, never -0.
  replaceByNew(oldObject, ZovLaConstant::make(model_, value == 0 ? 0.0 : value), value == 0 ? 0.0 : value);
}

void ZovLaSimplifier::removeOrTrue(ZovLaObject* c) {
  if (c->isAdded() && c->getUserCount() == 0)
    model_->removeObject(c);
  else
    replaceByTrue(c);
}

void ZovLaSimplifier::notifyReplacedUsers(ZovLaObject* oldObject, ZovLaObject* newObject) {
  tellTraversal();
  for (std::int64_t k = 0; k < oldObject->getUserCount(); ++k) updatePending(oldObject->getUser(k));
  for (std::int64_t k = 0; k < newObject->getUserCount(); ++k) {
    ZovLaObject* user = newObject->getUser(k);
    updatePending(user);
    if (user->getTypeCode() != ZovLaType_IntExprArray) continue;
    for (std::int64_t j = 0; j < user->getUserCount(); ++j) updatePending(user->getUser(j));
  }
}

bool ZovLaSimplifier::hasNonUnitCoefficient(const ZovLaLinearExpr& terms) {
  std::int64_t n = terms.getTermCount();
  if (n < 2) return false;
  double first = terms.getTerm(0).coefficient;
  if (n == 2 && (std::fabs(first) == 1 || std::fabs(terms.getTerm(1).coefficient) == 1)) return false;
  if (first != 1 && first != -1) return true;
  for (std::int64_t i = 1; i < n; ++i)
    if (terms.getTerm(i).coefficient != first) return true;
  return false;
}

ZovLaObject* ZovLaSimplifier::findRepeated(const ZovLaObject* array) {
  const std::int64_t n = array->getArgumentCount();
  ZovLaObject* repeated = nullptr;
  std::int64_t marked = 0;
  for (; marked < n; ++marked) {
    ZovLaObject* e = array->getArgument(marked);
    if (e->hasScratchMark()) {
      repeated = e;
      break;
    }
    e->setScratchMark(true);
  }
  for (std::int64_t k = 0; k < marked; ++k) array->getArgument(k)->setScratchMark(false);
  return repeated;
}

// ---------------------------------------------------------------------------------------------
// The rules, one per op code.

struct ZovLaSimplifier::Rules {
  using Rule = void (*)(ZovLaSimplifier&, ZovLaObject*);

  static ZovLaObject* arg(ZovLaObject* o, std::int64_t i) { return o->getArgument(i); }
  static ZovLaObject* constant(ZovLaSimplifier& s, double v) { return ZovLaConstant::make(s.model_, v); }
  // Makes `object` a top-level constraint and lets the walk count it.
  static void post(ZovLaSimplifier& s, ZovLaObject* object) {
    if (!object) return;
    s.model_->addObject(object);
    s.tellTraversal();
  }

  // Variables and constants.
  static void intVar(ZovLaSimplifier& s, ZovLaObject* o) {
    auto* x = static_cast<ZovLaIntVar*>(o);
    auto v = static_cast<double>(x->getMin());
    if (x->getMin() == x->getMax() && std::fabs(v) <= FoldLimit && x->getUserCount() > 0) {
      fix(s, x, v);
      return;
    }
    s.setBounds(x, v, static_cast<double>(x->getMax()));
  }
  static void floatVar(ZovLaSimplifier& s, ZovLaObject* o) {
    auto* x = static_cast<ZovLaFloatVar*>(o);
    if (x->getMin() == x->getMax() && x->getUserCount() > 0) {
      fix(s, x, x->getMin());
      return;
    }
    s.setBounds(x, x->getMin(), x->getMax());
  }
  // A fixed variable's users take a constant of its value, named like it.
  static void fix(ZovLaSimplifier& s, ZovLaObject* x, double v) {
    ZovLaConstant* c = ZovLaConstant::make(s.model_, v, s.model_->getName(*x));
    if (!c) return;
    s.model_->replace(x, c);
    s.notifyReplacedUsers(x, c);
  }
  static void intArray(ZovLaSimplifier& s, ZovLaObject* o) {
    const auto* a = static_cast<const ZovLaIntArray*>(o);
    double low = M;
    double high = -M;
    for (std::int64_t i = 0; i < a->getCount(); ++i) {
      auto v = static_cast<double>(a->getValue(i));
      low = std::min(low, v);
      high = std::max(high, v);
    }
    s.setBounds(o, low, high);
  }
  static void number(ZovLaSimplifier& s, ZovLaObject* o) {
    double v = static_cast<const ZovLaConstant*>(o)->getValue();
    s.setBounds(o, v, v);
  }
  static void truth(ZovLaSimplifier& s, ZovLaObject* o) {
    if (o->isAdded()) s.model_->removeObject(o);
    s.setBounds(o, 1, 1);
  }
  static void falsity(ZovLaSimplifier& s, ZovLaObject* o) { s.setBounds(o, 0, 0); }

  // Arithmetic. Integers fold only from operands below 2^53 - 1 in magnitude, and only into
  // results within 2^53 - 2. A result beyond (a sum, a product or a square of fixed values, a
  // rounding of a fixed float) stays as written, for the engine, which has no integer for it:
  // clamped onto the range's end, it took the end's place (the square of 2^27 became L).
  static bool foldable(ZovLaSimplifier& s, ZovLaObject* o, double& u, double& v) {
    return isIntegerType(o) && s.isFixed(arg(o, 0), u) && s.isFixed(arg(o, 1), v) && std::fabs(u) < M &&
           std::fabs(v) < M;
  }
  static void foldWhole(ZovLaSimplifier& s, ZovLaObject* o, double r) {
    if (std::fabs(r) <= FoldLimit) s.replaceByConstant(o, r);
  }
  static void foldInto(ZovLaSimplifier& s, ZovLaObject* o, std::int64_t r) { foldWhole(s, o, static_cast<double>(r)); }
  // The exact product of two integers below 2^53 - 1 in magnitude; none beyond 64 bits.
  static void foldProduct(ZovLaSimplifier& s, ZovLaObject* o, double u, double v) {
    std::int64_t p = 0;
    if (!__builtin_mul_overflow(static_cast<std::int64_t>(u), static_cast<std::int64_t>(v), &p)) foldInto(s, o, p);
  }
  static void plus(ZovLaSimplifier& s, ZovLaObject* o) {
    double u = 0;
    double v = 0;
    if (s.isFixedTo(arg(o, 0), 0)) return s.replaceBy(o, arg(o, 1));
    if (s.isFixedTo(arg(o, 1), 0)) return s.replaceBy(o, arg(o, 0));
    if (foldable(s, o, u, v))
      foldInto(s, o, ZovSaturatedAdd(static_cast<std::int64_t>(u), static_cast<std::int64_t>(v)));
  }
  static void minus(ZovLaSimplifier& s, ZovLaObject* o) {
    double u = 0;
    double v = 0;
    if (s.isFixedTo(arg(o, 1), 0)) return s.replaceBy(o, arg(o, 0));
    if (!s.isFixed(arg(o, 0), u)) return;
    if (u == 0) {
      if (s.isFixed(arg(o, 1), v)) return s.replaceByConstant(o, -v);
      return s.replaceBy(o, ZovLaUnaryMinus::make(s.model_, arg(o, 1)));
    }
    if (foldable(s, o, u, v))
      foldInto(s, o, ZovSaturatedAdd(static_cast<std::int64_t>(u), -static_cast<std::int64_t>(v)));
  }
  static void unaryMinus(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    if (isOp(x, ZovLaOp_UnaryMinus)) return s.replaceBy(o, arg(x, 0));
    Bounds b = s.knownBounds(x);
    s.setBoundsOrFix(o, -b.high, -b.low);
  }
  static void times(ZovLaSimplifier& s, ZovLaObject* o) {
    double u = 0;
    double v = 0;
    // A factor 0 gives 0 when the other factor always has a value; otherwise that factor still
    // requires what it does of its operands.
    if ((s.isFixedTo(arg(o, 0), 0) && !ZovLaMayHaveNoValue(arg(o, 1))) ||
        (s.isFixedTo(arg(o, 1), 0) && !ZovLaMayHaveNoValue(arg(o, 0))))
      return s.replaceByConstant(o, 0);
    if (s.isFixedTo(arg(o, 0), 1)) return s.replaceBy(o, arg(o, 1));
    if (s.isFixedTo(arg(o, 1), 1)) return s.replaceBy(o, arg(o, 0));
    if (foldable(s, o, u, v)) foldProduct(s, o, u, v);
  }
  static void intDiv(ZovLaSimplifier& s, ZovLaObject* o) {
    double u = 0;
    double v = 0;
    ZovLaObject* y = arg(o, 1);
    if (!s.isFixed(y, v)) return post(s, ZovLaDiff::make(s.model_, y, constant(s, 0)));
    if (ZovLaTruncate(v) == 0) return post(s, ZovLaFalse::make(s.model_));
    if (s.isFixed(arg(o, 0), u)) s.replaceByConstant(o, static_cast<double>(ZovLaTruncate(u) / ZovLaTruncate(v)));
  }
  static void square(ZovLaSimplifier& s, ZovLaObject* o) {
    double v = 0;
    if (isIntegerType(o) && s.isFixed(arg(o, 0), v) && std::fabs(v) < M) foldProduct(s, o, v, v);
  }
  // The exact conversion of a fixed operand: the operand itself when it is a whole number; a
  // fraction has no conversion, which no assignment escapes wherever the conversion stands. A whole
  // number beyond the range stays as written, for the engine, which has no integer for it (taken
  // for the float itself, it compared as a value the conversion does not have).
  static void floatToInt(ZovLaSimplifier& s, ZovLaObject* o) {
    double v = 0;
    if (!s.isFixed(arg(o, 0), v)) return;
    if (std::ceil(v) > std::floor(v)) return post(s, ZovLaFalse::make(s.model_));
    if (std::fabs(v) > M) return;
    s.replaceBy(o, arg(o, 0));
  }
  static void ceil(ZovLaSimplifier& s, ZovLaObject* o) {
    double v = 0;
    if (s.isFixed(arg(o, 0), v)) foldWhole(s, o, std::ceil(v));
  }
  static void floor(ZovLaSimplifier& s, ZovLaObject* o) {
    double v = 0;
    if (s.isFixed(arg(o, 0), v)) foldWhole(s, o, std::floor(v));
  }
  static void sgn(ZovLaSimplifier& s, ZovLaObject* o) {
    Bounds b = s.knownBounds(arg(o, 0));
    s.setBoundsOrFix(o, sign(b.low), sign(b.high));
  }
  static void abs(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    if (!s.isRecorded(x) && isBoolean(x)) return s.replaceBy(o, x);
    if (!s.isRecorded(x) && x->getTypeCode() == ZovLaType_IntExpr) return s.setBounds(o, 0, M);
    Bounds b = s.knownBounds(x);
    if (b.low >= 0) return s.replaceBy(o, x);
    if (b.low == b.high) return s.replaceByConstant(o, std::fabs(b.low));
    if (b.high <= 0) return s.replaceBy(o, ZovLaUnaryMinus::make(s.model_, x));
    s.setBounds(o, 0, std::max(b.high, -b.low));
  }

  // The distance within which two sides that are neither integers nor float variables compare
  // equal: floats folded from float coefficients of integers miss their exact values by rounding
  // (0.1 + 0.2 is not the double 0.3), so they compare within the engine's precision, as the
  // conversion compares them; integers and float variables compare exactly. The precision is
  // relative to the two values a decision compares, never to the other bounds: an unbounded side
  // (the 2^53 - 1 of an absolute value of an integer expression) had widened the window past the
  // constant, and |x + 1| < 1.5 was decided false.
  struct Window {
    double precision;  // 0 for an exact comparison
    double at(double u, double v) const {
      double size = 1;
      for (double w : {u, v})
        if (std::isfinite(w)) size = std::max(size, std::fabs(w));
      return precision * size;
    }
  };
  static Window within(const ZovLaSimplifier& s, const ZovLaObject* a, const ZovLaObject* b) {
    if (isIntegerType(a) && isIntegerType(b)) return {0};
    // A whole value beyond the engine's integers (typed a float: the -2^53 of x < -L), a constant
    // or an object fixed there, is an integer no less: an integer side compares with it exactly (a
    // window of 2^53 times the precision let x = -L through x <= -2^53).
    const auto whole = [&s](const ZovLaObject* o) {
      double v = 0;
      if (const ZovLaConstant* c = asConstant(o)) return isWhole(c->getValue());
      return s.isFixed(o, v) && isWhole(v);
    };
    if ((isIntegerType(a) && whole(b)) || (whole(a) && isIntegerType(b))) return {0};
    if (isOp(a, ZovLaOp_FloatVar) || isOp(b, ZovLaOp_FloatVar)) return {0};
    return {s.getPrecision()};
  }

  // Comparisons: big >= small or big > small.
  template <bool Strict, bool Swapped>
  static void comparison(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* big = arg(o, Swapped ? 1 : 0);
    ZovLaObject* small = arg(o, Swapped ? 0 : 1);
    Bounds sb = s.knownBounds(small);
    Bounds bb = s.knownBounds(big);
    const Window t = within(s, big, small);
    if constexpr (Strict)
      strictComparison(s, o, big, small, sb, bb, t);
    else
      nonStrictComparison(s, o, big, small, sb, bb, t);
  }
  static void nonStrictComparison(ZovLaSimplifier& s, ZovLaObject* o, ZovLaObject* big, ZovLaObject* small, Bounds sb,
                                  Bounds bb, Window t) {
    if (small == big || sb.high <= bb.low) return s.replaceByTrue(o);
    if (sb.low > bb.high + t.at(sb.low, bb.high)) {
      // -(2^53 - 1) and 2^53 - 1 stand for an integer without bounds: nothing is decided. A
      // variable's values lie within them, though: x <= -2^53 is false over x >= -(2^53 - 1).
      bool unbounded = (sb.low == -M && isIntegerType(small) && !asIntVar(small)) ||
                       (bb.high == M && isIntegerType(big) && !asIntVar(big));
      if (!unbounded) s.replaceByFalse(o);
      return;
    }
    if (s.isFixedTo(small, 1) && isBoolean(big)) return s.replaceBy(o, big);
    if (s.isFixedTo(big, 0) && isBoolean(small)) return s.replaceBy(o, ZovLaNot::make(s.model_, small));
    if (!o->isAdded()) return;
    if (sb.low == sb.high) {
      if (ZovLaIntVar* x = asIntVar(big)) {
        domainOf(x).setMin(ceilBound(sb.low - t.at(sb.low, sb.low)));
        return s.replaceByTrue(o);
      }
      if (ZovLaFloatVar* f = asFloatVar(big)) {
        if (sb.low > f->getMin()) f->setRange(sb.low, f->getMax());
        return s.replaceByTrue(o);
      }
    }
    if (bb.low == bb.high) {
      if (ZovLaIntVar* x = asIntVar(small)) {
        domainOf(x).setMax(floorBound(bb.low + t.at(bb.low, bb.low)));
        return s.replaceByTrue(o);
      }
      if (ZovLaFloatVar* f = asFloatVar(small)) {
        if (bb.low < f->getMax()) f->setRange(f->getMin(), bb.low);
        return s.replaceByTrue(o);
      }
    }
  }
  // big > small within t: big exceeds small by more than t.
  static void strictComparison(ZovLaSimplifier& s, ZovLaObject* o, ZovLaObject* big, ZovLaObject* small, Bounds sb,
                               Bounds bb, Window t) {
    if (sb.high + t.at(sb.high, bb.low) < bb.low) return s.replaceByTrue(o);
    if (sb.low + t.at(sb.low, bb.high) >= bb.high || small == big) return s.replaceByFalse(o);
    if (s.isFixedTo(small, 0) && isBoolean(big)) return s.replaceBy(o, big);
    if (!o->isAdded()) return;
    if (ZovLaIntVar* x = asIntVar(big); x && sb.low == sb.high) {
      domainOf(x).setMin(aboveBound(sb.low + t.at(sb.low, sb.low)));
      return s.replaceByTrue(o);
    }
    if (ZovLaIntVar* x = asIntVar(small); x && bb.low == bb.high) {
      domainOf(x).setMax(belowBound(bb.low - t.at(bb.low, bb.low)));
      s.replaceByTrue(o);
    }
  }

  // Equality and difference.
  static bool disjoint(const Bounds& a, const Bounds& b, Window t) {
    return a.high + t.at(a.high, b.low) < b.low || a.low > b.high + t.at(a.low, b.high);
  }
  template <bool Equal>
  static ZovLaObject* makeRelation(ZovLaSimplifier& s, ZovLaObject* a, ZovLaObject* b) {
    if constexpr (Equal)
      return ZovLaEqual::make(s.model_, a, b);
    else
      return ZovLaDiff::make(s.model_, a, b);
  }
  template <bool Equal>
  static void relation(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    ZovLaObject* y = arg(o, 1);
    if (x == y) return s.replaceByTruth(o, Equal);
    if (isOp(x, ZovLaOp_UnaryMinus) && isOp(y, ZovLaOp_UnaryMinus))
      return s.replaceBy(o, makeRelation<Equal>(s, arg(x, 0), arg(y, 0)));
    const Bounds bx = s.knownBounds(x), by = s.knownBounds(y);
    if (disjoint(bx, by, within(s, x, y))) return s.replaceByTruth(o, !Equal);
    double cx = 0;
    double cy = 0;
    bool fx = s.isFixed(x, cx);
    bool fy = s.isFixed(y, cy);
    if (fx && fy) return s.replaceByTruth(o, Equal);
    if (!fx && !fy) return;
    ZovLaObject* other = fy ? x : y;
    double c = fy ? cy : cx;
    if (isBoolean(other)) {
      // The Boolean equals (differs from) its value; a fraction would need no Boolean at all.
      if (c == (Equal ? 1 : 0)) return s.replaceBy(o, other);
      if (c == (Equal ? 0 : 1)) return s.replaceBy(o, ZovLaNot::make(s.model_, other));
      return;
    }
    if (isOp(other, ZovLaOp_UnaryMinus))
      return s.replaceBy(o, makeRelation<Equal>(s, constant(s, c == 0 ? 0.0 : -c), arg(other, 0)));
    if (!Equal || !o->isAdded()) return;
    if (ZovLaIntVar* v = asIntVar(other)) {
      // A fraction is left to the engine: no integer equals it.
      if (!ZovLaIsIntegral(c)) return;
      domainOf(v).setMin(static_cast<std::int64_t>(c));
      domainOf(v).setMax(static_cast<std::int64_t>(c));
      return s.replaceByTrue(o);
    }
    if (ZovLaFloatVar* f = asFloatVar(other)) {
      f->setRange(std::max(f->getMin(), c), std::min(f->getMax(), c));
      s.replaceByTrue(o);
    }
  }

  // Logic.
  static void orRule(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    ZovLaObject* y = arg(o, 1);
    if (s.isKnownTrue(x) || s.isKnownTrue(y)) return s.replaceByTrue(o);
    if (s.isKnownFalse(x)) return s.replaceBy(o, y);
    if (s.isKnownFalse(y)) s.replaceBy(o, x);
  }
  static void andRule(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    ZovLaObject* y = arg(o, 1);
    if (s.isKnownFalse(x) || s.isKnownFalse(y)) return s.replaceByFalse(o);
    if (s.isKnownTrue(x)) return s.replaceBy(o, y);
    if (s.isKnownTrue(y)) return s.replaceBy(o, x);
    if (!o->isAdded()) return;
    post(s, x);
    post(s, y);
    s.replaceByTrue(o);
  }
  static void ifThen(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    ZovLaObject* y = arg(o, 1);
    if (s.isKnownTrue(x)) return s.replaceBy(o, y);
    if (s.isKnownFalse(x) || s.isKnownTrue(y)) return s.replaceByTrue(o);
    if (s.isKnownFalse(y)) s.replaceBy(o, ZovLaNot::make(s.model_, x));
  }
  static void notRule(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    if (s.isKnownTrue(x)) return s.replaceByFalse(o);
    if (s.isKnownFalse(x)) return s.replaceByTrue(o);
    s.replaceBy(o, negationOf(*s.model_, x, false));
  }

  // Minimum and maximum: the maximum is written here; the minimum is its mirror image, read
  // through negated bounds.
  template <bool IsMax>
  static Bounds oriented(const Bounds& b) {
    if constexpr (IsMax)
      return b;
    else
      return {-b.high, -b.low};
  }
  template <bool IsMax>
  static void extremum(ZovLaSimplifier& s, ZovLaObject* o, ZovLaObject* const* operands, std::int64_t n,
                       bool overArray) {
    if (n == 0) return;
    double low = -simplifierInfinity;
    double highest = -simplifierInfinity;
    double lowestHigh = simplifierInfinity;
    std::int64_t leader = -1;
    for (std::int64_t i = 0; i < n; ++i) {
      Bounds b = oriented<IsMax>(s.knownBounds(operands[i]));
      if (leader < 0 || b.low > low || (b.low == low && b.high > b.low)) leader = i;
      low = std::max(low, b.low);
      highest = std::max(highest, b.high);
      lowestHigh = std::min(lowestHigh, b.high);
    }
    if (highest == low) return s.replaceByConstant(o, IsMax ? low : -low);
    ZovLaPtrArray& candidates = s.candidates_;
    candidates.clear();
    for (std::int64_t i = 0; i < n; ++i) {
      Bounds b = oriented<IsMax>(s.knownBounds(operands[i]));
      if (lowestHigh > low || b.high > low || (i == leader && b.high == low)) candidates.push(operands[i]);
    }
    candidates.size = ZovLaRemoveDuplicates(candidates);
    std::int64_t k = candidates.size;
    if (k == 1) return s.replaceBy(o, candidates[0]);
    if (!overArray || k >= n) return;
    ZovLaModel* m = s.model_;
    if (k == 2) {
      ZovLaObject* pair = IsMax ? static_cast<ZovLaObject*>(ZovLaBinaryMax::make(m, candidates[0], candidates[1]))
                                : static_cast<ZovLaObject*>(ZovLaBinaryMin::make(m, candidates[0], candidates[1]));
      return s.replaceBy(o, pair);
    }
    ZovLaObject* array = m->makeArray(k, candidates.begin());
    if (!array) return;
    s.markArrayVisited(array);
    s.replaceBy(o, IsMax ? static_cast<ZovLaObject*>(ZovLaMax::make(m, array))
                         : static_cast<ZovLaObject*>(ZovLaMin::make(m, array)));
  }
  template <bool IsMax>
  static void binaryExtremum(ZovLaSimplifier& s, ZovLaObject* o) {
    extremum<IsMax>(s, o, o->getArguments(), 2, false);
  }
  template <bool IsMax>
  static void arrayExtremum(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* a = arg(o, 0);
    extremum<IsMax>(s, o, a->getArguments(), a->getArgumentCount(), true);
  }

  // Linear forms.
  static void rebuild(ZovLaSimplifier& s, ZovLaObject* o, bool changed, bool keepable) {
    if (!changed && keepable) return;
    s.replaceBy(o, s.linear_.makeExpr(s.model_));
  }
  static void sum(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaLinearExpr& linear = s.linear_;
    linear.clear();
    ZovLaObject* a = arg(o, 0);
    for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) linear.appendRawTerm(1, a->getArgument(i));
    bool changed = linear.foldConstants();
    // A sum that the linear form builds as one object stays one whatever its number of terms.
    rebuild(s, o, changed, linear.getTermCount() > 2 || linear.buildsOneObject());
  }
  static void scalProd(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaLinearExpr& linear = s.linear_;
    linear.clear();
    ZovLaObject* coefficients = arg(o, 0);
    ZovLaObject* expressions = arg(o, 1);
    for (std::int64_t i = 0; i < expressions->getArgumentCount(); ++i)
      linear.appendRawTerm(ZovLaNumberAt(coefficients, i), expressions->getArgument(i));
    bool changed = linear.foldConstants();
    // A product that the linear form builds as one object stays one unless its coefficients are
    // all 1 (a sum).
    bool allOne = true;
    for (std::int64_t i = 0; i < linear.getTermCount(); ++i) allOne = allOne && linear.getTerm(i).coefficient == 1;
    rebuild(s, o, changed, hasNonUnitCoefficient(linear) || (linear.buildsOneObject() && !allOne));
  }

  // Elements, memberships and ranges.
  template <class Array>
  static void element(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    if (!isOp(arg(o, 1), std::is_same_v<Array, ZovLaIntArray> ? ZovLaOp_IntArray : ZovLaOp_FloatArray)) return;
    const auto* a = static_cast<const Array*>(arg(o, 1));
    std::int64_t n = a->getCount();
    Bounds b = s.knownBounds(x);
    std::int64_t lo = std::max<std::int64_t>(ZovLaTruncate(b.low), 0);
    std::int64_t hi = std::min<std::int64_t>(ZovLaTruncate(b.high), n - 1);
    if (hi < lo) return;
    auto f = static_cast<double>(a->getValue(lo));
    double g = f;
    for (std::int64_t i = lo + 1; i <= hi; ++i) {
      auto v = static_cast<double>(a->getValue(i));
      f = std::min(f, v);
      g = std::max(g, v);
    }
    if (f != g) {
      // An integer element records nothing.
      if constexpr (std::is_same_v<Array, ZovLaFloatArray>) s.setBounds(o, f, g);
      return;
    }
    s.replaceByConstant(o, f);
    if (b.low >= 0 && b.high <= static_cast<double>(n - 1)) return;
    post(s, ZovLaRange::make(s.model_, x, 0, static_cast<double>(n - 1)));
  }
  // The sorted values of a membership's set; whether they form one interval.
  static bool interval(ZovLaSimplifier& s, ZovLaObject* set) {
    sortedValues(set, s.values_);
    for (std::int64_t i = 1; i < s.values_.size; ++i)
      if (s.values_[i] - s.values_[i - 1] >= 2) return false;
    return true;
  }
  template <bool Member>
  static void membership(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* x = arg(o, 0);
    if (!isOp(arg(o, 1), ZovLaOp_IntArray)) return;
    const auto* set = static_cast<const ZovLaIntArray*>(arg(o, 1));
    ZovLaModel* m = s.model_;
    if (set->getCount() == 0)
      return s.replaceBy(
          o, Member ? static_cast<ZovLaObject*>(ZovLaFalse::make(m)) : static_cast<ZovLaObject*>(ZovLaTrue::make(m)));
    if (set->getCount() == 1)
      return s.replaceBy(o, makeRelation<Member>(s, x, constant(s, static_cast<double>(set->getValue(0)))));
    if (!interval(s, arg(o, 1))) return;
    auto first = static_cast<double>(s.values_[0]);
    auto last = static_cast<double>(s.values_.back());
    s.replaceBy(o, Member ? static_cast<ZovLaObject*>(ZovLaRange::make(m, x, first, last))
                          : static_cast<ZovLaObject*>(ZovLaNotRange::make(m, x, first, last)));
  }
  template <bool In>
  static void range(ZovLaSimplifier& s, ZovLaObject* o) {
    const auto* r = static_cast<const ZovLaRangeBase*>(o);
    ZovLaObject* x = arg(o, 0);
    double lo = r->getLower();
    double hi = r->getUpper();
    ZovLaModel* m = s.model_;
    if (lo == hi) return s.replaceBy(o, makeRelation<In>(s, x, constant(s, lo)));
    if (lo == -simplifierInfinity) {
      if (hi == simplifierInfinity) return s.replaceByTruth(o, In);
      return s.replaceBy(o, In ? static_cast<ZovLaObject*>(ZovLaLessOrEqual::make(m, x, constant(s, hi)))
                               : static_cast<ZovLaObject*>(ZovLaGreater::make(m, x, constant(s, hi))));
    }
    if (hi == simplifierInfinity)
      s.replaceBy(o, In ? static_cast<ZovLaObject*>(ZovLaGreaterOrEqual::make(m, x, constant(s, lo)))
                        : static_cast<ZovLaObject*>(ZovLaLess::make(m, x, constant(s, lo))));
  }

  static void alldiff(ZovLaSimplifier& s, ZovLaObject* o) {
    ZovLaObject* a = arg(o, 0);
    if (a->getArgumentCount() == 1) return s.replaceByTrue(o);
    if (a->getArgumentCount() == 2) s.replaceBy(o, ZovLaDiff::make(s.model_, a->getArgument(0), a->getArgument(1)));
  }

  static constexpr std::array<Rule, ZovLaOpCodeCount> table() {
    std::array<Rule, ZovLaOpCodeCount> t{};
    t[ZovLaOp_IntVar] = intVar;
    t[ZovLaOp_FloatVar] = floatVar;
    t[ZovLaOp_IntArray] = intArray;
    t[ZovLaOp_Plus] = plus;
    t[ZovLaOp_Minus] = minus;
    t[ZovLaOp_UnaryMinus] = unaryMinus;
    t[ZovLaOp_Times] = times;
    t[ZovLaOp_IntDiv] = intDiv;
    t[ZovLaOp_Equal] = relation<true>;
    t[ZovLaOp_Diff] = relation<false>;
    t[ZovLaOp_GreaterOrEqual] = comparison<false, false>;
    t[ZovLaOp_LessOrEqual] = comparison<false, true>;
    t[ZovLaOp_Greater] = comparison<true, false>;
    t[ZovLaOp_Less] = comparison<true, true>;
    t[ZovLaOp_Or] = orRule;
    t[ZovLaOp_And] = andRule;
    t[ZovLaOp_IfThen] = ifThen;
    t[ZovLaOp_Not] = notRule;
    t[ZovLaOp_Constant] = number;
    t[ZovLaOp_True] = truth;
    t[ZovLaOp_False] = falsity;
    t[ZovLaOp_Abs] = abs;
    t[ZovLaOp_Square] = square;
    t[ZovLaOp_BinaryMin] = binaryExtremum<false>;
    t[ZovLaOp_BinaryMax] = binaryExtremum<true>;
    t[ZovLaOp_Min] = arrayExtremum<false>;
    t[ZovLaOp_Max] = arrayExtremum<true>;
    t[ZovLaOp_Sum] = sum;
    t[ZovLaOp_ScalProd] = scalProd;
    t[ZovLaOp_IntElement] = element<ZovLaIntArray>;
    t[ZovLaOp_FloatToInt] = floatToInt;
    t[ZovLaOp_Ceil] = ceil;
    t[ZovLaOp_Floor] = floor;
    t[ZovLaOp_Sgn] = sgn;
    t[ZovLaOp_FloatElement] = element<ZovLaFloatArray>;
    t[ZovLaOp_IntMember] = membership<true>;
    t[ZovLaOp_NotMember] = membership<false>;
    t[ZovLaOp_Alldiff] = alldiff;
    t[ZovLaOp_Range] = range<true>;
    t[ZovLaOp_NotRange] = range<false>;
    return t;
  }
};

namespace {
const SimplifierRuleTable SimplifierRules = [] {
  SimplifierRuleTable t = ZovLaSimplifier::Rules::table();
  addSchedulingSimplifierRules(t);
  return t;
}();
}  // namespace

void ZovLaSimplifier::visit(ZovLaObject* object) {
  if (ZovLaSimplifier::Rules::Rule rule = SimplifierRules[object->getOpCode()]) rule(*this, object);
}

void ZovLaSimplifier::transform(ZovLaModel& model) {
  model_ = &model;
  struct Reset {
    ZovLaSimplifier& s;
    ~Reset() {
      s.model_ = nullptr;
      s.bounds_.release();
    }
  } reset{*this};
  for (int walk = 0; walk < 2; ++walk) {
    bounds_.size = 0;
    traverse(model);
    if (!model.isConsistent() || walk == 1) return;
    bool fixedInUse = false;
    for (ZovLaModel::ObjectIterator it(model, ZovLaOp_IntVar); it.ok() && !fixedInUse; ++it) {
      const auto* x = static_cast<const ZovLaIntVar*>(*it);
      fixedInUse = x->getMin() == x->getMax() && x->getUserCount() > 0;
    }
    if (!fixedInUse) return;
    model.collectGarbage();
  }
}

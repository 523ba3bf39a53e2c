/*
 * Implements maximum, minimum, absolute value and square over float expressions, extremes over
 * arrays, and integer expressions that round a float or take its sign. Float functions work in two
 * directions: bounds are derived from the operands, and a requested range is pushed back onto
 * them. The integer expressions store no bounds; an Op policy maps x's ends to integers and turns
 * an integer range back into one for x. Directed rounding in the square and in round keeps
 * computed bounds from cutting off valid values.
 */
#include "zovp/constraints/float/float_functions.h"

#include <cmath>
#include <ostream>

#include "zovp/constraints/float/float_product.h"

namespace {
constexpr double floatFunctionsInf = __builtin_inf();

void displayNamedOr(const ZovKSRFloatExpI* e, std::ostream& os, const char* head, const ZovKSRFloatExpI* x) {
  if (!ZovDisplayNamed(e, os)) os << head << *x << ")";
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Two operands

void ZovKSRFloatMaxI::computeBounds(double* out) {
  // The maximum grows with both operands, so bounds combine end by end: [1, 4] and [3, 6] give [3,
  // 6].
  out[0] = std::fmax(l_->getMin(), r_->getMin());
  out[1] = std::fmax(l_->getMax(), r_->getMax());
}

void ZovKSRFloatMaxI::setRangeImpl(double a, double b) {
  double xl = l_->getMin(), xu = l_->getMax(), yl = r_->getMin(), yu = r_->getMax();
  // The left operand cannot reach a, or lies wholly below the right one, so the right one must
  // carry the whole request.
  if (a > xu || xu < yl) {
    r_->setRange(a, b);
  } else if (a > yu || xl > yu) {
    l_->setRange(a, b);
  } else {
    // Either operand may still supply the maximum, so only the cap applies to both: [0, 5] and [3,
    // 8] with request [4, 6] are cut at 6, and neither is raised to 4.
    l_->setRange(-floatFunctionsInf, b);
    r_->setRange(-floatFunctionsInf, b);
  }
}

void ZovKSRFloatMaxI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "ZovMax(" << *l_ << ", " << *r_ << ")";
}

void ZovKSRFloatMinI::computeBounds(double* out) {
  out[0] = std::fmin(l_->getMin(), r_->getMin());
  out[1] = std::fmin(l_->getMax(), r_->getMax());
}

void ZovKSRFloatMinI::setRangeImpl(double a, double b) {
  double xl = l_->getMin(), xu = l_->getMax(), yl = r_->getMin(), yu = r_->getMax();
  // Mirror of the maximum: a left operand that cannot come down to b, or lies wholly above the
  // right one, leaves the right one to meet the request.
  if (b < xl || xl > yu) {
    r_->setRange(a, b);
  } else if (b < yl || xu < yl) {
    l_->setRange(a, b);
  } else {
    // Both operands must stay at or above a, but only one of them has to come down to b, and which
    // one is still open.
    l_->setRange(a, floatFunctionsInf);
    r_->setRange(a, floatFunctionsInf);
  }
}

void ZovKSRFloatMinI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "ZovMin(" << *l_ << ", " << *r_ << ")";
}

// ---------------------------------------------------------------------------------------------
// One operand

void ZovKSRFloatCstMaxI::computeBounds(double* out) {
  out[0] = std::fmax(x_->getMin(), c_);
  out[1] = std::fmax(x_->getMax(), c_);
}

void ZovKSRFloatCstMaxI::setRangeImpl(double a, double b) {
  // The result cannot fall below the constant.
  if (b < c_) manager_->fail();
  // A lower bound binds x only above the constant: with c_ = 3, request [5, 8] gives x the range
  // [5, 8], while [2, 8] leaves x open below because the constant already meets it.
  x_->setRange(a > c_ ? a : -floatFunctionsInf, b);
}

void ZovKSRFloatCstMaxI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "ZovMax(" << *x_ << ", " << c_ << ")";
}

void ZovKSRFloatCstMinI::computeBounds(double* out) {
  out[0] = std::fmin(x_->getMin(), c_);
  out[1] = std::fmin(x_->getMax(), c_);
}

void ZovKSRFloatCstMinI::setRangeImpl(double a, double b) {
  if (a > c_) manager_->fail();
  // An upper bound binds x only below the constant; otherwise the constant already keeps the
  // result low enough.
  x_->setRange(a, b < c_ ? b : floatFunctionsInf);
}

void ZovKSRFloatCstMinI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "ZovMin(" << *x_ << ", " << c_ << ")";
}

void ZovKSRFloatAbsI::computeBounds(double* out) {
  double xl = x_->getMin(), xu = x_->getMax();
  if (xl >= 0) {
    out[0] = xl;
    out[1] = xu;
  } else if (xu <= 0) {
    out[0] = -xu;
    out[1] = -xl;
  } else {
    // A range across zero includes zero, and its farther end gives the maximum: [-5, 3] becomes
    // [0, 5].
    out[0] = 0;
    out[1] = std::fmax(xu, -xl);
  }
}

void ZovKSRFloatAbsI::setRangeImpl(double a, double b) {
  if (b < 0) manager_->fail();
  if (a > 0) {
    // One sign is dropped when it cannot reach magnitude a: x in [-2, 9] with a = 4 becomes at
    // least 4, and x in [-9, 2] at most -4. If both signs reach it, the hole between -a and a
    // cannot be expressed as a range.
    if (a > std::fabs(x_->getMin())) x_->setRange(a, floatFunctionsInf);
    if (a > std::fabs(x_->getMax())) x_->setRange(-floatFunctionsInf, -a);
  }
  x_->setRange(-b, b);
}

void ZovKSRFloatAbsI::display(std::ostream& os) const { displayNamedOr(this, os, "ZovAbs(", x_); }

void ZovKSRFloatSquareI::computeBounds(double* out) {
  double xl = x_->getMin(), xu = x_->getMax();
  // The directed multiplications must stay between this object's construction and restore().
  ZovRoundingState bracket;
  if (xl >= 0) {
    out[0] = ZovFloatMulDown(xl, xl);
    out[1] = ZovFloatMulUp(xu, xu);
  } else if (xu <= 0) {
    out[0] = ZovFloatMulDown(xu, xu);
    out[1] = ZovFloatMulUp(xl, xl);
  } else {
    // Across zero the end of larger magnitude sets the maximum: x in [-4, 3] picks -4 and yields
    // [0, 16].
    double m = xu > -xl ? xu : xl;
    out[0] = 0;
    out[1] = ZovFloatMulUp(m, m);
  }
  bracket.restore();
}

void ZovKSRFloatSquareI::setRangeImpl(double a, double b) {
  if (b < 0) manager_->fail();
  ZovRoundingState bracket;
  // The root of b is rounded up and the root of a down, so rounding can only widen x's range and
  // never cuts off a solution.
  double u = ZovFloatSqrtUp(b);
  double lower = -u, upper = u;
  if (a > 0) {
    double r = ZovFloatSqrtDown(a);
    // Restored early so that the calls on x below do not run under the directed rounding; when a
    // is positive, restore() is therefore called twice.
    bracket.restore();
    if (x_->getMax() < r) upper = -r;
    // The negative branch is out of reach: request [4, 9] on x in [-1, 5] has r = 2, and -1 > -2,
    // so x goes to [2, 3].
    if (x_->getMin() > -r) lower = r;
  }
  bracket.restore();
  x_->setRange(lower, upper);
}

ZovKSRFloatExpI* ZovKSRFloatSquareI::getDerivative(ZovKSRFloatExpI* variable) {
  ZovKSRFloatExpI* d = x_->derivative(variable);
  if (!d) return nullptr;
  // Chain rule: the derivative of x squared is 2 * d * x. A null derivative of x is passed on as
  // null.
  return ZovKSRFloatTimes(ZovKSRFloatScale(2, d), x_);
}

void ZovKSRFloatSquareI::display(std::ostream& os) const { displayNamedOr(this, os, "ZovSquare(", x_); }

// ---------------------------------------------------------------------------------------------
// Arrays

template <bool IsMax>
ZovKSRArrayFloatExtremeT<IsMax>::ZovKSRArrayFloatExtremeT(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI** items)
    : ZovKSRFloatExpI(manager, -floatFunctionsInf, floatFunctionsInf), n_(n), items_(items) {
  // Only the pointer to the items is kept, so their array must live as long as this expression.
  for (std::int64_t i = 0; i < n; ++i) items[i]->addDependent(this);
}

template <bool IsMax>
void ZovKSRArrayFloatExtremeT<IsMax>::recompute() {
  if (n_ == 0) {
    // With no items the maximum is minus infinity and the minimum plus infinity, the neutral
    // elements of the two operations.
    min_ = max_ = IsMax ? -floatFunctionsInf : floatFunctionsInf;
    return;
  }
  double lo = IsMax ? -floatFunctionsInf : floatFunctionsInf, hi = lo;
  for (std::int64_t i = 0; i < n_; ++i) {
    double a = items_[i]->getMin(), b = items_[i]->getMax();
    lo = IsMax ? std::fmax(lo, a) : std::fmin(lo, a);
    hi = IsMax ? std::fmax(hi, b) : std::fmin(hi, b);
  }
  min_ = lo;
  max_ = hi;
}

template <bool IsMax>
void ZovKSRArrayFloatExtremeT<IsMax>::setRangeImpl(double a, double b) {
  double m = getMin(), big = getMax();
  if (b < m || a > big || a > b) manager_->fail();
  // The minimum mirrors the maximum: in the negated world the roles of a and b swap.
  if (IsMax) {
    // The lower bound already holds, so only a tighter cap has to reach the items.
    if (a <= m) {
      if (b < big)
        for (std::int64_t i = 0; i < n_; ++i) items_[i]->setRange(-floatFunctionsInf, b);
      return;
    }
    std::int64_t count = 0;
    ZovKSRFloatExpI* last = nullptr;
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRFloatExpI* item = items_[i];
      // An item below a cannot be the maximum, and needs no cap either, since its maximum is
      // already under b.
      if (item->getMax() < a) continue;
      ++count;
      last = item;
      if (b < big && item->getMax() > b) item->setRange(-floatFunctionsInf, b);
    }
    // A single item able to reach a must do so: [0, 3], [2, 9] and [1, 4] with request [5, 8]
    // leave only the second, which is capped at 8 and raised to 5.
    if (count == 1) last->setRange(a, floatFunctionsInf);
  } else {
    if (b >= big) {
      if (a > m)
        for (std::int64_t i = 0; i < n_; ++i) items_[i]->setRange(a, floatFunctionsInf);
      return;
    }
    std::int64_t count = 0;
    ZovKSRFloatExpI* last = nullptr;
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRFloatExpI* item = items_[i];
      // An item wholly above b cannot be the minimum, and already satisfies the lower bound.
      if (item->getMin() > b) continue;
      ++count;
      last = item;
      if (a > m && item->getMin() < a) item->setRange(a, floatFunctionsInf);
    }
    if (count == 1) last->setRange(-floatFunctionsInf, b);
  }
}

template <bool IsMax>
void ZovKSRArrayFloatExtremeT<IsMax>::whenRangeImpl(ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < n_; ++i) items_[i]->whenRange(demon);
}

template <bool IsMax>
void ZovKSRArrayFloatExtremeT<IsMax>::whenValueImpl(ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < n_; ++i) items_[i]->whenValue(demon);
}

template <bool IsMax>
void ZovKSRArrayFloatExtremeT<IsMax>::display(std::ostream& os) const {
  if (isActive()) {
    ZovKSRFloatExpI::display(os);
    return;
  }
  os << (IsMax ? "ZovMax(" : "ZovMin(");
  if (getName())
    os << getName();
  else
    os << static_cast<const void*>(this);
  // Prints the stored bounds as they stand, without bringing them up to date.
  os << ")[" << min_ << ".." << max_ << "]";
}

template class ZovKSRArrayFloatExtremeT<true>;
template class ZovKSRArrayFloatExtremeT<false>;

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRFloatExpI* ZovKSRFloatAbs(ZovKSRFloatExpI* x) {
  // An x of one sign needs no new node: it is its own absolute value, or its negation is. Only a
  // range across zero gets the expression.
  if (ZovIsFloatZero(x) || x->getMin() >= 0) return x;
  ZovManagerI* m = x->getManager();
  if (x->getMax() <= 0) return ZovKSRFloatOpposite(x);
  return m->make<ZovKSRFloatAbsI>(x);
}

ZovKSRFloatExpI* ZovKSRFloatMax(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return ZovSharedBinaryFloatExpr<ZovKSRFloatMaxI>(x, y);
}
ZovKSRFloatExpI* ZovKSRFloatMax(ZovKSRFloatExpI* x, double c) {
  return ZovSharedUnaryFloatExpr<ZovKSRFloatCstMaxI>(x, c);
}
ZovKSRFloatExpI* ZovKSRFloatMax(double c, ZovKSRFloatExpI* x) { return ZovKSRFloatMax(x, c); }
ZovKSRFloatExpI* ZovKSRFloatMin(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return ZovSharedBinaryFloatExpr<ZovKSRFloatMinI>(x, y);
}
ZovKSRFloatExpI* ZovKSRFloatMin(ZovKSRFloatExpI* x, double c) {
  return ZovSharedUnaryFloatExpr<ZovKSRFloatCstMinI>(x, c);
}
ZovKSRFloatExpI* ZovKSRFloatMin(double c, ZovKSRFloatExpI* x) { return ZovKSRFloatMin(x, c); }

namespace {
constexpr std::int64_t GroupSize = 20;

template <bool IsMax>
ZovKSRFloatExpI* arrayExtreme(ZovManagerI* m, std::int64_t n, ZovKSRFloatExpI** items) {
  // Long arrays become arrays of group results, level by level (no recursion on the length).
  while (n >= GroupSize) {
    std::int64_t groups = (n + GroupSize - 1) / GroupSize;
    auto** results = static_cast<ZovKSRFloatExpI**>(m->alloc(sizeof(ZovKSRFloatExpI*) * groups));
    for (std::int64_t g = 0; g < groups; ++g) {
      std::int64_t first = g * GroupSize;
      std::int64_t count = n - first < GroupSize ? n - first : GroupSize;
      // Groups point into the current array and do not copy it, so the caller's array has to
      // outlive the result.
      auto* e = m->make<ZovKSRArrayFloatExtremeT<IsMax>>(m, count, items + first);
      e->activate();
      results[g] = e;
    }
    n = groups;
    items = results;
  }
  if (n == 1) return items[0];
  if (n == 2) return IsMax ? ZovKSRFloatMax(items[0], items[1]) : ZovKSRFloatMin(items[0], items[1]);
  // Reached with n = 0 too, which gives the infinite bounds of an empty extreme.
  return m->make<ZovKSRArrayFloatExtremeT<IsMax>>(m, n, items);
}
}  // namespace

ZovKSRFloatExpI* ZovKSRFloatArrayMax(ZovManagerI* m, std::int64_t n, ZovKSRFloatExpI** items) {
  return arrayExtreme<true>(m, n, items);
}
ZovKSRFloatExpI* ZovKSRFloatArrayMin(ZovManagerI* m, std::int64_t n, ZovKSRFloatExpI** items) {
  return arrayExtreme<false>(m, n, items);
}

ZovKSRFloatExpI* ZovKSRFloatSquare(ZovKSRFloatExpI* x) {
  if (ZovIsFloatZero(x)) return x;
  return ZovSharedUnaryFloatExpr<ZovKSRFloatSquareI>(x, 0.0);
}

ZovKSRFloatExpI* ZovKSRIntFloatProduct(ZovKSRIntExpI* e, ZovKSRFloatExpI* f) {
  return ZovKSRFloatTimes(ZovKSRToFloatExp(e), f);
}

// ---------------------------------------------------------------------------------------------
// Integer expressions over a float expression

namespace {
constexpr double Limit = 9007199254740991.0;

std::int64_t toEngineInt(double v) {
  // The negated test also catches NaN. Casting a NaN, or a double beyond the integer type's range,
  // would be undefined behaviour, so such values saturate instead.
  if (!(v > -Limit)) return -ZovIntMax;
  if (v > Limit) return ZovIntMax;
  return static_cast<std::int64_t>(v);
}

double toDouble(std::int64_t v) { return static_cast<double>(v); }

// The image's ends are open where the function steps: floor(x) <= b is x < b + 1, ceil(x) >= a is
// x > a - 1, round(x) <= b is x < b + 0.5, sgn(x) >= 1 is x > 0. The nearest double inside bounds x,
// so that an x fixed within the precision never straddles the step (an end at the engine's
// largest integer stands for all beyond it and stays closed).
double justBelow(double v, std::int64_t end) { return end < ZovIntMax ? std::nextafter(v, -floatFunctionsInf) : v; }
double justAbove(double v, std::int64_t end) { return end > -ZovIntMax ? std::nextafter(v, floatFunctionsInf) : v; }

// Keeps a demon's attachment for the end of edit mode. The demon runs once when it is attached:
// x may have been narrowed in edit mode, before it listened, and may never change again.
class ZovAwakenFloatVarI : public ZovKSRConstraintI {
public:
  ZovAwakenFloatVarI(ZovKSRFloatExpI* x, ZovKSRDemonI* demon) : ZovKSRConstraintI(x->getManager()), x_(x), d_(demon) {}
  void post() override { x_->whenRange(d_); }
  // Calls the demon's body directly, so its effect is in place when this returns.
  void propagate() override { d_->propagate(); }

private:
  ZovKSRFloatExpI* x_;
  ZovKSRDemonI* d_;
};
}  // namespace

namespace ZovFloatToIntOps {
struct Ceil {
  static constexpr const char* Head = "ZovCeil(";
  static constexpr const char* Tail = ")=";
  static std::int64_t min(double l) { return toEngineInt(std::ceil(l)); }
  static std::int64_t max(double u) { return toEngineInt(std::ceil(u)); }
  static void narrow(ZovKSRFloatExpI* x, std::int64_t a, std::int64_t b) {
    // For a = 3 and b = 5, x must lie above 2 and at most at 5.
    x->setRange(justAbove(toDouble(a) - 1, a), toDouble(b));
  }
};
struct Floor {
  static constexpr const char* Head = "ZovFloor(";
  static constexpr const char* Tail = ") ";
  static std::int64_t min(double l) { return toEngineInt(std::floor(l)); }
  static std::int64_t max(double u) { return toEngineInt(std::floor(u)); }
  static void narrow(ZovKSRFloatExpI* x, std::int64_t a, std::int64_t b) {
    // For a = 3 and b = 5, x runs from 3 to just below 6.
    x->setRange(toDouble(a), justBelow(toDouble(b) + 1, b));
  }
};
// A whole bound is its own rounding: from 2^52 on, where every double is whole, the sum v + 0.5 is
// no double and its directed roundings enclose v and v + 1 (round(-L) read as -L or 1 - L).
struct Round {
  static constexpr const char* Head = "ZovRound(";
  static constexpr const char* Tail = ") ";
  static std::int64_t min(double l) {
    if (std::floor(l) == l) return toEngineInt(l);
    ZovRoundingState bracket;
    // Halves go upwards: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3. The sum is
    // rounded down here and up in max(), so the integer bounds enclose the exact ones.
    double r = std::floor(ZovFloatAddDown(l, 0.5));
    bracket.restore();
    return toEngineInt(r);
  }
  static std::int64_t max(double u) {
    if (std::floor(u) == u) return toEngineInt(u);
    ZovRoundingState bracket;
    double r = std::floor(ZovFloatAddUp(u, 0.5));
    bracket.restore();
    return toEngineInt(r);
  }
  static void narrow(ZovKSRFloatExpI* x, std::int64_t a, std::int64_t b) {
    ZovRoundingState bracket;
    double lo = ZovFloatSubDown(toDouble(a), 0.5);
    double hi = ZovFloatAddUp(toDouble(b), 0.5);
    bracket.restore();
    // For a = 3 and b = 5, x runs from 2.5 to just below 5.5.
    x->setRange(lo, justBelow(hi, b));
  }
};
struct ToInt {
  static constexpr const char* Head = "ZovFloatToInt(";
  static constexpr const char* Tail = ") ";
  // Here x itself must be whole, so the ends round inwards. For x in [2.2, 2.8] this gives minimum
  // 3 and maximum 2, a crossed pair meaning that no integer fits.
  static std::int64_t min(double l) { return toEngineInt(std::ceil(l)); }
  static std::int64_t max(double u) { return toEngineInt(std::floor(u)); }
  static void narrow(ZovKSRFloatExpI* x, std::int64_t a, std::int64_t b) {
    constexpr double MaxDouble = 1.7976931348623157e308;
    // An end at the engine's largest integer stands for no limit, so it widens to the largest
    // finite double instead of cutting x there.
    x->setRange(a < -(ZovIntMax - 1) ? -MaxDouble : toDouble(a), b > ZovIntMax - 1 ? MaxDouble : toDouble(b));
  }
};
struct Sgn {
  static constexpr const char* Head = "ZovSign(";
  static constexpr const char* Tail = ") ";
  static std::int64_t min(double l) { return l > 0 ? 1 : l == 0 ? 0 : -1; }
  // The ends map separately: x in [-3, 0] has signs -1 to 0.
  static std::int64_t max(double u) { return u < 0 ? -1 : u == 0 ? 0 : 1; }
  static void narrow(ZovKSRFloatExpI* x, std::int64_t a, std::int64_t b) {
    ZovManagerI* m = x->getManager();
    if (a == 0 && b == 0) {
      x->setValue(0);
      return;
    }
    if (a >= 0) {
      // No sign exceeds 1, and sign 1 needs a positive value that x must still contain.
      if (a > 1 || (a == 1 && x->getMax() <= 0)) m->fail();
      x->setRange(a == 1 ? justAbove(0, a) : 0, floatFunctionsInf);
    }
    // An upper bound of 1 asks nothing of x, as no sign is larger.
    if (b > 0) return;
    if (b < -1 || (b == -1 && x->getMin() >= 0)) m->fail();
    // Sign -1 excludes zero itself, so the end moves to the nearest double below it; a bound of 0
    // keeps zero.
    x->setRange(-floatFunctionsInf, b == -1 ? justBelow(0, b) : 0);
  }
};
}  // namespace ZovFloatToIntOps

template <class Op>
bool ZovFloatExp2IntExpT<Op>::isSame(const ZovKSRExprI* other) const {
  return other == this ||
         (other->getTypeInfo() == getTypeInfo() && static_cast<const ZovFloatExp2IntExpT*>(other)->x_ == x_);
}

template <class Op>
std::int64_t ZovFloatExp2IntExpT<Op>::getMin() const {
  // Derived from x at each call, so there is no cached bound to invalidate when x changes.
  return Op::min(x_->getMin());
}

template <class Op>
std::int64_t ZovFloatExp2IntExpT<Op>::getMax() const {
  return Op::max(x_->getMax());
}

template <class Op>
void ZovFloatExp2IntExpT<Op>::setRange(std::int64_t lo, std::int64_t hi) {
  // Rejects an empty request before Op::narrow, whose conversions expect ordered ends.
  if (lo > hi) manager_->fail();
  Op::narrow(x_, lo, hi);
  // The narrowing keeps the ends of x's range whose image lies just outside [lo, hi], and an x
  // without an integer value when the image is empty: a fixed x is checked here.
  std::int64_t a = getMin(), b = getMax();
  if (a > b || a > hi || b < lo) manager_->fail();
}

template <class Op>
void ZovFloatExp2IntExpT<Op>::whenEvent(ZovKSRDemonI* demon) {
  if (manager_->isInEditMode())
    manager_->add(manager_->make<ZovAwakenFloatVarI>(x_, demon));
  else
    x_->whenRange(demon);
}

template <class Op>
void ZovFloatExp2IntExpT<Op>::display(std::ostream& os) const {
  os << Op::Head << *x_ << Op::Tail << std::endl;
}

template class ZovFloatExp2IntExpT<ZovFloatToIntOps::Ceil>;
template class ZovFloatExp2IntExpT<ZovFloatToIntOps::Floor>;
template class ZovFloatExp2IntExpT<ZovFloatToIntOps::Round>;
template class ZovFloatExp2IntExpT<ZovFloatToIntOps::ToInt>;
template class ZovFloatExp2IntExpT<ZovFloatToIntOps::Sgn>;

// Each call to these makers creates a new expression; none looks for an existing one over the same
// x.
ZovKSRIntExpI* ZovCeil(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovCeilI>(x); }
ZovKSRIntExpI* ZovFloor(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovFloorI>(x); }
ZovKSRIntExpI* ZovRound(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovRoundI>(x); }
ZovKSRIntExpI* ZovFloatToInt(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovFloatToIntI>(x); }
ZovKSRIntExpI* ZovFloatSgn(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovFloatSgnI>(x); }

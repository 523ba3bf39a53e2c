/*
 * Implements comparisons of a floating expression with a constant or with another expression, as
 * templates over the operator. Equality and the order relations narrow the bounds with closed
 * ranges; a strict relation or a disequality is enforced by failing once the values are fixed and
 * break it. Between two expressions, greater-than forms are stored as less-than forms with the
 * operands exchanged, and a reversed flag remembers how to print them. Each constraint can tell
 * from the bounds that it is already violated and can build its negation. The maker functions at
 * the end choose the template, the operand order and the flag.
 */
#include "zovp/constraints/float/float_compare.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/float_expr.h"

namespace {
constexpr double floatCompareInf = std::numeric_limits<double>::infinity();

// What display and negation need to know about an operator: x <= 3 is printed as "3 >= x" when
// mirrored, and its negation is x > 3.
struct CmpInfo {
  const char* text;      // x text c
  const char* mirrored;  // c mirrored x (reversed display)
  ZovFloatCmp opposite;  // the negation, for the constant forms
};

// Must stay constexpr, because makeOpposite uses the opposite as a template argument.
constexpr CmpInfo cmpInfo(ZovFloatCmp op) {
  switch (op) {
    case ZovFloatCmp::Eq:
      return {" == ", " == ", ZovFloatCmp::Neq};
    case ZovFloatCmp::Neq:
      return {" != ", " != ", ZovFloatCmp::Eq};
    case ZovFloatCmp::Le:
      return {" <= ", " >= ", ZovFloatCmp::Gt};
    case ZovFloatCmp::Lt:
      return {" < ", " > ", ZovFloatCmp::Ge};
    case ZovFloatCmp::Ge:
      return {" >= ", " <= ", ZovFloatCmp::Lt};
    case ZovFloatCmp::Gt:
      return {" > ", " < ", ZovFloatCmp::Le};
  }
  // Reached only by a value that no case above names.
  return {"", "", op};
}

// Exact test: bounds a rounding step either side of v do not count, unlike in fixedAround.
bool fixedAt(ZovKSRFloatExpI* x, double v) { return x->getMin() == v && x->getMax() == v; }
// An expression fixed within its precision at a value its bounds hold (f / 1e300 at f = 1e300 keeps
// bounds a rounding step either side of 1).
bool fixedAround(ZovKSRFloatExpI* x, double v) { return x->isFixed() && x->getMin() <= v && v <= x->getMax(); }

// Two expressions fixed at one value: each fixed within its precision (a computed value may keep
// bounds a rounding step apart, as 0.1 x + 0.25 does at x = 1), their bounds meeting.
bool bothFixedAtSameValue(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return x->isFixed() && y->isFixed() && x->getMin() <= y->getMax() && y->getMin() <= x->getMax();
}

// Disequality demon: fails when its expression and the other are fixed at the same value, or when
// either has no value.
class NeqFloatDemonI final : public ZovKSRDemonI {
public:
  NeqFloatDemonI(ZovKSRFloatExpI* own, ZovKSRFloatExpI* other, const char* text)
      : ZovKSRDemonI(own->getManager()), own_(own), other_(other), text_(text) {}
  void propagate() override {
    if (own_->isUndefined() || other_->isUndefined() || bothFixedAtSameValue(own_, other_)) manager_->fail();
  }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  ZovKSRFloatExpI* own_;
  ZovKSRFloatExpI* other_;
  // The pointer is kept without a copy, so the text must outlive the demon; string literals do.
  const char* text_;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// x op c

template <ZovFloatCmp Op>
ZovFloatCstCmpT<Op>::ZovFloatCstCmpT(ZovKSRFloatExpI* x, bool reversed, double c)
    : ZovKSRConstraintI(x->getManager()), x_(x), reversed_(reversed ? 1 : 0), c_(c) {}

// Strict relations and != take the ordinary path because narrowing does not settle them: x < 3 on
// [0, 5] leaves [0, 3], and x could still be fixed at 3 later.
template <ZovFloatCmp Op>
void ZovFloatCstCmpT<Op>::execute() {
  // ==, <= and >= on a variable with events of its own hold after their first propagation.
  if constexpr (Op == ZovFloatCmp::Eq || Op == ZovFloatCmp::Le || Op == ZovFloatCmp::Ge)
    executeOver(x_);
  else
    ZovKSRConstraintI::execute();
}

template <ZovFloatCmp Op>
void ZovFloatCstCmpT<Op>::metaPostDemon(ZovKSRDemonI* demon) {
  // A disequality with a constant removes nothing from a range, so it waits for a value instead of
  // reacting to each change of bounds.
  if constexpr (Op == ZovFloatCmp::Neq)
    x_->whenValue(demon);
  else
    x_->whenRange(demon);
}

template <ZovFloatCmp Op>
void ZovFloatCstCmpT<Op>::propagate() {
  if constexpr (Op == ZovFloatCmp::Eq) {
    x_->setValue(c_);
  } else if constexpr (Op == ZovFloatCmp::Neq) {
    // Uses the tolerant test, so that an expression fixed within its precision around c counts as
    // equal to it.
    if (x_->isUndefined() || fixedAround(x_, c_)) manager_->fail();
  } else if constexpr (Op == ZovFloatCmp::Le || Op == ZovFloatCmp::Lt) {
    // The range is closed, so for < it still holds c. With x in [3, 5] and x < 3 this leaves [3,
    // 3], and the test that follows fails.
    x_->setRange(-floatCompareInf, c_);
    if (Op == ZovFloatCmp::Lt && fixedAt(x_, c_)) manager_->fail();
  } else {
    x_->setRange(c_, floatCompareInf);
    if (Op == ZovFloatCmp::Gt && fixedAt(x_, c_)) manager_->fail();
  }
}

// Decides from the bounds alone and changes nothing. True means that no value in the bounds can
// satisfy the relation; false may just mean undecided.
template <ZovFloatCmp Op>
bool ZovFloatCstCmpT<Op>::isFalse() const {
  ZovKSRFloatExpI* x = x_;
  switch (Op) {
    case ZovFloatCmp::Eq:
      return c_ < x->getMin() || c_ > x->getMax();
    case ZovFloatCmp::Neq:
      return fixedAround(x, c_);
    case ZovFloatCmp::Le:
      return x->getMin() > c_;
    case ZovFloatCmp::Lt:
      // Equality of the bounds is enough for a strict relation: with x in [3, 5], x < 3 is already
      // false while x <= 3 can still hold at 3.
      return x->getMin() >= c_;
    case ZovFloatCmp::Ge:
      return c_ > x->getMax();
    case ZovFloatCmp::Gt:
      return c_ >= x->getMax();
  }
  return false;
}

template <ZovFloatCmp Op>
ZovKSRConstraintI* ZovFloatCstCmpT<Op>::makeOpposite() {
  constexpr ZovFloatCmp Neg = cmpInfo(Op).opposite;
  // The flag affects only printing and later negations. The negation of "(x <= 3)" prints as "(3 <
  // x)", and negating that gives "(x <= 3)" again; == and != print x first.
  bool flipped = (Op == ZovFloatCmp::Eq || Op == ZovFloatCmp::Neq) ? false : reversed_ == 0;
  return manager_->make<ZovFloatCstCmpT<Neg>>(x_, flipped, c_);
}

template <ZovFloatCmp Op>
void ZovFloatCstCmpT<Op>::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  constexpr CmpInfo info = cmpInfo(Op);
  if (reversed_)
    os << "(" << c_ << info.mirrored << *x_ << ")";
  else
    os << "(" << *x_ << info.text << c_ << ")";
}

// ---------------------------------------------------------------------------------------------
// x op y

template <ZovFloatCmp Op>
ZovFloatCmpT<Op>::ZovFloatCmpT(bool reversed, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y)
    : ZovKSRConstraintI(x->getManager()), reversed_(reversed ? 1 : 0), x_(x), y_(y) {}

template <ZovFloatCmp Op>
void ZovFloatCmpT<Op>::post() {
  // For != two demons are attached, one per operand, and both run the same symmetric test. The
  // other relations attach the constraint itself.
  if constexpr (Op == ZovFloatCmp::Neq) {
    x_->whenValue(manager_->make<NeqFloatDemonI>(x_, y_, "ZovKSRNeqFloat_xDemon"));
    y_->whenValue(manager_->make<NeqFloatDemonI>(y_, x_, "ZovKSRNeqFloat_yDemon"));
  } else {
    metaPostDemon(this);
  }
}

// Attaches a caller's demon to the events that can change the truth of the relation: values for
// !=, bounds for the others.
template <ZovFloatCmp Op>
void ZovFloatCmpT<Op>::metaPostDemon(ZovKSRDemonI* demon) {
  if constexpr (Op == ZovFloatCmp::Neq) {
    x_->whenValue(demon);
    y_->whenValue(demon);
  } else {
    x_->whenRange(demon);
    y_->whenRange(demon);
  }
}

template <ZovFloatCmp Op>
void ZovFloatCmpT<Op>::propagate() {
  if constexpr (Op == ZovFloatCmp::Eq) {
    // Both bounds are computed before either side is narrowed, so x and y get the same
    // intersection: [0, 5] and [3, 8] both become [3, 5]. Disjoint ranges give lo > hi, an empty
    // range. fmax and fmin return the other operand when one is NaN.
    double lo = std::fmax(x_->getMin(), y_->getMin());
    double hi = std::fmin(x_->getMax(), y_->getMax());
    x_->setRange(lo, hi);
    y_->setRange(lo, hi);
  } else if constexpr (Op == ZovFloatCmp::Neq) {
    if (x_->isUndefined() || y_->isUndefined() || bothFixedAtSameValue(x_, y_)) manager_->fail();
  } else if constexpr (Op == ZovFloatCmp::Le) {
    // Only y's lower and x's upper bound can move: x in [2, 9] and y in [0, 6] become [2, 6] and
    // [2, 6]. The infinities leave the other sides alone.
    y_->setRange(x_->getMin(), floatCompareInf);
    x_->setRange(-floatCompareInf, y_->getMax());
  } else {
    // Strict less-than narrows like <=, keeping the shared end value. The final test works on the
    // bounds read here, before narrowing, and fails when both sides were fixed at one value, such
    // as [3, 3] and [3, 3].
    double xmin = x_->getMin(), xmax = x_->getMax(), ymin = y_->getMin(), ymax = y_->getMax();
    y_->setRange(xmin, floatCompareInf);
    x_->setRange(-floatCompareInf, ymax);
    if (xmin == xmax && ymin == ymax && xmin == ymin) manager_->fail();
  }
}

template <ZovFloatCmp Op>
bool ZovFloatCmpT<Op>::isFalse() const {
  ZovKSRFloatExpI* x = x_;
  ZovKSRFloatExpI* y = y_;
  switch (Op) {
    case ZovFloatCmp::Eq:
      return x->getMin() > y->getMax() || x->getMax() < y->getMin();
    case ZovFloatCmp::Neq:
      return bothFixedAtSameValue(x, y);
    case ZovFloatCmp::Le:
      return x->getMin() > y->getMax();
    // Less-than is the operator left, since this template is instantiated only for ==, !=, <= and
    // <. With x in [3, 5] and y in [0, 3] it is false, although <= could hold at 3.
    default:
      return x->getMin() >= y->getMax();
  }
}

template <ZovFloatCmp Op>
ZovKSRConstraintI* ZovFloatCmpT<Op>::makeOpposite() {
  if constexpr (Op == ZovFloatCmp::Eq) return manager_->make<ZovKSRNeqFloatConstraintI>(false, x_, y_);
  if constexpr (Op == ZovFloatCmp::Neq) return manager_->make<ZovKSREqFloatConstraintI>(false, x_, y_);
  // The negation of x <= y is y < x, hence the exchanged operands. Flipping the flag restores the
  // printed order: "(x <= y)" becomes "(x > y)".
  if constexpr (Op == ZovFloatCmp::Le) return manager_->make<ZovKSRLtFloatConstraintI>(reversed_ == 0, y_, x_);
  return manager_->make<ZovKSRLeFloatConstraintI>(reversed_ == 0, y_, x_);
}

template <ZovFloatCmp Op>
void ZovFloatCmpT<Op>::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  constexpr CmpInfo info = cmpInfo(Op);
  // A reversed constraint was built with its operands exchanged, so starting from y_ gives back
  // the caller's order.
  if (reversed_)
    os << "(" << *y_ << info.mirrored << *x_ << ")";
  else
    os << "(" << *x_ << info.text << *y_ << ")";
}

// The template members are defined in this source, so other sources can link only to the operators
// listed here. The two-expression form needs no >= or >, which the makers build from <= and <.
template class ZovFloatCstCmpT<ZovFloatCmp::Eq>;
template class ZovFloatCstCmpT<ZovFloatCmp::Neq>;
template class ZovFloatCstCmpT<ZovFloatCmp::Le>;
template class ZovFloatCstCmpT<ZovFloatCmp::Lt>;
template class ZovFloatCstCmpT<ZovFloatCmp::Ge>;
template class ZovFloatCstCmpT<ZovFloatCmp::Gt>;
template class ZovFloatCmpT<ZovFloatCmp::Eq>;
template class ZovFloatCmpT<ZovFloatCmp::Neq>;
template class ZovFloatCmpT<ZovFloatCmp::Le>;
template class ZovFloatCmpT<ZovFloatCmp::Lt>;

// ---------------------------------------------------------------------------------------------
// Makers

namespace {
template <ZovFloatCmp Op>
ZovKSRConstraintI* cst(ZovKSRFloatExpI* x, bool reversed, double c) {
  return x->getManager()->make<ZovFloatCstCmpT<Op>>(x, reversed, c);
}
template <ZovFloatCmp Op>
ZovKSRConstraintI* pair(bool reversed, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return x->getManager()->make<ZovFloatCmpT<Op>>(reversed, x, y);
}
}  // namespace

ZovKSRConstraintI* ZovKSRFloatEq(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  // The same pointer on both sides makes the relation hold whatever the value, so nothing is
  // posted.
  if (x == y) return x->getManager()->getTrueConstraint();
  return pair<ZovFloatCmp::Eq>(false, x, y);
}
ZovKSRConstraintI* ZovKSREqFloatCst(ZovKSRFloatExpI* x, double c) { return cst<ZovFloatCmp::Eq>(x, false, c); }
// Equality is symmetric, so the constant-first form is not marked reversed and also prints x
// first.
ZovKSRConstraintI* ZovKSREqFloatCst(double c, ZovKSRFloatExpI* x) { return cst<ZovFloatCmp::Eq>(x, false, c); }
ZovKSRConstraintI* ZovKSRNeqFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return pair<ZovFloatCmp::Neq>(false, x, y);
}
ZovKSRConstraintI* ZovKSRNeqFloatCst(ZovKSRFloatExpI* x, double c) { return cst<ZovFloatCmp::Neq>(x, false, c); }
ZovKSRConstraintI* ZovKSRNeqFloatCst(double c, ZovKSRFloatExpI* x) { return cst<ZovFloatCmp::Neq>(x, false, c); }
ZovKSRConstraintI* ZovKSRLeFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  if (x == y) return x->getManager()->getTrueConstraint();
  return pair<ZovFloatCmp::Le>(false, x, y);
}
ZovKSRConstraintI* ZovKSRGeFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  if (x == y) return x->getManager()->getTrueConstraint();
  // x >= y is stored as y <= x and prints as "(x >= y)" thanks to the flag.
  return pair<ZovFloatCmp::Le>(true, y, x);
}
ZovKSRConstraintI* ZovKSRLtFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return pair<ZovFloatCmp::Lt>(false, x, y); }
ZovKSRConstraintI* ZovKSRGtFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return pair<ZovFloatCmp::Lt>(true, y, x); }
ZovKSRConstraintI* ZovKSRLeFloatCst(ZovKSRFloatExpI* x, double c) { return cst<ZovFloatCmp::Le>(x, false, c); }
// c <= x becomes x >= c, with the flag set so that it prints as "(c <= x)". The other
// constant-first order makers mirror the operator in the same way; swapping the constant without
// mirroring would change the meaning.
ZovKSRConstraintI* ZovKSRLeFloatCst(double c, ZovKSRFloatExpI* x) { return cst<ZovFloatCmp::Ge>(x, true, c); }
ZovKSRConstraintI* ZovKSRGeFloatCst(ZovKSRFloatExpI* x, double c) { return cst<ZovFloatCmp::Ge>(x, false, c); }
ZovKSRConstraintI* ZovKSRGeFloatCst(double c, ZovKSRFloatExpI* x) { return cst<ZovFloatCmp::Le>(x, true, c); }
ZovKSRConstraintI* ZovKSRLtFloatCst(ZovKSRFloatExpI* x, double c) { return cst<ZovFloatCmp::Lt>(x, false, c); }
ZovKSRConstraintI* ZovKSRLtFloatCst(double c, ZovKSRFloatExpI* x) { return cst<ZovFloatCmp::Gt>(x, true, c); }
ZovKSRConstraintI* ZovKSRGtFloatCst(ZovKSRFloatExpI* x, double c) { return cst<ZovFloatCmp::Gt>(x, false, c); }
ZovKSRConstraintI* ZovKSRGtFloatCst(double c, ZovKSRFloatExpI* x) { return cst<ZovFloatCmp::Lt>(x, true, c); }

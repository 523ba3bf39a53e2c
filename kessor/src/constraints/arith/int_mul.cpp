/*
 * Builds integer products and propagates through them: the makers at the end choose a class from
 * the operands' bounds, and that class computes the product's bounds and turns a range asked of
 * the product into ranges for its operands. Squares and fixed factors are sorted out first, then
 * signed, non-negative and 0-1 products are told apart. All but the 0-1 product have a plain form
 * and a checked form, the latter for operand bounds whose product can leave the engine range.
 * Narrowing divides the asked range by the other operand's bounds, and an empty range fails
 * through the manager.
 */
#include "zovp/constraints/arith/int_mul.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_views.h"

std::int64_t ZovClampToIntRange(double v) {
  // NaN compares false with both range ends and would reach the cast. The end tests come before
  // the cast too, since converting a double outside the 64-bit range is undefined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(ZovIntMax)) return ZovIntMax;
  if (v <= -static_cast<double>(ZovIntMax)) return -ZovIntMax;
  return static_cast<std::int64_t>(v);
}

// Reads the range ends as infinities, so a product with one of them stays infinite and
// ZovClampToIntRange brings it back to the end of the matching sign.
double ZovBoundToDouble(std::int64_t v) {
  if (v >= ZovIntMax) return HUGE_VAL;
  if (v <= -ZovIntMax) return -HUGE_VAL;
  return static_cast<double>(v);
}

// ---------------------------------------------------------------------------------------------
// Quotient bounds

namespace {
// The one pair of quotient bounds; Inf answers the range end for a divided infinite z bound.
// A z bound is an infinity only on its own side (a lower one of -L, an upper one of +L): an upper
// bound of -L asked for is the exact value it is.
template <bool Inf>
bool infiniteLow(std::int64_t zlo) {
  return Inf && zlo <= -ZovIntMax;
}
template <bool Inf>
bool infiniteHigh(std::int64_t zhi) {
  return Inf && zhi >= ZovIntMax;
}

// Upper bound of the x with x·y = z, for y in [ylo, yhi] and z in [zlo, zhi]. Which ends are
// divided depends on the signs of y and z; the result is rounded down because x is an integer.
template <bool Inf>
std::int64_t maxQuotient(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi) {
  // Negating both y and z keeps the quotient and swaps the ends of each range. The new zlo is
  // above 0, so the recursion goes one level deep.
  if (zhi < 0) return maxQuotient<Inf>(m, -yhi, -ylo, -zhi, -zlo);
  if (zlo > 0) {
    // z has no 0 here, so neither has y: an end at 0 moves inward. [0, 5] becomes [1, 5], while
    // [0, 0] becomes [1, -1] and fails below.
    if (ylo == 0) ylo = 1;
    if (yhi == 0) yhi = -1;
    if (ylo > yhi) m->fail();
    if (ylo > 0) return infiniteHigh<Inf>(zhi) ? ZovIntMax : ZovFloorQuotient(zhi, ylo);
    // The quotients are negative, and the largest is the one nearest 0: z in [6, 10] and y in [-3,
    // -2] give 6 / -3 = -2.
    if (yhi < 0) return ZovFloorQuotient(zlo, ylo);
    // y has both signs, so 1 is the divisor of least magnitude that the bounds allow.
    return zhi;
  }
  // From here z can be 0. With y below 0 the largest quotient comes from the lowest z: z in [-6,
  // 4] and y in [-3, -2] give -6 / -2 = 3.
  if (yhi < 0) return infiniteLow<Inf>(zlo) ? ZovIntMax : ZovFloorQuotient(zlo, yhi);
  if (ylo > 0) return infiniteHigh<Inf>(zhi) ? ZovIntMax : ZovFloorQuotient(zhi, ylo);
  // y and z can both be 0, and then x can take any value.
  return ZovIntMax;
}

// The counterpart of maxQuotient, with the same cases and rounding up: z in [7, 10] and y in [2,
// 3] give 7 / 3 rounded up, 3. Where y has both signs, the divisor -1 gives -zhi.
template <bool Inf>
std::int64_t minQuotient(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi) {
  if (zhi < 0) return minQuotient<Inf>(m, -yhi, -ylo, -zhi, -zlo);
  if (zlo > 0) {
    if (ylo == 0) ylo = 1;
    if (yhi == 0) yhi = -1;
    if (ylo > yhi) m->fail();
    if (ylo > 0) return ZovCeilQuotient(zlo, yhi);
    if (yhi < 0) return infiniteHigh<Inf>(zhi) ? -ZovIntMax : ZovCeilQuotient(zhi, yhi);
    return -zhi;
  }
  if (ylo > 0) return infiniteLow<Inf>(zlo) ? -ZovIntMax : ZovCeilQuotient(zlo, ylo);
  if (yhi < 0) return infiniteHigh<Inf>(zhi) ? -ZovIntMax : ZovCeilQuotient(zhi, yhi);
  return -ZovIntMax;
}

// Narrows e to [lo, hi] when that is tighter on either side.
void narrow(ZovKSRIntExpI* e, std::int64_t min, std::int64_t max, std::int64_t lo, std::int64_t hi) {
  // min and max are e's bounds as the caller read them. The intersection is passed on even when
  // empty, and no call is made when neither side gets tighter.
  if (lo > min || hi < max) e->setRange(std::max(lo, min), std::min(hi, max));
}

// Fails when the exact product of the operands' bounds lies wholly beyond the engine range.
void failBeyondProduct(ZovManagerI* m, const ZovKSRIntExpI* x, const ZovKSRIntExpI* y) {
  // The extremes of a product over two intervals lie at the corners. 128 bits hold the product of
  // any two 64-bit bounds exactly.
  __int128 xl = x->getMin(), xh = x->getMax(), yl = y->getMin(), yh = y->getMax();
  __int128 p[] = {xl * yl, xl * yh, xh * yl, xh * yh};
  ZovSat::failBeyond(m, *std::min_element(p, p + 4), *std::max_element(p, p + 4));
}

// Product of two bounds in doubles, the range ends read as infinite and a zero factor giving 0.
double boundProduct(std::int64_t a, std::int64_t b) {
  // Infinity times 0 is NaN in doubles, so a zero factor has to be handled before the bounds are
  // converted.
  if (a == 0 || b == 0) return 0.0;
  return ZovBoundToDouble(a) * ZovBoundToDouble(b);
}

// A bound of the product, a·b clamped to the engine range. The checked classes compute it in
// doubles; the plain ones exactly, and in doubles too when the exact product leaves 64 bits. The
// plain class was chosen from its operands' bounds at its making, but an operand expression can read
// wider bounds later: a division whose divisor is left with only 0 reads the whole range until the
// divisor's disequality with 0 fails, and the product of its bounds is not representable.
template <bool Overflow>
std::int64_t productBound(std::int64_t a, std::int64_t b) {
  std::int64_t p;
  if (!Overflow && !__builtin_mul_overflow(a, b, &p)) return ZovSat::clamp(p);
  return ZovClampToIntRange(boundProduct(a, b));
}
}  // namespace

// This pair divides a z bound at a range end like any other value: zhi = ZovIntMax with ylo = 2
// gives half of ZovIntMax.
std::int64_t ZovMaxQuotient(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi) {
  return maxQuotient<false>(m, ylo, yhi, zlo, zhi);
}
std::int64_t ZovMinQuotient(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi) {
  return minQuotient<false>(m, ylo, yhi, zlo, zhi);
}
// This pair reads a z bound at its own range end as unlimited: zhi = ZovIntMax with ylo = 2 gives
// ZovIntMax, not half of it.
std::int64_t ZovMaxQuotientInf(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi) {
  return maxQuotient<true>(m, ylo, yhi, zlo, zhi);
}
std::int64_t ZovMinQuotientInf(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi) {
  return minQuotient<true>(m, ylo, yhi, zlo, zhi);
}

// ---------------------------------------------------------------------------------------------
// Products of operands of any sign

namespace {
// Order-free products share the reuse key with their class factor 19.
std::int64_t symmetricKey(std::int64_t token, const void* x, const void* y) {
  return static_cast<std::int64_t>(ZovSymmetricExprKey(token, x, y, 19));
}
void printProduct(std::ostream& os, const ZovKSRIntExpI* x, const ZovKSRIntExpI* y) {
  os << "(" << *x << " * " << *y << ")";
}
bool productFixed(const ZovKSRIntExpI* x, const ZovKSRIntExpI* y) {
  // A factor fixed at 0 fixes the product even while the other factor is still open.
  bool xZero = x->isFixed() && x->getMin() == 0, yZero = y->isFixed() && y->getMin() == 0;
  return xZero || yZero || (x->isFixed() && y->isFixed());
}
}  // namespace

template <bool Overflow>
void ZovSignedMulI<Overflow>::display(std::ostream& os) const {
  printProduct(os, left_, right_);
}

template <bool Overflow>
std::int64_t ZovSignedMulI<Overflow>::getExistsHashCode() const {
  return symmetricKey(getTypeInfo(), left_, right_);
}

template <bool Overflow>
bool ZovSignedMulI<Overflow>::isFixed() const {
  return productFixed(left_, right_) && (!Overflow || ZovIsInsideRange(getMin()));
}

template <bool Overflow>
std::int64_t ZovSignedMulI<Overflow>::getMin() const {
  // With mixed signs any corner can be the extreme: x in [-2, 3] and y in [-4, 5] give 8, -10, -12
  // and 15, so the bounds are -12 and 15.
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  auto p = productBound<Overflow>;
  return std::min(std::min(p(xl, yl), p(xl, yh)), std::min(p(xh, yl), p(xh, yh)));
}

template <bool Overflow>
std::int64_t ZovSignedMulI<Overflow>::getMax() const {
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  auto p = productBound<Overflow>;
  return std::max(std::max(p(xl, yl), p(xl, yh)), std::max(p(xh, yl), p(xh, yh)));
}

template <bool Overflow>
void ZovSignedMulI<Overflow>::setRange(std::int64_t a, std::int64_t b) {
  if (b < a) manager_->fail();
  if (Overflow) failBeyondProduct(manager_, left_, right_);
  a = ZovSat::clamp(a);
  b = ZovSat::clamp(b);
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  if (a == 0 && b == 0) {
    // A zero product narrows an operand only when the other cannot be 0. The left bounds are read
    // again for the second test because the first may just have fixed left at 0.
    if (yl > 0 || yh < 0) left_->setValue(0);
    if (left_->getMin() > 0 || left_->getMax() < 0) right_->setValue(0);
    return;
  }
  auto minQ = Overflow ? minQuotient<true> : minQuotient<false>;
  auto maxQ = Overflow ? maxQuotient<true> : maxQuotient<false>;
  narrow(left_, xl, xh, minQ(manager_, yl, yh, a, b), maxQ(manager_, yl, yh, a, b));
  // The quotients use the left bounds read before left was narrowed: wider than the current ones,
  // but still valid. The right bounds are read afresh, so the intersection is with its present
  // range.
  narrow(right_, right_->getMin(), right_->getMax(), minQ(manager_, xl, xh, a, b), maxQ(manager_, xl, xh, a, b));
}

template class ZovSignedMulI<false>;
template class ZovSignedMulI<true>;

// ---------------------------------------------------------------------------------------------
// Products of non-negative operands

template <bool Overflow>
void ZovNonNegMulI<Overflow>::display(std::ostream& os) const {
  printProduct(os, left_, right_);
}

template <bool Overflow>
std::int64_t ZovNonNegMulI<Overflow>::getExistsHashCode() const {
  return symmetricKey(getTypeInfo(), left_, right_);
}

template <bool Overflow>
bool ZovNonNegMulI<Overflow>::isFixed() const {
  return productFixed(left_, right_) && (!Overflow || ZovIsInsideRange(getMin()));
}

template <bool Overflow>
std::int64_t ZovNonNegMulI<Overflow>::getMin() const {
  // With both operands at 0 or above, the product grows with each of them, so the two lower bounds
  // give the minimum and the two upper ones the maximum.
  return productBound<Overflow>(left_->getMin(), right_->getMin());
}

template <bool Overflow>
std::int64_t ZovNonNegMulI<Overflow>::getMax() const {
  return productBound<Overflow>(left_->getMax(), right_->getMax());
}

template <bool Overflow>
void ZovNonNegMulI<Overflow>::setRange(std::int64_t a, std::int64_t b) {
  if (b < a) manager_->fail();
  if (Overflow) failBeyondProduct(manager_, left_, right_);
  a = ZovSat::clamp(a);
  b = ZovSat::clamp(b);
  // The quotient bounds below leave an operand that can be 0 unbounded: a range beyond the product's
  // bounds must fail here.
  if (b < getMin() || a > getMax()) manager_->fail();
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  if (a == 0 && b == 0) {
    if (yl > 0) left_->setValue(0);
    if (xl > 0) right_->setValue(0);
    return;
  }
  // With x in [2, 10], y in [3, 4] and [13, 20] asked, x gets 13 / 4 rounded up and 20 / 3 rounded
  // down: [4, 6]. The tests against 1 keep 0 from being a divisor, and b at ZovIntMax sets no
  // upper limit.
  narrow(left_, xl, xh, yh < 1 ? 0 : ZovCeilQuotient(a, yh),
         (yl < 1 || b == ZovIntMax) ? ZovIntMax : ZovFloorQuotient(b, yl));
  narrow(right_, right_->getMin(), right_->getMax(), xh < 1 ? 0 : ZovCeilQuotient(a, xh),
         (xl < 1 || b == ZovIntMax) ? ZovIntMax : ZovFloorQuotient(b, xl));
}

template class ZovNonNegMulI<false>;
template class ZovNonNegMulI<true>;

// ---------------------------------------------------------------------------------------------
// Products of 0-1 operands

void ZovKSRBoolMulI::display(std::ostream& os) const { printProduct(os, left_, right_); }

// A product of 1 needs both factors at 1. A product of 0 narrows one factor only once the other is
// known to be 1; with both open, either could be the 0.
void ZovKSRBoolMulI::setRange(std::int64_t a, std::int64_t b) {
  if (a > 1 || b < 0 || b < a) manager_->fail();
  if (a == 1) {
    left_->setValue(1);
    right_->setValue(1);
  } else if (b == 0) {
    if (left_->getMin() > 0) right_->setValue(0);
    if (right_->getMin() > 0) left_->setValue(0);
  }
}

ZovKSRIntVarI* ZovKSRBoolMulI::makeIntVar() {
  if (!ZovIsA<ZovBinaryVarI>(left_) || !ZovIsA<ZovBinaryVarI>(right_)) return ZovRealIntExpI::makeIntVar();
  auto* x = static_cast<ZovBinaryVarI*>(left_);
  auto* y = static_cast<ZovBinaryVarI*>(right_);
  // A fixed factor needs no new variable: the product is the other factor itself, or the constant
  // 0.
  if (x->isFixed()) return x->getMin() == 1 ? static_cast<ZovKSRIntVarI*>(y) : manager_->getNullIntConst();
  if (y->isFixed()) return y->getMin() == 1 ? static_cast<ZovKSRIntVarI*>(x) : manager_->getNullIntConst();
  auto* b = manager_->make<ZovBinaryVarI>(manager_);
  // The new variable is tied to the factors only by this constraint, so it must be added before
  // the variable is handed out.
  manager_->add(manager_->make<ZovBinaryTimesIConstraintI>(b, x, y));
  return b;
}

ZovBinaryTimesIConstraintI::ZovBinaryTimesIConstraintI(ZovBinaryVarI* b, ZovBinaryVarI* x, ZovBinaryVarI* y)
    : ZovKSRConstraintI(b->getManager()), b_(b), x_(x), y_(y) {}

void ZovBinaryTimesIConstraintI::post() {
  b_->whenValue(this);
  x_->whenValue(this);
  y_->whenValue(this);
}

// Keeps b = x·y in both directions. It looks at the current bounds rather than at which variable
// woke it, so one method serves all three registrations.
void ZovBinaryTimesIConstraintI::propagate() {
  if (b_->getMin() == 1) {
    x_->setValue(1);
    y_->setValue(1);
  } else if (b_->getMax() == 1) {
    if (x_->getMax() == 0 || y_->getMax() == 0)
      b_->setValue(0);
    else if (x_->getMin() == 1 && y_->getMin() == 1)
      b_->setValue(1);
  } else {
    // b is 0 here, so a factor at 1 forces the other to 0.
    if (x_->getMin() == 1) y_->setValue(0);
    if (y_->getMin() == 1) x_->setValue(0);
  }
}

// ---------------------------------------------------------------------------------------------
// Products by a constant

template <bool Overflow>
void ZovScaledMulI<Overflow>::display(std::ostream& os) const {
  os << "(" << constant_ << " * " << *operand_ << ")";
}

// Taking the operand's minimum for the product's minimum relies on a constant that is not
// negative; timesConstant puts a negative factor outside, through opposite.
template <bool Overflow>
std::int64_t ZovScaledMulI<Overflow>::getMin() const {
  return productBound<Overflow>(operand_->getMin(), constant_);
}

template <bool Overflow>
std::int64_t ZovScaledMulI<Overflow>::getMax() const {
  return productBound<Overflow>(operand_->getMax(), constant_);
}

template <bool Overflow>
void ZovScaledMulI<Overflow>::setRange(std::int64_t a, std::int64_t b) {
  if (b < a) manager_->fail();
  if (Overflow) {
    __int128 l = static_cast<__int128>(operand_->getMin()) * constant_;
    __int128 h = static_cast<__int128>(operand_->getMax()) * constant_;
    ZovSat::failBeyond(manager_, std::min(l, h), std::max(l, h));
  }
  a = ZovSat::clamp(a);
  b = ZovSat::clamp(b);
  // A checked product asked for a range end is unlimited on that side, so the end is passed on
  // undivided; dividing it would cut operand values. Otherwise rounding goes inward: constant 3
  // and [4, 11] give [2, 3].
  std::int64_t lo = (Overflow && a == -ZovIntMax) ? a : ZovCeilQuotient(a, constant_);
  std::int64_t hi = (Overflow && b == ZovIntMax) ? b : ZovFloorQuotient(b, constant_);
  // The asked range can hold no multiple of the constant: constant 3 and [4, 5] give lo = 2 and hi
  // = 1.
  if (hi < lo) manager_->fail();
  operand_->setRange(lo, hi);
}

template <bool Overflow>
ZovKSRIntVarI* ZovScaledMulI<Overflow>::makeIntVar() {
  if (Overflow) return ZovRealIntExpI::makeIntVar();
  return ZovMakeScaledVar(operand_->getIntVar(), constant_, getName());
}

template class ZovScaledMulI<false>;
template class ZovScaledMulI<true>;

// ---------------------------------------------------------------------------------------------
// Makers

namespace {
bool productLeavesRange(double p) { return p > static_cast<double>(ZovIntMax) || p < -static_cast<double>(ZovIntMax); }

// The expression of the class token and arguments in the manager's table, else make() recorded there.
template <class Make>
ZovKSRIntExpI* recorded(ZovManagerI* m, std::int64_t token, std::uint64_t key, const ZovTableKey& args, Make make) {
  // The lookup comes before make(), so a hit creates nothing. The new expression is inserted under
  // the same key that the search used.
  ZovKSRHashTable* table = m->getExprTable();
  if (ZovKSRExprI* found = table->findExpr(key, token, &args)) return static_cast<ZovKSRIntExpI*>(found);
  ZovKSRIntExpI* made = make();
  table->insert(made, key);
  return made;
}

template <class T>
ZovKSRIntExpI* recordedSymmetric(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  std::int64_t token = ZovTypeIndexOf<T>();
  ZovManagerI* m = x->getManager();
  return recorded(m, token, static_cast<std::uint64_t>(symmetricKey(token, x, y)), ZovTableKey{x, y, 0, 0},
                  [&] { return m->make<T>(x, y); });
}
}  // namespace

// The same expression twice goes to square, since a product class would treat its two operands as
// independent. Fixed operands leave before mul, which does not fold them.
ZovKSRIntExpI* ZovKSRIntExp::times(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y) return square(x);
  if (x->isFixed()) return timesConstant(x->getMin(), y);
  if (y->isFixed()) return timesConstant(y->getMin(), x);
  return mul(x, y);
}

ZovKSRIntExpI* ZovKSRIntExp::timesConstant(std::int64_t c, ZovKSRIntExpI* x) {
  ZovManagerI* m = x->getManager();
  if (c == 1) return x;
  // Folded in 128 bits, where the product of two 64-bit values is exact, before exactConstant gets
  // it.
  if (x->isFixed()) return ZovSat::exactConstant(m, static_cast<__int128>(x->getMin()) * c);
  if (c >= 2) return mulPos(x, c);
  if (c == 0) return m->getNullIntConst();
  if (c == -1) return opposite(x);
  // c is below -1 here: -3·x becomes the opposite of 3·x and shares the table entry of 3·x.
  return opposite(mulPos(x, -c));
}

ZovKSRIntExpI* ZovKSRIntExp::mulPos(ZovKSRIntExpI* x, std::int64_t c) {
  ZovManagerI* m = x->getManager();
  auto leaves = [c](std::int64_t lo, std::int64_t hi) {
    return productLeavesRange(static_cast<double>(hi) * static_cast<double>(c)) ||
           productLeavesRange(static_cast<double>(lo) * static_cast<double>(c));
  };
  bool overflow = leaves(x->getMin(), x->getMax());
  // The plain class makes its variable from the operand's variable, whose bounds can differ from
  // the expression's. If that variable exists already, its bounds must fit as well.
  if (!overflow && !x->isVar())
    if (auto* real = dynamic_cast<ZovRealIntExpI*>(x))
      if (ZovKSRIntVarI* v = real->getIntVarIfMade()) overflow = leaves(v->getMin(), v->getMax());
  // The plain and checked forms are recorded under one token, so an earlier c·x is returned
  // whichever form the present bounds would choose.
  std::int64_t token = ZovTypeIndexOf<ZovKSRIntMulI>();
  return recorded(m, token, ZovUnaryExprKey(token, x, c), ZovTableKey{x, nullptr, c, 0}, [&]() -> ZovKSRIntExpI* {
    if (overflow) return m->make<ZovOverflowIntMulPosI>(x, c);
    return m->make<ZovKSRIntMulPosI>(x, c);
  });
}

ZovKSRIntExpI* ZovKSRIntExp::mul(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  ZovKSRIntExpI* zero = m->getNullIntConst();
  // Recognizes the manager's shared zero constant by its address; no bounds are examined for this.
  if (x == zero || y == zero) return zero;
  std::int64_t xl = x->getMin(), xh = x->getMax(), yl = y->getMin(), yh = y->getMax();
  auto p = [](std::int64_t u, std::int64_t v) { return static_cast<double>(u) * static_cast<double>(v); };
  // One operand that can be negative is enough to need the signed classes. All four corners are
  // tested, as any of them can be the one that leaves the range.
  if (xl < 0 || yl < 0) {
    if (productLeavesRange(p(xl, yl)) || productLeavesRange(p(xl, yh)) || productLeavesRange(p(yl, xh)) ||
        productLeavesRange(p(xh, yh)))
      return recordedSymmetric<ZovOverflowMulI>(x, y);
    return recordedSymmetric<ZovKSRMulI>(x, y);
  }
  if (xh > 1 || yh > 1) {
    // Unlike productLeavesRange, this test counts a largest product equal to ZovIntMax as leaving
    // the range.
    if (p(xh, yh) >= static_cast<double>(ZovIntMax)) return recordedSymmetric<ZovOverflowPosMulI>(x, y);
    return recordedSymmetric<ZovPosMulI>(x, y);
  }
  // Both operands now lie within [0, 1], where no product can leave the range, so there is no
  // checked form to choose.
  std::int64_t token = ZovTypeIndexOf<ZovKSRBoolMulI>();
  return recorded(m, token, ZovBinaryExprKey(token, x, y), ZovTableKey{x, y, 0, 0},
                  [&] { return m->make<ZovKSRBoolMulI>(x, y); });
}

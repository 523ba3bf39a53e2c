#include "zovp/constraints/arith/int_div.h"

#include <algorithm>
#include <numeric>
#include <ostream>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_mul.h"
#include "zovp/constraints/arith/min_max.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"

namespace {
// a·b clamped to the engine range.
std::int64_t clampedProduct(std::int64_t a, std::int64_t b) {
  std::int64_t p;
  if (__builtin_mul_overflow(a, b, &p)) return (a < 0) != (b < 0) ? -ZovIntMax : ZovIntMax;
  return ZovSat::clamp(p);
}

// Narrows e to [lo, hi] when that is tighter on either side.
void narrow(ZovKSRIntExpI* e, std::int64_t lo, std::int64_t hi) {
  std::int64_t min = e->getMin(), max = e->getMax();
  if (lo > min || hi < max) e->setRange(std::max(lo, min), std::min(hi, max));
}

// Nearest values of y around 0 (y has no 0).
std::int64_t above0(const ZovKSRIntVarI* y) { return y->getMin() > 0 ? y->getMin() : y->getNextValue(0); }
std::int64_t below0(const ZovKSRIntVarI* y) { return y->getMax() < 0 ? y->getMax() : y->getPreviousValue(0); }

// A divisor whose only value is 0: the quotient has no value. Its disequality with 0 (or the
// removal of 0) fails once it runs; until then, in edit mode or in a wave that has not reached it,
// the bounds read the whole range instead of dividing by 0.
bool onlyZero(const ZovKSRIntVarI* y) { return y->getMin() == 0 && y->getMax() == 0; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// x / y

ZovKSRDivI::ZovKSRDivI(ZovKSRIntExpI* x, ZovKSRIntVarI* y) : ZovKSRBinaryExpI(x, y) {
  manager_->add(ZovKSRNeqCst(y, 0));
}

void ZovKSRDivI::display(std::ostream& os) const { os << "(" << *left_ << " / " << *right_ << ")"; }

std::int64_t ZovKSRDivI::getMax() const {
  if (onlyZero(divisor())) return ZovIntMax;
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  if (yl >= 0) return xh >= 0 ? xh / above0(divisor()) : xh / yh;
  if (yh <= 0) return xl > 0 ? xl / yl : xl / below0(divisor());
  return std::max(xh / above0(divisor()), xl / below0(divisor()));
}

std::int64_t ZovKSRDivI::getMin() const {
  if (onlyZero(divisor())) return -ZovIntMax;
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  if (yl >= 0) return xl > 0 ? xl / yh : xl / above0(divisor());
  if (yh <= 0) return xh >= 0 ? xh / below0(divisor()) : xh / yl;
  return std::min(xl / above0(divisor()), xh / below0(divisor()));
}

// The quotient's range [a, b] lies within the engine range (setRange clamps it): b + 1 and 1 - a
// are exact. Saturated, b + 1 for b the largest integer was that integer, and the dividend L had no
// divisor 1 left (the quotient L was lost).
void ZovKSRDivI::narrowDivisor(std::int64_t a, std::int64_t b) {
  std::int64_t xl = left_->getMin(), xh = left_->getMax();
  if (xh < 0) {
    std::int64_t t = xl;
    xl = -xh;
    xh = -t;
    t = a;
    a = -b;
    b = -t;
  }
  if (a > 0)
    narrow(right_, ZovCeilQuotient(xl + 1, b + 1), xh / a);
  else if (b < 0)
    narrow(right_, -(xh / -b), -ZovCeilQuotient(xl + 1, 1 - a));
}

void ZovKSRDivI::narrowDividend(std::int64_t a, std::int64_t b) {
  std::int64_t yl = right_->getMin(), yh = right_->getMax();
  if (yh <= 0) {
    std::int64_t t = yl;
    yl = -yh;
    yh = -t;
    t = a;
    a = -b;
    b = -t;
  }
  if (yl == 0) yl = 1;
  std::int64_t xl = left_->getMin(), xh = left_->getMax();
  std::int64_t largestNegative, smallestPositive;
  if (left_->isVar()) {
    auto* x = static_cast<ZovKSRIntVarI*>(left_);
    largestNegative = xh < 0 ? xh : x->getPreviousValue(0);
    smallestPositive = xl > 0 ? xl : x->getNextValue(0);
  } else {
    largestNegative = xh < 0 ? xh : -1;
    smallestPositive = xl > 0 ? xl : 1;
  }
  std::int64_t upper, lower;
  if (b < 0)
    upper = b < largestNegative / yl ? clampedProduct(b, yl) : -1;
  else
    upper = (xh < 0 || b >= xh / yh) ? ZovIntMax : clampedProduct(yh, ZovSaturatedAdd(b, 1)) - 1;
  if (a > 0)
    lower = smallestPositive / yh < a ? clampedProduct(a, yl) : 1;
  else
    lower = (xl <= 0 && xl / yh < a) ? clampedProduct(yh, a - 1) + 1 : -ZovIntMax;
  left_->setRange(lower, upper);
}

void ZovKSRDivI::setRange(std::int64_t a, std::int64_t b) {
  if (b < a || onlyZero(divisor())) manager_->fail();
  a = ZovSat::clamp(a);
  b = ZovSat::clamp(b);
  std::int64_t xl = left_->getMin(), xh = left_->getMax(), yl = right_->getMin(), yh = right_->getMax();
  if (yl >= 0 || yh <= 0) {
    bool positive = yl >= 0;
    if (xl <= 0 && xh >= 0) {
      // A quotient away from 0 needs a dividend of the divisor's sign (a > 0) or of the other (b < 0).
      if (a > 0) {
        if (positive)
          left_->setMin(1);
        else
          left_->setMax(-1);
      } else if (b < 0) {
        if (positive)
          left_->setMax(-1);
        else
          left_->setMin(1);
      }
    }
    if (left_->getMin() > 0 || left_->getMax() < 0) narrowDivisor(a, b);
    narrowDividend(a, b);
    return;
  }
  if (xl > 0 || xh < 0) {
    narrowDivisor(a, b);
  } else if (a > 0) {
    narrow(right_, -(-xl / a), xh / a);
  } else if (b < 0) {
    narrow(right_, -(xh / -b), -xl / -b);
  }
  // The union of what the negative and the positive divisors allow, from the bounds read first.
  std::int64_t lowNeg = b >= 0 ? (b < xl / yl ? clampedProduct(yl, b + 1) + 1 : -ZovIntMax) : -b;
  std::int64_t lowPos = a <= 0 ? (xl / yh < a ? clampedProduct(yh, a - 1) + 1 : -ZovIntMax) : a;
  std::int64_t highNeg = a <= 0 ? (xh / yl < a ? clampedProduct(yl, a - 1) - 1 : ZovIntMax) : -a;
  std::int64_t highPos = b >= 0 ? (b < xh / yh ? clampedProduct(yh, b + 1) - 1 : ZovIntMax) : b;
  left_->setRange(std::min(lowNeg, lowPos), std::max(highNeg, highPos));
}

// ---------------------------------------------------------------------------------------------
// c / y

ZovKSRDivIntI::ZovKSRDivIntI(std::int64_t c, ZovKSRIntVarI* y) : ZovKSRUnaryExpI(y, c) { y->removeValue(0); }

void ZovKSRDivIntI::display(std::ostream& os) const { os << "(" << constant_ << " / " << *operand_ << ")"; }

std::int64_t ZovKSRDivIntI::getMin() const {
  if (onlyZero(divisor())) return -ZovIntMax;
  std::int64_t yl = operand_->getMin(), yh = operand_->getMax();
  if (yl < 0 && yh > 0) return std::min(constant_ / below0(divisor()), constant_ / above0(divisor()));
  return std::min(constant_ / yl, constant_ / yh);
}

std::int64_t ZovKSRDivIntI::getMax() const {
  if (onlyZero(divisor())) return ZovIntMax;
  std::int64_t yl = operand_->getMin(), yh = operand_->getMax();
  if (yl < 0 && yh > 0) return std::max(constant_ / below0(divisor()), constant_ / above0(divisor()));
  return std::max(constant_ / yl, constant_ / yh);
}

void ZovKSRDivIntI::setRange(std::int64_t a, std::int64_t b) {
  if (b < a || onlyZero(divisor())) manager_->fail();
  a = ZovSat::clamp(a);
  b = ZovSat::clamp(b);
  ZovKSRIntVarI* y = divisor();
  if (constant_ == 0) {
    if (a > 0 || b < 0) y->setValue(0);
    return;
  }
  std::int64_t c = constant_;
  if (c < 0) {
    c = -c;
    std::int64_t t = a;
    a = -b;
    b = -t;
  }
  if (a > 0) {
    narrow(y, ZovCeilQuotient(c + 1, b + 1), c / a);
  } else if (b < 0) {
    narrow(y, -(c / -b), -ZovCeilQuotient(c + 1, 1 - a));
  } else {
    std::int64_t l = ZovCeilQuotient(c + 1, 1 - a), o = ZovCeilQuotient(c + 1, b + 1);
    // Only from an end of the domain: no hole inside it.
    if (1 - l <= y->getMin() || o - 1 >= y->getMax()) y->removeRange(1 - l, o - 1);
  }
}

// ---------------------------------------------------------------------------------------------
// x / c

template <bool Negative>
void ZovConstantDivI<Negative>::display(std::ostream& os) const {
  os << "(" << *operand_ << "/" << constant_ << ")";
}

template <bool Negative>
std::int64_t ZovConstantDivI<Negative>::getMin() const {
  if (Negative) return operand_->getMax() / constant_;
  if (constant_ == 0) return operand_->getMin() < 0 ? -ZovIntMax : ZovIntMax;
  return operand_->getMin() / constant_;
}

template <bool Negative>
std::int64_t ZovConstantDivI<Negative>::getMax() const {
  if (Negative) return operand_->getMin() / constant_;
  if (constant_ == 0) return operand_->getMax() < 0 ? -ZovIntMax : ZovIntMax;
  return operand_->getMax() / constant_;
}

template <bool Negative>
void ZovConstantDivI<Negative>::setRange(std::int64_t a, std::int64_t b) {
  if (b < a) manager_->fail();
  // In doubles: the widening by |c| - 1 takes in the dividends that truncate to the bound.
  double c = static_cast<double>(constant_), slack = Negative ? -c - 1 : c - 1;
  double lo, hi;
  if (Negative) {
    lo = static_cast<double>(b) * c - (b >= 0 ? slack : 0);
    hi = static_cast<double>(a) * c + (a <= 0 ? slack : 0);
  } else {
    lo = static_cast<double>(a) * c - (a <= 0 ? slack : 0);
    hi = static_cast<double>(b) * c + (b >= 0 ? slack : 0);
  }
  // Dividends wholly beyond the engine range (a quotient of the largest integer or beyond) have no
  // value: clamped, they fixed the operand at an end whose quotient is not in [a, b].
  const double end = static_cast<double>(ZovIntMax);
  if (hi < lo || lo > end || hi < -end) manager_->fail();
  operand_->setRange(ZovClampToIntRange(lo), ZovClampToIntRange(hi));
}

template class ZovConstantDivI<false>;
template class ZovConstantDivI<true>;

// ---------------------------------------------------------------------------------------------
// x % y

ZovKSRRemainderI::ZovKSRRemainderI(ZovKSRIntExpI* form, ZovKSRIntExpI* dividend, ZovKSRIntExpI* divisor)
    : ZovKSRBinaryExpI(form, dividend),
      divisor_(divisor),
      askedMin_(ZovRevCell::make(manager_, -ZovIntMax)),
      askedMax_(ZovRevCell::make(manager_, ZovIntMax)) {}

namespace {
// The key under which the remainders of one dividend are recorded.
std::uint64_t remainderKey(const ZovKSRIntExpI* dividend) {
  return ZovUnaryExprKey(ZovTypeIndexOf<ZovKSRRemainderI>(), dividend, 0);
}
}  // namespace

ZovKSRRemainderI* ZovKSRRemainderI::make(ZovKSRIntExpI* form, ZovKSRIntExpI* dividend, ZovKSRIntExpI* divisor) {
  ZovManagerI* m = form->getManager();
  auto* made = m->make<ZovKSRRemainderI>(form, dividend, divisor);
  m->getExprTable()->insert(made, remainderKey(dividend));
  return made;
}

void ZovKSRRemainderI::display(std::ostream& os) const { os << *left_; }

std::int64_t ZovKSRRemainderI::largest() const {
  const std::int64_t m = std::max(ZovSat::clamp(-divisor_->getMin()), ZovSat::clamp(divisor_->getMax()));
  return m > 0 ? m - 1 : 0;
}

std::int64_t ZovKSRRemainderI::getMin() const {
  return std::max({left_->getMin(), std::min<std::int64_t>(0, right_->getMin()), -largest()});
}

std::int64_t ZovKSRRemainderI::getMax() const {
  return std::min({left_->getMax(), std::max<std::int64_t>(0, right_->getMax()), largest()});
}

void ZovKSRRemainderI::divisorAtLeast(std::int64_t k) {
  if (divisor_->getMin() > -k) divisor_->setMin(k);
  if (divisor_->getMax() < k) divisor_->setMax(-k);
}

namespace {
// Residues of truncated remainders: w % m has the sign of w, so the values of one sign repeat their
// remainders with the period m, and the negative values mirror the positive ones.
constexpr std::int64_t NoValue = ZovIntMax + 1;

// What the value of an expression must satisfy: w % modulus in [lo, hi] (modulus >= 2).
struct Residue {
  std::int64_t modulus, lo, hi;
};

// The largest w in [0, u] with w % m in [lo, hi] (0 <= lo, hi < m), else NoValue.
std::int64_t lastNonNegative(std::int64_t u, std::int64_t m, std::int64_t lo, std::int64_t hi) {
  if (lo > hi) return NoValue;
  const std::int64_t r = u % m;
  if (r >= lo && r <= hi) return u;
  if (r > hi) return u - (r - hi);
  const std::int64_t w = u - r - m + hi;
  return w >= 0 ? w : NoValue;
}

// The smallest w >= v >= 0 with w % m in [lo, hi] (0 <= lo, hi < m), else NoValue.
std::int64_t firstNonNegative(std::int64_t v, std::int64_t m, std::int64_t lo, std::int64_t hi) {
  if (lo > hi) return NoValue;
  const std::int64_t r = v % m;
  if (r >= lo && r <= hi) return v;
  const std::int64_t w = r < lo ? v + (lo - r) : v - r + m + lo;
  return w <= ZovIntMax ? w : NoValue;
}

// The smallest w >= v with w % m in [lo, hi], else NoValue. A negative w has -w % m in [-hi, -lo].
std::int64_t firstWithResidue(std::int64_t v, const Residue& c) {
  const std::int64_t m = c.modulus;
  if (v < 0) {
    const std::int64_t u = lastNonNegative(-v, m, std::max<std::int64_t>(-c.hi, 0), std::min(-c.lo, m - 1));
    if (u != NoValue) return -u;
    v = 1;
  }
  return firstNonNegative(v, m, std::max<std::int64_t>(c.lo, 0), std::min(c.hi, m - 1));
}

// The smallest w >= v whose residues all lie in their ranges, else NoValue. Between two passes the
// candidate moves up; a pass that moves it past a whole period of the moduli within the values of
// one sign has seen every residue pattern of that sign. Past the passes allowed, the candidate
// reached is a bound: every value skipped has a residue out of its range.
std::int64_t firstWithResidues(std::int64_t v, const Residue* residues, int count, std::int64_t period) {
  constexpr int Passes = 1024;
  std::int64_t regionStart = v;
  for (int pass = 0; pass < Passes; ++pass) {
    bool moved = false;
    for (int i = 0; i < count; ++i) {
      const std::int64_t w = firstWithResidue(v, residues[i]);
      if (w == NoValue) return NoValue;
      if (w == v) continue;
      if ((v < 0) != (w < 0)) regionStart = w;
      v = w;
      moved = true;
    }
    if (!moved) return v;
    if (period != NoValue && v - regionStart >= period) {
      if (v >= 0) return NoValue;
      v = regionStart = 0;
    }
  }
  return v;
}

// The modulus of a multiple: k·y and y·k with k fixed, c·y, -(k·y); 1 for another expression.
std::int64_t stepOf(const ZovKSRIntExpI* e) {
  const std::int64_t t = e->getTypeInfo();
  if (t == ZovTypeIndexOf<ZovKSROppI>()) return stepOf(static_cast<const ZovKSROppI*>(e)->getOperand());
  // Both forms of c·x answer one token.
  if (t == ZovTypeIndexOf<ZovKSRIntMulI>()) return static_cast<const ZovKSRUnaryExpI*>(e)->getConstant();
  if (t != ZovTypeIndexOf<ZovKSRMulI>() && t != ZovTypeIndexOf<ZovOverflowMulI>() &&
      t != ZovTypeIndexOf<ZovPosMulI>() && t != ZovTypeIndexOf<ZovOverflowPosMulI>())
    return 1;
  const auto* product = static_cast<const ZovKSRBinaryExpI*>(e);
  for (const ZovKSRIntExpI* factor : {product->getLeft(), product->getRight()})
    if (factor->isFixed() && factor->getMin() != 0)
      return ZovSat::clamp(factor->getMin() < 0 ? -factor->getMin() : factor->getMin());
  return 1;
}
}  // namespace

void ZovKSRRemainderI::snapDividend() {
  constexpr int Most = 16;
  Residue residues[Most + 1];
  int count = 0;
  const std::uint64_t key = remainderKey(right_);
  for (const ZovKSRHashTable::Node* n = manager_->getExprTable()->bucket(key); n && count < Most; n = n->next) {
    if (n->hash != key) continue;
    auto* e = static_cast<const ZovKSRExprI*>(n->object);
    if (e->getTypeInfo() != getTypeInfo()) continue;
    auto* r = static_cast<const ZovKSRRemainderI*>(e);
    if (r->right_ != right_ || !r->divisor_->isFixed()) continue;
    const std::int64_t d = r->divisor_->getMin();
    if (d == 0 || d == 1 || d == -1) continue;
    const std::int64_t m = d < 0 ? ZovSat::clamp(-d) : d;
    const std::int64_t lo = std::max(r->askedMin_.getValue(), 1 - m), hi = std::min(r->askedMax_.getValue(), m - 1);
    if (lo > hi) manager_->fail();
    if (lo > 1 - m || hi < m - 1) residues[count++] = {m, lo, hi};
  }
  if (count == 0) return;
  if (const std::int64_t step = stepOf(right_); step >= 2) residues[count++] = {step, 0, 0};
  std::int64_t period = 1;
  for (int i = 0; i < count && period != NoValue; ++i) {
    const std::int64_t m = residues[i].modulus, g = std::gcd(period, m);
    period = period / g > NoValue / m ? NoValue : period / g * m;
  }
  const std::int64_t lower = firstWithResidues(right_->getMin(), residues, count, period);
  // The upper bound: the lower one of the opposite dividend, whose residues are the opposites.
  for (int i = 0; i < count; ++i) residues[i] = {residues[i].modulus, -residues[i].hi, -residues[i].lo};
  const std::int64_t upper = firstWithResidues(-right_->getMax(), residues, count, period);
  if (lower == NoValue || upper == NoValue) manager_->fail();
  if (lower > right_->getMin() || -upper < right_->getMax()) right_->setRange(lower, -upper);
}

namespace {
// 1 when y is the largest of terms among which x is (y >= x), -1 when the smallest (y <= x), else 0.
int extremeOver(const ZovKSRIntExpI* y, const ZovKSRIntExpI* x) {
  const std::int64_t t = y->getTypeInfo();
  auto among = [x](const auto* extreme) {
    ZovKSRIntVarI** e = extreme->getElements();
    return std::find(e, e + extreme->getCount(), x) != e + extreme->getCount();
  };
  if (t == ZovTypeIndexOf<ZovKSRArrayMax>()) return among(static_cast<const ZovKSRArrayMax*>(y)) ? 1 : 0;
  if (t == ZovTypeIndexOf<ZovBinaryArrayMaxI>()) return among(static_cast<const ZovBinaryArrayMaxI*>(y)) ? 1 : 0;
  if (t == ZovTypeIndexOf<ZovKSRArrayMin>()) return among(static_cast<const ZovKSRArrayMin*>(y)) ? -1 : 0;
  if (t == ZovTypeIndexOf<ZovBinaryArrayMinI>()) return among(static_cast<const ZovBinaryArrayMinI*>(y)) ? -1 : 0;
  if (t == ZovTypeIndexOf<ZovKSRMaxI>() || t == ZovTypeIndexOf<ZovKSRMinI>()) {
    const auto* e = static_cast<const ZovKSRBinaryExpI*>(y);
    if (e->getLeft() != x && e->getRight() != x) return 0;
    return t == ZovTypeIndexOf<ZovKSRMaxI>() ? 1 : -1;
  }
  return 0;
}
}  // namespace

void ZovKSRRemainderI::setRange(std::int64_t a, std::int64_t b) {
  if (b < a) manager_->fail();
  if (a > askedMin_.getValue()) askedMin_.setValue(manager_, a);
  if (b < askedMax_.getValue()) askedMax_.setValue(manager_, b);
  // A remainder above 0 has a dividend above it and a divisor larger in magnitude; one below 0 a
  // dividend below it and a divisor larger in magnitude.
  if (a > 0) {
    right_->setMin(a);
    divisorAtLeast(a + 1);
  }
  if (b < 0) {
    right_->setMax(b);
    divisorAtLeast(1 - b);
  }
  left_->setRange(a, b);
  // A divisor that is the largest of terms among which the dividend is, under a remainder above 0
  // (a dividend above 0), is no smaller than the dividend in magnitude; so is the smallest of them
  // under a remainder below 0. The remainder is then the dividend, or 0 where the two are equal:
  // one away from 0 is the dividend. On bounds, x = y + r and y >= x moved by 1 a round.
  if (a > 0 || b < 0) {
    const int extreme = extremeOver(divisor_, right_);
    if ((extreme > 0 && a > 0) || (extreme < 0 && b < 0)) right_->setRange(a, b);
  }
  snapDividend();
}

// ---------------------------------------------------------------------------------------------
// Makers

namespace {
// True when the expression cannot take the value 0.
bool excludesZero(ZovKSRIntExpI* e) {
  if (e->getMin() > 0 || e->getMax() < 0) return true;
  return e->isVar() && !static_cast<ZovKSRIntVarI*>(e)->isInDomain(0);
}

// w when y is the product x·w or w·x, else null.
ZovKSRIntExpI* otherFactor(ZovKSRIntExpI* y, ZovKSRIntExpI* x) {
  const std::int64_t t = y->getTypeInfo();
  if (t != ZovTypeIndexOf<ZovKSRMulI>() && t != ZovTypeIndexOf<ZovOverflowMulI>() &&
      t != ZovTypeIndexOf<ZovPosMulI>() && t != ZovTypeIndexOf<ZovOverflowPosMulI>() &&
      t != ZovTypeIndexOf<ZovKSRBoolMulI>())
    return nullptr;
  auto* product = static_cast<ZovKSRBinaryExpI*>(y);
  if (product->getLeft() == x) return product->getRight();
  if (product->getRight() == x) return product->getLeft();
  return nullptr;
}
}  // namespace

namespace {
// The operand of -x or |x|, else null.
ZovKSRIntExpI* signedOperand(ZovKSRIntExpI* e) {
  const std::int64_t t = e->getTypeInfo();
  if (t != ZovTypeIndexOf<ZovKSROppI>() && t != ZovTypeIndexOf<ZovKSRIntAbsI>()) return nullptr;
  return static_cast<ZovKSRUnaryExpI*>(e)->getOperand();
}

// e read over the expression b: b itself, -b or |b|.
struct Reading {
  bool negated, magnitude;
};
Reading readingOver(ZovKSRIntExpI* e, ZovKSRIntExpI* b) {
  if (e == b) return {false, false};
  return {e->getTypeInfo() == ZovTypeIndexOf<ZovKSROppI>(), e->getTypeInfo() == ZovTypeIndexOf<ZovKSRIntAbsI>()};
}

// The expression that x and y both read (sameMagnitude(x, y)).
ZovKSRIntExpI* commonBase(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y || signedOperand(x) == y) return y;
  if (signedOperand(y) == x) return x;
  return signedOperand(x);
}
}  // namespace

bool ZovKSRIntExp::sameMagnitude(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y) return true;
  ZovKSRIntExpI *u = signedOperand(x), *v = signedOperand(y);
  return u == y || v == x || (u && u == v);
}

ZovKSRIntExpI* ZovKSRIntExp::div(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  if (y->isFixed()) return divByConstant(x, y->getMin());
  if (x->isFixed()) return divConstant(x->getMin(), y);
  // x / x is 1 wherever it has a value: its divisor held away from 0 as the general quotient would
  // hold it. The general quotient over the same variable twice narrows by bounds only, which can
  // leave a remainder x - (x / x)·x moving its bounds by 1 a round.
  if (x == y) {
    if (!excludesZero(x)) m->add(ZovKSRNeqCst(x, 0));
    return m->getOneIntConst();
  }
  // Two readings of one expression up to its sign: the quotient is 1, -1, or the sign of the
  // expression (|x| / x, x / |x|), which the general quotient does not see on bounds.
  if (sameMagnitude(x, y)) {
    if (!excludesZero(y)) m->add(ZovKSRNeqCst(y, 0));
    ZovKSRIntExpI* b = commonBase(x, y);
    const Reading rx = readingOver(x, b), ry = readingOver(y, b);
    const bool negated = rx.negated != ry.negated;
    if (rx.magnitude == ry.magnitude) return negated ? ZovKSRIntConst(m, -1) : m->getOneIntConst();
    return negated ? opposite(sign(b)) : sign(b);
  }
  // x / (x·w) is 1 / w wherever it has a value, x and w away from 0. The general quotient reads
  // |x| < |x·w| on bounds only: with w at 1 the dividend's and the product's bounds move by 1 a round.
  if (ZovKSRIntExpI* w = otherFactor(y, x)) {
    if (!excludesZero(x)) m->add(ZovKSRNeqCst(x, 0));
    return divConstant(1, w);
  }
  ZovKSRIntVarI* yv = y->getIntVar();
  return ZovRecordedExpr<ZovKSRDivI>(m, ZovBinaryExprKey(ZovTypeIndexOf<ZovKSRDivI>(), x, yv), ZovTableKey{x, yv, 0, 0},
                                     x, yv);
}

ZovKSRIntExpI* ZovKSRIntExp::divByConstant(ZovKSRIntExpI* x, std::int64_t c) {
  ZovManagerI* m = x->getManager();
  if (x->isFixed() && c != 0) return ZovKSRIntConst(m, x->getMin() / c);
  if (c == 1) return x;
  if (c == -1) return opposite(x);
  // A quotient by 0 has no value: every constraint over it fails, as a divisor variable fixed at 0
  // fails through its disequality with 0.
  if (c == 0) m->add(m->make<ZovKSRFalseConstraintI>(m));
  // Both classes answer one token: the table is searched under it.
  std::int64_t token = ZovTypeIndexOf<ZovKSRIntDivI>();
  std::uint64_t key = ZovUnaryExprKey(token, x, c);
  ZovTableKey args{x, nullptr, c, 0};
  if (ZovKSRExprI* found = m->getExprTable()->findExpr(key, token, &args)) return static_cast<ZovKSRIntExpI*>(found);
  ZovKSRIntExpI* made;
  if (c >= 0)
    made = m->make<ZovOverflowIntDivPI>(x, c);
  else
    made = m->make<ZovOverflowIntDivNI>(x, c);
  m->getExprTable()->insert(made, key);
  return made;
}

ZovKSRIntExpI* ZovKSRIntExp::divConstant(std::int64_t c, ZovKSRIntExpI* y) {
  ZovManagerI* m = y->getManager();
  if (c == 0 && excludesZero(y)) return m->getNullIntConst();
  if (y->isFixed() && y->getMin() != 0) return ZovKSRIntConst(m, c / y->getMin());
  ZovKSRIntVarI* yv = y->getIntVar();
  return ZovRecordedExpr<ZovKSRDivIntI>(m, ZovUnaryExprKey(ZovTypeIndexOf<ZovKSRDivIntI>(), yv, c),
                                        ZovTableKey{yv, nullptr, c, 0}, c, yv);
}

/*
 * Propagates ranges through x^n, x^p, e^x and ln x, and builds the expressions that use them.
 * computeBounds reads the range of x_ and writes an enclosure of the result to out, while
 * setRangeImpl goes the other way and turns a range wanted for the result into one for x_. Powers
 * are inverted by roots, which need 1/n or 1/p in both roundings to stay enclosures. The makers
 * reduce easy exponents to simpler expressions and compose k^x and x^y from a product, ZovLog and
 * ZovExponent.
 */
#include "zovp/constraints/float/float_power.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_interval.h"
#include "zovp/constraints/float/float_product.h"

namespace {
constexpr double floatPowerInf = std::numeric_limits<double>::infinity();
constexpr double floatPowerMaxDouble = std::numeric_limits<double>::max();
}  // namespace

double ZovRootDown(double t, double inverseDown, double inverseUp) {
  // The result serves as a lower bound, so an infinite t gives the largest finite double and the
  // bound stays finite.
  if (t == floatPowerInf) return floatPowerMaxDouble;
  ZovRoundingState bracket;
  double r = ZovPowerRangeDown(t, inverseDown, inverseUp);
  bracket.restore();
  return r;
}

double ZovRootUp(double t, double inverseDown, double inverseUp) {
  ZovRoundingState bracket;
  double r = ZovPowerRangeUp(t, inverseDown, inverseUp);
  bracket.restore();
  return r;
}

namespace {
// The two roundings of 1 / d.
void inverse(double d, double& down, double& up) {
  ZovRoundingState bracket;
  down = ZovFloatDivDown(1, d);
  up = ZovFloatDivUp(1, d);
  bracket.restore();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// x^n

ZovKSRFloatIntPowerI::ZovKSRFloatIntPowerI(ZovKSRFloatExpI* x, std::int64_t n)
    : ZovKSRFloatUnaryExpI(x, 0), n_(n), odd_(n & 1), inverseUp_(0) {
  // c_ receives 1/n rounded down and inverseUp_ the same value rounded up. Both are kept because
  // 1/3, for instance, is no double, and a root taken with one rounding could miss a solution.
  inverse(static_cast<double>(n), c_, inverseUp_);
}

void ZovKSRFloatIntPowerI::computeBounds(double* out) {
  double xl = x_->getMin(), xu = x_->getMax();
  double z[2];
  ZovIntervalPowerInt(z, xl, xu, n_);
  out[0] = z[0];
  out[1] = z[1];
}

void ZovKSRFloatIntPowerI::setRangeImpl(double zl, double zu) {
  double lo, hi;
  if (odd_) {
    // An odd power keeps the sign of x, so negative bounds go through the root of their magnitude.
    // Negation swaps the rounding: for n = 3 and z in [-27, -8], lo is minus the upper root of 27,
    // about -3, and hi is minus the lower root of 8, about -2.
    if (zl > 0) {
      lo = ZovRootDown(zl, c_, inverseUp_);
      hi = ZovRootUp(zu, c_, inverseUp_);
    } else if (zu < 0) {
      lo = -ZovRootUp(-zl, c_, inverseUp_);
      hi = -ZovRootDown(-zu, c_, inverseUp_);
    } else {
      lo = -ZovRootUp(-zl, c_, inverseUp_);
      hi = ZovRootUp(zu, c_, inverseUp_);
    }
  } else {
    // An even power cannot be negative.
    if (zu < 0) manager_->fail();
    double u = ZovRootUp(zu, c_, inverseUp_);
    lo = -u;
    hi = u;
    // Here x lies in [-u, -r] or [r, u], and one range cannot hold the gap. A side is dropped only
    // when x cannot reach it: for n = 4, z in [16, 81] and x in [0, 5], u is 3 and r is 2, and 0 >
    // -2 raises lo to 2. If both sides are out of reach, lo ends above hi.
    if (zl > 0) {
      double r = ZovRootDown(zl, c_, inverseUp_);
      if (r > x_->getMax()) hi = -r;
      if (x_->getMin() > -r) lo = r;
    }
  }
  x_->setRange(lo, hi);
}

void ZovKSRFloatIntPowerI::display(std::ostream& os) const {
  if (!ZovDisplayNamed(this, os)) os << "ZovPower(" << *x_ << "," << n_ << ")";
}

// ---------------------------------------------------------------------------------------------
// x^p

ZovKSRFloatPowerI::ZovKSRFloatPowerI(ZovKSRFloatExpI* x, double p) : ZovKSRFloatUnaryExpI(x, 0), p_(p), inverseUp_(0) {
  inverse(p, c_, inverseUp_);
}

void ZovKSRFloatPowerI::computeBounds(double* out) {
  double xl = x_->getMin(), xu = x_->getMax();
  if (xu < 0) {
    // x^p is taken over x >= 0 only, so a negative x leaves no value. out is still filled, with
    // the widest range.
    setEmpty();
    out[0] = -floatPowerInf;
    out[1] = floatPowerInf;
    return;
  }
  ZovRoundingState bracket;
  double z[2];
  // The negative part of x is cut off first: with p = 0.5, x in [-2, 4] is treated as [0, 4] and
  // gives about [0, 2].
  ZovIntervalPower(z, std::fmax(xl, 0.0), xu, p_);
  bracket.restore();
  out[0] = z[0];
  out[1] = z[1];
}

void ZovKSRFloatPowerI::setRangeImpl(double zl, double zu) {
  if (zu < 0) manager_->fail();
  x_->setRange(ZovRootDown(std::fmax(zl, 0.0), c_, inverseUp_), ZovRootUp(zu, c_, inverseUp_));
}

void ZovKSRFloatPowerI::display(std::ostream& os) const {
  if (!ZovDisplayNamed(this, os)) os << "ZovPower(" << *x_ << "," << p_ << ")";
}

// ---------------------------------------------------------------------------------------------
// e^x and ln x

void ZovKSRExponentI::computeBounds(double* out) {
  double z[2] = {x_->getMin(), x_->getMax()};
  ZovRoundingState bracket;
  ZovIntervalExp(z);
  bracket.restore();
  // e^0 is exactly 1, so a bound of 0 skips the outward rounding and gives 1 itself.
  out[0] = x_->getMin() == 0 ? 1.0 : z[0];
  out[1] = x_->getMax() == 0 ? 1.0 : z[1];
}

void ZovKSRExponentI::setRangeImpl(double zl, double zu) {
  // e^x is positive: a range without positive values has no antecedent.
  if (zu <= 0) manager_->fail();
  double x[2] = {zl, zu};
  ZovRoundingState bracket;
  ZovIntervalLog(x);
  bracket.restore();
  x_->setRange(x[0], x[1]);
}

void ZovKSRExponentI::display(std::ostream& os) const {
  if (!ZovDisplayNamed(this, os)) os << "ZovExponent(" << *x_ << ")";
}

void ZovKSRLogI::computeBounds(double* out) {
  double xl = x_->getMin(), xu = x_->getMax();
  // The logarithm needs some positive x; a range that only touches 0 from below is empty too.
  if (xu <= 0) {
    setEmpty();
    out[0] = -floatPowerInf;
    out[1] = floatPowerInf;
    return;
  }
  double z[2] = {xl, xu};
  ZovRoundingState bracket;
  ZovIntervalLog(z);
  bracket.restore();
  out[0] = z[0];
  out[1] = z[1];
}

void ZovKSRLogI::setRangeImpl(double zl, double zu) {
  // e^z is increasing, so the bounds of z map to those of x in the same order.
  double x[2] = {zl, zu};
  ZovRoundingState bracket;
  ZovIntervalExp(x);
  bracket.restore();
  x_->setRange(x[0], x[1]);
}

void ZovKSRLogI::display(std::ostream& os) const {
  if (!ZovDisplayNamed(this, os)) os << "ZovLog(" << *x_ << ")";
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRFloatExpI* ZovPower(ZovKSRFloatExpI* x, double p) {
  ZovManagerI* m = x->getManager();
  if (p == 0) return ZovKSRFloatVar(m, 1, 1);
  // The recursion sees a positive exponent, so p = -2 becomes 1 divided by the square of x.
  if (p < 0) return ZovKSRMakeCstFloatDiv(1, ZovPower(x, -p));
  if (p == 1) return x;
  if (p == 2) return ZovKSRFloatSquare(x);
  return m->make<ZovKSRFloatPowerI>(x, p);
}

ZovKSRFloatExpI* ZovPower(ZovKSRFloatExpI* x, std::int64_t n) {
  ZovManagerI* m = x->getManager();
  if (n == 0) return ZovKSRFloatVar(m, 1, 1);
  // The most negative exponent has no opposite in 64 bits: it is even, as its half is.
  if (n == INT64_MIN) return ZovKSRMakeCstFloatDiv(1, ZovKSRFloatSquare(ZovPower(x, std::int64_t{1} << 62)));
  if (n < 0) return ZovKSRMakeCstFloatDiv(1, ZovPower(x, -n));
  if (n == 1) return x;
  if (n == 2) return ZovKSRFloatSquare(x);
  return m->make<ZovKSRFloatIntPowerI>(x, n);
}

ZovKSRFloatExpI* ZovPower(double k, ZovKSRFloatExpI* x) {
  ZovManagerI* m = x->getManager();
  if (k < 0) m->fail();
  // ln k as the interval of its two roundings, so that the product stays an enclosure.
  double lo, hi;
  // At both ends of the range of k, a finite double of the largest magnitude takes the place of
  // the infinite logarithm.
  if (k == 0) {
    lo = hi = -floatPowerMaxDouble;
  } else if (k == floatPowerInf) {
    lo = hi = floatPowerMaxDouble;
  } else {
    ZovRoundingState bracket;
    lo = ZovLogDown(k);
    hi = ZovLogUp(k);
    bracket.restore();
    // ln 1 is exactly 0; setting both bounds makes lnk a constant instead of a tiny range around
    // 0.
    if (k == 1) lo = hi = 0;
  }
  ZovKSRFloatExpI* lnk = lo == hi ? ZovKSRFloatConst(m, lo) : ZovKSRFloatVar(m, lo, hi);
  return ZovExponent(ZovKSRFloatTimes(lnk, x));
}

ZovKSRFloatExpI* ZovPower(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return ZovExponent(ZovKSRFloatTimes(y, ZovLog(x)));
}

ZovKSRFloatExpI* ZovExponent(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovKSRExponentI>(x); }
ZovKSRFloatExpI* ZovLog(ZovKSRFloatExpI* x) { return x->getManager()->make<ZovKSRLogI>(x); }

double ZovRoundedExp(double t) {
  if (t == -floatPowerInf) return 0;
  if (t == floatPowerInf) return floatPowerInf;
  int mode = ZovGetFpuRoundingMode();
  // e^t is about as small as a double can get here. Mode 2 receives a small positive number above
  // the true value and mode 3 receives 0 below it, so both remain valid bounds.
  if (t < -744.3) {
    if (mode == 2) return 2.225073858507202e-308;
    if (mode == 3) return 0;
    return std::exp(t);
  }
  if (t >= 709) {
    if (mode == 2) return floatPowerInf;
    if (mode == 3) return floatPowerMaxDouble;
    return std::exp(t);
  }
  // std::exp runs in mode 1 whatever the caller had set. The caller's mode must come back
  // afterwards, or its later operations would round differently; a mode read as 0 is put back as
  // 1.
  ZovSetFpuRoundingMode(1);
  double r = std::exp(t);
  ZovSetFpuRoundingMode(mode == 0 ? 1 : mode);
  return r;
}

double ZovSafeLog(double t) {
  if (t == 0) return -floatPowerInf;
  if (t == floatPowerInf) return floatPowerInf;
  return std::log(t);
}

/*
 * Computes enclosures of x * y, x / y and k / x, and carries a range wanted for the result back to
 * the operands. Signs decide which operand bounds give the extremes, then lower bounds are rounded
 * down and upper bounds up. Going back inverts the operation, so a product node divides while a
 * quotient node divides for its divisor and multiplies for its dividend. Where solutions split
 * into a negative and a positive branch, the range is cut only if one branch is out of reach. The
 * functions at the end pick a simpler expression for equal or fixed operands.
 */
#include "zovp/constraints/float/float_product.h"

#include <cmath>
#include <ostream>

#include "zovp/constraints/float/float_functions.h"

namespace {
constexpr double floatProductInf = __builtin_inf();

double lowerMul(double a, double b) { return ZovFloatMulDownZ(a, b); }
double upperMul(double a, double b) { return ZovFloatMulUpZ(a, b); }

// Product bounds with x >= 0.
void productNonNegative(double* z, double xl, double xu, double yl, double yu) {
  if (yl >= 0) {
    z[0] = lowerMul(xl, yl);
    z[1] = upperMul(xu, yu);
  } else if (yu <= 0) {
    // With y <= 0 the larger x gives the lower product: x in [2, 3] and y in [-5, -4] give [-15,
    // -8].
    z[0] = lowerMul(xu, yl);
    z[1] = upperMul(xl, yu);
  } else {
    z[0] = lowerMul(xu, yl);
    z[1] = upperMul(xu, yu);
  }
}

void productBounds(double* z, double xl, double xu, double yl, double yu) {
  if ((xl == 0 && xu == 0) || (yl == 0 && yu == 0)) {
    z[0] = z[1] = 0;
  } else if (xl >= 0) {
    productNonNegative(z, xl, xu, yl, yu);
  } else if (xu <= 0) {
    // Negating both factors leaves the product unchanged and brings x back to the non-negative
    // case, with each pair of bounds swapped to stay ordered.
    productNonNegative(z, -xu, -xl, -yu, -yl);
  } else if (yl >= 0) {
    z[0] = lowerMul(xl, yu);
    z[1] = upperMul(xu, yu);
  } else if (yu <= 0) {
    z[0] = lowerMul(xu, yl);
    z[1] = upperMul(xl, yl);
  } else {
    // When both factors straddle 0, either mixed pair may give the minimum and either like-signed
    // pair the maximum. For x in [-2, 3] and y in [-4, 5] these are min(-10, -12) = -12 and
    // max(15, 8) = 15.
    z[0] = std::fmin(lowerMul(xl, yu), lowerMul(xu, yl));
    z[1] = std::fmax(upperMul(xu, yu), upperMul(xl, yl));
  }
}

// The target t of t * d = z, for z > 0.
void quotientPositive(ZovManagerI* m, double* t, double dl, double du, double zl, double zu) {
  t[0] = -floatProductInf;
  t[1] = floatProductInf;
  // No factor times 0 gives a positive z.
  if (dl == 0 && du == 0) m->fail();
  // t must have the sign of d. For z in [4, 8] and d in [-4, -2], t lies in [8 / -2, 4 / -4] =
  // [-4, -1]. A zero bound of d leaves one side of t infinite, and a d that straddles 0 leaves
  // both.
  if (du <= 0) {
    t[1] = ZovFloatDivUp(zl, dl);
    if (du < 0) t[0] = ZovFloatDivDown(zu, du);
  } else if (dl >= 0) {
    t[0] = ZovFloatDivDown(zl, du);
    if (dl > 0) t[1] = ZovFloatDivUp(zu, dl);
  }
}

// The target t of t * d = z, for z containing 0.
void quotientZero(double* t, double dl, double du, double zl, double zu) {
  t[0] = -floatProductInf;
  t[1] = floatProductInf;
  // The d closest to 0 gives the widest t: z in [-4, 6] and d in [2, 3] give [-2, 3]. If d can be
  // 0, t stays unbounded, because t * 0 = 0 holds for every finite t.
  if (dl > 0) {
    t[0] = zl < 0 ? ZovFloatDivDown(zl, dl) : 0.0;
    t[1] = zu > 0 ? ZovFloatDivUp(zu, dl) : 0.0;
  } else if (du < 0) {
    t[0] = zu > 0 ? ZovFloatDivDown(zu, du) : 0.0;
    t[1] = zl < 0 ? ZovFloatDivUp(zl, du) : 0.0;
  }
}

// Narrows target so that target * [dl, du] meets [zl, zu].
void narrowFactor(ZovKSRFloatExpI* target, double dl, double du, double zl, double zu) {
  ZovManagerI* m = target->getManager();
  double t[2];
  ZovRoundingState bracket;
  if (zl > 0) {
    quotientPositive(m, t, dl, du, zl, zu);
  } else if (zu < 0) {
    // Negating both z and d keeps t the same and makes z positive.
    quotientPositive(m, t, -du, -dl, -zu, -zl);
  } else {
    quotientZero(t, dl, du, zl, zu);
  }
  bracket.restore();
  target->setRange(t[0], t[1]);
}

// Quotient bounds x / y for y > 0.
void quotientByPositive(double* z, double xl, double xu, double yl, double yu) {
  // A negative numerator is lowest over the smallest y, a positive one over the largest: x in [4,
  // 8] and y in [2, 4] give [4 / 4, 8 / 2] = [1, 4].
  z[0] = ZovFloatDivDown(xl, xl <= 0 ? yl : yu);
  z[1] = ZovFloatDivUp(xu, xu >= 0 ? yl : yu);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// x * y

void ZovKSRFloatMulI::computeBounds(double* out) {
  double xl = l_->getMin(), xu = l_->getMax(), yl = r_->getMin(), yu = r_->getMax();
  ZovRoundingState bracket;
  double z[2];
  productBounds(z, xl, xu, yl, yu);
  bracket.restore();
  out[0] = z[0];
  out[1] = z[1];
}

void ZovKSRFloatMulI::setRangeImpl(double zl, double zu) {
  double xl = l_->getMin(), xu = l_->getMax(), yl = r_->getMin(), yu = r_->getMax();
  // With one factor fixed at 0 the product is 0, so z must contain 0 and neither factor can be
  // narrowed.
  if ((xl == 0 && xu == 0) || (yl == 0 && yu == 0)) {
    if (zl > 0 || zu < 0) manager_->fail();
    l_->setRange(-floatProductInf, floatProductInf);
    r_->setRange(-floatProductInf, floatProductInf);
    return;
  }
  // Both calls use the bounds read at the start. If narrowing l_ tightens something, the second
  // call works from older, wider bounds, which are still valid.
  narrowFactor(l_, yl, yu, zl, zu);
  narrowFactor(r_, xl, xu, zl, zu);
}

ZovKSRFloatExpI* ZovKSRFloatMulI::getDerivative(ZovKSRFloatExpI* variable) {
  ZovKSRFloatExpI* dx = l_->derivative(variable);
  ZovKSRFloatExpI* dy = r_->derivative(variable);
  // This is the product rule, where a null derivative stands for a zero term and is left out; null
  // is returned when both are.
  if (dx && dy) return ZovKSRFloatPlus(ZovKSRMakeFloatMul(dx, r_), ZovKSRMakeFloatMul(dy, l_));
  if (dx) return ZovKSRMakeFloatMul(dx, r_);
  if (dy) return ZovKSRMakeFloatMul(dy, l_);
  return nullptr;
}

void ZovKSRFloatMulI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "(" << *l_ << " * " << *r_ << ")";
}

// ---------------------------------------------------------------------------------------------
// x / y

void ZovKSRFloatDivI::computeBounds(double* out) {
  double xl = l_->getMin(), xu = l_->getMax(), yl = r_->getMin(), yu = r_->getMax();
  ZovRoundingState bracket;
  double z[2] = {-floatProductInf, floatProductInf};
  if (yl > 0) {
    quotientByPositive(z, xl, xu, yl, yu);
  } else if (yu < 0) {
    quotientByPositive(z, -xu, -xl, -yu, -yl);
  } else if (yl == 0 && yu == 0) {
    setEmpty();
  } else if (yl < 0 && yu == 0) {
    // y is negative here and may come as close to 0 as it likes, so only one side of z is bounded:
    // x in [6, 8] and y in [-2, 0] give z <= 6 / -2 = -3. If x contains 0, neither side is.
    if (xl > 0) z[1] = ZovFloatDivUp(xl, yl);
    if (xu < 0) z[0] = ZovFloatDivDown(xu, yl);
  } else if (yl == 0 && yu > 0) {
    if (xl > 0) z[0] = ZovFloatDivDown(xl, yu);
    if (xu < 0) z[1] = ZovFloatDivUp(xu, yu);
  }
  bracket.restore();
  out[0] = z[0];
  out[1] = z[1];
}

void ZovKSRFloatDivI::setRangeImpl(double zl, double zu) {
  double yl = r_->getMin(), yu = r_->getMax();
  if (yl == 0 && yu == 0) manager_->fail();
  double xl = l_->getMin(), xu = l_->getMax();
  // The divisor first: y = x / z.
  ZovRoundingState bracket;
  double y[2] = {-floatProductInf, floatProductInf};
  bool split = false;
  double f = 0, g = 0;
  if (zl > 0) {
    // Since z excludes 0, y = x / z is an ordinary quotient: x in [6, 12] and z in [2, 3] give y
    // in [2, 6].
    quotientByPositive(y, xl, xu, zl, zu);
  } else if (zu < 0) {
    quotientByPositive(y, -xu, -xl, -zu, -zl);
  } else if (xl > 0 || xu < 0) {
    if (zl < 0 && zu > 0) {
      // A z on both sides of 0 leaves y <= g or y >= f. For x in [6, 8] and z in [-2, 3], g is 6 /
      // -2 = -3 and f is 6 / 3 = 2.
      split = true;
      g = xl > 0 ? ZovFloatDivUp(xl, zl) : ZovFloatDivUp(xu, zu);
      f = xl > 0 ? ZovFloatDivDown(xl, zu) : ZovFloatDivDown(xu, zl);
    } else if (zl < 0) {
      if (xl > 0)
        y[1] = ZovFloatDivUp(xl, zl);
      else
        y[0] = ZovFloatDivDown(xu, zl);
    } else if (zu > 0) {
      if (xl > 0)
        y[0] = ZovFloatDivDown(xl, zu);
      else
        y[1] = ZovFloatDivUp(xu, zu);
    } else {
      // The quotient is fixed at 0 but the dividend cannot be 0.
      bracket.restore();
      manager_->fail();
    }
  }
  bracket.restore();
  if (split) {
    // y cannot reach the positive branch if f is above its maximum, so g becomes its upper bound;
    // the second test does the same for the negative branch. If both hold, the range is inverted.
    if (f > r_->getMax()) y[1] = g;
    if (g < r_->getMin()) y[0] = f;
  }
  r_->setRange(y[0], y[1]);
  // Then the dividend: x = z * y, with the divisor's bounds as read first.
  double x[2];
  productBounds(x, zl, zu, yl, yu);
  bracket.restore();
  l_->setRange(x[0], x[1]);
}

void ZovKSRFloatDivI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "(" << *l_ << " / " << *r_ << ")";
}

// ---------------------------------------------------------------------------------------------
// k / x

void ZovKSRCstFloatDivI::computeBounds(double* out) {
  double xl = x_->getMin(), xu = x_->getMax(), k = c_;
  ZovRoundingState bracket;
  double z[2] = {-floatProductInf, floatProductInf};
  if (xl > 0 || xu < 0) {
    // k / x falls as x grows when k > 0 and rises when k < 0, on either side of 0. So x in [2, 3]
    // gives [2, 3] for k = 6 and [-3, -2] for k = -6.
    if (k > 0) {
      z[0] = ZovFloatDivDown(k, xu);
      z[1] = ZovFloatDivUp(k, xl);
    } else if (k < 0) {
      z[0] = ZovFloatDivDown(k, xl);
      z[1] = ZovFloatDivUp(k, xu);
    } else {
      z[0] = z[1] = 0;
    }
  } else if (xl == 0 && xu == 0) {
    setEmpty();
  } else if (k != 0 && xu == 0) {
    if (k > 0)
      z[1] = ZovFloatDivUp(k, xl);
    else
      z[0] = ZovFloatDivDown(k, xl);
  } else if (k != 0 && xl == 0) {
    if (k > 0)
      z[0] = ZovFloatDivDown(k, xu);
    else
      z[1] = ZovFloatDivUp(k, xu);
  }
  bracket.restore();
  out[0] = z[0];
  out[1] = z[1];
}

void ZovKSRCstFloatDivI::setRangeImpl(double zl, double zu) {
  double k = c_;
  if (zl == 0 && zu == 0) {
    // 0 / x is 0 wherever it is defined: nothing to narrow.
    if (k == 0) return;
    // A nonzero k divided by a finite x is never 0.
    manager_->fail();
  }
  if (k == 0) {
    if (zl > 0 || zu < 0) manager_->fail();
    return;
  }
  ZovRoundingState bracket;
  double x[2] = {-floatProductInf, floatProductInf};
  double neg = 0, pos = 0;
  bool split = false;
  if (zl > 0 || zu < 0) {
    x[0] = ZovFloatDivDown(k, k > 0 ? zu : zl);
    x[1] = ZovFloatDivUp(k, k > 0 ? zl : zu);
  } else if (zl < 0 && zu > 0) {
    split = true;
    // The solutions are x <= neg or x >= pos: k = 6 and z in [-2, 3] give neg = -3 and pos = 2.
    neg = ZovFloatDivUp(k, k > 0 ? zl : zu);
    pos = ZovFloatDivDown(k, k > 0 ? zu : zl);
  } else if (zl < 0) {
    if (k > 0)
      x[1] = ZovFloatDivUp(k, zl);
    else
      x[0] = ZovFloatDivDown(k, zl);
  } else {
    if (k > 0)
      x[0] = ZovFloatDivDown(k, zu);
    else
      x[1] = ZovFloatDivUp(k, zu);
  }
  bracket.restore();
  if (!split) {
    x_->setRange(x[0], x[1]);
    return;
  }
  // With pos = 2 and x in [-10, 1], only x <= -3 remains. If both branches are within reach, x is
  // left alone.
  if (pos > x_->getMax()) x_->setRange(-floatProductInf, neg);
  if (x_->getMin() > neg) x_->setRange(pos, floatProductInf);
}

void ZovKSRCstFloatDivI::display(std::ostream& os) const {
  if (ZovDisplayNamed(this, os)) return;
  os << "(" << c_ << " / " << *x_ << ")";
}

// ---------------------------------------------------------------------------------------------
// Makers and operators

ZovKSRFloatExpI* ZovKSRMakeFloatMul(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return ZovSharedBinaryFloatExpr<ZovKSRFloatMulI>(x, y);
}

ZovKSRFloatExpI* ZovKSRMakeFloatDiv(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  return ZovSharedBinaryFloatExpr<ZovKSRFloatDivI>(x, y);
}

ZovKSRFloatExpI* ZovKSRMakeCstFloatDiv(double k, ZovKSRFloatExpI* x) {
  return ZovSharedUnaryFloatExpr<ZovKSRCstFloatDivI>(x, k);
}

namespace {
// Fixed: min = max (a NaN bound is not fixed).
bool isFixedExactly(ZovKSRFloatExpI* e) { return e->getMin() == e->getMax(); }
}  // namespace

ZovKSRFloatExpI* ZovKSRFloatTimes(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  // The square knows both factors are equal: for x in [-2, 3] a general product would give [-6,
  // 9], though no square is negative.
  if (x == y) return ZovKSRFloatSquare(x);
  if (ZovIsFloatZero(x)) return x;
  if (ZovIsFloatZero(y)) return y;
  bool xFixed = isFixedExactly(x), yFixed = isFixedExactly(y);
  if (!xFixed && !yFixed) return ZovKSRMakeFloatMul(x, y);
  // A fixed factor becomes the coefficient of a scaling. When both are fixed, x is the
  // coefficient.
  if (!xFixed) return ZovKSRFloatScale(y->getMin(), x);
  return ZovKSRFloatScale(x->getMin(), y);
}

ZovKSRFloatExpI* ZovKSRFloatConstDivide(double k, ZovKSRFloatExpI* x) {
  // 0 / x folds to 0 only if x cannot be 0; otherwise the node is kept, as it becomes empty when x
  // is fixed at 0.
  if (k == 0 && !x->isInDomain(0)) return ZovKSRFloatVar(x->getManager(), 0, 0);
  return ZovKSRMakeCstFloatDiv(k, x);
}

ZovKSRFloatExpI* ZovKSRFloatDivide(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  if (x == y) return ZovKSRFloatVar(x->getManager(), 1, 1);
  if (!isFixedExactly(y)) {
    if (!isFixedExactly(x)) return ZovKSRMakeFloatDiv(x, y);
    return ZovKSRFloatConstDivide(x->getMin(), y);
  }
  return ZovKSRFloatDivByCst(x, y->getMin());
}

/*
 * Finds how far a piece, a segment or ray of a union, reaches inside a box, and defines the pieces
 * themselves. The box queries use a piece's end values and its point evaluations, the lowest or
 * highest x at a given y and the reverse, which each kind of piece computes with outward rounding.
 * A lowest value of +infinity, or a highest of -infinity, reports that the piece misses the box.
 * The first and last segments are slope segments with one end at infinity, so they share the
 * evaluations made from the finite anchor.
 */
#include "zovp/constraints/float/convex_set.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/constraints/float/float_linear.h"

namespace {
constexpr double convexSetInf = std::numeric_limits<double>::infinity();

double min4(double a, double b, double c, double d) { return std::min(std::min(a, b), std::min(c, d)); }
double max4(double a, double b, double c, double d) { return std::max(std::max(a, b), std::max(c, d)); }
}  // namespace

ZovKSRConvexSetI::~ZovKSRConvexSetI() = default;

void ZovKSRConvexSetI::displayEnd(std::ostream& os) const {
  os << (isExcluded() ? "[EXCLUDED]" : " ") << ", index = " << index << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Extremes inside a box

double ZovKSRConvexSetI::getLowestXIn(const Box& b) const {
  // l is the ordinate at the left end. Which side of [yMin, yMax] it lies on tells which
  // horizontal edge the piece crosses on its way into the box.
  double m = getMinX(), l = getLeftY();
  // The box's left edge does not cut the piece, so the answer is the left end itself or the
  // crossing of the nearer horizontal edge.
  if (b.xMin <= m) {
    if (b.yMin > l) return getLowestX(b.yMin);
    if (l <= b.yMax) return m;
    return getLowestX(b.yMax);
  }
  // Here the box starts right of the left end. For (0,0)-(10,10) and y in [4,6], xMin = 2 gives 4,
  // the crossing of y = 4, but at xMin = 7 the piece is already above 6 and the answer is
  // +infinity. The result is not clipped: it can be below xMin, and callers must allow for that.
  if (b.yMin > l) return b.yMax < getLowestY(b.xMin) ? convexSetInf : getLowestX(b.yMin);
  if (l <= b.yMax) return m;
  if (b.yMin > getHighestY(b.xMin)) return convexSetInf;
  return getLowestX(b.yMax);
}

// Same cases as for the lowest x, read from the right end and the box's right edge; -infinity
// stands for no point.
double ZovKSRConvexSetI::getHighestXIn(const Box& b) const {
  double m = getMaxX(), r = getRightY();
  if (b.xMax >= m) {
    if (b.yMin > r) return getHighestX(b.yMin);
    if (r <= b.yMax) return m;
    return getHighestX(b.yMax);
  }
  if (b.yMin > r) return b.yMax < getLowestY(b.xMax) ? -convexSetInf : getHighestX(b.yMin);
  if (r <= b.yMax) return m;
  if (b.yMin > getHighestY(b.xMax)) return -convexSetInf;
  return getHighestX(b.yMax);
}

namespace {
// The integers between the extremes of a piece's abscissa in a box, [c, d], empty when c > d.
struct ConvexSetIntegerRange {
  double c, d;
};
// Clips to the box before rounding inward, since the extremes may lie outside it. A pre-image
// [2.3, 2.8] becomes c = 3, d = 2, which is empty although the piece does have real points there.
ConvexSetIntegerRange integerXRange(const ZovKSRConvexSetI& p, const ZovKSRConvexSetI::Box& b) {
  return {std::ceil(std::max(p.getLowestXIn(b), b.xMin)), std::floor(std::min(p.getHighestXIn(b), b.xMax))};
}
}  // namespace

double ZovKSRConvexSetI::getLowestIntegerXIn(const Box& b) const {
  const ConvexSetIntegerRange r = integerXRange(*this, b);
  return r.c <= r.d ? r.c : convexSetInf;
}

double ZovKSRConvexSetI::getHighestIntegerXIn(const Box& b) const {
  const ConvexSetIntegerRange r = integerXRange(*this, b);
  return r.c <= r.d ? r.d : -convexSetInf;
}

// The x query with the axes exchanged: p is where the maximum is reached, and its place relative
// to [xMin, xMax] selects the vertical edge to evaluate at.
double ZovKSRConvexSetI::getHighestYIn(const Box& b) const {
  double m = getMaxY(), p = getXOfMaxY();
  if (b.yMax >= m) {
    if (b.xMin > p) return getHighestY(b.xMin);
    if (p <= b.xMax) return m;
    return getHighestY(b.xMax);
  }
  // The maximum lies left of the box, so the piece comes down through it. If it reaches yMax only
  // beyond xMax, it is above the box over its whole width.
  if (b.xMin > p) return b.xMax < getLowestX(b.yMax) ? -convexSetInf : getHighestY(b.xMin);
  if (p <= b.xMax) return m;
  // The maximum lies right of the box, so the piece climbs; having passed yMax before xMin, it has
  // no point inside.
  if (b.xMin > getHighestX(b.yMax)) return -convexSetInf;
  return getHighestY(b.xMax);
}

double ZovKSRConvexSetI::getLowestYIn(const Box& b) const {
  double m = getMinY(), p = getXOfMinY();
  if (b.yMin <= m) {
    if (b.xMin > p) return getLowestY(b.xMin);
    if (p <= b.xMax) return m;
    return getLowestY(b.xMax);
  }
  if (b.xMin > p) return b.xMax < getLowestX(b.yMin) ? convexSetInf : getLowestY(b.xMin);
  if (p <= b.xMax) return m;
  if (b.xMin > getHighestX(b.yMin)) return convexSetInf;
  return getLowestY(b.xMax);
}

// ---------------------------------------------------------------------------------------------
// Two-point segment: its slope is an interval; evaluations take the extreme over the interval and
// over the rounding of the difference, which encloses the exact segment whatever its direction.

ZovKSRPointSegmentI::ZovKSRPointSegmentI(double x1, double y1, double x2, double y2)
    : x1_(x1), y1_(y1), x2_(x2), y2_(y2), slopeLo_(0), slopeHi_(0) {
  // A vertical segment keeps both slopes at 0, as the quotient would divide by zero.
  if (x2 == x1) return;
  ZovRoundingState saved;
  double dyLo = ZovFloatSubDown(y2, y1), dyHi = ZovFloatSubUp(y2, y1);
  double dxLo = ZovFloatSubDown(x2, x1), dxHi = ZovFloatSubUp(x2, x1);
  // With x2 > x1 the smallest quotient has dyLo on top, but its sign decides the divisor: a
  // negative dyLo needs the smaller dx, a positive one the larger. Hence both are tried.
  slopeLo_ = std::min(ZovFloatDivDown(dyLo, dxLo), ZovFloatDivDown(dyLo, dxHi));
  slopeHi_ = std::max(ZovFloatDivUp(dyHi, dxLo), ZovFloatDivUp(dyHi, dxHi));
  saved.restore();
  // A flat segment's difference rounded downward is -0: keep the slope an unsigned 0.
  if (slopeLo_ == 0) slopeLo_ = 0;
  // -0 == 0 holds, so this assignment does replace -0 by +0, which would otherwise be printed as
  // "-0".
  if (slopeHi_ == 0) slopeHi_ = 0;
}

double ZovKSRPointSegmentI::getMinY() const { return std::min(y1_, y2_); }
double ZovKSRPointSegmentI::getMaxY() const { return std::max(y1_, y2_); }

// Solves x = x1 + (v - y1) / slope on the carrying line, so a v beyond the ends extrapolates:
// (0,0)-(4,2) gives 6 at v = 3. A segment that is not monotone has no single solution, and its
// lowest end is returned.
double ZovKSRPointSegmentI::getLowestX(double v) const {
  if (!isMonotone()) return std::min(x1_, x2_);
  ZovRoundingState saved;
  double dLo = ZovFloatSubDown(v, y1_), dHi = ZovFloatSubUp(v, y1_);
  // The signs of the difference and of the slope decide which pair of bounds gives the least
  // quotient, so the four are compared.
  double q = min4(ZovFloatDivDown(dLo, slopeLo_), ZovFloatDivDown(dLo, slopeHi_), ZovFloatDivDown(dHi, slopeLo_),
                  ZovFloatDivDown(dHi, slopeHi_));
  double r = ZovFloatAddDown(q, x1_);
  saved.restore();
  return r;
}

double ZovKSRPointSegmentI::getHighestX(double v) const {
  if (!isMonotone()) return std::max(x1_, x2_);
  ZovRoundingState saved;
  double dLo = ZovFloatSubDown(v, y1_), dHi = ZovFloatSubUp(v, y1_);
  double q = max4(ZovFloatDivUp(dLo, slopeLo_), ZovFloatDivUp(dLo, slopeHi_), ZovFloatDivUp(dHi, slopeLo_),
                  ZovFloatDivUp(dHi, slopeHi_));
  double r = ZovFloatAddUp(q, x1_);
  saved.restore();
  return r;
}

// Multiplies where the x evaluation divides; the four products cover either sign of v - x1 and of
// the slope.
double ZovKSRPointSegmentI::getLowestY(double v) const {
  if (!isMonotone()) return std::min(y1_, y2_);
  ZovRoundingState saved;
  double dLo = ZovFloatSubDown(v, x1_), dHi = ZovFloatSubUp(v, x1_);
  double p = min4(ZovFloatMulDown(dLo, slopeLo_), ZovFloatMulDown(dLo, slopeHi_), ZovFloatMulDown(dHi, slopeLo_),
                  ZovFloatMulDown(dHi, slopeHi_));
  double r = ZovFloatAddDown(p, y1_);
  saved.restore();
  return r;
}

double ZovKSRPointSegmentI::getHighestY(double v) const {
  if (!isMonotone()) return std::max(y1_, y2_);
  ZovRoundingState saved;
  double dLo = ZovFloatSubDown(v, x1_), dHi = ZovFloatSubUp(v, x1_);
  double p = max4(ZovFloatMulUp(dLo, slopeLo_), ZovFloatMulUp(dLo, slopeHi_), ZovFloatMulUp(dHi, slopeLo_),
                  ZovFloatMulUp(dHi, slopeHi_));
  double r = ZovFloatAddUp(p, y1_);
  saved.restore();
  return r;
}

void ZovKSRPointSegmentI::display(std::ostream& os) const {
  os << "ZovKSRConvexSetI, (" << x1_ << "," << y1_ << ") - (" << x2_ << "," << y2_ << ") / [" << slopeLo_ << ","
     << slopeHi_ << " ";
  displayEnd(os);
}

// ---------------------------------------------------------------------------------------------
// Slope segments and rays: evaluated from the anchor (a, [lo, hi]) with the slope s.

ZovKSRSlopeSegmentI::ZovKSRSlopeSegmentI(double xMin, double yMinLo, double yMinHi, double xMax, double yMaxLo,
                                         double yMaxHi, double slope)
    : xMin_(xMin), yMinLo_(yMinLo), yMinHi_(yMinHi), xMax_(xMax), yMaxLo_(yMaxLo), yMaxHi_(yMaxHi), slope_(slope) {}

// The anchor has to be a finite end: for a ray, measuring from the infinite one would make v - a
// infinite and lose the value.
void ZovKSRSlopeSegmentI::anchor(double& a, double& lo, double& hi) const {
  if (anchoredRight()) {
    a = xMax_;
    lo = yMaxLo_;
    hi = yMaxHi_;
  } else {
    a = xMin_;
    lo = yMinLo_;
    hi = yMinHi_;
  }
}

// Takes the outer bound of each end's interval: ends [1,2] and [0.5,3] give a minimum of 0.5 and,
// below, a maximum of 3.
double ZovKSRSlopeSegmentI::getMinY() const { return std::min(yMinLo_, yMaxLo_); }
double ZovKSRSlopeSegmentI::getMaxY() const { return std::max(yMinHi_, yMaxHi_); }

// x = a + (v - y) / s for y in [lo, hi]. Dividing by a negative slope reverses the direction in
// which the difference must be rounded.
double ZovKSRSlopeSegmentI::getLowestX(double v) const {
  double a, lo, hi;
  anchor(a, lo, hi);
  double s = slope_;
  // A flat piece has no x to solve for, and the division by 0 would give an infinity or NaN.
  if (s == 0) return a;
  ZovRoundingState saved;
  // The sign of s also picks the anchor bound. With a = 0, [lo, hi] = [1, 2], s = -2 and v = 5, lo
  // gives 4 / -2 = -2, while hi would give only -1.5.
  double d = s > 0 ? ZovFloatSubDown(v, hi) : ZovFloatSubUp(v, lo);
  double r = ZovFloatAddDown(ZovFloatDivDown(d, s), a);
  saved.restore();
  return r;
}

double ZovKSRSlopeSegmentI::getHighestX(double v) const {
  double a, lo, hi;
  anchor(a, lo, hi);
  double s = slope_;
  if (s == 0) return a;
  ZovRoundingState saved;
  double d = s > 0 ? ZovFloatSubUp(v, lo) : ZovFloatSubDown(v, hi);
  double r = ZovFloatAddUp(ZovFloatDivUp(d, s), a);
  saved.restore();
  return r;
}

double ZovKSRSlopeSegmentI::getLowestY(double v) const {
  double a, lo, hi;
  anchor(a, lo, hi);
  double s = slope_;
  if (s == 0) return lo;
  ZovRoundingState saved;
  // For a negative slope the product is lowest when v - a is largest, so the difference rounds up.
  // With a = 0, lo = 1, s = -2 and v = 3 the result is 1 - 6 = -5.
  double d = s > 0 ? ZovFloatSubDown(v, a) : ZovFloatSubUp(v, a);
  double r = ZovFloatAddDown(ZovFloatMulDown(d, s), lo);
  saved.restore();
  return r;
}

double ZovKSRSlopeSegmentI::getHighestY(double v) const {
  double a, lo, hi;
  anchor(a, lo, hi);
  double s = slope_;
  if (s == 0) return hi;
  ZovRoundingState saved;
  double d = s > 0 ? ZovFloatSubUp(v, a) : ZovFloatSubDown(v, a);
  double r = ZovFloatAddUp(ZovFloatMulUp(d, s), hi);
  saved.restore();
  return r;
}

void ZovKSRSlopeSegmentI::display(std::ostream& os) const {
  os << "ZovKSRConvexSetI, (" << xMin_ << ", [" << yMinLo_ << "," << yMinHi_ << "]"
     << ") - (" << xMax_ << ", [" << yMaxLo_ << "," << yMaxHi_ << "]) / " << slope_ << " ";
  displayEnd(os);
}

namespace {
// The value at the infinite end of a ray: the sign of the slope, or the anchor's interval when flat.
double farEnd(double s, double anchorValue, double sign) {
  // Flat is a case of its own because 0 times infinity is NaN. With s = -2 the left end (sign =
  // -1) is +infinity, as a descending line comes from above.
  return s == 0 ? anchorValue : (s > 0 ? sign : -sign) * convexSetInf;
}
}  // namespace

// The infinite end takes the place of the left end, and x0 with [lo, hi] becomes the right one.
ZovKSRFirstSegmentI::ZovKSRFirstSegmentI(double x0, double lo, double hi, double s)
    : ZovKSRSlopeSegmentI(-convexSetInf, farEnd(s, lo, -1), farEnd(s, hi, -1), x0, lo, hi, s) {}

ZovKSRLastSegmentI::ZovKSRLastSegmentI(double x0, double lo, double hi, double s)
    : ZovKSRSlopeSegmentI(x0, lo, hi, convexSetInf, farEnd(s, lo, 1), farEnd(s, hi, 1), s) {}

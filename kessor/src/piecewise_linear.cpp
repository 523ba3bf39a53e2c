/*
 * Builds a piecewise linear function of x as a new expression tied to x by a union of convex
 * pieces. Two entry points, one taking breakpoints with values and the other taking breakpoints
 * with slopes and an anchor point, check their arrays, make a first unbounded piece, the bounded
 * pieces and a last unbounded piece, and hand them to one shared routine that numbers them and
 * adds the union constraint. Each piece answers which x or y it can reach inside a box. Those
 * answers go through directed-rounding helpers, which save the rounding state first and restore it
 * before returning.
 */
#include "zovp/piecewise_linear.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/float_linear.h"
#include "zovp/manager.h"

namespace {
constexpr double Inf = std::numeric_limits<double>::infinity();

double clampTo(double v, double lo, double hi) { return std::fmax(lo, std::fmin(hi, v)); }

// Quotient and product bounds over the corners of [d1, d2] x [s1, s2] (s without 0 for quotients).
double quotientDown(double d1, double d2, double s1, double s2) {
  // All four corners are needed because the signs of both the distance and the slope are free:
  // with d in [-1, 2] and s in [1, 2] the minimum is -1/1, but with s in [-2, -1] it is 2/-1.
  return std::fmin(std::fmin(ZovFloatDivDown(d1, s1), ZovFloatDivDown(d1, s2)),
                   std::fmin(ZovFloatDivDown(d2, s1), ZovFloatDivDown(d2, s2)));
}
double quotientUp(double d1, double d2, double s1, double s2) {
  return std::fmax(std::fmax(ZovFloatDivUp(d1, s1), ZovFloatDivUp(d1, s2)),
                   std::fmax(ZovFloatDivUp(d2, s1), ZovFloatDivUp(d2, s2)));
}
// Zero times anything counts as 0 here. IEEE arithmetic gives NaN for 0 times infinity, and the
// unbounded distances that infinite bounds produce would otherwise put NaN into the corners.
double mulZ(double a, double b, bool up) {
  if (a == 0 || b == 0) return 0;
  return up ? ZovFloatMulUp(a, b) : ZovFloatMulDown(a, b);
}
double productDown(double d1, double d2, double s1, double s2) {
  return std::fmin(std::fmin(mulZ(d1, s1, false), mulZ(d1, s2, false)),
                   std::fmin(mulZ(d2, s1, false), mulZ(d2, s2, false)));
}
double productUp(double d1, double d2, double s1, double s2) {
  return std::fmax(std::fmax(mulZ(d1, s1, true), mulZ(d1, s2, true)),
                   std::fmax(mulZ(d2, s1, true), mulZ(d2, s2, true)));
}

// The abscissa where the line through (a, y) with slope s in [s1, s2] and y in [lo, hi] reaches
// v (the lowest when Up is false), or the value at the abscissa v; every end rounded outward.
double lineX(double v, double a, double lo, double hi, double s1, double s2, bool up) {
  ZovRoundingState st;
  double d1 = ZovFloatSubDown(v, hi), d2 = ZovFloatSubUp(v, lo);
  double r = up ? ZovFloatAddUp(quotientUp(d1, d2, s1, s2), a) : ZovFloatAddDown(quotientDown(d1, d2, s1, s2), a);
  st.restore();
  return r;
}
// Solves y' = y + (v - a) * s. The distance is enclosed by its two roundings, then the upper end
// starts from hi and the lower end from lo. With v = 5, a = 2, y = 3 and s = 2 both ends give 9.
double lineY(double v, double a, double lo, double hi, double s1, double s2, bool up) {
  ZovRoundingState st;
  double d1 = ZovFloatSubDown(v, a), d2 = ZovFloatSubUp(v, a);
  double r = up ? ZovFloatAddUp(productUp(d1, d2, s1, s2), hi) : ZovFloatAddDown(productDown(d1, d2, s1, s2), lo);
  st.restore();
  return r;
}
}  // namespace

ZovKSRConvexSetI::~ZovKSRConvexSetI() = default;

void ZovKSRConvexSetI::displayTail(std::ostream& os) const {
  os << (isExcluded() ? "[EXCLUDED]" : " ") << ", index = " << index_ << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Extremes inside a box

double ZovKSRConvexSetI::getLowestXIn(const ZovPwlBox& b) const {
  double m = getMinX(), l = getLeftY();
  if (b.xMin <= m) {
    if (b.yMin > l) return getLowestX(b.yMin);
    if (l <= b.yMax) return m;
    return getLowestX(b.yMax);
  }
  // The box starts right of the piece's left end. A rising piece that is already above yMax at
  // xMin can only go further away, hence Inf; the test against getHighestY below is the same for a
  // falling piece.
  if (b.yMin > l) return b.yMax < getLowestY(b.xMin) ? Inf : getLowestX(b.yMin);
  if (l <= b.yMax) return m;
  if (b.yMin > getHighestY(b.xMin)) return Inf;
  return getLowestX(b.yMax);
}

// Mirror of getLowestXIn, reasoned from the right end, with -Inf when no common point is found.
// Here too the result may lie beyond b.xMax.
double ZovKSRConvexSetI::getHighestXIn(const ZovPwlBox& b) const {
  double m = getMaxX(), r = getRightY();
  if (b.xMax >= m) {
    if (b.yMin > r) return getHighestX(b.yMin);
    if (r <= b.yMax) return m;
    return getHighestX(b.yMax);
  }
  if (b.yMin > r) return b.yMax < getLowestY(b.xMax) ? -Inf : getHighestX(b.yMin);
  if (r <= b.yMax) return m;
  if (b.yMin > getHighestY(b.xMax)) return -Inf;
  return getHighestX(b.yMax);
}

// The same scheme with the axes exchanged: p is the abscissa of the maximum, so a box right of p
// is best served at xMin and a box left of p at xMax. When the top of the box cuts the piece, the
// x range in which the piece stays at or below yMax decides whether anything is left, and -Inf
// says nothing is. The result may exceed b.yMax.
double ZovKSRConvexSetI::getHighestYIn(const ZovPwlBox& b) const {
  double m = getMaxY(), p = getXOfMaxY();
  if (b.yMax >= m) {
    if (b.xMin > p) return getHighestY(b.xMin);
    if (p <= b.xMax) return m;
    return getHighestY(b.xMax);
  }
  if (b.xMin > p) return b.xMax < getLowestX(b.yMax) ? -Inf : getHighestY(b.xMin);
  if (p <= b.xMax) return m;
  if (b.xMin > getHighestX(b.yMax)) return -Inf;
  return getHighestY(b.xMax);
}

// Counterpart of getHighestYIn for the minimum, with Inf as the empty answer.
double ZovKSRConvexSetI::getLowestYIn(const ZovPwlBox& b) const {
  double m = getMinY(), p = getXOfMinY();
  if (b.yMin <= m) {
    if (b.xMin > p) return getLowestY(b.xMin);
    if (p <= b.xMax) return m;
    return getLowestY(b.xMax);
  }
  if (b.xMin > p) return b.xMax < getLowestX(b.yMin) ? Inf : getLowestY(b.xMin);
  if (p <= b.xMax) return m;
  if (b.xMin > getHighestX(b.yMin)) return Inf;
  return getLowestY(b.xMax);
}

// ---------------------------------------------------------------------------------------------
// Two-point pieces

ZovKSRPointSegmentI::ZovKSRPointSegmentI(double x1, double y1, double x2, double y2)
    : x1_(x1), y1_(y1), x2_(x2), y2_(y2), slopeLo_(0), slopeHi_(0) {
  // A vertical piece keeps both slopes at 0. This avoids a division by zero and makes the four
  // queries below answer with the end coordinates.
  if (x2 == x1) return;
  ZovRoundingState st;
  double dy = ZovFloatSubDown(y2, y1), dx = ZovFloatSubDown(x2, x1);
  slopeLo_ = ZovFloatDivDown(dy, dx);
  slopeHi_ = ZovFloatDivUp(dy, dx);
  st.restore();
}

double ZovKSRPointSegmentI::getMinY() const { return std::fmin(y1_, y2_); }
double ZovKSRPointSegmentI::getMaxY() const { return std::fmax(y1_, y2_); }

// A slope interval that holds 0 answers with the piece's own box; otherwise both slope bounds
// are tried at both roundings of the distance, which encloses the piece whatever its direction.
double ZovKSRPointSegmentI::getLowestX(double v) const {
  if (slopeLo_ <= 0 && slopeHi_ >= 0) return std::fmin(x1_, x2_);
  // The clamp keeps the answer on the piece when v lies outside its y range. The y queries below
  // have no such clamp, so they extend the line for v outside [x1_, x2_].
  return clampTo(lineX(v, x1_, y1_, y1_, slopeLo_, slopeHi_, false), x1_, x2_);
}
double ZovKSRPointSegmentI::getHighestX(double v) const {
  if (slopeLo_ <= 0 && slopeHi_ >= 0) return std::fmax(x1_, x2_);
  return clampTo(lineX(v, x1_, y1_, y1_, slopeLo_, slopeHi_, true), x1_, x2_);
}
double ZovKSRPointSegmentI::getLowestY(double v) const {
  if (slopeLo_ <= 0 && slopeHi_ >= 0) return std::fmin(y1_, y2_);
  return lineY(v, x1_, y1_, y1_, slopeLo_, slopeHi_, false);
}
double ZovKSRPointSegmentI::getHighestY(double v) const {
  if (slopeLo_ <= 0 && slopeHi_ >= 0) return std::fmax(y1_, y2_);
  return lineY(v, x1_, y1_, y1_, slopeLo_, slopeHi_, true);
}

void ZovKSRPointSegmentI::display(std::ostream& os) const {
  os << "ZovKSRConvexSetI, (" << x1_ << "," << y1_ << ") - (" << x2_ << "," << y2_ << ") / [" << slopeLo_ << ","
     << slopeHi_ << " ";
  displayTail(os);
}

// ---------------------------------------------------------------------------------------------
// Slope pieces

ZovKSRSlopeSegmentI::ZovKSRSlopeSegmentI(double xMin, double yMinLo, double yMinHi, double xMax, double yMaxLo,
                                         double yMaxHi, double slope)
    : xMin_(xMin), yMinLo_(yMinLo), yMinHi_(yMinHi), xMax_(xMax), yMaxLo_(yMaxLo), yMaxHi_(yMaxHi), slope_(slope) {}

// The left end lies at -Inf, so its value is the limit of the line there: for s > 0 the line falls
// to -Inf going left, for s < 0 it rises to Inf, and for s = 0 it keeps [lo, hi].
ZovKSRFirstSegmentI::ZovKSRFirstSegmentI(double x0, double lo, double hi, double s)
    : ZovKSRSlopeSegmentI(-Inf,
                          s > 0   ? -Inf
                          : s < 0 ? Inf
                                  : lo,
                          s > 0   ? -Inf
                          : s < 0 ? Inf
                                  : hi,
                          x0, lo, hi, s) {}

// Same rule at the right end, with the signs reversed because x grows to Inf.
ZovKSRLastSegmentI::ZovKSRLastSegmentI(double x0, double lo, double hi, double s)
    : ZovKSRSlopeSegmentI(x0, lo, hi, Inf,
                          s > 0   ? Inf
                          : s < 0 ? -Inf
                                  : lo,
                          s > 0   ? Inf
                          : s < 0 ? -Inf
                                  : hi,
                          s) {}

// The lower bounds of both ends give the minimum and the upper bounds the maximum, so the width of
// the value intervals is included.
double ZovKSRSlopeSegmentI::getMinY() const { return std::fmin(yMinLo_, yMaxLo_); }
double ZovKSRSlopeSegmentI::getMaxY() const { return std::fmax(yMinHi_, yMaxHi_); }

double ZovKSRSlopeSegmentI::getLowestX(double v) const {
  // The line must be measured from a finite end: adding a finite quotient to an infinite abscissa
  // would only give that infinity back. The same choice is made in all four queries.
  bool right = anchoredRight();
  double a = right ? xMax_ : xMin_;
  // lineX divides by the slope, so a constant piece has to be answered before it.
  if (slope_ == 0) return a;
  return clampTo(lineX(v, a, right ? yMaxLo_ : yMinLo_, right ? yMaxHi_ : yMinHi_, slope_, slope_, false), xMin_,
                 xMax_);
}

double ZovKSRSlopeSegmentI::getHighestX(double v) const {
  bool right = anchoredRight();
  double a = right ? xMax_ : xMin_;
  if (slope_ == 0) return a;
  return clampTo(lineX(v, a, right ? yMaxLo_ : yMinLo_, right ? yMaxHi_ : yMinHi_, slope_, slope_, true), xMin_, xMax_);
}

double ZovKSRSlopeSegmentI::getLowestY(double v) const {
  bool right = anchoredRight();
  double lo = right ? yMaxLo_ : yMinLo_;
  if (slope_ == 0) return lo;
  return lineY(v, right ? xMax_ : xMin_, lo, right ? yMaxHi_ : yMinHi_, slope_, slope_, false);
}

double ZovKSRSlopeSegmentI::getHighestY(double v) const {
  bool right = anchoredRight();
  double hi = right ? yMaxHi_ : yMinHi_;
  if (slope_ == 0) return hi;
  return lineY(v, right ? xMax_ : xMin_, right ? yMaxLo_ : yMinLo_, hi, slope_, slope_, true);
}

void ZovKSRSlopeSegmentI::display(std::ostream& os) const {
  os << "ZovKSRConvexSetI, (" << xMin_ << ", [" << yMinLo_ << "," << yMinHi_ << "]"
     << ") - (" << xMax_ << ", [" << yMaxLo_ << "," << yMaxHi_ << "]) / " << slope_ << " ";
  displayTail(os);
}

// ---------------------------------------------------------------------------------------------
// The expression

ZovKSRSegmentedExpI::ZovKSRSegmentedExpI(ZovKSRFloatExpI* x, ZovDomainIntVarI* index)
    : ZovKSRFloatExpI(x->getManager(), -Inf, Inf), x_(x), index_(index), union_(nullptr) {}

void ZovKSRSegmentedExpI::display(std::ostream& os) const { os << "[" << min_ << "," << max_ << "]"; }

// Carries the value interval [lo, hi] at a along slope s to b, writing the lower end to out[0] and
// the upper end to out[1]. b may lie on either side of a: from a = 5 with value 9 and s = 2, b = 2
// gives 3. Trying both roundings of b - a keeps the result enclosed for either sign of s.
void ZovPwlAdvance(double a, double lo, double hi, double b, double s, double* out) {
  ZovRoundingState st;
  double d1 = ZovFloatSubDown(b, a), d2 = ZovFloatSubUp(b, a);
  out[0] = ZovFloatAddDown(lo, std::fmin(mulZ(d1, s, false), mulZ(d2, s, false)));
  out[1] = ZovFloatAddUp(hi, std::fmax(mulZ(d1, s, true), mulZ(d2, s, true)));
  st.restore();
}

// Moves both ends by the jump height h at an unchanged abscissa; a backward step passes the height
// negated.
void ZovPwlJump(double lo, double hi, double h, double* out) {
  ZovRoundingState st;
  out[0] = ZovFloatAddDown(lo, h);
  out[1] = ZovFloatAddUp(hi, h);
  st.restore();
}

namespace {
const char* const Origin = "ZovPiecewiseLinear";

// The expression over the pieces, its union added to the manager.
ZovKSRFloatExpI* segmented(ZovKSRFloatExpI* x, std::vector<ZovKSRConvexSetI*>& pieces, std::int64_t indexMax) {
  ZovManagerI* m = x->getManager();
  auto* index = m->make<ZovDomainIntVarI>(m, 0, indexMax);
  auto* y = m->make<ZovKSRSegmentedExpI>(x, index);
  y->installHandlerPublic();
  auto n = static_cast<std::int64_t>(pieces.size());
  // The pointers are copied into manager memory because the caller's vector dies when the caller
  // returns. Indices follow the order of the pieces from left to right, without gaps even where
  // equal breakpoints produced no piece.
  auto** stored = static_cast<ZovKSRConvexSetI**>(m->alloc(sizeof(ZovKSRConvexSetI*) * n));
  for (std::int64_t k = 0; k < n; ++k) {
    stored[k] = pieces[k];
    stored[k]->setIndex(k);
  }
  ZovKSRConstraintI* u = ZovKSRMakeConvexUnion(m, n, stored, x, y, index);
  y->setUnion(u);
  m->add(u);
  return y;
}

// Breakpoints in order, at most two equal in a row (errors 7 otherwise).
void checkOrder(ZovManagerI* m, const ZovKSRFloatArray& p) {
  std::int64_t n = p.getSize();
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    if (p[i] > p[i + 1]) m->getErrorReporter()->reportInt(7, Origin, "unordered element in array", i);
    if (i >= 1 && p[i + 1] == p[i] && p[i] == p[i - 1])
      m->getErrorReporter()->reportInt(7, Origin, "unordered element in array", i + 1);
  }
}
}  // namespace

ZovKSRFloatExpI* ZovKSRCoordinatePiecewiseLinear(ZovKSRFloatExpI* x, double firstSlope, ZovKSRFloatArray points,
                                                 ZovKSRFloatArray values, double lastSlope) {
  ZovManagerI* m = x->getManager();
  ZovKSRErrorReporter* reporter = m->getErrorReporter();
  if (std::isinf(firstSlope) || std::isinf(lastSlope)) reporter->reportInt(32, Origin, "Incompatible argument", 0);
  // An array without an implementation counts as empty. At least one breakpoint is required, since
  // points[0] and points[n - 1] anchor the unbounded pieces.
  std::int64_t n = points.getImpl() ? points.getSize() : 0;
  if (n == 0 || !values.getImpl() || values.getSize() != n) reporter->reportInt(5, Origin, "bad array size", n);
  checkOrder(m, points);
  std::vector<ZovKSRConvexSetI*> pieces;
  pieces.push_back(m->make<ZovKSRFirstSegmentI>(points[0], values[0], values[0], firstSlope));
  // Equal neighbours give no piece, which leaves a jump. Points 0, 1, 1, 2 with values 0, 1, 5, 6
  // give a piece ending at (1, 1) and one starting at (1, 5), so both values are possible at x =
  // 1.
  for (std::int64_t i = 0; i + 1 < n; ++i)
    if (points[i + 1] > points[i])
      pieces.push_back(m->make<ZovKSRPointSegmentI>(points[i], values[i], points[i + 1], values[i + 1]));
  pieces.push_back(m->make<ZovKSRLastSegmentI>(points[n - 1], values[n - 1], values[n - 1], lastSlope));
  return segmented(x, pieces, n + 1);
}

// s[k] is the slope just left of b[k] and s[n] the slope after the last breakpoint, hence n + 1
// entries. Where b[k - 1] == b[k], s[k] is the height of the jump instead. The function passes
// through (x0, y0).
ZovKSRFloatExpI* ZovKSRSlopePiecewiseLinear(ZovKSRFloatExpI* x, ZovKSRFloatArray b, ZovKSRFloatArray s, double x0,
                                            double y0) {
  ZovManagerI* m = x->getManager();
  ZovKSRErrorReporter* reporter = m->getErrorReporter();
  if (std::isinf(x0) || std::isinf(y0)) reporter->reportInt(32, Origin, "Incompatible argument", 0);
  std::int64_t n = b.getImpl() ? b.getSize() : 0;
  if (!s.getImpl() || s.getSize() != n + 1) reporter->reportInt(5, Origin, "bad array size", n);
  // Without breakpoints the function is the single line s[0] * (x - x0) + y0, and no union is
  // needed.
  if (n == 0) return ZovKSRFloatPlus(ZovKSRFloatScale(s[0], ZovKSRFloatPlus(x, -x0)), y0);
  checkOrder(m, b);
  for (std::int64_t k = 0; k <= n; ++k)
    if (std::isinf(s[k])) reporter->reportInt(32, Origin, "Incompatible argument", k);
  // Value intervals at the breakpoints, forward and backward from the anchor.
  std::vector<double> lo(n), hi(n);
  // Afterwards b[i - 1] <= x0 < b[i], so the anchor never splits a pair of equal breakpoints. If
  // x0 is itself a jump, y0 is the value on its right side.
  std::int64_t i = 0;
  while (i < n && !(b[i] > x0)) ++i;
  double out[2];
  // With b = {0, 2, 2}, s = {1, 3, 4, -1}, x0 = 0 and y0 = 5, i is 1: b[1] gets 5 + 2 * 3 = 11,
  // and b[2] gets the jump to 15.
  for (std::int64_t k = i; k < n; ++k) {
    if (k > i && b[k - 1] == b[k])
      ZovPwlJump(lo[k - 1], hi[k - 1], s[k], out);
    else if (k > i)
      ZovPwlAdvance(b[k - 1], lo[k - 1], hi[k - 1], b[k], s[k], out);
    else
      ZovPwlAdvance(x0, y0, y0, b[k], s[k], out);
    lo[k] = out[0];
    hi[k] = out[1];
  }
  // Going left, the segment between b[k] and b[k + 1] has slope s[k + 1], and a jump is undone by
  // subtracting its height. In the example above b[0] gets 5.
  for (std::int64_t k = i - 1; k >= 0; --k) {
    if (k < i - 1 && b[k] == b[k + 1])
      ZovPwlJump(lo[k + 1], hi[k + 1], -s[k + 1], out);
    else if (k < i - 1)
      ZovPwlAdvance(b[k + 1], lo[k + 1], hi[k + 1], b[k], s[k + 1], out);
    else
      ZovPwlAdvance(x0, y0, y0, b[k], s[k + 1], out);
    lo[k] = out[0];
    hi[k] = out[1];
  }
  std::vector<ZovKSRConvexSetI*> pieces;
  pieces.push_back(m->make<ZovKSRFirstSegmentI>(b[0], lo[0], hi[0], s[0]));
  for (std::int64_t k = 0; k + 1 < n; ++k)
    if (b[k + 1] > b[k])
      pieces.push_back(m->make<ZovKSRSlopeSegmentI>(b[k], lo[k], hi[k], b[k + 1], lo[k + 1], hi[k + 1], s[k + 1]));
  pieces.push_back(m->make<ZovKSRLastSegmentI>(b[n - 1], lo[n - 1], hi[n - 1], s[n]));
  return segmented(x, pieces, n + 1);
}

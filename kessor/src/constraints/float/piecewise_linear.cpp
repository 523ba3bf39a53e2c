/*
 * Builds piecewise linear functions of a float expression, given either by points with values or
 * by breakpoints with slopes and one anchor point. Both forms become a list of pieces: a first
 * ray, segments between distinct breakpoints and a last ray. A union constraint over the pieces
 * then links the argument, the result expression and an index variable. Values computed from
 * slopes are carried as intervals rounded outwards.
 */
#include "zovp/constraints/float/piecewise_linear.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/constraints/float/float_linear.h"
#include "zovp/kernel/manager.h"

namespace {
constexpr double piecewiseLinearInf = std::numeric_limits<double>::infinity();

// A zero factor gives 0 even against an infinite one, where the plain product would be NaN.
double mulZ(double a, double b, bool up) {
  if (a == 0 || b == 0) return 0;
  return up ? ZovFloatMulUp(a, b) : ZovFloatMulDown(a, b);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The expression

ZovKSRSegmentedExpI::ZovKSRSegmentedExpI(ZovKSRFloatExpI* x, ZovDomainIntVarI* index)
    : ZovKSRFloatExpI(x->getManager(), -piecewiseLinearInf, piecewiseLinearInf),
      x_(x),
      index_(index),
      union_(nullptr) {}

void ZovKSRSegmentedExpI::display(std::ostream& os) const { os << "[" << min_ << "," << max_ << "]"; }

// Carries the value interval at a along slope s to b, which may lie on either side of a. The
// distance is itself rounded both ways, and the sign of s decides which version gives the smaller
// product, so both are tried. From the value 2 at a = 1, slope 3 leads to 2 + 3 * 3 = 11 at b = 4.
void ZovPwlAdvance(double a, double lo, double hi, double b, double s, double* out) {
  ZovRoundingState st;
  double d1 = ZovFloatSubDown(b, a), d2 = ZovFloatSubUp(b, a);
  out[0] = ZovFloatAddDown(lo, std::fmin(mulZ(d1, s, false), mulZ(d2, s, false)));
  out[1] = ZovFloatAddUp(hi, std::fmax(mulZ(d1, s, true), mulZ(d2, s, true)));
  st.restore();
}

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
  auto** stored = static_cast<ZovKSRConvexSetI**>(m->alloc(sizeof(ZovKSRConvexSetI*) * n));
  for (std::int64_t k = 0; k < n; ++k) {
    stored[k] = pieces[k];
    stored[k]->index = k;
  }
  ZovKSRConstraintI* u = ZovKSRMakeConvexUnion(m, n, stored, x, y, index);
  // The expression receives its union before the manager does, so y is complete when u is added.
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
  std::int64_t n = points.getImpl() ? points.getSize() : 0;
  if (n == 0 || !values.getImpl() || values.getSize() != n) reporter->reportInt(5, Origin, "bad array size", n);
  checkOrder(m, points);
  std::vector<ZovKSRConvexSetI*> pieces;
  // The value at a given point is known exactly, so it serves as both ends of the interval.
  pieces.push_back(m->make<ZovKSRFirstSegmentI>(points[0], values[0], values[0], firstSlope));
  // Equal neighbours get no segment, which makes a jump. For the points 0, 2, 2, 5 one piece ends
  // at 2 with values[1] and the next starts there with values[2].
  for (std::int64_t i = 0; i + 1 < n; ++i)
    if (points[i + 1] > points[i])
      pieces.push_back(m->make<ZovKSRPointSegmentI>(points[i], values[i], points[i + 1], values[i + 1]));
  pieces.push_back(m->make<ZovKSRLastSegmentI>(points[n - 1], values[n - 1], values[n - 1], lastSlope));
  return segmented(x, pieces, n + 1);
}

// Slope s[k] holds to the left of b[k], and the last slope holds beyond the last breakpoint; hence
// one slope more than breakpoints. Between two equal breakpoints the entry is the height of a jump
// instead.
ZovKSRFloatExpI* ZovKSRSlopePiecewiseLinear(ZovKSRFloatExpI* x, ZovKSRFloatArray b, ZovKSRFloatArray s, double x0,
                                            double y0) {
  ZovManagerI* m = x->getManager();
  ZovKSRErrorReporter* reporter = m->getErrorReporter();
  if (std::isinf(x0) || std::isinf(y0)) reporter->reportInt(32, Origin, "Incompatible argument", 0);
  std::int64_t n = b.getImpl() ? b.getSize() : 0;
  if (!s.getImpl() || s.getSize() != n + 1) reporter->reportInt(5, Origin, "bad array size", n);
  // Without breakpoints the function is the line through (x0, y0).
  if (n == 0) return ZovKSRFloatPlus(ZovKSRFloatScale(s[0], ZovKSRFloatPlus(x, -x0)), y0);
  checkOrder(m, b);
  for (std::int64_t k = 0; k <= n; ++k)
    if (std::isinf(s[k])) reporter->reportInt(32, Origin, "Incompatible argument", k);
  return ZovPwlFromSlopes(x, n, &b[0], &s[0], x0, y0, n + 1);
}

// Needs at least one breakpoint, in ascending order, as b[0] and b[n - 1] are read
// unconditionally. With b = 0, 2, 2, s = 1, 3, 5, 2 and the anchor (1, 10), the value at the first
// 2 is 10 + 3 = 13, a jump of 5 makes it 18 at the second, and going back gives 10 - 3 = 7 at 0.
ZovKSRFloatExpI* ZovPwlFromSlopes(ZovKSRFloatExpI* x, std::int64_t n, const double* b, const double* s, double x0,
                                  double y0, std::int64_t indexMax) {
  ZovManagerI* m = x->getManager();
  // Value intervals at the breakpoints, forward and backward from the anchor.
  std::vector<double> lo(n), hi(n);
  // Ends at the first breakpoint beyond x0. Breakpoints equal to x0 are passed over, so at a jump
  // in x0 the anchor value y0 belongs to the right side.
  std::int64_t i = 0;
  while (i < n && !(b[i] > x0)) ++i;
  double out[2];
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
  // Going left, the slope between b[k] and b[k + 1] is s[k + 1], and a jump is undone by
  // subtracting its height.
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
  return segmented(x, pieces, indexMax);
}

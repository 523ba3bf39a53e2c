#include "zovp/sched/segmented_piecewise.h"

#include <cstdint>
#include <vector>

#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/piecewise_linear.h"
#include "zovp/sched/functions.h"
#include "zovp/vars/float_expr.h"

namespace {
// y + d * slope rounded downward (y when the slope is 0).
double endValueDown(double y, double d, double slope) {
  if (slope == 0) return y;
  ZovRoundingState st;
  double e = ZovFloatAddDown(y, ZovFloatMulDown(d, slope));
  st.restore();
  return e;
}
}  // namespace

ZovKSRFloatExpI* ZovKSRPiecewiseLinear(ZovKSRFloatExpI* x, const ZovsSegmentedFunctionI* function) {
  const std::int64_t count = function->getCount();
  std::vector<double> b, s;
  b.reserve(2 * count + 1);
  s.reserve(2 * count + 2);
  if (count <= 1) {
    const double y = count == 1 ? function->getSegment(0).y : 0;
    b.push_back(0);
    s.assign(2, 0);
    return ZovPwlFromSlopes(x, 1, b.data(), s.data(), 0, y, 2 * count + 1);
  }
  // Breakpoints at the starts of the segments after the first, a repeated one where the value
  // jumps (its slope the height of the jump).
  const ZovPwlSegment& first = function->getSegment(0);
  b.push_back(first.nextX());
  s.push_back(first.slope);
  double end = first.y;
  for (std::int64_t q = 1; q < count; ++q) {
    const ZovPwlSegment& segment = function->getSegment(q);
    if (segment.y != end) {
      b.push_back(segment.x);
      s.push_back(segment.y - end);
    }
    s.push_back(segment.slope);
    if (q + 1 < count) {
      b.push_back(segment.nextX());
      end = endValueDown(segment.y, segment.nextX() - segment.x, segment.slope);
    }
  }
  const double x0 = b[0];
  const double y0 = function->evaluate(x0);
  return ZovPwlFromSlopes(x, static_cast<std::int64_t>(b.size()), b.data(), s.data(), x0, y0, 2 * count + 1);
}

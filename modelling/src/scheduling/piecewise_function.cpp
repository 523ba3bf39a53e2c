/*
 * Wraps a segmented function as a piecewise linear or step expression and converts it back to
 * slopes and breakpoints. The constructors that take arrays check the sizes, build the segmented
 * function over the whole real line under a guard, and delegate to the constructor that takes
 * ownership. The destructor deletes that function, so every object, clones included, needs a
 * segmented function of its own.
 */
#include "kiv/scheduling/piecewise_function.h"

#include <limits>
#include <memory>
#include <ostream>

#include "kiv/env.h"
#include "kiv/scheduling/segmented_function.h"
#include "sched_operands.h"

namespace {

constexpr double piecewiseFunctionInfinity = std::numeric_limits<double>::infinity();

// Deletes a segmented function that no object has taken yet.
struct SegmentedDeleter {
  void operator()(KivSegmentedFunctionI* function) const { delete function; }
};
using SegmentedGuard = std::unique_ptr<KivSegmentedFunctionI, SegmentedDeleter>;

KivSegmentedFunctionI* slopesFunction(KivEnvI* env, const KivNumArray& points, const KivNumArray& slopes, double x0,
                                      double y0, const char* name) {
  // One slope is needed on each side of every point, so n points take n + 1 slopes: points {0, 10}
  // need three. An array without points is refused.
  if (points.isEmpty() || slopes.isEmpty() || points.getSize() == 0 || slopes.getSize() != points.getSize() + 1)
    throw KivParameterI::Exception("Bad array sizes for segment function");
  SegmentedGuard function(
      KivSegmentedFunctionI::Make(env, -piecewiseFunctionInfinity, piecewiseFunctionInfinity, 0.0, name));
  function->setSlopes(points, slopes, x0, y0);
  return function.release();
}

KivSegmentedFunctionI* stepFunction(KivEnvI* env, const KivNumArray& x, const KivNumArray& values, const char* name) {
  SegmentedGuard function(
      KivSegmentedFunctionI::Make(env, -piecewiseFunctionInfinity, piecewiseFunctionInfinity, 0.0, name));
  if (x.isEmpty() || values.isEmpty() || values.getSize() != x.getSize() + 1)
    throw KivParameterI::Exception("Bad array sizes for step function");
  function->setSteps(x, values);
  return function.release();
}

}  // namespace

KIV_RTTI_DEFINE(KivAdvPiecewiseFunctionI, KivAdvPiecewiseFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvPiecewiseFunctionI)

KivAdvPiecewiseFunctionI::KivAdvPiecewiseFunctionI(KivEnvI* env, const KivNumArray& points, const KivNumArray& slopes,
                                                   double x0, double y0, const char* name)
    : KivAdvPiecewiseFunctionI(env, slopesFunction(env, points, slopes, x0, y0, name), PiecewiseLinear, name) {}

KivAdvPiecewiseFunctionI::KivAdvPiecewiseFunctionI(KivEnvI* env, const KivNumArray& x, const KivNumArray& values,
                                                   const char* name)
    : KivAdvPiecewiseFunctionI(env, stepFunction(env, x, values, name), Step, name) {}

KivAdvPiecewiseFunctionI::KivAdvPiecewiseFunctionI(KivEnvI* env, KivSegmentedFunctionI* function, KivInt kind,
                                                   const char* name)
    : KivAdvPiecewiseFunctionExprI(env, name), function_(function), kind_(kind) {}

KivAdvPiecewiseFunctionI::~KivAdvPiecewiseFunctionI() { delete function_; }

bool KivAdvPiecewiseFunctionI::isStepFunction() const { return kind_ != PiecewiseLinear; }

KivAdvExprPiecewiseLinearI* KivAdvPiecewiseFunctionI::makeExpr(KivNumExprI* x) {
  return new (env_) KivAdvExprPiecewiseLinearI(env_, x, this);
}

KivExtractableI* KivAdvPiecewiseFunctionI::makeClone(KivEnvI* env) const {
  SegmentedGuard copy(function_->copyInto(env));
  const char* name = copy->getName();
  auto* result = new (env) KivAdvPiecewiseFunctionI(env, copy.get(), kind_, name);
  // The guard lets go only after the new object is complete; until then a failing construction
  // still deletes the copied function.
  copy.release();
  return result;
}

void KivAdvPiecewiseFunctionI::display(std::ostream& os) const {
  os << "KivAdvPiecewiseFunctionI (";
  kiv_sched::displayNameOrId(os, this);
  os << ")\n  _segFunction " << static_cast<const void*>(function_) << "\n";
}

// Writes a jump as a repeated breakpoint whose slope entry is the height of the jump. A flat 5 up
// to x = 10 followed by a flat 8 gives slopes {0, 3, 0} and points {10, 10}. Entries are appended,
// so the arrays should arrive empty.
void KivAdvPiecewiseFunctionI::getSlopesAndBreakpoints(KivNumArray& slopes, KivNumArray& points) const {
  KivSegment* seg = function_->getFirstSegment();
  double end = KivSegmentedFunctionI::GetEnd(seg);
  // A single segment without an end still yields one point and two slopes, so slopes stay one
  // longer than points.
  if (end == piecewiseFunctionInfinity) {
    slopes.add(0.0);
    slopes.add(0.0);
    points.add(function_->getReferenceX());
    return;
  }
  slopes.add(seg->slope);
  points.add(end);
  double v = KivSegmentedFunctionI::GetEndValue(seg);
  double low = v, high = v;
  for (seg = KivSegmentedFunctionI::Next(seg); !function_->isTail(seg); seg = KivSegmentedFunctionI::Next(seg)) {
    double h = KivSegmentedFunctionI::GetStartValue(seg);
    // The start value counts as a jump only outside the band around the previous end value, which
    // absorbs rounding in the computed rise.
    if (h < low || h > high) {
      slopes.add(h - v);
      points.add(seg->key);
    }
    end = KivSegmentedFunctionI::GetEnd(seg);
    slopes.add(seg->slope);
    if (end == piecewiseFunctionInfinity) break;
    points.add(end);
    if (seg->slope != 0) {
      double rise = (end - seg->key) * seg->slope;
      v = h + rise;
      // The band is 1e-9 of the rise: from h = 0 with rise 10 it runs from 9.99999999 to
      // 10.00000001. A negative rise puts the bounds in reverse order, hence the swap.
      low = h + rise * 0.999999999;
      high = h + rise * 1.000000001;
      if (low > high) std::swap(low, high);
    } else {
      v = low = high = h;
    }
  }
}

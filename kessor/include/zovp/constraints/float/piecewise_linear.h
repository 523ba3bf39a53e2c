// Piecewise-linear functions of a float expression: the pieces (a ray to minus infinity, segments
// between breakpoints, a ray to plus infinity), each a convex set of the plane with directed
// evaluations, and the expression y = f(x) whose union constraint keeps (x, y) inside one of the
// pieces still allowed. Values computed from the input (slopes, values at breakpoints) are held as
// intervals rounded outward. Every piece is closed at its left end and open at its right end.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/constraints/float/convex_set.h"
#include "zovp/constraints/float/convex_union.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/float_expr.h"

using ZovPwlBox = ZovKSRConvexSetI::Box;

// y = f(x): a float expression with stored bounds, narrowed by its union constraint, and the
// index variable numbering the pieces still possible.
class ZovKSRSegmentedExpI : public ZovKSRFloatExpI {
public:
  ZovKSRSegmentedExpI(ZovKSRFloatExpI* x, ZovDomainIntVarI* index);
  void display(std::ostream& os) const override;
  void whenRangeImpl(ZovKSRDemonI*) override {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRSegmentedExpI>(); }
  ZovKSRFloatExpI* getArgument() const { return x_; }
  ZovDomainIntVarI* getIndexVar() const { return index_; }
  ZovKSRConstraintI* getUnion() const { return union_; }
  void setUnion(ZovKSRConstraintI* c) { union_ = c; }

private:
  ZovKSRFloatExpI* x_;
  ZovDomainIntVarI* index_;
  ZovKSRConstraintI* union_;
};

// f through the points (points[i], values[i]) (a repeated point marks a jump), with the given
// slopes left of the first and right of the last point.
ZovKSRFloatExpI* ZovKSRCoordinatePiecewiseLinear(ZovKSRFloatExpI* x, double firstSlope, ZovKSRFloatArray points,
                                                 ZovKSRFloatArray values, double lastSlope);
// f with slopes[0] left of breakpoints[0], slopes[k] between breakpoints[k-1] and breakpoints[k]
// (the height of the jump when they are equal), slopes[n] right of the last, and f(x0) = y0.
ZovKSRFloatExpI* ZovKSRSlopePiecewiseLinear(ZovKSRFloatExpI* x, ZovKSRFloatArray breakpoints, ZovKSRFloatArray slopes,
                                            double x0, double y0);

// The slope form over n >= 1 ordered breakpoints b and n + 1 finite slopes s, arguments unchecked,
// the index variable over [0, indexMax].
ZovKSRFloatExpI* ZovPwlFromSlopes(ZovKSRFloatExpI* x, std::int64_t n, const double* b, const double* s, double x0,
                                  double y0, std::int64_t indexMax);

// The value interval at b from the one at a along slope s, and after a jump of height h.
void ZovPwlAdvance(double a, double lo, double hi, double b, double s, double* out);
void ZovPwlJump(double lo, double hi, double h, double* out);

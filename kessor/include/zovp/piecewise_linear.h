// Piecewise-linear functions of a float expression: the pieces (a ray to minus infinity, segments
// between breakpoints, a ray to plus infinity), each a convex set of the plane with directed
// evaluations, and the expression y = f(x) whose union constraint keeps (x, y) inside one of the
// pieces still allowed. Values computed from the input (slopes, values at breakpoints) are held as
// intervals rounded outward. Every piece is closed at its left end and open at its right end.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/domain_int_var.h"
#include "zovp/engine_arrays.h"
#include "zovp/float_expr.h"
#include "zovp/word_stack.h"

// A box [xMin, xMax] x [yMin, yMax], in the order the pieces read it.
struct ZovPwlBox {
  double xMin, yMin, xMax, yMax;
};

class ZovKSRConvexSetI {
public:
  ZovKSRConvexSetI() : index_(-1) { excluded_.clear(); }
  virtual ~ZovKSRConvexSetI();
  virtual double getMinX() const = 0;
  virtual double getMinY() const = 0;
  virtual double getMaxX() const = 0;
  virtual double getMaxY() const = 0;
  // The smallest and largest abscissa at which the piece reaches v, rounded down and up.
  virtual double getLowestX(double v) const = 0;
  virtual double getHighestX(double v) const = 0;
  // The smallest and largest value of the piece at the abscissa v, rounded down and up.
  virtual double getLowestY(double v) const = 0;
  virtual double getHighestY(double v) const = 0;
  // The lower value at the left and at the right end.
  virtual double getLeftY() const = 0;
  virtual double getRightY() const = 0;
  // The end abscissa where the piece is lowest and highest.
  virtual double getXOfMinY() const = 0;
  virtual double getXOfMaxY() const = 0;
  // Tie-breaks of the orders by left and by right end.
  virtual bool minXTieFlag() const { return false; }
  virtual bool maxXTieFlag() const { return true; }
  virtual bool isDecreasing() const = 0;
  virtual bool isIncreasing() const = 0;
  // The piece lies above (below) v, its right end open.
  virtual bool isAbove(double v) const = 0;
  virtual bool isBelow(double v) const = 0;
  // The right end is at or left of v; the left end is right of v.
  virtual bool endsBy(double v) const = 0;
  virtual bool startsAfter(double v) const = 0;
  virtual void display(std::ostream& os) const = 0;

  // Extremes of the piece inside a box: +infinity (lowest) or -infinity (highest) when the piece
  // does not meet it.
  double getLowestXIn(const ZovPwlBox& b) const;
  double getHighestXIn(const ZovPwlBox& b) const;
  double getLowestYIn(const ZovPwlBox& b) const;
  double getHighestYIn(const ZovPwlBox& b) const;

  std::int64_t getIndex() const { return index_; }
  void setIndex(std::int64_t index) { index_ = index; }
  bool isExcluded() const { return excluded_.getValue() != 0; }
  // Marks the piece excluded, reversibly.
  void exclude(ZovManagerI* manager) { excluded_.setValue(manager, 1); }

protected:
  void displayTail(std::ostream& os) const;
  std::int64_t index_;
  ZovRevCell excluded_;
};

// The segment between two points (x1 < x2), its slope held as an interval.
class ZovKSRPointSegmentI : public ZovKSRConvexSetI {
public:
  ZovKSRPointSegmentI(double x1, double y1, double x2, double y2);
  double getMinX() const override { return x1_; }
  double getMinY() const override;
  double getMaxX() const override { return x2_; }
  double getMaxY() const override;
  double getLowestX(double v) const override;
  double getHighestX(double v) const override;
  double getLowestY(double v) const override;
  double getHighestY(double v) const override;
  double getLeftY() const override { return y1_; }
  double getRightY() const override { return y2_; }
  double getXOfMinY() const override { return y2_ > y1_ ? x1_ : x2_; }
  double getXOfMaxY() const override { return y1_ > y2_ ? x1_ : x2_; }
  bool isDecreasing() const override { return y1_ > y2_; }
  bool isIncreasing() const override { return y2_ > y1_; }
  bool isAbove(double v) const override { return v < y1_ && v <= y2_; }
  bool isBelow(double v) const override { return v > y1_ && v >= y2_; }
  bool endsBy(double v) const override { return v >= x2_; }
  bool startsAfter(double v) const override { return v < x1_; }
  void display(std::ostream& os) const override;
  double getSlopeLo() const { return slopeLo_; }
  double getSlopeHi() const { return slopeHi_; }

private:
  double x1_, y1_, x2_, y2_, slopeLo_, slopeHi_;
};

// A piece given by its two ends, a value interval at each, and one slope.
class ZovKSRSlopeSegmentI : public ZovKSRConvexSetI {
public:
  ZovKSRSlopeSegmentI(double xMin, double yMinLo, double yMinHi, double xMax, double yMaxLo, double yMaxHi,
                      double slope);
  double getMinX() const override { return xMin_; }
  double getMinY() const override;
  double getMaxX() const override { return xMax_; }
  double getMaxY() const override;
  double getLowestX(double v) const override;
  double getHighestX(double v) const override;
  double getLowestY(double v) const override;
  double getHighestY(double v) const override;
  double getLeftY() const override { return yMinLo_; }
  double getRightY() const override { return yMaxLo_; }
  double getXOfMinY() const override { return yMaxLo_ > yMinLo_ ? xMin_ : xMax_; }
  double getXOfMaxY() const override { return yMinHi_ > yMaxHi_ ? xMin_ : xMax_; }
  bool isDecreasing() const override { return yMinLo_ > yMaxLo_; }
  bool isIncreasing() const override { return yMaxHi_ > yMinHi_; }
  bool isAbove(double v) const override { return v < yMinLo_ && v <= yMaxLo_; }
  bool isBelow(double v) const override { return v > yMinHi_ && v >= yMaxHi_; }
  bool endsBy(double v) const override { return v >= xMax_; }
  bool startsAfter(double v) const override { return v < xMin_; }
  void display(std::ostream& os) const override;

protected:
  // The anchor: the left end, or the right end for the ray to minus infinity.
  virtual bool anchoredRight() const { return false; }
  double xMin_, yMinLo_, yMinHi_, xMax_, yMaxLo_, yMaxHi_, slope_;
};

// The ray to minus infinity ending at x0 with value interval [lo, hi] and slope s.
class ZovKSRFirstSegmentI : public ZovKSRSlopeSegmentI {
public:
  ZovKSRFirstSegmentI(double x0, double lo, double hi, double s);

protected:
  bool anchoredRight() const override { return true; }
};

// The ray to plus infinity starting at x0 with value interval [lo, hi] and slope s.
class ZovKSRLastSegmentI : public ZovKSRSlopeSegmentI {
public:
  ZovKSRLastSegmentI(double x0, double lo, double hi, double s);
};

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

// The union constraint of n pieces numbered 0 .. n-1 in order: (x, y) lies in one of the pieces
// whose number index holds. Made by the convex-union constraint, which stores the pieces and
// builds its orders; returned unposted.
ZovKSRConstraintI* ZovKSRMakeConvexUnion(ZovManagerI* manager, std::int64_t n, ZovKSRConvexSetI** pieces,
                                         ZovKSRFloatExpI* x, ZovKSRFloatExpI* y, ZovKSRIntVarI* index);

// f through the points (points[i], values[i]) (a repeated point marks a jump), with the given
// slopes left of the first and right of the last point.
ZovKSRFloatExpI* ZovKSRCoordinatePiecewiseLinear(ZovKSRFloatExpI* x, double firstSlope, ZovKSRFloatArray points,
                                                 ZovKSRFloatArray values, double lastSlope);
// f with slopes[0] left of breakpoints[0], slopes[k] between breakpoints[k-1] and breakpoints[k]
// (the height of the jump when they are equal), slopes[n] right of the last, and f(x0) = y0.
ZovKSRFloatExpI* ZovKSRSlopePiecewiseLinear(ZovKSRFloatExpI* x, ZovKSRFloatArray breakpoints, ZovKSRFloatArray slopes,
                                            double x0, double y0);

// The value interval at b from the one at a along slope s, and after a jump of height h.
void ZovPwlAdvance(double a, double lo, double hi, double b, double s, double* out);
void ZovPwlJump(double lo, double hi, double h, double* out);

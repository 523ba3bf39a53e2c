// Pieces of a piecewise-linear function, each a convex set of the plane: the segment between two
// points, a segment given by its ends, value intervals and slope, and the rays to minus and plus
// infinity. Values computed from the input are held as intervals rounded outward. Every piece is
// closed at its left end and open at its right end.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/word_stack.h"

class ZovKSRConvexSetI {
public:
  ZovKSRConvexSetI() : index(-1) { excluded.clear(); }
  virtual ~ZovKSRConvexSetI();
  // Bounding box.
  virtual double getMinX() const = 0;
  virtual double getMinY() const = 0;
  virtual double getMaxX() const = 0;
  virtual double getMaxY() const = 0;
  // Smallest and largest abscissa at which the piece reaches the value v (rounded outward).
  virtual double getLowestX(double v) const = 0;
  virtual double getHighestX(double v) const = 0;
  // Smallest and largest value of the piece at the abscissa v (rounded outward).
  virtual double getLowestY(double v) const = 0;
  virtual double getHighestY(double v) const = 0;
  // Lower value at the left and at the right end.
  virtual double getLeftY() const = 0;
  virtual double getRightY() const = 0;
  // The end abscissa where the piece is lowest, and highest.
  virtual double getXOfMinY() const = 0;
  virtual double getXOfMaxY() const = 0;
  // Tie-breaks of the sort orders of the union.
  virtual bool minXTieFlag() const { return false; }
  virtual bool maxXTieFlag() const { return true; }
  virtual bool isDecreasing() const = 0;
  virtual bool isIncreasing() const = 0;
  // The piece lies above (below) the value v, its right end open.
  virtual bool isAbove(double v) const = 0;
  virtual bool isBelow(double v) const = 0;
  // The right end is at or left of v; the left end is right of v.
  virtual bool endsBy(double v) const = 0;
  virtual bool startsAfter(double v) const = 0;
  virtual void display(std::ostream& os) const = 0;

  // Extremes of the piece inside the box (xMin, yMin, xMax, yMax): the smallest and largest
  // abscissa and value, +infinity (-infinity) when the piece does not meet the box. A result beyond
  // the box's own bound means the bound is reached.
  struct Box {
    double xMin, yMin, xMax, yMax;
  };
  double getLowestXIn(const Box& b) const;
  double getHighestXIn(const Box& b) const;
  double getLowestYIn(const Box& b) const;
  double getHighestYIn(const Box& b) const;
  // The smallest and largest integer abscissa between the piece's extremes in the box, +infinity
  // (-infinity) when there is none: the extremes of an abscissa that takes integer values only.
  double getLowestIntegerXIn(const Box& b) const;
  double getHighestIntegerXIn(const Box& b) const;
  bool isExcluded() const { return excluded.value != 0; }

  // The piece's number in its union (-1 until added) and its exclusion mark (trailed).
  std::int64_t index;
  ZovRevCell excluded;

protected:
  void displayEnd(std::ostream& os) const;
};

// The segment from (x1, y1) to (x2, y2), x1 < x2, with its slope held as an interval.
class ZovKSRPointSegmentI final : public ZovKSRConvexSetI {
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
  // Whether the slope interval excludes 0 (the piece is strictly monotone).
  bool isMonotone() const { return slopeLo_ > 0 || slopeHi_ < 0; }
  double x1_, y1_, x2_, y2_, slopeLo_, slopeHi_;
};

// A piece given by its ends with a value interval at each and one slope.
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

private:
  void anchor(double& a, double& lo, double& hi) const;
};

// The ray to minus infinity ending at x0 with value interval [lo, hi] and slope s.
class ZovKSRFirstSegmentI final : public ZovKSRSlopeSegmentI {
public:
  ZovKSRFirstSegmentI(double x0, double lo, double hi, double s);

protected:
  bool anchoredRight() const override { return true; }
};

// The ray to plus infinity starting at x0 with value interval [lo, hi] and slope s.
class ZovKSRLastSegmentI final : public ZovKSRSlopeSegmentI {
public:
  ZovKSRLastSegmentI(double x0, double lo, double hi, double s);
};

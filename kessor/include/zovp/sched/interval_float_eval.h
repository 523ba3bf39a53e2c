// Float expressions that evaluate a segmented function at the start, end, length or size of an
// interval variable, with a value taken when the interval is absent. The expression's range is the
// range of the function over the integer values still possible for the quantity (and the absent
// value while the presence is open); narrowing the range restricts the quantity to the points
// where the function stays inside it, and forces presence when the absent value is excluded.
// Function values are computed with outward rounding.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/vars/float_expr.h"

class ZovsIntervalVarI;
class ZovsSegmentedFunctionI;
struct ZovPwlSegment;

// The cause code of the evaluation expressions.
inline constexpr std::int32_t ZovsFloatEvalOrigin = 17;

class ZovsIntervalFloatEvalRootExpI : public ZovKSRFloatExpI {
public:
  ZovsIntervalFloatEvalRootExpI(ZovsIntervalVarI* interval, const ZovsSegmentedFunctionI* function, double absentValue);
  ZovsIntervalVarI* getInterval() const { return interval_; }
  const ZovsSegmentedFunctionI* getFunction() const { return function_; }
  double getAbsentValue() const { return absentValue_; }
  void recompute() override;
  virtual void computeBounds(double& lo, double& hi) = 0;
  virtual std::int64_t getQuantityMin() const = 0;
  virtual std::int64_t getQuantityMax() const = 0;
  virtual bool isNonDecreasing() const { return false; }
  virtual bool isNonIncreasing() const { return false; }

protected:
  ZovsIntervalVarI* interval_;
  const ZovsSegmentedFunctionI* function_;
  double absentValue_;
};

class ZovsIntervalFloatEvalExpI : public ZovsIntervalFloatEvalRootExpI {
public:
  enum Shape : std::uint64_t { NonDecreasing = 0x1, NonIncreasing = 0x2, Valley = 0x4, Peak = 0x8 };
  ZovsIntervalFloatEvalExpI(ZovsIntervalVarI* interval, const ZovsSegmentedFunctionI* function, double absentValue);

  // Right after construction: the caches and the shape over the quantity's range, then the links
  // to the interval (watchSize: the size's events rather than the bounds').
  void initialize();
  void attachToInterval(bool watchSize);
  void computeBounds(double& lo, double& hi) override;
  bool isNonDecreasing() const override { return (shape_ & NonDecreasing) != 0; }
  bool isNonIncreasing() const override { return (shape_ & NonIncreasing) != 0; }
  std::uint64_t getShape() const { return shape_; }
  virtual void setQuantityMin(std::int64_t v) = 0;
  virtual void setQuantityMax(std::int64_t v) = 0;
  // Narrows the interval to the range [y, x] of the expression.
  void propagateToInterval(double y, double x);
  // 0 start, 1 end, 2 length, 3 size.
  virtual int getQuantityKind() const = 0;
  void display(std::ostream& os) const override;

protected:
  // Throws KivCP::UndefinedFunctionValue when the quantity leaves the definition interval.
  void locateSegments();

private:
  struct Cursor {
    std::uint64_t stamp;
    std::int64_t segment;  // -1: none
  };
  const ZovPwlSegment& segment(std::int64_t i) const;
  void moveCursors(double a, double b);
  void moveCursor(Cursor& c, std::int64_t to);
  void computeRange(double a, double b, double& lo, double& hi);
  double computeExtreme(double a, double b, bool minimum);
  bool extremeValid(const Cursor& c, double a, double b, bool minimum) const;
  void markShape(std::uint64_t bits, std::uint64_t unless);
  void supportBelow(double x);
  void supportAbove(double y);
  void support(double bound, bool above);

  Cursor low_{0, -1};
  Cursor high_{0, -1};
  Cursor minSegment_{0, -1};
  Cursor maxSegment_{0, -1};
  double cachedMin_;
  double cachedMax_;
  std::uint64_t shape_ = 0;
};

// The leaves, by quantity: 0 start, 1 end, 2 length, 3 size.
template <int Kind>
class ZovsQuantityFloatEvalExpI final : public ZovsIntervalFloatEvalExpI {
public:
  using ZovsIntervalFloatEvalExpI::ZovsIntervalFloatEvalExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsQuantityFloatEvalExpI>(); }
  int getQuantityKind() const override { return Kind; }
  std::int64_t getQuantityMin() const override;
  std::int64_t getQuantityMax() const override;
  void setQuantityMin(std::int64_t v) override;
  void setQuantityMax(std::int64_t v) override;
};
using ZovsStartFloatEvalExpI = ZovsQuantityFloatEvalExpI<0>;
using ZovsEndFloatEvalExpI = ZovsQuantityFloatEvalExpI<1>;
using ZovsLengthFloatEvalExpI = ZovsQuantityFloatEvalExpI<2>;
using ZovsSizeFloatEvalExpI = ZovsQuantityFloatEvalExpI<3>;

// The expression of a kind (0 start, 1 end, 2 length, 3 size) on the interval's manager heap,
// initialised and linked to the interval; null for another kind. KivCP::UndefinedFunctionValue
// when the quantity may leave the function's definition interval.
ZovsIntervalFloatEvalExpI* ZovsMakeIntervalFloatEval(int kind, ZovsIntervalVarI* interval,
                                                     const ZovsSegmentedFunctionI* function, double absentValue);

// Float functions: maximum and minimum (of two expressions, with a constant, of an array),
// absolute value and square of float expressions; the integer expressions that read a float
// expression (ceiling, floor, rounding, integrality, sign); the product of an integer and a float
// expression.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/constraints/float/float_nodes.h"
#include "zovp/vars/int_var.h"

// The base holds the operands, the event wiring and the final recompute(); this class supplies the
// two directions of filtering, computeBounds() from the operands to the result and setRangeImpl()
// from the result back to the operands.
class ZovKSRFloatMaxI : public ZovKSRFloatBinaryExpI {
public:
  using ZovKSRFloatBinaryExpI::ZovKSRFloatBinaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatMaxI>(); }
  // For operands in [1, 4] and [2, 3] the maximum ranges over [2, 4]: the larger lower bound and
  // the larger upper bound.
  void computeBounds(double* out) override;
  // An upper bound on the maximum holds for both operands. A lower bound a binds one of them, and
  // which one is known only once the other's upper bound is below a.
  void setRangeImpl(double a, double b) override;
};

class ZovKSRFloatMinI : public ZovKSRFloatBinaryExpI {
public:
  using ZovKSRFloatBinaryExpI::ZovKSRFloatBinaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatMinI>(); }
  void computeBounds(double* out) override;
  // Mirrors the maximum: the lower bound holds for both operands, the upper bound b binds one only
  // when the other's lower bound exceeds b.
  void setRangeImpl(double a, double b) override;
};

class ZovKSRFloatCstMaxI : public ZovKSRFloatUnaryExpI {
public:
  using ZovKSRFloatUnaryExpI::ZovKSRFloatUnaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatCstMaxI>(); }
  void computeBounds(double* out) override;
  // With the constant 5, a result in [3, 8] tells only x <= 8, while [6, 8] forces x into [6, 8];
  // an upper bound below 5 cannot be met.
  void setRangeImpl(double a, double b) override;
};

class ZovKSRFloatCstMinI : public ZovKSRFloatUnaryExpI {
public:
  using ZovKSRFloatUnaryExpI::ZovKSRFloatUnaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatCstMinI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
};

class ZovKSRFloatAbsI : public ZovKSRFloatUnaryExpI {
public:
  // The ignored double accepts the (x, c) argument list that ZovSharedUnaryFloatExpr passes on.
  // The stored constant is 0 whatever is given, so a lookup key must carry 0 too to match.
  explicit ZovKSRFloatAbsI(ZovKSRFloatExpI* x, double = 0) : ZovKSRFloatUnaryExpI(x, 0) {}
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatAbsI>(); }
  void computeBounds(double* out) override;
  // A result in [2, 5] means x in [-5, -2] or [2, 5]. An interval cannot hold that gap, so the
  // lower bound helps only when x excludes one side: x in [-1, 9] becomes [2, 5].
  void setRangeImpl(double a, double b) override;
};

class ZovKSRFloatSquareI : public ZovKSRFloatUnaryExpI {
public:
  ZovKSRFloatSquareI(ZovKSRFloatExpI* x, double) : ZovKSRFloatUnaryExpI(x, 0) {}
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatSquareI>(); }
  // Both factors are the same x, so x in [-3, 2] gives [0, 9], where a product of independent
  // factors would give [-6, 9].
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* variable) override;
};

// Maximum (IsMax) or minimum of n items; the items are held by reference.
template <bool IsMax>
class ZovKSRArrayFloatExtremeT : public ZovKSRFloatExpI {
public:
  // Only the pointer is kept, so the array must outlive the expression and keep its contents.
  ZovKSRArrayFloatExtremeT(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI** items);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRArrayFloatExtremeT>(); }
  void recompute() override;
  void setRangeImpl(double a, double b) override;
  void whenRangeImpl(ZovKSRDemonI* demon) override;
  void whenValueImpl(ZovKSRDemonI* demon) override;

private:
  std::int64_t n_;
  ZovKSRFloatExpI** items_;
};
using ZovKSRArrayFloatMax = ZovKSRArrayFloatExtremeT<true>;
using ZovKSRArrayFloatMin = ZovKSRArrayFloatExtremeT<false>;
// Stops including files from instantiating the template themselves; linking needs one explicit
// instantiation definition of each form.
extern template class ZovKSRArrayFloatExtremeT<true>;
extern template class ZovKSRArrayFloatExtremeT<false>;

ZovKSRFloatExpI* ZovKSRFloatAbs(ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovKSRFloatMax(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovKSRFloatMax(ZovKSRFloatExpI* x, double c);
ZovKSRFloatExpI* ZovKSRFloatMax(double c, ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovKSRFloatMin(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovKSRFloatMin(ZovKSRFloatExpI* x, double c);
ZovKSRFloatExpI* ZovKSRFloatMin(double c, ZovKSRFloatExpI* x);
// Arrays of 20 items or more are split into groups of 20.
ZovKSRFloatExpI* ZovKSRFloatArrayMax(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI** items);
ZovKSRFloatExpI* ZovKSRFloatArrayMin(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI** items);
ZovKSRFloatExpI* ZovKSRFloatSquare(ZovKSRFloatExpI* x);
// The product of the float view of an integer expression e and f.
ZovKSRFloatExpI* ZovKSRIntFloatProduct(ZovKSRIntExpI* e, ZovKSRFloatExpI* f);

// Integer expressions over a float expression x.
namespace ZovFloatToIntOps {
struct Ceil;
struct Floor;
struct Round;
struct ToInt;
struct Sgn;
}  // namespace ZovFloatToIntOps

// The only field added is x_, with no integer bounds beside it, so getMin() and getMax() have to
// derive theirs from x_ and setRange() has to narrow x_ itself.
template <class Op>
class ZovFloatExp2IntExpT final : public ZovRealIntExpI {
public:
  explicit ZovFloatExp2IntExpT(ZovKSRFloatExpI* x) : ZovRealIntExpI(x->getManager()), x_(x) {}
  bool isActive() const override { return false; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovFloatExp2IntExpT>(); }
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  // The integer range must be translated per Op: a ceiling in [2, 4] means 1 < x <= 4, a floor in
  // [2, 4] means 2 <= x < 5.
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void whenEvent(ZovKSRDemonI* demon) override;
  void display(std::ostream& os) const override;
  ZovKSRFloatExpI* getArgument() const { return x_; }

private:
  ZovKSRFloatExpI* x_;
};
using ZovCeilI = ZovFloatExp2IntExpT<ZovFloatToIntOps::Ceil>;
using ZovFloorI = ZovFloatExp2IntExpT<ZovFloatToIntOps::Floor>;
using ZovRoundI = ZovFloatExp2IntExpT<ZovFloatToIntOps::Round>;
using ZovFloatToIntI = ZovFloatExp2IntExpT<ZovFloatToIntOps::ToInt>;
using ZovFloatSgnI = ZovFloatExp2IntExpT<ZovFloatToIntOps::Sgn>;

ZovKSRIntExpI* ZovCeil(ZovKSRFloatExpI* x);
ZovKSRIntExpI* ZovFloor(ZovKSRFloatExpI* x);
ZovKSRIntExpI* ZovRound(ZovKSRFloatExpI* x);
ZovKSRIntExpI* ZovFloatToInt(ZovKSRFloatExpI* x);
ZovKSRIntExpI* ZovFloatSgn(ZovKSRFloatExpI* x);

// Comparisons of float expressions with each other or with a constant: ==, !=, <=, <, >=, >.
// Strict comparisons narrow like the non-strict ones and fail only when both sides are fixed at the
// same value; bounds are never stepped by one unit in the last place.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"

class ZovKSRFloatExpI;

enum class ZovFloatCmp : int { Eq, Neq, Le, Lt, Ge, Gt };

// x op c. reversed only changes the display: the constraint was made from the mirrored comparison.
template <ZovFloatCmp Op>
class ZovFloatCstCmpT final : public ZovKSRConstraintI {
public:
  ZovFloatCstCmpT(ZovKSRFloatExpI* x, bool reversed, double c);
  void execute() override;
  void post() override { metaPostDemon(this); }
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  bool isImmediate() const override { return true; }
  void display(std::ostream& os) const override;
  ZovKSRFloatExpI* getExpr() const { return x_; }
  double getConstant() const { return c_; }
  bool isReversed() const { return reversed_ != 0; }

private:
  ZovKSRFloatExpI* x_;
  std::int64_t reversed_;
  double c_;
};

// x op y for the operators ==, !=, <= and <.
template <ZovFloatCmp Op>
class ZovFloatCmpT final : public ZovKSRConstraintI {
public:
  ZovFloatCmpT(bool reversed, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
  void post() override;
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  bool isImmediate() const override { return true; }
  void display(std::ostream& os) const override;
  ZovKSRFloatExpI* getLeft() const { return x_; }
  ZovKSRFloatExpI* getRight() const { return y_; }
  bool isReversed() const { return reversed_ != 0; }

private:
  std::int64_t reversed_;
  ZovKSRFloatExpI* x_;
  ZovKSRFloatExpI* y_;
};

using ZovKSREqFloatConstraintI = ZovFloatCmpT<ZovFloatCmp::Eq>;
using ZovKSRNeqFloatConstraintI = ZovFloatCmpT<ZovFloatCmp::Neq>;
using ZovKSRLeFloatConstraintI = ZovFloatCmpT<ZovFloatCmp::Le>;
using ZovKSRLtFloatConstraintI = ZovFloatCmpT<ZovFloatCmp::Lt>;
using ZovKSREqFloatCstConstraintI = ZovFloatCstCmpT<ZovFloatCmp::Eq>;
using ZovKSRNeqFloatCstConstraintI = ZovFloatCstCmpT<ZovFloatCmp::Neq>;
using ZovKSRLeFloatCstConstraintI = ZovFloatCstCmpT<ZovFloatCmp::Le>;
using ZovKSRLtFloatCstConstraintI = ZovFloatCstCmpT<ZovFloatCmp::Lt>;
using ZovKSRGeFloatCstConstraintI = ZovFloatCstCmpT<ZovFloatCmp::Ge>;
using ZovKSRGtFloatCstConstraintI = ZovFloatCstCmpT<ZovFloatCmp::Gt>;

// Makers; each returns a constraint for the caller to add. The (c, x) forms read "c op x".
ZovKSRConstraintI* ZovKSRFloatEq(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRConstraintI* ZovKSREqFloatCst(ZovKSRFloatExpI* x, double c);
ZovKSRConstraintI* ZovKSREqFloatCst(double c, ZovKSRFloatExpI* x);
ZovKSRConstraintI* ZovKSRNeqFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRConstraintI* ZovKSRNeqFloatCst(ZovKSRFloatExpI* x, double c);
ZovKSRConstraintI* ZovKSRNeqFloatCst(double c, ZovKSRFloatExpI* x);
ZovKSRConstraintI* ZovKSRLeFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRConstraintI* ZovKSRGeFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRConstraintI* ZovKSRLtFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRConstraintI* ZovKSRGtFloat(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRConstraintI* ZovKSRLeFloatCst(ZovKSRFloatExpI* x, double c);
ZovKSRConstraintI* ZovKSRLeFloatCst(double c, ZovKSRFloatExpI* x);
ZovKSRConstraintI* ZovKSRGeFloatCst(ZovKSRFloatExpI* x, double c);
ZovKSRConstraintI* ZovKSRGeFloatCst(double c, ZovKSRFloatExpI* x);
ZovKSRConstraintI* ZovKSRLtFloatCst(ZovKSRFloatExpI* x, double c);
ZovKSRConstraintI* ZovKSRLtFloatCst(double c, ZovKSRFloatExpI* x);
ZovKSRConstraintI* ZovKSRGtFloatCst(ZovKSRFloatExpI* x, double c);
ZovKSRConstraintI* ZovKSRGtFloatCst(double c, ZovKSRFloatExpI* x);

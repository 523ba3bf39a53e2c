// Products and quotients of float expressions: the shared nodes x * y, x / y and k / x with
// outward-rounded bounds and narrowing, and the operators that pick a simpler result first.
#pragma once

#include <iosfwd>

#include "zovp/constraints/float/float_nodes.h"

class ZovKSRFloatMulI : public ZovKSRFloatBinaryExpI {
public:
  using ZovKSRFloatBinaryExpI::ZovKSRFloatBinaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatMulI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* variable) override;
};

class ZovKSRFloatDivI : public ZovKSRFloatBinaryExpI {
public:
  using ZovKSRFloatBinaryExpI::ZovKSRFloatBinaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatDivI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;
};

// k / x for a constant k.
class ZovKSRCstFloatDivI : public ZovKSRFloatUnaryExpI {
public:
  using ZovKSRFloatUnaryExpI::ZovKSRFloatUnaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRCstFloatDivI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;
};

// The shared nodes (one per operands and manager).
ZovKSRFloatExpI* ZovKSRMakeFloatMul(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovKSRMakeFloatDiv(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovKSRMakeCstFloatDiv(double k, ZovKSRFloatExpI* x);

// x * y: the square for x * x, the zero constant when a factor is it, a scaling when one factor
// is fixed, else the shared product.
ZovKSRFloatExpI* ZovKSRFloatTimes(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
// k / x: a fixed 0 when k = 0 and x cannot be 0, else the shared node.
ZovKSRFloatExpI* ZovKSRFloatConstDivide(double k, ZovKSRFloatExpI* x);
// x / y: a fixed 1 for x / x, k / y for a fixed x, a scaling for a fixed y, else the shared node.
ZovKSRFloatExpI* ZovKSRFloatDivide(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);

// Linear float expressions: sums and differences of two float expressions, an expression plus or
// minus a constant, the opposite, and the products and quotients by a constant. Bounds are computed
// lazily from the operands with outward rounding; narrowing an expression narrows its operands.
// Identical expressions are shared through the manager's expression table.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/manager.h"
#include "zovp/vars/float_expr.h"

// The caller's rounding mode, put back by restore(). No destructor does it: a failure jumps past
// the frames between it and the search, so the mode is restored before any narrowing that may fail.
struct ZovRoundingState {
  int mode = ZovGetFpuRoundingMode();
  void restore() const { ZovSetFpuRoundingMode(mode); }
};

// One operand and a constant.
class ZovKSRFloatUnaryExpI : public ZovKSRFloatExpI {
public:
  ZovKSRFloatUnaryExpI(ZovKSRFloatExpI* x, double c);
  // Table key of the unary expressions: the operand and the constant.
  struct Key {
    const ZovKSRFloatExpI* x;
    double c;
    // The constant is matched bit for bit (products and quotients) or as a double (sums).
    bool byBits;
  };
  bool represents(const void* key) const override;
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getExistsHashCode() const override;
  void whenRangeImpl(ZovKSRDemonI* demon) override { x_->whenRange(demon); }
  void whenValueImpl(ZovKSRDemonI* demon) override { x_->whenValue(demon); }
  void recompute() final;
  // Bounds from the operand's current bounds, rounded outward: out[0] lower, out[1] upper.
  virtual void computeBounds(double* out) = 0;
  ZovKSRFloatExpI* getOperand() const { return x_; }
  double getConstant() const { return c_; }
  static std::int64_t hashCode(std::int64_t typeInfo, const ZovKSRFloatExpI* x);

protected:
  // Own event handler plus a link constraint between the expression and its operand.
  void activateWithLink();
  // Constants of products and quotients are matched by their bits.
  virtual bool matchesConstantBits() const { return false; }
  double c_;
  ZovKSRFloatExpI* x_;
};

// Two operands.
class ZovKSRFloatBinaryExpI : public ZovKSRFloatExpI {
public:
  ZovKSRFloatBinaryExpI(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r);
  struct Key {
    const ZovKSRFloatExpI* l;
    const ZovKSRFloatExpI* r;
  };
  bool represents(const void* key) const override;
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getExistsHashCode() const override;
  void whenRangeImpl(ZovKSRDemonI* demon) override;
  void recompute() final;
  virtual void computeBounds(double* out) = 0;
  ZovKSRFloatExpI* getLeft() const { return l_; }
  ZovKSRFloatExpI* getRight() const { return r_; }
  static std::int64_t hashCode(std::int64_t typeInfo, const ZovKSRFloatExpI* l, const ZovKSRFloatExpI* r);

protected:
  ZovKSRFloatExpI* l_;
  ZovKSRFloatExpI* r_;
};

class ZovKSRFloatAddI final : public ZovKSRFloatBinaryExpI {
public:
  ZovKSRFloatAddI(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatAddI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* p) override;
};

class ZovKSRFloatSubI final : public ZovKSRFloatBinaryExpI {
public:
  ZovKSRFloatSubI(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatSubI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* p) override;
};

// x + c; once activated it keeps its own bounds through a link constraint.
class ZovKSRFloatCstAddI final : public ZovKSRFloatUnaryExpI {
public:
  ZovKSRFloatCstAddI(ZovKSRFloatExpI* x, double c);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatCstAddI>(); }
  void activate() override;
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* p) override;
};

// c - x; once activated it keeps its own bounds through a link constraint.
class ZovKSRCstFloatSubI final : public ZovKSRFloatUnaryExpI {
public:
  ZovKSRCstFloatSubI(double c, ZovKSRFloatExpI* x);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRCstFloatSubI>(); }
  void activate() override;
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* p) override;
};

// -x (exact).
class ZovKSRFloatOppI final : public ZovKSRFloatUnaryExpI {
public:
  explicit ZovKSRFloatOppI(ZovKSRFloatExpI* x);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatOppI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override { x_->setRange(-b, -a); }
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* p) override;
};

// c times x; the positive and negative forms share one class token.
class ZovKSRCstFloatMulI : public ZovKSRFloatUnaryExpI {
public:
  using ZovKSRFloatUnaryExpI::ZovKSRFloatUnaryExpI;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRCstFloatMulI>(); }
  ZovKSRFloatExpI* getDerivative(ZovKSRFloatExpI* p) override;

protected:
  bool matchesConstantBits() const override { return true; }
};

class ZovKSRCstFloatMulPosI final : public ZovKSRCstFloatMulI {
public:
  ZovKSRCstFloatMulPosI(double c, ZovKSRFloatExpI* x);
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
};

class ZovKSRCstFloatMulNegI final : public ZovKSRCstFloatMulI {
public:
  ZovKSRCstFloatMulNegI(double c, ZovKSRFloatExpI* x);
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
};

// x / c. With c = 0 the quotient is unbounded while x may be 0, and undefined (every narrowing
// fails) once x excludes 0.
class ZovKSRFloatCstDivI final : public ZovKSRFloatUnaryExpI {
public:
  ZovKSRFloatCstDivI(ZovKSRFloatExpI* x, double c);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatCstDivI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double a, double b) override;
  bool isUndefined() const { return undefined_ != 0; }

protected:
  bool matchesConstantBits() const override { return true; }

private:
  std::int64_t undefined_;
};

// Makers. The float zero is the manager's shared constant 0.
ZovKSRFloatExpI* ZovKSRFloatScale(double c, ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovKSRFloatScale(ZovKSRFloatExpI* x, double c);
ZovKSRFloatExpI* ZovKSRFloatDivByCst(ZovKSRFloatExpI* x, double c);
ZovKSRFloatExpI* ZovKSRFloatPlus(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovKSRFloatPlus(ZovKSRFloatExpI* x, double c);
ZovKSRFloatExpI* ZovKSRFloatPlus(double c, ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovKSRFloatMinus(double c, ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRFloatExpI* x, double c);
ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRFloatExpI* x, ZovKSRIntExpI* n);
ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRIntExpI* n, ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovKSRFloatOpposite(ZovKSRFloatExpI* x);

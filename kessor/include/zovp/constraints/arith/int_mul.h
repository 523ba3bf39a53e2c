// Products of integer expressions: one class per sign situation of the operands, each with a variant
// that computes its bounds in doubles when a bound product may leave the engine range.
#pragma once

#include <cstdint>

#include "zovp/constraints/arith/int_arith.h"

class ZovBinaryVarI;

// Exact floor and ceiling of a / b (b != 0).
inline std::int64_t ZovFloorQuotient(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline std::int64_t ZovCeilQuotient(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}
// A double clamped to the engine range (NaN gives 0).
std::int64_t ZovClampToIntRange(double v);
// An engine bound as a double: the range ends become the infinities.
double ZovBoundToDouble(std::int64_t v);
inline bool ZovIsInfiniteBound(std::int64_t v) { return v >= ZovIntMax || v <= -ZovIntMax; }

// Smallest and largest integer q with q·y = z for some y in [ylo, yhi] and z in [zlo, zhi]; fails
// when z excludes 0 and y is 0. The Inf forms answer the range end when the z bound they divide is
// infinite.
std::int64_t ZovMaxQuotient(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi);
std::int64_t ZovMinQuotient(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi);
std::int64_t ZovMaxQuotientInf(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi);
std::int64_t ZovMinQuotientInf(ZovManagerI* m, std::int64_t ylo, std::int64_t yhi, std::int64_t zlo, std::int64_t zhi);

// x·y with operands of any sign; Overflow computes the bound products in doubles and clamps them.
template <bool Overflow>
class ZovSignedMulI final : public ZovKSRBinaryExpI {
public:
  using ZovKSRBinaryExpI::ZovKSRBinaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovSignedMulI>(); }
  std::int64_t getExistsHashCode() const override;
  void display(std::ostream& os) const override;
  bool isSymmetric() const override { return true; }
  bool isFixed() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
};
using ZovKSRMulI = ZovSignedMulI<false>;
using ZovOverflowMulI = ZovSignedMulI<true>;

// x·y with x, y >= 0.
template <bool Overflow>
class ZovNonNegMulI final : public ZovKSRBinaryExpI {
public:
  using ZovKSRBinaryExpI::ZovKSRBinaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovNonNegMulI>(); }
  std::int64_t getExistsHashCode() const override;
  void display(std::ostream& os) const override;
  bool isSymmetric() const override { return true; }
  bool isFixed() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
};
using ZovPosMulI = ZovNonNegMulI<false>;
using ZovOverflowPosMulI = ZovNonNegMulI<true>;

// x·y with both operands within [0, 1].
class ZovKSRBoolMulI final : public ZovKSRBinaryExpI {
public:
  using ZovKSRBinaryExpI::ZovKSRBinaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRBoolMulI>(); }
  std::int64_t getExistsHashCode() const override {
    return static_cast<std::int64_t>(ZovBinaryExprKey(getTypeInfo(), left_, right_));
  }
  void display(std::ostream& os) const override;
  bool isSymmetric() const override { return false; }
  std::int64_t getMin() const override { return left_->getMin() != 0 && right_->getMin() != 0 ? 1 : 0; }
  std::int64_t getMax() const override { return left_->getMax() != 0 && right_->getMax() != 0 ? 1 : 0; }
  void setRange(std::int64_t a, std::int64_t b) override;
  // Over two 0-1 variables: an operand or the constant 0 when one is fixed, else a new 0-1 variable
  // tied by b = x·y.
  ZovKSRIntVarI* makeIntVar() override;
};

// b = x·y over three 0-1 variables.
class ZovBinaryTimesIConstraintI final : public ZovKSRConstraintI {
public:
  ZovBinaryTimesIConstraintI(ZovBinaryVarI* b, ZovBinaryVarI* x, ZovBinaryVarI* y);
  void post() override;
  void propagate() override;

private:
  ZovBinaryVarI* b_;
  ZovBinaryVarI* x_;
  ZovBinaryVarI* y_;
};

// c·x for c >= 2. Both variants answer the token of ZovKSRIntMulI, so that one table entry serves both.
class ZovKSRIntMulI;
template <bool Overflow>
class ZovScaledMulI final : public ZovKSRUnaryExpI {
public:
  using ZovKSRUnaryExpI::ZovKSRUnaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntMulI>(); }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
  // The plain form is the positive-multiple view of x's variable.
  ZovKSRIntVarI* makeIntVar() override;
};
using ZovKSRIntMulPosI = ZovScaledMulI<false>;
using ZovOverflowIntMulPosI = ZovScaledMulI<true>;

// The makers are ZovKSRIntExp::times, timesConstant, mulPos and mul (int_handles.h).

// Integer quotients truncated towards zero: x / y, c / y and x / c. A divisor that is an expression
// never takes the value 0: the quotient removes 0 from its variable.
#pragma once

#include <cstdint>

#include "zovp/constraints/arith/int_arith.h"
#include "zovp/kernel/word_stack.h"

// x / y; y is stored as its variable.
class ZovKSRDivI final : public ZovKSRBinaryExpI {
public:
  ZovKSRDivI(ZovKSRIntExpI* x, ZovKSRIntVarI* y);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRDivI>(); }
  std::int64_t getExistsHashCode() const override {
    return static_cast<std::int64_t>(ZovBinaryExprKey(getTypeInfo(), left_, right_));
  }
  bool isSymmetric() const override { return false; }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;

private:
  ZovKSRIntVarI* divisor() const { return static_cast<ZovKSRIntVarI*>(right_); }
  // y from a one-signed x and the quotient range [a, b].
  void narrowDivisor(std::int64_t a, std::int64_t b);
  // x from a one-signed y and the quotient range [a, b].
  void narrowDividend(std::int64_t a, std::int64_t b);
};

// c / y with a constant numerator; y is stored as its variable, which loses 0.
class ZovKSRDivIntI final : public ZovKSRUnaryExpI {
public:
  ZovKSRDivIntI(std::int64_t c, ZovKSRIntVarI* y);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRDivIntI>(); }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;

private:
  ZovKSRIntVarI* divisor() const { return static_cast<ZovKSRIntVarI*>(operand_); }
};

// x / c with a constant divisor: c >= 0 (0 gives infinite bounds and fails on any narrowing) and
// c <= -2. Both answer the token of ZovKSRIntDivI.
class ZovKSRIntDivI;
template <bool Negative>
class ZovConstantDivI final : public ZovKSRUnaryExpI {
public:
  using ZovKSRUnaryExpI::ZovKSRUnaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntDivI>(); }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
};
using ZovOverflowIntDivPI = ZovConstantDivI<false>;
using ZovOverflowIntDivNI = ZovConstantDivI<true>;

// The remainder x - (x / y)·y of a truncated quotient, given as that form, its dividend x and its
// divisor y: it has the sign of x, is no larger than x and smaller than y in magnitude, r in
// [min(0, x), max(0, x)] and |r| < |y|. A bound on it reaches x and y at once: alone, the form's
// two readings of x push each other's bounds by |y| a round (x % 2 <= -1 over the widest x lowers
// x's upper bound by 2 a round down to -1).
class ZovKSRRemainderI final : public ZovKSRBinaryExpI {
public:
  ZovKSRRemainderI(ZovKSRIntExpI* form, ZovKSRIntExpI* dividend, ZovKSRIntExpI* divisor);
  // The remainder of the form, recorded with the other remainders of its dividend, whose residues
  // its bounds read.
  static ZovKSRRemainderI* make(ZovKSRIntExpI* form, ZovKSRIntExpI* dividend, ZovKSRIntExpI* divisor);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRRemainderI>(); }
  bool isSymmetric() const override { return false; }
  // The dividend and the divisor are read within the form: their events reach the form already.
  void whenEvent(ZovKSRDemonI* demon) override { left_->whenEvent(demon); }
  void display(std::ostream& os) const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;

private:
  // The largest magnitude of a remainder: the divisor's largest magnitude less 1.
  std::int64_t largest() const;
  // |y| >= k: y leaves (-k, k) from the side it can.
  void divisorAtLeast(std::int64_t k);
  // The dividend's bounds moved to the nearest values whose remainders by every fixed divisor of a
  // remainder of it lie in the ranges asked of those remainders.
  void snapDividend();
  ZovKSRIntExpI* divisor_;
  // The range asked of the remainder at this point of the search.
  ZovRevCell askedMin_, askedMax_;
};

// The makers are ZovKSRIntExp::div, divByConstant and divConstant (int_handles.h).

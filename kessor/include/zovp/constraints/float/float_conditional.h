// The float expression that is p when a constraint holds and q when it does not: b p + (1 - b) q
// for the 0-1 variable b of the constraint. While b is open its bounds are the hull of p's and q's;
// a range that excludes one side decides b.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/vars/float_expr.h"

class ZovKSRFloatConditionalI final : public ZovKSRFloatExpI {
public:
  ZovKSRFloatConditionalI(ZovKSRConstraintI* c, ZovKSRFloatExpI* p, ZovKSRFloatExpI* q);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatConditionalI>(); }
  void recompute() override;
  void setRangeImpl(double a, double b) override;
  void whenRangeImpl(ZovKSRDemonI* demon) override;
  ZovKSRIntVarI* getCondition() const { return b_; }

private:
  ZovKSRConstraintI* c_;
  ZovKSRIntVarI* b_;
  ZovKSRFloatExpI* bView_;
  ZovKSRFloatExpI* p_;
  ZovKSRFloatExpI* q_;
};

ZovKSRFloatExpI* ZovKSRFloatConditional(ZovKSRConstraintI* c, ZovKSRFloatExpI* p, ZovKSRFloatExpI* q);

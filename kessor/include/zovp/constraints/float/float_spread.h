// The spread constraint: the mean and the population standard deviation of n integer expressions
// are two float expressions; and the scalar product of two float-variable arrays.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/float_expr.h"

class ZovKSRSpreadI : public ZovKSRConstraintI {
public:
  ZovKSRSpreadI(ZovKSRIntVarArray vars, ZovKSRFloatExpI* mean, ZovKSRFloatExpI* sd);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  struct Event {
    std::int64_t index;
    std::int64_t value;
  };
  void evaluateSegment(double a, double b);

  ZovKSRIntVarArray vars_;
  ZovKSRFloatExpI* mean_;
  ZovKSRFloatExpI* sd_;
  ZovKSRFloatExpI** views_;
  ZovKSRFloatExpI** squares_;
  ZovKSRFloatExpI* total_;
  ZovKSRFloatExpI* nVar_;
  Event* events_;
  std::int64_t count_;
  double nd_;
  // Sweep state, recomputed at each propagation.
  double outSum_, free_, outSquares_, best_, sumLow_, sumHigh_;
  bool hasSumLow_, hasSumHigh_;
};

// The mean of vars is mean and their population standard deviation is sd.
ZovKSRConstraintI* ZovKSRSpread(ZovKSRIntVarArray vars, ZovKSRFloatExpI* mean, ZovKSRFloatExpI* sd);
// The sum of a[i] times b[i]; arrays of different sizes are reported (error 5).
ZovKSRFloatExpI* ZovKSRFloatScalProd(const ZovKSRFloatVarArray& a, const ZovKSRFloatVarArray& b);

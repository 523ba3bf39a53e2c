// The counting form of distribute, used inside the sequence constraint: for every i, the number of variables equal to
// values[i] lies in the domain of cards[i]. Counting consistency: each count lies between the variables fixed to the
// value and those that may take it, and a count at either end fixes the others.
#pragma once

#include <cstdint>

#include "zovp/engine_arrays.h"
#include "zovp/inference_level.h"

class ZovKSRCountingDistributeI : public ZovKSRConstraintWithFilterI {
public:
  ZovKSRCountingDistributeI(ZovKSRIntVarArray cards, ZovKSRIntArray values, ZovKSRIntVarArray vars);
  void post() override;
  void propagate() override;
  bool useInferenceLevel(std::int32_t level) override { return level >= 0 && level <= 3; }

private:
  ZovKSRIntVarArray cards_;
  ZovKSRIntArray values_;
  ZovKSRIntVarArray vars_;
};

// Level 0 to 3; 4 or more is reported (error 44) and gives no constraint; no values give the true
// constraint.
ZovKSRConstraintI* ZovKSRCountingDistribute(ZovKSRIntVarArray cards, ZovKSRIntArray values, ZovKSRIntVarArray vars,
                                            std::int64_t level);

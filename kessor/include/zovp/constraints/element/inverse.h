// Two arrays of integer variables as mutually inverse functions: f[i] = j exactly when invf[j] = i.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"

class ZovKSRInverseCstI : public ZovKSRConstraintI {
public:
  // Keeps copies of both arrays.
  ZovKSRInverseCstI(ZovKSRIntVarArray f, ZovKSRIntVarArray invf);
  void post() override;
  void propagate() override;
  // Side 0 is f, side 1 invf: the variable at index of that side changed.
  void propagateSide(int side, std::int64_t index);

private:
  ZovKSRIntVarArray sides_[2];
};

ZovKSRConstraintI* ZovKSRMakeInverse(ZovKSRIntVarArray f, ZovKSRIntVarArray invf);

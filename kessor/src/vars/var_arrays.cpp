// The parts of the engine arrays that make or read variables.
#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_handles.h"

ZovKSRIntVarArray::ZovKSRIntVarArray(ZovManagerI* manager, std::int64_t n, std::int64_t min, std::int64_t max)
    : ZovKSRIntVarArray(manager, n) {
  // A new variable is made for each slot, so the elements start with the same bounds but narrow
  // independently.
  for (std::int64_t i = 0; i < n; ++i) first_[i] = ZovKSRIntVar(manager, min, max).getImpl();
}

ZovKSRFloatVarArray::ZovKSRFloatVarArray(ZovManagerI* manager, ZovKSRFloatExpI* expression)
    : ZovKSRFloatVarArray(manager, 1) {
  impl_->at(0) = expression;
}

// The cast is unchecked, so the array must hold only float expressions.
ZovKSRFloatExpI* ZovKSRFloatVarArray::get(std::int64_t v) const { return static_cast<ZovKSRFloatExpI*>(impl_->at(v)); }

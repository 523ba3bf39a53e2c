// Lexicographic order of two arrays of integer expressions: x <=lex y.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/word_stack.h"

class ZovKSRLexCtI : public ZovKSRConstraintI {
public:
  // Arrays of different sizes are reported (code 5).
  ZovKSRLexCtI(ZovKSRIntVarArray x, ZovKSRIntVarArray y);
  void post() override;
  void propagate() override;

private:
  void watch(std::int64_t i);
  ZovKSRIntVarArray y_;
  ZovKSRIntVarArray x_;
  // The first position not known to hold equal values; the size once the order is entailed.
  ZovRevCell alpha_;
};

// One element: y_0 >= x_0; no elements are reported (code 5) and give null.
ZovKSRConstraintI* ZovLex(ZovKSRIntVarArray x, ZovKSRIntVarArray y);

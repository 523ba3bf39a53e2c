// The engine class tokens drawn at start-up (zovp/kernel/startup.h), before any solver exists.
#include <vector>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_div.h"
#include "zovp/constraints/arith/int_mul.h"
#include "zovp/constraints/arith/int_sum.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_power.h"
#include "zovp/constraints/float/float_product.h"
#include "zovp/kernel/startup.h"

namespace {
template <class T>
ZovStartupTypeId idOf(const char* name) {
  return {name, ZovTypeIndexOf<T>()};
}

// The classes whose objects the shared-object makers look up by token: their tokens are drawn
// here, before any solver exists. A subclass that keeps its base's getTypeInfo (the positive and
// negative constant products, the constant divisions and products of the integer side) answers
// its base's token and has none of its own.
std::vector<ZovStartupTypeId> drawTypeIds() {
  return {
      idOf<ZovKSRFloatAbsI>("ZovKSRFloatAbsI"),
      idOf<ZovKSRFloatCstMaxI>("ZovKSRFloatCstMaxI"),
      idOf<ZovKSRFloatCstMinI>("ZovKSRFloatCstMinI"),
      idOf<ZovKSRFloatMaxI>("ZovKSRFloatMaxI"),
      idOf<ZovKSRFloatMinI>("ZovKSRFloatMinI"),
      idOf<ZovKSRFloatSquareI>("ZovKSRFloatSquareI"),
      idOf<ZovKSRCstFloatMulI>("ZovKSRCstFloatMulI"),
      idOf<ZovKSRFloatCstDivI>("ZovKSRFloatCstDivI"),
      idOf<ZovKSRCstFloatDivI>("ZovKSRCstFloatDivI"),
      idOf<ZovKSRFloatDivI>("ZovKSRFloatDivI"),
      idOf<ZovKSRFloatMulI>("ZovKSRFloatMulI"),
      idOf<ZovKSRExponentI>("ZovKSRExponentI"),
      idOf<ZovKSRFloatIntPowerI>("ZovKSRFloatIntPowerI"),
      idOf<ZovKSRFloatPowerI>("ZovKSRFloatPowerI"),
      idOf<ZovKSRLogI>("ZovKSRLogI"),
      idOf<ZovKSRBoolMulI>("ZovKSRBoolMulI"),
      idOf<ZovKSRDivI>("ZovKSRDivI"),
      idOf<ZovKSRDivIntI>("ZovKSRDivIntI"),
      idOf<ZovKSRIntDivI>("ZovKSRIntDivI"),
      idOf<ZovKSRIntMulI>("ZovKSRIntMulI"),
      idOf<ZovSignedMulI<false>>("ZovSignedMulI"),
      idOf<ZovSignedMulI<true>>("ZovOverflowSignedMulI"),
      idOf<ZovNonNegMulI<false>>("ZovNonNegMulI"),
      idOf<ZovNonNegMulI<true>>("ZovOverflowNonNegMulI"),
      idOf<ZovOverflowArraySumI>("ZovOverflowArraySumI"),
      idOf<ZovKSREqConstraint>("ZovKSREqConstraint"),
      idOf<ZovKSREqOrEscapeConstraint>("ZovKSREqOrEscapeConstraint"),
      idOf<ZovKSREqRangeConstraint>("ZovKSREqRangeConstraint"),
      idOf<ZovKSRLeOffsetI>("ZovKSRLeOffsetI"),
      idOf<ZovKSRNeqConstraint>("ZovKSRNeqConstraint"),
      idOf<ZovKSRNeqRangeConstraint>("ZovKSRNeqRangeConstraint"),
      idOf<ZovRangeI>("ZovRangeI"),
      idOf<ZovNotRangeI>("ZovNotRangeI"),
  };
}
}  // namespace

const std::vector<ZovStartupTypeId>& ZovGetStartupTypeIds() {
  static const std::vector<ZovStartupTypeId> ids = drawTypeIds();
  return ids;
}

// Propagations over float expressions that narrow a bound by a small step per round must settle in
// a bounded number of rounds, keeping every solution.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "float_test_support.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_product.h"

namespace float_fixpoint {

constexpr double Inf = std::numeric_limits<double>::infinity();

// (0.1 - x) / max(z, x) within 1e-11 of -1 holds for x >= 1e10 only: each round of the division's
// narrowing raises x's lower bound by 0.1 - 1e-11 x, which would take about 1e11 rounds.
TEST(FloatFixpoint, AQuotientThatRaisesABoundByATenthPerRoundSettles) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -Inf, 1e10);
  ZovKSRFloatExpI* z = ZovKSRFloatVar(&m, -1.2139568369854645, 0.70740592163948879);
  ZovKSRFloatExpI* e = ZovKSRFloatDivide(ZovKSRFloatMinus(0.1, x), ZovKSRFloatMax(z, x));
  bool failed = false;
  try {
    m.add(floatRange(e, -1 - 1e-11, -1 + 1e-11));
  } catch (ZovKSRFailException&) {
    failed = true;
  }
  EXPECT_FALSE(failed);
  EXPECT_LE(x->getMin(), 1e10);
  EXPECT_EQ(x->getMax(), 1e10);
}

}  // namespace float_fixpoint

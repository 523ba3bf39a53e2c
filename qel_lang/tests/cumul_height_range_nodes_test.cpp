// The evaluator's nodes of pulses and steps whose height is a range: built like those of a single
// height (the range's smallest height in the height node, the largest in its own node), so that
// the heights at an interval's start or end over a sum of them are known or open as for single
// heights.
#include <gtest/gtest.h>

#include <utility>

#include "../src/eval/nodes/cumul_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"

namespace cumul_height_range_nodes_test {

class CumulHeightRangeNodes : public EvaluatorTest {
protected:
  KivIntExprI* constant(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  KivAdvCumulVarAtomI* ranged(KivInt kind, KivIntervalVarI* x, KivInt low, KivInt high) {
    return new (env()) KivAdvCumulVarAtomI(env(), kind, x, constant(low), constant(high));
  }
  std::pair<KivInt, KivInt> height(KivInt atStart, KivIntervalVarI* x, KivCumulFunctionExprI* f, KivIntExprI* absent) {
    auto* node = static_cast<KivEvalIntExprI*>(
        evaluator->getNode(new (env()) KivAdvCumulHeightExprI(env(), atStart, x, f, absent)));
    return {node->getIntMin(), node->getIntMax()};
  }
};

TEST_F(CumulHeightRangeNodes, HeightsOverSumsOfRangedAtoms) {
  KivIntervalVarI* absent = interval(true);
  KivIntervalVarI* open = interval(false);
  for (KivInt kind : {KivInt{0}, KivInt{-1}, KivInt{1}}) {
    SCOPED_TRACE(kind);
    auto* onAbsent = ranged(kind, absent, 1, 3);
    auto* onOpen = ranged(kind, open, 2, 4);
    KivCumulFunctionExprI* known = new (env()) KivAddCumulFunctionsI(
        onAbsent, new (env()) KivAdvCumulConstAtomI(env(), constant(0), constant(5), constant(1)));
    // A known function and an absent interval: the absent value, whatever the heights.
    EXPECT_EQ(height(1, absent, known, constant(7)), std::make_pair(KivInt{7}, KivInt{7}));
    EXPECT_EQ(height(0, absent, known, nullptr), std::make_pair(KivInt{0}, KivInt{0}));
    // With an atom on an interval whose times are not known, the function and the height are open.
    KivCumulFunctionExprI* f = new (env()) KivAddCumulFunctionsI(known, onOpen);
    EXPECT_EQ(height(1, absent, f, constant(7)), std::make_pair(KivInt{0}, KivInt{9007199254740991}));
    EXPECT_EQ(height(1, open, f, nullptr), std::make_pair(KivInt{0}, KivInt{9007199254740991}));
    evaluator->extractOne(f);
    EXPECT_NE(dynamic_cast<KivEvalAdvCumulVarAtomI*>(evaluator->getEvalExpr(onOpen)), nullptr);
  }
}

}  // namespace cumul_height_range_nodes_test

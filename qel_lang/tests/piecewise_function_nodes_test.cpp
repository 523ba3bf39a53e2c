// The evaluator's nodes of piecewise-linear and step functions as objects: functions whose pieces
// are expressions, functions over generators, conditional functions, and who owns the functions
// they evaluate to, each function read back point by point against the function written out; the
// functions and overlaps measured on intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "../src/eval/nodes/piecewise_function_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array_handles.h"
#include "kiv/linear_expr.h"
#include "kiv/operators.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/variables.h"
#include "kivqel/eval/piecewise_function_value.h"

namespace {

class PiecewiseFunctionNodesTest : public EvaluatorTest {
protected:
  KivNumExprI* constant(KivNum value) { return new (env()) KivNumLinTermI(env(), value); }
  KivNumExprArray array(std::initializer_list<KivNumExprI*> items) {
    KivNumExprArray a(env_, 0);
    for (KivNumExprI* item : items) a.add(KivNumExprArg(item));
    return a;
  }
  // The function the expression stands for, owned by the test when it was made for it.
  KivAdvPiecewiseFunctionI* value(KivAdvPiecewiseFunctionExprI* expression) {
    bool made = false;
    KivAdvPiecewiseFunctionI* function = KivQelEvaluatePiecewiseFunction(evaluator, expression, made);
    if (made) made_.push_back(function);
    return function;
  }
  // The function's values at the points against the reference.
  static void expectValues(KivAdvPiecewiseFunctionI* function, const std::vector<KivNum>& points,
                           const std::function<KivNum(KivNum)>& reference) {
    for (KivNum x : points) EXPECT_DOUBLE_EQ(function->getSegmentedFunction()->getValue(x), reference(x)) << x;
  }
  ~PiecewiseFunctionNodesTest() override {
    for (KivAdvPiecewiseFunctionI* f : made_) delete f;
  }

  std::vector<KivAdvPiecewiseFunctionI*> made_;
};

const std::vector<KivNum> Points = {-50, -1, 0, 1.5, 2, 3.25, 4, 5, 9.5, 10, 11, 40};

TEST_F(PiecewiseFunctionNodesTest, FunctionsOfExpressions) {
  // stepwise{1 -> 2; 3 -> 5; 0}
  auto* step = new (env()) KivAdvPiecewiseExprFunctionI(env(), array({constant(2), constant(5)}),
                                                        array({constant(1), constant(3), constant(0)}), "steps");
  KivAdvPiecewiseFunctionI* steps = value(step);
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_TRUE(steps->isStepFunction());
  EXPECT_STREQ(steps->getName(), "steps");
  expectValues(steps, Points, [](KivNum x) { return x < 2 ? 1.0 : x < 5 ? 3.0 : 0.0; });
  // piecewise{1 -> 0; 0 -> 10; -1}(0, 5)
  auto* linear = new (env())
      KivAdvPiecewiseExprFunctionI(env(), array({constant(0), constant(10)}),
                                   array({constant(1), constant(0), constant(-1)}), constant(0), constant(5));
  KivAdvPiecewiseFunctionI* pwl = value(linear);
  EXPECT_FALSE(pwl->isStepFunction());
  expectValues(pwl, Points, [](KivNum x) { return x <= 0 ? 5 + x : x <= 10 ? 5.0 : 15 - x; });
  // A function given by data is its own value, still owned by whoever made it.
  EXPECT_EQ(value(steps), steps);
  EXPECT_EQ(made_.size(), 2u);
}

TEST_F(PiecewiseFunctionNodesTest, ANewComputationReplacesTheFunctionANodeHolds) {
  KivNumVar level(env_, 0, 10, "level");
  auto* step = new (env()) KivAdvPiecewiseExprFunctionI(
      env(), array({constant(2)}), array({constant(1), static_cast<KivNumExprI*>(level.getImpl())}));
  auto* node = static_cast<KivEvalAdvPiecewiseFunctionExprI*>(evaluator->getNode(step));
  // An operand that is not fixed: not a known function, and no value.
  EXPECT_FALSE(node->isDecisionExpr(true));
  EXPECT_THROW(node->getSubstitutionAsQelPiecewiseFunction(), KivModelEvaluator::Unbound);
  static_cast<KivEvalNumExprI*>(evaluator->getNode(level.getImpl()))->setRange(7, 7);
  EXPECT_TRUE(node->isDecisionExpr(true));
  EXPECT_FALSE(node->isDecisionExpr(false));
  // The node keeps what it computed until it computes again (ASan checks the release).
  KivAdvPiecewiseFunctionI* first = node->getSubstitutionAsQelPiecewiseFunction();
  EXPECT_EQ(first->getSegmentedFunction()->getValue(3), 7);
  KivAdvPiecewiseFunctionI* second = node->getSubstitutionAsQelPiecewiseFunction();
  EXPECT_EQ(second->getSegmentedFunction()->getValue(3), 7);
}

TEST_F(PiecewiseFunctionNodesTest, FunctionsOverGenerators) {
  KivIntIndex i(env_, "i");
  // stepwise(i in {1, 2, 3}){i -> 2i; 10}
  KivNumExprArg twice = i * 2;
  auto* steps = new (env()) KivAggregateStepFunctionI(env(), over({generator(i, {1, 2, 3})}), twice.getImpl(),
                                                      static_cast<KivNumExprI*>(i.getImpl()), constant(10));
  KivAdvPiecewiseFunctionI* f = value(steps);
  EXPECT_TRUE(f->isStepFunction());
  expectValues(f, Points, [](KivNum x) { return x < 2 ? 1.0 : x < 4 ? 2.0 : x < 6 ? 3.0 : 10.0; });
  // piecewise(i in {1, 2}){i -> 10i - 10; 0}(0, 5): slope 1 up to 0, 2 from 0 to 10, then 0.
  KivNumExprArg breakpoint = i * 10 - 10;
  auto* linear = new (env())
      KivAggregatePiecewiseFunctionI(env(), over({generator(i, {1, 2})}), breakpoint.getImpl(),
                                     static_cast<KivNumExprI*>(i.getImpl()), constant(0), constant(0), constant(5));
  KivAdvPiecewiseFunctionI* g = value(linear);
  expectValues(g, Points, [](KivNum x) { return x <= 0 ? 5 + x : x <= 10 ? 5 + 2 * x : 25.0; });
  // Over an empty generator: no step point and one value.
  auto* empty = new (env()) KivAggregateStepFunctionI(env(), over({generator(i, {})}), twice.getImpl(),
                                                      static_cast<KivNumExprI*>(i.getImpl()), constant(4));
  expectValues(value(empty), Points, [](KivNum) { return 4.0; });
  // The display writes the pieces value first.
  std::ostringstream text;
  evaluator->getNode(steps)->display(text);
  EXPECT_EQ(text.str(), "stepFunction { 1 -> 2 2 -> 4 3 -> 6; 10 };");
}

TEST_F(PiecewiseFunctionNodesTest, UnboundPartsOfAggregates) {
  KivIntIndex i(env_, "i");
  KivNumVar free(env_, 0, 1, "free");
  auto* body =
      new (env()) KivAggregateStepFunctionI(env(), over({generator(i, {1})}), static_cast<KivNumExprI*>(i.getImpl()),
                                            static_cast<KivNumExprI*>(free.getImpl()), constant(0));
  EXPECT_THROW(value(body), KivModelEvaluator::Unbound);
  auto* last =
      new (env()) KivAggregateStepFunctionI(env(), over({generator(i, {1})}), static_cast<KivNumExprI*>(i.getImpl()),
                                            constant(0), static_cast<KivNumExprI*>(free.getImpl()));
  try {
    value(last);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivEvalAggregateSlopesPwlI::makeSegmentedFunction");
  }
}

TEST_F(PiecewiseFunctionNodesTest, ConditionalFunctionsReadTheThenBranchOnlyForOne) {
  auto* one = new (env()) KivAdvPiecewiseExprFunctionI(env(), array({constant(0)}), array({constant(1), constant(1)}));
  auto* two = new (env()) KivAdvPiecewiseExprFunctionI(env(), array({constant(0)}), array({constant(2), constant(2)}));
  for (KivInt condition : {0, 1, 2}) {
    SCOPED_TRACE(condition);
    auto* choice = new (env()) KivConditionalPiecewiseFunctionExprI(env(), constant(condition), one, two);
    expectValues(value(choice), {-1, 0, 1}, [&](KivNum) { return condition == 1 ? 1.0 : 2.0; });
  }
  KivNumVar free(env_, 0, 1, 1, "free");
  auto* open =
      new (env()) KivConditionalPiecewiseFunctionExprI(env(), static_cast<KivNumExprI*>(free.getImpl()), one, two);
  auto* node = static_cast<KivEvalAdvPiecewiseFunctionExprI*>(evaluator->getNode(open));
  EXPECT_FALSE(node->isDecisionExpr(true));
  try {
    node->getSubstitutionAsQelPiecewiseFunction();
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivEvalConditionalPiecewiseFunctionExprI::getSubstitutionAsQelPiecewiseFunction");
  }
}

TEST_F(PiecewiseFunctionNodesTest, FunctionsAndOverlapsMeasuredOnIntervals) {
  auto* absent = new (env()) KivIntervalVarI(env());
  absent->setStatusWord(KivIntervalVarI::Absent);
  // Present, within the window [0, 10] and of size 10: its start lies in 0..2^52-2, its end in
  // ..10.
  auto* placed = new (env()) KivIntervalVarI(env());
  placed->setPresent();
  placed->setStartEndRange(0, 10);
  placed->setSizeRange(10, 10);
  auto range = [&](KivNumExprI* e) {
    KivNum lb = 0;
    KivNum ub = 0;
    static_cast<KivEvalNumExprI*>(evaluator->getNode(e))->getRange(lb, ub);
    return std::pair<KivNum, KivNum>(lb, ub);
  };
  // stepwise{100 -> 4; 50 -> 8; 100} at the start (kind 0) and at the end (kind 1).
  auto* calendar = new (env()) KivAdvPiecewiseExprFunctionI(env(), array({constant(4), constant(8)}),
                                                            array({constant(100), constant(50), constant(100)}));
  EXPECT_EQ(range(new (env()) KivIntervalVarEvalI(env(), placed, 0, calendar, constant(-1))),
            (std::pair<KivNum, KivNum>(50, 100)));
  EXPECT_EQ(range(new (env()) KivIntervalVarEvalI(env(), absent, 1, calendar, constant(-1))),
            (std::pair<KivNum, KivNum>(-1, -1)));
  // Overlap with the window [5, 15): at most 5; an absent interval gives the absent value.
  EXPECT_EQ(range(new (env()) KivOverlapConstExprI(env(), placed, 5, 15, 7)), (std::pair<KivNum, KivNum>(0, 5)));
  EXPECT_EQ(range(new (env()) KivOverlapConstExprI(env(), absent, 5, 15, 7)), (std::pair<KivNum, KivNum>(7, 7)));
  EXPECT_EQ(range(new (env()) KivOverlapVarExprI(env(), placed, absent, 3)), (std::pair<KivNum, KivNum>(3, 3)));
  // A window that ends where the interval's latest end is: no overlap possible.
  EXPECT_EQ(range(new (env()) KivOverlapConstExprI(env(), placed, 10, 20, 7)), (std::pair<KivNum, KivNum>(0, 0)));
}

}  // namespace

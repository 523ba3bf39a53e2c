// Piecewise-linear nodes: functions given by breakpoints and slopes or by points, and over
// generators; their values (jumps included), their range over the argument's range, and the arrays
// the extractions read.
#include <gtest/gtest.h>

#include <vector>

#include "../src/eval/nodes/pwl_nodes.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/piecewise_linear.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

class PwlNodesTest : public ::testing::Test {
protected:
  PwlNodesTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~PwlNodesTest() override { env_.end(); }

  KivNumArray numbers(std::initializer_list<KivNum> values) {
    KivNumArray array(env_, 0);
    for (KivNum v : values) array.add(v);
    return array;
  }
  KivEvalPwlExprI* function(const KivNumExprArg& pwl) {
    return static_cast<KivEvalPwlExprI*>(evaluator->getNode(pwl.getImpl()));
  }
  static std::vector<KivNum> arrayOf(const KivNum* values, KivInt n) { return {values, values + n}; }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(PwlNodesTest, FunctionsGivenDirectly) {
  KivNumVar x(env_, -100, 100, "x");
  struct Case {
    const char* what;
    KivNumExprArg pwl;
    std::vector<std::pair<KivNum, KivNum>> values;
  } cases[] = {
      {"slopes 1, 2, 0 from 0 and 10 through (0, 5)",
       KivPiecewiseLinear(x, numbers({0, 10}), numbers({1, 2, 0}), 0, 5),
       {{-5, 0}, {5, 15}, {20, 25}}},
      {"a jump of 3 at 0 through (-1, 0)",
       KivPiecewiseLinear(x, numbers({0, 0}), numbers({1, 3, 1}), -1, 0),
       {{-1, 0}, {0, 1}, {0.5, 4.5}}},
      {"points (0, 0), (1, 2), (3, 2), slopes 0 before and 1 after",
       KivPiecewiseLinear(x, 0, numbers({0, 1, 3}), numbers({0, 2, 2}), 1),
       {{-1, 0}, {2, 2}, {4, 3}}},
  };
  for (const Case& c : cases) {
    KivEvalPwlExprI* node = function(c.pwl);
    ASSERT_NE(node, nullptr) << c.what;
    for (auto [at, expected] : c.values) EXPECT_DOUBLE_EQ(node->valueAt(at), expected) << c.what << " at " << at;
  }
  KivEvalPwlExprI* points = function(cases[2].pwl);
  EXPECT_EQ(arrayOf(points->getBreakpoints(), points->getNbBreakpoints()), (std::vector<KivNum>{0, 1, 3}));
  EXPECT_EQ(arrayOf(points->getSlopes(), points->getNbSegments()), (std::vector<KivNum>{0, 2, 0, 1}));
  // A repeated abscissa is a jump of the difference of the values.
  KivEvalPwlExprI* jump = function(KivPiecewiseLinear(x, 0, numbers({0, 1, 1}), numbers({0, 1, 3}), 0));
  EXPECT_EQ(arrayOf(jump->getSlopes(), jump->getNbSegments()), (std::vector<KivNum>{0, 1, 2, 0}));

  // The range over the argument's range counts the breakpoints in between (and the one below).
  auto* argument = KivEvalAsNum(evaluator->getNode(x.getImpl()));
  argument->setRange(0.5, 2);
  KivNum lb = 0;
  KivNum ub = 0;
  points->getRange(lb, ub);
  EXPECT_EQ(lb, 0);
  EXPECT_EQ(ub, 2);
  argument->setRange(2, 2);
  EXPECT_EQ(points->getMin(), 2);
  EXPECT_EQ(points->getMax(), 2);
}

TEST_F(PwlNodesTest, FunctionsOverGenerators) {
  KivIntIndex i(env_, "i");
  auto over = [&](std::initializer_list<KivInt> values) {
    auto* set = new (env_.getImpl()) KivIntSetI(env_.getImpl(), false);
    for (KivInt v : values) set->add(v);
    KivExtractableArray generators(env_, 0);
    generators.add(KivExtractable(
        i.getImpl()->makeGenerator(new (env_.getImpl()) KivIntCollectionConstI(env_.getImpl(), set, 1))));
    auto* comprehension = new (env_.getImpl()) KivComprehensionI(env_.getImpl(), generators);
    generators.end();
    return comprehension;
  };
  KivNumVar x(env_, -100, 100, "x");
  KivNumVar zero(env_, 0, 0, "zero");
  KivNumVar five(env_, 5, 5, "five");
  KivNumVar free(env_, 0, 1, "free");
  // Breakpoints 0 and 10 (10 i - 10), slopes 1 and 2 (i), last slope 0, anchor (0, 5).
  KivNumExprArg pwl = KivPiecewiseLinear(x, over({1, 2}), i * 10 - 10, i, zero, zero, five);
  auto* aggregate = static_cast<KivEvalAggregateSlopesPwlI*>(evaluator->getNode(pwl.getImpl()));
  ASSERT_TRUE(aggregate->isType(KivEvalAggregateSlopesPwlI::GetTypeInfo()));
  for (auto [at, expected] : {std::pair<KivNum, KivNum>{-5, 0}, {5, 15}, {20, 25}})
    EXPECT_DOUBLE_EQ(aggregate->valueAt(at), expected) << at;
  EXPECT_EQ(aggregate->getNbBreakpoints(), 2);
  EXPECT_EQ(aggregate->getNbSegments(), 3);
  EXPECT_EQ(arrayOf(aggregate->getSlopes(), aggregate->getNbSegments()), (std::vector<KivNum>{1, 2, 0}));
  EXPECT_EQ(arrayOf(aggregate->getBreakpoints(), aggregate->getNbBreakpoints()), (std::vector<KivNum>{0, 10}));
  EXPECT_EQ(aggregate->getAnchorY(), 5);
  EXPECT_FALSE(aggregate->isBound()) << "x is free";
  EXPECT_EQ(aggregate->getMin(), -95);
  EXPECT_EQ(aggregate->getMax(), 25);
  // A numeric node: the range reaches the function node through the numeric base too.
  KivEvalNumExprI* asNumber = KivEvalAsNum(aggregate);
  ASSERT_EQ(asNumber, aggregate);
  KivNum lb = 0;
  KivNum ub = 0;
  asNumber->getRange(lb, ub);
  EXPECT_EQ(lb, -95);
  EXPECT_EQ(ub, 25);
  // A change of a dependency drops the arrays; the next use rebuilds them.
  aggregate->push();
  EXPECT_EQ(aggregate->getNbSegments(), 3) << "arrays rebuilt after being dropped";

  // Over no combination: the line of the last slope through the anchor, and not bound.
  auto* none = static_cast<KivEvalAggregateSlopesPwlI*>(
      evaluator->getNode(KivPiecewiseLinear(x, over({}), i * 10 - 10, i, five, zero, zero).getImpl()));
  EXPECT_EQ(none->getNbBreakpoints(), 0);
  EXPECT_DOUBLE_EQ(none->valueAt(2), 10);
  EXPECT_FALSE(none->isBound());

  // An end value that is not bound is refused at the first use.
  auto* unbound = static_cast<KivEvalAggregateSlopesPwlI*>(
      evaluator->getNode(KivPiecewiseLinear(x, over({1}), i, i, free, zero, zero).getImpl()));
  EXPECT_THROW(unbound->getPwlExpr(), KivWrongUsage);
  EXPECT_FALSE(unbound->isBound());
}

}  // namespace

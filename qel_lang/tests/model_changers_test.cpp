// Changes of an extracted model reach the evaluator's nodes: children added to and removed from a
// conjunction, variable bounds refreshed, and changes that need the model extracted again.
#include <gtest/gtest.h>

#include "../src/eval/nodes/constraint_nodes.h"
#include "kiv/algorithm.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/logical_constraints.h"
#include "kiv/operators.h"
#include "kiv/range_constraint.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

class ModelChangersTest : public ::testing::Test {
protected:
  ModelChangersTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~ModelChangersTest() override { env_.end(); }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(ModelChangersTest, ConjunctionsFollowTheirChildren) {
  KivIntVar x(env_, 0, 10);
  KivConstraint both = (x >= 1) && (x <= 8);
  auto* node = static_cast<KivEvalAndI*>(evaluator->getNode(both.getImpl()));
  ASSERT_TRUE(node->isType(KivEvalAndI::GetTypeInfo()));
  KivInt before = node->getCount();
  auto* conjunction = static_cast<KivLogicalListConstraintI*>(both.getImpl());
  KivConstraint third = x >= 2;
  KivConstraint fourth = x <= 7;
  KivConstraintArray added(env_, 0);
  added.add(third);
  added.add(fourth);
  conjunction->add(added);
  ASSERT_EQ(node->getCount(), before + 2);
  EXPECT_EQ(node->getOperand(before), evaluator->getEvalExpr(third.getImpl()));
  EXPECT_EQ(node->getOperand(before + 1), evaluator->getEvalExpr(fourth.getImpl()));
  // Removing a constraint that is not a child changes nothing; a child goes.
  KivConstraint stranger = x >= 3;
  evaluator->getNode(stranger.getImpl());
  conjunction->remove(stranger.getImpl());
  EXPECT_EQ(node->getCount(), before + 2);
  conjunction->remove(third.getImpl());
  EXPECT_EQ(node->getCount(), before + 1);
}

TEST_F(ModelChangersTest, VariableBoundsRefreshAndRangesNeedANewExtraction) {
  KivIntVar x(env_, 0, 10);
  KivRange range(env_, 0.0, x, 5.0);
  KivEvalExprI* node = evaluator->getNode(range.getImpl());
  ASSERT_NE(node, nullptr);
  // Renaming changes nothing; new variable bounds keep the extraction.
  range.getImpl()->setName("r");
  x.getImpl()->setBounds(1, 9);
  EXPECT_EQ(evaluator->getEvalExpr(range.getImpl()), node);
  // The refreshed variable node reads the new bounds.
  auto* xNode = static_cast<KivEvalIntExprI*>(evaluator->getEvalExpr(x.getImpl()));
  ASSERT_NE(xNode, nullptr);
  EXPECT_EQ(xNode->getIntMin(), 1);
  EXPECT_EQ(xNode->getIntMax(), 9);
  // New range bounds need the range extracted again: without an extracted model the whole
  // extraction is cleared.
  range.setUB(4.0);
  EXPECT_EQ(evaluator->getEvalExpr(range.getImpl()), nullptr);
  EXPECT_NE(evaluator->getNode(range.getImpl()), nullptr);
}

}  // namespace

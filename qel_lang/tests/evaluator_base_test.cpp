// The evaluator's foundations: its changer tables, the protected binding through which generators
// try index values, the refused removal of evaluator-only expressions, and the checked casts.
#include <gtest/gtest.h>

#include "../src/eval/eval_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/algorithm.h"
#include "kiv/any_expr.h"
#include "kiv/change.h"
#include "kiv/checked_cast.h"
#include "kiv/linear_expr.h"
#include "kiv/operators.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_functions.h"
#include "kiv/variables.h"

namespace {

using EvaluatorBaseTest = EvaluatorTest;

// A posted constraint on an index: fails when the index is 3, overflows when it is 4.
class IndexWatcher : public KivEvalConstraintI {
public:
  IndexWatcher(KivAdvModelEvaluatorI* evaluator, KivEvalIntIndexI* index)
      : KivEvalConstraintI(evaluator, nullptr), index_(index) {
    setPosted(true);
  }
  void computeRange() override {}
  void post() override {
    ++posts;
    if (index_->getIntMin() == 3) evaluator_->abortEvaluation();
    if (index_->getIntMin() == 4) throw KivAdvModelEvaluator::Overflow();
  }
  KivInt posts = 0;

private:
  KivEvalIntIndexI* index_;
};

TEST_F(EvaluatorBaseTest, ProtectedBindingTriesAValueUnderTheWaitingConstraints) {
  auto* index = evaluator->makeNode<KivEvalIntIndexI>(evaluator, nullptr);
  auto* watcher = evaluator->makeNode<IndexWatcher>(evaluator, index);
  index->addDependent(watcher);

  EXPECT_EQ(evaluator->bindIntIndex(index, 2), 1);
  EXPECT_EQ(evaluator->getStatus(), KivQelModelEvaluatorI::Feasible);
  EXPECT_EQ(watcher->posts, 1);
  EXPECT_EQ(index->getIntMin(), 2);

  // The failing value answers 0 and leaves the queue empty.
  EXPECT_EQ(evaluator->bindIntIndex(index, 3), 0);
  EXPECT_EQ(evaluator->getStatus(), KivQelModelEvaluatorI::Infeasible);
  EXPECT_FALSE(evaluator->isPropagating());
  EXPECT_EQ(evaluator->bindIntIndex(index, 5), 1);
  EXPECT_EQ(watcher->posts, 3);

  // An overflow of a waiting constraint is tolerated: the value holds and the flag tells.
  EXPECT_EQ(evaluator->bindIntIndex(index, 4), 1);
  EXPECT_TRUE(evaluator->hasOverflow());
  EXPECT_EQ(evaluator->bindIntIndex(index, 6), 1);
  EXPECT_FALSE(evaluator->hasOverflow());

  // The float, symbol and tuple forms bind their index the same way.
  auto* number = evaluator->makeNode<KivEvalNumIndexI>(evaluator, nullptr);
  EXPECT_EQ(evaluator->bindNumIndex(number, 2.5), 1);
  EXPECT_EQ(number->getMin(), 2.5);
  auto* symbolIndex = evaluator->makeNode<KivEvalSymbolIndexI>(evaluator, nullptr);
  KivSymbolI* a = env()->makeSymbol("a");
  EXPECT_EQ(evaluator->bindSymbolIndex(symbolIndex, a), 1);
  EXPECT_EQ(symbolIndex->getValue(), a);
}

TEST_F(EvaluatorBaseTest, ChangersApplyByChangeTypeAndRefuseChangesUnderSubstitution) {
  // The common changer table starts at 64 entries and grows by doubling.
  KivModelEvaluatorCommonChanger table;
  EXPECT_EQ(table.getEntryCount(), 64);
  table.registerAll();
  EXPECT_TRUE(table.hasHandler(KivSetNumVarBounds::GetTypeIndex()));
  EXPECT_GE(table.getEntryCount(), 64);
  EXPECT_FALSE(table.hasHandler(table.getEntryCount()));

  // A bound change reaches the variable's node.
  KivNumVar x(env_, 0, 10, "x");
  KivEvalExprI* node = evaluator->getNode(x.getImpl());
  ASSERT_NE(node, nullptr);
  x.setBounds(3, 3);
  KivNum lo = 0;
  KivNum hi = 0;
  static_cast<KivEvalNumExprI*>(node)->getRange(lo, hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 3);

  // No change is accepted while another evaluator's substitution is installed.
  KivSubstitutionDataVectorI* store = evaluator->getSubstitutionDataVector();
  evaluator->setExtractedObjectStore(store);
  void* slot = nullptr;
  KivSetNumVarBounds change(x.getImpl(), 1, 2);
  try {
    evaluator->changeImpl(&change, slot, x.getImpl());
    ADD_FAILURE() << "change accepted under substitution";
  } catch (const KivAlgorithm::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivModelEvaluator: cannot change model during substitution");
  }
  evaluator->setExtractedObjectStore(nullptr);
}

TEST_F(EvaluatorBaseTest, EvaluatorOnlyExpressionsCannotBeRemovedWithoutAHook) {
  auto* text = new (env()) KivSymbolConstI(env(), env()->makeSymbol("12"));
  KivExtractableI* expressions[] = {new (env()) KivSymbolExprToIntValueI(env(), text),
                                    new (env()) KivSymbolExprToFloatValueI(env(), text),
                                    new (env()) KivSymbolExprLengthI(env(), text)};
  for (KivExtractableI* expression : expressions) {
    EXPECT_THROW(expression->removeHook(evaluator, nullptr), KivAlgorithm::RemoveFailure);
    EXPECT_THROW(expression->removeHook2(evaluator, nullptr), KivAlgorithm::RemoveFailure);
  }
}

TEST_F(EvaluatorBaseTest, CheckedCastsFollowTheClassHierarchy) {
  KivNumVar x(env_, 0, 10, "x");
  KivNumExprArg sum = 2.0 * x + 1.0;
  KivExtractableI* term = sum.getImpl();
  ASSERT_EQ(term->getTypeInfo(), KivNumLinTermI::GetTypeInfo());
  EXPECT_EQ(KivCheckedCast<KivNumLinTermI>(term), term);
  EXPECT_EQ(KivCheckedCast<KivNumExprI>(term), term);
  EXPECT_EQ(KivCheckedCast<KivIntLinTermI>(term), nullptr);
  EXPECT_EQ(KivCheckedCast<KivSymbolExprI>(term), nullptr);
  EXPECT_EQ(KivCheckedCast<KivNumExprI>(static_cast<KivExtractableI*>(nullptr)), nullptr);
}

}  // namespace

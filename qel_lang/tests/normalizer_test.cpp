// The evaluator's normaliser and its stacks, the slicers that key tuple requests, and the nested
// forall test of the modelling forall.
#include <gtest/gtest.h>

#include <vector>

#include "../src/eval/eval_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/aggregate.h"
#include "kiv/comparison.h"
#include "kiv/forall.h"
#include "kiv/logical_constraints.h"
#include "kiv/operators.h"
#include "kiv/owned.h"
#include "kiv/tuple_cell.h"
#include "kiv/variables.h"
#include "kivqel/eval/normalizer.h"
#include "kivqel/eval/slicers.h"

namespace {

using NormalizerTest = EvaluatorTest;

// Entries are found by the address of their key, and a level is the entry's position from the
// bottom. An unknown key gives -1, and so does the top of an emptied stack.
TEST_F(NormalizerTest, PatternStackRecordsLevelsAndSlicers) {
  KivEvalPatternStack stack(evaluator);
  EXPECT_EQ(stack.findLevel(nullptr), -1);
  EXPECT_EQ(stack.getTopSlicer(), nullptr);
  int keyA = 0;
  int keyB = 0;
  // The first word is the count and the other three are the values, so the length passed to
  // pushRecords is 4, not 3. getGeneratorLevel reads the count back.
  KivInt words[] = {3, 30, 20, 10};
  stack.pushRecords(&keyA, nullptr, words, 4);
  EXPECT_EQ(stack.getGeneratorLevel(0), 3);
  // The values after the count go into the buffer from its last position down.
  KivEvalIntBufferI buffer;
  buffer.lock(3);
  // The value 30 comes first in the records and lands at index 2, 20 at index 1 and 10 at index 0,
  // so the buffer reads 10, 20, 30.
  stack.collectLevels(0, &buffer);
  EXPECT_EQ((std::vector<KivInt>(buffer.getItems(), buffer.getItems() + 3)), (std::vector<KivInt>{10, 20, 30}));
  buffer.unlock();

  // An entry may be pushed without records. It still has a level that findLevel returns, but
  // asking for its generator level is an error.
  stack.pushRecords(&keyB, nullptr, nullptr, 0);
  EXPECT_EQ(stack.findLevel(&keyA), 0);
  EXPECT_EQ(stack.findLevel(&keyB), 1);
  try {
    stack.getGeneratorLevel(1);
    FAIL() << "an entry without records has a level";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivEvalPatternStack::getGeneratorLevel");
  }

  // Four slicers at a position whose records are reused.
  stack.popTo(0);
  KivEvalIntSlicerI slicer(nullptr, nullptr);
  KivEvalSlicerI* slicers[4] = {&slicer, nullptr, nullptr, nullptr};
  // The call is given an array of four slicer pointers, unused places being null. The top slicer
  // is then the one in the first place.
  stack.pushSlicers(&keyB, nullptr, slicers);
  EXPECT_EQ(stack.getTopSlicer(), &slicer);
  stack.reset();
  EXPECT_EQ(stack.getTop(), -1);
  EXPECT_THROW(stack.getGeneratorLevel(0), KivWrongUsage);
}

TEST_F(NormalizerTest, IndexesMustBeInScopeAndDeclaredOnce) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivEvalNormalizer& normalizer = evaluator->getNormalizer();
  // Extraction has to come first: it creates the node that getEvalExpr then looks up.
  evaluator->extractOne(i.getImpl());
  KivEvalExprI* iNode = evaluator->getEvalExpr(i.getImpl());

  // An unbound index outside every scope.
  normalizer.reset(i.getImpl());
  EXPECT_THROW(iNode->normalize(&normalizer), KivGenerator::OutOfScope);
  // With free indexes tolerated, an index outside every scope is reported as position -1 instead
  // of raising OutOfScope. The setting lasts until the next reset, which switches it off again.
  normalizer.setToleratesFreeIndexes(true);
  EXPECT_EQ(normalizer.noteIndex(i.getImpl()), -1);
  normalizer.reset(i.getImpl());
  EXPECT_FALSE(normalizer.toleratesFreeIndexes());

  // Inside the scope of a comprehension over j then i, i is at depth 1.
  KivComprehensionI* both = over({generator(j, {1}), generator(i, {1, 2})});
  evaluator->extractOne(both);
  auto* comprehension = static_cast<KivEvalComprehensionI*>(evaluator->getEvalExpr(both));
  // The marks remember the state of the index stack before the generators were pushed. They must
  // be handed back to restoreMarks, or j and i would stay in scope for later work.
  KivEvalNormalizer::Marks marks = normalizer.pushGenerators(comprehension);
  // Starting from depth 0 shows that normalising i raises the depth to 1, the position of its
  // generator; j, declared first, has position 0.
  normalizer.setDepth(0);
  iNode->normalize(&normalizer);
  EXPECT_EQ(normalizer.getDepth(), 1);
  EXPECT_EQ(normalizer.generatorPositionOf(j.getImpl()), 0);
  normalizer.restoreMarks(marks);
  EXPECT_EQ(normalizer.getIndexStack().getTop(), -1);
  EXPECT_THROW(normalizer.generatorPositionOf(j.getImpl()), KivGenerator::OutOfScope);

  // The same index in two merged comprehensions is declared twice.
  KivIntExprArg twice = KivIntAggregate(KivAggregateSum, over({generator(i, {1, 2})}),
                                        KivIntAggregate(KivAggregateSum, over({generator(i, {3})}), i + 0));
  EXPECT_THROW(evaluator->evaluate(twice.getImpl()), KivGenerator::MultipleDefinition);

  // An index of an open iteration is in scope of what is extracted meanwhile; its value is used.
  KivIntExprArg plusOne = i + 1;
  KivInt sum = 0;
  // The iteration binds i to 4 and then to 5, so i + 1 is evaluated as 5 and 6, which sum to 11.
  // The iterator is destroyed with the loop, and the index stack's mark is 0 afterwards.
  for (KivAdvModelEvaluator::Iterator it(evaluator, over({generator(i, {4, 5})})); it.ok(); ++it)
    sum += evaluator->evaluate(plusOne.getImpl());
  EXPECT_EQ(sum, 11);
  EXPECT_EQ(normalizer.getIndexStack().getMark(), 0);
}

TEST_F(NormalizerTest, SlicersWriteTheirKeyCells) {
  KivIntIndex i(env_, "i");
  evaluator->extractOne(i.getImpl());
  KivEvalExprI* unbound = evaluator->getEvalExpr(i.getImpl());
  KivOwned<KivTuplePath> path(new (env()) KivTuplePath(env(), KivIntArray(env_, 2, 0, KivInt{1}), KivInt{0}));
  // A separate array with the path's contents, 0 and 1: positions have to match by value, not by
  // being the same array object.
  KivIntArray samePositions(env_, 2, 0, KivInt{1});
  KivIntArray otherPositions(env_, 1, KivInt{1});

  KivEvalIntSlicerI ints(path.get(), evaluator->makeIntConst(5));
  // The slicer writes its node's current value into the cell of the path. The slicers below share
  // that path, so each write replaces both the kind and the value left by the one before.
  ints.setSliceKey();
  EXPECT_EQ(path->getCell().kind, KivCellInt);
  EXPECT_EQ(path->getCell().getWord(), 5);
  // A slicer matches when both its node and the positions agree; the next two lines change one of
  // them at a time.
  EXPECT_TRUE(ints.matches(ints.getNode(), samePositions));
  EXPECT_FALSE(ints.matches(ints.getNode(), otherPositions));
  EXPECT_FALSE(ints.matches(unbound, samePositions));

  KivEvalNumSlicerI nums(path.get(), evaluator->makeFloatConst(2.5));
  nums.setSliceKey();
  EXPECT_EQ(path->getCell().kind, KivCellNum);
  EXPECT_EQ(path->getCell().getNum(), 2.5);

  int symbol = 0;
  KivEvalSymbolSlicerI objects(path.get(), evaluator->makeSymbolConst(reinterpret_cast<KivSymbolI*>(&symbol)));
  objects.setSliceKey();
  EXPECT_EQ(path->getCell().kind, KivCellAny);
  EXPECT_EQ(path->getCell().getObject(), &symbol);

  // A key without a value is refused, naming its source.
  KivEvalIntSlicerI free(path.get(), unbound);
  try {
    // Index i was extracted but never given a value, so no key can be written. The exception
    // carries the index itself, which lets a caller name the culprit.
    free.setSliceKey();
    FAIL() << "an unbound key was written";
  } catch (const KivAdvModelEvaluator::UnboundSlicer& e) {
    EXPECT_EQ(e.getSource(), i.getImpl());
  }
  KivEvalTupleSlicerI tuples(unbound, 0, nullptr);
  // Even its own node does not make this tuple slicer match a list of positions.
  EXPECT_FALSE(tuples.matches(unbound, samePositions));
}

TEST_F(NormalizerTest, NestedForallsAreFoundDirectlyOrInConditionals) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivConstraint leaf = i + 0 <= 3.0;
  auto* inner = new (env()) KivForAllI(env(), over({generator(j, {1})}), (j + 0 <= 1.0).getImpl());
  KivIntExprArg condition = i + 0;
  // The null last argument stands for a missing else branch, so the search has to cope with a
  // conditional that has one branch.
  auto* withForall = new (env()) KivConditionalConstraintI(env(), condition.getImpl(), inner, nullptr);
  auto* withoutForall = new (env()) KivConditionalConstraintI(env(), condition.getImpl(), leaf.getImpl(), nullptr);
  KivConstraint conjunction = KivConstraint(leaf.getImpl()) && KivConstraint(withForall);
  struct Case {
    // The expected value is that of hasNoNestedForall, so true means that none was found. In the
    // conjunction the forall is two steps down, inside a conditional that is one side of the &&.
    KivConstraintI* body;
    bool expected;
  } cases[] = {
      {leaf.getImpl(), true},         {inner, false}, {withForall, false}, {withoutForall, true},
      {conjunction.getImpl(), false},
  };
  for (const Case& c : cases) {
    KivConstraint forall(new (env()) KivForAllI(env(), over({generator(i, {1})}), c.body));
    EXPECT_EQ(static_cast<KivForAllI*>(forall.getImpl())->hasNoNestedForall(), c.expected);
  }
}

TEST_F(NormalizerTest, EvaluatorHooksOfTheCollectionIterators) {
  KivIntVar x(env_, 0, 10);
  KivIntIndex i(env_, "i");
  KivIntExprArg computed = i + 1;
  // A variable's node stands for its variable; a computed expression is no variable node.
  EXPECT_TRUE(evaluator->hasVariableNode(x.getImpl()));
  // For a variable the value object is the variable itself; for the computed expression below it
  // is null.
  EXPECT_EQ(evaluator->getValueObject(x.getImpl()), x.getImpl());
  EXPECT_FALSE(evaluator->hasVariableNode(computed.getImpl()));
  EXPECT_EQ(evaluator->getValueObject(computed.getImpl()), nullptr);
  EXPECT_FALSE(evaluator->hasNodeObject(x.getImpl()));

  // Refreshed under the open iteration, the expression reads the current index.
  KivAdvModelEvaluator::Iterator it(evaluator, over({generator(i, {3, 4})}));
  // This moves i from 3 to 4, so the refreshed i + 1 gives 5. The iterator stays open until the
  // test ends.
  ++it;
  evaluator->refreshInContext(computed.getImpl());
  EXPECT_EQ(evaluator->evaluate(static_cast<KivIntExprI*>(computed.getImpl())), 5);

  // Nested extractions record on the trail.
  EXPECT_FALSE(evaluator->getTrail().isRecording());
  // Setting and clearing come as a pair: the trail records in between and stops once the flag is
  // cleared.
  evaluator->setNestedExtraction();
  EXPECT_TRUE(evaluator->getTrail().isRecording());
  EXPECT_TRUE(evaluator->isNestedExtraction());
  evaluator->clearNestedExtraction();
  EXPECT_FALSE(evaluator->getTrail().isRecording());
}

}  // namespace

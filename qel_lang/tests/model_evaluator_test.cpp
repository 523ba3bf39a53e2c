// The language runtime's model evaluator: extraction into nodes, generators with filters,
// iteration, aggregates, foralls, narrowing, and its stacks, trail and queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../src/eval/eval_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/set_comprehension.h"
#include "kiv/variables.h"
#include "kivqel/eval/aggregate_operators.h"
#include "kivqel/eval/eval_stacks.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Tests the evaluator from two sides: whole expressions are evaluated and compared with
// hand-computed values, and single operators, nodes and stacks are driven directly with chosen
// ranges. An expression is extracted into nodes on first use; an iteration then binds the index
// nodes one combination at a time, and an operator gets begin, one apply per combination and end.
// Results therefore depend on which indexes are bound at that moment. Because one evaluator serves
// a whole test, several tests end by checking that no iterator, generator or binding is left over.
// IntMax is the integer limit used for empty aggregates and overflow.
constexpr KivInt IntMax = 9007199254740991;

TEST_F(EvaluatorTest, AggregatesOverNestedGenerators) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  struct Case {
    std::int32_t code;
    std::vector<KivInt> is;
    KivNum expected;
  } cases[] = {
      {KivAggregateSum, {1, 2}, 110 + 120 + 210 + 220},
      {KivAggregateProd, {1}, 110.0 * 120.0},
      {KivAggregateMin, {2, 1}, 110},
      {KivAggregateMax, {2, 1}, 220},
      {KivAggregateSum, {}, 0},
      {KivAggregateProd, {}, 1},
      {KivAggregateMin, {}, static_cast<KivNum>(IntMax)},
      {KivAggregateMax, {}, -static_cast<KivNum>(IntMax)},
  };
  // The body i * 100 + j gives 110, 120, 210 and 220 for i in {1, 2}, so the sum is 660. Minimum
  // and maximum take i in the order 2, 1, which puts 110 third and 220 second, so neither can pass
  // by keeping just the first or last value.
  for (const Case& c : cases) {
    // Each case gets a new generator over an empty set, and the values are added before the
    // comprehension is built. The order of c.is is thus the order in which i was added to the set.
    auto* gi = generator(i, {});
    for (KivInt v : c.is) static_cast<KivIntSetI*>(gi->getDiscreteDataCollection())->add(v);
    KivComprehensionI* comprehension = over({gi, generator(j, {10, 20})});
    KivIntExprArg aggregate = KivIntAggregate(c.code, comprehension, i * 100 + j);
    EXPECT_EQ(evaluator->evaluate(aggregate.getImpl()), c.expected) << c.code;
    // The modelling object's own evaluation goes through the same evaluator (its empty minimum and
    // maximum are infinite).
    if (!c.is.empty()) {
      EXPECT_EQ(aggregate.getImpl()->eval(evaluator), c.expected) << c.code;
    }
  }
  // An empty float minimum is +infinity.
  KivNumExprArg numMin = KivNumAggregate(KivAggregateMin, over({generator(i, {})}), i);
  EXPECT_EQ(evaluator->evaluate(numMin.getImpl()), INFINITY);
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
}

TEST_F(EvaluatorTest, FiltersSkipTheirGeneratorsValues) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivGeneratorI* gi = generator(i, {1, 2, 3, 4, 5, 6});
  gi->addFilter((i >= 3.0).getImpl());
  KivGeneratorI* gj = generator(j, {1, 2});
  gj->addFilter((j <= i - 5.0).getImpl());  // only i = 6 leaves a j
  // The filter on j reads i, so gi has to be the outer generator. With i = 5 the filter asks for j
  // <= 0 and drops both values; with i = 6 it asks for j <= 1 and keeps only 1.
  KivComprehensionI* comprehension = over({gi, gj});
  std::vector<std::pair<KivInt, KivInt>> seen;
  for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it)
    seen.emplace_back(evaluator->getIntIndexValue(i.getImpl()), evaluator->getIntIndexValue(j.getImpl()));
  EXPECT_EQ(seen, (std::vector<std::pair<KivInt, KivInt>>{{6, 1}}));
  // The same generator serves in a second comprehension and brings its filter along, so 1 and 2
  // stay out of the sum and the result is 18.
  KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({gi}), i);
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 3 + 4 + 5 + 6);
  // Outside the iteration the indexes have no value.
  EXPECT_THROW(evaluator->getIntIndexValue(i.getImpl()), KivIndex::NotSubstituted);
  // Whether the walk can run answers true with or without a combination, and leaves nothing bound.
  EXPECT_TRUE(evaluator->canIterate(comprehension));
  KivIntIndex k(env_, "k");
  // The only value, 1, fails k >= 2, so this walk has no combination at all, yet canIterate below
  // still answers true.
  KivGeneratorI* none = generator(k, {1});
  none->addFilter((k >= 2.0).getImpl());
  EXPECT_TRUE(evaluator->canIterate(over({none})));
  EXPECT_THROW(evaluator->getIntIndexValue(i.getImpl()), KivIndex::NotSubstituted);
  EXPECT_THROW(evaluator->getIntIndexValue(k.getImpl()), KivIndex::NotSubstituted);
}

TEST_F(EvaluatorTest, SetComprehensionsBuildThroughTheEvaluator) {
  KivIntIndex i(env_, "i");
  KivExtractableArray generators(env_, 1);
  generators[0] = KivExtractable(generator(i, {1, 2, 3, 4}));
  // {0 * i + 7 | i in ...}: the body may repeat, the set keeps one 7.
  KivIntExprArg seven = i * 0 + 7;
  auto* repeated = new (env()) KivExtendedComprehensionI(env(), generators, seven.getImpl());
  auto* set = new (env()) KivIntSetI(env(), true);
  // The body is 7 for all four values of i, so build offers 7 four times and has to drop three of
  // them.
  repeated->build(set, evaluator);
  ASSERT_EQ(set->getSize(), 1);
  EXPECT_EQ(set->getValue(0), 7);
  EXPECT_EQ(set->getIntProperty("checkDuplicates"), 1);
  // {i | i in ...}: the index of the only generator over a set cannot repeat.
  auto* plain = new (env()) KivExtendedComprehensionI(env(), generators, i.getImpl());
  auto* copy = new (env()) KivIntSetI(env(), true);
  plain->build(copy, evaluator);
  EXPECT_EQ(copy->getSize(), 4);
  // The values of i come from a set and are distinct already, so this build records that it did
  // without the duplicate check. The constant body above had to record 1.
  EXPECT_EQ(copy->getIntProperty("checkDuplicates"), 0);
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
}

// Collects the body's values and stops after two combinations.
class StoppingOp : public KivEvalHomomorphismOperatorI {
public:
  using KivEvalHomomorphismOperatorI::KivEvalHomomorphismOperatorI;
  void begin() override { calls.push_back("begin"); }
  void end() override { calls.push_back("end"); }
  void apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) override {
    // Reading the value as an integer needs a bound node, which holds here because both indexes
    // have values whenever apply runs.
    calls.push_back(std::to_string(static_cast<KivEvalIntExprI*>(node)->getSubstitutionAsInt()));
    // calls already contains "begin", so a size of 3 means two combinations were seen. The walk
    // then ends before 210.
    if (calls.size() == 3) stop();
  }
  std::vector<std::string> calls;
};

class ModelEvaluatorFailingOp : public StoppingOp {
public:
  using StoppingOp::StoppingOp;
  // begin and end are inherited and still record their calls, which lets the test see whether end
  // runs after the exception.
  void apply(KivEvalExprI*, KivExtractableI*, KivExtractableI*) override { throw KivWrongUsage("body failed"); }
};

TEST_F(EvaluatorTest, HomomorphismsRunOperatorsInNestedLoopsAndStop) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivComprehensionI* comprehension = over({generator(i, {1, 2}), generator(j, {10, 20})});
  KivIntExprArg aggregate = KivIntAggregate(KivAggregateSum, comprehension, i * 100 + j);
  // The homomorphism is looked up from the extracted expression, so the extraction has to come
  // first.
  evaluator->extractOne(aggregate.getImpl());
  KivEvalHomomorphismI* h = evaluator->getExprHomomorphism(aggregate.getImpl());
  ASSERT_NE(h, nullptr);

  StoppingOp op(evaluator);
  EXPECT_EQ(KivEvalHomomorphismI::evaluate(h, &op, true), 1);
  // Stopping is not a failure: evaluate still answers 1 and end is called, although 210 and 220
  // were never visited.
  EXPECT_EQ(op.calls, (std::vector<std::string>{"begin", "110", "120", "end"}));

  ModelEvaluatorFailingOp failing(evaluator);
  EXPECT_THROW(KivEvalHomomorphismI::evaluate(h, &failing, true), KivWrongUsage);
  // end has to run even when apply throws. Without that cleanup h would still count as running and
  // the full evaluation at the end of the test could not reuse it.
  EXPECT_EQ(failing.calls, (std::vector<std::string>{"begin", "end"}));
  EXPECT_FALSE(h->isRunning());
  // The failed walk left no generator on the stack.
  EXPECT_EQ(evaluator->getGeneratorStack().getTop(), -1);
  EXPECT_EQ(evaluator->evaluate(aggregate.getImpl()), 110 + 120 + 210 + 220);
}

TEST_F(EvaluatorTest, IteratorsAreRegisteredUntilTheyEnd) {
  KivIntIndex i(env_, "i");
  KivComprehensionI* comprehension = over({generator(i, {1, 2, 3})});
  KivAdvModelEvaluator::Iterator it(evaluator, comprehension);
  // Making the iterator already moves it to the first combination, which is why i reads 1 further
  // down without any increment.
  ASSERT_TRUE(it.ok());
  EXPECT_EQ(evaluator->getOpenIterators().size(), 1u);
  EXPECT_EQ(evaluator->getOpenGeneratorCount(), 1);
  {
    KivIntIndex j(env_, "j");
    KivAdvModelEvaluator::Iterator empty(evaluator, over({generator(j, {})}));
    EXPECT_FALSE(empty.ok());
    // An iterator without a combination is registered too, and it stays so until end is called or
    // it is destroyed. ok being false does not remove it.
    EXPECT_EQ(evaluator->getOpenIterators().size(), 2u);
    empty.end();
    EXPECT_TRUE(empty.isEnded());
  }
  EXPECT_EQ(evaluator->getIntIndexValue(i.getImpl()), 1);
  // Clearing the evaluator ends the iterators still open.
  evaluator->clearExtracted();
  // The iterator object outlives its registration here, so its destructor later runs on a walk
  // that has already ended and must cope with that.
  EXPECT_TRUE(it.isEnded());
  EXPECT_FALSE(it.ok());
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
  EXPECT_EQ(evaluator->getOpenGeneratorCount(), 0);
}

// An integer node whose range only changes by narrowing.
class HeldIntNode : public KivEvalIntExprI {
public:
  HeldIntNode(KivAdvModelEvaluatorI* evaluator, KivInt lo, KivInt hi) : KivEvalIntExprI(evaluator, nullptr, lo, hi) {}
  // Left empty so that a recomputation cannot replace the bounds given to the constructor.
  void computeRange() override {}
  // Stores the bounds as they come. Rounding, the check for an empty range and telling the
  // dependents are therefore the work of setMin, setMax and setRange in the base class, which the
  // tests below exercise.
  void setRangeInternal(KivInt lo, KivInt hi) override {
    min_ = lo;
    max_ = hi;
  }
};

TEST_F(EvaluatorTest, ForallRangeOfItsCombinations) {
  struct Case {
    std::vector<std::pair<KivInt, KivInt>> combinations;
    KivInt low;
    KivInt high;
  } cases[] = {
      {{{1, 1}, {1, 1}}, 1, 1},  // every combination true
      {{{1, 1}, {0, 0}}, 0, 0},  // one surely false
      {{}, 1, 1},                // no combination
      {{{1, 1}, {0, 1}}, 0, 1},  // an undecided combination leaves the forall undecided
  };
  for (const Case& c : cases) {
    KivForAllComputeRangeOp op(evaluator, nullptr);
    op.begin();
    for (auto [lo, hi] : c.combinations) {
      // The node lives for one pass of the loop only, so the operator has to take over its bounds
      // during apply and must not keep the pointer for getLow and getHigh.
      HeldIntNode truth(evaluator, lo, hi);
      op.apply(&truth, nullptr, nullptr);
    }
    op.end();
    EXPECT_EQ(op.getLow(), c.low);
    EXPECT_EQ(op.getHigh(), c.high);
  }
}

TEST_F(EvaluatorTest, IntegerNarrowingRoundsInwardAndFails) {
  struct Case {
    const char* op;
    KivNum a;
    KivNum b;
    KivInt lo;
    KivInt hi;
    bool fails;
  } cases[] = {
      {"min", 2.5, 0, 3, 10, false},    {"max", 2.5, 0, 0, 2, false},    {"min", 1e300, 0, 0, 10, true},
      {"range", 3.2, 3.7, 0, 10, true}, {"range", -5, 4.5, 0, 4, false}, {"range", 11, 12, 0, 10, true},
  };
  // Lower bounds round up and upper bounds round down, so 2.5 becomes 3 as a minimum and 2 as a
  // maximum. The range 3.2 to 3.7 becomes 4 to 3, which is empty and fails, although both bounds
  // lie within 0..10.
  for (const Case& c : cases) {
    HeldIntNode node(evaluator, 0, 10);
    HeldIntNode dependent(evaluator, 0, 0);
    node.addDependent(&dependent);
    // Marking the dependent gives it a stamp other than 0. A narrowing that really changes the
    // node puts the stamp back to 0, so the stamp shows whether the dependent was told.
    dependent.markEvaluated();
    auto narrow = [&] {
      if (std::string(c.op) == "min")
        node.setMin(c.a);
      else if (std::string(c.op) == "max")
        node.setMax(c.a);
      else
        node.setRange(c.a, c.b);
    };
    if (c.fails) {
      EXPECT_THROW(narrow(), KivWongJump) << c.op << c.a;
    } else {
      narrow();
      EXPECT_EQ(dependent.getStamp(), 0) << "the dependent is told";
    }
    // Checked after failures as well: a narrowing that throws must leave the node at 0..10, not at
    // half-changed bounds.
    EXPECT_EQ(node.getIntMin(), c.lo) << c.op << c.a;
    EXPECT_EQ(node.getIntMax(), c.hi) << c.op << c.a;
  }
  // A narrowing that changes nothing tells no dependent.
  HeldIntNode node(evaluator, 0, 10);
  HeldIntNode dependent(evaluator, 0, 0);
  node.addDependent(&dependent);
  dependent.markEvaluated();
  // The range -1..20 contains 0..10, so the intersection is the old range and the dependent keeps
  // its stamp.
  node.setRange(-1, 20);
  EXPECT_NE(dependent.getStamp(), 0);
  // A new integer node spans the integer limits and is not bound.
  HeldIntNode wide(evaluator, -IntMax, IntMax);
  EXPECT_FALSE(wide.isBound());
  EXPECT_THROW(wide.getSubstitutionAsInt(), KivWrongUsage);
}

TEST_F(EvaluatorTest, SumOperatorsNarrowTermsAndCheckOverflow) {
  HeldIntNode a(evaluator, 0, 10);
  HeldIntNode b(evaluator, 0, 10);
  HeldIntNode c(evaluator, 0, 10);
  HeldIntNode* terms[] = {&a, &b, &c};
  // The sum [0, 30] narrowed to [25, 30] raises every term to [5, 10].
  KivEvalIntAggregateSumModify raise(evaluator, 30 - 0, 30 - 25);
  // The two numbers passed are slacks. The sum may fall short of its maximum by 30 - 25 = 5, so no
  // single term may lie more than 5 below its own maximum: 10 - 5 = 5. The slacks are fixed
  // beforehand, so the order of the terms does not matter.
  for (HeldIntNode* t : terms) raise.apply(t, nullptr, nullptr);
  for (HeldIntNode* t : terms) EXPECT_EQ(t->getIntMin(), 5);
  // Narrowed to [0, 20] nothing changes.
  KivEvalIntAggregateSumModify lower(evaluator, 20 - 15, 30 - 0);
  // With every minimum now at 5 the sum is at least 15, which leaves 20 - 15 = 5 above each
  // minimum. That allows up to 5 + 5 = 10, the maximum each term already has.
  for (HeldIntNode* t : terms) lower.apply(t, nullptr, nullptr);
  for (HeldIntNode* t : terms) EXPECT_EQ(t->getIntMax(), 10);

  KivEvalIntAggregateSumCompute sum(evaluator);
  HeldIntNode huge(evaluator, IntMax - 1, IntMax - 1);
  HeldIntNode two(evaluator, 2, 2);
  sum.begin();
  sum.apply(&huge, nullptr, nullptr);
  // IntMax - 1 is still accepted as the first term; adding 2 gives IntMax + 1, one past the limit,
  // and has to throw instead of being rounded or wrapped.
  EXPECT_THROW(sum.apply(&two, nullptr, nullptr), KivAdvModelEvaluator::Overflow);
  EXPECT_THROW(KivQelModelEvaluatorI::checkedAdd(static_cast<KivNum>(IntMax), 2), KivAdvModelEvaluator::Overflow);
  EXPECT_THROW(KivQelModelEvaluatorI::multiplyChecked(1e10, 1e10), KivAdvModelEvaluator::Overflow);

  // A maximum stops at a term fixed at the integer limit; a product at [0, 0].
  KivEvalIntAggregateMaxCompute max(evaluator);
  HeldIntNode top(evaluator, IntMax, IntMax);
  max.begin();
  max.apply(&top, nullptr, nullptr);
  EXPECT_TRUE(max.isStopped());
  max.end();
  // Stopping early loses nothing, since no later term can lie above the integer limit. The result
  // must still be readable after end.
  EXPECT_EQ(max.getLow(), IntMax);
  KivEvalIntAggregateProdCompute prod(evaluator);
  HeldIntNode zero(evaluator, 0, 0);
  prod.begin();
  // Whatever terms follow, the product stays 0, so the remaining combinations need not be visited.
  prod.apply(&zero, nullptr, nullptr);
  EXPECT_TRUE(prod.isStopped());
}

TEST_F(EvaluatorTest, FloatSumStopsAtAnInfiniteValue) {
  class Held : public KivEvalFloatExprI {
  public:
    Held(KivAdvModelEvaluatorI* evaluator, KivNum v) : KivEvalFloatExprI(evaluator, nullptr, v, v) {}
    void computeRange() override {}
    void setRangeInternal(KivNum lb, KivNum ub) override {
      lb_ = lb;
      ub_ = ub;
    }
  };
  Held one(evaluator, 1.0);
  Held inf(evaluator, INFINITY);
  KivEvalNumAggregateSumCompute sum(evaluator);
  sum.begin();
  sum.apply(&one, nullptr, nullptr);
  EXPECT_FALSE(sum.isStopped());
  // Adding finite terms to infinity leaves it unchanged, so the walk can end here and the low
  // bound is already final.
  sum.apply(&inf, nullptr, nullptr);
  EXPECT_TRUE(sum.isStopped());
  sum.end();
  EXPECT_EQ(sum.getLow(), INFINITY);
  // A float node with a NaN bound is refused.
  try {
    // The constructor itself has to throw. Comparisons with NaN are false, so later checks of the
    // form lower above upper would let such a node through.
    Held bad(evaluator, NAN);
    FAIL();
  } catch (const KivInvalidExpression& e) {
    EXPECT_EQ(e.getKind(), 11);
  }
}

TEST_F(EvaluatorTest, ModelChangesAndSolve) {
  EXPECT_THROW(evaluator->solve(), KivAlgorithm::Exception);
  KivIntIndex i(env_, "i");
  KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({generator(i, {1, 2})}), i);
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 3);
  // The count goes up with each evaluate call on the same expression, which shows that the second
  // call found the existing extraction.
  EXPECT_EQ(evaluator->getUseCount(sum.getImpl()), 1);
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 3);
  EXPECT_EQ(evaluator->getUseCount(sum.getImpl()), 2);
  // A change of a kind no changer handles, without an extracted model: the extraction is cleared.
  void* object = nullptr;
  evaluator->changeImpl(nullptr, object, nullptr);
  // getEvalExpr only looks a node up and answers null when there is none. The evaluate call that
  // follows extracts the sum again and must give the same 3.
  EXPECT_EQ(evaluator->getEvalExpr(sum.getImpl()), nullptr);
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 3);
}

// The value object of an expression the evaluator has extracted, found on its node without
// extracting anything: a variable's node stands for its variable, an element of an expression map
// for the element its bound index selects; a computed node is plain (never stands for an object).
TEST_F(EvaluatorTest, ValueObjectsOfExtractedNodesWithoutExtracting) {
  KivIntVar x(env_, 0, 10, "x");
  KivIntIndex i(env_, "i");
  KivIntExprArg computed = i + 1;
  // A map of integer expressions over 1..3 holding x at 2, read at i.
  KivArray indexSets(env_, 0);
  auto* keys = new (env()) KivIntRangeI(env(), 1, 3);
  indexSets.add(keys);
  std::unique_ptr<KivMapI> map(KivMapI::makeFromIndexSets(env(), indexSets, KivTagIntExpr));
  indexSets.end();
  KivQelObjectArray two(env(), 0);
  two.add(KivQelObject(KivInt{2}));
  // The key array addresses the cell by its key 2, not by position. Keys 1 and 3 are left without
  // a value, which the last part of this test relies on.
  map->setAt(two, KivQelObject(KivIntExprArg(x)));
  KivQelObjectArray atI(env(), 0);
  atI.add(KivQelObject(KivIntExpr(i.getImpl())));
  // The key is the index expression itself, so the result is not x but an element expression whose
  // choice waits until i has a value.
  KivExtractableI* element = map->getAt(atI).getExtractable();
  ASSERT_NE(element, nullptr);

  // Starts as true so that the loop can tell a written false from a variable left alone.
  bool plain = true;
  for (KivExtractableI* e :
       {static_cast<KivExtractableI*>(x.getImpl()), static_cast<KivExtractableI*>(computed.getImpl()), element}) {
    EXPECT_EQ(evaluator->getExtractedValueObject(e, plain), nullptr);
    EXPECT_FALSE(plain) << "an expression not extracted is not known plain";
    EXPECT_FALSE(evaluator->isExtracted(e)) << "the question extracts nothing";
    evaluator->extractOne(e);
  }
  auto bind = [&](KivInt value) {
    // The index is bound directly on its node, without an iterator. Advancing the stamp afterwards
    // makes nodes evaluated under the previous value count as outdated; without it they could
    // answer for the old key.
    static_cast<KivEvalIntIndexI*>(evaluator->getNode(i.getImpl()))->substituteTo(value);
    evaluator->advanceStamp();
  };
  struct Case {
    KivExtractableI* expression;
    KivInt index;
    KivExtractableI* value;
    bool plain;
  } cases[] = {
      {x.getImpl(), 2, x.getImpl(), false},
      {computed.getImpl(), 2, nullptr, true},
      {element, 2, x.getImpl(), false},
  };
  for (const Case& c : cases) {
    bind(c.index);
    EXPECT_EQ(evaluator->getExtractedValueObject(c.expression, plain), c.value);
    EXPECT_EQ(plain, c.plain);
    // The answer is the one of the question that extracts first.
    EXPECT_EQ(evaluator->getVariableValueObject(c.expression), c.value);
  }
  // Another key selects another element (a variable made for the key without one): the element's
  // node is a decision expression's at every combination.
  bind(1);
  KivExtractableI* made = evaluator->getExtractedValueObject(element, plain);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, x.getImpl());
  EXPECT_TRUE(made->isDecisionVar());
  EXPECT_FALSE(plain);

  // Forgetting the nodes moves the epoch on; nothing is known of the expressions afterwards.
  const KivInt epoch = evaluator->getNodeEpoch();
  evaluator->clearExtracted();
  // An answer remembered together with its epoch can thus be recognised as outdated once the nodes
  // it came from are gone.
  EXPECT_NE(evaluator->getNodeEpoch(), epoch);
  EXPECT_EQ(evaluator->getExtractedValueObject(computed.getImpl(), plain), nullptr);
  EXPECT_FALSE(plain);
  two.end();
  atI.end();
}

// Records the labels it is told.
class RecordingCallback : public KivAdvLabelCallbackI {
public:
  using KivAdvLabelCallbackI::KivAdvLabelCallbackI;
  KivInt label(const char* text) override {
    // The text is copied into a string, so the record does not depend on how long the evaluator
    // keeps its pointer.
    labels.emplace_back(text);
    return 0;
  }
  std::vector<std::string> labels;
};

TEST_F(EvaluatorTest, LabelCallbacksHearOfViolatedLabelledConstraints) {
  // Both bounds are 1, so x has a value without a solution: x >= 5 and x >= 3 are false and x >= 0
  // is true.
  KivNumVar x(env_, 1, 1, "x");
  KivConstraint violated = x >= 5.0;
  KivConstraint holds = x >= 0.0;
  KivConstraint unlabelled = x >= 3.0;
  violated.getImpl()->setStringProperty("__QEL_label", "c1");
  holds.getImpl()->setStringProperty("__QEL_label", "c2");
  // Without a callback nothing is reported.
  EXPECT_EQ(evaluator->evaluate(static_cast<KivIntExprI*>(violated.getImpl())), 0);
  RecordingCallback callback(env());
  // The evaluator finds the callback through this property and holds only its address. The
  // callback is a local object, so the property is removed before the test returns.
  evaluator->setAnyProperty("__ForAll_Callback", &callback);
  EXPECT_EQ(evaluator->evaluate(static_cast<KivIntExprI*>(violated.getImpl())), 0);
  EXPECT_EQ(evaluator->evaluate(static_cast<KivIntExprI*>(holds.getImpl())), 1);
  EXPECT_EQ(evaluator->evaluate(static_cast<KivIntExprI*>(unlabelled.getImpl())), 0);
  EXPECT_EQ(callback.labels, (std::vector<std::string>{"c1"}));
  // The unlabelled constraint was evaluated last and is violated too, but it is not reported and
  // so does not replace the current extractable.
  EXPECT_EQ(callback.getCurrentExtractable(), violated.getImpl());
  EXPECT_EQ(callback.getEvaluator(), evaluator);

  // Contexts: the first one pushed is the outermost until the stack empties.
  int a = 0;
  int b = 0;
  // The addresses of a and b serve only as two distinct identities. Nothing may be read through
  // these pointers, so pushing and popping contexts must do no more than store and compare them.
  auto* first = reinterpret_cast<KivExtractableI*>(&a);
  auto* second = reinterpret_cast<KivExtractableI*>(&b);
  callback.pushContext(first);
  callback.pushContext(second);
  EXPECT_EQ(callback.getOutermostContext(), first);
  callback.popContext(second);
  EXPECT_EQ(callback.getOutermostContext(), first);
  callback.popContext(first);
  EXPECT_EQ(callback.getOutermostContext(), nullptr);
  // Emptying the context stack also clears the current extractable left by the earlier report.
  EXPECT_EQ(callback.getCurrentExtractable(), nullptr);
  evaluator->removeProperty("__ForAll_Callback");
}

// Answers 42 for every variable while active.
class FixedSolution : public KivModelEvaluatorSolutionGetterI {
public:
  using KivModelEvaluatorSolutionGetterI::KivModelEvaluatorSolutionGetterI;
  KivNum getValue(KivNumVarI*) override { return 42.0; }
  bool isActive() override { return active; }
  bool active = false;
};

TEST_F(EvaluatorTest, SolutionGettersSupplyVariableValues) {
  KivNumVar x(env_, 0, 10, "x");
  FixedSolution solution(env(), nullptr);
  evaluator->setSolutionGetter(&solution);
  // A second installation is refused even though it is the same getter and it is not active yet;
  // one has to be removed before another is set.
  EXPECT_THROW(evaluator->setSolutionGetter(&solution), KivWrongUsage);
  solution.active = true;
  // The bounds of x are 0..10, so 42 can come only from the getter, and it is passed on without
  // being cut to the bounds.
  EXPECT_EQ(evaluator->evaluate(static_cast<KivNumExprI*>(x.getImpl())), 42.0);
  FixedSolution other(env(), nullptr);
  // Only the installed getter can be removed. The refused attempt must leave it in place,
  // otherwise the proper removal on the next line would throw.
  EXPECT_THROW(evaluator->removeSolutionGetter(&other), KivWrongUsage);
  evaluator->removeSolutionGetter(&solution);
  EXPECT_FALSE(evaluator->hasSolutionGetter());
}

TEST(EvalStacks, GrowthKeepsEntriesAndOrder) {
  KivEvalIndexStack stack(nullptr);
  EXPECT_EQ(stack.findLevel(nullptr), -1);
  int keys[9];
  // The address of each array element is its key, so nine distinct keys are pushed and the
  // capacity ends at 16. Levels count from the bottom, so the fourth key pushed is found at level
  // 3.
  for (int& k : keys) stack.push(&k, nullptr);
  EXPECT_EQ(stack.getCapacity(), 16);
  for (KivInt i = 0; i < 9; ++i) EXPECT_EQ(stack.at(i).key, &keys[i]);
  EXPECT_EQ(stack.findLevel(&keys[3]), 3);

  class Entry : public KivEvalPushable {
  public:
    void reset() override { ++resets; }
    void run(bool) override {}
    int resets = 0;
  };
  KivEvalRing ring;
  Entry entries[64];
  // 63 entries fit into the first block and the 64th opens the second, so taking all of them
  // afterwards crosses the block border and shows that the order survives it.
  for (int k = 0; k < 63; ++k) ring.append(&entries[k]);
  EXPECT_EQ(ring.getBlockCount(), 1);
  ring.append(&entries[63]);
  EXPECT_EQ(ring.getBlockCount(), 2);
  for (auto& entry : entries) EXPECT_EQ(ring.take(), &entry);
  EXPECT_TRUE(ring.isEmpty());
  ring.append(&entries[0]);
  // One entry is still waiting, so the ring has to reset it. A count of exactly 1 also shows that
  // taking this entry earlier did not reset it.
  ring.reset();
  EXPECT_EQ(entries[0].resets, 1);

  KivEvalTrail trail;
  void* words[129] = {};
  trail.setRecording(true);
  // The position is noted before the first record, because restore undoes what was recorded after
  // it.
  KivEvalTrail::Position start = trail.getPosition();
  for (KivInt k = 0; k < 33; ++k) trail.record(&words[k]);
  EXPECT_EQ(trail.getTopBlock(), 1);
  // A block takes 32 records: the 33rd went into block 1, and 129 = 4 * 32 + 1 puts the last one
  // into block 4. The table of blocks has by then grown to 8.
  for (KivInt k = 33; k < 129; ++k) trail.record(&words[k]);
  EXPECT_EQ(trail.getTopBlock(), 4);
  EXPECT_EQ(trail.getCapacity(), 8);
  // Each word is recorded before it is overwritten, since the trail must hold the old null.
  // Recording after the write would make restore bring back the new value.
  for (void*& w : words) w = &w;
  trail.restore(start);
  for (void* w : words) EXPECT_EQ(w, nullptr);

  KivEvalIntBufferI buffer;
  buffer.lock(4);
  EXPECT_THROW(buffer.lock(4), KivWrongUsage);
  buffer.unlock();
  // A locked buffer cannot be locked again, so the unlock comes first. Asking for more room than
  // before then enlarges it to the requested 20.
  EXPECT_EQ(buffer.lock(20)->getCapacity(), 20);
}

TEST(EvalStacks, ExtractorTablesGrowByDoubling) {
  class Table : public KivModelEvaluatorExtractor {
  public:
    void registerAll() override {}
  };
  class Inner : public KivModelEvaluatorInnerExtractor {
  public:
    KivEvalExprI* extract(KivQelModelEvaluatorI*, KivExtractableI*) override { return nullptr; }
  };
  Table table;
  EXPECT_EQ(table.getEntryCount(), 256);
  // Asking about a code beyond the table answers false and must not enlarge it; only registering
  // does. Code 300 then needs one doubling, from 256 to 512.
  EXPECT_FALSE(table.hasHandler(300));
  EXPECT_EQ(table.getEntryCount(), 256);
  table.registerHandler(300, new Inner());
  EXPECT_EQ(table.getEntryCount(), 512);
  EXPECT_TRUE(table.hasHandler(300));
  table.registerHandler(300, new Inner());  // replaces
  EXPECT_FALSE(table.hasHandler(5000));
}

}  // namespace

namespace {

TEST_F(EvaluatorTest, NodeQueriesAndExpressionsStandingForValues) {
  KivIntIndex i(env_, "i");
  KivNumVar x(env_, 0, 5, "x");
  KivNumVar fixed(env_, 2, 2, "fixed");
  KivComprehensionI* comprehension = over({generator(i, {3})});
  KivIntExprArg shifted = i + 1;
  KivNumExprArg lin = 2.0 * fixed + 1.0;
  // Variables answer without extraction; other answers come from the source, kept in the node.
  EXPECT_TRUE(evaluator->hasNongroundTerm(x.getImpl()));
  EXPECT_TRUE(evaluator->hasDecisionVar(x.getImpl()));
  EXPECT_TRUE(evaluator->hasNongroundTerm(shifted.getImpl()));
  // shifted depends on the index i, so it is not ground, but no variable occurs in it. The two
  // questions must not be answered from one another.
  EXPECT_FALSE(evaluator->hasDecisionVar(shifted.getImpl()));
  EXPECT_EQ(evaluator->getEvalExpr(shifted.getImpl())->getGroundTest(), 1);

  EXPECT_FALSE(evaluator->isBound(shifted.getImpl()));
  // fixed has equal bounds, so 2 * 2 + 1 has a value without any iteration, while shifted has none
  // until i is bound.
  EXPECT_TRUE(evaluator->isBound(lin.getImpl()));
  for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it) {
    EXPECT_TRUE(evaluator->isBound(shifted.getImpl()));
    KivNumExprI* value = evaluator->evaluateAsNumExpr(shifted.getImpl());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getTypeInfo(), KivNumLinTermI::GetTypeInfo());
    // With i = 3 the body i + 1 is 4, handed back as a linear expression made of that constant
    // alone. It is a new object, so the test ends it.
    EXPECT_EQ(static_cast<KivNumLinTermI*>(value)->getConstant(), 4.0);
    value->end();
  }
  // Not known: no expression; a computed number stands for no object.
  EXPECT_EQ(evaluator->evaluateAsNumExpr(shifted.getImpl()), nullptr);
  EXPECT_EQ(evaluator->getValueObject(lin.getImpl()), nullptr);
  EXPECT_THROW(evaluator->evaluateAsNumExpr(nullptr), KivWrongUsage);
}

}  // namespace

namespace {

// A callback recording nothing; label answers 0.
class SilentCallback : public KivAdvLabelCallbackI {
public:
  using KivAdvLabelCallbackI::KivAdvLabelCallbackI;
  KivInt label(const char*) override { return 0; }
};

TEST_F(EvaluatorTest, LabelCallbacksReadTheIndexesOfTheOpenIterations) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivComprehensionI* comprehension = over({generator(i, {1, 2}), generator(j, {5})});
  SilentCallback callback(env());
  // This callback is not installed through a property, so it must be given its evaluator by hand
  // before it can read the open iterations.
  callback.setEvaluator(evaluator);
  // No context: an empty array, rebuilt once a context is pushed.
  EXPECT_TRUE(callback.getMapIndexArray().empty());
  std::vector<KivInt> seen;
  for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it) {
    callback.pushContext(comprehension);
    const std::vector<KivQelObject>& indexes = callback.getMapIndexArray();
    ASSERT_EQ(indexes.size(), 2u);
    // The array holds the index objects themselves, outer generator first, and not their values.
    // Their values are read by evaluating them while the iteration is open.
    EXPECT_EQ(indexes[0].getTag(), KivTagIntIndex);
    EXPECT_EQ(indexes[0].getPointer(), i.getImpl());
    EXPECT_EQ(indexes[1].getPointer(), j.getImpl());
    // Evaluated, an index gives its current value.
    seen.push_back(callback.evaluate(indexes[0]).getWord());
    // The context is popped in every round, so each round pushes onto an empty stack.
    callback.popContext(comprehension);
    EXPECT_EQ(callback.getOutermostContext(), nullptr);
  }
  EXPECT_EQ(seen, (std::vector<KivInt>{1, 2}));
  EXPECT_TRUE(evaluator->makeMapIndexArray().empty());
}

TEST_F(EvaluatorTest, LanguageValuesEvaluateByTheirTags) {
  KivIntIndex i(env_, "i");
  KivIntExprArg twice = i * 2;
  KivNumVar fixed(env_, 1.5, 1.5, "fixed");
  KivQelObject plain(KivInt{7});
  EXPECT_EQ(evaluator->evaluate(plain), plain);
  EXPECT_EQ(evaluator->evaluate(KivQelObject(2.5)), KivQelObject(2.5));
  for (KivAdvModelEvaluator::Iterator it(evaluator, over({generator(i, {4})})); it.ok(); ++it) {
    KivQelObject value =
        evaluator->evaluate(KivQelObject(KivTagIntExpr, reinterpret_cast<std::intptr_t>(twice.getImpl())));
    // The expression goes in under an expression tag and comes back as a plain integer, 4 * 2 = 8,
    // which equals an object built directly from 8.
    EXPECT_EQ(value, KivQelObject(KivInt{8}));
  }
  KivQelObject num = evaluator->evaluate(KivQelObject(KivTagNumExpr, reinterpret_cast<std::intptr_t>(fixed.getImpl())));
  EXPECT_EQ(num, KivQelObject(1.5));
  struct Refused {
    KivQelObject value;
    const char* message;
  } refused[] = {
      {KivQelObject(KivTagSymbol | KivTagString, 0), "ASSERT FAILED: Map Item is not a symbol."},
      {KivQelObject(KivTagMap, 0), "evaluate KivMapIndex: item is not supported"},
      {KivQelObject(KivTagAnyExpr | KivTagConstraint, reinterpret_cast<std::intptr_t>(fixed.getImpl())),
       "ASSERT FAILED: Map Item is not an anyexpression."},
  };
  // All three refusals throw the same exception type, so only the message shows which check was
  // reached. ADD_FAILURE does not end the test, so the remaining cases still run.
  for (const Refused& r : refused) {
    try {
      evaluator->evaluate(r.value);
      ADD_FAILURE() << r.message;
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), r.message);
    }
  }
}

}  // namespace

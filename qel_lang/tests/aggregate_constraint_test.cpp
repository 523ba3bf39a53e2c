// Aggregate constraints over comprehensions (conjunction and disjunction of a body), the
// conversion of a number to an integer, and the environment's hook at the evaluator's creation.
#include <gtest/gtest.h>

#include "../src/eval/nodes/constraint_nodes.h"
#include "../src/eval/nodes/int_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

class AggregateConstraintTest : public ::testing::Test {
protected:
  // The expander factory and the QEL evaluator are installed before the default evaluator is
  // fetched. The cast relies on that order, since it takes the default to be the QEL one.
  AggregateConstraintTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~AggregateConstraintTest() override { env_.end(); }
  KivEnvI* env() const { return env_.getImpl(); }

  // Builds the comprehension "index in values" with a single generator. An empty list is allowed
  // and gives a comprehension without combinations, which the tests use for the neutral cases.
  KivComprehensionI* over(const KivIntIndex& index, std::initializer_list<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    KivExtractableArray array(env_, 0);
    array.add(KivExtractable(index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), set, 1))));
    return new (env()) KivComprehensionI(env(), array);
  }
  // Wraps body in an aggregate of the given kind and returns the evaluator's node for it. The type
  // is checked with EXPECT_ because ASSERT_ can only be used in functions that return void.
  KivEvalConstraintI* aggregate(std::int32_t kind, KivComprehensionI* comprehension, const KivConstraint& body) {
    auto* a = new (env()) KivAggregateConstraintI(env(), comprehension, body.getImpl(), kind);
    KivEvalExprI* n = evaluator->getNode(a);
    EXPECT_TRUE(n->isType(KivEvalAggregateConstraintI::GetTypeInfo()));
    return static_cast<KivEvalConstraintI*>(n);
  }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};

constexpr std::int32_t Conjunction = 5;
constexpr std::int32_t Disjunction = 6;

TEST_F(AggregateConstraintTest, TruthRangesOverTheCombinations) {
  KivIntIndex i(env_, "i");
  // The pair lo, hi is the expected truth range: 1,1 is certainly true and 0,0 certainly false.
  // Over nothing, a conjunction is true and a disjunction false.
  struct Case {
    const char* what;
    std::int32_t kind;
    std::initializer_list<KivInt> values;
    KivInt bound;
    KivInt lo;
    KivInt hi;
  } cases[] = {
      {"every i <= 3 in {1,2,3}", Conjunction, {1, 2, 3}, 3, 1, 1},
      {"every i <= 2 in {1,2,3}", Conjunction, {1, 2, 3}, 2, 0, 0},
      {"every i over nothing", Conjunction, {}, 0, 1, 1},
      {"some i <= 1 in {1,2,3}", Disjunction, {1, 2, 3}, 1, 1, 1},
      {"some i <= 0 in {1,2,3}", Disjunction, {1, 2, 3}, 0, 0, 0},
      {"some i over nothing", Disjunction, {}, 5, 0, 0},
  };
  for (const Case& c : cases) {
    KivEvalConstraintI* n = aggregate(c.kind, over(i, c.values), i <= c.bound);
    EXPECT_EQ(n->getIntMin(), c.lo) << c.what;
    EXPECT_EQ(n->getIntMax(), c.hi) << c.what;
  }
  // An undecided body leaves the conjunction undecided.
  KivIntVar x(env_, 0, 10);
  // With x in 0..10 the body fails for x = 0 and holds for x >= 2, so neither truth value can be
  // ruled out.
  KivEvalConstraintI* undecided = aggregate(Conjunction, over(i, {1, 2}), i <= x);
  EXPECT_EQ(undecided->getIntMin(), 0);
  EXPECT_EQ(undecided->getIntMax(), 1);
}

TEST_F(AggregateConstraintTest, PostingFailsWhenNoCombinationCanHold) {
  // Narrowings last for one evaluation stamp, so a post is seen through its failures.
  KivIntIndex i(env_, "i");
  KivIntVar x(env_, 0, 10);
  // All three bodies must hold, which needs x >= 5, and that still fits 0..10.
  EXPECT_NO_THROW(aggregate(Conjunction, over(i, {2, 5, 3}), i <= x)->post());
  KivIntVar small(env_, 0, 3);
  // The value 5 cannot be <= small, whose maximum is 3, so one impossible body is enough to fail.
  EXPECT_THROW(aggregate(Conjunction, over(i, {2, 5, 3}), i <= small)->post(), KivWongJump);

  KivIntIndex j(env_, "j");
  KivIntVar y(env_, 0, 4);
  // Only the value 3 can satisfy j <= y with y at most 4; one possible combination keeps the post
  // from failing.
  EXPECT_NO_THROW(aggregate(Disjunction, over(j, {7, 3, 9}), j <= y)->post());
  KivIntVar z(env_, 0, 1);
  EXPECT_THROW(aggregate(Disjunction, over(j, {7, 9}), j <= z)->post(), KivWongJump);
  // An empty disjunction is false whatever z is, so posting it fails.
  EXPECT_THROW(aggregate(Disjunction, over(j, {}), j <= z)->post(), KivWongJump);
}

TEST_F(AggregateConstraintTest, NumbersConvertToIntegersWhenWhole) {
  // Wraps a number variable with the given bounds in the conversion and returns its node. Each
  // call makes a new variable, so the checks do not influence each other.
  auto toInt = [&](KivNum lo, KivNum hi) {
    return static_cast<KivEvalIntExprI*>(evaluator->getNode(KivNumToInt(KivNumVar(env_, lo, hi)).getImpl()));
  };
  KivEvalIntExprI* whole = toInt(2, 5);
  ASSERT_TRUE(whole->isType(KivEvalFloatToIntI::GetTypeInfo()));
  EXPECT_EQ(whole->getIntMin(), 2);
  EXPECT_EQ(whole->getIntMax(), 5);
  // The lower bound 2.5 is not whole, so asking for it raises an error instead of rounding to 2 or
  // 3.
  EXPECT_THROW(toInt(2.5, 3)->getIntMin(), KivBadConversion);
  // The lower bound 0 would convert, yet asking for it throws: a bound too large for an integer is
  // noticed from either end.
  EXPECT_THROW(toInt(0, 1e300)->getIntMin(), KivAdvModelEvaluator::Overflow);
  // The only value is 4, so a maximum of 3 leaves nothing and the change fails like a
  // contradictory post.
  EXPECT_THROW(toInt(4, 4)->setIntMax(3), KivWongJump);
}

}  // namespace

namespace {

// The hook is a plain function pointer and cannot capture anything, so what it saw is passed to
// the test through this variable.
KivAlgorithmI* hookedEvaluator = nullptr;
void recordEvaluator(KivAlgorithmI* evaluator) { hookedEvaluator = evaluator; }

TEST(EvaluatorInstallationTest, TheEnvironmentsHookSeesTheNewEvaluator) {
  KivEnv env;
  env.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
  // Set before the evaluator is installed and fetched, since a hook added after its creation would
  // miss it.
  env.getImpl()->setEvaluatorExtractorHook(&recordEvaluator);
  KivQelInstallModelEvaluator(env.getImpl());
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(env.getImpl());
  ASSERT_NE(evaluator, nullptr);
  EXPECT_EQ(hookedEvaluator, evaluator);
  // Cleared before the environment ends, so that no pointer to its evaluator remains for a later
  // test.
  hookedEvaluator = nullptr;
  env.end();
}

}  // namespace

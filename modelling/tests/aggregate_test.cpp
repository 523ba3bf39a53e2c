// Tests of aggregate expressions and constraints and of the aggregate operator protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "lang_test_support.h"
#include "modelling_test_support.h"

using lang_test::displayOf;
using lang_test::Env;
using lang_test::FakeEvaluator;

namespace {

constexpr KivNum Inf = std::numeric_limits<KivNum>::infinity();

using kiv_test::messageOf;

// A comprehension of one generator of an index over the values of a set.
KivComprehensionI* over(KivEnvI* env, const KivIntIndex& index, std::initializer_list<KivInt> values) {
  auto* set = new (env) KivIntSetI(env, false);
  for (KivInt v : values) set->add(v);
  auto* generator = index.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, set, 1));
  KivExtractableArray generators(KivEnv(env), 1);
  generators[0] = KivExtractable(generator);
  return new (env) KivComprehensionI(env, generators);
}

TEST(Aggregate, OperatorNamesAndStartValues) {
  EXPECT_STREQ(KivAggregateOperatorName(0), "Sum");
  EXPECT_STREQ(KivAggregateOperatorName(1), "Prod");
  EXPECT_STREQ(KivAggregateOperatorName(2), "Min");
  EXPECT_STREQ(KivAggregateOperatorName(3), "Max");
  EXPECT_STREQ(KivAggregateOperatorName(4), "Or");
  EXPECT_STREQ(KivAggregateOperatorName(5), "And");
  EXPECT_STREQ(KivAggregateOperatorName(6), "???");
  EXPECT_STREQ(KivAggregateOperatorName(-1), "???");

  Env env;
  KivIntIndex i(env.handle(), "i");
  // Start values by operator code, in the order Sum, Prod, Min, Max. The integer limits are plus
  // and minus 2^53 - 1, while the numeric version can start from true infinities.
  const KivInt intStarts[] = {0, 1, 9007199254740991, -9007199254740991};
  const KivNum numStarts[] = {0.0, 1.0, Inf, -Inf};
  // Stops before code 4 because Or and And have names but no start value; asking for one throws,
  // as checked below.
  for (std::int32_t code = 0; code < 4; ++code) {
    auto* a = new (env.impl()) KivIntAggregateExprI(env, over(env, i, {1}), code, i.getImpl());
    auto* b = new (env.impl()) KivNumAggregateExprI(env, over(env, i, {1}), code, i.getImpl());
    EXPECT_EQ(a->getDefaultValue(), intStarts[code]);
    EXPECT_EQ(b->getDefaultValue(), numStarts[code]);
  }
  // Construction accepts an operator without a start value, even the unknown code 9. The error
  // appears only when getDefaultValue() is called.
  auto* bad = new (env.impl()) KivIntAggregateExprI(env, over(env, i, {1}), KivAggregateAnd, i.getImpl());
  auto* badNum = new (env.impl()) KivNumAggregateExprI(env, over(env, i, {1}), 9, i.getImpl());
  EXPECT_EQ(messageOf([&] { bad->getDefaultValue(); }), "KivIntAggregateExprI::getDefaultValue : bad operator");
  EXPECT_EQ(messageOf([&] { badNum->getDefaultValue(); }), "KivIntAggregateExprI::getDefaultValue : bad operator");
}

TEST(Aggregate, EvalDrivesTheOperatorOverTheCombinations) {
  Env env;
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  KivIntIndex i(env.handle(), "i");
  // The expected value is a KivNum even for integer aggregates, because eval() returns an infinity
  // for an empty minimum or maximum and not the finite integer start value.
  struct Case {
    std::int32_t code;
    std::vector<KivInt> values;
    KivNum expected;
  } cases[] = {
      {KivAggregateSum, {1, 2, 3}, 6},  {KivAggregateProd, {2, 3, 4}, 24}, {KivAggregateMin, {5, -2, 7}, -2},
      {KivAggregateMax, {5, -2, 7}, 7}, {KivAggregateSum, {}, 0.0},        {KivAggregateProd, {}, 1.0},
      {KivAggregateMin, {}, Inf},       {KivAggregateMax, {}, -Inf},
  };
  // Every case builds a fresh set and comprehension, and the numeric and integer aggregates of a
  // case share that comprehension.
  for (const Case& c : cases) {
    auto* set = new (env.impl()) KivIntSetI(env, false);
    for (KivInt v : c.values) set->add(v);
    auto* generator = i.getImpl()->makeGenerator(new (env.impl()) KivIntCollectionConstI(env, set, 1));
    KivExtractableArray generators(env.handle(), 1);
    generators[0] = KivExtractable(generator);
    auto* comprehension = new (env.impl()) KivComprehensionI(env, generators);
    KivNumExprArg sum = KivNumAggregate(c.code, comprehension, i);
    KivIntExprArg intSum = KivIntAggregate(c.code, comprehension, i);
    EXPECT_EQ(sum.getImpl()->eval(evaluator), c.expected) << c.code;
    EXPECT_EQ(intSum.getImpl()->eval(evaluator), c.expected) << c.code;
  }
  // The body may be any numeric expression of the index; the aggregate itself is extracted.
  KivIntExprArg body = i * 2 + 1;
  auto* aggregate = KivIntAggregate(KivAggregateSum, over(env, i, {1, 2, 3}), body).getImpl();
  EXPECT_EQ(aggregate->eval(evaluator), 15.0);
  EXPECT_NE(std::find(evaluator->extracted.begin(), evaluator->extracted.end(), aggregate), evaluator->extracted.end());
  // The counters must match, or an iteration was opened during the evaluations and left open.
  EXPECT_EQ(evaluator->openIterations, evaluator->closedIterations);
}

TEST(Aggregate, MinimumAndMaximumTakeANotANumberBodyValue) {
  Env env;
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  KivIntIndex i(env.handle(), "i");
  KivNumIndex x(env.handle(), "x");
  auto* values = new (env.impl()) KivNumSetI(env, false);
  // The order of these values matters. The NaN has to come after a number, to replace it, and
  // before another, to be replaced. Even the maximum therefore ends at 0.5 although 1.0 was seen
  // first.
  values->add(1.0);
  values->add(std::nan(""));
  values->add(0.5);
  for (std::int32_t code : {KivAggregateMin, KivAggregateMax}) {
    KivExtractableArray generators(env.handle(), 1);
    generators[0] = KivExtractable(x.getImpl()->makeGenerator(new (env.impl()) KivNumCollectionConstI(env, values)));
    auto* comprehension = new (env.impl()) KivComprehensionI(env, generators);
    KivNum result = KivNumAggregate(code, comprehension, x).getImpl()->eval(evaluator);
    // The NaN replaced the accumulator; 0.5 then replaced the NaN (no comparison with NaN holds).
    EXPECT_EQ(result, 0.5) << code;
  }
}

// Runs an operator by hand over the homomorphism of an extracted aggregate, without going through
// the aggregate's eval(). That lets the test read the accumulator and try a code that the numeric
// aggregates do not use.
TEST(Aggregate, TheOperatorProtocol) {
  Env env;
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  KivIntIndex i(env.handle(), "i");
  KivIntIndex j(env.handle(), "j");
  auto* a = new (env.impl()) KivIntSetI(env, false);
  a->add(1);
  a->add(2);
  auto* b = new (env.impl()) KivIntSetI(env, false);
  b->add(10);
  b->add(20);
  KivExtractableArray generators(env.handle(), 2);
  generators[0] = KivExtractable(i.getImpl()->makeGenerator(new (env.impl()) KivIntCollectionConstI(env, a)));
  generators[1] = KivExtractable(j.getImpl()->makeGenerator(new (env.impl()) KivIntCollectionConstI(env, b)));
  auto* comprehension = new (env.impl()) KivComprehensionI(env, generators);
  KivIntExprArg body = i * 100 + j;
  auto* aggregate = KivIntAggregate(KivAggregateSum, comprehension, body).getImpl();
  // Extraction comes first, and the homomorphism is then looked up by the aggregate itself.
  evaluator->extractOne(aggregate);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(aggregate);

  // The evaluator's own iteration (nested loops, the stop flag, failing operators) is tested with
  // the language runtime's evaluator.
  KivEvalAggregateOp all(evaluator, KivAggregateSum);
  EXPECT_FALSE(all.query());
  EXPECT_FALSE(all.isCompute());
  KivEvalHomomorphismI::evaluate(homomorphism, &all, false);
  // The body i * 100 + j identifies each pair: i in {1, 2} and j in {10, 20} give four different
  // terms with the sum 660, so a skipped or repeated pair would change the result.
  EXPECT_EQ(all.getAccumulator(), 110 + 120 + 210 + 220);

  // The operator codes of the constraint leave the accumulator alone.
  KivEvalAggregateOp orOp(evaluator, KivAggregateOr);
  KivEvalHomomorphismI::evaluate(homomorphism, &orOp, false);
  // The same four combinations are run, yet the accumulator still has its initial 0.
  EXPECT_EQ(orOp.getAccumulator(), 0.0);
}

TEST(Aggregate, DisplayCopiesAndVisits) {
  Env env;
  Env target;
  KivIntIndex i(env.handle(), "i");
  KivComprehensionI* comprehension = over(env, i, {1, 2});
  auto* sum = static_cast<KivNumAggregateExprI*>(KivNumAggregate(KivAggregateSum, comprehension, i).getImpl());
  EXPECT_EQ(displayOf(sum), "Sum( i | i in KivIntCollectionConstI { 1, 2 } ) ");
  // The helper returned the comprehension unreferenced, so this count is the aggregate's alone.
  EXPECT_EQ(comprehension->getReferenceCount(), 1);
  EXPECT_EQ(i.getImpl()->getReferenceCount(), 3);  // handle, generator, aggregate body
  EXPECT_TRUE(sum->isAggregate());
  EXPECT_TRUE(sum->isNonground());
  EXPECT_EQ(sum->getName(), nullptr);
  sum->setName("total");
  auto* copy = static_cast<KivNumAggregateExprI*>(target.impl()->getCopy(sum));
  // A numeric aggregate's copy drops the name "total", whereas the copy of an aggregate constraint
  // further down keeps its name.
  EXPECT_EQ(copy->getName(), nullptr);
  EXPECT_EQ(copy->getOperator(), KivAggregateSum);
  EXPECT_EQ(copy->getEnv(), target.impl());
  // The body and the generator's index are copied once in one copy operation.
  EXPECT_EQ(copy->getBody(), copy->getComprehension()->getGenerator(0)->getIndex());
  EXPECT_EQ(displayOf(copy), "Sum( i | i in KivIntCollectionConstI { 1, 2 } ) ");

  // The body is kept as a raw pointer so that its state can still be checked after the aggregate
  // constraint has ended.
  auto* body = new (env.impl())
      KivAnyEqI(env, new (env.impl()) KivSymbolIndexI(env, "s"), new (env.impl()) KivSymbolIndexI(env, "t"));
  auto* all = static_cast<KivAggregateConstraintI*>(
      KivAggregateConstraint(KivAggregateAnd, over(env, i, {3}), KivConstraint(body)).getImpl());
  EXPECT_EQ(displayOf(all), "AggregateCT( i in KivIntCollectionConstI { 3 },(s == t) )");
  EXPECT_TRUE(all->isConstraint());
  EXPECT_TRUE(all->isAggregate());
  all->setName("forall");
  auto* allCopy = static_cast<KivAggregateConstraintI*>(target.impl()->getCopy(all));
  EXPECT_STREQ(allCopy->getName(), "forall");
  EXPECT_EQ(allCopy->getOperator(), KivAggregateAnd);
  EXPECT_EQ(allCopy->getComprehension()->getReferenceCount(), 1);
  // The body is copied along with the constraint, so the copy does not reach back into the source
  // environment.
  EXPECT_EQ(allCopy->getBody()->getEnv(), target.impl());

  struct Names : KivExtractableVisitor {
    void beginVisit(KivExtractableI*) override { calls.push_back("begin"); }
    void visitChild(KivExtractableI*, KivExtractableI* child) override { calls.push_back(child->getClassName()); }
    void endVisit(KivExtractableI*) override { calls.push_back("end"); }
    std::vector<std::string> calls;
  } visitor;
  all->visitSubExtractables(&visitor);
  // The comprehension is visited before the body that uses its index.
  EXPECT_EQ(visitor.calls, (std::vector<std::string>{"begin", "KivComprehensionI", "KivAnyEqI", "end"}));

  // Destroying the aggregate constraint leaves its body alone.
  all->end();
  // The constraint does not own its body, so code that ends an aggregate constraint must not
  // expect the body to go with it.
  EXPECT_FALSE(body->isEnded());

  // A null algorithm is reported by an exception and not dereferenced.
  EXPECT_EQ(messageOf([&] { sum->eval(nullptr); }), "can not extract");
  EXPECT_EQ(messageOf([&] {
              static_cast<KivIntAggregateExprI*>(KivIntAggregate(0, comprehension, i).getImpl())
                  ->expandHook(nullptr, nullptr);
            }),
            "can not call expand");
}

// An empty body handle is refused by all three builders with the same assertion text, whatever the
// operator.
TEST(Aggregate, BuildersRefuseAnEmptyBody) {
  Env env;
  KivIntIndex i(env.handle(), "i");
  KivComprehensionI* comprehension = over(env, i, {1});
  const std::string text = "ASSERT FAILED: accessing KivExtractable through 0 handle";
  EXPECT_EQ(messageOf([&] { KivIntAggregate(KivAggregateSum, comprehension, KivNumExprArg()); }), text);
  EXPECT_EQ(messageOf([&] { KivNumAggregate(KivAggregateMax, comprehension, KivNumExprArg()); }), text);
  EXPECT_EQ(messageOf([&] { KivAggregateConstraint(KivAggregateOr, comprehension, KivConstraint()); }), text);
  // No refused call left a reference behind on the comprehension.
  EXPECT_EQ(comprehension->getReferenceCount(), 0);
}

}  // namespace

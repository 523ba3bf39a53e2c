// Tests of the step and piecewise-linear functions given by expressions or generators, the values
// read from cumul and state functions, and the overlap-length builders.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adv_test_support.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/index_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/overlap_length.h"

using namespace adv_test;
using V = std::vector<KivExtractableI*>;

namespace {

// Builds step and piecewise-linear functions from arrays of expressions or over a comprehension,
// expressions that read a value from a function, and overlap lengths. The tests check how the
// arguments given decide the kind of object, and then its text, visits, copies and reference
// counts. The fixture supplies an index, three constant terms and helpers that make new arrays and
// generators on each call. It holds no reference of its own on the terms, so a test that reads
// their counts after ending their users first takes one.
class AdvFunctionTest : public AdvTest {
protected:
  KivIntIndex i{env, "i"};
  KivIntExprI* one = constant(1);
  KivIntExprI* two = constant(2);
  KivIntExprI* three = constant(3);

  // Keeps the order of the list and repeated elements, so {one, one} gives two entries; the visits
  // and counts below rely on both.
  KivNumExprArray exprs(std::initializer_list<KivIntExprI*> elements) {
    KivNumExprArray array(env, 0);
    for (KivIntExprI* e : elements) array.add(KivIntExprArg(e));
    return array;
  }
  // Each call makes a new set {1, 2} and a new generator over the same index i, so functions built
  // from separate calls do not share a scope.
  KivExtractableArray generators() {
    auto* set = new (envI()) KivIntSetI(envI(), false);
    set->add(1);
    set->add(2);
    KivExtractableArray array(env, 1);
    array[0] = KivExtractable(i.getImpl()->makeGenerator(new (envI()) KivIntCollectionConstI(envI(), set, 1)));
    return array;
  }
};

TEST_F(AdvFunctionTest, FunctionsOfExpressionsTellStepFromPiecewise) {
  // "stepwise" with one piece: one breakpoint, two values, no origin.
  auto* step = new (envI()) KivAdvPiecewiseExprFunctionI(envI(), exprs({two}), exprs({one, three}), "st");
  EXPECT_TRUE(step->isStepFunction());
  EXPECT_EQ(step->getX().getSize(), 1);
  EXPECT_EQ(step->getY().getSize(), 2);
  // Both origins are printed even when absent. The expected text goes through address(nullptr)
  // because the way a null pointer is streamed depends on the standard library.
  EXPECT_EQ(displayed(step), "KivAdvPiecewiseExprFunctionI (st)\n  _x [2 ]\n  _y [1 , 3 ]\n  _x0 " + address(nullptr) +
                                 "\n  _y0 " + address(nullptr) + "\n");
  // Each nullptr marks the start of an array: first the breakpoints, then the values. The absent
  // origins are not reported.
  EXPECT_EQ(childrenOf(step), (V{nullptr, two, nullptr, one, three}));

  // "piecewise" without origin gets the constants 0 and 0.
  KivIntExprI* x0 = constant(0);
  // A second term of value 0 rather than x0 again, so that exchanged origins would show in the
  // addresses and in the visit.
  KivIntExprI* y0 = constant(0);
  auto* pwl = new (envI()) KivAdvPiecewiseExprFunctionI(envI(), exprs({two}), exprs({one, three}), x0, y0);
  EXPECT_FALSE(pwl->isStepFunction());
  std::string text = displayed(pwl);
  const std::string tail = "\n  _x0 " + address(x0) + "\n  _y0 " + address(y0) + "\n";
  const std::string head = "KivAdvPiecewiseExprFunctionI (" + std::to_string(pwl->getId()) + ")\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(childrenOf(pwl), (V{nullptr, two, nullptr, one, three, x0, y0}));
  expectRefusedExtraction(pwl);
}

TEST_F(AdvFunctionTest, FunctionsOfExpressionsCountTheirElementsAndCopyThem) {
  one->incrementReferenceCount();
  two->incrementReferenceCount();
  // The value one appears twice on purpose: references are counted per entry, which gives the + 2
  // below, against + 1 for two.
  KivNumExprArray x = exprs({two}), y = exprs({one, one});
  // The counts are read after the arrays are made, so the differences below come from the function
  // alone.
  KivInt oneBefore = one->getReferenceCount(), twoBefore = two->getReferenceCount();
  auto* step = new (envI()) KivAdvPiecewiseExprFunctionI(envI(), x, y, "st");
  EXPECT_EQ(one->getReferenceCount(), oneBefore + 2);
  EXPECT_EQ(two->getReferenceCount(), twoBefore + 1);

  KivEnv other;
  auto* copy = static_cast<KivAdvPiecewiseExprFunctionI*>(other.getImpl()->getCopy(step));
  EXPECT_STREQ(copy->getName(), "st");
  EXPECT_TRUE(copy->isStepFunction());
  ASSERT_EQ(copy->getY().getSize(), 2);
  EXPECT_EQ(copy->getX()[0].getImpl()->getEnv(), other.getImpl());
  EXPECT_EQ(copy->getY()[1].getImpl()->getEnv(), other.getImpl());
  EXPECT_EQ(copy->getX()[0].getImpl()->getReferenceCount(), 1);
  other.end();

  step->end();
  // Ending the function gives back one reference per entry. The references taken at the top keep
  // both terms alive, so their counts can still be read.
  EXPECT_EQ(one->getReferenceCount(), oneBefore);
  EXPECT_EQ(two->getReferenceCount(), twoBefore);
}

TEST_F(AdvFunctionTest, AggregateFunctions) {
  auto* step = new (envI()) KivAggregateStepFunctionI(envI(), generators(), i.getImpl(), one, two, "agg");
  auto* pwl = new (envI()) KivAggregatePiecewiseFunctionI(envI(), generators(), i.getImpl(), one, two, three, one);
  // The common class takes a single expression. Unlike the two others it reports no children when
  // visited and cannot be copied.
  auto* common = new (envI()) KivAggregateSegmentedFunctionI(envI(), generators(), i.getImpl(), one);
  EXPECT_TRUE(step->isStepFunction());
  EXPECT_FALSE(pwl->isStepFunction());
  EXPECT_FALSE(common->isStepFunction());
  // The casts give the list one element type, without which it could not be deduced.
  for (KivExtractableI* f : {static_cast<KivExtractableI*>(step), static_cast<KivExtractableI*>(pwl),
                             static_cast<KivExtractableI*>(common)}) {
    // All three depend on the index i, so they are not ground.
    EXPECT_TRUE(f->isNonground()) << f->getClassName();
    // These classes show only the general text with the identity; even the name "agg" does not
    // appear.
    EXPECT_EQ(displayed(f), "KivExtractable unknow" + std::to_string(f->getId()) + "\n");
    expectRefusedExtraction(f);
  }
  EXPECT_EQ(childrenOf(step), (V{step->getGenerators(), i.getImpl(), one, two}));
  EXPECT_EQ(childrenOf(pwl), (V{pwl->getGenerators(), i.getImpl(), one, two, three, one}));
  EXPECT_EQ(childrenOf(common), V{});
  EXPECT_EQ(step->getGenerators()->getReferenceCount(), 1);

  KivEnv other;
  // The refused copy leaves the target environment usable: the next copies go into the same one.
  EXPECT_THROW_TEXT(other.getImpl()->getCopy(common), KivExtractable::NoCloneMechanismException,
                    "Extractable do not have clone mechanism");
  auto* copy = static_cast<KivAggregateStepFunctionI*>(other.getImpl()->getCopy(step));
  EXPECT_STREQ(copy->getName(), "agg");
  // The copy gets a scope of its own in the target environment, counted once there, and the count
  // of the original scope stays at 1.
  EXPECT_NE(copy->getGenerators(), step->getGenerators());
  EXPECT_EQ(copy->getGenerators()->getEnv(), other.getImpl());
  EXPECT_EQ(copy->getGenerators()->getReferenceCount(), 1);
  EXPECT_EQ(step->getGenerators()->getReferenceCount(), 1);
  EXPECT_EQ(copy->getLastValue()->getEnv(), other.getImpl());
  auto* pwlCopy = static_cast<KivAggregatePiecewiseFunctionI*>(other.getImpl()->getCopy(pwl));
  EXPECT_EQ(pwlCopy->getY0()->getEnv(), other.getImpl());
  other.end();

  // Over an existing scope, which each function counts.
  KivComprehensionI* scope = step->getGenerators();
  // This constructor takes the scope itself instead of an array of generators, so two functions
  // share it: the count goes from 1 to 2, and back to 1 when the second function ends.
  auto* shared = new (envI()) KivAggregateStepFunctionI(envI(), scope, i.getImpl(), one, two);
  EXPECT_EQ(scope->getReferenceCount(), 2);
  shared->end();
  EXPECT_EQ(scope->getReferenceCount(), 1);
}

TEST_F(AdvFunctionTest, SegmentValues) {
  // A plain step function serves for every kind here, cumul or state, because the text is chosen
  // by the kind alone and not by the function's class.
  KivExtractableI* f = stepFunction();
  std::vector<std::pair<KivSegmentFunctionValueExprI*, std::string>> cases;
  // A null argument is left out of both the text and the visit.
  auto* x = new (envI()) KivSegmentFunctionValueExprI(envI(), KivStateNumberOfSegments, f, nullptr);
  cases.emplace_back(x, "KivSegmentFunctionValueExprI (" + std::to_string(x->getId()) +
                            ")evaluateStateNumberOfSegments( " + address(f) + " ) \n");
  x = new (envI()) KivSegmentFunctionValueExprI(envI(), KivCumulValue, f, three, "v");
  cases.emplace_back(
      x, "KivSegmentFunctionValueExprI (v)evaluateCumulValue( " + address(f) + " , " + displayed(three) + " ) \n");
  x = new (envI()) KivSegmentFunctionValueExprI(envI(), KivStateSegmentEnd, f, two, "e");
  cases.emplace_back(
      x, "KivSegmentFunctionValueExprI (e)evaluateStateSegmentEnd( " + address(f) + " , " + displayed(two) + " ) \n");
  for (auto& [object, text] : cases) {
    EXPECT_EQ(displayed(object), text);
    expectRefusedExtraction(object);
  }
  EXPECT_EQ(childrenOf(cases[0].first), (V{f}));
  EXPECT_EQ(childrenOf(cases[1].first), (V{f, three}));

  // The constructor accepts the kind 10; the refusal comes only when the object is displayed.
  auto* bad = new (envI()) KivSegmentFunctionValueExprI(envI(), 10, f, nullptr, "bad");
  std::ostringstream os;
  EXPECT_THROW_TEXT(bad->display(os), KivWrongUsage, "ASSERT FAILED: ");
  // The class and name are written before the kind is looked up, so they are already in the stream
  // when the exception leaves display.
  EXPECT_EQ(os.str(), "KivSegmentFunctionValueExprI (bad)");
  // The environment's base evaluator cannot compute it: its failure propagates.
  EXPECT_EQ(kiv_test::messageOf([&] { bad->eval(nullptr); }), "can not call KivModelEvaluatorI::evaluate");

  KivEnv other;
  auto* copy = static_cast<KivSegmentFunctionValueExprI*>(other.getImpl()->getCopy(cases[1].first));
  EXPECT_EQ(copy->getKind(), KivCumulValue);
  EXPECT_STREQ(copy->getName(), "v");
  EXPECT_EQ(copy->getFunction()->getEnv(), other.getImpl());
  EXPECT_EQ(copy->getArgument()->getReferenceCount(), 1);
  other.end();

  // Ending the function ends the values read from it.
  cases[0].first->incrementReferenceCount();
  KivInt id = cases[0].first->getId();
  // The reference taken above does not keep the value alive once its function ends.
  f->end();
  EXPECT_FALSE(alive(id));
}

TEST_F(AdvFunctionTest, OverlapLengthBuilders) {
  KivIntervalVar ia(a), ib(b);
  KivIntExprArg start(one), end(three), zero(constant(0));
  KivIntExprArg both = KivOverlapLength(env, ia, ib, zero);
  // The builder returns a general expression handle, so the dynamic cast checks which class it
  // made: two intervals give the Var form, an interval with a start and an end the Const form.
  // ASSERT stops the test on a mismatch, which makes the static casts after it valid.
  ASSERT_NE(dynamic_cast<KivOverlapVarExprI*>(both.getImpl()), nullptr);
  EXPECT_EQ(both.getImpl()->getName(), nullptr);
  EXPECT_EQ(static_cast<KivOverlapVarExprI*>(both.getImpl())->getSecond(), b);
  KivInt startBefore = one->getReferenceCount();
  KivIntExprArg window = KivOverlapLength(env, ia, start, end, zero);
  auto* windowExpr = dynamic_cast<KivOverlapConstExprI*>(window.getImpl());
  ASSERT_NE(windowExpr, nullptr);
  EXPECT_EQ(windowExpr->getStartExpr(), one);
  EXPECT_EQ(one->getReferenceCount(), startBefore + 1);

  struct Case {
    KivEnv env;
    KivIntExprArg start;
    const char* text;
  };
  // A default-constructed KivEnv is a live environment, as in the tests above, so an empty handle
  // has to be made from a null pointer. The cast states which pointer type is meant.
  KivEnv none(static_cast<KivEnvI*>(nullptr));
  std::vector<Case> refusals = {
      {none, start, "ASSERT FAILED: KivEnv: empty handle."},
      // The environment is tested first.
      {none, KivIntExprArg(), "ASSERT FAILED: KivEnv: empty handle."},
      {env, KivIntExprArg(), "ASSERT FAILED: KivIntExprArg: empty handle."},
  };
  // Read after all the arguments exist, so any later rise could come only from the refused calls.
  KivInt ids = envI()->getIdTable()->getHighWater();
  for (const Case& c : refusals)
    EXPECT_THROW_TEXT(KivOverlapLength(c.env, ia, c.start, end, zero), KivWrongUsage, c.text);
  // The end is tested apart because the table varies only the environment and the start. The
  // message is the same for both, so it does not tell which argument was empty.
  EXPECT_THROW_TEXT(KivOverlapLength(env, ia, start, KivIntExprArg(), zero), KivWrongUsage,
                    "ASSERT FAILED: KivIntExprArg: empty handle.");
  EXPECT_THROW_TEXT(KivOverlapLength(none, ia, ib, zero), KivWrongUsage, "ASSERT FAILED: KivEnv: empty handle.");
  EXPECT_EQ(envI()->getIdTable()->getHighWater(), ids);  // nothing was allocated
}

}  // namespace

// Tests of conditional function expressions (piecewise and cumul) and of aggregate cumul
// expressions: construction, the atom walk, displays, copies and ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cumul_test_support.h"
#include "kiv/algorithm.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Each pair holds the step at which the walk reported an expression, then the sign it carries
// there: an atom on an interval or a fixed one reports at step 5, a conditional at 1, an aggregate
// at 3.
std::vector<std::pair<int, KivInt>> leaves(const KivCumulFunctionExpr& f) { return Walk(f.getImpl()).steps(); }

class FunctionExprTest : public SchedTest {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  // This atom sits on the interval a, so ending a ends f too. The atoms g and h below are fixed at
  // 0 and outlive a.
  KivCumulFunctionExpr f = new (impl()) KivCumulAtomI(impl(), a, 1, 1, false, false, "f");
  KivCumulFunctionExpr g = new (impl()) KivCumulAtomI(impl(), KivInt(0), 5, 2, false, false, "g");
  KivCumulFunctionExpr h = new (impl()) KivCumulAtomI(impl(), KivInt(0), 5, 3, true, true, "h");
  // A counted condition held once by the test.
  KivNumExprI* condition(const char* name) {
    // Adding 0 gives an expression object rather than the bare variable. The tests rely on its
    // reference count being 1 on return and count further holders from there.
    KivIntExpr c = intVar(0, 1) + 0;
    c.setName(name);
    return c.getImpl();
  }
  KivAdvPiecewiseFunctionI* step(const char* name) {
    // A step function needs one value more than it has breakpoints: the single point 1 splits the
    // axis in two, with value 0 on the left and 1 on the right.
    KivNumArray x(env, 0), v(env, 0);
    x.add(1.0);
    v.add(0.0);
    v.add(1.0);
    return new (impl()) KivAdvPiecewiseFunctionI(impl(), x, v, name);
  }
  KivAdvPiecewiseFunctionI* linear(const char* name) {
    // As with values, there is one slope more than there are breakpoints: slope 0 before 1 and
    // slope 1 after it.
    KivNumArray points(env, 0), slopes(env, 0);
    points.add(1.0);
    slopes.add(0.0);
    slopes.add(1.0);
    return new (impl()) KivAdvPiecewiseFunctionI(impl(), points, slopes, 0.0, 0.0, name);
  }
  // A comprehension of one generator over {1, 2}.
  KivComprehensionI* comprehension() {
    KivIntIndex i(env, "i");
    auto* set = new (impl()) KivIntSetI(impl(), false);
    set->add(1);
    set->add(2);
    auto* generator = i.getImpl()->makeGenerator(new (impl()) KivIntCollectionConstI(impl(), set, 1));
    KivExtractableArray generators(env, 1);
    generators[0] = KivExtractable(generator);
    return new (impl()) KivComprehensionI(impl(), generators);
  }
};

// The constructor compares the kinds of its two branches in both orders. A mixed pair is refused,
// and a matching pair gives its own kind to the conditional.
TEST_F(FunctionExprTest, ConditionalPiecewiseFunctionsMustAgreeInKind) {
  KivNumExprI* c = condition("c");
  struct Case {
    KivAdvPiecewiseFunctionExprI *then, *otherwise;
    bool refused, step;
  } cases[] = {
      {step("s1"), linear("l1"), true, false},
      {linear("l1"), step("s1"), true, false},
      {step("s1"), step("s2"), false, true},
      {linear("l1"), linear("l2"), false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.then->getName()) + " " + k.otherwise->getName());
    // All the functions in the table exist by now, so a higher mark after this line can only come
    // from building the conditional.
    const KivInt before = impl()->getIdTable()->getHighWater();
    if (k.refused) {
      EXPECT_THROW_TEXT(new (impl()) KivConditionalPiecewiseFunctionExprI(impl(), c, k.then, k.otherwise),
                        KivWrongUsage,
                        "conditional expression: you cannot mix stepwise and piecewise functions in a conditional "
                        "expression");
      // A refused construction must leave no trace: no reference kept on the condition and no
      // identity used up.
      EXPECT_EQ(c->getReferenceCount(), 1);
      EXPECT_EQ(impl()->getIdTable()->getHighWater(), before);
      continue;
    }
    auto* x = new (impl()) KivConditionalPiecewiseFunctionExprI(impl(), c, k.then, k.otherwise);
    EXPECT_EQ(x->isStepFunction(), k.step);
    EXPECT_EQ(c->getReferenceCount(), 2);
    EXPECT_EQ(x->getName(), nullptr);
    EXPECT_EQ(Children(x), (std::vector<KivExtractableI*>{c, k.then, k.otherwise}));
    EXPECT_EQ(displayed(x), displayed(c) + " ? " + displayed(k.then) + " : " + displayed(k.otherwise));
    KivEnv other;
    auto* copy = static_cast<KivConditionalPiecewiseFunctionExprI*>(other.getImpl()->getCopy(x));
    EXPECT_EQ(copy->isStepFunction(), k.step);
    // The copied condition has the copied conditional as its one holder, so its count is 1
    // although the source condition stands at 2 here.
    EXPECT_EQ(copy->getCondition()->getReferenceCount(), 1);
    EXPECT_EQ(copy->getThen()->getEnv(), other.getImpl());
    other.end();
    // Ending the conditional releases the condition, which brings the count back to the 1 that the
    // next row starts from.
    x->end();
    EXPECT_EQ(c->getReferenceCount(), 1);
  }
}

TEST_F(FunctionExprTest, ConditionalCumulFunctionsAreWalkedWhole) {
  KivNumExprI* c = condition("c");
  auto* choice = new (impl()) KivConditionalCumulFunctionExprI(impl(), c, g.getImpl(), h.getImpl());
  KivCumulFunctionExpr cond = choice;
  EXPECT_EQ(c->getReferenceCount(), 2);
  EXPECT_EQ(choice->getName(), nullptr);
  EXPECT_FALSE(choice->isAtom());
  EXPECT_FALSE(choice->isZero());
  EXPECT_TRUE(choice->hasDecisionVar());
  using Seen = std::vector<std::pair<int, KivInt>>;
  // The conditional is one leaf for the walk: it is reported itself at step 1, and neither g nor h
  // appears, since which of them applies depends on the condition.
  EXPECT_EQ(leaves(f + cond), (Seen{{5, 1}, {1, 1}}));
  // Subtraction puts a negation over the right operand, so the conditional arrives with sign -1
  // while f keeps 1.
  EXPECT_EQ(leaves(f - cond), (Seen{{5, 1}, {1, -1}}));
  EXPECT_EQ(Children(choice), (std::vector<KivExtractableI*>{c, g.getImpl(), h.getImpl()}));
  EXPECT_EQ(displayed(choice), displayed(c) + " ? " + displayed(g.getImpl()) + " : " + displayed(h.getImpl()));
  KivEnv other;
  auto* copy = static_cast<KivConditionalCumulFunctionExprI*>(other.getImpl()->getCopy(choice));
  EXPECT_STREQ(copy->getClassName(), "KivConditionalCumulFunctionExprI");
  EXPECT_STREQ(copy->getThen()->getName(), "g");
  EXPECT_STREQ(copy->getElse()->getName(), "h");
  EXPECT_EQ(copy->getElse()->getEnv(), other.getImpl());
  other.end();
  // Null arguments are enough here because both hooks are expected to throw whatever they are
  // given.
  EXPECT_THROW(choice->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(choice->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_EQ(choice->getParentTypeInfo(), KivCumulFunctionExprI::GetTypeInfo());
  // Ending the conditional gives the condition back; the functions stay.
  choice->end();
  EXPECT_EQ(c->getReferenceCount(), 1);
  EXPECT_FALSE(g.getImpl()->isEnded());
}

TEST_F(FunctionExprTest, AggregatesHoldTheirComprehension) {
  KivComprehensionI* comp = comprehension();
  auto* sum = new (impl()) KivAggregateCumulExprI(impl(), comp, f.getImpl(), "load");
  auto* unnamed = new (impl()) KivAggregateCumulExprI(impl(), comp, g.getImpl());
  // A new comprehension has no holder. Each aggregate adds one, so two aggregates over the same
  // comprehension give 2.
  EXPECT_EQ(comp->getReferenceCount(), 2);
  EXPECT_FALSE(sum->isAtom());
  EXPECT_FALSE(sum->isZero());
  EXPECT_TRUE(sum->hasDecisionVar());
  using Seen = std::vector<std::pair<int, KivInt>>;
  // An aggregate is also reported whole, at step 3. Its body f would show up as a step 5 entry if
  // the walk went inside.
  EXPECT_EQ(leaves(-KivCumulFunctionExpr(sum)), (Seen{{3, -1}}));
  EXPECT_EQ(leaves(KivCumulFunctionExpr(sum) + g), (Seen{{3, 1}, {5, 1}}));
  EXPECT_EQ(Children(sum), (std::vector<KivExtractableI*>{comp, f.getImpl()}));
  EXPECT_EQ(displayed(sum),
            "KivAggregateCumulExprI (load):  ( " + Address(comp) + " , " + Address(f.getImpl()) + " ) \n");
  // Without a name the display falls back on the identity in the same brackets. The comprehension
  // and the body are shown by address in both cases.
  EXPECT_EQ(displayed(unnamed), "KivAggregateCumulExprI (" + std::to_string(unnamed->getId()) + "):  ( " +
                                    Address(comp) + " , " + Address(g.getImpl()) + " ) \n");
  KivEnv other;
  auto* copy = static_cast<KivAggregateCumulExprI*>(other.getImpl()->getCopy(sum));
  EXPECT_STREQ(copy->getName(), "load");
  EXPECT_EQ(copy->getComprehension()->getEnv(), other.getImpl());
  // Only sum was copied, so the new comprehension has one holder, while the source one is still
  // shared by two aggregates.
  EXPECT_EQ(copy->getComprehension()->getReferenceCount(), 1);
  EXPECT_STREQ(copy->getBody()->getName(), "f");
  other.end();
  EXPECT_THROW(sum->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_STREQ(sum->getClassName(), "KivAggregateCumulExprI");
  // The comprehension ends with its last holder.
  const KivInt compId = comp->getId();
  unnamed->end();
  EXPECT_EQ(comp->getReferenceCount(), 1);
  sum->end();
  // The count goes from 2 to 1 with unnamed and to 0 with sum, and at 0 the table no longer knows
  // the comprehension.
  EXPECT_EQ(impl()->getIdTable()->get(compId), nullptr);
}

TEST_F(FunctionExprTest, AnAggregateEndsWithItsBody) {
  KivComprehensionI* comp = comprehension();
  auto* sum = new (impl()) KivAggregateCumulExprI(impl(), comp, f.getImpl());
  auto* kept = new (impl()) KivAggregateCumulExprI(impl(), comp, g.getImpl());
  // Ending a also destroys sum, so its identity has to be saved beforehand.
  const KivInt sumId = sum->getId();
  // The body on a goes with a; the aggregate over it follows on the same sweep.
  a->end();
  EXPECT_EQ(impl()->getIdTable()->get(sumId), nullptr);
  // The body of kept is g, which is on no interval, so this aggregate survives the sweep.
  EXPECT_EQ(impl()->getIdTable()->get(kept->getId()), kept);
  // The aggregate that ended gave its reference back, and the one left is held by kept. Without
  // kept the comprehension would have ended as well.
  EXPECT_EQ(comp->getReferenceCount(), 1);
}

}  // namespace

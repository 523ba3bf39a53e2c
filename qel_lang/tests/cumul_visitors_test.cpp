// The walkers of ground cumul function expressions against intervals placed in a schedule set by
// hand: the flat node of a sum of plain atoms (the atoms and their signs in walk order), the
// height at the start or end of an interval, the step function of an expression, the refusal of
// parts that are not plain atoms, and the checked transition distances.
#include <gtest/gtest.h>

#include <vector>

#include "../src/eval/nodes/cumul_composite_nodes.h"
#include "../src/eval/nodes/cumul_visitors.h"
#include "evaluator_fixture.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/transition_distance.h"
#include "kiv/solution.h"
#include "kivqel/eval/solution_schedule_getter.h"

namespace {

constexpr KivInt CumulVisitorsHorizon = 4503599627370494;  // 2^52 - 2

class CumulVisitorsTest : public EvaluatorTest {
protected:
  CumulVisitorsTest() : solution_(env_) {
    getter_ = new (env()) KivSolutionScheduleGetterI(env(), solution_);
    evaluator->setSolutionGetter(getter_);
  }
  ~CumulVisitorsTest() override {
    evaluator->removeSolutionGetter(getter_);
    delete getter_;
    solution_.end();
  }

  // A present interval at [start, end) in the schedule.
  KivIntervalVarI* placed(KivInt start, KivInt end) {
    auto* x = new (env()) KivIntervalVarI(env());
    x->setOptional();
    KivSavedIntervalI* saved = solution_.getSavedInterval(KivIntervalVar(x));
    saved->setPresent();
    saved->setStart(start);
    saved->setEnd(end);
    saved->setSize(end - start, end - start);
    evaluator->advanceStamp();
    return x;
  }
  KivCumulAtomI* pulse(KivIntervalVarI* x, KivInt h) { return new (env()) KivCumulAtomI(env(), x, h, h, false, false); }
  KivCumulAtomI* step(KivIntervalVarI* x, KivInt h, bool atStart) {
    return new (env()) KivCumulAtomI(env(), x, h, h, true, atStart);
  }
  KivCumulAtomI* fixedPulse(KivInt s, KivInt e, KivInt h) {
    return new (env()) KivCumulAtomI(env(), s, e, h, false, false);
  }
  KivCumulFunctionExprI* sum(KivCumulFunctionExprI* a, KivCumulFunctionExprI* b) {
    return new (env()) KivAddCumulFunctionsI(a, b);
  }
  KivCumulFunctionExprI* minus(KivCumulFunctionExprI* a) { return new (env()) KivNegateCumulFunctionI(a); }
  KivEvalIntervalExprI* node(KivIntervalVarI* x) {
    return static_cast<KivEvalIntervalExprI*>(evaluator->getOrExtractEvalExpr(x));
  }
  // The height of f at the start (or end) of x, and whether every atom of x was bound.
  std::pair<KivInt, bool> height(KivCumulFunctionExprI* f, KivIntervalVarI* x, bool atStart) {
    KivEvalGroundCumulFunctionVisitor visitor(evaluator, atStart, node(x));
    visitor.walk(f);
    return {visitor.getTotal(), visitor.isBound()};
  }

  KivSolution solution_;
  KivSolutionScheduleGetterI* getter_;
};

TEST_F(CumulVisitorsTest, SumOfPlainAtomsIsOneFlatNode) {
  KivIntervalVarI* x = placed(0, 4);
  KivCumulAtomI* atoms[3] = {pulse(x, 2), fixedPulse(1, 3, 5), step(x, 1, true)};
  KivCumulFunctionExpr zero(env_);
  // a - (b + c) + zero
  KivCumulFunctionExprI* f = sum(sum(atoms[0], minus(sum(atoms[1], atoms[2]))), zero.getImpl());
  auto* ground = dynamic_cast<KivEvalGroundCumulFunctionExprI*>(evaluator->getNode(f));
  ASSERT_NE(ground, nullptr);
  const std::vector<KivEvalCumulAtomTerm>& terms = ground->getTerms();
  ASSERT_EQ(terms.size(), 3u) << "the zero atom is skipped";
  const KivInt factors[3] = {1, -1, -1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(terms[i].atom, evaluator->getNode(atoms[i])) << i;
    EXPECT_EQ(terms[i].factor, factors[i]) << i;
  }
  EXPECT_TRUE(ground->isBound());
  // Its values against the atoms' own, point by point.
  const KivEvalCumulSteps steps(ground);
  for (KivInt t = -1; t <= 6; ++t) {
    const KivInt expected = (t >= 0 && t < 4 ? 2 : 0) - (t >= 1 && t < 3 ? 5 : 0) - (t >= 0 ? 1 : 0);
    EXPECT_EQ(steps.valueAt(t), expected) << t;
  }
  // A sum with a zero side is the other side's node; the negation of a zero atom has none.
  auto* step = new (env())
      KivAdvCumulConstAtomI(env(), new (env()) KivIntLinTermI(env(), 0), new (env()) KivIntLinTermI(env(), 2));
  EXPECT_EQ(evaluator->getNode(sum(zero.getImpl(), step)), evaluator->getNode(step));
  EXPECT_THROW(evaluator->getNode(minus(zero.getImpl())), KivAlgorithm::ExtractFailure);
}

TEST_F(CumulVisitorsTest, HeightsAtTheStartAndEndOfAnInterval) {
  KivIntervalVarI* x = placed(2, 6);
  KivIntervalVarI* point = placed(3, 3);
  KivIntervalVarI* other = placed(0, 9);
  // 4 pulse(x) + 2 stepAtStart(x) + 3 stepAtEnd(x) - 5 pulse(other), and on the zero-length point.
  KivCumulFunctionExprI* f = sum(sum(pulse(x, 4), step(x, 2, true)), sum(step(x, 3, false), minus(pulse(other, 5))));
  EXPECT_EQ(height(f, x, true), std::make_pair(KivInt{6}, true));
  EXPECT_EQ(height(f, x, false), std::make_pair(KivInt{5}, true)) << "pulses never count at the end";
  EXPECT_EQ(height(f, other, true), std::make_pair(KivInt{-5}, true));
  KivCumulFunctionExprI* g = sum(pulse(point, 4), sum(step(point, 2, true), step(point, 3, false)));
  EXPECT_EQ(height(g, point, true), std::make_pair(KivInt{5}, true)) << "a zero-length interval: steps at end count";
  EXPECT_EQ(height(g, point, false), std::make_pair(KivInt{5}, true));
  // A height range not fixed by the schedule leaves the atom unbound.
  KivCumulFunctionExprI* range = new (env()) KivCumulAtomI(env(), x, 1, 3, false, false);
  EXPECT_FALSE(height(range, x, true).second);
  // The interval must be present.
  auto* optional = new (env()) KivIntervalVarI(env());
  optional->setOptional();
  try {
    height(f, optional, true);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: ");
  }
}

TEST_F(CumulVisitorsTest, StepFunctionOfAnExpression) {
  KivIntervalVarI* x = placed(2, 6);
  KivIntervalVarI* absent = new (env()) KivIntervalVarI(env());
  absent->setOptional();
  solution_.getSavedInterval(KivIntervalVar(absent))->setAbsent();
  evaluator->advanceStamp();
  KivCumulFunctionExprI* f =
      sum(sum(pulse(x, 4), step(x, 3, false)), sum(minus(fixedPulse(0, 3, 1)), pulse(absent, 100)));
  KivSegmentedFunctionI* steps = KivSegmentedFunctionI::Make(env(), -CumulVisitorsHorizon, CumulVisitorsHorizon, 0.0);
  KivNumToNumStepFunctionVisitor(evaluator, steps).walk(f);
  for (KivInt t = -2; t <= 9; ++t) {
    const KivInt expected = (t >= 2 && t < 6 ? 4 : 0) + (t >= 6 ? 3 : 0) - (t >= 0 && t < 3 ? 1 : 0);
    EXPECT_EQ(steps->getValue(static_cast<double>(t)), static_cast<double>(expected)) << t;
  }
  // The empty function is 0 over the whole horizon.
  KivSegmentedFunctionI* empty = KivSegmentedFunctionI::Make(env(), -CumulVisitorsHorizon, CumulVisitorsHorizon, 0.0);
  KivCumulFunctionExpr zero(env_);
  KivNumToNumStepFunctionVisitor(evaluator, empty).walk(zero.getImpl());
  EXPECT_EQ(empty->getMin(-CumulVisitorsHorizon, CumulVisitorsHorizon), 0.0);
  EXPECT_EQ(empty->getMax(-CumulVisitorsHorizon, CumulVisitorsHorizon), 0.0);
  delete steps;
  delete empty;
  // Without a step function.
  try {
    KivNumToNumStepFunctionVisitor(evaluator, nullptr).walk(pulse(x, 1));
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: Using empty handle step function");
  }
}

TEST_F(CumulVisitorsTest, OnlyPlainAtomsAreWalked) {
  KivIntervalVarI* x = placed(0, 2);
  auto* advanced = new (env())
      KivAdvCumulConstAtomI(env(), new (env()) KivIntLinTermI(env(), 0), new (env()) KivIntLinTermI(env(), 1));
  std::vector<KivEvalCumulAtomTerm> terms;
  try {
    KivEvalExtractGroundCumulFunctionVisitor(evaluator, terms).walk(sum(pulse(x, 1), advanced));
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivEvalCumulGroundAtomVisitor can visit only ground atoms");
  }
  EXPECT_EQ(terms.size(), 1u) << "the atoms before the refused part";
}

TEST_F(CumulVisitorsTest, CheckedTransitionDistances) {
  KivTransitionDistance d(env_, 2);
  d.setValueChecked(0, 1, 3);
  EXPECT_EQ(d.getValueChecked(0, 1), 3);
  struct Bad {
    KivInt row, col, value;
    const char* message;
  } bad[] = {
      {5, 0, 1, "ASSERT FAILED: KivTransitionDistance: invalid index."},
      {0, -1, 1, "ASSERT FAILED: KivTransitionDistance: invalid index."},
      {1, 1, -1, "ASSERT FAILED: KivTransitionDistance: transition distance cannot be negative."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    try {
      d.setValueChecked(b.row, b.col, b.value);
      ADD_FAILURE() << "no error";
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), b.message);
    }
  }
  d.end();
  try {
    KivTransitionDistance().getValueChecked(0, 0);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: KivTransitionDistance: empty handle.");
  }
}

}  // namespace

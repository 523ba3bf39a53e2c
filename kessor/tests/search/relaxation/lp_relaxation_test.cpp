// The LP temporal relaxation of scheduling models: its completion-time bound, its first solve and
// limits, its answers, and on small job shops a valid lower bound that never cuts the enumerated
// optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/env_id_table.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "search/job_shop_enumeration.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/search/warm_start.h"
#include "zovp/vars/float_expr.h"

namespace {

TEST(LPRelaxationRows, PreemptiveCompletionSums) {
  struct Case {
    std::vector<std::int64_t> releases, works;
    double expected;
  };
  const Case cases[] = {
      {{0, 1}, {3, 1}, 6},          // the second job preempts the first: 2 + 4
      {{0}, {5}, 5},                // one job released at 0
      {{0, 0}, {2, 1}, 4},          // shortest first: 1 + 3
      {{5, 0}, {1, 2}, 8},          // unordered releases: 2 + 6
      {{0, 10}, {2, 3}, 15},        // an idle gap: 2 + 13
      {{0, 2, 4}, {10, 1, 1}, 20},  // two short jobs preempt a long one: 3 + 5 + 12
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KivsLPTemporalRelaxationI::preemptiveCompletionSum(c.releases.data(), c.works.data(),
                                                                 static_cast<std::int64_t>(c.releases.size())),
              c.expected);
  }
}

class LPRelaxationModels : public QelModelTest {
protected:
  // The model extracted and propagated; its scheduler.
  ZovsSchedulerI* load(const std::string& text) {
    extract(text);
    if (HasFatalFailure()) return nullptr;
    EXPECT_TRUE(solver().getImpl()->propagate());
    return solver().getImpl()->makeScheduler();
  }
  const ZovKSRObjective* objective() { return solver().getImpl()->getObjective(); }
};

// A chain a -> b -> c of lengths 3, 4, 2: the relaxation's optimum is the chain's length, and its
// answers are the earliest times.
TEST_F(LPRelaxationModels, ChainGivesItsLengthAndEarliestTimes) {
  ZovsSchedulerI* s = load(
      "using CP;\ndvar interval a in 0..40 size 3;\ndvar interval b in 0..40 size 4;\n"
      "dvar interval c in 0..40 size 2;\nminimize endOf(c);\n"
      "subject to {\n  endBeforeStart(a, b);\n  endBeforeStart(b, c);\n}\n");
  ASSERT_NE(s, nullptr);
  KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ZovsGetTemporalRelaxation(s, true), r);
  EXPECT_FALSE(r->isLimitReached());
  EXPECT_FALSE(r->isPending());
  EXPECT_NEAR(r->getObjective(), 9, 1e-6);
  // eps = max(1e-6, 1e-4 x 9).
  EXPECT_NEAR(r->getEps(), 9e-4, 1e-12);
  EXPECT_STREQ(r->getName(), "LPTemporalRelaxation");
  // Two updates add the same work.
  const std::int64_t w0 = s->getLPRelaxationWork();
  EXPECT_EQ(r->update(s, nullptr, 1, 0), 0);
  const std::int64_t w1 = s->getLPRelaxationWork();
  EXPECT_EQ(r->update(s, nullptr, 1, 0), 0);
  EXPECT_EQ(s->getLPRelaxationWork() - w1, w1 - w0);
  // With eps the tie-breaker takes the earliest times.
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = s->getInterval(i);
    EXPECT_NEAR(r->getStart(x), static_cast<double>(x->getStartMin()), 1e-6);
    EXPECT_NEAR(r->getEnd(x), static_cast<double>(x->getEndMin()), 1e-6);
    EXPECT_EQ(r->getPresence(x), 1.0);
    EXPECT_EQ(r->getStartMin(x), r->getStartMax(x));
  }
  std::ostringstream os;
  r->display(os);
  EXPECT_NE(os.str().find(") [1][0 -- 3 --> 3]"), std::string::npos) << os.str();
}

// eps stays 0 when the first solve does not return 0 (the iteration limit 0 stops it), and the
// scheduler then refuses the relaxation's aids.
TEST_F(LPRelaxationModels, AFirstSolveOnItsLimitKeepsTheLimitReached) {
  solver().setParameterValue(ZovParamTemporalRelaxationRowLimit, 1);
  ZovsSchedulerI* s = load(
      "using CP;\ndvar interval a in 0..40 size 3;\ndvar interval b in 0..40 size 4;\n"
      "minimize endOf(b);\nsubject to {\n  endBeforeStart(a, b);\n}\n");
  ASSERT_NE(s, nullptr);
  KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
  EXPECT_TRUE(r->isLimitReached());
  EXPECT_TRUE(r->isPending());
  EXPECT_EQ(r->getEps(), 0);
  // A build that stopped on the row limit stays stopped.
  EXPECT_EQ(r->update(s, nullptr, 1, 0), 2);
  EXPECT_TRUE(r->isLimitReached());
  EXPECT_FALSE(s->getRelaxationOptions().useRelaxation);
}

// A first objective below 1e-2 gives eps = 1e-6.
TEST_F(LPRelaxationModels, ASmallFirstObjectiveGivesTheLeastEps) {
  ZovsSchedulerI* s = load("using CP;\ndvar interval a in 0..40 size 3;\nminimize startOf(a);\nsubject to {\n}\n");
  ASSERT_NE(s, nullptr);
  KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
  EXPECT_NEAR(r->getObjective(), 0, 1e-9);
  EXPECT_EQ(r->getEps(), 1e-6);
}

// Jobs (0, 3) and (1, 1) on one machine: the completion-time row gives a sum of ends of at least 6,
// the optimum is 7.
TEST_F(LPRelaxationModels, CompletionTimeRowOfANoOverlapResource) {
  ZovsSchedulerI* s = load(
      "using CP;\nint rel[0..1] = [0, 1];\nint p[0..1] = [3, 1];\n"
      "dvar interval t[i in 0..1] in rel[i]..40 size p[i];\ndvar sequence m in t;\n"
      "minimize sum(i in 0..1) endOf(t[i]);\nsubject to {\n  noOverlap(m);\n}\n");
  ASSERT_NE(s, nullptr);
  KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
  EXPECT_LE(r->getObjective(), 7 + 1e-6);
  ASSERT_EQ(r->update(s, nullptr, 0, 0), 0);
  EXPECT_GE(r->getObjective(), 6 - 1e-6);
  EXPECT_LE(r->getObjective(), 7 + 1e-6);
}

// ---- small job shops ------------------------------------------------------------------------------

// The relaxation's objective lies between the longest job and the enumerated optimum; after its
// bound tightening the objective's domain still holds the optimum, and a search still reaches it.
TEST_F(LPRelaxationModels, SmallJobShopsKeepTheirOptimum) {
  std::mt19937 rng(128);
  for (int round = 0; round < 4; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 3, 3);
    SCOPED_TRACE(testJobShopText(shop, -1, " in 0..200"));
    const int best = testLeastMakespan(shop);
    int longest = 0;
    for (const auto& job : shop.ops) {
      int total = 0;
      for (const auto& op : job) total += op.second;
      longest = std::max(longest, total);
    }
    restart();
    ZovsSchedulerI* s = load(testJobShopText(shop, -1, " in 0..200"));
    ASSERT_NE(s, nullptr);
    KivsLPTemporalRelaxationI* r = ZovsGetTemporalRelaxation(s, false);
    ASSERT_FALSE(r->isLimitReached());
    EXPECT_GE(r->getObjective(), longest - 1e-6);
    EXPECT_LE(r->getObjective(), best + 1e-6);
    ASSERT_EQ(r->update(s, nullptr, 0, 0), 0);
    EXPECT_LE(r->getObjective(), best + 1e-6);
    ZovKSRFloatExpI* criterion = objective()->getCriterion(0);
    EXPECT_LE(criterion->getMin(), best);
    EXPECT_GE(criterion->getMax(), best);
    ASSERT_TRUE(solver().solve());
    EXPECT_EQ(solver().getObjValue(), static_cast<double>(best));
  }
}

}  // namespace

namespace {

// ---- warm starts ------------------------------------------------------------------------------------

// An oracle answering one start and end for every interval.
class WarmStartFixedOracle final : public KivsOracleI {
public:
  WarmStartFixedOracle(double s, double e) : s_(s), e_(e) {}
  void end() override {}
  const char* getName() const override { return "Fixed"; }
  double getStartMin(const ZovsIntervalVarI*) const override { return s_; }
  double getStartMax(const ZovsIntervalVarI*) const override { return s_; }
  double getEndMin(const ZovsIntervalVarI*) const override { return e_; }
  double getEndMax(const ZovsIntervalVarI*) const override { return e_; }
  double getPresenceMin(const ZovsIntervalVarI*) const override { return 1; }
  double getPresenceMax(const ZovsIntervalVarI*) const override { return 1; }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  double getStart(const ZovsIntervalVarI*) const override { return s_; }
  double getEnd(const ZovsIntervalVarI*) const override { return e_; }
  double getPresence(const ZovsIntervalVarI*) const override { return 1; }
  double getObjective() const override { return 0; }
  std::int64_t update(ZovsSchedulerI*, KivSolutionI*, std::int64_t, std::int64_t) override { return 0; }

private:
  double s_, e_;
};

// A merged range shrinks to the value nearest to the LP value within its previous bounds.
TEST_F(LPRelaxationModels, WarmStartMergeTakesTheNearestValue) {
  ZovsSchedulerI* s = load("using CP;\ndvar interval a in 0..100 size 5;\nminimize endOf(a);\nsubject to {\n}\n");
  ASSERT_NE(s, nullptr);
  KivsWarmStartOracleI* w = ZovsGetWarmStartOracle(s);
  EXPECT_STREQ(w->getName(), "WarmStart");
  EXPECT_THROW(w->getStart(s->getInterval(0)), KivsOracleI::ValueException);
  struct Case {
    double lp, start, end;
  };
  for (Case c : {Case{15, 15, 20}, Case{25, 20, 25}, Case{5, 10, 15}}) {
    SCOPED_TRACE(c.lp);
    const ZovsIntervalVarI* a = s->getInterval(0);
    w->setRange(s, a, 10, 20, 15, 25);
    WarmStartFixedOracle lp(c.lp, c.lp + 5);
    w->mergeRelaxation(s, &lp);
    EXPECT_EQ(w->getStartMin(a), c.start);
    EXPECT_EQ(w->getStartMax(a), c.start);
    EXPECT_EQ(w->getEndMin(a), c.end);
    EXPECT_EQ(w->getEndMax(a), c.end);
  }
}

// Without a starting point the ranges are the current domains; a solution that agrees with every
// domain makes no decision; a solution inside the domains makes its decisions, and the ranges
// reached are the propagated ones, the engine's state undone.
TEST_F(LPRelaxationModels, WarmStartDecisionsAndRanges) {
  ZovsSchedulerI* s = load(
      "using CP;\ndvar interval a in 0..100 size 5;\ndvar interval b in 0..100 size 3;\n"
      "minimize endOf(b);\nsubject to {\n  endBeforeStart(a, b);\n}\n");
  ASSERT_NE(s, nullptr);
  KivCPI* cp = solver().getImpl();
  KivsWarmStartOracleI* w = ZovsGetWarmStartOracle(s);
  EXPECT_EQ(w->update(s, nullptr, 1, 0), 0);
  EXPECT_EQ(w->getRangeCount(), s->getNumberOfIntervals());
  for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i) {
    const ZovsIntervalVarI* x = s->getInterval(i);
    EXPECT_EQ(w->getStartMin(x), static_cast<double>(x->getStartMin()));
    EXPECT_EQ(w->getEndMax(x), static_cast<double>(x->getEndMax()));
    EXPECT_EQ(w->getPresenceMin(x), 1);
  }
  // Save the current domains: no decision.
  KivEnvIdTable* ids = cp->getEnv()->getIdTable();
  KivSolution same(env_);
  std::vector<KivIntervalVarI*> intervals;
  for (KivInt id = 0; id < ids->getHighWater(); ++id) {
    if (ids->isFree(id)) continue;
    auto* x = dynamic_cast<KivIntervalVarI*>(ids->get(id));
    if (!x || !cp->findEngineInterval(x)) continue;
    intervals.push_back(x);
    same.addIntervalVar(KivIntervalVar(x), KivSavedIntervalI::AllParts);
  }
  same.store(cp);
  EXPECT_FALSE(w->collectDecisions(s, same.getImpl()));
  // a at [10, 15): b starts at 15 at the earliest in the ranges; the engine's domains stay.
  for (KivIntervalVarI* x : intervals)
    if (cp->findEngineInterval(x)->getLengthMin() == 5) same.setStart(KivIntervalVar(x), 10);
  ASSERT_TRUE(w->collectDecisions(s, same.getImpl()));
  EXPECT_GE(w->getDecisionCount(), 2);
  EXPECT_EQ(w->update(s, same.getImpl(), 1, 0), 0);
  for (KivIntervalVarI* x : intervals) {
    const ZovsIntervalVarI* e = cp->findEngineInterval(x);
    if (e->getLengthMin() == 5) {
      EXPECT_EQ(w->getStartMin(e), 10);
      EXPECT_EQ(w->getStartMax(e), 10);
      EXPECT_EQ(e->getStartMin(), 0);
    } else {
      EXPECT_EQ(w->getStartMin(e), 15);
    }
  }
  // The warm-start LP oracle narrows the ranges with the relaxation solved inside them: b's start
  // range [15, 92] shrinks to the LP's earliest start 15.
  KivsWSLPTemporalRelaxationI* ws = ZovsGetWSLPTemporalRelaxation(s);
  EXPECT_STREQ(ws->getName(), "WSLPTemporalRelaxation");
  EXPECT_EQ(ws->update(s, same.getImpl(), 1, 0), 0);
  EXPECT_EQ(ws->getTarget(), w);
  for (KivIntervalVarI* x : intervals) {
    const ZovsIntervalVarI* e = cp->findEngineInterval(x);
    const double start = e->getLengthMin() == 5 ? 10 : 15;
    EXPECT_NEAR(ws->getStartMin(e), start, 1e-6);
    EXPECT_NEAR(ws->getStartMax(e), start, 1e-6);
  }
  EXPECT_THROW(ws->getObjective(), KivsOracleI::ValueException);
  same.end();
}

}  // namespace

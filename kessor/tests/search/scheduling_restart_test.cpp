// The restart search of scheduling models without an objective (the automatic search type), the end
// of a scheduling solve and the linearizer the scheduler is handed: job shops under a deadline whose
// least makespan the test enumerates, each reported schedule checked against the shop.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"
#include "kivqel/element.h"
#include "search/job_shop_enumeration.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/settimes.h"

namespace {

class SchedRestart : public QelModelTest {
protected:
  void searchOf(int type, int seed, int workers) {
    solver().setParameterValue(ZovParamSearchType, type);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(ZovParamWorkers, workers);
  }
  ZovsSchedulerI* scheduler() {
    ZovLaCPConverter* converter = solver().getImpl()->getConverter();
    return converter ? converter->getScheduler() : nullptr;
  }
  // The engine intervals of the operations, rows first.
  std::vector<ZovsIntervalVarI*> engineIntervals() {
    std::vector<ZovsIntervalVarI*> out;
    auto* rows = static_cast<KivMapI*>(model_->getElement("itvs")->asIntervalMap().getImpl());
    for (KivInt j = 0; j < rows->getSize(); ++j) {
      auto* row = static_cast<const KivMapI*>(rows->getAtAbsoluteIndex(j).getPointer());
      for (KivInt o = 0; o < row->getSize(); ++o)
        out.push_back(solver().getImpl()->findEngineInterval(
            static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(o).getPointer())));
    }
    return out;
  }
  std::vector<std::pair<long, long>> schedule() { return reportedIntervalRows("itvs"); }
  static void expectFeasible(const TestJobShop& shop, int deadline, const std::vector<std::pair<long, long>>& p) {
    testExpectShopSchedule(shop, deadline, p);
  }
};

// At the least makespan the automatic and the restart search find a schedule (checked), one unit
// below they prove that there is none; a fail limit of one dive restarts after every fail.
TEST_F(SchedRestart, DeadlineShopsAgainstEnumeration) {
  std::mt19937 rng(126);
  struct Setting {
    int type, failLimit, workers;
  };
  const Setting settings[] = {{ZovValueAuto, 100, 1}, {ZovRestart, 1, 1}, {ZovValueAuto, 2, 2}};
  for (int round = 0; round < 4; ++round) {
    const int jobs = 2 + round % 3;
    const TestJobShop shop = testRandomJobShop(rng, jobs, 3);
    const int best = testLeastMakespan(shop);
    for (const Setting& s : settings)
      for (int deadline : {best, best - 1}) {
        SCOPED_TRACE(testing::Message() << "shop " << round << " type " << s.type << " fail limit " << s.failLimit
                                        << " workers " << s.workers << " deadline " << deadline << " of " << best);
        restart();
        searchOf(s.type, round, s.workers);
        solver().setParameterValue(ZovParamRestartFailLimit, s.failLimit);
        extract(testJobShopText(shop, deadline));
        if (HasFatalFailure()) return;
        const bool found = solver().solve();
        EXPECT_EQ(found, deadline == best);
        EXPECT_EQ(solver().getStatus(), found ? KivAlgorithm::Feasible : KivAlgorithm::Infeasible);
        if (found) expectFeasible(shop, deadline, schedule());
      }
  }
}

// An enumeration under restarts reports every schedule once, each one feasible, and ends.
TEST_F(SchedRestart, EnumerationReportsEverySchedulesOnce) {
  std::mt19937 rng(7);
  const TestJobShop shop = testRandomJobShop(rng, 2, 3);
  const int deadline = testLeastMakespan(shop) + 2;
  for (int failLimit : {1, 3, 1000}) {
    SCOPED_TRACE(failLimit);
    restart();
    searchOf(ZovValueAuto, 0, 1);
    solver().setParameterValue(ZovParamRestartFailLimit, failLimit);
    extract(testJobShopText(shop, deadline));
    if (HasFatalFailure()) return;
    std::set<std::vector<std::pair<long, long>>> seen;
    solver().startNewSearch();
    int count = 0;
    while (solver().next() && count < 500) {
      ++count;
      const std::vector<std::pair<long, long>> p = schedule();
      expectFeasible(shop, deadline, p);
      EXPECT_TRUE(seen.insert(p).second) << "reported twice";
    }
    solver().endSearch();
    EXPECT_LT(count, 500);
    EXPECT_GE(count, 1);
  }
}

// The scheduler of an interval model holds the solver's linearizer; with no linearized objective
// its status and options read 0.
TEST_F(SchedRestart, TheSchedulerHoldsTheSolversLinearizer) {
  extract("using CP;\ndvar interval a size 3;\ndvar interval b size 2;\nsubject to {\n  endBeforeStart(a, b);\n}\n");
  if (HasFatalFailure()) return;
  ZovsSchedulerI* s = scheduler();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->getLinearizer(), nullptr);
  EXPECT_EQ(s->getLinearizer(), solver().getImpl()->getLinearizer());
  EXPECT_EQ(s->linearizerStatus(), 0);
  EXPECT_FALSE(s->linearizerOptionA());
  EXPECT_FALSE(s->linearizerOptionB());
  EXPECT_TRUE(solver().solve());
}

// The end of every search ends the scheduler's solve: the intervals' callback lists are released
// (the alternative's lists come back with the next search's posting), and a second solve of the
// same model finds the same least makespan.
TEST_F(SchedRestart, TheEndOfASearchEndsTheSchedulersSolve) {
  extract(
      "using CP;\ndvar interval m[i in 1..2];\n"
      "dvar interval alt[i in 1..2][k in 1..2] optional size 4 + 2 * k;\n"
      "dvar interval p[i in 1..2] size 3;\nminimize max(i in 1..2) endOf(p[i]);\n"
      "subject to {\n  forall(i in 1..2) alternative(m[i], all(k in 1..2) alt[i][k]);\n"
      "  forall(i in 1..2) endBeforeStart(m[i], p[i]);\n"
      "  forall(k in 1..2) noOverlap(all(i in 1..2) alt[i][k]);\n  noOverlap(all(i in 1..2) p[i]);\n}\n");
  if (HasFatalFailure()) return;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    if (run < 2) {
      ASSERT_TRUE(solver().solve());
    } else {
      solver().startNewSearch();
      double last = 0;
      while (solver().next()) last = solver().getObjValue();
      solver().endSearch();
      EXPECT_EQ(last, 12.0);
    }
    // One alternative on each machine (ends 6 and 8), then the finishing tasks of 3 one after the
    // other: 6 + 3 and from 9 on, 9 + 3.
    if (run < 2) {
      EXPECT_EQ(solver().getObjValue(), 12.0);
    }
    ZovsSchedulerI* s = scheduler();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getImpactSearch(), nullptr);
    for (std::int64_t i = 0; i < s->getNumberOfIntervals(); ++i)
      EXPECT_EQ(s->getInterval(i)->getCallbackList(), nullptr) << i;
  }
}

// Each composite completion fixes every operation of a shop (and the model's integer variable) at
// its first solution; the schedules are feasible, and exhausting the simple one under a deadline
// one below the least makespan finds none.
TEST_F(SchedRestart, CompositeCompletionsScheduleEverything) {
  std::mt19937 rng(3);
  const TestJobShop shop = testRandomJobShop(rng, 3, 3);
  const int best = testLeastMakespan(shop);
  using Maker = ZovKSRGoalI* (*)(KivCPI*);
  const Maker makers[] = {&ZovMakeSimpleCompletionGoal, &ZovMakeStartingPointSimpleCompletionGoal,
                          &ZovMakeSolutionGuidedCompletionGoal};
  for (int deadline : {best + 3, best - 1})
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "maker " << k << " deadline " << deadline << " of " << best);
      restart();
      std::string text = testJobShopText(shop, deadline);
      text.insert(text.find("subject to"), "dvar int extra in 0..5;\n");
      text.insert(text.rfind('}'), "  extra >= startOf(itvs[0][0]) - 1;\n");
      extract(text);
      if (HasFatalFailure()) return;
      KivCPI* cp = solver().getImpl();
      // A deadline below the least makespan may fail at the root already.
      if (!cp->propagate()) {
        EXPECT_LT(deadline, best);
        continue;
      }
      ZovManagerI* m = cp->getManager();
      ZovKSRSearchI* search = m->startNewSearch(makers[k](cp));
      const bool found = search->next();
      EXPECT_EQ(found, deadline > best);
      if (found) {
        std::vector<std::pair<long, long>> placed;
        for (ZovsIntervalVarI* x : engineIntervals()) {
          ASSERT_NE(x, nullptr);
          EXPECT_TRUE(x->isPresent());
          EXPECT_EQ(x->getStartMin(), x->getStartMax());
          EXPECT_EQ(x->getEndMin(), x->getEndMax());
          placed.emplace_back(x->getStartMin(), x->getEndMin());
        }
        expectFeasible(shop, deadline, placed);
        ZovKSRIntVarArray ints;
        ZovKSRFloatVarArray floats;
        cp->getConverter()->collectVariables(ints, floats);
        EXPECT_GT(ints.getSize(), 0);
        for (std::int64_t i = 0; i < ints.getSize(); ++i) EXPECT_EQ(ints[i]->getMin(), ints[i]->getMax()) << i;
      }
      search->end();
    }
}

// With an objective, shops searched depth first or with the restart type on one and two workers
// reach the enumerated least makespan, proved (the automatic search runs on one worker).
TEST_F(SchedRestart, MakespanShopsOnWorkersAgainstEnumeration) {
  std::mt19937 rng(261);
  for (int round = 0; round < 3; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 2 + round % 2, 3);
    const int best = testLeastMakespan(shop);
    std::string text = testJobShopText(shop, 1000);
    text.insert(text.find("subject to"), "minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);\n");
    for (int type : {static_cast<int>(ZovDepthFirst), static_cast<int>(ZovRestart), static_cast<int>(ZovValueAuto)})
      for (int workers : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "shop " << round << " type " << type << " workers " << workers);
        restart();
        searchOf(type, round, workers);
        extract(text);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(solver().solve());
        EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
        EXPECT_EQ(solver().getObjValue(), static_cast<double>(best));
        expectFeasible(shop, best, schedule());
      }
  }
}

}  // namespace

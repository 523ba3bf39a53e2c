// The automatic search of scheduling models with a makespan on one, two and four workers, in both
// parallel modes: small random job shops and flexible shops whose least makespan the test
// enumerates; every reported schedule is checked against the shop, reported once and better than
// the one before, and the status is Optimal only with the enumerated optimum. Each worker runs the
// large-neighbourhood search on its own solver; the search ends in every order of solver and
// environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/map.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kivqel/element.h"
#include "search/flexible_shop_enumeration.h"
#include "search/job_shop_enumeration.h"
#include "zovp/solver/scheduling_search_extension.h"

namespace {

constexpr KivInt SchedWorkersParallelMode = 70;
constexpr KivInt SchedWorkersEmphasis = 1018;

// The solvers whose automatic search built its large-neighbourhood search, with the worker number
// and the worker count each one had then.
struct SchedWorkersPortfolioWatch final : KivCPSchedulingSearchCallbackI {
  struct Seen {
    KivCPI* solver;
    KivInt worker, workers;
    double emphasis;
  };
  std::mutex lock;
  std::vector<Seen> seen;
  void invoke(KivCPI* solver) override {
    const std::lock_guard<std::mutex> guard(lock);
    seen.push_back({solver, solver->getWorkerNumber(), solver->getParallelWorkerCount(),
                    solver->getParameterValue(SchedWorkersEmphasis)});
  }
};

class SchedWorkers : public QelModelTest {
protected:
  std::vector<std::pair<long, long>> schedule() { return reportedIntervalRows("itvs"); }
  // Durations, job orders and one operation at a time on every machine; answers the makespan.
  static long schedWorkersCheck(const TestJobShop& shop, const std::vector<std::pair<long, long>>& p) {
    testExpectShopSchedule(shop, std::numeric_limits<int>::max(), p);
    if (p.size() != static_cast<std::size_t>(shop.jobs * shop.machines)) return -1;
    long makespan = 0;
    for (const auto& [start, end] : p) makespan = std::max(makespan, end);
    return makespan;
  }
  // Presence, start and end of every interval of a one-level interval array.
  std::vector<TestFlexibleReport::Mode> reportedIntervals(const char* name) {
    model_->clearCaches(false);
    std::vector<TestFlexibleReport::Mode> out;
    auto* row = static_cast<KivMapI*>(model_->getElement(name)->asIntervalMap().getImpl());
    for (KivInt k = 0; k < row->getSize(); ++k) {
      KivIntervalVar x(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(k).getPointer()));
      if (!solver()._isPresent(x)) {
        out.push_back({false, 0, 0});
        continue;
      }
      out.push_back({true, static_cast<long>(solver()._getStart(x)), static_cast<long>(solver()._getEnd(x))});
    }
    return out;
  }
  void setUpSearch(KivInt workers, KivInt mode, KivInt seed) {
    solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(ZovParamWorkers, workers);
    solver().getImpl()->restoreParameterValue(SchedWorkersParallelMode, static_cast<double>(mode));
  }
  // Every solution of the search: checked by `check` (which answers its makespan), each new one
  // better than the one before and reported once; the search ends Optimal with the least
  // makespan.
  template <class Report>
  void expectOptimumOnEverySetting(const std::string& text, int best, Report report,
                                   const std::function<long(const decltype(report())&)>& check) {
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << text << "workers " << workers << " mode " << mode);
        restart();
        setUpSearch(workers, mode, workers + 10 * mode);
        extract(text);
        if (HasFatalFailure()) return;
        std::vector<double> values;
        std::set<decltype(report())> seen;
        solver().startNewSearch();
        EXPECT_EQ(solver().getImpl()->getEffectiveWorkers(), workers);
        while (solver().next()) {
          const auto p = report();
          const long makespan = check(p);
          EXPECT_EQ(static_cast<double>(makespan), solver().getObjValue());
          EXPECT_TRUE(seen.insert(p).second) << "reported twice";
          if (!values.empty()) {
            EXPECT_LT(solver().getObjValue(), values.back());
          }
          values.push_back(solver().getObjValue());
        }
        const KivInt status = solver().getStatus();
        solver().endSearch();
        ASSERT_FALSE(values.empty()) << "no solution";
        EXPECT_GE(values.back(), best);
        EXPECT_EQ(status, KivAlgorithm::Optimal);
        EXPECT_EQ(values.back(), static_cast<double>(best));
      }
  }
};

TEST_F(SchedWorkers, AutoWithAMakespanOnWorkersAgainstEnumeration) {
  std::mt19937 rng(126);
  const std::vector<std::pair<int, int>> shapes = {{3, 3}, {4, 3}, {3, 4}, {4, 4}};
  for (const auto& [jobs, machines] : shapes) {
    const TestJobShop shop = testRandomJobShop(rng, jobs, machines);
    // Two enumerations: of the machine orders, and of the schedules in start order.
    const int best = testLeastFlexibleMakespan(testFlexibleFromJobShop(shop));
    if (jobs * machines <= 12) {
      EXPECT_EQ(best, testLeastMakespan(shop));
    }
    expectOptimumOnEverySetting(
        testJobShopText(shop), best, [this] { return schedule(); },
        [&shop](const std::vector<std::pair<long, long>>& p) { return schedWorkersCheck(shop, p); });
    if (HasFatalFailure()) return;
  }
}

TEST_F(SchedWorkers, FlexibleShopsOnWorkersAgainstEnumeration) {
  std::mt19937 rng(129);
  const std::vector<std::pair<int, int>> shapes = {{3, 3}, {4, 3}, {3, 4}};
  for (const auto& [jobs, ops] : shapes) {
    const TestFlexibleShop shop = testRandomFlexibleShop(rng, jobs, ops, 3);
    auto report = [this] {
      TestFlexibleReport r;
      r.ops = reportedIntervalRows("op");
      r.modes = reportedIntervals("mode");
      return std::make_pair(r.ops, r.modes);
    };
    expectOptimumOnEverySetting(testFlexibleShopText(shop), testLeastFlexibleMakespan(shop), report,
                                [&shop](const decltype(report())& p) {
                                  testExpectFlexibleSchedule(shop, TestFlexibleReport{p.first, p.second});
                                  long makespan = 0;
                                  for (const auto& [start, end] : p.first) makespan = std::max(makespan, end);
                                  return makespan;
                                });
    if (HasFatalFailure()) return;
  }
}

// The workers build the large-neighbourhood search of their own solvers, each with its own worker
// number and the search's worker count, which decide its share of failure-directed search; the
// master's scheduling-search callback is the one called.
TEST_F(SchedWorkers, EveryWorkerRunsTheLargeNeighbourhoodSearch) {
  std::mt19937 rng(7);
  const TestJobShop shop = testRandomJobShop(rng, 4, 4);
  const int best = testLeastFlexibleMakespan(testFlexibleFromJobShop(shop));
  for (KivInt workers : {1, 2, 4})
    for (KivInt mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " mode " << mode);
      restart();
      setUpSearch(workers, mode, 3);
      solver().setParameterValue(SchedWorkersEmphasis, 1.5);
      extract(testJobShopText(shop));
      if (HasFatalFailure()) return;
      SchedWorkersPortfolioWatch watch;
      solver().getImpl()->setSchedulingSearchCallback(&watch);
      ASSERT_TRUE(solver().solve());
      EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(solver().getObjValue(), best);
      solver().getImpl()->setSchedulingSearchCallback(nullptr);
      std::set<KivInt> numbers;
      for (const SchedWorkersPortfolioWatch::Seen& s : watch.seen) {
        EXPECT_EQ(s.emphasis, 1.5);
        if (workers == 1) {
          EXPECT_EQ(s.solver, solver().getImpl());
          EXPECT_EQ(s.worker, 0);
          EXPECT_EQ(s.workers, 0);
          continue;
        }
        EXPECT_NE(s.solver, solver().getImpl());
        EXPECT_GE(s.worker, 1);
        EXPECT_LE(s.worker, workers);
        EXPECT_EQ(s.workers, workers);
        EXPECT_TRUE(numbers.insert(s.worker).second) << "worker " << s.worker << " twice";
      }
      // A worker whose search starts under an incumbent already proved optimal by the bounds of
      // its root fails there, before its search goal runs.
      EXPECT_GE(watch.seen.size(), 1u);
      EXPECT_LE(watch.seen.size(), static_cast<std::size_t>(workers));
    }
}

// A search with workers still searching ends in every order: the search, then the solver and the
// environment; the solver, then the environment.
TEST_F(SchedWorkers, EveryEndingOrderWhileWorkersSearch) {
  std::mt19937 rng(11);
  const TestJobShop shop = testRandomJobShop(rng, 4, 4);
  enum Order { SearchFirst, SolverFirst };
  for (Order order : {SearchFirst, SolverFirst})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "order " << order << " workers " << workers << " mode " << mode);
        restart();
        setUpSearch(workers, mode, 5);
        extract(testJobShopText(shop));
        if (HasFatalFailure()) return;
        solver().startNewSearch();
        ASSERT_TRUE(solver().next());
        EXPECT_GT(schedWorkersCheck(shop, schedule()), 0);
        switch (order) {
          case SearchFirst:
            solver().endSearch();
            break;
          case SolverFirst:
            cp_.end();
            cp_ = KivCP();
            break;
            break;
        }
      }
}

// The jobs of a shop without their machines, built by the modelling layer's own classes: the
// environment can end first (a model of the language refuses to end during a search), stopping the
// workers before the objects they reach end. The least makespan is the longest job.
struct SchedWorkersCppJobs {
  KivModel model;
  std::vector<KivIntervalVarI*> ops;
  SchedWorkersCppJobs(const KivEnv& env, const TestJobShop& shop) : model(env) {
    KivEnvI* e = env.getImpl();
    KivIntExprArray ends(env, 0);
    for (int j = 0; j < shop.jobs; ++j)
      for (int o = 0; o < shop.machines; ++o) {
        KivIntervalVarI* x = KivIntervalVar(env).getImpl();
        const int d = shop.ops[static_cast<std::size_t>(j)][static_cast<std::size_t>(o)].second;
        x->setSizeRange(d, d);
        if (o > 0) model.add(new (e) KivPrecedenceI(e, ops.back(), KivEndBeforeStart, x, KivInt(0)));
        ops.push_back(x);
        if (o == shop.machines - 1) ends.add(new (e) KivIntervalVarExprI(e, x, KivEndTime, KivInt(0)));
      }
    model.add(KivMinimize(env, KivMax(ends)));
  }
};

TEST(SchedWorkersEnvironment, TheEnvironmentEndsFirstWhileWorkersSearch) {
  std::mt19937 rng(13);
  const TestJobShop shop = testRandomJobShop(rng, 4, 4);
  for (KivInt workers : {1, 2, 4})
    for (KivInt mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " mode " << mode);
      KivEnv env;
      SchedWorkersCppJobs built(env, shop);
      KivCP cp(env);
      cp.getImpl()->extract(built.model.getImpl());
      cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      cp.setParameterValue(ZovParamSearchType, ZovValueAuto);
      cp.setParameterValue(ZovParamWorkers, workers);
      cp.getImpl()->restoreParameterValue(SchedWorkersParallelMode, static_cast<double>(mode));
      cp.startNewSearch();
      ASSERT_TRUE(cp.next());
      long makespan = 0;
      for (KivIntervalVarI* x : built.ops) makespan = std::max<long>(makespan, cp._getEnd(KivIntervalVar(x)));
      EXPECT_EQ(static_cast<double>(makespan), cp.getObjValue());
      int longest = 0;
      for (const auto& job : shop.ops) {
        int length = 0;
        for (const auto& [m, d] : job) length += d;
        longest = std::max(longest, length);
      }
      EXPECT_GE(makespan, longest);
      env.end();
    }
}

}  // namespace

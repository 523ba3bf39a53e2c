// The multi-point search type from the solver's public interface: the entry's log lines, the
// replay, and whole runs on small models whose solutions and optima the test enumerates.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/all_diff.h"
#include "kiv/modelling.h"
#include "search/job_shop_enumeration.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

// A model on its own environment, searched by the multi-point search type on one worker.
struct EaEntryRun {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::ostringstream out;

  explicit EaEntryRun(std::int64_t verbosity = ZovValueQuiet, std::int64_t seed = 0) {
    cp.setParameterValue(ZovParamWorkers, 1);
    cp.setParameterValue(ZovParamSearchType, ZovMultiPoint);
    cp.setParameterValue(ZovParamLogVerbosity, static_cast<double>(verbosity));
    cp.setParameterValue(ZovParamRandomSeed, static_cast<double>(seed));
    cp.getImpl()->setOut(out);
  }
  ~EaEntryRun() {
    cp.end();
    env.end();
  }
  EaEntryRun(const EaEntryRun&) = delete;
  EaEntryRun& operator=(const EaEntryRun&) = delete;

  KivIntVarArray vars(KivInt n, KivInt lo, KivInt hi) {
    KivIntVarArray a(env, 0);
    for (KivInt i = 0; i < n; ++i) a.add(KivIntVar(env, lo, hi, ("x" + std::to_string(i)).c_str()));
    return a;
  }
  KivInt value(const KivIntVar& x) { return static_cast<KivInt>(cp.getValue(KivNumVar(x))); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST(MultipointEaEntryTest, VerboseLogNamesThePhaseVariables) {
  for (std::int64_t verbosity : {ZovValueVerbose, ZovValueQuiet}) {
    EaEntryRun r(verbosity);
    KivIntVarArray x = r.vars(12, 0, 3);
    KivIntExpr sum = x[0];
    for (KivInt i = 1; i < 12; ++i) sum = sum + x[i];
    r.model.add(sum >= 5);
    r.cp.getImpl()->extract(r.model.getImpl());
    ASSERT_TRUE(r.cp.solve());
    KivInt total = 0;
    for (KivInt i = 0; i < 12; ++i) total += r.value(x[i]);
    EXPECT_GE(total, 5);
    EXPECT_EQ(EaEntryRun::count(r.out.str(), " ! multi point search uses 12 phase variables\n"),
              verbosity == ZovValueVerbose ? 1 : 0)
        << r.out.str();
  }
}

// A replay runs the default search's goal only, naming each decision variable left unbound.
TEST(MultipointEaEntryTest, ReplayNamesTheUnboundDecisionVariables) {
  EaEntryRun r;
  KivIntVarArray x = r.vars(3, 0, 3);
  r.model.add(x[0] + x[1] + x[2] >= 1);
  r.cp.getImpl()->extract(r.model.getImpl());
  r.cp.startNewSearch();
  ASSERT_TRUE(r.cp.getImpl()->replay());
  const std::string text = r.out.str();
  r.cp.endSearch();
  EXPECT_EQ(EaEntryRun::count(text, " ! unbound in replay: "), 3) << text;
  for (const char* name : {"x0", "x1", "x2"})
    EXPECT_NE(text.find(std::string(" ! unbound in replay: ") + name), std::string::npos) << text;
}

TEST(MultipointEaEntryTest, QueensGetAValidPlacement) {
  for (KivInt n : {4, 6, 8}) {
    SCOPED_TRACE(n);
    EaEntryRun r;
    KivIntVarArray q = r.vars(n, 0, n - 1);
    KivIntExprArray up(r.env, 0), down(r.env, 0), plain(r.env, 0);
    for (KivInt i = 0; i < n; ++i) {
      plain.add(q[i]);
      up.add(q[i] + i);
      down.add(q[i] - i);
    }
    r.model.add(KivAllDiff(r.env, plain));
    r.model.add(KivAllDiff(r.env, up));
    r.model.add(KivAllDiff(r.env, down));
    r.cp.getImpl()->extract(r.model.getImpl());
    r.cp.setSearchPhases(KivSearchPhase(r.env, q));
    ASSERT_TRUE(r.cp.solve());
    for (KivInt i = 0; i < n; ++i)
      for (KivInt j = i + 1; j < n; ++j) {
        EXPECT_NE(r.value(q[i]), r.value(q[j]));
        EXPECT_NE(r.value(q[i]) - r.value(q[j]), j - i);
        EXPECT_NE(r.value(q[j]) - r.value(q[i]), j - i);
      }
  }
}

// A knapsack: the reported value is reachable, and "optimal" only at the enumerated optimum.
struct EaEntryKnapsack {
  std::vector<KivInt> weight{3, 4, 5, 6, 2, 7};
  std::vector<KivInt> value{4, 5, 7, 8, 3, 9};
  KivInt capacity = 13;
  KivInt optimum() const {
    KivInt best = 0;
    for (unsigned set = 0; set < (1u << weight.size()); ++set) {
      KivInt w = 0, v = 0;
      for (std::size_t i = 0; i < weight.size(); ++i)
        if (set & (1u << i)) {
          w += weight[i];
          v += value[i];
        }
      if (w <= capacity) best = std::max(best, v);
    }
    return best;
  }
  // The solution's value (-1 when over capacity) and its packing.
  std::pair<KivInt, std::vector<KivInt>> solve(std::int64_t seed, KivInt& status) const {
    EaEntryRun r(ZovValueQuiet, seed);
    const KivInt n = static_cast<KivInt>(weight.size());
    KivIntVarArray take = r.vars(n, 0, 1);
    KivIntExpr load = take[0] * weight[0], gain = take[0] * value[0];
    for (KivInt i = 1; i < n; ++i) {
      load = load + take[i] * weight[static_cast<std::size_t>(i)];
      gain = gain + take[i] * value[static_cast<std::size_t>(i)];
    }
    r.model.add(load <= capacity);
    r.model.add(KivMaximize(r.env, gain));
    r.cp.getImpl()->extract(r.model.getImpl());
    // The evolution runs over the phase's variables until the proof or the fail limit.
    r.cp.setSearchPhases(KivSearchPhase(r.env, take));
    r.cp.setParameterValue(ZovParamFailLimit, 3000);
    EXPECT_TRUE(r.cp.solve());
    status = r.cp.getStatus();
    std::vector<KivInt> packing;
    KivInt w = 0, v = 0;
    for (KivInt i = 0; i < n; ++i) {
      packing.push_back(r.value(take[i]));
      w += packing.back() * weight[static_cast<std::size_t>(i)];
      v += packing.back() * value[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(static_cast<KivInt>(r.cp.getObjValue()), v);
    return {w <= capacity ? v : -1, packing};
  }
};

TEST(MultipointEaEntryTest, KnapsackAgainstEnumerationAndASeededRunRepeats) {
  const EaEntryKnapsack k;
  const KivInt best = k.optimum();
  KivInt status = 0;
  const auto first = k.solve(5, status);
  ASSERT_GE(first.first, 0);
  EXPECT_LE(first.first, best);
  if (status == KivAlgorithm::Optimal) {
    EXPECT_EQ(first.first, best);
  }
  KivInt again = 0;
  EXPECT_EQ(k.solve(5, again), first);
  EXPECT_EQ(again, status);
}

class MultipointEaEntryShopTest : public QelModelTest {};

// 3 x 3 job shops: the schedule respects the shop, and "optimal" only at the enumerated least
// makespan.
TEST_F(MultipointEaEntryShopTest, JobShopsAgainstEnumeration) {
  std::mt19937 rng(110);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const TestJobShop shop = testRandomJobShop(rng, 3, 3);
    const int best = testLeastMakespan(shop);
    restart();
    solver().setParameterValue(ZovParamSearchType, ZovMultiPoint);
    solver().setParameterValue(ZovParamFailLimit, 3000);
    extract(testJobShopText(shop));
    if (HasFatalFailure()) return;
    // The evolution runs over the operations.
    KivIntervalVarArray operations(env_, 0);
    auto* rows = static_cast<KivMapI*>(model_->getElement("itvs")->asIntervalMap().getImpl());
    for (KivInt j = 0; j < rows->getSize(); ++j) {
      auto* row = static_cast<const KivMapI*>(rows->getAtAbsoluteIndex(j).getPointer());
      for (KivInt o = 0; o < row->getSize(); ++o)
        operations.add(KivIntervalVar(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(o).getPointer())));
    }
    solver().setSearchPhases(KivSearchPhase(env_, operations));
    ASSERT_TRUE(solver().solve());
    const std::vector<std::pair<long, long>> p = reportedIntervalRows("itvs");
    testExpectShopSchedule(shop, 1 << 20, p);
    const long makespan = static_cast<long>(solver().getObjValue());
    long end = 0;
    for (const auto& interval : p) end = std::max(end, interval.second);
    EXPECT_EQ(makespan, end);
    EXPECT_GE(makespan, best);
    if (solver().getStatus() == KivAlgorithm::Optimal) {
      EXPECT_EQ(makespan, best);
    }
  }
}

}  // namespace

// The multi-point search type from the solver's public interface: the entry's log lines, the
// replay, and whole runs on small models whose solutions and optima the test enumerates (the
// knapsack and job-shop runs are with the assembly's tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/solver/ea_loop.h"
#include "zovp/sched/scheduler.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

// A model on its own environment, searched by the multi-point search type on one worker.
struct EaEntryRun {
  // The environment is declared first because the model and the engine are both constructed on it.
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  // Receives the engine's log. The destructor body ends the engine before this stream is
  // destroyed, so the engine never holds a dead stream while it shuts down.
  std::ostringstream out;

  explicit EaEntryRun(std::int64_t verbosity = ZovValueQuiet, std::int64_t seed = 0) {
    // One worker keeps the run sequential, which the repeatability test relies on when it compares
    // two runs of the same seed.
    cp.setParameterValue(ZovParamWorkers, 1);
    cp.setParameterValue(ZovParamSearchType, ZovMultiPoint);
    cp.setParameterValue(ZovParamLogVerbosity, static_cast<double>(verbosity));
    cp.setParameterValue(ZovParamRandomSeed, static_cast<double>(seed));
    cp.getImpl()->setOut(out);
  }
  // The engine lives on the environment, so it has to be ended first.
  ~EaEntryRun() {
    cp.end();
    env.end();
  }
  EaEntryRun(const EaEntryRun&) = delete;
  EaEntryRun& operator=(const EaEntryRun&) = delete;

  // Names run x0, x1 and so on in index order; the replay test searches the log for exactly these
  // names.
  KivIntVarArray vars(KivInt n, KivInt lo, KivInt hi) {
    KivIntVarArray a(env, 0);
    for (KivInt i = 0; i < n; ++i) a.add(KivIntVar(env, lo, hi, ("x" + std::to_string(i)).c_str()));
    return a;
  }
  KivInt value(const KivIntVar& x) { return static_cast<KivInt>(cp.getValue(KivNumVar(x))); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    // The scan resumes one character after each hit, so overlapping matches would count too: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST(MultipointEaEntryTest, VerboseLogNamesThePhaseVariables) {
  // The quiet run is the control: the same model must leave the line out altogether.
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
    // The 12 is the number of variables created above. No search phase is set here, so the count
    // comes from the model alone. Matching through the line end keeps trailing text from passing.
    EXPECT_EQ(EaEntryRun::count(r.out.str(), " ! multi point search uses 12 phase variables\n"),
              verbosity == ZovValueVerbose ? 1 : 0)
        << r.out.str();
  }
}

// A replay runs the default search's goal only, naming each decision variable left unbound.
TEST(MultipointEaEntryTest, ReplayNamesTheUnboundDecisionVariables) {
  EaEntryRun r;
  KivIntVarArray x = r.vars(3, 0, 3);
  // Too weak to fix anything: each variable can still be 0 while the other two reach 6 together,
  // so all three stay unbound.
  r.model.add(x[0] + x[1] + x[2] >= 1);
  r.cp.getImpl()->extract(r.model.getImpl());
  r.cp.startNewSearch();
  ASSERT_TRUE(r.cp.getImpl()->replay());
  // The text is taken before the search ends, so only what was written up to the replay is
  // examined.
  const std::string text = r.out.str();
  r.cp.endSearch();
  EXPECT_EQ(EaEntryRun::count(text, " ! unbound in replay: "), 3) << text;
  // The count alone would also accept one name printed three times.
  for (const char* name : {"x0", "x1", "x2"})
    EXPECT_NE(text.find(std::string(" ! unbound in replay: ") + name), std::string::npos) << text;
}

TEST(MultipointEaEntryTest, QueensGetAValidPlacement) {
  for (KivInt n : {4, 6, 8}) {
    SCOPED_TRACE(n);
    EaEntryRun r;
    KivIntVarArray q = r.vars(n, 0, n - 1);
    KivIntExprArray up(r.env, 0), down(r.env, 0), plain(r.env, 0);
    // Two queens share a diagonal when q[i] + i or q[i] - i coincide. Columns 0 and 1 with rows 1
    // and 0 both give the sum 1; with rows 0 and 1 both give the difference 0.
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
    // The placement is checked from the values alone, independently of the constraints. Since i <
    // j, the distance j - i is positive and each diagonal direction needs its own test.
    for (KivInt i = 0; i < n; ++i)
      for (KivInt j = i + 1; j < n; ++j) {
        EXPECT_NE(r.value(q[i]), r.value(q[j]));
        EXPECT_NE(r.value(q[i]) - r.value(q[j]), j - i);
        EXPECT_NE(r.value(q[j]) - r.value(q[i]), j - i);
      }
  }
}

// An assignment problem (distinct values, weighted sum minimised) run twice per seed over its
// search phase: the same assignment, value and status each time, valid, and "optimal" only at
// the optimum enumerated over every permutation.
TEST(MultipointEaEntryTest, SeededRunRepeatsAndIsOptimalOnlyAtTheOptimum) {
  const std::vector<KivInt> cost = {5, 3, 8, 1, 7, 2};
  const auto n = static_cast<KivInt>(cost.size());
  std::vector<KivInt> perm(cost.size());
  // next_permutation stops after the last order, so starting from the sorted one is what makes the
  // loop visit all 720.
  for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<KivInt>(i);
  KivInt best = std::numeric_limits<KivInt>::max();
  do {
    KivInt v = 0;
    for (std::size_t i = 0; i < perm.size(); ++i) v += cost[i] * perm[i];
    // Ends at 39: the dearest weight takes 0, the next 1 and so on, 8*0 + 7*1 + 5*2 + 3*3 + 2*4 +
    // 1*5.
    best = std::min(best, v);
  } while (std::next_permutation(perm.begin(), perm.end()));
  struct Result {
    std::vector<KivInt> values;
    KivInt objective;
    KivInt status;
    bool operator==(const Result& o) const {
      return values == o.values && objective == o.objective && status == o.status;
    }
  };
  // Each call builds a fresh environment, model and engine, so two calls share nothing but the
  // seed and the weights.
  auto run = [&](std::int64_t seed) {
    EaEntryRun r(ZovValueQuiet, seed);
    KivIntVarArray x = r.vars(n, 0, n - 1);
    KivIntExprArray all(r.env, 0);
    KivIntExpr sum = x[0] * cost[0];
    for (KivInt i = 0; i < n; ++i) {
      all.add(x[i]);
      if (i > 0) sum = sum + x[i] * cost[static_cast<std::size_t>(i)];
    }
    r.model.add(KivAllDiff(r.env, all));
    r.model.add(KivMinimize(r.env, sum));
    r.cp.getImpl()->extract(r.model.getImpl());
    r.cp.setSearchPhases(KivSearchPhase(r.env, x));
    // A limit counted in fails does not depend on the speed of the machine, as a time limit would.
    // The run may stop on it before optimality is proven.
    r.cp.setParameterValue(ZovParamFailLimit, 3000);
    // An objective of -1 marks a run without a solution. Weights and values are not negative, so
    // no real assignment can produce it.
    Result result{{}, -1, -1};
    if (!r.cp.solve()) return result;
    KivInt v = 0;
    for (KivInt i = 0; i < n; ++i) {
      result.values.push_back(r.value(x[i]));
      v += result.values.back() * cost[static_cast<std::size_t>(i)];
    }
    result.objective = static_cast<KivInt>(r.cp.getObjValue());
    EXPECT_EQ(result.objective, v);
    result.status = r.cp.getStatus();
    return result;
  };
  for (std::int64_t seed : {3, 9}) {
    SCOPED_TRACE(seed);
    const Result first = run(seed);
    ASSERT_GE(first.objective, 0);
    // Sorts a copy, because the original order is still needed for the comparison with the second
    // run.
    std::vector<KivInt> sorted = first.values;
    std::sort(sorted.begin(), sorted.end());
    for (KivInt i = 0; i < n; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
    EXPECT_GE(first.objective, best);
    // One-way on purpose: a run cut off by the limit may hold the optimum without having proven
    // it.
    if (first.status == KivAlgorithm::Optimal) {
      EXPECT_EQ(first.objective, best);
    }
    EXPECT_TRUE(run(seed) == first);
  }
}

// The entry switches the temporal network's positive-cycle detection on for a model with
// intervals; the goal sets the detection to its flag.
TEST(MultipointEaEntryTest, PositiveCycleDetectionFollowsTheFlag) {
  EaEntryRun r;
  KivIntervalVar a(r.env, "a");
  r.model.add(a);
  r.cp.getImpl()->extract(r.model.getImpl());
  KivCPI* cp = r.cp.getImpl();
  ZovLaCPConverter* converter = cp->getConverter();
  ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
  ASSERT_NE(scheduler, nullptr);
  ZovManagerI* m = cp->getManager();
  // Ending on 0 again checks that the goal also switches the detection off after it was on.
  for (std::int64_t flag : {0, 1, 0}) {
    // Starts as the opposite of the expected answer, so the check below fails if the reading goal
    // never runs.
    bool seen = !flag;
    // The conjunction runs the setting goal first, and the reading goal then looks at the
    // scheduler within the same search.
    ASSERT_TRUE(m->solve(ZovAnd(ZovsSetTimeNetPositiveCycleDetection(cp, flag),
                                ZovMakeActionGoal(m, "EaEntryTestRead",
                                                  [&](ZovManagerI*) -> ZovKSRGoalI* {
                                                    seen = scheduler->getPositiveCycleDetection();
                                                    return nullptr;
                                                  })),
                         true));
    EXPECT_EQ(seen, flag != 0);
  }
}

}  // namespace

// The parallel search end to end: optima with several workers against the sequential search and
// the known values, satisfaction solutions checked against the model, infeasible models, the
// caller-goal rules and the stop of a search left early.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "parallel_knapsack.h"
#include "test_sizes.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/solver/solver.h"

namespace {

// Runs whole searches on small models whose answers are known or can be checked independently,
// with one to four workers. A test builds a model, extracts it into the solver, sets the
// parameters and then either calls solve or steps through startNewSearch, next and endSearch. As
// the workers' timing can change which solutions turn up and how many, the tests assert optima,
// validity and strict improvement, not a particular sequence of solutions. Two tests also read the
// trace, to see what the master and the workers told each other.
constexpr KivInt ParallelSearchParamWorkers = 25;
constexpr KivInt ParamOptimizeSingleWorker = 88;
constexpr KivInt ParallelSearchParamLogVerbosity = 11;
constexpr KivNum ParallelSearchQuiet = 20;
constexpr KivInt ParamParallelTrace = 1052;
constexpr KivInt ParamSolutionLimit = 35;
constexpr KivInt ParallelSearchParamSearchType = 13;
constexpr KivInt ParamSynchronizationTicks = 71;

struct ParallelSolve : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  ~ParallelSolve() override {
    cp.end();
    env.end();
  }
  // May be called again between solves on the same solver, which is how one test moves through
  // several worker counts. It does not suppress the parallel trace, which the trace tests still
  // find in their stream.
  void quiet(KivInt workers) {
    cp.setParameterValue(ParallelSearchParamLogVerbosity, ParallelSearchQuiet);
    cp.setParameterValue(ParallelSearchParamWorkers, workers);
  }
};

// Compares every pair i < j, so d is positive and both signs of the difference need a test for the
// two diagonals. {1, 3, 0, 2} passes; {0, 1} fails because 1 - 0 equals the distance 1. An empty
// or single-entry vector passes.
bool isQueensSolution(const std::vector<KivInt>& q) {
  for (std::size_t i = 0; i < q.size(); ++i)
    for (std::size_t j = i + 1; j < q.size(); ++j) {
      const auto d = static_cast<KivInt>(j - i);
      if (q[i] == q[j] || q[j] - q[i] == d || q[i] - q[j] == d) return false;
    }
  return true;
}

TEST_F(ParallelSolve, GolombOptimaAgreeWithTheSequentialSearchForEveryWorkerCount) {
  std::vector<KivIntVar> x = modelGolomb(env, model, 7);
  cp.getImpl()->extract(model.getImpl());
  struct Case {
    KivInt workers;
    int repeats;
  };
  KivNum sequential = -1;
  // The one-worker case must stay first: it sets the reference value that the parallel runs are
  // compared with. Those are repeated because thread timing can differ from run to run.
  for (const Case& c : {Case{1, 1}, Case{2, 3}, Case{4, 3}}) {
    for (int r = 0; r < c.repeats; ++r) {
      SCOPED_TRACE(std::to_string(c.workers) + " workers, run " + std::to_string(r));
      quiet(c.workers);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
      std::vector<KivInt> marks;
      for (const KivIntVar& v : x) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
      EXPECT_TRUE(isGolombRuler(marks));
      // The objective is the position of the last mark, so the stored values and the reported
      // objective must belong to the same solution.
      EXPECT_EQ(marks.back(), static_cast<KivInt>(cp.getObjValue()));
      if (c.workers == 1) sequential = cp.getObjValue();
      EXPECT_EQ(cp.getObjValue(), sequential);
      // The shortest ruler with 7 marks has length 25. This fixed value catches an error that the
      // sequential and parallel searches share.
      EXPECT_EQ(cp.getObjValue(), 25);
    }
  }
}

TEST_F(ParallelSolve, DepthFirstWorkersTakeTheMastersIncumbentAsTheirBound) {
  // Seven marks; KIV_LARGE_TESTS=1 runs eight.
  std::vector<KivIntVar> x = modelGolomb(env, model, sized(7, 8));
  cp.getImpl()->extract(model.getImpl());
  std::ostringstream out;
  cp.getImpl()->setOut(out);
  quiet(4);
  // Gives every worker the same search type instead of the default mix.
  cp.setParameterValue(ParallelSearchParamSearchType, 24);
  // Every branch looks for an exported incumbent.
  cp.setParameterValue(ParamSynchronizationTicks, 1);
  cp.getImpl()->restoreParameterValue(ParamParallelTrace, 22);
  ASSERT_TRUE(cp.solve());
  // Follows the choice of size above: 25 is the optimum for 7 marks and 34 for 8, so both pairs
  // must change together.
  EXPECT_EQ(cp.getObjValue(), sized(25, 34));
  EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
  std::vector<KivInt> marks;
  for (const KivIntVar& v : x) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
  EXPECT_TRUE(isGolombRuler(marks));
  // The master's incumbents reached the workers, never the worker that found the record.
  EXPECT_NE(out.str().find("receives buffered incumbent"), std::string::npos);
  std::istringstream lines(out.str());
  // Captures the receiver first and the sender second: "[2] receives buffered incumbent solution
  // from [3]" gives 2 and 3. The anchor restricts matches to the start of a line.
  const std::regex reception(R"(^\[(\d+)\] receives buffered incumbent solution from \[(\d+)\])");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, reception)) {
      EXPECT_NE(m[1].str(), m[2].str()) << line;
    }
  }
}

TEST_F(ParallelSolve, SatisfactionSolutionsAreValid) {
  std::vector<KivIntVar> q = modelQueens(env, model, 10);
  cp.getImpl()->extract(model.getImpl());
  // The same solver goes from 4 workers down to 2 and up to 3, so nothing sized for an earlier
  // count may linger in the next solve.
  for (KivInt workers : {4, 2, 3}) {
    SCOPED_TRACE(workers);
    quiet(workers);
    ASSERT_TRUE(cp.solve());
    std::vector<KivInt> values;
    for (const KivIntVar& v : q) values.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
    // Ten queens have many solutions and any worker may deliver one first, so the check is
    // validity, not equality with an expected board.
    EXPECT_TRUE(isQueensSolution(values));
  }
}

TEST(ParallelInfeasible, AnInfeasibleModelFailsWithEveryWorkerCount) {
  KivEnv env3;
  KivModel model3(env3);
  modelQueens(env3, model3, 3);
  KivCP cp3(env3);
  cp3.setParameterValue(ParallelSearchParamLogVerbosity, ParallelSearchQuiet);
  cp3.setParameterValue(ParallelSearchParamWorkers, 4);
  cp3.getImpl()->extract(model3.getImpl());
  EXPECT_FALSE(cp3.solve());
  // A false result from solve could also mean a search that was cut short; the status shows that
  // infeasibility was proved.
  EXPECT_EQ(cp3.getStatus(), KivAlgorithm::Infeasible);
  cp3.end();
  env3.end();
}

TEST(ParallelInfeasible, TheMasterTracesThatItHasNoMoreSolutions) {
  KivEnv env3;
  KivModel model3(env3);
  modelQueens(env3, model3, 3);
  KivCP cp3(env3);
  std::ostringstream out;
  // The stream is attached before the solve, so the whole trace, including the lines written as
  // workers end, is there to search.
  cp3.getImpl()->setOut(out);
  cp3.setParameterValue(ParallelSearchParamLogVerbosity, ParallelSearchQuiet);
  cp3.setParameterValue(ParallelSearchParamWorkers, 3);
  // An internal parameter: set through the solver object.
  cp3.getImpl()->restoreParameterValue(ParamParallelTrace, 22);
  cp3.getImpl()->extract(model3.getImpl());
  EXPECT_FALSE(cp3.solve());
  // The master signs its trace lines with M, the workers with their numbers, which start at 1.
  EXPECT_NE(out.str().find("[M] has no more solutions"), std::string::npos) << out.str();
  // Every worker reports its end.
  for (int w = 1; w <= 3; ++w)
    EXPECT_NE(out.str().find("[" + std::to_string(w) + "] end solve"), std::string::npos) << w;
  cp3.end();
  env3.end();
}

TEST_F(ParallelSolve, TheSolutionLimitCountsTheSolutionsTheCallerReceives) {
  std::vector<KivIntVar> x = modelGolomb(env, model, 10);
  cp.getImpl()->extract(model.getImpl());
  quiet(4);
  cp.setParameterValue(ParamSolutionLimit, 2);
  cp.startNewSearch();
  int count = 0;
  // Larger than any ruler length here, so the first solution passes the strict comparison.
  KivNum last = 1e9;
  while (cp.next()) {
    EXPECT_LT(cp.getObjValue(), last);
    last = cp.getObjValue();
    ++count;
  }
  cp.endSearch();
  // Only bounds are checked: how many improving solutions arrive depends on the workers' timing,
  // but the limit of 2 holds for those returned by next.
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 2);
}

TEST_F(ParallelSolve, StartAndNextReportsImprovingSolutionsUntilTheOptimum) {
  std::vector<KivIntVar> x = modelGolomb(env, model, 6);
  cp.getImpl()->extract(model.getImpl());
  quiet(3);
  cp.startNewSearch();
  KivNum last = 1e9;
  int count = 0;
  // next returns false only once no better solution is left, so the last value seen is the
  // optimum, 17 for 6 marks.
  while (cp.next()) {
    EXPECT_LT(cp.getObjValue(), last);
    last = cp.getObjValue();
    ++count;
  }
  cp.endSearch();
  EXPECT_GE(count, 1);
  EXPECT_EQ(last, 17);
}

TEST_F(ParallelSolve, ASearchLeftAfterItsFirstSolutionStopsItsWorkers) {
  std::vector<KivIntVar> x = modelGolomb(env, model, 9);
  cp.getImpl()->extract(model.getImpl());
  quiet(4);
  cp.startNewSearch();
  ASSERT_TRUE(cp.next());
  // The values are read while the search is still open and its workers have not been stopped.
  EXPECT_TRUE(isGolombRuler([&] {
    std::vector<KivInt> m;
    for (const KivIntVar& v : x) m.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
    return m;
  }()));
  // The strategy outlives next, as the search could be resumed; endSearch is what destroys it,
  // which the null check below confirms.
  EXPECT_NE(cp.getImpl()->getParallelStrategy(), nullptr);
  cp.endSearch();
  EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
}

TEST_F(ParallelSolve, ACallerGoalRunsWithOneWorkerOrIsRefused) {
  std::vector<KivIntVar> q = modelQueens(env, model, 6);
  cp.getImpl()->extract(model.getImpl());
  quiet(4);
  // Allocated on the environment, so there is no delete here. The goal keeps a pointer to q, which
  // therefore has to outlive both solves.
  auto* goal = new (env.getImpl()) ModelGenerateGoal(env.getImpl(), &q);
  EXPECT_EQ(cp.getImpl()->getEffectiveWorkers(), 4);
  // Although 4 workers are in effect, the solve succeeds, because the solver may fall back to one
  // worker for a caller's goal.
  ASSERT_TRUE(cp.solve(goal));
  // Takes that fallback away, so the same goal with the same 4 workers is now refused with an
  // exception.
  cp.setParameterValue(ParamOptimizeSingleWorker, 0);
  try {
    cp.solve(goal);
    FAIL() << "no exception";
  } catch (const KivCP::WrongContext& e) {
    EXPECT_STREQ(e.getMessage(), "You cannot solve a custom goal with multiple workers");
  }
}

// Every parallel setting proves the brute-force optimum with 1 to 4 workers, each worker count in
// both modes, split into sub-problems or not; the solutions the caller receives one by one are all
// feasible, each strictly better than the one before (no solution comes twice).
TEST(ParallelOptimum, EverySettingProvesTheBruteForceOptimumAndReportsEachSolutionOnce) {
  constexpr KivInt ParamParallelMode = 70, ParamSplitPerWorker = 1049;
  const ParallelKnapsack k = parallelKnapsackOfTwelve();
  const KivInt optimum = parallelKnapsackBruteForce(k);
  for (KivInt workers : {1, 2, 3, 4})
    for (KivInt mode : {0, 1})
      for (KivInt split : {0, 3})
        for (KivInt searchType : {-1, 24}) {
          // Mode and split make no difference without several workers, so one worker runs only
          // with mode 0 and split 0. That leaves 2 settings for one worker and 8 for each other
          // count, 26 in total.
          if (workers == 1 && (mode == 1 || split != 0)) continue;
          SCOPED_TRACE(testing::Message() << workers << " workers, ParallelMode " << mode << ", split " << split
                                          << ", SearchType " << searchType);
          // A new environment, model and solver for each setting, so no parameter or learned bound
          // carries over.
          KivEnv e;
          KivModel m(e);
          const std::vector<KivIntVar> take = modelParallelKnapsack(e, m, k);
          KivCP s(e);
          s.getImpl()->extract(m.getImpl());
          s.setParameterValue(ParallelSearchParamLogVerbosity, ParallelSearchQuiet);
          s.setParameterValue(ParallelSearchParamWorkers, workers);
          s.setParameterValue(ParallelSearchParamSearchType, searchType);
          s.getImpl()->restoreParameterValue(ParamParallelMode, mode);
          s.getImpl()->restoreParameterValue(ParamSplitPerWorker, static_cast<KivNum>(split));
          // Keeps solver output off the console. The capture must be ended before the next round
          // starts another, so the checks in between are EXPECTs, which do not leave the function.
          testing::internal::CaptureStdout();
          s.startNewSearch();
          // Below the smallest possible value: an empty knapsack is worth 0 and would still count
          // as an improvement.
          KivInt last = -1;
          int count = 0;
          while (s.next()) {
            // Recomputes weight and value from the take variables, so the objective is checked
            // against the items and not just against itself.
            const KivInt v = parallelKnapsackCheckedValue(s, k, take);
            EXPECT_GT(v, last) << "solution " << count << " is no better than the one before";
            last = v;
            ++count;
          }
          s.endSearch();
          testing::internal::GetCapturedStdout();
          EXPECT_GE(count, 1);
          // Values rise strictly, so the last one is the best delivered and must match the subset
          // enumeration.
          EXPECT_EQ(last, optimum);
          s.end();
          e.end();
        }
}

}  // namespace

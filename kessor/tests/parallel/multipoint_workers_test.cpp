// Workers of type MultiPoint in a parallel search: the type each worker position gets, the search
// type its solver runs, the counts and idle times the master reports for them, and searches with
// them whose optima and enumerations are checked against brute force and known optima, in both
// parallel modes and every order in which the caller may end the search, the solver and the
// environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "parallel_knapsack.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt MpwParamFailLimit = 9;
constexpr KivInt MpwParamLogVerbosity = 11;
constexpr KivInt MpwParamSearchType = 13;
constexpr KivInt MpwParamWorkers = 25;
constexpr KivInt MpwParamParallelMode = 70;
constexpr KivInt MpwParamLogDisplayWorkerIdleTime = 75;
constexpr KivInt MpwParamParallelRestartProp = 1010;
constexpr KivInt MpwParamParallelTrace = 1052;
constexpr KivInt MpwParamParallelUsesDepthFirst = 1053;
constexpr KivInt MpwInfoBranches = 3;
constexpr KivInt MpwInfoDepthFirstWorkers = 17;
constexpr KivInt MpwInfoMultiPointWorkers = 18;
constexpr KivInt MpwInfoRestartWorkers = 19;
constexpr KivInt MpwInfoMultiPointIdleTime = 1007;
constexpr KivNum MpwQuiet = 20;
constexpr KivInt D = 24, R = 25, M = 26;

// The search type of every worker's solver, on a strategy whose workers are set up but not started.
TEST(MultiPointWorkers, EachPositionGetsItsTypeAndItsSolverRunsIt) {
  struct Case {
    KivInt workers;
    KivNum restartProp;
    KivInt usesDepthFirst;
    std::vector<KivInt> types;
  };
  const std::vector<Case> cases = {
      {3, -1, 0, {R, R, M}},
      {6, -1, 0, {R, R, M, R, M, M}},
      {8, -1, 0, {R, R, M, R, M, M, R, M}},
      {4, -1, 1, {D, M, R, M}},
      {4, 0.0, 0, {R, M, M, M}},
      {5, 0.5, 0, {R, M, R, M, R}},
      {4, 1.0, 0, {R, R, R, R}},
      // Restart while 0.6 >= R / (R + M) of the workers so far: 1/1 no, 1/2 yes, 2/3 no, 2/4 yes, 3/5 yes.
      {6, 0.6, 0, {R, M, R, M, R, R}},
      {4, 0.0, 1, {D, R, M, M}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, ParallelRestartProp " << c.restartProp
                                    << ", ParallelUsesDepthFirst " << c.usesDepthFirst);
    KivEnv env;
    KivCP cp(env);
    cp.setParameterValue(MpwParamWorkers, c.workers);
    cp.setParameterValue(MpwParamParallelRestartProp, c.restartProp);
    cp.getImpl()->restoreParameterValue(MpwParamParallelUsesDepthFirst, static_cast<KivNum>(c.usesDepthFirst));
    ZovParallelStrategy* strategy = ZovCreateParallelStrategy(cp.getImpl());
    strategy->createWorkers();
    std::vector<KivInt> given, run;
    for (KivInt i = 1; i <= c.workers; ++i) {
      given.push_back(strategy->getWorker(i)->searchType);
      run.push_back(static_cast<KivInt>(strategy->getWorker(i)->getSolver()->getParameterValue(MpwParamSearchType)));
    }
    EXPECT_EQ(given, c.types);
    EXPECT_EQ(run, c.types);
    const auto count = [&](KivInt type) { return static_cast<KivNum>(std::count(given.begin(), given.end(), type)); };
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoDepthFirstWorkers), count(D));
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoRestartWorkers), count(R));
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoMultiPointWorkers), count(M));
    cp.getImpl()->destroyParallelStrategy();
    cp.end();
    env.end();
  }
}

// The sum of the "branches: " figures of the workers' end lines, and how many there are.
std::pair<std::int64_t, int> mpwWorkerBranches(const std::string& log) {
  static const std::regex line(R"(\[(\d+)\] solve ended with fails: \d+ branches: (\d+) solutions: \d+)");
  std::int64_t sum = 0;
  int lines = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    sum += std::stoll((*it)[2].str());
    ++lines;
  }
  return {sum, lines};
}

// Three workers by default: two Restart and one MultiPoint. After the search the master reports
// 2 / 1 / 0 workers, its branches are the sum of the workers' own (read from their end lines), and
// the idle-time tables name the third worker's type.
TEST(MultiPointWorkers, TheMasterCountsTheMultiPointWorkerAndSumsTheBranches) {
  for (KivInt mode : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "ParallelMode " << mode);
    KivEnv env;
    KivModel model(env);
    const std::vector<KivIntVar> x = modelGolomb(env, model, 6);
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    std::ostringstream log;
    cp.getImpl()->setOut(log);
    cp.setParameterValue(MpwParamLogVerbosity, MpwQuiet);
    cp.setParameterValue(MpwParamWorkers, 3);
    cp.getImpl()->restoreParameterValue(MpwParamParallelMode, static_cast<KivNum>(mode));
    cp.getImpl()->restoreParameterValue(MpwParamParallelTrace, 22);
    cp.getImpl()->restoreParameterValue(MpwParamLogDisplayWorkerIdleTime, 1);
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(cp.getObjValue(), 17);
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoRestartWorkers), 2);
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoMultiPointWorkers), 1);
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoDepthFirstWorkers), 0);
    EXPECT_GE(cp.getImpl()->getInfoValue(MpwInfoMultiPointIdleTime), 0);
    const std::string text = log.str();
    const auto [branches, lines] = mpwWorkerBranches(text);
    EXPECT_EQ(lines, 3) << text;
    EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoBranches), static_cast<KivNum>(branches));
    for (const char* expected : {"[1] started in restart based search", "[2] started in restart based search",
                                 "[3] started in multipoint based search"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"( !          3 MultiPoint +\S+ +\S+\n)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"( ! MultiPoint +\S+ +\S+\n)"))) << text;
    cp.end();
    env.end();
  }
}

// How the caller leaves the search: ends it, then the solver, then the environment; leaves the
// search open and ends the solver; or leaves both to the environment.
enum class MpwEnding { SearchSolverEnvironment, SolverWithSearchOpen, EnvironmentOnly };

struct MpwSetting {
  KivInt workers;
  KivNum restartProp;
  KivInt searchType;
};

void mpwConfigure(KivCP& cp, const MpwSetting& s, KivInt mode) {
  cp.setParameterValue(MpwParamLogVerbosity, MpwQuiet);
  cp.setParameterValue(MpwParamWorkers, s.workers);
  cp.setParameterValue(MpwParamParallelRestartProp, s.restartProp);
  cp.setParameterValue(MpwParamSearchType, s.searchType);
  cp.getImpl()->restoreParameterValue(MpwParamParallelMode, static_cast<KivNum>(mode));
}

const std::vector<MpwSetting>& mpwSettings() {
  static const std::vector<MpwSetting> settings = {
      {4, 0.0, -1},  // one Restart and three MultiPoint workers
      {3, -1, -1},   // two Restart and one MultiPoint worker
      {2, -1, M},    // every worker MultiPoint
      {1, -1, M},    // the MultiPoint search alone
  };
  return settings;
}

// Optima with MultiPoint workers are those of brute force (a knapsack) and of the literature (the
// Golomb ruler of 6 marks: 17): each improving solution the caller receives is feasible and better
// than the one before, and the last one is proved optimal. MultiPoint workers alone prove nothing
// (their evolutionary loop ends at a proof or a limit): they stop at a fail limit, no better than the
// optimum, and equal to it when the status says optimal.
TEST(MultiPointWorkers, OptimaAreUnchangedWithMultiPointWorkersInEitherMode) {
  const ParallelKnapsack k = parallelKnapsackOfTwelve();
  const KivInt optimum = parallelKnapsackBruteForce(k);
  for (const MpwSetting& s : mpwSettings())
    for (KivInt mode : {0, 1}) {
      if (s.workers == 1 && mode == 1) continue;
      SCOPED_TRACE(testing::Message() << s.workers << " workers, ParallelRestartProp " << s.restartProp
                                      << ", SearchType " << s.searchType << ", ParallelMode " << mode);
      // Some worker that is not MultiPoint proves the optimum.
      const bool proves = s.searchType != M;
      {
        KivEnv env;
        KivModel model(env);
        const std::vector<KivIntVar> take = modelParallelKnapsack(env, model, k);
        KivCP cp(env);
        cp.getImpl()->extract(model.getImpl());
        mpwConfigure(cp, s, mode);
        if (!proves) cp.setParameterValue(MpwParamFailLimit, 20000);
        cp.startNewSearch();
        KivInt last = -1;
        while (cp.next()) {
          const KivInt v = parallelKnapsackCheckedValue(cp, k, take);
          EXPECT_GT(v, last);
          last = v;
        }
        const bool optimal = cp.getStatus() == KivAlgorithm::Optimal;
        EXPECT_TRUE(optimal || !proves);
        cp.endSearch();
        EXPECT_LE(last, optimum);
        if (optimal) {
          EXPECT_EQ(last, optimum);
        }
        cp.end();
        env.end();
      }
      {
        KivEnv env;
        KivModel model(env);
        const std::vector<KivIntVar> x = modelGolomb(env, model, 6);
        KivCP cp(env);
        cp.getImpl()->extract(model.getImpl());
        mpwConfigure(cp, s, mode);
        if (!proves) cp.setParameterValue(MpwParamFailLimit, 20000);
        ASSERT_TRUE(cp.solve());
        const bool optimal = cp.getStatus() == KivAlgorithm::Optimal;
        EXPECT_TRUE(optimal || !proves);
        std::vector<KivInt> marks;
        for (const KivIntVar& v : x) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
        EXPECT_TRUE(isGolombRuler(marks));
        EXPECT_GE(cp.getObjValue(), 17);
        if (optimal) {
          EXPECT_EQ(cp.getObjValue(), 17);
        }
        if (s.workers == 4) {
          EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoMultiPointWorkers), 3);
          EXPECT_EQ(cp.getImpl()->getInfoValue(MpwInfoRestartWorkers), 1);
        }
        cp.end();
        env.end();
      }
    }
}

// A search with MultiPoint workers left after its first solution, in each order of ending.
TEST(MultiPointWorkers, EveryEndingOrderOfASearchWithMultiPointWorkers) {
  for (MpwEnding ending :
       {MpwEnding::SearchSolverEnvironment, MpwEnding::SolverWithSearchOpen, MpwEnding::EnvironmentOnly})
    for (KivInt mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "ending " << static_cast<int>(ending) << ", ParallelMode " << mode);
      KivEnv env;
      KivModel model(env);
      const std::vector<KivIntVar> x = modelGolomb(env, model, 7);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      mpwConfigure(cp, MpwSetting{4, 0.0, -1}, mode);
      cp.startNewSearch();
      ASSERT_TRUE(cp.next());
      std::vector<KivInt> marks;
      for (const KivIntVar& v : x) marks.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
      EXPECT_TRUE(isGolombRuler(marks));
      EXPECT_GE(cp.getObjValue(), 25);
      if (ending == MpwEnding::SearchSolverEnvironment) cp.endSearch();
      if (ending != MpwEnding::EnvironmentOnly) cp.end();
      env.end();
    }
}

// Every placement of n queens (rows 0 .. n-1), by trying every assignment.
std::set<std::vector<KivInt>> mpwAllQueens(int n) {
  std::set<std::vector<KivInt>> all;
  std::vector<KivInt> q(static_cast<std::size_t>(n), 0);
  std::function<void(int)> place = [&](int c) {
    if (c == n) {
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if (q[i] == q[j] || q[j] - q[i] == j - i || q[i] - q[j] == j - i) return;
      all.insert(q);
      return;
    }
    for (KivInt r = 0; r < n; ++r) {
      q[static_cast<std::size_t>(c)] = r;
      place(c + 1);
    }
  };
  place(0);
  return all;
}

// An enumeration with the settings that make MultiPoint workers reports every solution exactly once.
// MultiPoint workers alone do not enumerate: on a model without objective their evolutionary loop
// reports a feasible solution, restarts its population and ends only at a limit.
TEST(MultiPointWorkers, AnEnumerationNeverReportsASolutionTwice) {
  const std::set<std::vector<KivInt>> expected = mpwAllQueens(6);
  for (const MpwSetting& s : mpwSettings())
    for (KivInt mode : {0, 1}) {
      if (s.workers == 1 && mode == 1) continue;
      if (s.searchType == M) continue;
      SCOPED_TRACE(testing::Message() << s.workers << " workers, ParallelRestartProp " << s.restartProp
                                      << ", SearchType " << s.searchType << ", ParallelMode " << mode);
      KivEnv env;
      KivModel model(env);
      const std::vector<KivIntVar> q = modelQueens(env, model, 6);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      mpwConfigure(cp, s, mode);
      std::vector<std::vector<KivInt>> found;
      cp.startNewSearch();
      while (cp.next()) {
        std::vector<KivInt> a;
        for (const KivIntVar& v : q) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
        found.push_back(a);
      }
      cp.endSearch();
      std::vector<std::vector<KivInt>> sorted = found;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a solution came twice";
      EXPECT_EQ(std::set<std::vector<KivInt>>(found.begin(), found.end()), expected);
      cp.end();
      env.end();
    }
}

}  // namespace

// Enumerating every solution (startNewSearch and next, no objective) whatever the number of workers
// and the parallel mode: each solution of the model comes exactly once, checked against a
// brute-force enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/parallel/decomposition.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt ParamLogVerbosity = 11;
constexpr KivInt ParamSearchType = 13;
constexpr KivInt EnumerationParamWorkers = 25;
constexpr KivInt ParamParallelMode = 70;
constexpr KivInt InfoEffectiveWorkers = 16;
constexpr KivNum Quiet = 20;

using Assignment = std::vector<KivInt>;

// Every placement of n queens, by trying each row of each column.
std::set<Assignment> allQueens(int n) {
  std::set<Assignment> all;
  Assignment q;
  std::function<void()> place = [&] {
    if (static_cast<int>(q.size()) == n) {
      all.insert(q);
      return;
    }
    const auto c = static_cast<KivInt>(q.size());
    for (KivInt r = 0; r < n; ++r) {
      bool free = true;
      for (KivInt k = 0; k < c && free; ++k) free = q[k] != r && q[k] + k != r + c && q[k] - k != r - c;
      if (!free) continue;
      q.push_back(r);
      place();
      q.pop_back();
    }
  };
  place();
  return all;
}

struct Setting {
  KivInt workers, mode, searchType;
};

TEST(ParallelEnumeration, EverySolutionComesExactlyOnceOnEveryWorkersSettingAndMode) {
  for (int n : {6, 8}) {
    const std::set<Assignment> expected = allQueens(n);
    for (KivInt workers : {1, 2, 3, 4, -1})
      for (KivInt mode : {0, 1})
        for (KivInt searchType : {24, -1}) {
          SCOPED_TRACE(testing::Message() << n << " queens, Workers " << workers << ", ParallelMode " << mode
                                          << ", SearchType " << searchType);
          KivEnv env;
          KivModel model(env);
          const std::vector<KivIntVar> q = modelQueens(env, model, n);
          KivCP cp(env);
          cp.getImpl()->extract(model.getImpl());
          std::ostringstream log;
          cp.getImpl()->setOut(log);
          cp.setParameterValue(ParamLogVerbosity, Quiet);
          cp.setParameterValue(EnumerationParamWorkers, workers);
          cp.setParameterValue(ParamSearchType, searchType);
          cp.getImpl()->restoreParameterValue(ParamParallelMode, mode);
          std::vector<Assignment> found;
          cp.startNewSearch();
          while (cp.next()) {
            Assignment a;
            for (const KivIntVar& v : q) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
            found.push_back(a);
          }
          // An enumeration runs on one search: the information table says so.
          EXPECT_EQ(cp.getImpl()->getInfoValue(InfoEffectiveWorkers), 1);
          cp.endSearch();
          std::vector<Assignment> sorted = found;
          std::sort(sorted.begin(), sorted.end());
          EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a solution came twice";
          EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), expected);
          EXPECT_EQ(found.size(), expected.size());
          cp.end();
          env.end();
        }
  }
}

// Split into sub-problems, the workers of an enumeration share the space out: a model without
// search phases is split on its leading decision variables, and every solution still comes exactly
// once, with every worker count in both modes.
TEST(ParallelEnumeration, ASplitSearchWithoutPhasesReportsEverySolutionExactlyOnce) {
  constexpr KivInt ParamSplitPerWorker = 1049;
  const std::set<Assignment> expected = allQueens(7);
  for (KivInt workers : {2, 3, 4})
    for (KivInt mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "Workers " << workers << ", ParallelMode " << mode);
      KivEnv env;
      KivModel model(env);
      const std::vector<KivIntVar> q = modelQueens(env, model, 7);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      std::ostringstream log;
      cp.getImpl()->setOut(log);
      cp.setParameterValue(ParamLogVerbosity, Quiet);
      cp.setParameterValue(EnumerationParamWorkers, workers);
      cp.getImpl()->restoreParameterValue(ParamParallelMode, mode);
      cp.getImpl()->restoreParameterValue(ParamSplitPerWorker, 2);
      testing::internal::CaptureStdout();
      std::vector<Assignment> found;
      cp.startNewSearch();
      while (cp.next()) {
        Assignment a;
        for (const KivIntVar& v : q) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
        found.push_back(a);
      }
      EXPECT_EQ(cp.getImpl()->getInfoValue(InfoEffectiveWorkers), workers);
      cp.endSearch();
      const std::string line = testing::internal::GetCapturedStdout();
      // The split line: the target is the workers times two, on the leading queens.
      EXPECT_NE(line.find(" Target is " + std::to_string(2 * workers) + ", generated "), std::string::npos) << line;
      EXPECT_TRUE(cp.getImpl()->getSearchDecomposition()->isOnDecisionVariables());
      EXPECT_EQ(cp.getImpl()->getSearchDecomposition()->getVariables().size(), 0u);
      EXPECT_GT(cp.getImpl()->getSearchDecomposition()->getCombinationCount(), 1);
      std::vector<Assignment> sorted = found;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a solution came twice";
      EXPECT_EQ(std::set<Assignment>(found.begin(), found.end()), expected);
      cp.end();
      env.end();
    }
}

}  // namespace

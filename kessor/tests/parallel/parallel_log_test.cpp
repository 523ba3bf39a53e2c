// The search log of a parallel search and of the restart search: the parallel block and the worker
// column, solution lines that name the worker that found the solution, a summary that holds the
// totals of the information table, progress lines every LogPeriod branches of the restart search's
// dives, and the periodic event of the search callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt ParamLogPeriod = 12;
constexpr KivInt ParallelLogParamSearchType = 13;
constexpr KivInt ParallelLogParamWorkers = 25;
constexpr KivInt ParamTimeDisplay = 34;
constexpr KivInt ParallelLogParamParallelMode = 70;
constexpr KivInt ParamMemoryDisplay = 81;
constexpr KivInt ParallelLogInfoNumberOfFails = 2;
constexpr KivInt InfoNumberOfBranches = 3;
constexpr KivNum NoTime = 32;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The number after the label of a summary line, or -1.
std::int64_t summaryValue(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& l : lines)
    if (l.rfind(label, 0) == 0) return std::stoll(l.substr(label.size()));
  return -1;
}

// The worker column of a progress or solution line (blank: 0).
int workerColumn(const std::string& line) {
  const std::string w = line.size() >= 41 ? line.substr(38, 3) : "";
  const std::size_t digit = w.find_first_not_of(' ');
  return digit == std::string::npos ? 0 : std::stoi(w.substr(digit));
}

struct LoggedGolomb {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::ostringstream log;
  explicit LoggedGolomb(int marks) {
    modelGolomb(env, model, marks);
    cp.getImpl()->extract(model.getImpl());
    cp.getImpl()->setOut(log);
    cp.setParameterValue(ParamTimeDisplay, NoTime);
    cp.setParameterValue(ParamMemoryDisplay, 0);
  }
  ~LoggedGolomb() {
    cp.end();
    env.end();
  }
};

TEST(ParallelSearchLog, TheLogOfAParallelSearchNamesItsWorkersAndSumsUpTheirWork) {
  for (KivInt mode : {0, 1})
    for (KivInt workers : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "ParallelMode " << mode << ", Workers " << workers);
      LoggedGolomb g(7);
      g.cp.setParameterValue(ParallelLogParamWorkers, workers);
      g.cp.setParameterValue(ParamLogPeriod, 200);
      g.cp.getImpl()->restoreParameterValue(ParallelLogParamParallelMode, mode);
      ASSERT_TRUE(g.cp.solve());
      const std::vector<std::string> lines = linesOf(g.log.str());
      const std::string block = " ! Using parallel search with " + std::to_string(workers) + " workers.";
      EXPECT_NE(g.log.str().find(block), std::string::npos) << g.log.str();
      EXPECT_EQ(g.log.str().find("Using sequential search"), std::string::npos);
      EXPECT_NE(g.log.str().find(" !          Best Branches  Non-fixed    W       Branch decision"), std::string::npos);
      int solutionLines = 0, workerLines = 0;
      for (const std::string& l : lines) {
        if (l.rfind(" * ", 0) == 0) {
          ++solutionLines;
          const int w = workerColumn(l);
          EXPECT_GE(w, 1) << l;
          EXPECT_LE(w, workers) << l;
          EXPECT_EQ(l.find("        0 "), std::string::npos) << "a worker's solution after no branch: " << l;
        } else if (l.rfind("   ", 0) == 0 && workerColumn(l) >= 1) {
          ++workerLines;
        }
      }
      EXPECT_GE(solutionLines, 1);
      EXPECT_GE(workerLines, 1);
      const std::int64_t branches = summaryValue(lines, " ! Number of branches     : ");
      EXPECT_GT(branches, 0);
      EXPECT_EQ(branches, static_cast<std::int64_t>(g.cp.getImpl()->getInfoValue(InfoNumberOfBranches)));
      EXPECT_EQ(summaryValue(lines, " ! Number of fails        : "),
                static_cast<std::int64_t>(g.cp.getImpl()->getInfoValue(ParallelLogInfoNumberOfFails)));
    }
}

TEST(ParallelSearchLog, OneWorkerOrAnEnumerationSearchesSequentially) {
  LoggedGolomb g(6);
  g.cp.setParameterValue(ParallelLogParamWorkers, 1);
  g.cp.solve();
  EXPECT_NE(g.log.str().find(" ! Using sequential search."), std::string::npos);
  EXPECT_EQ(g.log.str().find(" W "), std::string::npos);
}

// Counts the events it hears.
class CountingCallback final : public KivCPSearchCallbackI {
public:
  void notify(KivInt event) override { ++counts[event]; }
  std::int64_t counts[3] = {0, 0, 0};
};

// The restart search makes its branches in dives below the top-level search: the log writes a
// progress line at every LogPeriod branches of them, and the search callback hears its periodic
// event as the branches go.
TEST(ParallelSearchLog, TheRestartSearchLogsEveryPeriodOfBranchesAndCallsBackPeriodically) {
  LoggedGolomb g(8);
  g.cp.setParameterValue(ParallelLogParamWorkers, 1);
  g.cp.setParameterValue(ParallelLogParamSearchType, 25);
  g.cp.setParameterValue(ParamLogPeriod, 500);
  CountingCallback callback;
  g.cp.getImpl()->setSearchCallback(&callback, 0);
  ASSERT_TRUE(g.cp.solve());
  const auto branches = static_cast<std::int64_t>(g.cp.getImpl()->getInfoValue(InfoNumberOfBranches));
  ASSERT_GT(branches, 5000);
  std::int64_t progress = 0;
  for (const std::string& l : linesOf(g.log.str()))
    if (l.rfind("   ", 0) == 0) ++progress;
  EXPECT_GE(progress, branches / 500 / 2);
  EXPECT_LE(progress, branches / 500);
  EXPECT_GT(callback.counts[1], branches / 100);
  EXPECT_EQ(callback.counts[2], 1);
  g.cp.getImpl()->setSearchCallback(nullptr, 0);
}

TEST(ParallelSearchLog, TheMasterLoopsRaiseThePeriodicEventOfTheSearchCallback) {
  for (KivInt mode : {0, 1}) {
    SCOPED_TRACE(mode);
    LoggedGolomb g(7);
    g.cp.setParameterValue(ParallelLogParamWorkers, 2);
    g.cp.getImpl()->restoreParameterValue(ParallelLogParamParallelMode, mode);
    CountingCallback callback;
    g.cp.getImpl()->setSearchCallback(&callback, 0);
    ASSERT_TRUE(g.cp.solve());
    EXPECT_GT(callback.counts[0], 0);
    EXPECT_GT(callback.counts[1], 0);
    EXPECT_EQ(callback.counts[2], 1);
    g.cp.getImpl()->setSearchCallback(nullptr, 0);
  }
}

}  // namespace

// The synchronized parallel mode end to end: repeated runs with the same workers report the same
// solutions in the same order, the same branch counts and the same number of rendez-vous (also
// with other threads loading the machine, and with the determinism checker as the oracle); the
// master's statistics after the search; the meeting period; a worker's fail limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/parallel/determinism_checker.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt ParamWorkers = 25;
constexpr KivInt ParamLogVerbosity = 11;
constexpr KivInt ParamSearchType = 13;
constexpr KivInt ParamFailLimit = 9;
constexpr KivInt ParamSynchronizationTicks = 71;
constexpr KivInt InfoBranches = 3;
constexpr KivInt InfoFailStatus = 11;
constexpr KivInt InfoDepthFirstWorkers = 17;
constexpr KivInt InfoRestartWorkers = 19;
constexpr KivInt InfoSynchronizations = 1008;

struct SearchRecord {
  std::vector<std::vector<KivInt>> solutions;  // each: the objective, then the marks
  double branches = 0, synchronizations = 0, restartWorkers = 0, depthFirstWorkers = 0;
  bool operator==(const SearchRecord& o) const {
    return solutions == o.solutions && branches == o.branches && synchronizations == o.synchronizations;
  }
};

std::ostream& operator<<(std::ostream& os, const SearchRecord& r) {
  os << r.solutions.size() << " solutions, " << r.branches << " branches, " << r.synchronizations << " rendez-vous;";
  for (const auto& s : r.solutions) os << " " << s.front();
  return os;
}

// Threads that keep the machine busy while they live.
class Load {
public:
  explicit Load(int threads) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ull + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

struct Synchronized : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntVar> marks;
  std::ostringstream log;
  ~Synchronized() override {
    cp.end();
    env.end();
  }
  void golomb(int n) {
    marks = modelGolomb(env, model, n);
    cp.getImpl()->extract(model.getImpl());
    cp.getImpl()->setOut(log);
    cp.setParameterValue(ParamLogVerbosity, 20);
  }
  SearchRecord run(KivInt workers) {
    cp.setParameterValue(ParamWorkers, workers);
    SearchRecord r;
    cp.startNewSearch();
    while (cp.next()) {
      std::vector<KivInt> s{static_cast<KivInt>(cp.getObjValue())};
      for (const KivIntVar& v : marks) s.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
      r.solutions.push_back(s);
    }
    cp.endSearch();
    r.branches = cp.getImpl()->getInfoValue(InfoBranches);
    r.synchronizations = cp.getImpl()->getInfoValue(InfoSynchronizations);
    r.restartWorkers = cp.getImpl()->getInfoValue(InfoRestartWorkers);
    r.depthFirstWorkers = cp.getImpl()->getInfoValue(InfoDepthFirstWorkers);
    return r;
  }
};

TEST_F(Synchronized, RepeatedRunsReportTheSameSequenceCountsAndRendezVous) {
  golomb(7);
  for (KivInt workers : {2, 4}) {
    SCOPED_TRACE(workers);
    const SearchRecord first = run(workers);
    ASSERT_FALSE(first.solutions.empty());
    EXPECT_EQ(first.solutions.back().front(), 25);
    EXPECT_GT(first.synchronizations, 0);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(run(workers), first) << "run " << r + 2;
    // Other threads change the timing of every thread of the search, not its result.
    Load load(4);
    EXPECT_EQ(run(workers), first) << "under load";
  }
}

TEST_F(Synchronized, TheDeterminismCheckerFindsNoDifferenceBetweenRuns) {
  golomb(7);
  auto* checker = new ZovDeterminismChecker(1);
  cp.getImpl()->setDeterminismChecker(checker);
  const SearchRecord first = run(2);
  const std::size_t points = checker->digests.size();
  EXPECT_GT(points, 2u);
  EXPECT_EQ(checker->runs, 1);
  run(2);
  {
    Load load(3);
    run(2);
  }
  EXPECT_EQ(checker->runs, 3);
  EXPECT_EQ(checker->errors, 0);
  EXPECT_EQ(checker->digests.size(), points);
  EXPECT_EQ(log.str().find("DETERMINISM ERROR"), std::string::npos) << log.str();
}

TEST_F(Synchronized, TwoRestartWorkersAndTheBranchesSummedInTheSnapshot) {
  golomb(6);
  cp.setParameterValue(ParamSearchType, 25);
  const SearchRecord r = run(2);
  EXPECT_EQ(r.restartWorkers, 2);
  EXPECT_EQ(r.depthFirstWorkers, 0);
  const ZovMasterStatistics* kept = ZovGetMasterStatistics(cp.getImpl());
  ASSERT_NE(kept, nullptr);
  EXPECT_GT(kept->branchCount, 0);
  EXPECT_EQ(r.branches, static_cast<double>(kept->branchCount));
  EXPECT_EQ(r.synchronizations, static_cast<double>(kept->synchronizationCount));
  EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
}

TEST_F(Synchronized, AShorterMeetingPeriodMeansMoreRendezVous) {
  golomb(7);
  cp.setParameterValue(ParamSearchType, 25);
  cp.setParameterValue(ParamSynchronizationTicks, 1000);
  const SearchRecord rare = run(2);
  cp.setParameterValue(ParamSynchronizationTicks, 100);
  const SearchRecord often = run(2);
  EXPECT_GT(often.synchronizations, rare.synchronizations);
  // Each rendez-vous decided by the counters waits for every worker's 100 branches: the count of
  // rendez-vous stays below the branches of the search over 100, plus the start, the restores and
  // the end.
  EXPECT_LE(often.synchronizations, often.branches / 100 + static_cast<double>(often.solutions.size()) * 2 + 8);
  EXPECT_EQ(often.solutions.back().front(), 25);
}

TEST_F(Synchronized, AWorkerStoppedByItsFailLimitStopsTheSearchWithItsCode) {
  golomb(9);
  cp.setParameterValue(ParamFailLimit, 40);
  cp.setParameterValue(ParamWorkers, 1);
  cp.solve();
  const double sequential = cp.getImpl()->getInfoValue(InfoFailStatus);
  const SearchRecord r = run(2);
  EXPECT_EQ(cp.getImpl()->getInfoValue(InfoFailStatus), sequential);
  EXPECT_NE(cp.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(run(2), r);
}

}  // namespace

// The master's statistics of a parallel search, the idle-time tables and the information values
// answered from the snapshot, on a strategy whose workers are made but not started.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/modelling.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/solver/solver.h"

namespace {

// Checks the worker counts, idle sums and log tables of a parallel search without running one.
// make() sets the worker count and search type before it creates the strategy and its workers, so
// a test can write known idle times into the workers by hand. ZovOnParallelSearchEnded then
// records the totals, and getInfoValue must give the same answers before and after the strategy is
// destroyed.
struct Statistics : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  std::ostringstream log;
  ZovParallelStrategy* strategy = nullptr;
  void make(KivInt workers, KivInt searchType) {
    cp.getImpl()->setOut(log);
    cp.setParameterValue(25, workers);
    cp.setParameterValue(13, searchType);
    strategy = ZovCreateParallelStrategy(cp.getImpl());
    strategy->createWorkers();
  }
  ~Statistics() override {
    // A test may have destroyed its strategy already or created a second one, so this goes through
    // the solver and not the strategy pointer.
    cp.getImpl()->destroyParallelStrategy();
    cp.end();
    env.end();
  }
  double info(KivInt id) { return cp.getImpl()->getInfoValue(id); }
};

TEST_F(Statistics, TwoRestartWorkersAreCountedAndTheSnapshotOutlivesTheStrategy) {
  make(2, 25);
  strategy->getWorker(1)->idleSeconds = 0.5;
  strategy->getWorker(2)->idleSeconds = 0.25;
  strategy->synchronizationCount = 7;
  // Live sums while the strategy exists.
  EXPECT_EQ(info(19), 2);
  EXPECT_EQ(info(17), 0);
  EXPECT_EQ(info(18), 0);
  EXPECT_DOUBLE_EQ(info(1006), 0.75);
  EXPECT_EQ(info(1008), 7);
  EXPECT_EQ(info(3), static_cast<double>(ZovSumWorkerBranches(strategy)));
  // Has to run while the workers still exist: the values read after the destruction below were
  // recorded here.
  ZovOnParallelSearchEnded(strategy);
  // LogDisplayWorkerIdleTime is off: no table.
  EXPECT_EQ(log.str(), "");
  cp.getImpl()->destroyParallelStrategy();
  strategy = nullptr;
  const ZovMasterStatistics* kept = ZovGetMasterStatistics(cp.getImpl());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->workerCounts[1], 2);
  EXPECT_EQ(info(19), 2);
  EXPECT_EQ(info(17), 0);
  EXPECT_DOUBLE_EQ(info(1006), 0.75);
  EXPECT_EQ(info(1005), 0);
  EXPECT_EQ(info(1008), 7);
  EXPECT_EQ(info(3), static_cast<double>(kept->branchCount));
  EXPECT_EQ(info(2), static_cast<double>(kept->failCount));
  // The next parallel search drops it.
  strategy = ZovCreateParallelStrategy(cp.getImpl());
  ZovOnParallelSearchStarting(strategy);
  EXPECT_EQ(ZovGetMasterStatistics(cp.getImpl()), nullptr);
  EXPECT_EQ(info(19), 0);
}

TEST_F(Statistics, TheIdleTimeTablesAndATypeWithoutWorkers) {
  make(2, 25);
  cp.setParameterValue(75, 1);
  strategy->getWorker(1)->idleSeconds = 0.5;
  strategy->getWorker(2)->idleSeconds = 0.25;
  ZovOnParallelSearchEnded(strategy);
  // The Restart row sums both workers, 0.5 + 0.25 = 0.75, and types without workers still get a
  // row of zeros. The comparison is exact, so column widths matter too.
  EXPECT_EQ(log.str(),
            " !     Worker Search Type  Idle Time     Idle %\n"
            " !          1    Restart        0.5          0\n"
            " !          2    Restart       0.25          0\n"
            " !\n"
            " ! Search Type  Idle Time      Idle%\n"
            " ! DepthFirst          0          0\n"
            " !    Restart       0.75          0\n"
            " ! MultiPoint          0          0\n");
}

TEST_F(Statistics, DepthFirstWorkersByTheirType) {
  make(3, 24);
  ZovOnParallelSearchEnded(strategy);
  // Search type 24 counts all three workers under id 17, where type 25 counted them under 19.
  EXPECT_EQ(info(17), 3);
  EXPECT_EQ(info(19), 0);
  EXPECT_EQ(info(18), 0);
}

// With no strategy created, the count and idle time are zero and id 3 equals the solver's own
// branch count.
TEST(StatisticsWithoutParallelSearch, TheSolverAnswersFromItsOwnEngine) {
  KivEnv env;
  KivCP cp(env);
  EXPECT_EQ(cp.getImpl()->getInfoValue(19), 0);
  EXPECT_EQ(cp.getImpl()->getInfoValue(1006), 0);
  EXPECT_EQ(cp.getImpl()->getInfoValue(1008), 0);
  EXPECT_EQ(cp.getImpl()->getInfoValue(3), static_cast<double>(cp.getImpl()->getNumberOfBranches()));
  cp.end();
  env.end();
}

}  // namespace

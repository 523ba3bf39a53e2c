// The determinism checker over texts and over the state dump of a strategy whose workers are
// made but not started.
#include <gtest/gtest.h>

#include <cfenv>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/parallel/determinism_checker.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/solver/solver.h"

namespace {

// Runs the texts as the master check points of one run.
void run(ZovDeterminismChecker& checker, const std::vector<std::string>& texts, std::ostream& log) {
  // Rewinds the counter to the first check point, so that this run is compared with the stored
  // digests from their beginning.
  checker.startRun();
  for (const std::string& t : texts) checker.masterCheckPoint(t, log);
  // Counts the run as finished but leaves the counter alone; the period test still reads 7 from it
  // after seven points.
  checker.newRun();
}

TEST(DeterminismChecker, EveryPointDigestedAndAnIdenticalRunWritesNothing) {
  ZovDeterminismChecker checker;
  std::ostringstream log;
  const std::vector<std::string> texts{"a:1", "b:2", "c:3", "b:2"};
  run(checker, texts, log);
  EXPECT_EQ(checker.digests.size(), 4u);
  EXPECT_EQ(checker.runs, 1);
  // Equal texts give equal digests, different ones different digests.
  EXPECT_EQ(checker.digests[1], checker.digests[3]);
  EXPECT_NE(checker.digests[0], checker.digests[1]);
  run(checker, texts, log);
  run(checker, texts, log);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(checker.errors, 0);
  // Still four, because the later runs are compared with the digests of the first run and add none
  // of their own.
  EXPECT_EQ(checker.digests.size(), 4u);
  EXPECT_EQ(checker.runs, 3);
}

TEST(DeterminismChecker, MoreCheckPointsOnceThenMoreErrorsOnceThenNothing) {
  ZovDeterminismChecker checker;
  std::ostringstream log;
  run(checker, {"p:1", "p:2"}, log);
  // The first run stored two digests, so p:3, p:4 and p:5 are three errors: the first is written
  // in full, the second as the "MORE" line, the third not at all.
  run(checker, {"p:1", "p:2", "p:3", "p:4", "p:5"}, log);
  EXPECT_EQ(log.str(),
            "DETERMINISM ERROR: Run #1 has more check points (3) than the previous one\n**NOW: p:3\n"
            "MORE DETERMINISM ERRORS...\n");
  EXPECT_EQ(checker.errors, 3);
  // A later run's differences are counted and write nothing.
  run(checker, {"q:1"}, log);
  // Only the changed text at point 1 adds an error, 3 + 1 = 4; stopping before the second stored
  // point adds none.
  EXPECT_EQ(checker.errors, 4);
  EXPECT_EQ(checker.digests.size(), 2u);
}

TEST(DeterminismChecker, ADifferentSignatureNamesTheCheckPointAndTheText) {
  ZovDeterminismChecker checker;
  std::ostringstream log;
  run(checker, {"x:1", "x:2", "x:3"}, log);
  run(checker, {"x:1", "y:2", "x:3"}, log);
  // Runs are numbered by how many finished before them, so the second run is #1, while check
  // points are numbered from 1.
  EXPECT_EQ(log.str(),
            "DETERMINISM ERROR: Run #1 has different solver state signature at check point (2) than the previous "
            "one\n**NOW: \ny:2\n");
  EXPECT_EQ(checker.errors, 1);
}

TEST(DeterminismChecker, APeriodDigestsEveryPthPointOnly) {
  ZovDeterminismChecker checker(3);
  std::ostringstream log;
  // Points 1, 4 and 7 (counter values 0, 3, 6 before the increment) are digested.
  run(checker, {"a", "b", "c", "d", "e", "f", "g"}, log);
  EXPECT_EQ(checker.digests.size(), 3u);
  // The points passed over are counted too, which keeps the reported number a position in the run:
  // D below is held against the second digest, yet is reported as point 4.
  EXPECT_EQ(checker.counter, 7);
  // Differences at points that are not digested go unseen; one at point 4 is reported as such.
  run(checker, {"a", "B", "C", "d", "E", "F", "g"}, log);
  EXPECT_EQ(log.str(), "");
  run(checker, {"a", "b", "c", "D", "e", "f", "g"}, log);
  EXPECT_EQ(log.str(),
            "DETERMINISM ERROR: Run #2 has different solver state signature at check point (4) than the previous "
            "one\n**NOW: \nD\n");
  // A period of 0 is raised to 1, so that each point is digested.
  EXPECT_EQ(ZovDeterminismChecker(0).period, 1);
}

struct CheckedStrategy : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  std::ostringstream log;
  ZovOpportunisticStrategy* strategy = nullptr;
  // Handed to the solver in the constructor; the fixture keeps the plain pointer for the tests and
  // does not delete it.
  ZovDeterminismChecker* checker = new ZovDeterminismChecker();
  CheckedStrategy() {
    cp.getImpl()->setDeterminismChecker(checker);
    cp.getImpl()->setOut(log);
    // Two workers, the ones the tests address as 1 and 2; index 0 stands for the master.
    cp.setParameterValue(25, 2);
    cp.setParameterValue(13, 25);
    cp.setParameterValue(70, 1);
    // The cast is unchecked, so the parameters set above must lead to a strategy of this type.
    strategy = static_cast<ZovOpportunisticStrategy*>(ZovCreateParallelStrategy(cp.getImpl()));
    strategy->createWorkers();
  }
  ~CheckedStrategy() override {
    // The strategy goes first, while the solver and the environment it was built on still exist;
    // log is a member and outlives this whole body.
    cp.getImpl()->destroyParallelStrategy();
    cp.end();
    env.end();
  }
};

TEST_F(CheckedStrategy, AWorkerCheckPointNamesTheWorkerAndChangesNoCounter) {
  // The rounding mode belongs to the thread, so it is put back before the expectations run and
  // cannot leak into later tests.
  const int saved = std::fegetround();
  std::fesetround(FE_DOWNWARD);
  checker->checkPoint(strategy, 2, "../../../src/parsync:822", true);
  std::fesetround(FE_UPWARD);
  checker->checkPoint(strategy, 1, "../../../src/parsync:370", true);
  std::fesetround(saved);
  // With false as the last argument a call leaves no trace: worker 1 keeps the name parsync:370,
  // and the master call on the next line adds no digest.
  checker->checkPoint(strategy, 1, "not recorded", false);
  checker->checkPoint(strategy, 0, "not recorded", false);
  EXPECT_EQ(checker->counter, 0);
  EXPECT_TRUE(checker->digests.empty());
  EXPECT_STREQ(strategy->getWorker(1)->checkPointName, "../../../src/parsync:370");
  // The mode in force at the call is what gets recorded, numbered as in FLT_ROUNDS: 2 is upward, 3
  // is downward.
  EXPECT_EQ(strategy->getWorker(1)->roundMode, 2);
  EXPECT_STREQ(strategy->getWorker(2)->checkPointName, "../../../src/parsync:822");
  EXPECT_EQ(strategy->getWorker(2)->roundMode, 3);
  std::ostringstream dump;
  ZovDisplayWorkerState(strategy->getWorker(2), dump);
  EXPECT_EQ(dump.str().rfind("ZovThread: ../../../src/parsync:822 RoundMode: 3 Processed: ", 0), 0u) << dump.str();
  EXPECT_NE(dump.str().find("KivCPI:"), std::string::npos);
  EXPECT_NE(dump.str().find("ZovManagerI:"), std::string::npos);
}

TEST_F(CheckedStrategy, AMasterCheckPointDigestsTheLocationAndTheStrategyDump) {
  checker->checkPoint(strategy, 0, "../../../src/paropp:307", true);
  ASSERT_EQ(checker->digests.size(), 1u);
  std::ostringstream text;
  text << "../../../src/paropp:307:";
  ZovDisplayStrategyState(strategy, text);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix;
  // RoundMode 1 is rounding to nearest.
  EXPECT_EQ(text.str().rfind("../../../src/paropp:307: RoundMode 1\nWorker #1 ZovThread: ", 0), 0u) << text.str();
  EXPECT_NE(text.str().find("Worker #2 ZovThread: "), std::string::npos);
  // The same state in a second run matches; a worker that moved on does not.
  checker->newRun();
  checker->startRun();
  checker->checkPoint(strategy, 0, "../../../src/paropp:307", true);
  EXPECT_EQ(log.str(), "");
  // Changes only the name held by worker 2, but that name is part of the strategy dump, so the
  // master's next digest differs.
  checker->checkPoint(strategy, 2, "../../../src/parsync:908", true);
  // Without newRun before it, this rewinds to point 1 and leaves the run count at 1, hence "Run
  // #1" and "(1)" in the message.
  checker->startRun();
  checker->checkPoint(strategy, 0, "../../../src/paropp:307", true);
  EXPECT_EQ(log.str().rfind("DETERMINISM ERROR: Run #1 has different solver state signature at check point (1)", 0), 0u)
      << log.str();
  EXPECT_NE(log.str().find("ZovThread: ../../../src/parsync:908"), std::string::npos);
}

}  // namespace

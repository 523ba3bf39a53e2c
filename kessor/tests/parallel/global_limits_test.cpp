// The limits of a parallel search hold for the whole search, in both parallel modes and on every
// number of workers: an objective limit stops the search at the first solution that reaches it; a
// fail limit stops it within a few fails of the limit (the total the information table holds); a
// time limit only cuts the synchronized mode's search short, which then reports the first solutions
// of the run without limit, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sstream>
#include <thread>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "machine_load.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt ParamFailLimit = 9;
constexpr KivInt GlobalLimitsParamLogVerbosity = 11;
constexpr KivInt GlobalLimitsParamWorkers = 25;
constexpr KivInt ParamObjectiveLimit = 37;
constexpr KivInt GlobalLimitsParamParallelMode = 70;
constexpr KivInt ParamTimeLimit = 1003;
constexpr KivInt InfoNumberOfFails = 2;
constexpr KivInt InfoFailStatus = 11;
constexpr KivInt StoppedByLimit = 14;
constexpr KivNum GlobalLimitsQuiet = 20;
constexpr KivInt Synchronized = 0, Opportunistic = 1;

struct Golomb {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntVar> marks;
  std::ostringstream log;
  Golomb(int n, KivInt workers, KivInt mode) {
    marks = modelGolomb(env, model, n);
    cp.getImpl()->extract(model.getImpl());
    cp.getImpl()->setOut(log);
    cp.setParameterValue(GlobalLimitsParamLogVerbosity, GlobalLimitsQuiet);
    cp.setParameterValue(GlobalLimitsParamWorkers, workers);
    cp.getImpl()->restoreParameterValue(GlobalLimitsParamParallelMode, mode);
  }
  ~Golomb() {
    cp.end();
    env.end();
  }
  std::vector<KivInt> values() {
    std::vector<KivInt> v;
    for (const KivIntVar& x : marks) v.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(x))));
    return v;
  }
  // The objectives of the solutions of a search, in order.
  std::vector<KivInt> enumerate() {
    std::vector<KivInt> found;
    cp.startNewSearch();
    while (cp.next()) found.push_back(static_cast<KivInt>(cp.getObjValue()));
    cp.endSearch();
    return found;
  }
};

// The ruler of 8 marks has the optimal length 34; every solution found is checked as a ruler.
TEST(ParallelLimits, AnObjectiveLimitStopsAtTheFirstSolutionThatReachesIt) {
  for (KivInt mode : {Synchronized, Opportunistic})
    for (KivInt workers : {1, 2, 4})
      for (KivNum limit : {40.0, 50.0}) {
        SCOPED_TRACE(testing::Message() << "ParallelMode " << mode << ", Workers " << workers << ", limit " << limit);
        Golomb g(8, workers, mode);
        g.cp.setParameterValue(ParamObjectiveLimit, limit);
        ASSERT_TRUE(g.cp.solve());
        EXPECT_TRUE(isGolombRuler(g.values()));
        EXPECT_LE(g.cp.getObjValue(), limit);
        EXPECT_GE(g.cp.getObjValue(), 34);
        EXPECT_EQ(g.cp.getImpl()->getInfoValue(InfoFailStatus), StoppedByLimit);
        EXPECT_EQ(g.cp.getStatus(), KivAlgorithm::Feasible);
      }
}

TEST(ParallelLimits, AFailLimitStopsTheWholeSearchWithinTwoPercentOfIt) {
  for (KivInt mode : {Synchronized, Opportunistic})
    for (KivInt workers : {1, 2, 4})
      for (KivInt limit : {500, 5000}) {
        SCOPED_TRACE(testing::Message() << "ParallelMode " << mode << ", Workers " << workers << ", limit " << limit);
        Golomb g(9, workers, mode);
        g.cp.setParameterValue(ParamFailLimit, static_cast<KivNum>(limit));
        g.cp.solve();
        const auto fails = static_cast<KivInt>(g.cp.getImpl()->getInfoValue(InfoNumberOfFails));
        EXPECT_GE(fails, limit);
        // Within 2 %, or a few fails of each worker after its last test of the limit. The
        // synchronized workers end at the rendez-vous where the master sees the limit reached, also
        // when the master still takes the solutions they had queued (a multi-point worker finds one
        // within its share of 500 fails).
        // The fourth worker runs the multi-point search: the nested searches that prepare it, before
        // its evolutionary solver runs, end before the worker tests the stop.
        const KivInt population = workers >= 4 ? 8 : 0;
        EXPECT_LE(fails, limit + std::max<KivInt>(limit / 50, 4 * workers) + population);
        EXPECT_EQ(g.cp.getImpl()->getInfoValue(InfoFailStatus), StoppedByLimit);
        if (mode == Synchronized) {
          // The stop depends on the workers' own counters only: a second run ends at the same fail.
          g.cp.solve();
          EXPECT_EQ(g.cp.getImpl()->getInfoValue(InfoNumberOfFails), fails);
        }
      }
}

// Limits from one that stops the search before its first solution to one it does not reach, on a
// loaded machine: the synchronized mode reports the first solutions of the run without limit.
TEST(ParallelLimits, ATimeLimitCutsTheSynchronizedSearchToAPrefixOfTheUnlimitedOne) {
  for (KivInt workers : {2, 4}) {
    SCOPED_TRACE(testing::Message() << "Workers " << workers);
    Golomb g(7, workers, Synchronized);
    const std::vector<KivInt> all = g.enumerate();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), 25);
    const Load load(4);
    for (double limit : {0.0005, 0.002, 0.005, 0.01, 0.02, 0.04, 0.08, 100.0}) {
      SCOPED_TRACE(limit);
      g.cp.setParameterValue(ParamTimeLimit, limit);
      const std::vector<KivInt> cut = g.enumerate();
      ASSERT_LE(cut.size(), all.size());
      for (std::size_t i = 0; i < cut.size(); ++i) EXPECT_EQ(cut[i], all[i]) << i;
      if (cut.size() < all.size()) {
        EXPECT_NE(g.cp.getStatus(), KivAlgorithm::Optimal);
      }
    }
  }
}

}  // namespace

// The automatic search of scheduling models with a makespan on one, two and four workers, in both
// parallel modes: small random job shops whose least makespan the test enumerates; every reported
// schedule is checked against the shop, reported once and better than the one before, and the
// status is Optimal only with the enumerated optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/interval_var.h"
#include "kivqel/element.h"
#include "search/job_shop_enumeration.h"

namespace {

constexpr KivInt SchedWorkersParallelMode = 70;

class SchedWorkers : public QelModelTest {
protected:
  std::vector<std::pair<long, long>> schedule() { return reportedIntervalRows("itvs"); }
  // Durations, job orders and one operation at a time on every machine; answers the makespan.
  static long schedWorkersCheck(const TestJobShop& shop, const std::vector<std::pair<long, long>>& p) {
    testExpectShopSchedule(shop, std::numeric_limits<int>::max(), p);
    if (p.size() != static_cast<std::size_t>(shop.jobs * shop.machines)) return -1;
    long makespan = 0;
    for (const auto& [start, end] : p) makespan = std::max(makespan, end);
    return makespan;
  }
};

TEST_F(SchedWorkers, AutoWithAMakespanOnWorkersAgainstEnumeration) {
  std::mt19937 rng(126);
  for (int round = 0; round < 3; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 3 + round % 2, 3);
    const int best = testLeastMakespan(shop);
    const std::string text = testJobShopText(shop);
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << text << "workers " << workers << " mode " << mode);
        restart();
        solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
        solver().setParameterValue(ZovParamRandomSeed, round);
        solver().setParameterValue(ZovParamWorkers, workers);
        solver().getImpl()->restoreParameterValue(SchedWorkersParallelMode, static_cast<double>(mode));
        extract(text);
        if (HasFatalFailure()) return;
        std::vector<double> values;
        std::set<std::vector<std::pair<long, long>>> seen;
        solver().startNewSearch();
        while (solver().next()) {
          const std::vector<std::pair<long, long>> p = schedule();
          const long makespan = schedWorkersCheck(shop, p);
          EXPECT_EQ(static_cast<double>(makespan), solver().getObjValue());
          EXPECT_TRUE(seen.insert(p).second) << "reported twice";
          if (!values.empty()) {
            EXPECT_LT(solver().getObjValue(), values.back());
          }
          values.push_back(solver().getObjValue());
        }
        const KivInt status = solver().getStatus();
        solver().endSearch();
        ASSERT_FALSE(values.empty()) << "no solution";
        EXPECT_GE(values.back(), best);
        EXPECT_EQ(status, KivAlgorithm::Optimal);
        EXPECT_EQ(values.back(), static_cast<double>(best));
      }
  }
}

}  // namespace

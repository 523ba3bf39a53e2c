// The automatic search of a random job shop under a fail limit, in both parallel modes on two and
// four workers: the schedule reported last is one of the shop, its makespan is the objective and
// the best one any worker handed over, and the synchronized mode gives the same schedule again on
// the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "fail_limit_runs.h"
#include "search/job_shop_enumeration.h"

namespace {

struct FailLimitShopOutcome {
  double reported = -1;
  std::optional<double> bestWorker;
  std::vector<std::pair<long, long>> schedule;
  bool stoppedByLimit = false;
  bool operator==(const FailLimitShopOutcome& o) const {
    return reported == o.reported && schedule == o.schedule && stoppedByLimit == o.stoppedByLimit;
  }
};

class FailLimitShop : public QelModelTest {
protected:
  FailLimitShopOutcome run(const TestJobShop& shop, const FailLimitSetting& s) {
    restart();
    solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
    solver().setParameterValue(ZovParamRandomSeed, static_cast<KivNum>(s.seed));
    solver().setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
    solver().setParameterValue(s.limit, static_cast<KivNum>(s.bound));
    solver().getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<KivNum>(s.mode));
    extract(testJobShopText(shop));
    FailLimitShopOutcome out;
    if (HasFatalFailure()) return out;
    FailLimitWorkerWatch watch;
    ZovSetWorkerFaults(&watch);
    if (solver().solve()) {
      out.reported = solver().getObjValue();
      out.schedule = reportedIntervalRows("itvs");
    }
    out.stoppedByLimit = solver().getImpl()->getInfoValue(FailLimitInfoFailStatus) == 12 + ZovSearchStoppedByLimit;
    ZovSetWorkerFaults(nullptr);
    for (double v : watch.found)
      if (!out.bestWorker || v < *out.bestWorker) out.bestWorker = v;
    return out;
  }
};

// A shop of fifteen jobs on ten machines, which the limits stop short of its optimum.
TEST_F(FailLimitShop, TheReportedScheduleIsTheBestAWorkerHandedOver) {
  std::mt19937 rng(61);
  const TestJobShop shop = testRandomJobShop(rng, 15, 10);
  for (KivInt fails : {1000, 5000})
    for (KivInt workers : {2, 4})
      for (KivInt mode : {0, 1}) {
        const FailLimitSetting s{mode, workers, fails, 1};
        SCOPED_TRACE(testing::Message() << (mode == 0 ? "synchronized" : "opportunistic") << ", " << workers
                                        << " workers, fail limit " << fails);
        const FailLimitShopOutcome o = run(shop, s);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(o.bestWorker.has_value());
        testExpectShopSchedule(shop, 1 << 20, o.schedule);
        long makespan = 0;
        for (const auto& [start, end] : o.schedule) makespan = std::max(makespan, end);
        EXPECT_EQ(static_cast<double>(makespan), o.reported);
        EXPECT_EQ(o.reported, *o.bestWorker);
        EXPECT_TRUE(o.stoppedByLimit);
        if (mode == 0) {
          EXPECT_EQ(run(shop, s), o);
        }
      }
}

}  // namespace

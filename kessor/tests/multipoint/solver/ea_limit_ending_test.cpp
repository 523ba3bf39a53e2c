// The multi-point search on a small job shop ended by a time, fail or branch limit of many values,
// or by an abort asked between two solutions: every limit ends somewhere inside a generation's
// nested searches. The search ends cleanly each time and every reported schedule is checked
// against the shop (precedences, machines, the makespan reported) and its least makespan by
// enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "search/job_shop_enumeration.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

struct EaLimitCase {
  const char* name;
  int parameter;
  double value;
  int abortAtSolution;  // abort the search when this solution is reported (0: never)
};

class MultipointLimitEndingTest : public QelModelTest {
protected:
  // Runs the search once; answers the number of reported solutions.
  int run(const TestJobShop& shop, int least, const EaLimitCase& c, int seed) {
    restart();
    solver().setParameterValue(ZovParamSearchType, ZovMultiPoint);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(c.parameter, c.value);
    extract(testJobShopText(shop));
    int count = 0;
    long previous = std::numeric_limits<long>::max();
    solver().startNewSearch();
    while (solver().next()) {
      ++count;
      const std::vector<std::pair<long, long>> rows = reportedIntervalRows("itvs");
      testExpectShopSchedule(shop, std::numeric_limits<int>::max(), rows);
      long end = 0;
      for (const auto& r : rows) end = std::max(end, r.second);
      EXPECT_EQ(static_cast<long>(solver().getObjValue()), end);
      EXPECT_GE(end, least);
      EXPECT_LT(end, previous);
      previous = end;
      if (count == c.abortAtSolution) solver().abortSearch();
    }
    solver().endSearch();
    return count;
  }
};

TEST_F(MultipointLimitEndingTest, EndsCleanlyAtEveryLimitAndAbort) {
  std::vector<EaLimitCase> cases;
  for (double t : {0.01, 0.03, 0.07, 0.15, 0.3}) cases.push_back({"time limit", ZovParamTimeLimit, t, 0});
  for (double f : {1.0, 2.0, 5.0, 13.0, 40.0, 120.0, 400.0, 1500.0})
    cases.push_back({"fail limit", ZovParamFailLimit, f, 0});
  for (double b : {1.0, 3.0, 10.0, 35.0, 100.0, 350.0, 1200.0, 4000.0})
    cases.push_back({"branch limit", ZovParamBranchLimit, b, 0});
  for (int k : {1, 2, 3, 5}) cases.push_back({"abort", ZovParamFailLimit, 20000.0, k});
  std::mt19937 rng(131);
  const TestJobShop shop = testRandomJobShop(rng, 4, 4);
  const int least = testLeastMakespan(shop);
  for (const EaLimitCase& c : cases)
    for (int seed : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value) + " abort at " +
                   std::to_string(c.abortAtSolution) + " seed " + std::to_string(seed));
      const int count = run(shop, least, c, seed);
      if (c.abortAtSolution > 0) {
        EXPECT_LE(count, c.abortAtSolution);
      }
    }
}

}  // namespace

// Models with interval variables solved by the default search, whose set-times search fixes the
// intervals: the optimum and the schedule the solver reports, by search type and workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/scheduling/interval_var.h"

namespace {

struct CpSetTimesRun {
  const char* name;
  int searchType;  // 0: the default (Auto)
  int workers;
};

const CpSetTimesRun CpSetTimesRuns[] = {
    {"Auto1", 0, 1}, {"Depth1", 24, 1}, {"Auto3", 0, 3}, {"Depth2", 24, 2}, {"AutoDefault", 0, 0}};

class CpSetTimes : public CpModelTest, public ::testing::WithParamInterface<CpSetTimesRun> {
protected:
  void configure() {
    if (GetParam().searchType) cp_.setParameter("SearchType", GetParam().searchType);
    if (GetParam().workers) cp_.setParameter("Workers", GetParam().workers);
  }
  KivIntervalVar intervalNamed(const char* name) {
    return KivIntervalVar(static_cast<KivIntervalVarI*>(model_->getElement(name)->asInterval()));
  }
};

// Maximising a start: every improving schedule is found, and the last one is the one reported
// (its interval values too), with the right best objective in the log.
TEST_P(CpSetTimes, ALatestStartIsFoundAndReported) {
  const char* model = R"(using CP;
dvar interval a in 0..100 size 4;
dvar interval b in 0..100 size 2;
maximize startOf(b);
subject to { endBeforeStart(a, b, 1); }
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  configure();
  std::ostringstream log;
  cp_.getImpl()->setOut(log);
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getObjValue(), 98);
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_._getStart(intervalNamed("b")), 98);
  EXPECT_LE(cp_._getEnd(intervalNamed("a")) + 1, 98);
  EXPECT_NE(log.str().find("Best objective         : 98 (optimal"), std::string::npos) << log.str();
}

// The project network of the acceptance models: makespan 27, each task at its earliest start.
TEST_P(CpSetTimes, ProjectNetworkOptimum) {
  const char* model = R"(using CP;
int n = ...;
range Tasks = 1..n;
int duration[Tasks] = ...;
tuple Arc { int before; int after; int delay; };
{Arc} arcs = ...;
dvar interval task[t in Tasks] size duration[t];
minimize max(t in Tasks) endOf(task[t]);
subject to {
  forall(a in arcs) endBeforeStart(task[a.before], task[a.after], a.delay);
}
)";
  const char* data = R"(n = 10;
duration = [3, 2, 4, 1, 5, 2, 3, 6, 1, 2];
arcs = {<1,2,0>, <1,3,1>, <2,4,0>, <3,4,2>, <3,5,0>, <4,6,0>, <5,6,3>, <5,7,0>, <6,8,0>, <7,8,1>, <8,9,0>,
        <7,10,4>, <9,10,0>};
)";
  ASSERT_TRUE(generate(model, data)) << out_.str();
  configure();
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getObjValue(), 27);
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
}

// Earliness and tardiness on one machine: the criterion does not grow with the times, so set-times
// search completes by enumeration; the optimum is the one enumeration of every placement gives.
TEST_P(CpSetTimes, EarlinessAndTardinessOptimum) {
  const int size[] = {3, 2, 4}, due[] = {9, 4, 7};
  const char* model = R"(using CP;
int len[1..3] = [3, 2, 4];
int due[1..3] = [9, 4, 7];
dvar interval job[j in 1..3] in 0..14 size len[j];
minimize sum(j in 1..3) abs(endOf(job[j]) - due[j]);
subject to { noOverlap(all(j in 1..3) job[j]); }
)";
  int best = 1 << 30;
  for (int a = 0; a + size[0] <= 14; ++a)
    for (int b = 0; b + size[1] <= 14; ++b)
      for (int c = 0; c + size[2] <= 14; ++c) {
        const int s[] = {a, b, c};
        bool apart = true;
        for (int i = 0; i < 3; ++i)
          for (int j = i + 1; j < 3; ++j) apart = apart && (s[i] + size[i] <= s[j] || s[j] + size[j] <= s[i]);
        if (!apart) continue;
        int cost = 0;
        for (int i = 0; i < 3; ++i) cost += std::abs(s[i] + size[i] - due[i]);
        best = std::min(best, cost);
      }
  ASSERT_TRUE(generate(model)) << out_.str();
  configure();
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getObjValue(), best);
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
}

INSTANTIATE_TEST_SUITE_P(Runs, CpSetTimes, ::testing::ValuesIn(CpSetTimesRuns),
                         [](const ::testing::TestParamInfo<CpSetTimesRun>& info) { return info.param.name; });

}  // namespace

/*
 * Checks that a restart limit measures failures from the moment it is started, not from the
 * beginning of the search. Binary trees whose leaves fail supply the failures, and a probe shared
 * by the leaves starts the limit, polls it and records the outcome for the test to judge
 * afterwards.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "test_support.h"
#include "zovp/search/restart_limit.h"

namespace {

struct Probe {
  ZovKSRRestartLimitI* limit;
  // Neither 0 nor 1, so a recorded 0 shows that the limit wrote it.
  std::int64_t flag = -1;
  struct Seen {
    std::int64_t fails;
    bool reached;
    std::int64_t flag;
  };
  std::vector<Seen> seen;
};

// At each leaf: start the limit after the 40th failure, test it, then fail.
ZovKSRGoalI* leaf(ZovManagerI* m, void* data) {
  auto* p = static_cast<Probe*>(data);
  std::int64_t fails = m->getNumberOfFails();
  if (fails == 40) p->limit->start();
  if (fails >= 40) {
    // Polled before recording, so the stored flag is the one this check left.
    bool reached = p->limit->isBoundReached();
    p->seen.push_back({fails, reached, p->flag});
  }
  return ZovGoalFail(m);
}

// Children are built only when a node executes; depth d ends in 2^d failing leaves.
struct FailTree : ZovKSRGoalI {
  FailTree(ZovManagerI* m, int depth, Probe* probe) : ZovKSRGoalI(m), depth(depth), probe(probe) {}
  ZovKSRGoalI* execute() override {
    if (depth == 0) return makeGoal(manager_, &leaf, probe);
    return ZovOr(manager_->make<FailTree>(manager_, depth - 1, probe),
                 manager_->make<FailTree>(manager_, depth - 1, probe));
  }
  int depth;
  Probe* probe;
};

TEST(RestartLimit, CountsFailuresFromItsStart) {
  ZovManagerI m;
  Probe probe;
  probe.limit = m.make<ZovKSRRestartLimitI>(&m, 100, &probe.flag);
  EXPECT_EQ(probe.limit->getStartFails(), 0);
  EXPECT_EQ(countSolutions(m, m.make<FailTree>(&m, 8, &probe)), 0);
  // 256 leaves, the first 40 unrecorded, leave 216 records, enough to cover both sides of 40 + 100
  // = 140.
  ASSERT_GT(probe.seen.size(), 150u);
  for (const auto& s : probe.seen) {
    EXPECT_EQ(s.reached, s.fails >= 140) << s.fails;
    EXPECT_EQ(s.flag, s.fails >= 140 ? 1 : 0) << s.fails;
  }
  EXPECT_EQ(probe.limit->getStartFails(), 40);
  std::int64_t a = 0;
  ZovKSRRestartLimitI display(&m, 1, &a);
  std::ostringstream os;
  display.display(os);
  EXPECT_EQ(os.str(), "a search limit");
}

// A dive run under the limit stops once the failures since its start reach the limit.
TEST(RestartLimit, EndsADiveUnderLimitSearch) {
  for (std::int64_t limit : {1, 7, 30}) {
    ZovManagerI m;
    std::int64_t flag = 0;
    auto* restart = m.make<ZovKSRRestartLimitI>(&m, limit, &flag);
    Probe probe;
    // A leaf entered at 40 failures dereferences this pointer, so it must be set.
    probe.limit = restart;
    std::int64_t before = m.getNumberOfFails();
    countSolutions(m, ZovLimitSearch(m.make<FailTree>(&m, 10, &probe), restart));
    EXPECT_EQ(flag, 1) << limit;
    // The full tree has 2^10 = 1024 failing leaves; fewer means the dive was cut short.
    EXPECT_LT(m.getNumberOfFails() - before, 1024) << limit;
    EXPECT_GE(m.getNumberOfFails() - before, limit) << limit;
  }
}

}  // namespace

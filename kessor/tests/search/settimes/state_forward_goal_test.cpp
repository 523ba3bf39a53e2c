// The forward search over one state function in the engine, against hand-worked cases: placed
// intervals that require states of a range, with and without transition distances; after the
// search every segment is settled (stateless, or one state aligned at both ends) and two different
// states are as far apart as the matrix asks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../sched/sched_support.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"
#include "zovp/search/settimes.h"

namespace {

constexpr std::int64_t kFwdH = ZovsHorizon;

struct ForwardGoalFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  ZovsStateFunctionI* f = nullptr;
  void make(const std::vector<std::vector<std::int64_t>>& rows) {
    ZovTransitionMatrixI* t = nullptr;
    if (!rows.empty()) {
      t = m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&m), static_cast<std::int64_t>(rows.size()));
      for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
          t->setValue(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j), rows[i][j]);
    }
    f = m.make<ZovsStateFunctionI>(r, t, 0);
  }
  // A placed interval [a, b) holding one state of lo .. hi.
  void task(std::int64_t a, std::int64_t b, std::uint64_t lo, std::uint64_t hi) {
    ZovsStateRequirement q;
    q.rangeGiven = true;
    q.low = lo;
    q.high = hi;
    q.constant = true;
    ZovsDemandI::makeStateRequirement(interval(a, a, b - a, b - a, b, b), q)->setResource(r, true);
  }
  void go() {
    f->activate();
    start();
  }
  ZovsStateTimetableI* tt() const { return f->getStateTimetable(); }
  // The state at the external time t: -1 none, -2 not settled.
  std::int64_t stateAt(std::int64_t t) const {
    const ZovsStateTTCell* c = tt()->cellAt(t + kFwdH);
    if (c->isNoState()) return -1;
    if (!c->isRequired() || !c->isRanged() || c->stateMin != c->stateMax) return -2;
    return c->stateMin;
  }
  // Every segment settled.
  bool settled() const {
    for (const ZovsTTCell* c = tt()->getFirst(); !tt()->isSentinel(c); c = c->next) {
      const ZovsStateTTCell* x = ZovsStateTimetableI::cell(c);
      if (x->isNoState()) continue;
      if (!x->isRequired() || !x->isRanged() || x->stateMin != x->stateMax) return false;
      if (!x->isStartAligned() && x->start > 0) return false;
      if (!x->isEndAligned() && x->getLast() < 2 * kFwdH - 1) return false;
    }
    return true;
  }
};

TEST(StateForwardGoal, NoStateFunctionNoGoal) {
  SchedFixture fx;
  EXPECT_EQ(ZovsMakeEnumerateSegmentsForwardGoal(fx.s), nullptr);
  EXPECT_EQ(ZovsMakeEnumerateSegmentsForwardGoal(nullptr), nullptr);
}

// A function that is already settled is marked done without a search of its own.
TEST(StateForwardGoal, SettledFunctionIsDoneWithoutSearch) {
  ForwardGoalFixture fx;
  fx.make({});
  fx.go();
  fx.s->applyFunctionDecision(fx.f, ZovsDecideNoState, 0, 2 * kFwdH, 0);
  fx.propagate();
  ASSERT_TRUE(fx.settled());
  ZovKSRGoalI* g = ZovsMakeEnumerateSegmentsForwardGoal(fx.s);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->execute(), nullptr);
  EXPECT_TRUE(fx.f->isDone());
  EXPECT_EQ(fx.m.getNumberOfBranches(), 0);
}

// Hand-worked placements: the state each task gets (its least one unless a transition forbids it)
// and no state between and around them.
TEST(StateForwardGoal, SettlesPlacedTasks) {
  struct Task {
    std::int64_t a, b;
    std::uint64_t lo, hi;
    std::int64_t expect;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<std::int64_t>> matrix;
    std::vector<Task> tasks;
  };
  const Case cases[] = {
      {"no matrix, least states", {}, {{0, 3, 1, 2, 1}, {5, 7, 0, 2, 0}}},
      {"a close neighbour forces the same state", {{0, 3}, {3, 0}}, {{0, 3, 0, 1, 1}, {4, 6, 1, 1, 1}}},
      {"far enough for the least state", {{0, 3}, {3, 0}}, {{0, 3, 0, 1, 0}, {6, 8, 1, 1, 1}}},
      {"the later task adapts", {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}, {{0, 3, 2, 2, 2}, {4, 6, 0, 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForwardGoalFixture fx;
    fx.make(c.matrix);
    for (const Task& t : c.tasks) fx.task(t.a, t.b, t.lo, t.hi);
    fx.go();
    ASSERT_TRUE(fx.m.solve(ZovsMakeEnumerateSegmentsForwardGoal(fx.s), false));
    EXPECT_TRUE(fx.f->isDone());
    EXPECT_TRUE(fx.settled());
    for (const Task& t : c.tasks)
      for (std::int64_t x = t.a; x < t.b; ++x) EXPECT_EQ(fx.stateAt(x), t.expect) << "at " << x;
    EXPECT_EQ(fx.stateAt(-5), -1);
    EXPECT_EQ(fx.stateAt(c.tasks.back().b + 3), -1);
  }
}

}  // namespace

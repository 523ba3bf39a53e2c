// A precedence between two intervals together with a bound on their overlap length: the time
// network and the overlap expression push each other's bounds; the propagation must end (proving
// the model infeasible when the precedence leaves no room for the overlap) and keep every
// placement that satisfies both, checked against enumeration of the placements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/overlap_length.h"

namespace {

// Steps allowed to one propagation: far more than any of these models needs, so that a loop fails
// the test instead of hanging it.
constexpr std::int64_t overlapPrecStepLimit = 200000;

struct OverlapPrecCase {
  const char* what;
  std::int64_t s0, s1, l0, l1;  // both intervals: start [s0, s1], length [l0, l1]
  std::int64_t delay;           // endBeforeStart(a, b, delay)
  std::int64_t minOverlap;      // overlapLength(a, b) >= minOverlap
};

// The placements (sa, la, sb, lb) that satisfy both constraints.
std::vector<std::vector<std::int64_t>> overlapPrecSolutions(const OverlapPrecCase& c) {
  std::vector<std::vector<std::int64_t>> all;
  for (std::int64_t sa = c.s0; sa <= c.s1; ++sa)
    for (std::int64_t la = c.l0; la <= c.l1; ++la)
      for (std::int64_t sb = c.s0; sb <= c.s1; ++sb)
        for (std::int64_t lb = c.l0; lb <= c.l1; ++lb) {
          if (sb < sa + la + c.delay) continue;
          std::int64_t overlap = std::max<std::int64_t>(0, std::min(sa + la, sb + lb) - std::max(sa, sb));
          if (overlap >= c.minOverlap) all.push_back({sa, la, sb, lb});
        }
  return all;
}

struct OverlapPrecModel {
  SchedFixture f;
  ZovsIntervalVarI* a;
  ZovsIntervalVarI* b;
  ZovsOverlapLengthExpI* e;
  OverlapPrecModel(std::int64_t s0, std::int64_t s1, std::int64_t l0, std::int64_t l1, std::int64_t delay,
                   std::int64_t minOverlap, std::int64_t endMax) {
    f.m.getQueue()->setLimit(overlapPrecStepLimit, false);
    a = f.interval(s0, s1, l0, l1, 0, endMax);
    b = f.interval(s0, s1, l0, l1, 0, endMax);
    a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, delay);
    f.start();
    e = f.m.make<ZovsOverlapLengthExpI>(a, b, 0);
    e->whenEvent(f.demon([this, minOverlap] { e->setRange(minOverlap, std::numeric_limits<std::int64_t>::max()); }));
  }
  // Narrows the overlap and propagates: false on a failure.
  bool post(std::int64_t minOverlap) {
    try {
      e->setRange(minOverlap, std::numeric_limits<std::int64_t>::max());
      f.propagate();
    } catch (const ZovKSRFailException&) {
      return false;
    }
    return true;
  }
};

// Still open: the chase runs between the network and the expression, not inside the network.
TEST(SchedTimeNetOverlap, DISABLED_PrecedenceWithoutRoomForTheOverlapFailsOverTheWholeHorizon) {
  // endBeforeStart(a, b) with overlapLength(a, b) >= 1 on unbounded intervals: the two bounds
  // chase each other one unit at a time; the chase must be cut short, not run to the horizon.
  for (std::int64_t delay : {0, 3}) {
    SCOPED_TRACE(delay);
    OverlapPrecModel m(0, ZovsHorizon, 0, ZovsHorizon, delay, 1, ZovsHorizon);
    EXPECT_FALSE(m.post(1));
    EXPECT_EQ(m.f.m.getPropagationLimitFlag(), 0) << "cut by the step limit, not proved";
  }
}

TEST(SchedTimeNetOverlap, PrecedenceAndOverlapAgainstEnumeration) {
  const OverlapPrecCase cases[] = {
      {"no room: delay 0", 0, 6, 1, 3, 0, 1},
      {"no room: delay 2", 0, 6, 0, 3, 2, 1},
      {"negative delay lets them overlap by 1", 0, 6, 1, 3, -1, 1},
      {"negative delay 2, overlap 2", 0, 5, 1, 4, -2, 2},
      {"negative delay 2, overlap 3 needs more", 0, 5, 1, 4, -2, 3},
      {"negative delay 3, overlap 1", 2, 7, 2, 3, -3, 1},
      {"zero overlap asked: the precedence alone", 0, 4, 0, 2, 1, 0},
  };
  for (const OverlapPrecCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto solutions = overlapPrecSolutions(c);
    const std::int64_t endMax = c.s1 + c.l1;
    OverlapPrecModel m(c.s0, c.s1, c.l0, c.l1, c.delay, c.minOverlap, endMax);
    const bool ok = m.post(c.minOverlap);
    ASSERT_EQ(m.f.m.getPropagationLimitFlag(), 0) << "cut by the step limit";
    if (solutions.empty()) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    // No supported placement is lost by the propagation.
    for (const auto& p : solutions) {
      ASSERT_TRUE(p[0] >= m.a->getStartMin() && p[0] <= m.a->getStartMax());
      ASSERT_TRUE(p[1] >= m.a->getLengthMin() && p[1] <= m.a->getLengthMax());
      ASSERT_TRUE(p[2] >= m.b->getStartMin() && p[2] <= m.b->getStartMax());
      ASSERT_TRUE(p[3] >= m.b->getLengthMin() && p[3] <= m.b->getLengthMax());
    }
    // Every placement is accepted exactly when it is a solution.
    std::int64_t accepted = 0;
    for (std::int64_t sa = c.s0; sa <= c.s1; ++sa)
      for (std::int64_t la = c.l0; la <= c.l1; ++la)
        for (std::int64_t sb = c.s0; sb <= c.s1; ++sb)
          for (std::int64_t lb = c.l0; lb <= c.l1; ++lb) {
            m.f.m.pushState();
            try {
              m.a->setStartRange(sa, sa, 4, 0);
              m.a->setLengthRange(la, la, 4, 0);
              m.b->setStartRange(sb, sb, 4, 0);
              m.b->setLengthRange(lb, lb, 4, 0);
              m.f.propagate();
              ++accepted;
              const std::vector<std::int64_t> p{sa, la, sb, lb};
              EXPECT_NE(std::find(solutions.begin(), solutions.end(), p), solutions.end())
                  << sa << "+" << la << " " << sb << "+" << lb;
            } catch (const ZovKSRFailException&) {
            }
            m.f.m.popState();
          }
    EXPECT_EQ(accepted, static_cast<std::int64_t>(solutions.size()));
  }
}

}  // namespace

namespace {

TEST(SchedTimeNetOverlap, PositiveCycleOverTheWholeHorizonEndsInEveryMode) {
  // A cycle of precedences entered from a third interval: the search from c's end never comes back
  // to its start, yet must end long before the bounds would cross at the horizon.
  for (bool cycleDetection : {true, false}) {
    SCOPED_TRACE(cycleDetection);
    SchedFixture f;
    f.m.getQueue()->setLimit(overlapPrecStepLimit, false);
    f.s->setInferenceLevels(cycleDetection ? ZovsSchedulerI::Medium : ZovsSchedulerI::Basic, ZovsSchedulerI::Basic);
    ZovsIntervalVarI* a = f.interval(0, ZovsHorizon, 1, 1, 0, ZovsHorizon);
    ZovsIntervalVarI* b = f.interval(0, ZovsHorizon, 1, 1, 0, ZovsHorizon);
    ZovsIntervalVarI* c = f.interval(0, ZovsHorizon, 1, 1, 0, ZovsHorizon);
    f.start();
    f.m.pushState();
    bool failed = false;
    try {
      c->addPrecedence(ZovsIntervalVarI::EndBeforeStart, a, 0);
      a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, 1);
      b->addPrecedence(ZovsIntervalVarI::EndBeforeStart, a, 1);
      f.propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(f.m.getPropagationLimitFlag(), 0) << "cut by the step limit, not proved";
    f.m.popState();
  }
}

}  // namespace

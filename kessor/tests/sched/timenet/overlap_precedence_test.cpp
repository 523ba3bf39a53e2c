// A precedence between two intervals together with a bound on their overlap length: the time
// network and the overlap expression push each other's bounds; the propagation must end (proving
// the model infeasible when the precedence leaves no room for the overlap) and keep every
// placement that satisfies both, checked against enumeration of the placements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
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
                   std::int64_t minOverlap, std::int64_t endMax)
      : OverlapPrecModel(Window{s0, s1, 0, endMax, l0, l1}, Window{s0, s1, 0, endMax, l0, l1},
                         ZovsIntervalVarI::EndBeforeStart, delay, minOverlap, false, false, 0, false) {}
  // Both windows, a's precedence kind to b with its delay (b's to a when fromB), which intervals
  // are optional, the overlap's absent value and whether the network runs its cycle detection.
  OverlapPrecModel(const Window& wa, const Window& wb, int kind, std::int64_t delay, std::int64_t minOverlap,
                   bool optionalA, bool optionalB, std::int64_t absentValue, bool cycleDetection, bool fromB = false) {
    f.m.getQueue()->setLimit(overlapPrecStepLimit, false);
    if (cycleDetection) f.s->setInferenceLevels(ZovsSchedulerI::Medium, ZovsSchedulerI::Basic);
    a = f.interval(wa.sMin, wa.sMax, wa.lMin, wa.lMax, wa.eMin, wa.eMax, !optionalA);
    b = f.interval(wb.sMin, wb.sMax, wb.lMin, wb.lMax, wb.eMin, wb.eMax, !optionalB);
    (fromB ? b : a)->addPrecedence(kind, fromB ? a : b, delay);
    f.start();
    e = f.m.make<ZovsOverlapLengthExpI>(a, b, absentValue);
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

TEST(SchedTimeNetOverlap, PrecedenceWithoutRoomForTheOverlapFailsOverTheWholeHorizon) {
  // endBeforeStart(a, b) with overlapLength(a, b) >= 1 on unbounded intervals: the two bounds
  // chase each other one unit at a time; the chase must be cut short, not run to the horizon.
  for (std::int64_t delay : {0, 3}) {
    SCOPED_TRACE(delay);
    OverlapPrecModel m(0, ZovsHorizon, 0, ZovsHorizon, delay, 1, ZovsHorizon);
    EXPECT_FALSE(m.post(1));
    EXPECT_EQ(m.f.m.getPropagationLimitFlag(), 0) << "cut by the step limit, not proved";
  }
}

TEST(SchedTimeNetOverlap, PrecedenceAndRequiredOverlapOverTheWholeHorizonInEveryForm) {
  // Other relations, delays and limits, optional intervals: each either leaves no room for the
  // overlap (the model fails) or leaves room (it stands), and either way propagation ends.
  struct Case {
    const char* what;
    int kind;
    std::int64_t delay, minOverlap;
    bool optionalA, optionalB;
    std::int64_t absentValue;
    bool fails;
    bool fromB = false;
  };
  using R = ZovsIntervalVarI;
  const Case cases[] = {
      {"end before start, negative delay short of the overlap", R::EndBeforeStart, -2, 5, false, false, 0, true},
      {"end before start, negative delay equal to the overlap", R::EndBeforeStart, -5, 5, false, false, 0, false},
      {"end before start, a large overlap", R::EndBeforeStart, 0, 1000, false, false, 0, true},
      {"end at start", R::EndAtStart, 2, 3, false, false, 0, true},
      {"end at start, negative delay equal to the overlap", R::EndAtStart, -3, 3, false, false, 0, false},
      {"start at end: b ends too soon after a starts", R::StartAtEnd, 2, 3, false, false, 0, true},
      {"start at end: b ends late enough", R::StartAtEnd, 3, 3, false, false, 0, false},
      {"both optional, absent value excluded", R::EndBeforeStart, 0, 1, true, true, 0, true},
      {"a optional, absent value excluded", R::EndBeforeStart, 1, 2, true, false, 0, true},
      {"a optional, absent value allowed", R::EndBeforeStart, 0, 1, true, false, 1, false},
      {"b optional, absent value allowed", R::EndBeforeStart, 0, 1, false, true, 4, false},
      {"both optional, absent value allowed", R::EndBeforeStart, 0, 1, true, true, 1, false},
      {"b ends before a starts", R::EndBeforeStart, 0, 1, false, false, 0, true, true},
      {"b ends before a starts, a optional", R::EndBeforeStart, 2, 3, true, false, 0, true, true},
      {"b starts at a's end", R::StartAtEnd, 1, 2, false, false, 0, true, true},
  };
  const Window wide{0, ZovsHorizon, 0, ZovsHorizon, 0, ZovsHorizon};
  for (const Case& c : cases)
    for (bool cycleDetection : {false, true}) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(cycleDetection);
      OverlapPrecModel m(wide, wide, c.kind, c.delay, c.minOverlap, c.optionalA, c.optionalB, c.absentValue,
                         cycleDetection, c.fromB);
      EXPECT_EQ(m.post(c.minOverlap), !c.fails);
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

namespace {

// A random small case: a's relation to b (or b's to a), its delay, the overlap's limit and absent
// value, which intervals are optional, and the two windows.
struct OverlapPrecRandomCase {
  int kind;
  bool fromB;
  std::int64_t delay, minOverlap, absentValue;
  bool optionalA, optionalB;
  Window wa, wb;
};

// A placement of one interval: absent, or present at start s with length l.
struct OverlapPrecPlacement {
  bool present;
  std::int64_t s, l;
};

std::vector<OverlapPrecPlacement> overlapPrecPlacements(const Window& w, bool optional) {
  std::vector<OverlapPrecPlacement> all;
  if (optional) all.push_back({false, 0, 0});
  for (std::int64_t s = w.sMin; s <= w.sMax; ++s)
    for (std::int64_t l = w.lMin; l <= w.lMax; ++l)
      if (s + l >= w.eMin && s + l <= w.eMax) all.push_back({true, s, l});
  return all;
}

bool overlapPrecSatisfied(const OverlapPrecRandomCase& c, const OverlapPrecPlacement& a,
                          const OverlapPrecPlacement& b) {
  if (!a.present || !b.present) return c.absentValue >= c.minOverlap;
  const OverlapPrecPlacement& x = c.fromB ? b : a;
  const OverlapPrecPlacement& y = c.fromB ? a : b;
  const std::int64_t from = (c.kind & 1) ? x.s : x.s + x.l;
  const std::int64_t to = (c.kind & 4) ? y.s : y.s + y.l;
  if ((c.kind & 2) ? to != from + c.delay : to < from + c.delay) return false;
  const std::int64_t overlap = std::max<std::int64_t>(0, std::min(a.s + a.l, b.s + b.l) - std::max(a.s, b.s));
  return overlap >= c.minOverlap;
}

bool overlapPrecCovers(const ZovsIntervalVarI* x, const OverlapPrecPlacement& p) {
  if (!p.present) return !x->isPresent();
  return !x->isAbsent() && p.s >= x->getStartMin() && p.s <= x->getStartMax() && p.l >= x->getLengthMin() &&
         p.l <= x->getLengthMax() && p.s + p.l >= x->getEndMin() && p.s + p.l <= x->getEndMax();
}

// Fixes an interval to a placement (only its presence when absent).
void overlapPrecFix(ZovsIntervalVarI* x, const OverlapPrecPlacement& p) {
  if (!p.present) {
    x->setPresence(false, 10, 0);
    return;
  }
  x->setPresence(true, 10, 0);
  x->setStartRange(p.s, p.s, 4, 0);
  x->setLengthRange(p.l, p.l, 4, 0);
}

TEST(SchedTimeNetOverlap, RandomPrecedencesAndOverlapsAgainstEnumeration) {
  std::mt19937_64 rng(20270101);
  auto pick = [&rng](std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  for (int round = 0; round < 24; ++round) {
    OverlapPrecRandomCase c;
    c.kind = static_cast<int>(pick(0, 7));
    c.fromB = pick(0, 1) == 1;
    c.delay = pick(-3, 3);
    c.minOverlap = pick(0, 3);
    c.absentValue = pick(0, 1) ? c.minOverlap : 0;
    c.optionalA = pick(0, 2) == 0;
    c.optionalB = pick(0, 2) == 0;
    const std::int64_t sa = pick(0, 2), sb = pick(0, 2);
    c.wa = Window{sa, sa + 3, 0, sa + 6, pick(0, 1), 3};
    c.wb = Window{sb, sb + 3, 0, sb + 6, pick(0, 1), 3};
    const bool cycleDetection = round % 2 == 1;
    SCOPED_TRACE(::testing::Message() << "round " << round << ": kind " << c.kind << " from b " << c.fromB << " delay "
                                      << c.delay << " overlap >= " << c.minOverlap << " absent value " << c.absentValue
                                      << " optional " << c.optionalA << c.optionalB << " a " << c.wa << " b " << c.wb
                                      << " cycle detection " << cycleDetection);
    const auto pa = overlapPrecPlacements(c.wa, c.optionalA);
    const auto pb = overlapPrecPlacements(c.wb, c.optionalB);
    std::vector<std::pair<std::size_t, std::size_t>> solutions;
    for (std::size_t i = 0; i < pa.size(); ++i)
      for (std::size_t j = 0; j < pb.size(); ++j)
        if (overlapPrecSatisfied(c, pa[i], pb[j])) solutions.emplace_back(i, j);
    OverlapPrecModel m(c.wa, c.wb, c.kind, c.delay, c.minOverlap, c.optionalA, c.optionalB, c.absentValue,
                       cycleDetection, c.fromB);
    const bool ok = m.post(c.minOverlap);
    ASSERT_EQ(m.f.m.getPropagationLimitFlag(), 0) << "cut by the step limit";
    if (!ok) {
      EXPECT_TRUE(solutions.empty());
      continue;
    }
    // No feasible placement is cut by the first propagation.
    for (const auto& [i, j] : solutions) {
      EXPECT_TRUE(overlapPrecCovers(m.a, pa[i])) << "a " << pa[i].present << " " << pa[i].s << "+" << pa[i].l;
      EXPECT_TRUE(overlapPrecCovers(m.b, pb[j])) << "b " << pb[j].present << " " << pb[j].s << "+" << pb[j].l;
    }
    // Every fixed placement is accepted exactly when it satisfies both constraints.
    for (std::size_t i = 0; i < pa.size(); ++i)
      for (std::size_t j = 0; j < pb.size(); ++j) {
        const bool expected = overlapPrecSatisfied(c, pa[i], pb[j]);
        bool accepted = true;
        m.f.m.pushState();
        try {
          overlapPrecFix(m.a, pa[i]);
          overlapPrecFix(m.b, pb[j]);
          m.f.propagate();
        } catch (const ZovKSRFailException&) {
          accepted = false;
        }
        m.f.m.popState();
        EXPECT_EQ(accepted, expected) << pa[i].present << " " << pa[i].s << "+" << pa[i].l << ", " << pb[j].present
                                      << " " << pb[j].s << "+" << pb[j].l;
      }
  }
}

}  // namespace

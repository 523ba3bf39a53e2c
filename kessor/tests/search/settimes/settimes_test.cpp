/*
 * Checks the set-times search on two levels. The small cases build a search state by hand through
 * setTimesData and look at single steps: which candidate a chooser picks, how time windows are
 * cut, when a postponed interval comes back, what one goal does when executed. The larger ones
 * draw random projects, find the best makespan by plain recursion over the starts, then run
 * ZovsSetTimes on the same bounds and compare. In both, the fixture is started before the state or
 * the search is made, because these work on the bounds left by the first propagation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "../../sched/timetable/timetable_support.h"

namespace {

using SetTimesRecord = ZovsSetTimesTIExtensionI;

// A search state over the given intervals with the given chooser, after the first propagation.
ZovsSetTimesDataI* setTimesData(SchedFixture& f, std::vector<ZovsIntervalVarI*> xs,
                                const ZovsSetTimesTIChooserI* chooser, double leftFirst = 0.5) {
  return f.m.make<ZovsSetTimesDataI>(f.s, xs.data(), static_cast<std::int64_t>(xs.size()), nullptr, chooser, nullptr, 0,
                                     leftFirst);
}

// Each block has a fixture of its own, so the intervals and bounds of one case cannot reach the
// next; the default chooser is shared between them.
TEST(SetTimesTest, DefaultChooserCases) {
  ZovsSetTimesDefaultTIChooserI chooser;
  {
    // An end candidate at 5 before a start candidate at 5 (key 10 against 11).
    SchedFixture f;
    // The arguments are the ranges of start, length and end: a starts in [5, 9], lasts 1 and ends
    // in [6, 10].
    ZovsIntervalVarI* a = f.interval(5, 9, 1, 1, 6, 10);
    ZovsIntervalVarI* b = f.interval(0, 0, 2, 6, 2, 6);  // start fixed, end [5, 6] once propagated
    f.start();
    b->setEndMin(5, 0, 0);
    ZovsSetTimesDataI* d = setTimesData(f, {a, b}, &chooser);
    ZovsSetTimesChoice c;
    chooser.choose(d, c);
    EXPECT_EQ(c.interval, b);
    EXPECT_FALSE(c.isStart);
    EXPECT_EQ(c.value, 5);
    EXPECT_EQ(c.value2, 5);
  }
  {
    // Two starts at 5: the smaller end maximum wins.
    SchedFixture f;
    // The interval that should lose comes first in the array, so picking by position would give a
    // and fail. The deadlines compared are 20 for a and 12 for b.
    ZovsIntervalVarI* a = f.interval(5, 18, 2, 2, 7, 20);
    ZovsIntervalVarI* b = f.interval(5, 10, 2, 2, 7, 12);
    f.start();
    ZovsSetTimesDataI* d = setTimesData(f, {a, b}, &chooser);
    ZovsSetTimesChoice c;
    chooser.choose(d, c);
    EXPECT_EQ(c.interval, b);
    EXPECT_TRUE(c.isStart);
    EXPECT_EQ(c.value, 5);
  }
  {
    // Nothing to decide: no interval and the value 2^62 - 1; next ends the search.
    SchedFixture f;
    f.start();
    ZovsSetTimesDataI* d = setTimesData(f, {}, &chooser);
    ZovsSetTimesChoice c;
    chooser.choose(d, c);
    EXPECT_EQ(c.interval, nullptr);
    EXPECT_EQ(c.value, (std::int64_t{1} << 62) - 1);
    EXPECT_TRUE(c.isStart);
    EXPECT_EQ(d->getBasicScope()->size(), 0);
    // The exhausted flag is read after next(), since it is the call that finds nothing left and
    // ends the search.
    EXPECT_EQ(d->next(), nullptr);
    EXPECT_TRUE(d->isExhausted());
  }
  {
    // The third chooser takes the earliest deadline even when another can start earlier.
    SchedFixture f;
    // Interval a could start at 0 but may end as late as 32, while b must end by 8. The choice is
    // therefore b, and the value reported is b's own least start, 4, not the least start of all
    // candidates.
    ZovsIntervalVarI* a = f.interval(0, 30, 2, 2, 2, 32);
    ZovsIntervalVarI* b = f.interval(4, 6, 2, 2, 6, 8);
    f.start();
    ZovsSetTimesDefaultTIChooser3I third;
    ZovsSetTimesDataI* d = setTimesData(f, {a, b}, &third);
    ZovsSetTimesChoice c;
    third.choose(d, c);
    EXPECT_EQ(c.interval, b);
    EXPECT_EQ(c.value, 4);
  }
}

TEST(SetTimesTest, Windows) {
  ZovsSetTimesDefaultTIChooserI chooser;
  {
    // At most five intervals: one window without bound.
    SchedFixture f;
    std::vector<ZovsIntervalVarI*> xs;
    for (int i = 0; i < 5; ++i) xs.push_back(f.interval(100 * i, 1000, 1, 1, 100 * i + 1, 1001));
    f.start();
    EXPECT_EQ(setTimesData(f, xs, &chooser)->getQuickScope()->getWindowBound(), INT64_MAX);
  }
  {
    // 100 intervals from 0 to 1000, ten windows: the first reaches 0 + trunc(1000 x 0.7 / 10).
    SchedFixture f;
    std::vector<ZovsIntervalVarI*> xs;
    for (int i = 0; i < 100; ++i) {
      // The last start is moved from 990 to 1000 so that the least starts span exactly 1000, which
      // makes the first bound 1000 x 0.7 / 10 = 70.
      std::int64_t s = i == 99 ? 1000 : 10 * i;
      xs.push_back(f.interval(s, 2000, 1, 1, s + 1, 2001));
    }
    f.start();
    ZovsSetTimesDataI* d = setTimesData(f, xs, &chooser);
    EXPECT_EQ(d->getQuickScope()->getWindowBound(), 70);
    EXPECT_EQ(d->getWindowsLeft(), 9);
    // Only the intervals of the window are candidates.
    EXPECT_EQ(d->getQuickScope()->size(), 8);
  }
}

TEST(SetTimesTest, APostponedIntervalWaitsForItsStartToMove) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.interval(10, 20, 2, 2, 12, 22);
  f.start();
  ZovsSetTimesDefaultTIChooserI chooser;
  ZovsSetTimesDataI* d = setTimesData(f, {x}, &chooser);
  SetTimesRecord& r = d->record(x);
  // The decision stores the current least start, 10, in the record. The interval is held back
  // while its least start is still that value, and moving it to 11 makes it a candidate again.
  f.s->applyDecision(ZovsDecidePostponeStart, x, &r.postponedStart, 10);
  // The flag and the candidates are looked at after a refresh of the scope, here and again below
  // once the start has moved.
  d->refresh(d->getQuickScope(), true);
  EXPECT_TRUE(r.flags & SetTimesRecord::PostponedOnStart);
  ZovsSetTimesChoice c;
  chooser.choose(d, c);
  EXPECT_EQ(c.interval, nullptr);
  x->setStartMin(11, 0, 0);
  f.propagate();
  d->refresh(d->getQuickScope(), true);
  chooser.choose(d, c);
  EXPECT_EQ(c.interval, x);
  EXPECT_EQ(c.value, 11);
}

TEST(SetTimesTest, LeftFirstAndEndPostponements) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.interval(0, 10, 1, 1, 1, 11);
  // o and p have the same ranges and differ only in presence, so the same goal has to remove one
  // and fail on the other. Both ends lie in [1, 15], which makes the postponed value 1 the
  // minimum.
  ZovsIntervalVarI* o = f.optional(0, 10, 1, 5, 1, 15);
  ZovsIntervalVarI* p = f.interval(0, 10, 1, 5, 1, 15);
  f.start();
  ZovsSetTimesDefaultTIChooserI chooser;
  ZovsSetTimesDataI* always = setTimesData(f, {x}, &chooser, 1.0);
  ZovsSetTimesDataI* never = setTimesData(f, {x}, &chooser, 0.0);
  // At the two extremes the answer may not depend on the random draw, so fifty calls in a row must
  // agree.
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(always->isLeftFirst());
    EXPECT_FALSE(never->isLeftFirst());
  }
  // Postponing an end at or below its minimum leaves no room: absent, or a failure when present.
  f.m.getQueue()->freeze();
  // The goal is executed directly and not by a search, so the queue is frozen around it and the
  // status is read after the unfreeze.
  ZovsMakeSetTimesGoal(always, ZovsSetTimesGoalKind::PostponeWithEndMax, o, 1)->execute();
  f.m.getQueue()->unfreeze();
  EXPECT_TRUE(o->isAbsent());
  EXPECT_THROW(ZovsMakeSetTimesGoal(always, ZovsSetTimesGoalKind::PostponeWithEndMax, p, 1)->execute(),
               ZovKSRFailException);
}

TEST(SetTimesTest, EnumerationsWalkEveryTime) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.interval(2, 5, 1, 1, 3, 6);
  f.start();
  ZovsSetTimesDefaultTIChooserI chooser;
  ZovsSetTimesDataI* d = setTimesData(f, {x}, &chooser);
  for (auto kind :
       {ZovsSetTimesGoalKind::EnumerateStartTimesFromLeft, ZovsSetTimesGoalKind::EnumerateStartTimesFromRight}) {
    std::vector<std::int64_t> starts;
    ZovKSRSearchI* s = f.m.startNewSearch(ZovsMakeSetTimesGoal(d, kind, x));
    while (s->next()) starts.push_back(x->getStartMin());
    // Ending the search takes its bindings back. The second kind needs this: it must find x open
    // on [2, 5] again, not fixed at the last start tried.
    s->end();
    if (kind == ZovsSetTimesGoalKind::EnumerateStartTimesFromLeft) {
      EXPECT_EQ(starts, (std::vector<std::int64_t>{2, 3, 4, 5}));
    } else {
      EXPECT_EQ(starts, (std::vector<std::int64_t>{5, 4, 3, 2}));
    }
  }
}

// Random projects on one cumulative resource with precedences: the best makespan over the
// schedules set-times reaches is the optimum found by enumerating every placement, and every
// schedule it reaches is fixed and feasible.
struct SetTimesTask {
  // A task may start at sMin or later, and its length is fixed. The height is fixed too, except in
  // the test with variable heights, where it is the lower bound and hMax holds the upper one.
  std::int64_t sMin, length, height;
};

TEST(SetTimesTest, ReachesTheOptimalMakespan) {
  // The seed is fixed, so a failing round can be repeated with the same standard library; the
  // sequence drawn by uniform_int_distribution may differ between libraries.
  std::mt19937 rng(106);
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  const std::int64_t horizon = 12;
  for (int round = 0; round < 120; ++round) {
    const std::int64_t capacity = pick(1, 3);
    const std::int64_t n = pick(2, 5);
    std::vector<SetTimesTask> tasks;
    // Heights are drawn up to the capacity, so each task fits on its own and infeasible rounds
    // come from the time limits. The braces also fix the order of the three draws, which plain
    // function arguments would not.
    for (std::int64_t i = 0; i < n; ++i) tasks.push_back({pick(0, 3), pick(1, 3), pick(1, capacity)});
    std::vector<std::pair<int, int>> prec;
    // Pairs are drawn with i below j only, so the precedences cannot form a cycle. About one pair
    // in four gets one.
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (pick(0, 3) == 0) prec.push_back({i, j});
    SCOPED_TRACE("round " + std::to_string(round));

    // Enumeration of every placement of the starts in [sMin, horizon - length].
    auto feasible = [&](const std::vector<std::int64_t>& s) {
      for (auto [i, j] : prec)
        if (s[i] + tasks[i].length > s[j]) return false;
      // Starts and lengths are integers, so the level can change only at integer times and one
      // test per unit is enough. Tasks cover [start, start + length), so one may begin exactly
      // where another ends.
      for (std::int64_t t = 0; t < horizon; ++t) {
        std::int64_t level = 0;
        for (int k = 0; k < n; ++k)
          if (t >= s[k] && t < s[k] + tasks[k].length) level += tasks[k].height;
        if (level > capacity) return false;
      }
      return true;
    };
    // INT64_MAX remains when no placement is feasible, and the code below uses it as the mark of a
    // round without a schedule.
    std::int64_t best = INT64_MAX;
    std::vector<std::int64_t> s(n);
    // A lambda cannot call itself by name, so it receives itself as self. With at most 12 starts
    // for each of at most 5 tasks, it visits at most 12^5 = 248832 placements.
    auto rec = [&](auto& self, int i) -> void {
      if (i == n) {
        if (!feasible(s)) return;
        std::int64_t mk = 0;
        for (int k = 0; k < n; ++k) mk = std::max(mk, s[k] + tasks[k].length);
        best = std::min(best, mk);
        return;
      }
      for (std::int64_t v = tasks[i].sMin; v + tasks[i].length <= horizon; ++v) {
        s[i] = v;
        self(self, i + 1);
      }
    };
    rec(rec, 0);

    TTFixture f(2);
    f.capacity(capacity);
    // The start range must equal the one enumerated above, or the two optima would belong to
    // different problems. Pulses are added in task order, so f.xs[k] stands for tasks[k] from here
    // on.
    for (const SetTimesTask& t : tasks) f.pulse(t.sMin, horizon - t.length, t.length, t.length, t.height, t.height);
    for (auto [i, j] : prec) f.xs[i]->addPrecedence(4, f.xs[j], 0);
    if (best == INT64_MAX) {
      // No schedule: the first propagation or the search finds none.
      bool found = false;
      try {
        f.go();
        ZovKSRSearchI* srch = f.m.startNewSearch(ZovsSetTimes(f.s, f.xs.data(), n));
        found = srch->next();
        srch->end();
      } catch (const ZovKSRFailException&) {
      }
      EXPECT_FALSE(found);
      continue;
    }
    // This start is outside any try block on purpose of the check: a schedule is known to exist,
    // so a failure thrown here has to fail the test.
    f.go();
    ZovKSRSearchI* srch = f.m.startNewSearch(ZovsSetTimes(f.s, f.xs.data(), n));
    // The search gets no objective and need not reach every feasible schedule, so the least
    // makespan seen is compared, not the number of schedules.
    std::int64_t reached = INT64_MAX;
    int leaves = 0;
    while (srch->next()) {
      ++leaves;
      std::vector<std::int64_t> at(n);
      std::int64_t mk = 0;
      for (int k = 0; k < n; ++k) {
        ASSERT_EQ(f.xs[k]->getStartMin(), f.xs[k]->getStartMax());
        at[k] = f.xs[k]->getStartMin();
        mk = std::max(mk, at[k] + tasks[k].length);
      }
      ASSERT_TRUE(feasible(at));
      reached = std::min(reached, mk);
    }
    srch->end();
    EXPECT_GT(leaves, 0);
    EXPECT_EQ(reached, best);
  }
}

// With optional tasks: for every set of present tasks that has a schedule, the best makespan over
// the schedules set-times reaches with exactly those tasks present is the enumerated optimum.
TEST(SetTimesTest, ReachesTheOptimumOfEveryPresenceSet) {
  std::mt19937 rng(107);
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  const std::int64_t horizon = 10;
  for (int round = 0; round < 80; ++round) {
    const std::int64_t capacity = pick(1, 2);
    const std::int64_t n = pick(2, 4);
    std::vector<SetTimesTask> tasks;
    std::vector<bool> optional;
    for (std::int64_t i = 0; i < n; ++i) {
      tasks.push_back({pick(0, 3), pick(1, 3), pick(1, capacity)});
      optional.push_back(pick(0, 1) == 1);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    // Best makespan by presence set (bit k: task k present), by enumeration; -1 start: absent.
    std::vector<std::int64_t> best(std::size_t{1} << n, INT64_MAX);
    std::vector<std::int64_t> s(n);
    auto rec = [&](auto& self, int i) -> void {
      if (i == n) {
        for (std::int64_t t = 0; t < horizon; ++t) {
          std::int64_t level = 0;
          // The test for a start of at least 0 keeps absent tasks out: with start -1 and length 3,
          // a task would otherwise load times 0 and 1.
          for (int k = 0; k < n; ++k)
            if (s[k] >= 0 && t >= s[k] && t < s[k] + tasks[k].length) level += tasks[k].height;
          if (level > capacity) return;
        }
        std::int64_t mk = 0;
        std::size_t set = 0;
        for (int k = 0; k < n; ++k)
          if (s[k] >= 0) {
            mk = std::max(mk, s[k] + tasks[k].length);
            set |= std::size_t{1} << k;
          }
        best[set] = std::min(best[set], mk);
        return;
      }
      if (optional[i]) {
        s[i] = -1;
        self(self, i + 1);
      }
      for (std::int64_t v = tasks[i].sMin; v + tasks[i].length <= horizon; ++v) {
        s[i] = v;
        self(self, i + 1);
      }
    };
    rec(rec, 0);

    TTFixture f(2);
    f.capacity(capacity);
    for (int k = 0; k < n; ++k) {
      const SetTimesTask& t = tasks[k];
      f.pulse(t.sMin, horizon - t.length, t.length, t.length, t.height, t.height, !optional[k]);
    }
    f.go();
    ZovKSRSearchI* srch = f.m.startNewSearch(ZovsSetTimes(f.s, f.xs.data(), n));
    std::vector<std::int64_t> reached(best.size(), INT64_MAX);
    while (srch->next()) {
      std::int64_t mk = 0;
      std::size_t set = 0;
      for (int k = 0; k < n; ++k) {
        ZovsIntervalVarI* x = f.xs[k];
        // Presence has to be settled before anything else is read: an absent task is skipped, and
        // adds neither to the makespan nor to the set.
        ASSERT_TRUE(x->isStatusFixed());
        if (x->isAbsent()) continue;
        ASSERT_EQ(x->getStartMin(), x->getStartMax());
        mk = std::max(mk, x->getStartMin() + tasks[k].length);
        set |= std::size_t{1} << k;
      }
      ASSERT_NE(best[set], INT64_MAX) << "an infeasible schedule";
      reached[set] = std::min(reached[set], mk);
    }
    srch->end();
    // Equality catches errors both ways. A larger value means the optimum was missed, INT64_MAX
    // against a finite value means the set was never reached, and a smaller value means an
    // infeasible schedule was accepted.
    for (std::size_t set = 0; set < best.size(); ++set) {
      EXPECT_EQ(reached[set], best[set]) << "presence set " << set;
    }
  }
}

// A fixed interval adds nothing to the search-space size; its open height [2, 6] adds ln 4.
TEST(SetTimesTest, SearchSpaceCountsOpenHeights) {
  TTFixture f(2);
  f.capacity(10);
  ZovsDemandI* d = f.pulse(0, 0, 2, 2, 2, 6);
  f.go();
  // The expected 2.0 is the base-2 logarithm of the height's width, 6 - 2 = 4. Start and length
  // are fixed, so nothing else contributes.
  EXPECT_NEAR(f.s->getLogSearchSpace(), 2.0, 1e-12);
  f.s->applyDecision(ZovsDecideDemandMax, d, nullptr, 2);
  EXPECT_NEAR(f.s->getLogSearchSpace(), 0.0, 1e-12);
}

TEST(SetTimesTest, CapacityGoalsTryTheirHeights) {
  // Both goals try the greatest height first. On [2, 4], EnumerateCapacity steps through 4, 3, 2,
  // while FixCapacity tries just the two ends, 4 and 2.
  for (auto kind : {ZovsCapacityGoalKind::EnumerateCapacity, ZovsCapacityGoalKind::FixCapacity}) {
    TTFixture f(2);
    f.capacity(10);
    ZovsDemandI* d = f.pulse(0, 5, 2, 2, 2, 4);
    f.go();
    std::vector<std::int64_t> heights;
    ZovKSRSearchI* srch = f.m.startNewSearch(ZovsMakeCapacityGoal(&f.m, kind, d));
    while (srch->next()) {
      EXPECT_EQ(d->getValueMin(), d->getValueMax());
      heights.push_back(d->getValueMin());
    }
    srch->end();
    if (kind == ZovsCapacityGoalKind::EnumerateCapacity) {
      EXPECT_EQ(heights, (std::vector<std::int64_t>{4, 3, 2}));
    } else {
      EXPECT_EQ(heights, (std::vector<std::int64_t>{4, 2}));
    }
  }
  TTFixture f(2);
  f.capacity(10);
  ZovsDemandI* d = f.pulse(0, 5, 2, 2, 2, 4);
  f.go();
  // The value 2 is already the least height of [2, 4], so the goal has no room left and must fail.
  EXPECT_THROW(ZovsMakeCapacityGoal(&f.m, ZovsCapacityGoalKind::SetCapacityALAP, d, 2)->execute(), ZovKSRFailException);
}

// Tasks whose heights are ranges: every schedule reached fixes the heights and respects the
// capacity, and the best makespan is the enumerated one (heights chosen too).
TEST(SetTimesTest, VariableHeightsAreFixedAndTheOptimumReached) {
  std::mt19937 rng(110);
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  const std::int64_t horizon = 10;
  for (int round = 0; round < 60; ++round) {
    const std::int64_t capacity = pick(2, 3);
    const std::int64_t n = pick(2, 4);
    std::vector<SetTimesTask> tasks;
    std::vector<std::int64_t> hMax;
    for (std::int64_t i = 0; i < n; ++i) {
      tasks.push_back({pick(0, 3), pick(1, 3), pick(1, 2)});
      // The upper height can be 3 while the capacity is 2, so some rounds offer heights that the
      // search has to rule out.
      hMax.push_back(tasks.back().height + pick(0, 1));
    }
    SCOPED_TRACE("round " + std::to_string(round));
    std::int64_t best = INT64_MAX;
    std::vector<std::int64_t> s(n);
    auto rec = [&](auto& self, int i) -> void {
      if (i == n) {
        // Only the least heights are tried. Lowering a height never overloads the resource, so any
        // schedule feasible with larger heights is feasible with these, and the best makespan is
        // the same.
        for (std::int64_t t = 0; t < horizon; ++t) {
          std::int64_t level = 0;
          for (int k = 0; k < n; ++k)
            if (t >= s[k] && t < s[k] + tasks[k].length) level += tasks[k].height;
          if (level > capacity) return;
        }
        std::int64_t mk = 0;
        for (int k = 0; k < n; ++k) mk = std::max(mk, s[k] + tasks[k].length);
        best = std::min(best, mk);
        return;
      }
      for (std::int64_t v = tasks[i].sMin; v + tasks[i].length <= horizon; ++v) {
        s[i] = v;
        self(self, i + 1);
      }
    };
    rec(rec, 0);
    TTFixture f(2);
    f.capacity(capacity);
    for (int k = 0; k < n; ++k)
      f.pulse(tasks[k].sMin, horizon - tasks[k].length, tasks[k].length, tasks[k].length, tasks[k].height, hMax[k]);
    // Rounds without a schedule are left before go(), whose first propagation could already fail
    // on them.
    if (best == INT64_MAX) continue;
    f.go();
    ZovKSRSearchI* srch = f.m.startNewSearch(ZovsSetTimes(f.s, f.xs.data(), n));
    std::int64_t reached = INT64_MAX;
    while (srch->next()) {
      std::int64_t mk = 0;
      for (int k = 0; k < n; ++k) {
        ASSERT_EQ(f.ds[k]->getValueMin(), f.ds[k]->getValueMax());
        ASSERT_EQ(f.xs[k]->getStartMin(), f.xs[k]->getStartMax());
        mk = std::max(mk, f.xs[k]->getStartMin() + tasks[k].length);
      }
      // The level is summed again from the heights the search chose, not from the lower bounds in
      // tasks, so a height raised beyond what fits would show here.
      for (std::int64_t t = 0; t < horizon; ++t) {
        std::int64_t level = 0;
        for (int k = 0; k < n; ++k)
          if (t >= f.xs[k]->getStartMin() && t < f.xs[k]->getStartMin() + tasks[k].length)
            level += f.ds[k]->getValueMin();
        ASSERT_LE(level, capacity);
      }
      reached = std::min(reached, mk);
    }
    srch->end();
    EXPECT_EQ(reached, best);
  }
}

}  // namespace

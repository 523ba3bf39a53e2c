/*
 * Checks timetable propagation against brute force on small instances, most of them drawn from a
 * seed. An instance is enumerated placement by placement into a PlacementSupport and also posted
 * on a TTFixture; a failure is then right only if nothing is feasible, and otherwise the
 * propagated bounds must still contain the enumerated ones. One test instead recomputes the
 * expected cell levels from the current interval bounds, during dives and after backtracking.
 * Tasks are matched by index alone, so the instance, the start vector and the fixture's xs must
 * keep the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "sweep_seeds.h"
#include "timetable_support.h"

namespace {

// One task of a random resource: a fixed length, a height and a start window; optional tasks may
// also be left out.
struct Task {
  // The start window is inclusive at both ends. An optional task with sMin above sMax has no start
  // to try, so the enumeration can only leave it out; the dives below use this to record an
  // absence.
  std::int64_t sMin, sMax, length, height;
  bool optional;
};

struct Instance {
  std::int64_t capacity;
  std::vector<Task> tasks;
};

// Starts reach 6 + 3 = 9 and lengths 4, so a task ends by 13, well inside the times 0 to 31 that
// enumerate scans; widening the draws means checking that limit. Heights reach 3 while the
// capacity may be 2, so some instances hold a mandatory task that fits nowhere.
Instance draw(std::mt19937& rng) {
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  Instance in;
  in.capacity = pick(2, 4);
  std::int64_t n = pick(1, 6);
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t sMin = pick(0, 6);
    // The values in a braced list are evaluated from left to right, so a seed gives the same task
    // each run. Reordering or adding a draw changes the instances behind the seed numbers.
    in.tasks.push_back({sMin, sMin + pick(0, 3), pick(1, 4), pick(1, 3), pick(0, 4) == 0});
  }
  return in;
}

// The level at t of the contributions among the tasks placed at start (sign -1 counts negatively).
std::int64_t levelAt(const std::vector<Task>& tasks, const std::vector<std::int64_t>& start,
                     const std::vector<int>& sign, std::int64_t t) {
  std::int64_t level = 0;
  // A start of -1 marks a task left out and a sign of 0 a task that adds nothing. The end is
  // exclusive: a task at 3 with length 2 counts at 3 and 4, not at 5.
  for (std::size_t k = 0; k < tasks.size(); ++k)
    if (sign[k] != 0 && start[k] >= 0 && t >= start[k] && t < start[k] + tasks[k].length)
      level += sign[k] * tasks[k].height;
  return level;
}

// Exhaustive, hence the small draws: 6 tasks with at most 4 starts plus absence give up to 5^6 =
// 15625 placements. With all signs at 1 the level cannot go negative, so testing the capacity is
// enough.
PlacementSupport enumerate(const Instance& in) {
  std::vector<int> sign(in.tasks.size(), 1);
  return enumeratePlacements(in.tasks, [&](const std::vector<std::int64_t>& start) {
    for (std::int64_t t = 0; t < 32; ++t)
      if (levelAt(in.tasks, start, sign, t) > in.capacity) return false;
    return true;
  });
}

// Lengths and heights are posted with equal bounds, leaving the start and the presence as the open
// choices. Posting in task order is what makes f.xs[k] the interval of task k.
void build(TTFixture& f, const Instance& in) {
  f.capacity(in.capacity);
  for (const Task& t : in.tasks) f.pulse(t.sMin, t.sMax, t.length, t.length, t.height, t.height, !t.optional);
}

// No feasible placement is lost by the propagation.
void expectSound(const TTFixture& f, const PlacementSupport& s, const char* what, int seed) {
  // The test is one-sided, since propagation may keep more than is feasible. With enumerated
  // starts 2 to 5, a window [1, 5] passes and [3, 5] does not. For an infeasible instance both
  // flags are false for every task, so nothing is compared.
  for (std::size_t k = 0; k < f.xs.size(); ++k) {
    const ZovsIntervalVarI* x = f.xs[k];
    if (s.canBePresent[k]) {
      // ASSERT returns from this function, so the start bounds of an interval wrongly made absent
      // are not compared.
      ASSERT_FALSE(x->isAbsent()) << what << " seed " << seed << " task " << k;
      EXPECT_LE(x->getStartMin(), s.lo[k]) << what << " seed " << seed << " task " << k;
      EXPECT_GE(x->getStartMax(), s.hi[k]) << what << " seed " << seed << " task " << k;
    }
    if (s.canBeAbsent[k]) {
      EXPECT_FALSE(x->isPresent()) << what << " seed " << seed << " task " << k;
    }
  }
}

TEST(SchedTimetableProperty, PropagationKeepsEveryFeasiblePlacement) {
  for (int algorithm : {1, 2}) {
    const auto [first, seeds] = sweepSeeds(0, 150);
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
      std::mt19937 rng(seed);
      Instance in = draw(rng);
      PlacementSupport s = enumerate(in);
      TTFixture f(algorithm);
      build(f, in);
      bool failed = false;
      try {
        f.go();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      const char* what = algorithm == 1 ? "unsigned" : "capacity";
      // Missing an infeasibility is accepted here, because expectSound then has nothing to
      // compare; failing on a feasible instance is not.
      if (failed) {
        EXPECT_FALSE(s.feasible) << what << " seed " << seed;
        continue;
      }
      expectSound(f, s, what, seed);
    }
  }
}

TEST(SchedTimetableProperty, AFullyFixedOverloadFails) {
  for (int algorithm : {1, 2}) {
    const auto [first, seeds] = sweepSeeds(0, 100);
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
      std::mt19937 rng(seed + 1000u);
      Instance in = draw(rng);
      // With one start and no optional task, the enumeration has a single placement to try.
      // Nothing is left to search, so the propagation must decide exactly and the check below is
      // an equality in both directions.
      for (Task& t : in.tasks) {
        t.sMax = t.sMin;
        t.optional = false;
      }
      PlacementSupport s = enumerate(in);
      TTFixture f(algorithm);
      build(f, in);
      bool failed = false;
      try {
        f.go();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      EXPECT_EQ(failed, !s.feasible) << "seed " << seed << " algorithm " << algorithm;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Timetables after backtracking equal their rebuild from the current bounds.

struct Expected {
  std::int64_t lmin = 0, lmax = 0;
};

// Sums heights from the current bounds: the largest ones wherever an interval may execute, the
// smallest ones where a present interval surely does. With start in [2, 4] and length 3, a pulse
// may cover 2 to 6 but surely covers only 4, from the latest start 4 to the earliest end 5. That
// sure part is empty when the latest start is not before the earliest end.
Expected levelsAt(const TTFixture& f, std::int64_t t) {
  Expected e;
  for (ZovsDemandI* d : f.ds) {
    const ZovsIntervalVarI* x = d->getInterval();
    if (x->isAbsent()) continue;
    if (t >= x->getStartMin() && t < x->getEndMax()) e.lmax += d->getValueMax();
    if (x->isPresent() && t >= x->getStartMax() && t < x->getEndMin()) e.lmin += d->getValueMin();
  }
  return e;
}

void expectRebuilt(const TTFixture& f, std::int64_t capacity, int algorithm, int seed, int step) {
  // The scan starts before the earliest start 0 and runs past the latest end 13, so the untouched
  // cells on both sides are compared too. Cell times are shifted by the horizon, hence tIn.
  for (std::int64_t t = -3; t < 20; ++t) {
    Expected e = levelsAt(f, t);
    const ZovsTTCell* c = f.poly()->getTimetable()->findCell(tIn(t));
    if (algorithm == 1) {
      auto* u = ZovsUnsgnTimetableI::cell(c);
      // A closed resource with nothing free left has every capacity settled to its required level.
      std::int64_t c = f.uns()->isComplete() ? e.lmin : capacity;
      EXPECT_EQ(u->getCapacity(), c) << "seed " << seed << " step " << step << " t " << t;
      EXPECT_EQ(u->getRequired(), e.lmin) << "seed " << seed << " step " << step << " t " << t;
      continue;
    }
    auto* k = ZovsCapTimetableI::cell(c);
    // With capacity 5, lmax 7 and lmin 2, the cell must hold max 5, min 2, posSlack 5 - 2 = 3 and
    // negSlack 7 - 2 = 5.
    std::int64_t max = std::min(capacity, e.lmax), min = e.lmin;
    EXPECT_EQ(k->getMax(), max) << "seed " << seed << " step " << step << " t " << t;
    EXPECT_EQ(k->getMin(), min) << "seed " << seed << " step " << step << " t " << t;
    EXPECT_EQ(k->getPosSlack(), max - e.lmin) << "seed " << seed << " step " << step << " t " << t;
    EXPECT_EQ(k->getNegSlack(), e.lmax - min) << "seed " << seed << " step " << step << " t " << t;
  }
}

TEST(SchedTimetableProperty, TimetablesAfterBacktrackEqualTheirRebuild) {
  for (int algorithm : {1, 2}) {
    const auto [first, seeds] = sweepSeeds(0, 40);
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
      std::mt19937 rng(seed + 7u);
      Instance in = draw(rng);
      // The capacity becomes 5 to 7, above the largest height of 3, so no task overloads the
      // resource by itself and more instances get past the first propagation to be dived on.
      in.capacity += 3;
      TTFixture f(algorithm);
      build(f, in);
      try {
        f.go();
      } catch (const ZovKSRFailException&) {
        continue;
      }
      expectRebuilt(f, in.capacity, algorithm, seed, -1);
      // Dives: fix the tasks one after the other at their earliest start, then backtrack all.
      for (int step = 0; step < 6; ++step) {
        // Counts the states actually pushed, as absent tasks push none and a failure ends the dive
        // early; the loop below must pop exactly that many.
        int depth = 0;
        bool failed = false;
        for (std::size_t k = 0; k < f.xs.size() && !failed; ++k) {
          // Each step begins the dive at another task: with 3 tasks, step 2 visits 2, 0, 1.
          ZovsIntervalVarI* x = f.xs[(k + static_cast<std::size_t>(step)) % f.xs.size()];
          if (x->isAbsent()) continue;
          f.m.pushState();
          ++depth;
          try {
            if (rng() % 3 == 0 && !x->isPresent()) {
              x->setPresence(false, 10, 0);
            } else {
              x->setPresence(true, 10, 0);
              // The start minimum is read after the presence has been set, so the task is fixed at
              // the bound as it stands then.
              x->setStartRange(x->getStartMin(), x->getStartMin(), 4, 0);
            }
          } catch (const ZovKSRFailException&) {
            failed = true;
          }
          // A failure interrupts the propagation, so cells and bounds need not agree until the
          // states are popped.
          if (!failed) expectRebuilt(f, in.capacity, algorithm, seed, step);
        }
        for (; depth > 0; --depth) f.m.popState();
        expectRebuilt(f, in.capacity, algorithm, seed, step);
      }
    }
  }
}

}  // namespace

namespace {

// Signed levels: a fixed base over [0, 20), a fixed dip subtracted over [dipFrom, dipTo), positive
// and negative tasks, and a level range [lo, capacity] over a window; the level must stay within
// [0, capacity] everywhere and reach lo in the window. Propagation keeps every feasible placement.
struct Signed {
  std::int64_t base, capacity, lo, from, to;
  std::vector<Task> tasks;
  std::vector<bool> negative;
  // A dip of 0 means none, which is what the randomly drawn instances get. The field order
  // matters, because the table of cases further down fills this struct by position.
  std::int64_t dipFrom = 0, dipTo = 0, dip = 0;
};

PlacementSupport enumerateSigned(const Signed& in) {
  std::vector<int> sign;
  for (bool negative : in.negative) sign.push_back(negative ? -1 : 1);
  return enumeratePlacements(in.tasks, [&](const std::vector<std::int64_t>& start) {
    for (std::int64_t t = -1; t < 32; ++t) {
      // A dip can force a task into place: with base 1, capacity 2 and a dip of 2 at time 4, the
      // level there is -1 until a task of height 3 covers it and brings it to 2. Anywhere else
      // that task would reach 4.
      std::int64_t level = ((t >= 0 && t < 20) ? in.base : 0) - ((t >= in.dipFrom && t < in.dipTo) ? in.dip : 0) +
                           levelAt(in.tasks, start, sign, t);
      std::int64_t low = (t >= in.from && t < in.to) ? in.lo : 0;
      if (level < low || level > in.capacity) return false;
    }
    return true;
  });
}

// The capacity timetable of the instance fails only when no placement is feasible, and keeps
// every feasible placement otherwise.
void expectSignedSound(const Signed& in, const char* what, int seed) {
  PlacementSupport s = enumerateSigned(in);
  TTFixture f(2);
  // Everything is registered before go, which closes the contribution set and starts the
  // propagation.
  f.capacity(in.capacity);
  if (in.base > 0) f.fixedAtom(0, 20, in.base);
  if (in.dip > 0) f.fixedAtom(in.dipFrom, in.dipTo, in.dip, false);
  ZovsConstDemandI::makeAlwaysIn(f.s, in.from, in.to, in.lo, in.capacity)->setResource(f.r, true);
  for (std::size_t k = 0; k < in.tasks.size(); ++k) {
    const Task& t = in.tasks[k];
    f.pulse(t.sMin, t.sMax, t.length, t.length, t.height, t.height, !t.optional, !in.negative[k]);
  }
  bool failed = false;
  try {
    f.go();
  } catch (const ZovKSRFailException&) {
    failed = true;
  }
  if (failed) {
    EXPECT_FALSE(s.feasible) << what << " seed " << seed;
    return;
  }
  expectSound(f, s, what, seed);
}

TEST(SchedTimetableProperty, SignedLevelsKeepEveryFeasiblePlacement) {
  const auto [first, seeds] = sweepSeeds(0, 200);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
    std::mt19937 rng(seed + 500u);
    auto pick = [&rng](std::int64_t a, std::int64_t b) {
      return std::uniform_int_distribution<std::int64_t>(a, b)(rng);
    };
    Signed in;
    // The base may exceed the capacity. As tasks end by 8 + 3 + 4 = 15 and the base lasts until
    // 20, such an instance is infeasible whatever the negative tasks do, so a failure is accepted.
    in.base = pick(0, 3);
    in.capacity = pick(2, 5);
    in.lo = pick(0, 2);
    in.from = pick(0, 10);
    in.to = in.from + pick(1, 5);
    std::int64_t n = pick(1, 5);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t sMin = pick(0, 8);
      in.tasks.push_back({sMin, sMin + pick(0, 3), pick(1, 4), pick(1, 3), pick(0, 2) == 0});
      in.negative.push_back(pick(0, 3) == 0);
    }
    expectSignedSound(in, "signed", static_cast<int>(seed));
  }
}

// Tasks higher than the capacity that fit only where a fixed dip lowers the level, the dip one
// time unit long or longer; and placements that the dip leaves short everywhere.
TEST(SchedTimetableProperty, TasksAboveTheCapacityFitOverAFixedDip) {
  struct Case {
    const char* what;
    Signed in;
  };
  // In the first case capacity 1 and a dip of 2 over [0, 1) meet a task of height 2 with start 0
  // to 3: only start 0 works, giving 0 there, while any other start gives 2. In the last case the
  // task is one unit longer than the dip and reaches 2 at time 1, so no placement is feasible.
  const Case cases[] = {
      {"a dip of one unit at 0 covered by a task of its height",
       {0, 1, 0, 0, 1, {{0, 3, 1, 2, false}}, {false}, 0, 1, 2}},
      {"a dip of one unit later covered by a task of its height",
       {0, 1, 0, 0, 1, {{0, 5, 1, 2, false}}, {false}, 3, 4, 2}},
      {"a task above the capacity by the dip of one unit", {0, 1, 0, 0, 1, {{0, 4, 1, 3, false}}, {false}, 2, 3, 2}},
      {"an optional task of the dip's height", {0, 1, 0, 0, 1, {{0, 4, 1, 2, true}}, {false}, 2, 3, 2}},
      {"a dip below a base covered by a task", {1, 2, 0, 0, 1, {{0, 6, 1, 3, false}}, {false}, 4, 5, 2}},
      {"a dip of two units covered by a task as long", {0, 1, 0, 0, 1, {{0, 5, 2, 2, false}}, {false}, 3, 5, 2}},
      {"a task longer than the dip of one unit", {0, 1, 0, 0, 1, {{0, 3, 2, 2, false}}, {false}, 0, 1, 2}},
  };
  for (const Case& c : cases) expectSignedSound(c.in, c.what, 0);
}

}  // namespace

namespace {

// Contributions and level-range tasks (always-in constraints on intervals) on random dives: after
// each decision, propagation keeps every placement that enumeration finds under the decisions.
struct Ranged {
  std::int64_t capacity;
  std::vector<Task> tasks;
  std::vector<std::int64_t> rangeLo, rangeHi;  // rangeHi < 0: a contribution
};

PlacementSupport enumerateRanged(const Ranged& in) {
  std::vector<int> sign;
  // Level-range tasks get sign 0, so levelAt passes over them and the height drawn for them is
  // never used.
  for (std::int64_t hi : in.rangeHi) sign.push_back(hi < 0 ? 1 : 0);
  return enumeratePlacements(in.tasks, [&](const std::vector<std::int64_t>& start) {
    for (std::int64_t t = 0; t < 32; ++t) {
      std::int64_t level = levelAt(in.tasks, start, sign, t);
      if (level > in.capacity) return false;
      // A range binds only while its own task executes: [1, 2] on a task at 3 with length 2 needs
      // a level of 1 or 2 at times 3 and 4, and nothing when the task is absent.
      for (std::size_t k = 0; k < in.tasks.size(); ++k)
        if (sign[k] == 0 && start[k] >= 0 && t >= start[k] && t < start[k] + in.tasks[k].length &&
            (level < in.rangeLo[k] || level > in.rangeHi[k]))
          return false;
    }
    return true;
  });
}

TEST(SchedTimetableProperty, LevelRangesOnDivesKeepEveryFeasiblePlacement) {
  for (int algorithm : {1, 2}) {
    const auto [first, seeds] = sweepSeeds(0, 80);
    for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
      std::mt19937 rng(seed + 900u);
      auto pick = [&rng](std::int64_t a, std::int64_t b) {
        return std::uniform_int_distribution<std::int64_t>(a, b)(rng);
      };
      Ranged in;
      in.capacity = pick(2, 4);
      std::int64_t n = pick(2, 5);
      for (std::int64_t i = 0; i < n; ++i) {
        std::int64_t sMin = pick(0, 6);
        in.tasks.push_back({sMin, sMin + pick(0, 3), pick(1, 4), pick(1, 3), pick(0, 2) == 0});
        bool range = pick(0, 2) == 0;
        std::int64_t lo = range ? pick(0, 2) : 0;
        in.rangeLo.push_back(lo);
        in.rangeHi.push_back(range ? lo + pick(0, 2) : -1);
      }
      TTFixture f(algorithm);
      f.capacity(in.capacity);
      std::vector<ZovsIntervalVarI*> xs;
      for (std::size_t k = 0; k < in.tasks.size(); ++k) {
        const Task& t = in.tasks[k];
        if (in.rangeHi[k] < 0) {
          xs.push_back(f.pulse(t.sMin, t.sMax, t.length, t.length, t.height, t.height, !t.optional)->getInterval());
          continue;
        }
        auto* x = f.interval(t.sMin, t.sMax, t.length, t.length, t.sMin + t.length, t.sMax + t.length, !t.optional);
        ZovsDemandI::makeAlwaysIn(x, in.rangeLo[k], in.rangeHi[k])->setResource(f.r, true);
        // Unlike pulse, interval is followed by an explicit entry in f.xs here; without it
        // expectSound would compare the later tasks with the wrong intervals.
        f.xs.push_back(x);
        xs.push_back(x);
      }
      bool failed = false;
      try {
        f.go();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      PlacementSupport s = enumerateRanged(in);
      if (failed) {
        EXPECT_FALSE(s.feasible) << "seed " << seed << " algorithm " << algorithm;
        continue;
      }
      expectSound(f, s, algorithm == 1 ? "ranges, unsigned" : "ranges, capacity", seed);
      // A dive: each task in turn made absent or fixed at a start it may take.
      for (std::size_t k = 0; k < xs.size() && !failed; ++k) {
        ZovsIntervalVarI* x = xs[k];
        if (x->isAbsent()) {
          // The emptied window leaves absence as the only choice for this task in the later
          // enumerations.
          in.tasks[k].optional = true;
          in.tasks[k].sMin = 1;
          in.tasks[k].sMax = 0;
          continue;
        }
        f.m.pushState();
        bool absent = !x->isPresent() && pick(0, 2) == 0;
        // The start comes from the propagated window, which may still hold infeasible values, so a
        // failure after this decision is legitimate and is judged by the enumeration below.
        std::int64_t v = pick(x->getStartMin(), x->getStartMax());
        if (absent) {
          in.tasks[k].sMin = 1;
          in.tasks[k].sMax = 0;
          in.tasks[k].optional = true;
        } else {
          // The instance records each decision as it is made, so the enumeration covers all
          // decisions of the dive so far and not just the last one.
          in.tasks[k] = {v, v, in.tasks[k].length, in.tasks[k].height, false};
        }
        try {
          if (absent) {
            x->setPresence(false, 10, 0);
          } else {
            x->setPresence(true, 10, 0);
            x->setStartRange(v, v, 4, 0);
          }
        } catch (const ZovKSRFailException&) {
          failed = true;
        }
        PlacementSupport d = enumerateRanged(in);
        if (failed) {
          EXPECT_FALSE(d.feasible) << "seed " << seed << " algorithm " << algorithm << " step " << k;
          break;
        }
        expectSound(f, d, algorithm == 1 ? "dive, unsigned" : "dive, capacity", seed);
      }
    }
  }
}

}  // namespace

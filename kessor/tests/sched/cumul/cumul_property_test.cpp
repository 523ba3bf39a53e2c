// Soundness of the cumul function's propagation on random small functions: pulses and steps of
// both signs on up to five intervals under a level range, with up to two level windows. The propagated windows never
// exclude a placement that enumeration finds within the range, and a failure means that none exists; both timetables.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../timetable/timetable_support.h"
#include "zovp/sched/cumul_function.h"

namespace {

// One contribution of a task to the level; when positive is false the height is subtracted.
struct RandomAtom {
  ZovsDemandI::AtomKind kind;
  std::int64_t height;
  bool positive;
  // The height may also be height + spread.
  std::int64_t spread = 0;
};

// The length is fixed, so a start decides the whole task, and all its atoms move together with
// that start.
struct RandomTask {
  std::int64_t sMin, sMax, length;
  bool optional;
  std::vector<RandomAtom> atoms;
};

// A level range [lo, hi] required over [start, end).
struct RandomWindow {
  std::int64_t start, end, lo, hi;
};

struct RandomCumul {
  std::int64_t capacity;
  std::vector<RandomTask> tasks;
  std::vector<RandomWindow> windows;
};

// Keeps the problems small enough to enumerate: at most five tasks with three starts each, or
// absence, give no more than 4^5 = 1024 placements.
RandomCumul drawCumul(std::mt19937& rng) {
  // Both ends are inclusive. Each call advances the generator, so adding, removing or reordering a
  // draw changes every later problem. The distribution's algorithm is left to the standard
  // library, so the same seed can give other problems on another platform.
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  RandomCumul c;
  c.capacity = pick(2, 5);
  std::int64_t n = pick(1, 5);
  for (std::int64_t i = 0; i < n; ++i) {
    RandomTask t;
    t.sMin = pick(0, 3);
    t.sMax = t.sMin + pick(0, 2);
    t.length = pick(0, 3);
    t.optional = pick(0, 3) == 0;
    // One or two atoms per task, each positive in three draws out of four; spread keeps its
    // default of 0.
    for (std::int64_t k = pick(1, 2); k > 0; --k)
      t.atoms.push_back({static_cast<ZovsDemandI::AtomKind>(pick(0, 2)), pick(1, 3), pick(0, 3) != 0});
    c.tasks.push_back(t);
  }
  for (std::int64_t k = pick(0, 2); k > 0; --k) {
    // A window may ask for more than the capacity, for example [2, 5] under a capacity of 2; the
    // level must then satisfy both limits.
    std::int64_t start = pick(0, 6);
    std::int64_t lo = pick(0, 2);
    c.windows.push_back({start, start + pick(1, 4), lo, lo + pick(0, 3)});
  }
  return c;
}

// Whether the level stays within [0, capacity] everywhere; start -1 for an absent task.
bool levelFits(const RandomCumul& c, const std::vector<std::int64_t>& start) {
  // Beyond the last end and the last window nothing changes any more, so the scan can stop just
  // after it. An absent task enters as -1 plus its length, which can only make the scan longer.
  std::int64_t last = 0;
  for (std::size_t i = 0; i < c.tasks.size(); ++i) last = std::max(last, start[i] + c.tasks[i].length);
  for (const RandomWindow& w : c.windows) last = std::max(last, w.end);
  // Starts are at least 0, so time -1 shows the level before any task. One time past the end shows
  // what the steps leave behind.
  for (std::int64_t time = -1; time <= last + 1; ++time) {
    std::int64_t level = 0;
    for (std::size_t i = 0; i < c.tasks.size(); ++i) {
      if (start[i] < 0) continue;
      std::int64_t s = start[i], e = s + c.tasks[i].length;
      for (const RandomAtom& a : c.tasks[i].atoms) {
        // A pulse of length 0 is on at no time, while a step stays on from its start or end
        // onwards.
        bool on = a.kind == ZovsDemandI::PulseAtom   ? (s <= time && time < e)
                  : a.kind == ZovsDemandI::StartAtom ? time >= s
                                                     : time >= e;
        if (on) level += a.positive ? a.height : -a.height;
      }
    }
    // Example: a pulse of +3 and a step at start of -1 on the same task give 2 while it runs and
    // -1 afterwards, so the placement is refused.
    if (level < 0 || level > c.capacity) return false;
    for (const RandomWindow& w : c.windows)
      if (w.start <= time && time < w.end && (level < w.lo || level > w.hi)) return false;
  }
  return true;
}

PlacementSupport enumerateCumul(const RandomCumul& c) {
  // For each task the result tells whether some accepted placement has it present or absent, and
  // the earliest and latest accepted start.
  return enumeratePlacements(c.tasks, [&](const std::vector<std::int64_t>& start) { return levelFits(c, start); });
}

TEST(CumulProperty, PropagationKeepsEveryFeasiblePlacement) {
  std::mt19937 rng(20261231);
  // These counters keep the test from passing without having checked anything, should the draws
  // stop producing failures or narrowed windows.
  int failures = 0, prunings = 0;
  for (int trial = 0; trial < 300; ++trial) {
    RandomCumul c = drawCumul(rng);
    // Enumerated once for both timetables, because the set of valid placements does not depend on
    // how the propagation works.
    PlacementSupport support = enumerateCumul(c);
    for (int algorithm : {1, 2}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " timetable " + std::to_string(algorithm));
      // Each timetable gets a fresh fixture; otherwise the second run would begin with windows
      // already narrowed by the first.
      SchedFixture fx;
      fx.s->setTimetablingAlgorithm(algorithm);
      auto* r = fx.m.make<ZovsResourceI>(fx.s);
      r->addFlagsNow(ZovsResourceI::HasActiveDemand);
      auto* f = fx.m.make<ZovsCumulFunctionI>(r);
      std::vector<ZovsIntervalVarI*> xs;
      for (const RandomTask& t : c.tasks) {
        auto* x = fx.interval(t.sMin, t.sMax, t.length, t.length, t.sMin + t.length, t.sMax + t.length, !t.optional);
        for (const RandomAtom& a : t.atoms)
          ZovsDemandI::makeAtom(x, a.height, a.height + a.spread, a.kind)->setResource(r, a.positive);
        xs.push_back(x);
      }
      ZovsConstDemandI::makeGlobalRange(fx.s, 0, c.capacity)->setResource(r, true);
      for (const RandomWindow& w : c.windows)
        ZovsConstDemandI::makeAlwaysIn(fx.s, w.start, w.end, w.lo, w.hi)->setResource(r, true);
      f->activate(false);
      // The demands and level ranges have all been attached by now; closing the set comes after
      // them and before the start.
      r->closeContributionSet(false);
      bool failed = false;
      try {
        fx.start();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      // Only one direction is required: a failure demands that no placement exists, but an
      // infeasible problem that goes undetected is no error.
      if (failed) {
        ++failures;
        EXPECT_FALSE(support.feasible);

        continue;
      }
      for (std::size_t i = 0; i < xs.size(); ++i) {
        SCOPED_TRACE("task " + std::to_string(i));
        if (support.canBePresent[i]) {
          ASSERT_FALSE(xs[i]->isAbsent());
          // Propagation may be weaker than enumeration but not stronger. If the feasible starts
          // are 1 and 2, a window of [0, 2] passes and [2, 2] does not.
          EXPECT_LE(xs[i]->getStartMin(), support.lo[i]);
          EXPECT_GE(xs[i]->getStartMax(), support.hi[i]);
          if (xs[i]->getStartMin() > c.tasks[i].sMin || xs[i]->getStartMax() < c.tasks[i].sMax) ++prunings;
        }
        // Forcing presence would exclude a placement without this task.
        if (support.canBeAbsent[i]) {
          EXPECT_FALSE(xs[i]->isPresent());
        }
      }
    }
  }
  // The draw reaches both outcomes.
  EXPECT_GT(failures, 0);
  EXPECT_GT(prunings, 0);
}

// The same with some heights ranged over two values: the propagated height ranges keep every height
// that a feasible placement uses, and the start windows every feasible start.
TEST(CumulProperty, RangedHeightsKeepEveryFeasibleHeight) {
  std::mt19937 rng(20261230);
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  int narrowed = 0;
  for (int trial = 0; trial < 150; ++trial) {
    RandomCumul c = drawCumul(rng);
    struct Ranged {
      std::size_t task, atom;
    };
    // At most four atoms are ranged, which limits the choices below to 16, each needing an
    // enumeration of its own.
    std::vector<Ranged> ranged;
    for (std::size_t i = 0; i < c.tasks.size(); ++i)
      for (std::size_t k = 0; k < c.tasks[i].atoms.size(); ++k)
        if (ranged.size() < 4 && pick(0, 2) == 0) {
          c.tasks[i].atoms[k].spread = 1;
          ranged.push_back({i, k});
        }
    // Every choice of the ranged heights, each enumerated with its heights fixed.
    PlacementSupport all;
    // The reversed extremes mark an atom whose height no feasible placement has used; lowest >
    // highest tests for that below.
    std::vector<std::int64_t> lowest(ranged.size(), INT64_MAX), highest(ranged.size(), INT64_MIN);
    for (std::uint32_t choice = 0; choice < (1u << ranged.size()); ++choice) {
      RandomCumul fixed = c;
      for (std::size_t j = 0; j < ranged.size(); ++j) {
        RandomAtom& a = fixed.tasks[ranged[j].task].atoms[ranged[j].atom];
        // Bit j of choice raises ranged atom j by one: choice 5, binary 101, raises atoms 0 and 2.
        a.height += (choice >> j) & 1;
        a.spread = 0;
      }
      PlacementSupport s = enumerateCumul(fixed);
      if (!s.feasible) continue;
      // The first feasible choice is copied whole, so the per-task entries exist before the merge
      // below indexes them. Merging it with itself changes nothing.
      if (!all.feasible) all = s;
      all.feasible = true;
      for (std::size_t i = 0; i < c.tasks.size(); ++i) {
        all.canBePresent[i] = all.canBePresent[i] || s.canBePresent[i];
        all.canBeAbsent[i] = all.canBeAbsent[i] || s.canBeAbsent[i];
        all.lo[i] = std::min(all.lo[i], s.lo[i]);
        all.hi[i] = std::max(all.hi[i], s.hi[i]);
      }
      // A height counts only if its task can be present under this choice, as an absent task adds
      // nothing whatever its height is.
      for (std::size_t j = 0; j < ranged.size(); ++j)
        if (s.canBePresent[ranged[j].task]) {
          std::int64_t h = fixed.tasks[ranged[j].task].atoms[ranged[j].atom].height;
          lowest[j] = std::min(lowest[j], h);
          highest[j] = std::max(highest[j], h);
        }
    }
    for (int algorithm : {1, 2}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " timetable " + std::to_string(algorithm));
      SchedFixture fx;
      fx.s->setTimetablingAlgorithm(algorithm);
      auto* r = fx.m.make<ZovsResourceI>(fx.s);
      r->addFlagsNow(ZovsResourceI::HasActiveDemand);
      auto* f = fx.m.make<ZovsCumulFunctionI>(r);
      std::vector<ZovsIntervalVarI*> xs;
      // Laid out like the tasks and their atoms, so a Ranged pair finds its demand directly.
      std::vector<std::vector<ZovsDemandI*>> demands;
      for (const RandomTask& t : c.tasks) {
        auto* x = fx.interval(t.sMin, t.sMax, t.length, t.length, t.sMin + t.length, t.sMax + t.length, !t.optional);
        demands.emplace_back();
        for (const RandomAtom& a : t.atoms) {
          ZovsDemandI* d = ZovsDemandI::makeAtom(x, a.height, a.height + a.spread, a.kind);
          d->setResource(r, a.positive);
          demands.back().push_back(d);
        }
        xs.push_back(x);
      }
      ZovsConstDemandI::makeGlobalRange(fx.s, 0, c.capacity)->setResource(r, true);
      for (const RandomWindow& w : c.windows)
        ZovsConstDemandI::makeAlwaysIn(fx.s, w.start, w.end, w.lo, w.hi)->setResource(r, true);
      f->activate(false);
      r->closeContributionSet(false);
      bool failed = false;
      try {
        fx.start();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      if (failed) {
        EXPECT_FALSE(all.feasible);
        continue;
      }
      // Without a feasible placement the propagation may still leave windows open.
      if (!all.feasible) continue;
      for (std::size_t i = 0; i < xs.size(); ++i)
        if (all.canBePresent[i]) {
          ASSERT_FALSE(xs[i]->isAbsent()) << "task " << i;
          EXPECT_LE(xs[i]->getStartMin(), all.lo[i]) << "task " << i;
          EXPECT_GE(xs[i]->getStartMax(), all.hi[i]) << "task " << i;
        }
      for (std::size_t j = 0; j < ranged.size(); ++j) {
        ZovsDemandI* d = demands[ranged[j].task][ranged[j].atom];
        // Skips atoms that no feasible placement uses, and demands that became null, whose height
        // range is not compared.
        if (lowest[j] > highest[j] || d->isNull()) continue;
        EXPECT_LE(d->getValueMin(), lowest[j]) << "ranged atom " << j;
        EXPECT_GE(d->getValueMax(), highest[j]) << "ranged atom " << j;
        // A ranged atom begins with two possible heights, so equal bounds mean that propagation
        // removed one of them.
        if (d->getValueMin() == d->getValueMax()) ++narrowed;
      }
    }
  }
  EXPECT_GT(narrowed, 0);
}

}  // namespace

// Propagated windows of random temporal networks against enumeration of all placements.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sched_support.h"

namespace {

// Random networks of intervals joined by delay arcs are solved by enumeration and by propagation,
// and the results compared. Enumerator::run fixes one interval per recursion level, holds() tests
// the arcs on the complete choice and record() widens the hull of the present intervals. The test
// then builds the same network in a fresh fixture for each of two inference levels. The window of
// an interval present in some solution must contain its hull, and without optional intervals the
// start and end bounds must equal it.
struct Spec {
  std::int64_t sMin, sMax, lMin, lMax, eMin, eMax;
  bool optional;
};
// kind is a bit mask: 1 measures from the start of from instead of its end, 4 measures to the
// start of to, and 2 demands equality instead of a minimum. Kind 1 with delay 2 means that to ends
// at least 2 after from starts.
struct Arc {
  int from, to, kind;
  std::int64_t delay;
};

// Every placement (start, length) of every interval within the small horizon, with its presence.
struct Enumerator {
  const std::vector<Spec>& specs;
  const std::vector<Arc>& arcs;
  std::vector<std::int64_t> start, length;
  std::vector<int> present;
  std::vector<Window> hull;
  std::vector<bool> seen;
  std::vector<bool> seenPresent;
  bool any = false;

  Enumerator(const std::vector<Spec>& s, const std::vector<Arc>& a)
      : specs(s),
        arcs(a),
        start(s.size()),
        length(s.size()),
        present(s.size()),
        hull(s.size()),
        seen(s.size()),
        seenPresent(s.size()) {}

  std::int64_t point(int i, bool fromStart) const { return fromStart ? start[i] : start[i] + length[i]; }
  bool holds() const {
    for (const Arc& a : arcs) {
      // An arc binds only when both of its intervals are present.
      if (!present[a.from] || !present[a.to]) continue;
      std::int64_t u = point(a.from, a.kind & 1), v = point(a.to, a.kind & 4);
      if (v < u + a.delay) return false;
      if ((a.kind & 2) && v != u + a.delay) return false;
    }
    return true;
  }
  void record() {
    any = true;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      if (present[i]) seenPresent[i] = true;
      if (!present[i]) continue;
      Window w{start[i], start[i], start[i] + length[i], start[i] + length[i], length[i], length[i]};
      if (!seen[i]) {
        hull[i] = w;
        seen[i] = true;
      } else {
        Window& h = hull[i];
        h.sMin = std::min(h.sMin, w.sMin);
        h.sMax = std::max(h.sMax, w.sMax);
        h.eMin = std::min(h.eMin, w.eMin);
        h.eMax = std::max(h.eMax, w.eMax);
        h.lMin = std::min(h.lMin, w.lMin);
        h.lMax = std::max(h.lMax, w.lMax);
      }
    }
  }
  // Intervals before i are already chosen. An absent interval keeps stale start and length values,
  // which do no harm because holds() and record() look at present first.
  void run(std::size_t i) {
    if (i == specs.size()) {
      if (holds()) record();
      return;
    }
    const Spec& s = specs[i];
    for (int p = s.optional ? 0 : 1; p <= 1; ++p) {
      present[i] = p;
      if (!p) {
        run(i + 1);
        continue;
      }
      for (std::int64_t st = s.sMin; st <= s.sMax; ++st)
        for (std::int64_t l = s.lMin; l <= s.lMax; ++l) {
          if (st + l < s.eMin || st + l > s.eMax) continue;
          start[i] = st;
          length[i] = l;
          run(i + 1);
        }
    }
  }
};

TEST(SchedBruteForce, PropagatedWindowsAreTheHullOfThePlacements) {
  // The fixed seed replays the same networks on each run, so a reported trial number identifies
  // its case.
  std::mt19937 rng(20260101);
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
  int checkedExact = 0;
  for (int trial = 0; trial < 300; ++trial) {
    int n = 2 + static_cast<int>(draw(4));  // up to 5 intervals keep the enumeration small
    if (trial % 10 == 0) n = 6 + static_cast<int>(draw(3));
    bool withOptional = trial % 3 == 0;
    std::vector<Spec> specs;
    for (int i = 0; i < n; ++i) {
      Spec s;
      s.sMin = draw(4);
      s.sMax = s.sMin + draw(5);
      s.lMin = draw(3);
      s.lMax = s.lMin + draw(3);
      s.eMin = draw(6);
      s.eMax = s.eMin + 3 + draw(8);
      s.optional = withOptional && draw(2) == 0;
      specs.push_back(s);
    }
    // Tiny domains for the largest networks, so that the enumeration stays quick.
    if (n > 5)
      for (Spec& s : specs) {
        // At most two starts and two lengths leave four placements, five with absence, so eight
        // intervals give at most 5^8 = 390625 combinations.
        s.sMax = s.sMin + draw(2);
        s.lMax = s.lMin + draw(2);
      }
    std::vector<Arc> arcs;
    int m = static_cast<int>(draw(n + 2));
    for (int k = 0; k < m; ++k) {
      int a = static_cast<int>(draw(n)), b = static_cast<int>(draw(n));
      if (a == b) continue;
      int kind = static_cast<int>(draw(8));
      if ((kind & 2) && draw(3) != 0) kind &= ~2;  // equalities sparingly
      arcs.push_back({a, b, kind, draw(5) - 1});
    }
    Enumerator e(specs, arcs);
    e.run(0);
    // Propagation narrows the intervals, so each level needs its own fixture; the enumeration is
    // shared.
    for (int mode = 0; mode < 2; ++mode) {
      SchedFixture f;
      f.s->setInferenceLevels(mode == 0 ? ZovsSchedulerI::Basic : ZovsSchedulerI::Medium, ZovsSchedulerI::Basic);
      std::vector<ZovsIntervalVarI*> x;
      for (const Spec& s : specs)
        x.push_back(f.m.make<ZovsIntervalVarI>(f.s, s.sMin, s.sMax, 0, ZovsHorizon, s.lMin, s.lMax, s.eMin, s.eMax,
                                               !s.optional, true));
      for (const Arc& a : arcs) x[a.from]->addPrecedence(a.kind, x[a.to], a.delay);
      bool failed = false;
      try {
        f.start();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      if (!e.any) {
        // No placement: the propagation may fail or leave a window that cannot be fixed; it never
        // fails when a placement exists.
        continue;
      }
      ASSERT_FALSE(failed) << "trial " << trial;
      for (int i = 0; i < n; ++i) {
        // Without a present placement hull[i] was never filled, and there is nothing to compare.
        if (!e.seenPresent[i]) continue;
        // Sound: the propagated window contains every feasible placement.
        Window w = windowOf(x[i]);
        const Window& h = e.hull[i];
        ASSERT_FALSE(x[i]->isAbsent()) << "trial " << trial << " interval " << i;
        EXPECT_LE(w.sMin, h.sMin) << trial;
        EXPECT_GE(w.sMax, h.sMax) << trial;
        EXPECT_LE(w.eMin, h.eMin) << trial;
        EXPECT_GE(w.eMax, h.eMax) << trial;
        EXPECT_LE(w.lMin, h.lMin) << trial;
        EXPECT_GE(w.lMax, h.lMax) << trial;
      }
      // Length bounds are left out here; they are only required to contain the hull.
      if (!withOptional) {
        // Without optional intervals the time bounds are exactly the hull (bounds propagation of
        // difference constraints is complete for the extremes of start and end).
        for (int i = 0; i < n; ++i) {
          Window w = windowOf(x[i]);
          const Window& h = e.hull[i];
          EXPECT_EQ(w.sMin, h.sMin) << "trial " << trial << " interval " << i;
          EXPECT_EQ(w.sMax, h.sMax) << "trial " << trial << " interval " << i;
          EXPECT_EQ(w.eMin, h.eMin) << "trial " << trial << " interval " << i;
          EXPECT_EQ(w.eMax, h.eMax) << "trial " << trial << " interval " << i;
        }
        ++checkedExact;
      }
    }
  }
  // 200 of the 300 trials have no optional interval and each can count once per level, so 400 is
  // the ceiling. The threshold catches a run where too few networks had a placement for the
  // comparison to mean anything.
  EXPECT_GT(checkedExact, 100);
}

}  // namespace

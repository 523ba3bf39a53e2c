// The analysis of a resource's demands when they close and the algorithms it then requests,
// against hand computations and a brute-force evaluation of the level profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/resource.h"

namespace {

// The parameters the tests give the analysis; the query is withdrawn when the scope ends.
ZovsResourceI::AnalysisParameters gAnalysisTestParameters;

// The query is static state of the resource class and the destructor clears it instead of putting
// an earlier one back, so two scopes must not be nested: the inner one would end the outer one's
// parameters too.
struct AnalysisParameterScope {
  explicit AnalysisParameterScope(const ZovsResourceI::AnalysisParameters& p) {
    // The parameters are copied to the global first because the lambda captures nothing and reads
    // them from there whenever the resource asks.
    gAnalysisTestParameters = p;
    ZovsResourceI::setAnalysisParameterQuery([](const ZovsResourceI*) { return gAnalysisTestParameters; });
  }
  ~AnalysisParameterScope() { ZovsResourceI::setAnalysisParameterQuery(nullptr); }
  // A copy would withdraw the query in its own destructor while the original scope is still in
  // use.
  AnalysisParameterScope(const AnalysisParameterScope&) = delete;
  AnalysisParameterScope& operator=(const AnalysisParameterScope&) = delete;
};

// Holds one resource on the schedule of the base fixture. The helpers add demands to it, and go()
// must come after them because it closes the contribution set.
struct AnalysisFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  // With the default arguments the interval starts in [0, 10], lasts 2 and ends in [2, 12]. The
  // height is fixed, since h is given as both its minimum and its maximum; added = false subtracts
  // it.
  ZovsDemandI* pulse(std::int64_t h, bool added = true, std::int64_t a = 0, std::int64_t b = 10) {
    auto* x = interval(a, b, 2, 2, a + 2, b + 2);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, h, h, ZovsDemandI::PulseAtom);
    d->setResource(r, added);
    return d;
  }
  // Uses the same interval as a default pulse, but the height applies from the start onwards and
  // does not drop back at the end.
  ZovsDemandI* step(std::int64_t h) {
    auto* x = interval(0, 10, 2, 2, 2, 12);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, h, h, ZovsDemandI::StartAtom);
    d->setResource(r, true);
    return d;
  }
  void fixed(std::int64_t start, std::int64_t end, std::int64_t h, bool added = true) {
    ZovsConstDemandI::makeAtom(s, start, end, h)->setResource(r, added);
  }
  // Limits the level to lo..hi between start and end. Windows may overlap, and the tightest upper
  // limit then applies, as the brute-force reference below assumes.
  void levels(std::int64_t start, std::int64_t end, std::int64_t lo, std::int64_t hi) {
    ZovsConstDemandI::makeAlwaysIn(s, start, end, lo, hi)->setResource(r, true);
  }
  // Closes the contributions and runs the first propagation, with the analysis on.
  void go(int level = -2) {
    // The analysis is switched on and the level set before the closing, so both are in place when
    // start() runs the first propagation.
    r->enableAnalysis();
    // The default -2 means that the resource keeps its own inference level; -1 cannot play that
    // part because it is a level under test.
    if (level > -2) r->setInferenceLevel(level);
    r->closeContributionSet(false);
    start();
  }
  bool has(std::uint64_t flag) const { return (r->getFlags() & flag) != 0; }
};

TEST(ResourceAnalysis, FlagsAndCapacity) {
  struct Case {
    const char* name;
    std::function<void(AnalysisFixture&)> build;
    bool allAdded, allSubtracted, unary;
    std::int64_t capacity;
  };
  const Case cases[] = {
      // No variable contribution: the highest level allowed minus the fixed contributions.
      {"no variable contribution, fixed over the horizon",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 10);
         // The fixed 3 covers the same span as the limit 10, so no moment has more room than 10 -
         // 3 = 7.
         f.fixed(ZovsTimeMin, ZovsTimeMax, 3);
       },
       true, false, false, 7},
      {"no variable contribution, fixed over a part",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 10);
         // The 3 applies during [0, 5) alone. The capacity is the highest room, and outside that
         // window it is still 10.
         f.fixed(0, 5, 3);
       },
       true, false, false, 10},
      {"pulses 3 and 4 under 6",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
         // Two pulses of 3 and 4 would reach 7, above 6, so they can never overlap: this makes the
         // resource unary. The next case reaches exactly 6, which fits, and is not unary.
         f.pulse(3);
         f.pulse(4);
       },
       true, false, true, 6},
      {"pulses 3 and 3 under 6",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
         f.pulse(3);
         f.pulse(3);
       },
       true, false, false, 6},
      {"a step among pulses",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
         // 4 and 4 would also exceed 6, but a step is not a pulse that ends, so the unary flag
         // stays off.
         f.pulse(4);
         f.step(4);
       },
       true, false, false, 6},
      {"pulses 3 and 4 under 6 less a fixed 1 over the horizon",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
         f.fixed(ZovsTimeMin, ZovsTimeMax, 1);
         // The fixed 1 leaves 6 - 1 = 5, and 3 + 4 = 7 exceeds it.
         f.pulse(3);
         f.pulse(4);
       },
       true, false, true, 5},
      // Both signs: the fixed contributions stay out of the capacity.
      {"both signs",
       [](AnalysisFixture& f) {
         f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
         f.fixed(ZovsTimeMin, ZovsTimeMax, 2);
         f.pulse(3);
         f.pulse(1, false);
       },
       false, false, false, 6},
      {"subtracted only: the room below the lowest level",
       [](AnalysisFixture& f) {
         // With a lowest level of -8 and nothing added, the subtracted demands can take the level
         // down by 8, which is the capacity expected.
         f.r->setLevelMinNow(-8);
         f.pulse(3, false);
         f.pulse(2, false);
       },
       false, true, false, 8},
  };
  for (const Case& c : cases) {
    // A new fixture for every case, because closing the contribution set cannot be taken back for
    // the next one.
    AnalysisFixture f;
    c.build(f);
    f.go();
    EXPECT_TRUE(f.has(ZovsResourceI::Analysed)) << c.name;
    EXPECT_EQ(f.has(ZovsResourceI::AllAdded), c.allAdded) << c.name;
    EXPECT_EQ(f.has(ZovsResourceI::AllSubtracted), c.allSubtracted) << c.name;
    EXPECT_EQ(f.has(ZovsResourceI::Unary), c.unary) << c.name;
    EXPECT_EQ(f.r->getCapacity(), c.capacity) << c.name;
  }
}

TEST(ResourceAnalysis, TheCapacityIsTheHighestRoomOverTheWindow) {
  // Level windows and fixed contributions at random; the reference evaluates the room at every
  // breakpoint of the window of the pulses.
  std::mt19937 rng(122);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 40; ++round) {
    AnalysisFixture f;
    struct Item {
      std::int64_t start, end, h;
    };
    std::vector<Item> lv, fx;
    std::int64_t base = pick(5, 30);
    f.levels(ZovsTimeMin, ZovsTimeMax, 0, base);
    for (int k = pick(0, 3); k > 0; --k) {
      std::int64_t a = pick(-10, 30);
      // Starts from -10 to 30 let a window fall before, across or after the window of the pulses,
      // so some items must have no effect on the capacity.
      Item it{a, a + pick(1, 15), pick(3, 40)};
      lv.push_back(it);
      f.levels(it.start, it.end, 0, it.h);
    }
    for (int k = pick(0, 3); k > 0; --k) {
      std::int64_t a = pick(-10, 30);
      Item it{a, a + pick(1, 15), pick(1, 4)};
      fx.push_back(it);
      f.fixed(it.start, it.end, it.h);
    }
    std::int64_t s0 = pick(0, 10);
    std::int64_t s1 = s0 + pick(0, 10);
    f.pulse(1, true, s0, s1);
    // The second pulse starts no earlier than s0 and no later than s1, so it never widens the
    // window that the first one gives.
    f.pulse(1, true, pick(s0, s1), s1);
    f.go();
    // The window of the pulses: [smallest start minimum, largest end maximum).
    std::int64_t w0 = s0;
    // Both pulses last 2, hence the latest end is s1 + 2. With s0 = 3 and s1 = 7 the window is [3,
    // 9).
    std::int64_t w1 = s1 + 2;
    // The room is constant between breakpoints, so its value at w0 and at each start or end inside
    // the window covers every level it takes there.
    std::vector<std::int64_t> points{w0};
    for (const auto& v : {lv, fx})
      for (const Item& it : v)
        for (std::int64_t t : {it.start, it.end})
          if (t >= w0 && t < w1) points.push_back(t);
    std::int64_t best = ZovsTimeMin;
    for (std::int64_t t : points) {
      // Limits combine by their minimum and fixed heights add up: a base of 20, a limit of 12 and
      // fixed heights of 3 and 1 leave 12 - 4 = 8.
      std::int64_t level = base;
      for (const Item& it : lv)
        if (it.start <= t && t < it.end) level = std::min(level, it.h);
      for (const Item& it : fx)
        if (it.start <= t && t < it.end) level -= it.h;
      best = std::max(best, level);
    }
    EXPECT_EQ(f.r->getCapacity(), best) << "round " << round;
    EXPECT_TRUE(f.has(ZovsResourceI::AllAdded)) << "round " << round;
  }
}

TEST(ResourceAnalysis, TheCloseTimeChoiceFollowsTheInferenceLevel) {
  struct Case {
    const char* name;
    int level;
    bool useDisjunctive;
    bool unary;
    std::uint64_t expected;
  };
  // Bits expected together in the unary case at level 3, on top of those in Graph.
  constexpr std::uint64_t Tight = 0x800 | 0x8000 | 0x20000 | 0x2000 | 0x40000;
  constexpr std::uint64_t Graph = 0x4 | 0x10 | 0x20;
  const Case cases[] = {
      {"level 1: the timetable only", 1, false, false, 0x2},
      {"level 0: the timetable only", 0, false, false, 0x2},
      {"level 2, not unary, bounded, disjunctive configuration: edge finding 0x800", 2, true, false, 0x800},
      {"level 2, incremental disjunctive", 2, false, false, 0x200},
      {"level 2, unary, disjunctive configuration", 2, true, true, Graph | 0x40},
      {"level 3, unary and tight", 3, false, true, Graph | Tight},
      // Bounded and advanced without transitions: no disjunctive, the timetable edge finding.
      {"level 3, not unary", 3, false, false, 0x2000 | 0x4000000 | 0x10000000},
      {"level 3, not unary, TTEF off", 3, false, false, 0x2000 | 0x800 | 0x400000 | 0x10000000},
      {"level -1: nothing", -1, false, false, 0},
  };
  for (const Case& c : cases) {
    ZovsResourceI::AnalysisParameters p;
    p.useDisjunctive = c.useDisjunctive;
    // The switch is read from the case's name, so the words "TTEF off" are input to the test and
    // must survive any renaming.
    p.ttef = std::string(c.name).find("TTEF off") != std::string::npos ? 0 : 1;
    // Declared before the fixture, so the query is in place when the demands close and outlives
    // the resource that uses it.
    AnalysisParameterScope scope(p);
    AnalysisFixture f;
    f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
    f.pulse(3);
    // Under the limit 6, heights 3 and 4 make the resource unary, while 3 and 3 do not.
    f.pulse(c.unary ? 4 : 3);
    f.go(c.level);
    EXPECT_EQ(f.has(ZovsResourceI::Unary), c.unary) << c.name;
    EXPECT_EQ(f.r->getAlgorithmsInUse(), c.expected) << c.name << " got 0x" << std::hex << f.r->getAlgorithmsInUse();
  }
}

TEST(ResourceAnalysis, TheLowerBoundChoiceStopsOnLargeResources) {
  struct Case {
    const char* name;
    double effort;
    int demands;
    bool requests;
  };
  const Case cases[] = {
      {"effort 0.5, 600 demands", 0.5, 600, false},
      {"effort 0.5, 400 demands", 0.5, 400, true},
      {"effort 1, 600 demands", 1.0, 600, true},
  };
  for (const Case& c : cases) {
    ZovsResourceI::AnalysisParameters p;
    p.lowerBoundEffort = c.effort;
    AnalysisParameterScope scope(p);
    AnalysisFixture f;
    f.levels(ZovsTimeMin, ZovsTimeMax, 0, 1);
    // Side by side: the unary resource can take them all (the requested edge finders run).
    for (int i = 0; i < c.demands; ++i) f.pulse(1, true, 2 * i, 2 * i);
    f.go();
    // No algorithm may be in use yet, or the check after the lower-bound choice could pass on bits
    // requested at the closing.
    ASSERT_EQ(f.r->getAlgorithmsInUse(), 0u) << c.name;
    f.r->chooseLowerBoundAlgorithms();
    EXPECT_EQ(f.r->getAlgorithmsInUse() != 0, c.requests) << c.name;
  }
}

TEST(ResourceAnalysis, TheSearchChoiceKeepsThePreviousAlgorithms) {
  AnalysisFixture f;
  f.levels(ZovsTimeMin, ZovsTimeMax, 0, 6);
  f.pulse(3);
  f.pulse(4);
  // Level 1 gives the timetable bit 0x2, and the unary pair 3 + 4 > 6 adds the three graph bits.
  f.go(1);
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x2u | 0x4 | 0x10 | 0x20);
  f.r->chooseSearchAlgorithms();
  // The bits in use before the search choice are saved, while the new ones are added to them and
  // replace nothing.
  EXPECT_EQ(f.r->getSavedAlgorithms(), 0x2u | 0x4 | 0x10 | 0x20);
  // Unary and tight: the edge-finding sequence without 0x40000.
  EXPECT_EQ(f.r->getAlgorithmsInUse(), 0x2u | 0x4 | 0x10 | 0x20 | 0x800 | 0x8000 | 0x20000 | 0x2000);
}

TEST(ResourceAnalysis, RecomputedLevelBoundsFollowTheCurrentWindow) {
  AnalysisFixture f;
  f.levels(ZovsTimeMin, ZovsTimeMax, 0, 9);
  f.levels(20, 40, 0, 4);
  f.fixed(0, 30, 2);
  ZovsDemandI* d = f.pulse(1, true, 0, 30);
  f.go();
  // The window [0, 32) meets the level 9 before 20: room 9 - 2.
  EXPECT_EQ(f.r->getCapacity(), 7);
  // Raising the start minimum to 25 leaves the part before 20, where 9 was allowed, outside the
  // window.
  d->getInterval()->setStartMin(25, 4, 0);
  f.propagate();
  // Now [25, 32): level 4 less 2 until 30, 4 after.
  f.r->recomputeLevelBounds();
  // The limit 4 holds on [20, 40), which contains all of [25, 32), so the base limit 9 no longer
  // counts.
  EXPECT_EQ(f.r->getLevelMax(), 4);
  EXPECT_EQ(f.r->getCapacity(), 4);
}

TEST(ResourceAnalysis, AStateChoiceAsksForTheDisjunctiveAtLevelsTwoAndThree) {
  for (int level : {1, 2, 3, 4}) {
    AnalysisFixture f;
    // The resource has no demands and requests nothing by itself, so the bits read below come from
    // the state choice.
    f.go();
    f.r->chooseStateAlgorithms(level);
    EXPECT_EQ(f.r->getAlgorithmsInUse(), level == 2 || level == 3 ? 0x200u : 0u) << level;
  }
}

}  // namespace

// The work modes of the edge finders' task table: the conversions between time and the work
// coordinate of a calendar with breaks, the choice of the mode from the members' calendars, worked
// cases where reasoning on work finds more than reasoning on time, and every unary algorithm in
// work mode against the enumeration of every placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ef_support.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/precgraph.h"

namespace work_modes_test {

constexpr std::uint64_t kWmEfN2 = 1u << 10, kWmEfNLogN = 1u << 11, kWmDpN2 = 1u << 14, kWmDpNLogN = 1u << 15,
                        kWmNfN2 = 1u << 16, kWmNfNLogN = 1u << 17, kWmOcN2 = 1u << 20, kWmOcNLogN = 1u << 21;

// A unary resource whose intervals work outside the breaks of one intensity (full outside, 0
// inside them) and have a fixed size.
struct WorkModeBed {
  explicit WorkModeBed(std::int64_t capacity = 1) : f(capacity) {}
  EfFixture f;
  ZovArrayAllocatorCPP heap;
  std::vector<std::unique_ptr<ZovsStepFunctionI>> functions;

  // Intensity 100 from the start of time, 0 on each break [a, b), granularity 100.
  ZovsStepFunctionI* breaks(const std::vector<std::pair<std::int64_t, std::int64_t>>& list) {
    std::vector<std::int64_t> xs{-kEfMax}, vs{100};
    for (auto [a, b] : list) {
      xs.push_back(a);
      vs.push_back(0);
      xs.push_back(b);
      vs.push_back(100);
    }
    functions.push_back(
        std::make_unique<ZovsStepFunctionI>(&heap, static_cast<std::int64_t>(xs.size()), xs.data(), vs.data()));
    return functions.back().get();
  }
  // Start in [a, b], end at most d, size p.
  ZovsIntervalVarI* interval(std::int64_t a, std::int64_t b, std::int64_t d, std::int64_t p, bool optional,
                             ZovsStepFunctionI* intensity) {
    return f.m.make<ZovsIntervalVarI>(f.s, a, b, p, p, 0, ZovsHorizon, a, d, !optional, true, intensity, 100);
  }
};

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(EfWorkModes, ConversionsOverBreaks) {
  WorkModeBed bed;
  ZovsIntervalVarI* x = bed.interval(0, 40, 60, 3, false, bed.breaks({{10, 20}, {30, 35}}));
  const ZovsIntensityProjection* p = x->getIntensityProjection();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->functionB, nullptr);
  const ZovsIntervalArrayI* fa = p->functionA;
  ASSERT_EQ(fa->getCount(), 2);
  // The work coordinate is the time minus the break time before it: W(t) = t before 10, 10 on
  // [10, 20], t - 10 on [20, 30], 20 on [30, 35], t - 15 after.
  struct Row {
    std::int64_t t, atOrBefore, endingAfter;
  };
  const Row rows[] = {{5, 5, 5},    {10, 10, 10}, {15, 10, 10}, {20, 10, 10}, {25, 15, 15},
                      {30, 20, 20}, {33, 20, 20}, {35, 20, 20}, {40, 25, 25}, {-100, -100, -100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_EQ(ZovsEFTaskTableI::workAtOrBefore(fa, r.t), r.atOrBefore);
    EXPECT_EQ(ZovsEFTaskTableI::workEndingAfter(fa, r.t), r.endingAfter);
  }
  // The cursors: the last break starting at or before t, the first one ending after it.
  EXPECT_EQ(ZovsEFTaskTableI::segmentAtOrBefore(fa, 9), -1);
  EXPECT_EQ(ZovsEFTaskTableI::segmentAtOrBefore(fa, 10), 0);
  EXPECT_EQ(ZovsEFTaskTableI::segmentAtOrBefore(fa, 34), 1);
  EXPECT_EQ(ZovsEFTaskTableI::segmentEndingAfter(fa, 19), 0);
  EXPECT_EQ(ZovsEFTaskTableI::segmentEndingAfter(fa, 20), 1);
  EXPECT_EQ(ZovsEFTaskTableI::segmentEndingAfter(fa, 35), -1);
  // Back to time: the earliest time that has done w, the latest time that has done no more, from
  // every cursor at or before the answer (forward) or at or after it (backward).
  struct Back {
    std::int64_t w, earliest, latest;
  };
  const Back backs[] = {{5, 5, 5}, {10, 10, 20}, {12, 22, 22}, {20, 30, 35}, {21, 36, 36}, {25, 40, 40}};
  for (const Back& b : backs) {
    SCOPED_TRACE(b.w);
    for (std::int64_t cursor : {-1, 0}) {
      std::int64_t walked = 0;
      EXPECT_EQ(ZovsEFTaskTableI::fromWork(fa, b.w, cursor, true, &walked), b.earliest);
      EXPECT_LE(walked, 1);
    }
    for (std::int64_t cursor : {-1, 1})
      EXPECT_EQ(ZovsEFTaskTableI::fromWork(fa, b.w, cursor, false, nullptr), b.latest);
  }
  // Past the largest value the answer saturates.
  EXPECT_EQ(ZovsEFTaskTableI::fromWork(fa, INT64_MAX - 3, -1, true, nullptr), INT64_MAX);
}

// An interval without a calendar, or with an intensity that is not all-or-nothing, has no work
// coordinate.
TEST(EfWorkModes, OnlyBreakCalendarsProject) {
  WorkModeBed bed;
  ZovsIntervalVarI* plain = bed.f.interval(0, 10, 2, 2, 2, 12);
  EXPECT_EQ(plain->getIntensityProjection(), nullptr);
  std::vector<std::int64_t> xs{-kEfMax, 10}, vs{100, 50};
  bed.functions.push_back(std::make_unique<ZovsStepFunctionI>(&bed.heap, 2, xs.data(), vs.data()));
  ZovsIntervalVarI* half = bed.interval(0, 10, 40, 2, false, bed.functions.back().get());
  EXPECT_EQ(half->getIntensityProjection(), nullptr);
  ZovsIntervalVarI* withBreaks = bed.interval(0, 10, 40, 2, false, bed.breaks({{5, 8}}));
  EXPECT_NE(withBreaks->getIntensityProjection(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The choice of the mode

TEST(EfWorkModes, ModeFollowsTheMembersCalendars) {
  struct Case {
    const char* name;
    int intensities[3];  // per task: 0 none, 1 the shared breaks, 2 other breaks
    bool modeA;
  };
  const Case cases[] = {{"every member shares one calendar", {1, 1, 1}, true},
                        {"a member without calendar", {1, 0, 1}, false},
                        {"a member with another calendar", {1, 1, 2}, false},
                        {"no calendar at all", {0, 0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkModeBed bed;
    ZovsStepFunctionI* shared = bed.breaks({{10, 20}});
    ZovsStepFunctionI* other = bed.breaks({{10, 20}});
    for (int k = 0; k < 3; ++k) {
      ZovsStepFunctionI* fn = c.intensities[k] == 1 ? shared : c.intensities[k] == 2 ? other : nullptr;
      ZovsIntervalVarI* x = fn ? bed.interval(0, 40, 60, 3, false, fn) : bed.f.interval(0, 40, 3, 3, 3, 60);
      bed.f.add(x, ZovsDemandI::PulseAtom);
    }
    bed.f.go(kWmEfNLogN);
    ZovsEFTaskTableI* t = bed.f.table();
    EXPECT_EQ((t->getMode() & ZovsEFTaskTableI::ModeWorkA) != 0, c.modeA);
    EXPECT_EQ(t->getMode() & ZovsEFTaskTableI::ModeWorkB, 0u);
    EXPECT_EQ(t->getSharedFunction() != nullptr, c.modeA);
    if (c.modeA) {
      // Windows in work, read forward: a start from 0 has done 0; the latest start 40 has done 30,
      // so the calendar ends the interval by 43, which has done 33; durations are sizes.
      t->prepare();
      for (std::int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bed.f.xs[static_cast<std::size_t>(i)]->getEndMax(), 43);
        EXPECT_EQ(t->est(i), 0);
        EXPECT_EQ(t->lct(i), 33);
        EXPECT_EQ(t->duration(i), 3);
      }
      t->releaseScratch();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Worked cases

struct WmExample {
  const char* name;
  std::uint64_t mask;
  // Start min, start max, end max, size per task; the breaks shared by all.
  std::vector<std::vector<std::int64_t>> tasks;
  std::vector<std::pair<std::int64_t, std::int64_t>> breakList;
  bool fails;
  // Expected start min and end max per task when it does not fail.
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
};

TEST(EfWorkModes, WorkedCases) {
  std::vector<WmExample> cases;
  for (std::uint64_t oc : {kWmOcN2, kWmOcNLogN})
    // 16 units of work cannot fit in [0, 25), of which 10 are a break; on time they would.
    cases.push_back(
        {"two sizes of 8 overload the working time", oc, {{0, 25, 25, 8}, {0, 25, 25, 8}}, {{5, 15}}, true, {}});
  for (std::uint64_t ef : {kWmEfN2, kWmEfNLogN})
    // A and B fill the work [0, 8) of [0, 14); X cannot come before or between them, so it starts
    // at 8, the start of the break (on time, 8 + 5 fits in [0, 14) and nothing moves).
    cases.push_back({"X after A and B, pushed to the break start",
                     ef,
                     {{0, 14, 14, 4}, {0, 14, 14, 4}, {0, 40, 40, 5}},
                     {{8, 12}},
                     false,
                     {{0, 14}, {0, 14}, {8, 40}}});
  for (std::uint64_t ef : {kWmEfN2, kWmEfNLogN})
    // The mirror: X must end before A and B, which fill the work of [26, 40) after its break.
    cases.push_back({"X before A and B, its end pulled to the break end",
                     ef,
                     {{26, 40, 40, 4}, {26, 40, 40, 4}, {0, 40, 40, 5}},
                     {{28, 32}},
                     false,
                     {{26, 40}, {26, 40}, {0, 32}}});
  for (std::uint64_t dp : {kWmDpN2, kWmDpNLogN})
    // In work, A lies in [0, 10) (its end 14 is the end of the break [10, 14)) and B cannot end
    // before A's latest start: B follows A and starts once A has done its 4 units. B's end 35 is
    // the calendar's: its latest start 30 has done 26.
    cases.push_back(
        {"B is detected after A", dp, {{0, 6, 14, 4}, {2, 30, 40, 5}}, {{10, 14}}, false, {{0, 14}, {4, 35}}});
  for (const WmExample& c : cases) {
    SCOPED_TRACE(c.name + std::string(" mask ") + std::to_string(c.mask));
    WorkModeBed bed;
    ZovsStepFunctionI* fn = bed.breaks(c.breakList);
    for (const auto& t : c.tasks) bed.f.add(bed.interval(t[0], t[1], t[2], t[3], false, fn), ZovsDemandI::PulseAtom);
    bool failed = bed.f.goFails(c.mask);
    ASSERT_EQ(failed, c.fails);
    if (failed) continue;
    EXPECT_NE(bed.f.table()->getMode() & ZovsEFTaskTableI::ModeWorkA, 0u);
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bed.f.xs[i]->getStartMin(), c.windows[i].first);
      EXPECT_EQ(bed.f.xs[i]->getEndMax(), c.windows[i].second);
    }
  }
}

// The exact-size request of a resource gives the table arrays of the demand count.
TEST(EfWorkModes, ExactSizesAllocateTheDemandCount) {
  for (bool exact : {false, true}) {
    EfFixture f;
    if (exact) f.r->setExactSizes();
    f.addAll({{0, 10, 2}, {0, 10, 2}, {0, 10, 2}});
    f.go(kWmEfNLogN);
    EXPECT_EQ(f.table()->getArrayCapacity(), exact ? 3 : 6);
  }
}

// An exempt node counts as ranked.
TEST(EfWorkModes, ExemptNodeCountsAsRanked) {
  ZovsPrecGraphNode n{};
  EXPECT_FALSE(n.isRanked());
  n.status = ZovsPrecGraphNode::Exempt;
  EXPECT_TRUE(n.isRanked());
  EXPECT_FALSE(n.isRankedFirst());
  EXPECT_FALSE(n.isRankedLast());
}

// ---------------------------------------------------------------------------------------------
// Against enumeration

struct WmTask {
  std::int64_t a, b, d, p;
  bool optional;
};

// Working time before t for the breaks (sorted, disjoint).
std::int64_t wmWork(const std::vector<std::pair<std::int64_t, std::int64_t>>& breaks, std::int64_t t) {
  std::int64_t w = t;
  for (auto [s, e] : breaks) w -= std::max<std::int64_t>(0, std::min(t, e) - s);
  return w;
}

struct WmReference {
  bool feasible = false;
  std::vector<bool> possible;
  std::vector<std::int64_t> minStart, maxEnd;
};

// Every placement [s, e) of each task: start in [a, b], end at most d, working time p; present
// tasks pairwise disjoint; an optional task may be left out.
WmReference wmEnumerate(const std::vector<WmTask>& tasks,
                        const std::vector<std::pair<std::int64_t, std::int64_t>>& br) {
  std::size_t n = tasks.size();
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> placements(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::int64_t s = tasks[i].a; s <= tasks[i].b; ++s)
      for (std::int64_t e = s; e <= tasks[i].d; ++e)
        if (wmWork(br, e) - wmWork(br, s) == tasks[i].p) placements[i].push_back({s, e});
  WmReference ref;
  ref.possible.assign(n, false);
  ref.minStart.assign(n, INT64_MAX);
  ref.maxEnd.assign(n, INT64_MIN);
  std::vector<std::pair<std::int64_t, std::int64_t>> chosen(n);
  std::vector<bool> in(n);
  auto dfs = [&](auto&& self, std::size_t i) -> void {
    if (i == n) {
      ref.feasible = true;
      for (std::size_t k = 0; k < n; ++k) {
        if (!in[k]) continue;
        ref.possible[k] = true;
        ref.minStart[k] = std::min(ref.minStart[k], chosen[k].first);
        ref.maxEnd[k] = std::max(ref.maxEnd[k], chosen[k].second);
      }
      return;
    }
    if (tasks[i].optional) {
      in[i] = false;
      self(self, i + 1);
    }
    in[i] = true;
    for (auto pl : placements[i]) {
      bool ok = true;
      for (std::size_t k = 0; k < i && ok; ++k)
        ok = !in[k] || chosen[k].second <= pl.first || pl.second <= chosen[k].first;
      if (!ok) continue;
      chosen[i] = pl;
      self(self, i + 1);
    }
  };
  dfs(dfs, 0);
  return ref;
}

using WmBreaks = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Two breaks and three or four tasks, a quarter of them optional.
void wmRandomInstance(std::mt19937_64& rng, WmBreaks& br, std::vector<WmTask>& tasks) {
  br.clear();
  tasks.clear();
  std::int64_t at = 2 + static_cast<std::int64_t>(rng() % 6);
  for (int k = 0; k < 2; ++k) {
    std::int64_t len = 1 + static_cast<std::int64_t>(rng() % 5);
    br.push_back({at, at + len});
    at += len + 2 + static_cast<std::int64_t>(rng() % 6);
  }
  std::size_t n = 3 + rng() % 2;
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t a = static_cast<std::int64_t>(rng() % 12);
    std::int64_t p = 1 + static_cast<std::int64_t>(rng() % 5);
    std::int64_t b = a + static_cast<std::int64_t>(rng() % 10);
    std::int64_t d = b + p + static_cast<std::int64_t>(rng() % 12);
    tasks.push_back({a, b, d, p, rng() % 4 == 0});
  }
}

// The propagated state against the enumeration of the tasks as given: no placement is lost. Counts
// the tasks whose window was narrowed.
void wmExpectSound(const WorkModeBed& bed, const std::vector<WmTask>& tasks, const WmBreaks& br, bool failed,
                   int& pruned) {
  WmReference ref = wmEnumerate(tasks, br);
  if (failed) {
    EXPECT_FALSE(ref.feasible);
    return;
  }
  if (!ref.feasible) {
    ++pruned;
    return;
  }
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(i);
    ZovsIntervalVarI* x = bed.f.xs[i];
    if (x->isAbsent()) {
      EXPECT_FALSE(ref.possible[i]);
      continue;
    }
    if (!ref.possible[i]) continue;
    EXPECT_LE(x->getStartMin(), ref.minStart[i]);
    EXPECT_GE(x->getEndMax(), ref.maxEnd[i]);
    if (x->getStartMin() > tasks[i].a || x->getEndMax() < tasks[i].d) ++pruned;
  }
}

const std::uint64_t kWmMasks[] = {kWmOcN2 | kWmDpN2 | kWmEfN2 | kWmNfN2,
                                  kWmOcNLogN | kWmDpNLogN | kWmEfNLogN | kWmNfNLogN,
                                  kWmDpNLogN,
                                  kWmEfNLogN,
                                  kWmNfNLogN,
                                  kWmNfN2};

// Builds the tasks on one calendar; false when a present task is inconsistent from the start.
bool wmBuild(WorkModeBed& bed, const std::vector<WmTask>& tasks, const WmBreaks& br) {
  ZovsStepFunctionI* fn = bed.breaks(br);
  bool built = true;
  for (const WmTask& t : tasks) {
    ZovsIntervalVarI* x = bed.interval(t.a, t.b, t.d, t.p, t.optional, fn);
    built = built && !(x->isAbsent() && !t.optional);
    bed.f.add(x, ZovsDemandI::PulseAtom);
  }
  return built;
}

TEST(EfWorkModes, SoundAgainstEnumeration) {
  std::mt19937_64 rng(1231);
  int pruned = 0;
  WmBreaks br;
  std::vector<WmTask> tasks;
  for (int round = 0; round < 24; ++round) {
    wmRandomInstance(rng, br, tasks);
    for (std::uint64_t mask : kWmMasks) {
      SCOPED_TRACE("round " + std::to_string(round) + " mask " + std::to_string(mask));
      WorkModeBed bed;
      if (!wmBuild(bed, tasks, br)) continue;
      bool failed = bed.f.goFails(mask);
      if (!failed) {
        EXPECT_NE(bed.f.table()->getMode() & ZovsEFTaskTableI::ModeWorkA, 0u);
      }
      wmExpectSound(bed, tasks, br, failed, pruned);
    }
  }
  // The instances are tight enough that the algorithms have something to do.
  EXPECT_GT(pruned, 0);
}

// Dives that fix the tasks one after the other at their earliest start, each at a new choice
// point, then backtrack: every level is sound for its decisions, and so is the root again (the
// mode and the shared function are restored with the rest).
TEST(EfWorkModes, SoundAlongDivesWithBacktracking) {
  std::mt19937_64 rng(77);
  int pruned = 0;
  WmBreaks br;
  std::vector<WmTask> tasks;
  for (int round = 0; round < 8; ++round) {
    wmRandomInstance(rng, br, tasks);
    for (std::uint64_t mask : {kWmMasks[0], kWmMasks[1]}) {
      SCOPED_TRACE("round " + std::to_string(round) + " mask " + std::to_string(mask));
      WorkModeBed bed;
      if (!wmBuild(bed, tasks, br) || bed.f.goFails(mask)) continue;
      for (int dive = 0; dive < 2; ++dive) {
        std::vector<WmTask> given = tasks;
        int depth = 0;
        for (std::size_t k = 0; k < tasks.size(); ++k) {
          std::size_t i = (k + static_cast<std::size_t>(dive)) % tasks.size();
          ZovsIntervalVarI* x = bed.f.xs[i];
          if (x->isAbsent()) continue;
          bed.f.m.pushState();
          ++depth;
          bool failed = false;
          try {
            std::int64_t t = x->getStartMin();
            given[i].a = given[i].b = t;
            given[i].optional = false;
            x->setPresence(true, 10, 1);
            x->setStartRange(t, t, 4, 1);
            bed.f.propagate();
          } catch (const ZovKSRFailException&) {
            failed = true;
          }
          wmExpectSound(bed, given, br, failed, pruned);
          if (failed) break;
        }
        for (; depth > 0; --depth) bed.f.m.popState();
        EXPECT_NE(bed.f.table()->getMode() & ZovsEFTaskTableI::ModeWorkA, 0u);
        wmExpectSound(bed, tasks, br, false, pruned);
      }
    }
  }
  EXPECT_GT(pruned, 0);
}

// ---------------------------------------------------------------------------------------------
// A discrete resource in work mode

constexpr std::uint64_t kWmDiscreteEfN2 = 1u << 10, kWmDiscreteEfTree = 1u << 11, kWmDiscreteNfTree = 1u << 22,
                        kWmDiscreteNfN3 = 1u << 23, kWmSimpleTt = 1u << 24, kWmTtTree = 1u << 25, kWmTtN2 = 1u << 26;

// Every placement on a resource of capacity c: a task occupies its whole time [s, e), breaks
// included, with its height.
WmReference wmEnumerateDiscrete(const std::vector<WmTask>& tasks, const std::vector<std::int64_t>& heights,
                                std::int64_t capacity, const WmBreaks& br) {
  std::size_t n = tasks.size();
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> placements(n);
  std::int64_t horizon = 0;
  for (std::size_t i = 0; i < n; ++i) {
    horizon = std::max(horizon, tasks[i].d);
    for (std::int64_t s = tasks[i].a; s <= tasks[i].b; ++s)
      for (std::int64_t e = s; e <= tasks[i].d; ++e)
        if (wmWork(br, e) - wmWork(br, s) == tasks[i].p) placements[i].push_back({s, e});
  }
  WmReference ref;
  ref.possible.assign(n, false);
  ref.minStart.assign(n, INT64_MAX);
  ref.maxEnd.assign(n, INT64_MIN);
  std::vector<std::int64_t> profile(static_cast<std::size_t>(horizon) + 1, 0);
  std::vector<std::pair<std::int64_t, std::int64_t>> chosen(n);
  std::vector<bool> in(n);
  auto dfs = [&](auto&& self, std::size_t i) -> void {
    if (i == n) {
      ref.feasible = true;
      for (std::size_t k = 0; k < n; ++k) {
        if (!in[k]) continue;
        ref.possible[k] = true;
        ref.minStart[k] = std::min(ref.minStart[k], chosen[k].first);
        ref.maxEnd[k] = std::max(ref.maxEnd[k], chosen[k].second);
      }
      return;
    }
    if (tasks[i].optional) {
      in[i] = false;
      self(self, i + 1);
    }
    in[i] = true;
    for (auto [s, e] : placements[i]) {
      bool fits = true;
      for (std::int64_t u = s; u < e && fits; ++u) fits = profile[static_cast<std::size_t>(u)] + heights[i] <= capacity;
      if (!fits) continue;
      for (std::int64_t u = s; u < e; ++u) profile[static_cast<std::size_t>(u)] += heights[i];
      chosen[i] = {s, e};
      self(self, i + 1);
      for (std::int64_t u = s; u < e; ++u) profile[static_cast<std::size_t>(u)] -= heights[i];
    }
  };
  dfs(dfs, 0);
  return ref;
}

TEST(EfWorkModes, DiscreteSoundAgainstEnumeration) {
  const std::uint64_t masks[] = {
      kWmDiscreteEfN2, kWmDiscreteEfTree, kWmDiscreteNfTree, kWmDiscreteNfN3, kWmSimpleTt, kWmTtTree, kWmTtN2};
  std::mt19937_64 rng(4242);
  int pruned = 0;
  for (int round = 0; round < 24; ++round) {
    WmBreaks br;
    for (std::int64_t at = 2 + static_cast<std::int64_t>(rng() % 5); br.size() < 2;) {
      std::int64_t len = 1 + static_cast<std::int64_t>(rng() % 4);
      br.push_back({at, at + len});
      at += len + 2 + static_cast<std::int64_t>(rng() % 5);
    }
    std::size_t n = 3 + rng() % 2;
    std::vector<WmTask> tasks;
    std::vector<std::int64_t> heights;
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t a = static_cast<std::int64_t>(rng() % 8);
      std::int64_t p = 2 + static_cast<std::int64_t>(rng() % 4);
      std::int64_t b = a + static_cast<std::int64_t>(rng() % 5);
      std::int64_t d = b + p + static_cast<std::int64_t>(rng() % 8);
      tasks.push_back({a, b, d, p, rng() % 4 == 0});
      heights.push_back(1 + static_cast<std::int64_t>(rng() % 2));
    }
    const std::int64_t capacity = 2;
    WmReference ref = wmEnumerateDiscrete(tasks, heights, capacity, br);
    for (std::uint64_t mask : masks) {
      SCOPED_TRACE("round " + std::to_string(round) + " mask " + std::to_string(mask));
      WorkModeBed bed(capacity);
      ZovsStepFunctionI* fn = bed.breaks(br);
      bool built = true;
      for (std::size_t i = 0; i < n; ++i) {
        const WmTask& t = tasks[i];
        ZovsIntervalVarI* x = bed.interval(t.a, t.b, t.d, t.p, t.optional, fn);
        built = built && !(x->isAbsent() && !t.optional);
        bed.f.add(x, ZovsDemandI::PulseAtom, heights[i]);
      }
      if (!built) continue;
      bool failed = bed.f.goFails(mask);
      if (failed) {
        EXPECT_FALSE(ref.feasible);
        continue;
      }
      EXPECT_NE(bed.f.table()->getMode() & ZovsEFTaskTableI::ModeWorkA, 0u);
      if (!ref.feasible) {
        ++pruned;
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ZovsIntervalVarI* x = bed.f.xs[i];
        if (x->isAbsent()) {
          EXPECT_FALSE(ref.possible[i]);
          continue;
        }
        if (!ref.possible[i]) continue;
        EXPECT_LE(x->getStartMin(), ref.minStart[i]);
        EXPECT_GE(x->getEndMax(), ref.maxEnd[i]);
        if (x->getStartMin() > tasks[i].a || x->getEndMax() < tasks[i].d) ++pruned;
      }
    }
  }
  EXPECT_GT(pruned, 0);
}

}  // namespace work_modes_test

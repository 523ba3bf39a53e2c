// The multi-span and the isomorphism: the cases of their rules one by one, and random small maps
// (optional intervals, a few masters and slaves) whose every solution is enumerated: the first
// propagation keeps every feasible placement, and a search over the placements finds exactly the
// enumerated solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../alternative/sched_link_support.h"
#include "../model_intervals.h"
#include "../sched_support.h"
#include "kiv/scheduling/interval_constraints.h"
#include "sweep_seeds.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/vars/domain_int_var.h"

namespace {

using MapSt = LinkSpec::Status;

struct MapConstraintsCase {
  SchedFixture f;
  std::vector<ZovsIntervalVarI*> masters, slaves;
  ZovsIntervalMapI* map = nullptr;
  bool failed = false;
  MapConstraintsCase(bool iso, const std::vector<LinkSpec>& ms, const std::vector<LinkSpec>& ss,
                     std::int64_t absentIndex = ZovsIntMin) {
    for (const LinkSpec& s : ms) masters.push_back(makeLinkInterval(f, s));
    for (const LinkSpec& s : ss) slaves.push_back(makeLinkInterval(f, s));
    auto nm = static_cast<std::int64_t>(ms.size()), ns = static_cast<std::int64_t>(ss.size());
    std::int64_t k = absentIndex == ZovsIntMin ? nm : absentIndex;
    map = iso ? static_cast<ZovsIntervalMapI*>(f.m.make<ZovsIsomorphicI>(f.s, nm, ns, k))
              : f.m.make<ZovsMultiSpanI>(f.s, nm, ns, k);
    for (std::int64_t i = 0; i < nm; ++i) map->setMaster(i, masters[i]);
    for (std::int64_t i = 0; i < ns; ++i) map->setSlave(i, slaves[i]);
  }
  bool start() {
    f.m.add(map);
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    return !failed;
  }
  // Applies a change and propagates; false when it failed.
  template <class Change>
  bool run(Change change) {
    try {
      change();
      f.propagate();
    } catch (const ZovKSRFailException&) {
      return false;
    }
    return true;
  }
  std::vector<ZovsIntervalVarI*> all() const {
    std::vector<ZovsIntervalVarI*> out = masters;
    out.insert(out.end(), slaves.begin(), slaves.end());
    return out;
  }
};

LinkSpec mapSpec(std::int64_t sMin, std::int64_t sMax, std::int64_t lMin, std::int64_t lMax, MapSt st = MapSt::Optional,
                 std::int64_t eMin = 0, std::int64_t eMax = 100) {
  return LinkSpec{sMin, sMax, lMin, lMax, eMin, eMax, st};
}

// ---------------------------------------------------------------------------------------------
// Semantics for the enumeration: placements of the masters first, then of the slaves.

// The masters each slave may go to, [slave][master]; none given: every master.
using MapCandidates = std::vector<std::vector<bool>>;

// Every present slave to a present master among its candidates; each present master spans exactly
// its slaves.
bool mapSpanHolds(const std::vector<Placement>& m, const std::vector<Placement>& s,
                  const MapCandidates* candidates = nullptr) {
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i].present) present.push_back(i);
  std::vector<std::size_t> choice(present.size(), 0);
  while (true) {
    bool ok = true;
    for (std::size_t k = 0; k < present.size() && ok; ++k)
      ok = m[choice[k]].present && (!candidates || (*candidates)[present[k]][choice[k]]);
    for (std::size_t j = 0; j < m.size() && ok; ++j) {
      if (!m[j].present) continue;
      std::int64_t lo = 0, hi = 0;
      bool any = false;
      for (std::size_t k = 0; k < present.size(); ++k) {
        if (choice[k] != j) continue;
        const Placement& p = s[present[k]];
        lo = any ? std::min(lo, p.start) : p.start;
        hi = any ? std::max(hi, p.start + p.length) : p.start + p.length;
        any = true;
      }
      ok = any && lo == m[j].start && hi == m[j].start + m[j].length;
    }
    if (ok) return true;
    std::size_t k = 0;
    while (k < choice.size() && ++choice[k] == m.size()) choice[k++] = 0;
    if (k == choice.size()) return false;
  }
}

// Present slaves and present masters matched one to one, equal.
bool mapIsoHolds(const std::vector<Placement>& m, const std::vector<Placement>& s) {
  std::vector<Placement> a, b;
  for (const Placement& p : m)
    if (p.present) a.push_back(p);
  for (const Placement& p : s)
    if (p.present) b.push_back(p);
  if (a.size() != b.size()) return false;
  auto less = [](const Placement& x, const Placement& y) {
    return x.start != y.start ? x.start < y.start : x.length < y.length;
  };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  return a == b;
}

// Enumerates the placements of every interval (masters then slaves) with the semantics; visit gets
// each solution.
template <class Visit>
void mapEnumerate(bool iso, const std::vector<LinkSpec>& ms, const std::vector<LinkSpec>& ss, Visit visit,
                  const MapCandidates* candidates = nullptr) {
  std::vector<LinkSpec> specs = ms;
  specs.insert(specs.end(), ss.begin(), ss.end());
  std::vector<std::vector<Placement>> options;
  for (const LinkSpec& s : specs) options.push_back(s.placements());
  std::vector<Placement> current(specs.size());
  std::function<void(std::size_t)> go = [&](std::size_t i) {
    if (i == specs.size()) {
      std::vector<Placement> m(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(ms.size()));
      std::vector<Placement> s(current.begin() + static_cast<std::ptrdiff_t>(ms.size()), current.end());
      if (iso ? mapIsoHolds(m, s) : mapSpanHolds(m, s, candidates)) visit(current);
      return;
    }
    for (const Placement& p : options[i]) {
      current[i] = p;
      go(i + 1);
    }
  };
  go(0);
}

// Every placement combination the engine accepts, fixing the intervals one after the other.
void mapSearch(MapConstraintsCase& c, const std::vector<LinkSpec>& specs, std::vector<Placement>& current,
               std::size_t i, std::vector<std::vector<Placement>>& found) {
  std::vector<ZovsIntervalVarI*> x = c.all();
  if (i == x.size()) {
    found.push_back(current);
    return;
  }
  for (const Placement& p : specs[i].placements()) {
    c.f.m.pushState();
    bool ok = c.run([&] {
      if (!p.present) {
        x[i]->setPresence(false, 10, 0);
        return;
      }
      x[i]->setPresence(true, 10, 0);
      x[i]->setStartRange(p.start, p.start, 4, 0);
      x[i]->setLengthRange(p.length, p.length, 8, 0);
    });
    if (ok) {
      current[i] = p;
      mapSearch(c, specs, current, i + 1, found);
    }
    c.f.m.popState();
  }
}

std::string mapShow(const std::vector<Placement>& p) {
  std::ostringstream os;
  for (const Placement& q : p) {
    if (q.present)
      os << "[" << q.start << "+" << q.length << "]";
    else
      os << "[-]";
  }
  return os.str();
}

// The first propagation keeps every enumerated placement, and fixing the intervals one after the
// other accepts exactly the enumerated solutions. Candidates of the slaves are given to the map as
// index variables (absent index -1).
void mapCheckAgainstEnumeration(bool iso, const std::vector<LinkSpec>& ms, const std::vector<LinkSpec>& ss,
                                const MapCandidates* candidates = nullptr) {
  std::vector<std::vector<Placement>> expected;
  LinkHull hull;
  hull.reset(ms.size() + ss.size());
  mapEnumerate(
      iso, ms, ss,
      [&](const std::vector<Placement>& p) {
        expected.push_back(p);
        hull.record(p);
      },
      candidates);
  MapConstraintsCase c(iso, ms, ss, candidates ? -1 : ZovsIntMin);
  for (std::size_t s = 0; candidates && s < ss.size(); ++s) {
    std::vector<std::int64_t> values{-1};
    for (std::size_t m = 0; m < ms.size(); ++m)
      if ((*candidates)[s][m]) values.push_back(static_cast<std::int64_t>(m));
    c.map->setIndexVar(
        static_cast<std::int64_t>(s),
        c.f.m.make<ZovDomainIntVarI>(&c.f.m, ZovIntValues{values.data(), static_cast<std::int64_t>(values.size())}));
  }
  bool ok = c.start();
  expectSound(hull, !ok, c.all());
  if (!ok) return;
  std::vector<LinkSpec> specs = ms;
  specs.insert(specs.end(), ss.begin(), ss.end());
  std::vector<std::vector<Placement>> found;
  std::vector<Placement> current(specs.size());
  mapSearch(c, specs, current, 0, found);
  auto key = [](const std::vector<Placement>& p) { return mapShow(p); };
  std::vector<std::string> a, b;
  for (const auto& p : expected) a.push_back(key(p));
  for (const auto& p : found) b.push_back(key(p));
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> lost, accepted;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lost));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(accepted));
  EXPECT_TRUE(lost.empty()) << "lost " << lost.size() << ", first " << (lost.empty() ? "" : lost[0]);
  EXPECT_TRUE(accepted.empty()) << "accepted " << accepted.size() << ", first "
                                << (accepted.empty() ? "" : accepted[0]);
}

// A small random map of the seed: up to `masters` masters and `intervals` intervals in all.
struct MapDraw {
  std::vector<LinkSpec> masters, slaves;
};
MapDraw mapDraw(std::uint32_t seed, int masters, int intervals) {
  std::mt19937 rng(seed);
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(n)); };
  int nm = 1 + static_cast<int>(draw(masters)), ns = 1 + static_cast<int>(draw(masters));
  if (nm + ns > intervals) ns = intervals - nm;
  MapDraw d;
  auto one = [&]() {
    LinkSpec s = mapSpec(draw(2), 0, 1 + draw(2), 0, draw(4) == 0 ? MapSt::Present : MapSt::Optional);
    s.sMax = s.sMin + draw(3);
    s.lMax = s.lMin + draw(2);
    s.eMin = 0;
    s.eMax = 8;
    return s;
  };
  for (int i = 0; i < nm; ++i) d.masters.push_back(one());
  for (int i = 0; i < ns; ++i) d.slaves.push_back(one());
  return d;
}

void mapCheckRandom(bool iso, std::uint32_t seed, int masters = 3, int intervals = 5) {
  const MapDraw d = mapDraw(seed, masters, intervals);
  SCOPED_TRACE(::testing::Message() << (iso ? "isomorphism" : "multi-span") << " seed " << seed << " masters "
                                    << d.masters.size() << " slaves " << d.slaves.size() << " (of at most " << masters
                                    << " and " << intervals << ")");
  mapCheckAgainstEnumeration(iso, d.masters, d.slaves);
}

TEST(SchedMapConstraints, RandomMultiSpansAgreeWithEnumeration) {
  const auto [first, seeds] = sweepSeeds(1, 30);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) mapCheckRandom(false, seed);
}

TEST(SchedMapConstraints, RandomIsomorphismsAgreeWithEnumeration) {
  const auto [first, seeds] = sweepSeeds(1, 30);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) mapCheckRandom(true, seed);
}

// Up to four masters among six intervals: more masters than slaves that can start or end them.
TEST(SchedMapConstraints, RandomWiderMultiSpansAgreeWithEnumeration) {
  const auto [first, seeds] = sweepSeeds(1, 60);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) mapCheckRandom(false, seed, 4, 6);
}

// A map solved through the modelling layer: each interval in the window [sMin, sMax + lMax) with a
// size in [lMin, lMax], under the depth-first and the restart searches. The search finds a schedule
// exactly when the enumeration has one, and the schedule it reports is one of them.
void mapWindows(std::vector<LinkSpec>& ms, std::vector<LinkSpec>& ss) {
  for (std::vector<LinkSpec>* side : {&ms, &ss})
    for (LinkSpec& x : *side) {
      x.eMax = x.sMax + x.lMax;
      x.sMax = x.eMax - x.lMin;
      x.eMin = 0;
    }
}

// The map of the windows as a model: its masters then its slaves.
std::vector<KivIntervalVar> mapModel(KivEnv& env, KivModel& model, const std::vector<LinkSpec>& ms,
                                     const std::vector<LinkSpec>& ss) {
  std::vector<KivIntervalVar> intervals;
  KivExtractableArray masters(env, 0), slaves(env, 0);
  for (std::size_t i = 0; i < ms.size() + ss.size(); ++i) {
    const LinkSpec& x = i < ms.size() ? ms[i] : ss[i - ms.size()];
    intervals.push_back(
        sched_model_intervals::addInterval(env, model, i, x.sMin, x.eMax, x.lMin, x.lMax, x.status != MapSt::Present));
    (i < ms.size() ? masters : slaves).add(intervals.back().getImpl());
  }
  model.add(KivConstraint(new (env.getImpl())
                              KivIntervalMapConstraintI(env.getImpl(), 0, masters, slaves, KivIntExprArray(), 0)));
  masters.end();
  slaves.end();
  return intervals;
}

void mapSolveUnderSearches(std::vector<LinkSpec> ms, std::vector<LinkSpec> ss) {
  mapWindows(ms, ss);
  bool feasible = false;
  mapEnumerate(false, ms, ss, [&](const std::vector<Placement>&) { feasible = true; });
  for (const char* type : {"DepthFirst", "Restart"}) {
    SCOPED_TRACE(type);
    KivEnv env;
    {
      KivModel model(env);
      const std::vector<KivIntervalVar> intervals = mapModel(env, model, ms, ss);
      KivCP cp(env);
      const bool solved = sched_model_intervals::solveQuietly(cp, model, type);
      EXPECT_EQ(solved, feasible);
      if (solved) {
        std::vector<Placement> m, s;
        for (std::size_t i = 0; i < intervals.size(); ++i) {
          Placement p;
          if (cp._isPresent(intervals[i]))
            p = Placement{true, cp._getStart(intervals[i]), cp._getEnd(intervals[i]) - cp._getStart(intervals[i])};
          const LinkSpec& x = i < ms.size() ? ms[i] : ss[i - ms.size()];
          EXPECT_TRUE(x.allows(p)) << "t" << i;
          (i < ms.size() ? m : s).push_back(p);
        }
        EXPECT_TRUE(mapSpanHolds(m, s)) << mapShow(m) << " over " << mapShow(s);
      }
      cp.end();
    }
    env.end();
  }
}

// A slave that the set-times search put off at its earliest start waited for a push that the map
// never made: a master must start with one of two slaves, and the slave at its earliest start
// would need a master of its own; or, with two masters to choose from, the slave is the only one
// left to end a master, though the windows of the slaves lie within each master's.
TEST(SchedMapConstraints, SearchesKeepTheScheduleOfAMultiSpan) {
  struct Row {
    const char* what;
    std::vector<LinkSpec> masters, slaves;
  };
  const Row rows[] = {
      {"four masters, a present one at [1, 3)",
       {mapSpec(0, 1, 2, 2), mapSpec(0, 0, 2, 2), mapSpec(1, 1, 2, 2, MapSt::Present), mapSpec(1, 1, 1, 1)},
       {mapSpec(0, 2, 1, 2, MapSt::Present), mapSpec(1, 3, 1, 1)}},
      {"the present master alone",
       {mapSpec(1, 1, 2, 2, MapSt::Present)},
       {mapSpec(0, 2, 1, 2, MapSt::Present), mapSpec(1, 3, 1, 1)}},
      {"no slave can end the present master",
       {mapSpec(0, 0, 3, 3, MapSt::Present)},
       {mapSpec(0, 0, 1, 1, MapSt::Present), mapSpec(0, 1, 1, 1)}},
      {"two masters at [1, 3), the slave that may start at 1 or 2 must end one",
       {mapSpec(1, 1, 2, 2, MapSt::Present), mapSpec(1, 1, 2, 2, MapSt::Present)},
       {mapSpec(1, 2, 1, 1, MapSt::Present), mapSpec(1, 1, 2, 2, MapSt::Present), mapSpec(1, 1, 1, 1, MapSt::Present)}},
      {"and with a third, optional master, an optional slave",
       {mapSpec(0, 1, 2, 2, MapSt::Present), mapSpec(0, 1, 2, 2), mapSpec(1, 1, 2, 2, MapSt::Present)},
       {mapSpec(1, 2, 1, 1, MapSt::Present), mapSpec(1, 3, 2, 2), mapSpec(1, 1, 1, 1, MapSt::Present)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    mapSolveUnderSearches(r.masters, r.slaves);
  }
}

// Three masters at [1, 3) and three optional slaves, of which two can end them: no schedule. The
// multi-point search cannot prove it and runs to its limit, at one search node: what each
// generation left there (its goals, the set-times state's arrays of each dive, the goal that runs
// each genome) took more memory the longer it ran. After a limit four times longer the engine's
// heaps and the environment hold as much.
TEST(SchedMapConstraints, MultiPointSearchOfAnInfeasibleMapKeepsItsMemory) {
  const LinkSpec master = mapSpec(1, 1, 2, 2, MapSt::Present);
  std::vector<LinkSpec> ms{master, master, master}, ss{mapSpec(1, 1, 2, 2), mapSpec(1, 1, 2, 2), mapSpec(1, 1, 1, 1)};
  mapWindows(ms, ss);
  bool feasible = false;
  mapEnumerate(false, ms, ss, [&](const std::vector<Placement>&) { feasible = true; });
  ASSERT_FALSE(feasible);
  std::vector<std::uint64_t> heaps;
  for (KivInt limit : {4000, 16000}) {
    KivEnv env;
    {
      KivModel model(env);
      (void)mapModel(env, model, ms, ss);
      KivCP cp(env);
      cp.setParameter("FailLimit", limit);
      EXPECT_FALSE(sched_model_intervals::solveQuietly(cp, model, "MultiPoint")) << limit;
      const ZovManagerI* m = cp.getImpl()->getManager();
      heaps.push_back(m->getHeapI()->getMemoryInUse());
      heaps.push_back(m->getGeneralHeap()->getMemoryInUse());
      heaps.push_back(static_cast<std::uint64_t>(env.getImpl()->getMemoryUsage()));
      cp.end();
    }
    env.end();
  }
  const char* const names[] = {"solver heap", "general heap", "environment"};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(heaps[k + 3], heaps[k]) << names[k];
}

TEST(SchedMapConstraints, RandomMultiSpansUnderTheSearches) {
  const auto [first, seeds] = sweepSeeds(1, 150);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const MapDraw d = mapDraw(seed, 4, 6);
    mapSolveUnderSearches(d.masters, d.slaves);
  }
}

// Present masters need distinct slaves that start them and distinct slaves that end them, though
// each has several candidates and there are as many slaves as masters.
TEST(SchedMapConstraints, SpanMastersNeedDistinctEndSlaves) {
  struct Row {
    const char* what;
    std::vector<LinkSpec> masters, slaves;
  };
  const LinkSpec from1To3 = mapSpec(1, 1, 2, 2, MapSt::Present), from1To2 = mapSpec(1, 1, 1, 1, MapSt::Present),
                 from2To3 = mapSpec(2, 2, 1, 1, MapSt::Present), open = mapSpec(1, 2, 1, 2);
  const Row rows[] = {
      {"three masters, two slaves end them", {from1To3, from1To3, from1To3}, {from1To3, from1To3, from1To2}},
      {"three masters, two slaves start them", {from1To3, from1To3, from1To3}, {from1To3, from2To3, from1To3}},
      {"three masters, three slaves equal to them", {from1To3, from1To3, from1To3}, {from1To3, from1To3, from1To3}},
      {"two masters, a slave equal and two halves", {from1To3, from1To3}, {from1To3, from1To2, from2To3}},
      {"three masters, the last slave still open", {from1To3, from1To3, from1To3}, {from1To3, from1To3, open}},
      {"two of three masters optional",
       {from1To3, mapSpec(1, 1, 2, 2), mapSpec(1, 1, 2, 2)},
       {from1To3, from1To3, from1To2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    mapCheckAgainstEnumeration(false, r.masters, r.slaves);
  }
}

// Every fixed placement of two or three present masters in [0, 3) of size 2 or 3 and of two to four
// optional slaves in [0, 3): a slave may have to end one master and start another (masters [0, 2)
// and [1, 3) over [0, 1), [1, 2) and [2, 3) have no cover, though each role alone has a matching),
// or be equal to one master while it could start another. Then the random wider map whose last
// change, a slave made present that the map had already taken as present, came with no check of
// the fixed map.
TEST(SchedMapConstraints, FixedSpanMastersNeedOneSlavePerStartAndEnd) {
  const LinkSpec master = mapSpec(0, 1, 2, 3, MapSt::Present, 0, 3), slave = mapSpec(0, 2, 1, 3, MapSt::Optional, 0, 3);
  for (std::size_t masters = 2; masters <= 3; ++masters)
    for (std::size_t slaves = 2; slaves <= 4; ++slaves) {
      SCOPED_TRACE(::testing::Message() << masters << " masters, " << slaves << " slaves");
      mapCheckAgainstEnumeration(false, std::vector<LinkSpec>(masters, master), std::vector<LinkSpec>(slaves, slave));
    }
  mapCheckRandom(false, 91418, 4, 6);
}

// Two masters and three slaves as above, each slave with one of the masters or both as candidates:
// a slave equal to one master that could start the other may be kept from either.
TEST(SchedMapConstraints, FixedSpanMastersWithCandidatesNeedOneSlavePerStartAndEnd) {
  const LinkSpec master = mapSpec(0, 1, 2, 3, MapSt::Present, 0, 3), slave = mapSpec(0, 2, 1, 3, MapSt::Optional, 0, 3);
  const std::vector<std::vector<bool>> choices{{true, false}, {false, true}, {true, true}};
  for (const auto& a : choices)
    for (const auto& b : choices)
      for (const auto& d : choices) {
        const MapCandidates candidates{a, b, d};
        SCOPED_TRACE(::testing::Message()
                     << "candidates " << a[0] << a[1] << " " << b[0] << b[1] << " " << d[0] << d[1]);
        mapCheckAgainstEnumeration(false, {master, master}, {slave, slave, slave}, &candidates);
      }
}

// ---------------------------------------------------------------------------------------------
// Rules of the multi-span

TEST(SchedMapConstraints, SpanMasterWithOneStartCandidateStartsWithIt) {
  // Master start [0, 10]; slave 0 can start at 2..3, slave 1 only from 6 on, slave 2 from 5 on: when
  // the master's start max is 4, slave 0 alone can start it.
  MapConstraintsCase c(false, {mapSpec(0, 4, 0, 30, MapSt::Present), mapSpec(0, 20, 0, 30)},
                       {mapSpec(2, 3, 2, 2), mapSpec(6, 9, 2, 2), mapSpec(5, 9, 1, 1)});
  ASSERT_TRUE(c.start());
  auto* span = static_cast<ZovsMultiSpanI*>(c.map);
  EXPECT_EQ(span->getStartSlave(0), 0);
  EXPECT_TRUE(c.slaves[0]->isPresent());
  EXPECT_EQ(c.masters[0]->getStartMin(), 2);
  EXPECT_EQ(c.masters[0]->getStartMax(), 3);
  ASSERT_TRUE(c.run([&] { c.slaves[0]->setStartMin(3, 4, 0); }));
  EXPECT_EQ(c.masters[0]->getStartMin(), 3);
  ASSERT_TRUE(c.run([&] { c.masters[0]->setEndMax(9, 7, 0); }));
  // Fixing the master's start fixes the start slave's.
  ASSERT_TRUE(c.run([&] { c.slaves[1]->setPresence(false, 10, 0); }));
  EXPECT_EQ(c.slaves[0]->getStartMin(), 3);
  EXPECT_EQ(c.slaves[0]->getStartMax(), 3);
}

TEST(SchedMapConstraints, SpanMasterThatNoSlaveCanStartOrEndIsAbsent) {
  struct Row {
    LinkSpec master;
    bool absent;
  };
  const Row rows[] = {
      // Every slave starts after the master's start max.
      {mapSpec(0, 1, 0, 40), true},
      // Every slave ends before the master's end min.
      {mapSpec(0, 20, 30, 40, MapSt::Optional, 40, 60), true},
      {mapSpec(0, 20, 0, 40), false},
  };
  for (const Row& r : rows) {
    MapConstraintsCase c(false, {r.master, mapSpec(0, 20, 0, 40)}, {mapSpec(5, 9, 2, 3), mapSpec(6, 9, 2, 3)});
    ASSERT_TRUE(c.start());
    EXPECT_EQ(c.masters[0]->isAbsent(), r.absent);
  }
}

TEST(SchedMapConstraints, SpanSlaveStartMinIsTheSmallestAmongItsMasters) {
  // A slave in [0, 20] whose masters start from 4 and 7: its start min rises to 4; master 0 absent
  // moves it to 7.
  MapConstraintsCase c(false, {mapSpec(4, 20, 0, 40), mapSpec(7, 20, 0, 40)},
                       {mapSpec(0, 20, 2, 2), mapSpec(0, 20, 2, 2)});
  ASSERT_TRUE(c.start());
  EXPECT_EQ(c.slaves[0]->getStartMin(), 4);
  ASSERT_TRUE(c.run([&] { c.masters[0]->setPresence(false, 10, 0); }));
  EXPECT_EQ(c.slaves[0]->getStartMin(), 7);
  EXPECT_EQ(c.slaves[1]->getStartMin(), 7);
}

TEST(SchedMapConstraints, OneMasterSpansItsSlaves) {
  // One present master over two present fixed slaves [0, 5) and [10, 15): it is [0, 15).
  MapConstraintsCase c(false, {mapSpec(0, 30, 0, 40, MapSt::Present)},
                       {mapSpec(0, 0, 5, 5, MapSt::Present), mapSpec(10, 10, 5, 5, MapSt::Present)});
  ASSERT_TRUE(c.start());
  EXPECT_EQ(windowOf(c.masters[0]), (Window{0, 0, 15, 15, 15, 15}));
}

TEST(SchedMapConstraints, SpanMasterThatBecomesPresentTakesItsRecordedSlaves) {
  // A slave recorded as the end (start) of optional masters while none was present: the first master
  // to become present takes it, and a second master that needs it cannot be present. Every interval
  // is fixed; each row makes some present one after the other, and the engine fails exactly when the
  // enumeration has no solution with them present.
  struct Row {
    std::vector<LinkSpec> masters, slaves;
    std::vector<std::size_t> madePresent;  // positions among the masters then the slaves
  };
  const LinkSpec from1To3 = mapSpec(1, 1, 2, 2), from1To2 = mapSpec(1, 1, 1, 1), from0To1 = mapSpec(0, 0, 1, 1);
  const Row rows[] = {
      // Two masters [1, 3) over [1, 2) and [1, 3): only [1, 3) ends them.
      {{from1To3, from1To3}, {from1To2, from1To3}, {0, 1}},
      {{from1To3, from1To3}, {from1To2, from1To3}, {1, 0}},
      {{from1To3, from1To3}, {from1To2, from1To3}, {0, 2}},
      // A third master that no slave can start changes nothing.
      {{mapSpec(0, 0, 1, 2), from1To3, from1To3}, {from1To2, from1To3}, {1, 2}},
      // [0, 3) becomes present through its slave [0, 1), the only one it can take, and then owns its
      // end [1, 3), which is all that [1, 3) can span.
      {{mapSpec(0, 0, 3, 3), from1To3}, {from0To1, from1To3}, {2, 1}},
      {{mapSpec(0, 0, 3, 3), from1To3}, {from0To1, from1To3}, {2, 3}},
  };
  for (const Row& r : rows) {
    std::size_t solutions = 0;
    mapEnumerate(false, r.masters, r.slaves, [&](const std::vector<Placement>& p) {
      bool all = true;
      for (std::size_t i : r.madePresent) all = all && p[i].present;
      solutions += all ? 1 : 0;
    });
    MapConstraintsCase c(false, r.masters, r.slaves);
    bool ok = c.start();
    for (std::size_t i : r.madePresent) ok = ok && c.run([&] { c.all()[i]->setPresence(true, 10, 0); });
    std::ostringstream trace;
    for (std::size_t i : r.madePresent) trace << i << " ";
    EXPECT_EQ(ok, solutions > 0) << "made present " << trace.str() << "of " << r.masters.size() << " masters";
  }
}

TEST(SchedMapConstraints, MasterThatIsOneOfItsSlaves) {
  // The first master is also the first slave: recording it as its own start slave records it as
  // its end slave too and kills its records.
  SchedFixture f;
  ZovsIntervalVarI* a = makeLinkInterval(f, mapSpec(0, 10, 1, 5));
  ZovsIntervalVarI* b = makeLinkInterval(f, mapSpec(0, 10, 1, 5));
  ZovsIntervalVarI* d = makeLinkInterval(f, mapSpec(0, 10, 1, 5));
  auto* span = f.m.make<ZovsMultiSpanI>(f.s, 2, 2, 2);
  span->setMaster(0, a);
  span->setMaster(1, b);
  span->setSlave(0, a);
  span->setSlave(1, d);
  f.m.add(span);
  f.start();
  span->setStartSlave(0, 0);
  EXPECT_EQ(span->getStartSlave(0), 0);
  EXPECT_EQ(span->getEndSlave(0), 0);
  ZovsMapSupport* records = span->getSupports(0, true);
  ASSERT_NE(records, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(records[k].isDead()) << k;
}

// ---------------------------------------------------------------------------------------------
// Rules of the isomorphism

TEST(SchedMapConstraints, IsomorphismPresenceCounts) {
  struct Row {
    std::vector<MapSt> masters, slaves;
    bool fails;
    MapSt slavesAfter;
  };
  const Row rows[] = {
      // Three present masters, three slaves that may be present: all become present.
      {{MapSt::Present, MapSt::Present, MapSt::Present},
       {MapSt::Optional, MapSt::Optional, MapSt::Optional},
       false,
       MapSt::Present},
      // More present slaves than masters that may be present.
      {{MapSt::Optional, MapSt::Absent, MapSt::Optional},
       {MapSt::Present, MapSt::Present, MapSt::Present},
       true,
       MapSt::Present},
      // No master may be present: the slaves are absent.
      {{MapSt::Absent, MapSt::Absent}, {MapSt::Optional, MapSt::Optional}, false, MapSt::Absent},
  };
  for (const Row& r : rows) {
    std::vector<LinkSpec> ms, ss;
    for (MapSt st : r.masters) ms.push_back(mapSpec(0, 10, 2, 4, st));
    for (MapSt st : r.slaves) ss.push_back(mapSpec(0, 10, 2, 4, st));
    MapConstraintsCase c(true, ms, ss);
    EXPECT_EQ(!c.start(), r.fails);
    if (r.fails) continue;
    for (ZovsIntervalVarI* x : c.slaves) EXPECT_EQ(statusOf(x), r.slavesAfter);
  }
}

TEST(SchedMapConstraints, IsomorphismPairCopiesEveryChange) {
  MapConstraintsCase c(true, {mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6)},
                       {mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6)});
  ASSERT_TRUE(c.start());
  // Slave 0 and master 1 mapped to each other through the scheduler's decisions; both optional.
  ASSERT_TRUE(c.run([&] { c.map->applySetMapping(0, false, 1); }));
  EXPECT_FALSE(c.map->status(0, false) & ZovsIntervalMapI::Paired);
  ASSERT_TRUE(c.run([&] { c.map->applySetMapping(1, true, 0); }));
  EXPECT_TRUE(c.map->status(0, false) & ZovsIntervalMapI::Paired);
  EXPECT_TRUE(c.map->status(1, true) & ZovsIntervalMapI::Paired);
  ASSERT_TRUE(c.run([&] { c.slaves[0]->setStartMin(3, 4, 0); }));
  EXPECT_EQ(c.masters[1]->getStartMin(), 3);
  ASSERT_TRUE(c.run([&] { c.masters[1]->setLengthMax(3, 9, 0); }));
  EXPECT_EQ(c.slaves[0]->getLengthMax(), 3);
  ASSERT_TRUE(c.run([&] { c.masters[1]->setPresence(false, 10, 0); }));
  EXPECT_TRUE(c.slaves[0]->isAbsent());
}

TEST(SchedMapConstraints, MappingDecisionsThroughTheScheduler) {
  MapConstraintsCase c(true, {mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6)},
                       {mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6)});
  ASSERT_TRUE(c.start());
  // Every slave and master has an open mapping record, the newest first.
  ZovsIntervalVarI::MapLink* link = c.slaves[1]->getMapLinks();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->map, c.map);
  EXPECT_EQ(link->value, 1);
  EXPECT_EQ(link->flags & 0x2, 0u);
  ASSERT_NE(c.masters[0]->getMapLinks(), nullptr);
  EXPECT_EQ(c.masters[0]->getMapLinks()->flags & 0x2, 0x2u);
  c.f.m.pushState();
  ASSERT_TRUE(c.run([&] { EXPECT_EQ(c.f.s->applyDecision(30, link, nullptr, 0), 0); }));
  std::int64_t m = -1;
  EXPECT_TRUE(c.map->getSlaveMapping(1, m));
  EXPECT_EQ(m, 1);
  c.f.m.popState();
  ASSERT_TRUE(c.run([&] { c.f.s->applyDecision(29, link, nullptr, 0); }));
  EXPECT_TRUE(c.map->getSlaveMapping(1, m));
  EXPECT_EQ(m, 0);
}

TEST(SchedMapConstraints, IndexVariablesNameTheMasters) {
  // Isomorphism of two masters and two slaves with index variables; absent index -1.
  MapConstraintsCase c(true, {mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6)}, {mapSpec(0, 10, 2, 6), mapSpec(0, 10, 2, 6)},
                       -1);
  ZovDomainIntVarI* x0 = c.f.m.make<ZovDomainIntVarI>(&c.f.m, -1, 1);
  ZovDomainIntVarI* x1 = c.f.m.make<ZovDomainIntVarI>(&c.f.m, -1, 5);
  c.map->setIndexVar(0, x0);
  c.map->setIndexVar(1, x1);
  ASSERT_TRUE(c.start());
  EXPECT_EQ(x1->getMax(), 1);
  ASSERT_TRUE(c.run([&] { x0->setValue(1); }));
  EXPECT_TRUE(c.slaves[0]->isPresent());
  EXPECT_TRUE(c.masters[1]->isPresent());
  // Slave 1 can only go to master 0 or be absent.
  EXPECT_FALSE(x1->isInDomain(1));
  ASSERT_TRUE(c.run([&] { c.masters[0]->setPresence(true, 10, 0); }));
  EXPECT_EQ(x1->getValue(), 0);
  EXPECT_TRUE(c.slaves[1]->isPresent());
}

TEST(SchedMapConstraints, Displays) {
  MapConstraintsCase c(true, {mapSpec(0, 10, 2, 6)}, {mapSpec(0, 10, 2, 6)});
  std::ostringstream a;
  c.map->display(a);
  EXPECT_EQ(a.str(), "ZovsIsomorphicI[1, 1, *]");
  MapConstraintsCase d(false, {mapSpec(0, 10, 2, 6)}, {mapSpec(0, 10, 2, 6)});
  std::ostringstream b;
  d.map->display(b);
  EXPECT_EQ(b.str(), "ZovsMultiSpanI[Nb Slaves: 1, Nb Masters: 1 ,No Indices]");
}

}  // namespace

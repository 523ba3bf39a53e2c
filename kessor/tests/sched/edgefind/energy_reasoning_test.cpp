// Energy max, precedence energy, positions, the level-2 edge finder, triples and advanced
// timetabling: the worked examples in both orientations, and soundness against an enumeration of
// every placement of small resources (no feasible placement is lost).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ef_support.h"
#include "zovp/sched/precgraph_ct.h"

namespace energy_reasoning_test {

constexpr std::uint64_t kPrecEnergy = 1u << 7, kEnergyMaxN2 = 1u << 12, kEnergyMaxTree = 1u << 13, kLevel2 = 1u << 18,
                        kPositions = 1u << 19, kTriples = 1u << 27, kAdvancedTT = 1u << 28;

// A task: window [est, lct), length [p, pMax] (pMax 0: fixed at p), height [hMin, hMax].
struct ErTask {
  std::int64_t est, lct, p;
  std::int64_t pMax = 0;
  std::int64_t hMin = 1, hMax = 1;
  bool optional = false;
  std::int64_t lengthMax() const { return pMax ? pMax : p; }
};

struct ErFixture : EfFixture {
  explicit ErFixture(std::int64_t capacity) : EfFixture(capacity) {}
  void addTask(const ErTask& t) {
    std::int64_t q = t.lengthMax();
    ZovsIntervalVarI* x = t.optional ? optional(t.est, t.lct - t.p, t.p, q, t.est + t.p, t.lct)
                                     : interval(t.est, t.lct - t.p, t.p, q, t.est + t.p, t.lct);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, t.hMin, t.hMax, ZovsDemandI::PulseAtom);
    d->setResource(r, true);
    xs.push_back(x);
    ds.push_back(d);
  }
};

// The reflection of a window [est, lct) on the time axis around a point.
constexpr std::int64_t kErMirror = 100;
ErTask erMirrored(ErTask t) {
  std::int64_t e = t.est;
  t.est = kErMirror - t.lct;
  t.lct = kErMirror - e;
  return t;
}

// ---------------------------------------------------------------------------------------------
// Enumeration of the placements of a cumulative resource

struct ErReference {
  bool feasible = false;
  std::vector<bool> possible;
  std::vector<std::int64_t> minStart, maxEnd, maxLength, maxHeight;
};

struct ErEnumerator {
  const std::vector<ErTask>& tasks;
  std::int64_t capacity;
  std::vector<std::int64_t> profile;
  std::vector<std::int64_t> start, length, height;
  std::vector<bool> present;
  ErReference ref;
  ErEnumerator(const std::vector<ErTask>& t, std::int64_t c) : tasks(t), capacity(c) {
    std::size_t n = t.size();
    std::int64_t end = 0;
    for (const ErTask& x : t) end = std::max(end, x.lct);
    profile.assign(static_cast<std::size_t>(end + 1), 0);
    start.assign(n, 0);
    length.assign(n, 0);
    height.assign(n, 0);
    present.assign(n, false);
    ref.possible.assign(n, false);
    ref.minStart.assign(n, INT64_MAX);
    ref.maxEnd.assign(n, INT64_MIN);
    ref.maxLength.assign(n, INT64_MIN);
    ref.maxHeight.assign(n, INT64_MIN);
  }
  // Placements that the reference keeps (all when empty).
  std::function<bool()> accept;
  void record() {
    if (accept && !accept()) return;
    ref.feasible = true;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!present[i]) continue;
      ref.possible[i] = true;
      ref.minStart[i] = std::min(ref.minStart[i], start[i]);
      ref.maxEnd[i] = std::max(ref.maxEnd[i], start[i] + length[i]);
      ref.maxLength[i] = std::max(ref.maxLength[i], length[i]);
      ref.maxHeight[i] = std::max(ref.maxHeight[i], height[i]);
    }
  }
  void place(std::size_t i) {
    if (i == tasks.size()) {
      record();
      return;
    }
    const ErTask& t = tasks[i];
    if (t.optional) {
      present[i] = false;
      place(i + 1);
    }
    present[i] = true;
    for (std::int64_t h = t.hMin; h <= t.hMax; ++h) {
      for (std::int64_t q = t.p; q <= t.lengthMax(); ++q) {
        for (std::int64_t s = t.est; s + q <= t.lct; ++s) {
          bool fits = true;
          for (std::int64_t u = s; u < s + q; ++u) fits = fits && profile[u] + h <= capacity;
          if (!fits) continue;
          for (std::int64_t u = s; u < s + q; ++u) profile[u] += h;
          start[i] = s;
          length[i] = q;
          height[i] = h;
          place(i + 1);
          for (std::int64_t u = s; u < s + q; ++u) profile[u] -= h;
        }
      }
    }
    present[i] = false;
  }
};

ErReference erEnumerate(const std::vector<ErTask>& tasks, std::int64_t capacity) {
  ErEnumerator e(tasks, capacity);
  e.place(0);
  return e.ref;
}

std::string erDescribe(const std::vector<ErTask>& tasks, std::int64_t capacity) {
  std::string s = "C=" + std::to_string(capacity) + ": ";
  for (const ErTask& t : tasks)
    s += "[" + std::to_string(t.est) + "," + std::to_string(t.lct) + ") p" + std::to_string(t.p) +
         (t.pMax ? ".." + std::to_string(t.pMax) : "") + " h" + std::to_string(t.hMin) + ".." + std::to_string(t.hMax) +
         (t.optional ? " opt" : "") + "; ";
  return s;
}

void erExpectSound(ErFixture& f, const std::vector<ErTask>& tasks, std::int64_t capacity, bool failed,
                   const std::string& what) {
  ErReference ref = erEnumerate(tasks, capacity);
  if (failed) {
    EXPECT_FALSE(ref.feasible) << what;
    return;
  }
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    ZovsIntervalVarI* x = f.xs[i];
    if (x->isAbsent()) {
      EXPECT_FALSE(ref.possible[i]) << what << " task " << i << " made absent";
      continue;
    }
    if (!ref.possible[i]) continue;
    EXPECT_LE(x->getStartMin(), ref.minStart[i]) << what << " task " << i;
    EXPECT_GE(x->getEndMax(), ref.maxEnd[i]) << what << " task " << i;
    EXPECT_GE(x->getLengthMax(), ref.maxLength[i]) << what << " task " << i;
    EXPECT_GE(f.ds[i]->getHeightMax(), ref.maxHeight[i]) << what << " task " << i;
  }
}

// Random resources of up to 6 tasks and capacity up to 3 (unary when the capacity is 1).
std::vector<ErTask> erRandomTasks(std::mt19937_64& rng, std::int64_t capacity, bool variableLengths) {
  std::uniform_int_distribution<int> count(2, 6), dur(1, 4), start(0, 8), slack(0, 5), coin(0, 9);
  std::uniform_int_distribution<std::int64_t> height(1, capacity);
  std::vector<ErTask> tasks;
  int n = count(rng);
  int extras = 0;
  for (int i = 0; i < n; ++i) {
    ErTask t{0, 0, 0};
    t.p = dur(rng);
    t.est = start(rng);
    t.lct = t.est + t.p + slack(rng);
    t.hMin = t.hMax = height(rng);
    int c = coin(rng);
    if (c < 2 && extras < 2) {
      t.optional = true;
      ++extras;
    } else if (c == 2 && extras < 2) {
      t.hMin = 0;
      ++extras;
    } else if (c == 3 && capacity > 1 && t.hMax < capacity && extras < 2) {
      ++t.hMax;
      ++extras;
    } else if (c >= 7 && variableLengths && extras < 2 && t.lct - t.est > t.p) {
      t.pMax = std::min(t.lct - t.est, t.p + 2);
      ++extras;
    }
    tasks.push_back(t);
  }
  return tasks;
}

struct ErClass {
  const char* name;
  std::uint64_t mask;
  bool unary, cumulative;
};
const ErClass kErClasses[] = {
    {"energy max n2", kEnergyMaxN2, true, true},        {"energy max tree", kEnergyMaxTree, true, true},
    {"precedence energy", kPrecEnergy, true, true},     {"positions", kPositions, true, false},
    {"edge finder level 2", kLevel2, true, false},      {"triples", kTriples, false, true},
    {"advanced timetabling", kAdvancedTT, false, true},
};

// More rounds with ENERGY_REASONING_ROUNDS set.
int erRounds(int fallback) {
  const char* v = std::getenv("ENERGY_REASONING_ROUNDS");
  return v ? std::atoi(v) : fallback;
}

TEST(EnergyReasoning, SoundAgainstEnumeration) {
  std::mt19937_64 rng(20261231);
  for (int round = 0, rounds = erRounds(120); round < rounds; ++round) {
    std::int64_t capacity = 1 + round % 3;
    std::vector<ErTask> tasks = erRandomTasks(rng, capacity, true);
    for (const ErClass& c : kErClasses) {
      if (!(capacity == 1 ? c.unary : c.cumulative)) continue;
      ErFixture f(capacity);
      for (const ErTask& t : tasks) f.addTask(t);
      bool failed = f.goFails(c.mask);
      erExpectSound(f, tasks, capacity, failed, std::string(c.name) + " " + erDescribe(tasks, capacity));
    }
  }
}

// The tree passes compute the same bounds as the quadratic ones.
TEST(EnergyReasoning, EnergyMaxTreeEqualsQuadratic) {
  std::mt19937_64 rng(515);
  for (int round = 0, rounds = erRounds(150); round < rounds; ++round) {
    std::int64_t capacity = 1 + round % 3;
    std::vector<ErTask> tasks = erRandomTasks(rng, capacity, true);
    std::vector<std::vector<std::int64_t>> seen;
    for (std::uint64_t mask : {kEnergyMaxN2, kEnergyMaxTree}) {
      ErFixture f(capacity);
      for (const ErTask& t : tasks) f.addTask(t);
      std::vector<std::int64_t> v{f.goFails(mask) ? 1 : 0};
      for (std::size_t i = 0; i < tasks.size() && v[0] == 0; ++i) {
        v.push_back(f.xs[i]->isAbsent() ? -1 : f.xs[i]->getLengthMax());
        v.push_back(f.ds[i]->getHeightMax());
      }
      seen.push_back(v);
    }
    EXPECT_EQ(seen[0], seen[1]) << erDescribe(tasks, capacity);
  }
}

// Precedences recorded on the resource's precedence graph (the unary and the discrete body), the
// same drawn resources: the graph's precedences hold in the reference too.
TEST(EnergyReasoning, PrecedenceEnergySoundWithRecordedPrecedences) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 60; ++round) {
    std::int64_t capacity = 1 + round % 3;
    std::vector<ErTask> tasks = erRandomTasks(rng, capacity, false);
    for (ErTask& t : tasks) t.optional = false;
    // A precedence a -> b recorded on the graph; the reference keeps the placements where a ends
    // by b's start.
    std::size_t a = rng() % tasks.size();
    std::size_t b = (a + 1) % tasks.size();
    ErEnumerator e(tasks, capacity);
    e.accept = [&e, a, b] { return e.start[a] + e.length[a] <= e.start[b]; };
    e.place(0);
    const ErReference& ref = e.ref;
    ErFixture f(capacity);
    for (const ErTask& t : tasks) f.addTask(t);
    f.r->use(0x4);
    auto* ct = static_cast<ZovsPrecGraphCtI*>(f.r->getPrecGraphCt(false));
    // The graph only records the precedences: its own reasoning sequences the nodes.
    ct->setGraphOnly(true);
    ct->addPrecedence(f.ds[a], f.ds[b]);
    ZovsPostEdgeFinder(f.r, kPrecEnergy);
    f.r->closeContributionSet(false);
    bool failed = false;
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    std::string what =
        "precedence " + std::to_string(a) + " -> " + std::to_string(b) + " " + erDescribe(tasks, capacity);
    if (failed) {
      EXPECT_FALSE(ref.feasible) << what;
      continue;
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!ref.possible[i]) continue;
      EXPECT_LE(f.xs[i]->getStartMin(), ref.minStart[i]) << what << " task " << i;
      EXPECT_GE(f.xs[i]->getEndMax(), ref.maxEnd[i]) << what << " task " << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Worked examples, each run forward and on the reflected windows

struct ErExample {
  const char* name;
  std::uint64_t mask;
  std::int64_t capacity;
  std::vector<ErTask> tasks;
  // Expected windows [est, lct) after the first propagation (forward orientation).
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
  // Expected length maxima and height maxima (-1: not checked).
  std::vector<std::int64_t> lengthMax = {};
  std::vector<std::int64_t> heightMax = {};
  // Tasks expected absent.
  std::vector<std::size_t> absent = {};
};

std::vector<ErExample> erExamples() {
  std::vector<ErExample> e;
  for (std::uint64_t em : {kEnergyMaxN2, kEnergyMaxTree}) {
    e.push_back({"unary: A p4 and B p3 in [0,10) bound A by 7 and B by 6",
                 em,
                 1,
                 {{0, 10, 4, 10}, {0, 10, 3, 10}},
                 {{0, 10}, {0, 10}},
                 {7, 6}});
    // Energy bound 6 with height 2: length at most 3, height at most ceil(6 / 2) = 3.
    e.push_back({"discrete C=2: A and B of energy 4 in [0,5) bound each energy by 6",
                 em,
                 2,
                 {{0, 5, 2, 5, 2, 2}, {0, 5, 2, 5, 2, 2}},
                 {{0, 5}, {0, 5}},
                 {3, 3}});
    e.push_back({"an optional task that does not fit a full window leaves",
                 em,
                 1,
                 {{0, 6, 3, 6}, {0, 6, 3, 6}, {0, 6, 2, 0, 1, 1, true}},
                 {{0, 6}, {0, 6}, {0, 6}},
                 {3, 3, -1},
                 {},
                 {2}});
    e.push_back({"a task that may have height 0 gets height maximum 0 when it does not fit",
                 em,
                 1,
                 {{0, 6, 3, 6}, {0, 6, 3, 6}, {0, 6, 2, 0, 0, 1}},
                 {{0, 6}, {0, 6}, {0, 6}},
                 {3, 3, 2},
                 {1, 1, 0}});
  }
  // Precedence energy: window-implied predecessors only (the graph examples have their own test).
  e.push_back({"two tasks do nothing", kPrecEnergy, 1, {{0, 10, 4}, {2, 20, 5}}, {{0, 10}, {2, 20}}});
  e.push_back({"positions: a single forced predecessor gives no push",
               kPositions,
               1,
               {{0, 10, 4}, {2, 20, 5}},
               {{0, 10}, {2, 20}}});
  // Three regular tasks released at 0 with durations 1, 2 and 3 give F = (1, 3, 6); an optional
  // task that cannot complete before any of them can start after it comes after all three.
  e.push_back({"positions: F = (1, 3, 6) pushes a task that is not regular past three tasks",
               kPositions,
               1,
               {{0, 10, 1}, {0, 10, 2}, {0, 10, 3}, {0, 30, 20, 0, 1, 1, true}},
               {{0, 10}, {0, 10}, {0, 10}, {6, 30}}});
  e.push_back({"positions: two forced predecessors push to F[1]",
               kPositions,
               1,
               {{0, 3, 1}, {0, 3, 2}, {0, 30, 3, 0, 1, 1, true}},
               {{0, 3}, {0, 3}, {3, 30}}});
  e.push_back({"level 2: X cannot fit before A and B",
               kLevel2,
               1,
               {{0, 10, 4}, {0, 10, 4}, {0, 20, 5}},
               {{0, 10}, {0, 10}, {8, 20}}});
  e.push_back({"level 2: a group whose slack exceeds twice the largest duration is skipped",
               kLevel2,
               1,
               {{0, 30, 4}, {0, 30, 4}, {0, 40, 5}},
               {{0, 30}, {0, 30}, {0, 40}}});
  e.push_back({"triples: C=3, c [0,10) p4, f [2,8) p5 c2, x [0,20) p8 c2 give est_x = 4",
               kTriples,
               3,
               {{0, 10, 4}, {2, 8, 5, 0, 2, 2}, {0, 20, 8, 0, 2, 2}},
               {{0, 10}, {2, 8}, {4, 20}}});
  e.push_back({"triples: a task with a compulsory part never starts a triple",
               kTriples,
               3,
               {{0, 6, 4}, {2, 8, 5, 0, 2, 2}, {0, 20, 8, 0, 2, 2}},
               {{0, 6}, {2, 8}, {0, 20}}});
  e.push_back({"triples: nothing overlaps c in every placement",
               kTriples,
               3,
               {{0, 10, 4}, {0, 20, 5, 0, 2, 2}, {0, 20, 8, 0, 2, 2}},
               {{0, 10}, {0, 20}, {0, 20}}});
  // Advanced timetabling, C = 2: U [0, 8) p 4 c 2 has no compulsory part, and G [0, 20) p 5 c 1
  // starting before 4 would overlap it wherever it goes: G is shifted to 4.
  e.push_back({"advanced timetabling: without compulsory parts a candidate still shifts G",
               kAdvancedTT,
               2,
               {{0, 8, 4, 0, 2, 2}, {0, 20, 5}},
               {{0, 8}, {4, 20}}});
  // The same with U fixed at [0, 4): a fixed task is never a candidate (the timetable handles it).
  e.push_back({"advanced timetabling: a fixed task is never a candidate and never shifted",
               kAdvancedTT,
               2,
               {{0, 4, 4, 0, 2, 2}, {0, 20, 5}},
               {{0, 4}, {0, 20}}});
  // G [0, 9) p 5 has a compulsory part [4, 5): the shift stops at its cap, lst_G = 4.
  e.push_back({"advanced timetabling: a task with a compulsory part is shifted up to its lst",
               kAdvancedTT,
               2,
               {{0, 8, 4, 0, 2, 2}, {0, 9, 5}},
               {{0, 8}, {4, 9}}});
  return e;
}

void erRunExample(const ErExample& c, bool mirrored) {
  ErFixture f(c.capacity);
  for (const ErTask& t : c.tasks) f.addTask(mirrored ? erMirrored(t) : t);
  ASSERT_NO_THROW(f.go(c.mask));
  for (std::size_t i = 0; i < c.windows.size(); ++i) {
    if (std::find(c.absent.begin(), c.absent.end(), i) != c.absent.end()) {
      EXPECT_TRUE(f.xs[i]->isAbsent()) << "task " << i;
      continue;
    }
    std::int64_t est = c.windows[i].first, lct = c.windows[i].second;
    if (mirrored) {
      std::int64_t e = est;
      est = kErMirror - lct;
      lct = kErMirror - e;
    }
    EXPECT_EQ(f.xs[i]->getStartMin(), est) << "task " << i;
    EXPECT_EQ(f.xs[i]->getEndMax(), lct) << "task " << i;
    if (i < c.lengthMax.size() && c.lengthMax[i] >= 0) {
      EXPECT_EQ(f.xs[i]->getLengthMax(), c.lengthMax[i]) << "task " << i;
    }
    if (i < c.heightMax.size() && c.heightMax[i] >= 0) {
      EXPECT_EQ(f.ds[i]->getHeightMax(), c.heightMax[i]) << "task " << i;
    }
  }
}

TEST(EnergyReasoning, WorkedExamplesBothOrientations) {
  for (const ErExample& c : erExamples()) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (mirrored ? " (mirrored)" : ""));
      erRunExample(c, mirrored);
    }
  }
}

// Precedence energy with the graph: A [0, 20) p 3 and B [1, 20) p 4 recorded before X [2, 30)
// p 2 give X start min 7 (unary); C = 4 with predecessors of energy 8 from 0 and c_X = 1 gives 2.
TEST(EnergyReasoning, PrecedenceEnergyOnTheGraph) {
  struct Case {
    const char* name;
    std::int64_t capacity;
    std::vector<ErTask> tasks;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"unary", 1, {{0, 20, 3}, {1, 20, 4}, {2, 30, 2}}, 7},
      {"discrete C=4", 4, {{0, 20, 2, 0, 2, 2}, {0, 20, 2, 0, 2, 2}, {1, 30, 2, 0, 1, 1}}, 2},
  };
  for (const Case& c : cases) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (mirrored ? " (mirrored)" : ""));
      ErFixture f(c.capacity);
      for (const ErTask& t : c.tasks) f.addTask(mirrored ? erMirrored(t) : t);
      f.r->use(0x4);
      auto* ct = static_cast<ZovsPrecGraphCtI*>(f.r->getPrecGraphCt(false));
      ct->setGraphOnly(true);
      for (std::size_t k = 0; k < 2; ++k) {
        if (mirrored)
          ct->addPrecedence(f.ds[2], f.ds[k]);
        else
          ct->addPrecedence(f.ds[k], f.ds[2]);
      }
      ZovsPostEdgeFinder(f.r, kPrecEnergy);
      f.r->closeContributionSet(false);
      ASSERT_NO_THROW(f.start());
      if (mirrored)
        EXPECT_EQ(f.xs[2]->getEndMax(), kErMirror - c.expected);
      else
        EXPECT_EQ(f.xs[2]->getStartMin(), c.expected);
    }
  }
}

// A fixed task at the start of a cumulative resource is cut at the first start min of a task that
// is not fixed (task flag 0x1000): the energy bounds leave it alone.
TEST(EnergyReasoning, TaskCutByTheFixedPrefixIsNotBounded) {
  for (std::uint64_t mask : {kEnergyMaxN2, kEnergyMaxTree}) {
    ErFixture f(3);
    for (const ErTask& t : std::vector<ErTask>{{0, 5, 5}, {2, 7, 5, 0, 1, 1}, {4, 10, 6}, {6, 20, 3, 10}}) f.addTask(t);
    ASSERT_NO_THROW(f.go(mask));
    ZovsEFTaskTableI* t = f.table();
    for (std::size_t k : {1u, 2u}) {
      std::int64_t cut = f.ds[k]->getIndex();
      ASSERT_TRUE(t->isMember(cut));
      EXPECT_NE(t->taskFlags(cut) & ZovsEFTaskTableI::TaskCutByPrefix, 0u) << k;
      EXPECT_EQ(f.ds[k]->getHeightMax(), 1) << k;
      EXPECT_EQ(f.xs[k]->getLengthMax(), f.xs[k]->getLengthMin()) << k;
    }
    // The task that is not fixed keeps its length maximum: [6, 20) offers more than 10 besides the others.
    EXPECT_EQ(f.xs[3]->getLengthMax(), 10);
  }
}

// ---------------------------------------------------------------------------------------------
// Complete searches: every algorithm alone keeps the optimum of small resources

struct ErSearch {
  ErFixture& f;
  std::int64_t capacity;
  std::int64_t best = INT64_MAX;
  // A leaf is a schedule when the profile fits; its makespan.
  void leaf() {
    std::int64_t end = 0;
    std::vector<std::int64_t> profile(64, 0);
    for (std::size_t i = 0; i < f.xs.size(); ++i) {
      ZovsIntervalVarI* x = f.xs[i];
      for (std::int64_t u = x->getStartMin(); u < x->getEndMin(); ++u) profile[u] += f.ds[i]->getHeightMin();
      end = std::max(end, x->getEndMin());
    }
    for (std::int64_t h : profile)
      if (h > capacity) return;
    best = std::min(best, end);
  }
  // Branches on the first task whose start is not fixed: at its start min, or later.
  void dive() {
    std::size_t i = 0;
    while (i < f.xs.size() && f.xs[i]->getStartMin() == f.xs[i]->getStartMax()) ++i;
    if (i == f.xs.size()) {
      leaf();
      return;
    }
    std::int64_t t = f.xs[i]->getStartMin();
    for (int branch = 0; branch < 2; ++branch) {
      f.m.pushState();
      bool failed = false;
      try {
        if (branch == 0)
          f.xs[i]->setStartMax(t, 5, 1);
        else
          f.xs[i]->setStartMin(t + 1, 4, 1);
        f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      if (!failed) dive();
      f.m.popState();
    }
  }
};

std::int64_t erBestMakespan(const std::vector<ErTask>& tasks, std::int64_t capacity) {
  ErEnumerator e(tasks, capacity);
  std::int64_t best = INT64_MAX;
  e.accept = [&e, &best] {
    std::int64_t end = 0;
    for (std::size_t i = 0; i < e.start.size(); ++i) end = std::max(end, e.start[i] + e.length[i]);
    best = std::min(best, end);
    return true;
  };
  e.place(0);
  return best;
}

TEST(EnergyReasoning, SearchesKeepTheOptimum) {
  std::mt19937_64 rng(4242);
  for (int round = 0, rounds = erRounds(30); round < rounds; ++round) {
    std::int64_t capacity = 1 + round % 3;
    std::vector<ErTask> tasks = erRandomTasks(rng, capacity, false);
    while (tasks.size() > 5) tasks.pop_back();
    for (ErTask& t : tasks) {
      t.optional = false;
      t.hMin = t.hMax = std::max<std::int64_t>(t.hMax, 1);
      t.lct = std::min(t.lct, t.est + t.p + 3);
    }
    std::int64_t optimum = erBestMakespan(tasks, capacity);
    std::uint64_t all = 0;
    std::vector<std::pair<std::string, std::uint64_t>> masks;
    for (const ErClass& c : kErClasses) {
      if (!(capacity == 1 ? c.unary : c.cumulative)) continue;
      masks.emplace_back(c.name, c.mask);
      all |= c.mask;
    }
    // The two energy-max variants exclude each other.
    masks.emplace_back("all together", all & ~kEnergyMaxN2);
    for (const auto& [name, mask] : masks) {
      ErFixture f(capacity);
      for (const ErTask& t : tasks) f.addTask(t);
      ErSearch search{f, capacity};
      if (!f.goFails(mask)) search.dive();
      EXPECT_EQ(search.best, optimum) << name << " " << erDescribe(tasks, capacity);
    }
  }
}

// The same kind of search run by the engine's search, where a failure leaves the sweeps by a jump
// (no destructor runs): the sweeps that fail leave the table fit for the next propagation, and
// every schedule of the resource is found.
struct ErBranchGoal : ZovKSRGoalI {
  std::vector<ZovsIntervalVarI*>* xs;
  ErBranchGoal(ZovManagerI* m, std::vector<ZovsIntervalVarI*>* x) : ZovKSRGoalI(m), xs(x) {}
  ZovKSRGoalI* execute() override;
};
struct ErStartGoal : ZovKSRGoalI {
  ZovsIntervalVarI* x;
  std::int64_t t;
  bool atStart;
  ZovKSRGoalI* next;
  ErStartGoal(ZovManagerI* m, ZovsIntervalVarI* v, std::int64_t time, bool fix, ZovKSRGoalI* then)
      : ZovKSRGoalI(m), x(v), t(time), atStart(fix), next(then) {}
  ZovKSRGoalI* execute() override {
    if (atStart)
      x->setStartMax(t, 5, 1);
    else
      x->setStartMin(t + 1, 4, 1);
    return next;
  }
};
ZovKSRGoalI* ErBranchGoal::execute() {
  for (ZovsIntervalVarI* x : *xs) {
    if (x->getStartMin() == x->getStartMax()) continue;
    ZovManagerI* m = getManager();
    std::int64_t t = x->getStartMin();
    return ZovOr(m->make<ErStartGoal>(m, x, t, true, this), m->make<ErStartGoal>(m, x, t, false, this));
  }
  return nullptr;
}

std::int64_t erScheduleCount(const std::vector<ErTask>& tasks, std::int64_t capacity) {
  ErEnumerator e(tasks, capacity);
  std::int64_t count = 0;
  e.accept = [&count] {
    ++count;
    return true;
  };
  e.place(0);
  return count;
}

TEST(EnergyReasoning, EngineSearchesFindEverySchedule) {
  std::mt19937_64 rng(777);
  for (int round = 0, rounds = erRounds(24); round < rounds; ++round) {
    std::int64_t capacity = 1 + round % 3;
    std::vector<ErTask> tasks = erRandomTasks(rng, capacity, false);
    while (tasks.size() > 5) tasks.pop_back();
    for (ErTask& t : tasks) {
      t.optional = false;
      t.hMin = t.hMax = std::max<std::int64_t>(t.hMax, 1);
      t.lct = std::min(t.lct, t.est + t.p + 3);
    }
    std::int64_t expected = erScheduleCount(tasks, capacity);
    std::uint64_t mask = capacity == 1 ? kEnergyMaxTree | kPrecEnergy | kPositions | kLevel2 | (1u << 11)
                                       : kEnergyMaxTree | kPrecEnergy | kTriples | kAdvancedTT;
    ErFixture f(capacity);
    for (const ErTask& t : tasks) f.addTask(t);
    ZovsPostEdgeFinder(f.r, mask);
    f.r->closeContributionSet(false);
    f.s->postInitEvent();
    ZovKSRSearchI* search = f.m.startNewSearch(f.m.make<ErBranchGoal>(&f.m, &f.xs));
    std::int64_t found = 0;
    while (search->next()) {
      std::vector<std::int64_t> profile(64, 0);
      bool fits = true;
      for (std::size_t i = 0; i < f.xs.size(); ++i)
        for (std::int64_t u = f.xs[i]->getStartMin(); u < f.xs[i]->getEndMin(); ++u)
          fits = fits && (profile[u] += f.ds[i]->getHeightMin()) <= capacity;
      if (fits) ++found;
    }
    search->end();
    EXPECT_EQ(found, expected) << erDescribe(tasks, capacity);
  }
}

}  // namespace energy_reasoning_test

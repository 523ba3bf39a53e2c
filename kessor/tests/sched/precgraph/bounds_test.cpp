// Time bounds along the precedence graph and the reasoning on its unranked intervals, against hand
// computations and against an enumeration of the placements of small random instances.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/transition_time.h"

namespace {

// Distances given by a plain matrix over the demands' registration indices; each demand is its own
// type, so the smallest outgoing and incoming distances leave the diagonal out.
class BoundsTestDistances : public ZovsTransitionTimeI {
public:
  BoundsTestDistances(ZovsSchedulerI* s, std::vector<std::vector<std::int64_t>> m)
      : ZovsTransitionTimeI(s), m_(std::move(m)) {}
  std::int64_t at(const ZovsDemandI* a, const ZovsDemandI* b) const {
    return m_[static_cast<std::size_t>(a->getIndex())][static_cast<std::size_t>(b->getIndex())];
  }
  std::int64_t getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const override { return at(a, b); }
  std::int64_t getMinDistance() const override { return 0; }
  std::int64_t getMaxDistance() const override { return 0; }
  std::int64_t getRangeDistance(std::int64_t, std::int64_t, std::int64_t, std::int64_t) const override { return 0; }
  std::int64_t getMaxOut(const ZovsDemandI* d) const override { return extreme(d->getIndex(), true, true); }
  std::int64_t getMaxOutOfRange(std::int64_t a, std::int64_t) const override { return extreme(a, true, true); }
  std::int64_t getMaxIn(const ZovsDemandI* d) const override { return extreme(d->getIndex(), false, true); }
  std::int64_t getMaxInOfRange(std::int64_t a, std::int64_t) const override { return extreme(a, false, true); }
  std::int64_t getMinOut(const ZovsDemandI* d) const override { return extreme(d->getIndex(), true, false); }
  std::int64_t getMinOutOfRange(std::int64_t a, std::int64_t) const override { return extreme(a, true, false); }
  std::int64_t getMinIn(const ZovsDemandI* d) const override { return extreme(d->getIndex(), false, false); }
  std::int64_t getMinInOfRange(std::int64_t a, std::int64_t) const override { return extreme(a, false, false); }
  std::int64_t getMinLeaving(std::int64_t, std::int64_t) const override { return 0; }
  std::int64_t getMinEntering(std::int64_t, std::int64_t) const override { return 0; }
  void getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab, std::int64_t& ba) const override {
    ab = at(a, b);
    ba = at(b, a);
  }
  std::int64_t getTriangleExcess() const override {
    std::int64_t excess = 0;
    std::size_t n = m_.size();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k)
          if (i != j && j != k && i != k) excess = std::max(excess, m_[i][k] - m_[i][j] - m_[j][k]);
    return excess;
  }

private:
  std::int64_t extreme(std::int64_t i, bool row, bool largest) const {
    std::int64_t best = largest ? 0 : ZovsHorizon;
    for (std::size_t j = 0; j < m_.size(); ++j) {
      if (static_cast<std::int64_t>(j) == i) continue;
      std::int64_t v = row ? m_[static_cast<std::size_t>(i)][j] : m_[j][static_cast<std::size_t>(i)];
      best = largest ? std::max(best, v) : std::min(best, v);
    }
    return m_.size() <= 1 ? 0 : best;
  }
  std::vector<std::vector<std::int64_t>> m_;
};

struct BoundsFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  std::vector<ZovsDemandI*> ds;
  // An interval of start [a, b] and fixed length, with a pulse of height 1 on the resource.
  ZovsDemandI* add(std::int64_t a, std::int64_t b, std::int64_t length, bool present = true) {
    auto* x = interval(a, b, length, length, a + length, b + length, present);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
    d->setResource(r, true);
    ds.push_back(d);
    return d;
  }
  // The distance objects hold vectors: the fixture owns them (manager objects are never destroyed).
  std::vector<std::unique_ptr<BoundsTestDistances>> owned;
  BoundsTestDistances* matrix(std::vector<std::vector<std::int64_t>> values) {
    owned.push_back(std::make_unique<BoundsTestDistances>(s, std::move(values)));
    return owned.back().get();
  }
  void distances(const std::vector<std::vector<std::int64_t>>& values, bool alsoDirect = false) {
    BoundsTestDistances* t = matrix(values);
    r->setTransitionTime(t, false);
    if (alsoDirect) r->setTransitionTime(t, true);
  }
  ZovsPrecGraphCtI* ct() { return static_cast<ZovsPrecGraphCtI*>(r->getPrecGraphCt(false)); }
  ZovsPrecGraphI* g() { return ct()->getGraph(); }
  void go(bool close = true, bool full = false) {
    r->use(full ? 0x8 : 0x4);
    if (close) r->closeContributionSet(false);
    start();
  }
  ZovsIntervalVarI* x(std::size_t i) const { return ds[i]->getInterval(); }
  void rankLast(ZovsDemandI* d) { g()->notifyEvent(3, d->getNodeIndex(), g()->getHead(5)); }
  bool attempt(const std::function<void()>& f) {
    try {
      f();
      propagate();
      return true;
    } catch (const ZovKSRFailException&) {
      return false;
    } catch (const KivException& e) {
      ADD_FAILURE() << e.getMessage();
      return false;
    } catch (...) {
      ADD_FAILURE() << abi::__cxa_current_exception_type()->name();
      return false;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Hand-computed cases

TEST(PrecGraphBounds, ARankedChainWithoutDistancesPushesEveryBound) {
  BoundsFixture f;
  f.add(0, 20, 5);
  f.add(0, 20, 3);
  f.add(0, 20, 4);
  f.go(false);
  ASSERT_TRUE(f.attempt([&] {
    for (auto* d : f.ds) f.ct()->rankFirst(d);
  }));
  // Every distance is 0: each starts at the end of the one before, ends by the start of the next.
  EXPECT_EQ(f.x(1)->getStartMin(), 5);
  EXPECT_EQ(f.x(2)->getStartMin(), 8);
  EXPECT_EQ(f.x(1)->getEndMax(), 20);
  EXPECT_EQ(f.x(0)->getEndMax(), 17);
  EXPECT_EQ(f.x(0)->getStartMax(), 12);
}

TEST(PrecGraphBounds, ANonContributingIntervalInTheChainDoesNotStopTheWalk) {
  BoundsFixture f;
  f.add(0, 20, 5);
  f.add(0, 20, 3, false);
  f.add(0, 20, 4);
  f.go(false);
  ASSERT_TRUE(f.attempt([&] {
    for (auto* d : f.ds) f.ct()->rankFirst(d);
  }));
  // The optional interval receives bounds from both sides; the walk goes on past it.
  EXPECT_EQ(f.x(1)->getStartMin(), 5);
  EXPECT_EQ(f.x(1)->getEndMax(), 20);
  EXPECT_EQ(f.x(2)->getStartMin(), 5);
  EXPECT_EQ(f.x(0)->getEndMax(), 20);
  EXPECT_FALSE(f.x(1)->isPresent());
  EXPECT_FALSE(f.x(1)->isAbsent());
}

TEST(PrecGraphBounds, TriangleUnsafeDistancesReachEveryLaterInterval) {
  struct Case {
    const char* name;
    std::int64_t farDistance;
    std::int64_t thirdStartMin;
  };
  // From the first to the third the distance is 10, through the second 0 + 0: only the unsafe
  // form links the first interval to the third.
  const Case cases[] = {{"triangle-safe", 0, 10}, {"triangle-unsafe", 10, 15}};
  for (const Case& c : cases) {
    BoundsFixture f;
    f.add(0, 40, 5);
    f.add(5, 40, 5);
    f.add(0, 40, 5);
    f.distances({{0, 0, c.farDistance}, {0, 0, 0}, {0, 0, 0}});
    f.go(false);
    EXPECT_EQ(f.ct()->isTriangleUnsafe(), c.farDistance > 0) << c.name;
    ASSERT_TRUE(f.attempt([&] {
      for (auto* d : f.ds) f.ct()->rankFirst(d);
    })) << c.name;
    EXPECT_EQ(f.x(2)->getStartMin(), c.thirdStartMin) << c.name;
  }
}

TEST(PrecGraphBounds, AnIntervalLeavingTheChainLeavesTheCandidateNeighbours) {
  BoundsFixture f;
  f.add(0, 30, 5);
  f.add(0, 30, 2, false);
  f.add(0, 40, 3);
  // Direct distances of their own: 5 from the first to the third, 0 through the optional one.
  f.r->setTransitionTime(f.matrix({{0, 0, 5}, {0, 0, 0}, {0, 0, 0}}), true);
  f.distances({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  f.go(false);
  ASSERT_TRUE(f.ct()->hasDirectDistances());
  ASSERT_TRUE(f.attempt([&] {
    for (auto* d : f.ds) f.ct()->rankFirst(d);
  }));
  // The third follows the optional one (end 7 at the earliest) or the first (end 5, plus 5).
  EXPECT_EQ(f.x(2)->getStartMin(), 7);
  ASSERT_TRUE(f.attempt([&] { f.x(1)->setPresence(false, 10, 0); }));
  EXPECT_EQ(f.x(2)->getStartMin(), 10);
}

TEST(PrecGraphBounds, AnIntervalThatCannotBeFirstStartsAfterAPossibleFirstEnds) {
  BoundsFixture f;
  f.add(0, 30, 5);         // cannot be first
  f.add(0, 30, 4, false);  // optional, can be first, smallest end minimum 4
  f.add(2, 30, 6);         // end minimum 8
  f.go();
  ASSERT_TRUE(f.attempt([&] { f.ct()->rankNotFirst(f.ds[0]); }));
  EXPECT_FALSE(f.g()->node(f.ds[0]->getNodeIndex())->canBeFirst());
  EXPECT_EQ(f.x(0)->getStartMin(), 4);
}

TEST(PrecGraphBounds, DetectFirstRanksOnlyAnIntervalNoOtherCanPrecede) {
  struct Case {
    const char* name;
    std::int64_t a0, a1, b0, b1;
    bool ranked;
  };
  const Case cases[] = {
      {"shared smallest start maximum, the other ends by it", 0, 5, 0, 5, false},
      {"the other cannot end by it", 0, 2, 4, 10, true},
      {"the other ends exactly at it", 0, 3, 0, 10, false},
  };
  for (const Case& c : cases) {
    BoundsFixture f;
    f.add(c.a0, c.a1, 3);
    f.add(c.b0, c.b1, 3);
    f.go();
    ASSERT_TRUE(f.attempt([] {})) << c.name;
    EXPECT_EQ(f.g()->node(f.ds[0]->getNodeIndex())->isRankedFirst(), c.ranked) << c.name;
  }
}

TEST(PrecGraphBounds, TheReadmissionOfPossibleFirstsChargesItsWork) {
  BoundsFixture f;
  f.add(0, 50, 5);
  f.add(0, 50, 5);
  f.add(0, 50, 5);
  f.go(false);
  ASSERT_TRUE(f.attempt([&] { f.ct()->rankNotFirst(f.ds[0]); }));
  double before = f.m.getWork();
  ASSERT_TRUE(f.attempt([&] { f.ct()->rankFirst(f.ds[1]); }));
  // Without a distance object: a scan of the two unranked intervals, a test of the one that
  // cannot be first (its only predecessor is ranked first now: it is possible first again).
  EXPECT_NEAR(f.m.getWork() - before, 65.5427666266 + 2 * 9.69865722847 + 307.869959964 + 19.0038108191, 1e-6);
  EXPECT_TRUE(f.g()->node(f.ds[0]->getNodeIndex())->canBeFirst());
}

TEST(PrecGraphBounds, WithTransitionsAnIntervalThatDelaysTheOthersTooMuchIsNotFirst) {
  struct Case {
    const char* name;
    std::int64_t lastStartMax;
    bool canBeFirst;
  };
  // The first interval then the other two, one unit apart each: both others must start by 6 and 7
  // (after 5 + 1 and 7 + 1 at the earliest); with 12 there is room.
  const Case cases[] = {{"no room after it", 7, false}, {"room after it", 12, true}};
  for (const Case& c : cases) {
    BoundsFixture f;
    f.add(0, 30, 4);
    f.add(0, 6, 2);
    f.add(0, c.lastStartMax, 2);
    f.distances({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}, true);
    f.go(false);
    ASSERT_TRUE(f.attempt([] {})) << c.name;
    EXPECT_EQ(f.g()->node(f.ds[0]->getNodeIndex())->canBeFirst(), c.canBeFirst) << c.name;
  }
}

TEST(PrecGraphBounds, AnOverloadedUnrankedSetFails) {
  BoundsFixture f;
  f.add(0, 4, 5);
  f.add(0, 4, 5);
  // Starts at 0 at the earliest, the later one starts by 4: 4 + 5 - 0 < 10.
  EXPECT_FALSE(f.attempt([&] { f.go(false); }));
}

TEST(PrecGraphBounds, TheUnrankedSetBoundsTheChainEnds) {
  BoundsFixture f;
  f.add(0, 50, 2);
  f.add(10, 20, 5);
  f.add(10, 20, 5);
  f.add(0, 50, 2);
  f.go();
  ASSERT_TRUE(f.attempt([&] {
    f.ct()->rankFirst(f.ds[0]);
    f.rankLast(f.ds[3]);
  }));
  // The two unranked ones fit in [10, 25]: the first chain ends by 25 - 10, the last starts at 20.
  EXPECT_EQ(f.x(0)->getEndMax(), 15);
  EXPECT_EQ(f.x(3)->getStartMin(), 20);
}

// ---------------------------------------------------------------------------------------------
// Enumeration

struct BoundsInstance {
  std::vector<std::int64_t> a, b, len;
  std::vector<bool> optional;
  std::vector<std::vector<std::int64_t>> m;  // empty: no distances
  bool sameDirect = false;                   // the direct distances are the general ones
  std::vector<int> firsts, lasts;            // order of the ranking decisions of each chain
  std::vector<std::pair<int, int>> precedences;
};

// Start windows, end windows and presence over the feasible placements.
struct BoundsHull {
  bool feasible = false;
  std::int64_t excluded = 0;
  std::vector<std::int64_t> sMin, sMax;
  std::vector<bool> canBePresent, canBeAbsent;
};

// With chains (each in time order), a feasible placement whose order they forbid is counted in
// excluded.
BoundsHull enumerate(const BoundsInstance& in, const std::vector<int>* chainFirsts = nullptr,
                     const std::vector<int>* chainLasts = nullptr) {
  int n = static_cast<int>(in.a.size());
  BoundsHull hull;
  hull.sMin.assign(n, ZovsHorizon);
  hull.sMax.assign(n, -ZovsHorizon);
  hull.canBePresent.assign(n, false);
  hull.canBeAbsent.assign(n, false);
  auto dist = [&](int i, int j) { return in.m.empty() ? 0 : in.m[i][j]; };
  for (int mask = 0; mask < (1 << n); ++mask) {
    bool ok = true;
    for (int i = 0; i < n; ++i)
      if (!(mask & (1 << i)) && !in.optional[i]) ok = false;
    if (!ok) continue;
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
      if (mask & (1 << i)) order.push_back(i);
    std::sort(order.begin(), order.end());
    do {
      // Ranked-first members first in rank order, ranked-last ones last in order.
      std::vector<int> pos(n, -1);
      for (std::size_t k = 0; k < order.size(); ++k) pos[order[k]] = static_cast<int>(k);
      std::vector<int> pf, pl;
      for (int i : in.firsts)
        if (pos[i] >= 0) pf.push_back(i);
      // Each ranked-last interval goes right before the ones ranked last earlier.
      for (auto it = in.lasts.rbegin(); it != in.lasts.rend(); ++it)
        if (pos[*it] >= 0) pl.push_back(*it);
      bool good = true;
      for (std::size_t k = 0; k < pf.size() && good; ++k) good = order[k] == pf[k];
      for (std::size_t k = 0; k < pl.size() && good; ++k) good = order[order.size() - pl.size() + k] == pl[k];
      for (auto [p, q] : in.precedences)
        if (good && pos[p] >= 0 && pos[q] >= 0) good = pos[p] < pos[q];
      if (!good) continue;
      std::size_t k = order.size();
      std::vector<std::int64_t> est(n), lst(n);
      for (std::size_t u = 0; u < k; ++u) {
        int j = order[u];
        est[j] = in.a[j];
        for (std::size_t v = 0; v < u; ++v)
          est[j] = std::max(est[j], est[order[v]] + in.len[order[v]] + dist(order[v], j));
      }
      for (std::size_t u = k; u-- > 0;) {
        int i = order[u];
        lst[i] = in.b[i];
        for (std::size_t v = u + 1; v < k; ++v)
          lst[i] = std::min(lst[i], lst[order[v]] - in.len[i] - dist(i, order[v]));
      }
      for (int i : order)
        if (est[i] > lst[i]) good = false;
      if (!good) continue;
      hull.feasible = true;
      if (chainFirsts) {
        std::vector<int> cf, cl;
        for (int i : *chainFirsts)
          if (pos[i] >= 0) cf.push_back(i);
        for (int i : *chainLasts)
          if (pos[i] >= 0) cl.push_back(i);
        bool kept = cf.size() + cl.size() <= order.size();
        for (std::size_t q = 0; q < cf.size() && kept; ++q) kept = order[q] == cf[q];
        for (std::size_t q = 0; q < cl.size() && kept; ++q) kept = order[order.size() - cl.size() + q] == cl[q];
        if (!kept) ++hull.excluded;
      }
      for (int i = 0; i < n; ++i) {
        if (pos[i] < 0) {
          hull.canBeAbsent[i] = true;
          continue;
        }
        hull.canBePresent[i] = true;
        hull.sMin[i] = std::min(hull.sMin[i], est[i]);
        hull.sMax[i] = std::max(hull.sMax[i], lst[i]);
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return hull;
}

std::string describe(const BoundsInstance& in) {
  std::ostringstream os;
  for (std::size_t i = 0; i < in.a.size(); ++i)
    os << " [" << in.a[i] << "," << in.b[i] << "]+" << in.len[i] << (in.optional[i] ? "?" : "");
  if (in.sameDirect) os << " direct";
  os << " firsts";
  for (int i : in.firsts) os << " " << i;
  os << " lasts";
  for (int i : in.lasts) os << " " << i;
  for (auto [p, q] : in.precedences) os << " prec " << p << "<" << q;
  if (!in.m.empty()) {
    os << " m";
    for (auto& row : in.m) {
      os << " |";
      for (auto v : row) os << " " << v;
    }
  }
  return os.str();
}

BoundsInstance randomInstance(std::mt19937& rng, int distances) {
  std::uniform_int_distribution<int> count(2, 7);
  int n = count(rng);
  BoundsInstance in;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < n; ++i) {
    std::int64_t a = pick(0, 12);
    in.a.push_back(a);
    in.b.push_back(a + pick(0, 14));
    in.len.push_back(pick(1, 4));
    in.optional.push_back(pick(0, 3) == 0);
  }
  if (distances > 0) {
    in.m.assign(n, std::vector<std::int64_t>(n, 0));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j) in.m[i][j] = distances == 1 ? pick(1, 2) : pick(0, 6);
    in.sameDirect = pick(0, 1) == 1;
  }
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), rng);
  int nf = pick(0, n);
  int nl = pick(0, n - nf);
  in.firsts.assign(perm.begin(), perm.begin() + nf);
  in.lasts.assign(perm.begin() + nf, perm.begin() + nf + nl);
  if (pick(0, 1) == 1 && n - nf - nl >= 2) in.precedences.push_back({perm[nf + nl], perm[nf + nl + 1]});
  return in;
}

// Builds the instance, applies its decisions in the order given by steps and propagates.
struct BoundsRun {
  bool ok = true;
  std::vector<int> firsts, lasts;  // the graph's chains at the end, in time order
  std::vector<Window> windows;
  std::vector<bool> present, absent;
};

BoundsRun run(const BoundsInstance& in, bool close, bool full = false) {
  BoundsFixture f;
  int n = static_cast<int>(in.a.size());
  for (int i = 0; i < n; ++i) f.add(in.a[i], in.b[i], in.len[i], !in.optional[i]);
  if (!in.m.empty()) f.distances(in.m, in.sameDirect);
  BoundsRun out;
  out.ok = f.attempt([&] { f.go(close, full); });
  if (out.ok)
    out.ok = f.attempt([&] {
      for (auto [p, q] : in.precedences) f.ct()->addPrecedence(f.ds[p], f.ds[q]);
      std::size_t k = std::max(in.firsts.size(), in.lasts.size());
      auto open = [&](int j) { return !f.x(j)->isAbsent() && !f.g()->node(f.ds[j]->getNodeIndex())->isRanked(); };
      for (std::size_t i = 0; i < k; ++i) {
        if (i < in.firsts.size() && open(in.firsts[i])) f.ct()->rankFirst(f.ds[in.firsts[i]]);
        if (i < in.lasts.size() && open(in.lasts[i])) f.rankLast(f.ds[in.lasts[i]]);
        f.propagate();
      }
    });
  // The graph may have ranked intervals by itself: its chains, in time order.
  if (out.ok)
    for (bool first : {true, false}) {
      std::vector<std::pair<std::int64_t, int>> chain;
      for (int i = 0; i < n; ++i) {
        const ZovsPrecGraphNode* node = f.g()->node(f.ds[i]->getNodeIndex());
        if (!f.x(i)->isAbsent() && (first ? node->isRankedFirst() : node->isRankedLast()))
          chain.push_back({first ? node->rank() : -node->rank(), i});
      }
      std::sort(chain.begin(), chain.end());
      for (auto [rank, i] : chain) (first ? out.firsts : out.lasts).push_back(i);
    }
  if (!out.ok) return out;
  for (int i = 0; i < n; ++i) {
    out.windows.push_back(windowOf(f.x(i)));
    out.present.push_back(f.x(i)->isPresent());
    out.absent.push_back(f.x(i)->isAbsent());
  }
  return out;
}

TEST(PrecGraphBounds, PropagationNeverExcludesAFeasiblePlacement) {
  std::mt19937 rng(20261231);
  for (int round = 0; round < 150; ++round) {
    int distances = round % 3;  // none, triangle-safe (1 or 2), arbitrary
    BoundsInstance in = randomInstance(rng, distances);
    bool close = round % 2 == 0;
    bool full = round % 5 == 4;
    BoundsRun got = run(in, close, full);
    BoundsHull hull = enumerate(in, &got.firsts, &got.lasts);
    std::ostringstream name;
    name << "round " << round << " distances " << distances << " closed " << close << " full " << full << describe(in);
    if (!got.ok) {
      EXPECT_FALSE(hull.feasible) << name.str();
      continue;
    }
    EXPECT_EQ(hull.excluded, 0) << name.str();
    for (std::size_t i = 0; i < in.a.size(); ++i) {
      if (hull.canBePresent[i]) {
        EXPECT_FALSE(got.absent[i]) << name.str() << " interval " << i;
        if (got.absent[i]) continue;
        EXPECT_LE(got.windows[i].sMin, hull.sMin[i]) << name.str() << " interval " << i;
        EXPECT_GE(got.windows[i].sMax, hull.sMax[i]) << name.str() << " interval " << i;
        EXPECT_LE(got.windows[i].eMin, hull.sMin[i] + in.len[i]) << name.str() << " interval " << i;
        EXPECT_GE(got.windows[i].eMax, hull.sMax[i] + in.len[i]) << name.str() << " interval " << i;
      }
      if (hull.canBeAbsent[i]) {
        EXPECT_FALSE(got.present[i]) << name.str() << " interval " << i;
      }
    }
  }
}

TEST(PrecGraphBounds, OnAFullyRankedChainTheBoundsAreTheEnumeratedHull) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    int distances = round % 2;  // none, triangle-safe
    BoundsInstance in = randomInstance(rng, distances);
    std::size_t n = in.a.size();
    std::fill(in.optional.begin(), in.optional.end(), false);
    in.precedences.clear();
    in.lasts.clear();
    in.firsts.clear();
    for (std::size_t i = 0; i < n; ++i) in.firsts.push_back(static_cast<int>(i));
    std::shuffle(in.firsts.begin(), in.firsts.end(), rng);
    BoundsHull hull = enumerate(in);
    // An open demand set: the graph ranks nothing by itself, the chain is the one decided.
    BoundsRun got = run(in, false);
    std::ostringstream name;
    name << "round " << round << " distances " << distances << describe(in);
    EXPECT_EQ(got.ok, hull.feasible) << name.str();
    if (!got.ok || !hull.feasible) continue;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(got.windows[i].sMin, hull.sMin[i]) << name.str() << " interval " << i;
      EXPECT_EQ(got.windows[i].sMax, hull.sMax[i]) << name.str() << " interval " << i;
    }
  }
}

// One ranking decision puts three intervals last at once: t3 by the decision, the optional t2 as
// its declared predecessor, t1 as the only interval left that can be last (t0 and t4 precede it).
// t1 must end two before t3 starts whether t2 is there or not: the bounds of t1 are those of the
// enumerated placements that keep the three last in that order.
TEST(PrecGraphBounds, AnIntervalRankedLastWithAnOptionalOneInOneStepKeepsTheSetupToTheNext) {
  struct Case {
    const char* name;
    std::int64_t optionalLength;
    bool sameDirect;
  };
  const Case cases[] = {{"general distances only", 1, false},
                        {"direct distances the general ones", 1, true},
                        {"longer optional interval", 2, false},
                        {"longer optional interval, direct distances the general ones", 2, true}};
  for (const Case& c : cases) {
    BoundsInstance in;
    in.a = {0, 0, 0, 0, 0};
    in.b = {20, 20, 20, 20, 20};
    in.len = {1, 1, c.optionalLength, 1, 1};
    in.optional = {false, false, true, false, false};
    // t3 of its own type: a setup of 2 to and from it.
    in.m = {{0, 0, 0, 2, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 2, 0}, {2, 2, 2, 0, 2}, {0, 0, 0, 2, 0}};
    in.sameDirect = c.sameDirect;
    in.lasts = {3, 2, 1};
    in.precedences = {{0, 1}, {4, 1}};
    BoundsHull hull = enumerate(in);
    ASSERT_TRUE(hull.feasible) << c.name;
    BoundsFixture f;
    for (std::size_t i = 0; i < in.a.size(); ++i) f.add(in.a[i], in.b[i], in.len[i], !in.optional[i]);
    f.distances(in.m, in.sameDirect);
    ASSERT_TRUE(f.attempt([&] { f.go(); })) << c.name;
    ASSERT_TRUE(f.attempt([&] {
      f.ct()->setNext(f.ds[2], f.ds[3]);
      for (auto [p, q] : in.precedences) f.ct()->addPrecedence(f.ds[p], f.ds[q]);
    })) << c.name;
    ASSERT_TRUE(f.attempt([&] {
      f.s->applyDecision(ZovsDecideRankLast, f.ds[3], nullptr, f.ct()->nextFreeLastPosition());
    })) << c.name;
    for (int i : {1, 2, 3}) ASSERT_TRUE(f.g()->node(f.ds[i]->getNodeIndex())->isRankedLast()) << c.name << " " << i;
    ASSERT_FALSE(f.x(2)->isPresent() || f.x(2)->isAbsent()) << c.name;
    for (std::size_t i = 0; i < in.a.size(); ++i) {
      Window w = windowOf(f.x(i));
      EXPECT_LE(w.sMin, hull.sMin[i]) << c.name << " interval " << i;
      EXPECT_GE(w.sMax, hull.sMax[i]) << c.name << " interval " << i;
    }
    EXPECT_EQ(f.x(1)->getStartMax(), hull.sMax[1]) << c.name;
    EXPECT_EQ(f.x(1)->getEndMax(), hull.sMax[1] + in.len[1]) << c.name;
  }
}

}  // namespace

// A constraint demand on the resource has no node of the graph. The requests on it must leave the
// graph as it was: the orders the intervals can take stay exactly those an enumeration of their
// placements allows.
TEST(PrecGraphBounds, RequestsOnADemandWithoutANodeLeaveTheOrdersAsTheyWere) {
  struct Request {
    const char* name;
    std::function<void(ZovsPrecGraphCtI*, ZovsDemandI*)> apply;
  };
  const Request requests[] = {
      {"rankFirst", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->rankFirst(d); }},
      {"rankNotFirst", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->rankNotFirst(d); }},
      {"rankNotLast", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->rankNotLast(d); }},
      {"setNotSetup", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->setNotSetup(d); }},
      {"setNotTeardown", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->setNotTeardown(d); }},
      {"setToContribute", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->setToContribute(d); }},
      {"setToNotContribute", [](ZovsPrecGraphCtI* c, ZovsDemandI* d) { c->setToNotContribute(d); }},
      {"the demand's setNotSetup", [](ZovsPrecGraphCtI*, ZovsDemandI* d) { ZovsSetDemandNotSetup(d); }},
      {"the demand's setNotTeardown", [](ZovsPrecGraphCtI*, ZovsDemandI* d) { ZovsSetDemandNotTeardown(d); }},
  };
  // Two present intervals of fixed length: the second cannot start after the first has ended.
  const std::int64_t windows[2][3] = {{0, 20, 5}, {0, 3, 3}};
  auto feasible = [&](const std::vector<std::size_t>& order) {
    std::int64_t t = 0;
    for (std::size_t i : order) {
      t = std::max(t, windows[i][0]);
      if (t > windows[i][1]) return false;
      t += windows[i][2];
    }
    return true;
  };
  for (bool full : {false, true})
    for (const Request& q : requests)
      for (std::vector<std::size_t> order : {std::vector<std::size_t>{0, 1}, std::vector<std::size_t>{1, 0}}) {
        std::string name = std::string(q.name) + (full ? " full" : " light") + " order " + std::to_string(order[0]) +
                           std::to_string(order[1]);
        BoundsFixture f;
        for (const auto& w : windows) f.add(w[0], w[1], w[2]);
        ZovsDemandI* d = ZovsDemandI::makeAlwaysIn(f.interval(0, 20, 4, 4, 4, 24, true), 0, 1);
        d->setResource(f.r, true);
        f.go(false, full);
        ASSERT_EQ(d->getResource(), f.r) << name;
        ASSERT_LT(d->getNodeIndex(), 0) << name;
        EXPECT_TRUE(f.attempt([&] { q.apply(f.ct(), d); })) << name;
        bool ranked = f.attempt([&] { f.ct()->rankFirst(f.ds[order[0]]); }) &&
                      f.attempt([&] { f.ct()->rankFirst(f.ds[order[1]]); });
        EXPECT_EQ(ranked, feasible(order)) << name;
      }
}

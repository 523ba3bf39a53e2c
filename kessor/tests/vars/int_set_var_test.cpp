#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "test_support.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_set_var.h"

namespace {

using Values = std::vector<std::int64_t>;

ZovKSRIntSetVarI* makeSetVar(ZovManagerI& m, const Values& universe, const char* name = nullptr) {
  return m.make<ZovKSRIntSetVarI>(&m, static_cast<std::int64_t>(universe.size()), universe.data(), name);
}

Values members(const ZovKSRIntSetVarI* s, bool required) {
  Values out;
  const ZovKSRIntSetI* u = s->getUniverse();
  for (std::int64_t i = 0; i < u->getCount(); ++i) {
    std::int64_t v = u->valueAt(i);
    if (required ? s->isRequired(v) : s->isPossible(v)) out.push_back(v);
  }
  return out;
}

// What a demon saw of its set variable's changes, in the order the iterators give them.
struct IntSetVarSeen {
  int runs = 0;
  std::vector<Values> removed;
  std::vector<Values> added;
  std::vector<std::size_t> singleCells;
  std::vector<std::size_t> rangeCells;
  ZovKSRIntSetVarI* var = nullptr;
  std::int64_t removeOnFirstRun = ZovIntMax;  // a change the demon makes to its own variable
};

struct RecordingDemon : ZovKSRDemonI {
  RecordingDemon(ZovManagerI* m, IntSetVarSeen* seen) : ZovKSRDemonI(m), seen(seen) {}
  void propagate() override {
    ++seen->runs;
    Values r, a;
    std::int64_t v;
    ZovKSRIntDeltaPossibleIterator pi(seen->var);
    while (pi.next(v)) r.push_back(v);
    ZovKSRIntDeltaRequiredIterator ri(seen->var);
    while (ri.next(v)) a.push_back(v);
    std::sort(r.begin(), r.end());
    std::sort(a.begin(), a.end());
    seen->removed.push_back(r);
    seen->added.push_back(a);
    std::size_t singles = 0, ranges = 0;
    for (auto* c = seen->var->getDelta(0); c; c = c->next) ++singles;
    for (auto* c = seen->var->getRangeDelta(0); c; c = c->next) ++ranges;
    seen->singleCells.push_back(singles);
    seen->rangeCells.push_back(ranges);
    if (seen->runs == 1 && seen->removeOnFirstRun != ZovIntMax) {
      seen->var->removePossible(seen->removeOnFirstRun);
      // Deferred: still possible while the demons run.
      EXPECT_TRUE(seen->var->isPossible(seen->removeOnFirstRun));
    }
  }
  IntSetVarSeen* seen;
};

IntSetVarSeen* watch(ZovManagerI& m, ZovKSRIntSetVarI* s, IntSetVarSeen& seen) {
  seen.var = s;
  s->whenDomain(m.make<RecordingDemon>(&m, &seen));
  return &seen;
}

TEST(IntSetVar, ValuesOutsideTheUniverse) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetVarI* s = makeSetVar(m, {7, 2, 4, 2});
  EXPECT_EQ(members(s, false), (Values{2, 4, 7}));
  EXPECT_EQ(s->getCardinality()->getMax(), 3);
  EXPECT_THROW(s->addRequired(3), ZovKSRFailException);
  EXPECT_THROW(s->addRequired(8), ZovKSRFailException);
  s->removePossible(3);
  s->removePossible(100);
  EXPECT_EQ(members(s, false), (Values{2, 4, 7}));
  EXPECT_FALSE(s->isRequired(3));
  EXPECT_FALSE(s->isRequired(-5));
  ZovKSRIntSetVarI* empty = makeSetVar(m, {});
  EXPECT_TRUE(empty->isBound());
  EXPECT_EQ(empty->getCardinality()->getMax(), 0);
  EXPECT_THROW(empty->addRequired(0), ZovKSRFailException);
}

TEST(IntSetVar, CardinalityRemovalsAreCompactedInUniverseOrder) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetVarI* s = makeSetVar(m, {2, 4, 7, 9});
  IntSetVarSeen seen;
  watch(m, s, seen);
  s->addRequired(2);
  s->addRequired(9);
  EXPECT_EQ(s->getCardinality()->getMin(), 2);
  int before = seen.runs;
  EXPECT_EQ(seen.added.back(), (Values{9}));
  s->getCardinality()->setMax(2);
  ASSERT_EQ(seen.runs, before + 1);
  EXPECT_EQ(seen.removed.back(), (Values{4, 7}));
  EXPECT_EQ(seen.singleCells.back(), 0u);
  EXPECT_EQ(seen.rangeCells.back(), 2u);  // one range [4, 7]
  EXPECT_TRUE(s->isBound());
  EXPECT_EQ(s->getPossible(), s->getRequired());  // one shared set

  // Two removals in one propagation are two single values.
  ZovKSRIntSetVarI* t = makeSetVar(m, {2, 4, 7, 9});
  IntSetVarSeen seenT;
  watch(m, t, seenT);
  m.getQueue()->freeze();
  t->removePossible(4);
  t->removePossible(7);
  m.getQueue()->unfreeze();
  ASSERT_EQ(seenT.runs, 1);
  EXPECT_EQ(seenT.removed.back(), (Values{4, 7}));
  EXPECT_EQ(seenT.singleCells.back(), 2u);
  EXPECT_EQ(seenT.rangeCells.back(), 0u);
}

TEST(IntSetVar, RangeRemovalRecordsWhatLeft) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetVarI* s = makeSetVar(m, {1, 2, 3, 5, 8, 13, 21});
  IntSetVarSeen seen;
  watch(m, s, seen);
  s->removePossible(5);
  s->removePossibleRange(2, 13);  // 2, 3 and 8, 13 left; 5 was gone already
  EXPECT_EQ(seen.removed.back(), (Values{2, 3, 8, 13}));
  EXPECT_EQ(members(s, false), (Values{1, 21}));
  s->addRequired(1);
  EXPECT_THROW(s->removePossibleRange(0, 4), ZovKSRFailException);
  int runs = seen.runs;
  s->removePossibleRange(14, 20);  // nothing possible there
  EXPECT_EQ(seen.runs, runs);
}

TEST(IntSetVar, FixingTheCardinalityBindsTheVariable) {
  struct Case {
    Values required;
    std::int64_t cardinality;
    Values expectedRequired;
    Values expectedPossible;
  } cases[] = {
      {{3}, 1, {3}, {3}},                         // cardinality at the required count
      {{}, 5, {1, 3, 5, 7, 9}, {1, 3, 5, 7, 9}},  // at the possible count
      {{1, 9}, 2, {1, 9}, {1, 9}},
      {{}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntSetVarI* s = makeSetVar(m, {1, 3, 5, 7, 9});
    for (std::int64_t v : c.required) s->addRequired(v);
    s->getCardinality()->setValue(c.cardinality);
    EXPECT_TRUE(s->isBound());
    EXPECT_EQ(s->getPossible(), s->getRequired());
    EXPECT_EQ(members(s, true), c.expectedRequired);
    EXPECT_EQ(members(s, false), c.expectedPossible);
  }
}

TEST(IntSetVar, OwnDemonChangesAreDeferred) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetVarI* s = makeSetVar(m, {1, 2, 3, 4});
  IntSetVarSeen seen;
  seen.removeOnFirstRun = 3;
  watch(m, s, seen);
  s->addRequired(1);
  ASSERT_EQ(seen.runs, 2);  // again for the deferred removal
  EXPECT_EQ(seen.added[0], (Values{1}));
  EXPECT_EQ(seen.removed[0], (Values{}));
  EXPECT_EQ(seen.removed[1], (Values{3}));
  EXPECT_FALSE(s->isPossible(3));
  EXPECT_EQ(s->getCardinality()->getMax(), 3);
}

TEST(IntSetVar, BacktrackingRestoresSetsAndSharing) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetVarI* s = makeSetVar(m, {10, 20, 30});
  ZovKSRIntSetI* possible = s->getPossible();
  ZovKSRIntSetI* required = s->getRequired();
  m.pushState();
  s->addRequired(20);
  s->getCardinality()->setMax(1);
  EXPECT_TRUE(s->isBound());
  m.popState();
  EXPECT_EQ(s->getPossible(), possible);
  EXPECT_EQ(s->getRequired(), required);
  EXPECT_EQ(members(s, false), (Values{10, 20, 30}));
  EXPECT_EQ(members(s, true), (Values{}));
  EXPECT_EQ(s->getCardinality()->getMin(), 0);
  EXPECT_EQ(s->getCardinality()->getMax(), 3);
}

// Random narrowings against enumeration: the variable's required and possible sets and the
// cardinality's bounds are exactly the intersection, the union and the size range of the subsets
// that satisfy every narrowing so far, and it fails exactly when no subset is left.
TEST(IntSetVar, PropagationMatchesEnumeration) {
  std::mt19937_64 rng(221);
  for (int round = 0; round < 300; ++round) {
    ZovManagerI m;
    m.leaveEditMode();
    Values universe;
    std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 6);
    for (std::int64_t i = 0; i < n; ++i) universe.push_back(static_cast<std::int64_t>(rng() % 12) - 3);
    std::sort(universe.begin(), universe.end());
    universe.erase(std::unique(universe.begin(), universe.end()), universe.end());
    n = static_cast<std::int64_t>(universe.size());
    ZovKSRIntSetVarI* s = makeSetVar(m, universe);
    // Narrowings as a test on subsets (bit i stands for universe[i]).
    std::vector<std::function<bool(std::uint32_t)>> tests;
    bool failed = false;
    for (int step = 0; step < 6 && !failed; ++step) {
      std::int64_t v = static_cast<std::int64_t>(rng() % 14) - 4;
      std::int64_t w = v + static_cast<std::int64_t>(rng() % 5);
      auto bitOf = [&](std::int64_t x) {
        auto it = std::find(universe.begin(), universe.end(), x);
        return it == universe.end() ? -1 : static_cast<int>(it - universe.begin());
      };
      std::uint32_t rangeMask = 0;
      for (int i = 0; i < n; ++i)
        if (universe[i] >= v && universe[i] <= w) rangeMask |= 1u << i;
      int kind = static_cast<int>(rng() % 5);
      try {
        switch (kind) {
          case 0: {
            int b = bitOf(v);
            tests.push_back([b](std::uint32_t set) { return b >= 0 && (set >> b & 1); });
            s->addRequired(v);
            break;
          }
          case 1: {
            int b = bitOf(v);
            tests.push_back([b](std::uint32_t set) { return b < 0 || !(set >> b & 1); });
            s->removePossible(v);
            break;
          }
          case 2:
            tests.push_back([rangeMask](std::uint32_t set) { return (set & rangeMask) == 0; });
            s->removePossibleRange(v, w);
            break;
          case 3: {
            std::int64_t k = static_cast<std::int64_t>(rng() % (n + 2)) - 1;
            tests.push_back([k](std::uint32_t set) { return std::popcount(set) >= k; });
            s->getCardinality()->setMin(k);
            break;
          }
          default: {
            std::int64_t k = static_cast<std::int64_t>(rng() % (n + 2)) - 1;
            tests.push_back([k](std::uint32_t set) { return std::popcount(set) <= k; });
            s->getCardinality()->setMax(k);
            break;
          }
        }
      } catch (ZovKSRFailException&) {
        failed = true;
      }
      std::uint32_t all = 0, any = 0;
      std::int64_t lo = ZovIntMax, hi = -1, count = 0;
      all = (1u << n) - 1;
      for (std::uint32_t set = 0; set < (1u << n); ++set) {
        if (!std::all_of(tests.begin(), tests.end(), [&](auto& t) { return t(set); })) continue;
        ++count;
        all &= set;
        any |= set;
        lo = std::min<std::int64_t>(lo, std::popcount(set));
        hi = std::max<std::int64_t>(hi, std::popcount(set));
      }
      ASSERT_EQ(failed, count == 0) << "round " << round << " step " << step;
      if (failed) break;
      Values req, pos;
      for (int i = 0; i < n; ++i) {
        if (all >> i & 1) req.push_back(universe[i]);
        if (any >> i & 1) pos.push_back(universe[i]);
      }
      ASSERT_EQ(members(s, true), req) << "round " << round << " step " << step;
      ASSERT_EQ(members(s, false), pos) << "round " << round << " step " << step;
      ASSERT_EQ(s->getCardinality()->getMin(), lo);
      ASSERT_EQ(s->getCardinality()->getMax(), hi);
      ASSERT_EQ(s->isBound(), count == 1);
    }
  }
}

// Enumeration by search: each unfixed value is required on the left branch and removed on the
// right; the solutions are the subsets whose size lies in the cardinality's range.
struct Decide : ZovKSRGoalI {
  Decide(ZovKSRIntSetVarI* s, std::int64_t v, bool require, std::vector<Values>* out)
      : ZovKSRGoalI(s->getManager()), s(s), v(v), require(require), out(out) {}
  ZovKSRGoalI* execute() override;
  ZovKSRIntSetVarI* s;
  std::int64_t v;
  bool require;
  std::vector<Values>* out;
};

struct Label : ZovKSRGoalI {
  Label(ZovKSRIntSetVarI* s, std::vector<Values>* out) : ZovKSRGoalI(s->getManager()), s(s), out(out) {}
  ZovKSRGoalI* execute() override {
    for (std::int64_t v : members(s, false)) {
      if (s->isRequired(v)) continue;
      return ZovOr(manager_->make<Decide>(s, v, true, out), manager_->make<Decide>(s, v, false, out));
    }
    EXPECT_TRUE(s->isBound());
    out->push_back(members(s, true));
    return nullptr;
  }
  ZovKSRIntSetVarI* s;
  std::vector<Values>* out;
};

ZovKSRGoalI* Decide::execute() {
  if (require)
    s->addRequired(v);
  else
    s->removePossible(v);
  return manager_->make<Label>(s, out);
}

TEST(IntSetVar, EnumeratesTheSubsetsOfItsCardinality) {
  struct Case {
    Values universe;
    std::int64_t lo, hi;
  } cases[] = {{{1, 2, 3, 4, 5}, 2, 3}, {{-7, 0, 7}, 0, 3}, {{5}, 1, 1}, {{1, 2, 3, 4, 5, 6}, 6, 6}, {{1, 2}, 0, 0}};
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntSetVarI* s = makeSetVar(m, c.universe);
    s->getCardinality()->setRange(c.lo, c.hi);
    std::vector<Values> found;
    std::int64_t solutions = countSolutions(m, m.make<Label>(s, &found));
    EXPECT_EQ(solutions, static_cast<std::int64_t>(found.size()));
    std::set<Values> expected;
    std::size_t n = c.universe.size();
    for (std::uint32_t set = 0; set < (1u << n); ++set) {
      if (std::popcount(set) < c.lo || std::popcount(set) > c.hi) continue;
      Values v;
      for (std::size_t i = 0; i < n; ++i)
        if (set >> i & 1) v.push_back(c.universe[i]);
      expected.insert(v);
    }
    EXPECT_EQ(std::set<Values>(found.begin(), found.end()), expected);
    EXPECT_EQ(found.size(), expected.size());
  }
}

TEST(IntSetVar, MadeInEditModeLinksThroughAConstraint) {
  ZovManagerI m;
  ZovKSRIntSetVarI* s = makeSetVar(m, {1, 2, 3}, "s");
  s->getCardinality()->setMax(0);
  m.leaveEditMode();
  EXPECT_TRUE(s->isBound());
  EXPECT_EQ(members(s, false), (Values{}));
}

TEST(IntSetVar, DisplayAndIteratorMisuse) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetVarI* s = makeSetVar(m, {4, 2, 9}, "s");
  s->addRequired(4);
  s->removePossible(9);
  std::ostringstream os;
  os << *s;
  std::ostringstream card;
  card << *s->getCardinality();
  EXPECT_EQ(os.str(), "s[ ?2 4] (" + card.str() + ")");
  std::ostringstream handler;
  s->getEventHandler()->display(handler);
  EXPECT_EQ(handler.str(), os.str() + " { event handler }");
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  EXPECT_THROW(ZovKSRIntDeltaPossibleIterator it(s), ReportedError);
  EXPECT_THROW(ZovKSRIntDeltaRequiredIterator it(s), ReportedError);
}

}  // namespace

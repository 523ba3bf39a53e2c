// Bit-tree sets: shapes and sharing, range insertion and removal, searches, the counting store's
// recycling, and a random run against std::set.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using ZovBits::NodeI;
using ZovBits::SetI;
using ZovBits::StoreI;

// The caller owns the store and must declare it before the sets that use it: locals are destroyed
// in reverse order, so the sets give their nodes back while the store still exists.
std::unique_ptr<StoreI> countingStore() { return std::unique_ptr<StoreI>(StoreI::MakeCounting()); }

// Collects values, not indices, in the order of the walk. The callback returns true each time so
// that the walk goes on to the last member.
std::vector<std::int64_t> membersOf(const SetI& set) {
  std::vector<std::int64_t> values;
  set.forEachValue([&](std::int64_t v) {
    values.push_back(v);
    return true;
  });
  return values;
}

TEST(BitTreeTest, WidthEightHoldingEveryValue) {
  auto store = countingStore();
  SetI set(nullptr, store.get(), 0, 7, false);
  // Eight values get a tree of depth 4, that is 16 indices, so the filled set is a pair: indices 0
  // to 7 are the full leaf and 8 to 15 stay zero.
  EXPECT_EQ(set.getDepth(), 4);
  EXPECT_EQ(set.addRange(0, 7), 8);
  EXPECT_EQ(set.getRoot()->status, ZovBits::PairKind);
  EXPECT_EQ(set.getRoot()->lower, store->one());
  EXPECT_EQ(set.getRoot()->upper, store->zero());
  // Taken after the filling, so that the check below sees the removal alone: clearing eight values
  // must count as one range removal, not eight.
  const std::int64_t removals = store->getStatistics().rangeRemovals;
  EXPECT_EQ(set.removeValues(0, 7), 8);
  EXPECT_EQ(store->getStatistics().rangeRemovals, removals + 1);
  // Leaves are shared by the store, so an emptied set is recognised by comparing its root with the
  // store's zero leaf.
  EXPECT_EQ(set.getRoot(), store->zero());
  EXPECT_EQ(set.getSize(), 0);
  // The pair went back to the free list.
  EXPECT_EQ(store->getPairCount(), 0);
  EXPECT_EQ(store->getStatistics().pairsRecycled, 1);
}

TEST(BitTreeTest, AddingAndRangeCases) {
  auto store = countingStore();
  struct Case {
    const char* what;
    std::int64_t min, max;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // added in this order
    std::vector<std::int64_t> added;                            // per range
    // In the shape text the upper half comes before the lower one, and b*n is a leaf of n indices
    // that all hold b. For 12 in 10..20 the index is 2: 8 to 15 and 4 to 7 are zero, then (0.1) is
    // index 3 clear and index 2 set, and 0*2 covers 0 and 1.
    std::string shape;
  };
  // The counts exclude values already present: after {3, 3}, the range {0, 7} adds 7 and not 8.
  // Clipping {-100, 2} to 0..9 leaves 0, 1 and 2, and {8, 1000} leaves 8 and 9, hence 3 and 2.
  const Case cases[] = {
      {"power-of-two universe filled is a pair over the full half", 0, 15, {{0, 15}}, {16}, "(0*16.1*16)"},
      {"whole subtree below a pair becomes the full leaf", 0, 15, {{3, 3}, {0, 7}}, {1, 7}, "(0*16.(0*8.1*8))"},
      {"two full halves collapse", 0, 15, {{0, 3}, {4, 7}}, {4, 4}, "(0*16.(0*8.1*8))"},
      {"the same value twice", 10, 20, {{12, 12}, {12, 12}}, {1, 0}, "(0*8.(0*4.((0.1).0*2)))"},
      {"a range beyond the universe is clipped",
       0,
       9,
       {{-100, 2}, {8, 1000}},
       {3, 2},
       "((0*4.(0*2.1*2)).(0*4.((0.1).1*2)))"},
      {"a range outside the universe adds nothing", 0, 9, {{10, 20}, {-5, -1}}, {0, 0}, "0*16"},
      {"a reversed range adds nothing", 0, 9, {{5, 4}}, {0}, "0*16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetI set(nullptr, store.get(), c.min, c.max, false);
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      // An addition that changes nothing must leave the very same root node in place, not an equal
      // tree built anew.
      const NodeI* before = set.getRoot();
      std::int64_t added = set.addRange(c.ranges[i].first, c.ranges[i].second);
      EXPECT_EQ(added, c.added[i]);
      if (added == 0) {
        EXPECT_EQ(set.getRoot(), before);
      }
    }
    std::ostringstream os;
    set.display(os);
    const std::string text = os.str();
    // The display has a heading that ends with " : ". The shape starts three characters after the
    // beginning of that separator.
    EXPECT_EQ(text.substr(text.find(" : ") + 3), c.shape);
  }
}

TEST(BitTreeTest, SingleValueAddAndRemove) {
  auto store = countingStore();
  SetI set(nullptr, store.get(), 100, 131, false);
  // add, remove and contains take an index, while addRange and removeValues take values: index 5
  // is the value 105 here.
  EXPECT_TRUE(set.add(5));
  const NodeI* root = set.getRoot();
  EXPECT_FALSE(set.add(5));  // already present: no change
  EXPECT_EQ(set.getRoot(), root);
  EXPECT_EQ(set.getSize(), 1);
  EXPECT_FALSE(set.add(-1));
  // Index 32 exists in the tree, which spans 64 indices, but the universe has 32 values. The limit
  // is therefore the universe's width, not the tree's.
  EXPECT_FALSE(set.add(32));  // outside the universe
  // A value outside the universe maps to -1, which add refuses, so add(indexOf(v)) needs no check
  // of its own.
  EXPECT_EQ(set.indexOf(99), -1);
  EXPECT_EQ(set.indexOf(132), -1);
  EXPECT_EQ(set.indexOf(131), 31);
  set.addRange(100, 131);
  EXPECT_EQ(set.getRoot()->lower, store->one());  // 32 values of 64 indices
  // Removing under a full leaf builds the path down to the index.
  EXPECT_TRUE(set.remove(9));
  EXPECT_FALSE(set.remove(9));
  EXPECT_EQ(set.getSize(), 31);
  EXPECT_FALSE(set.contains(9));
  EXPECT_TRUE(set.contains(8));
  EXPECT_TRUE(set.contains(10));
  EXPECT_EQ(set.removeValues(140, 150), 0);
  // The value 109 is index 9, removed just above. The value 110 is still a member, so removing it
  // takes the size from 31 to 30.
  EXPECT_EQ(set.removeValues(109, 109), 0);  // one value, not a member
  EXPECT_EQ(set.removeValues(110, 110), 1);
  EXPECT_EQ(set.getSize(), 30);
}

TEST(BitTreeTest, SetsOfOneStoreWithTheSameMembersShareTheirRoot) {
  auto store = countingStore();
  SetI a(nullptr, store.get(), -50, 50, false);
  SetI b(nullptr, store.get(), -50, 50, false);
  // The same eight values go in with two different orders. The roots are compared as pointers, so
  // the tree must depend on the members and not on the history of insertions.
  for (std::int64_t v : {-50, -3, 0, 7, 8, 9, 10, 49}) a.add(a.indexOf(v));
  for (std::int64_t v : {49, 10, 9, -3, 8, 7, 0, -50}) b.add(b.indexOf(v));
  EXPECT_EQ(a.getRoot(), b.getRoot());
  // No member lies in 20..30 beforehand, so adding and then removing that range must lead back to
  // the shared root.
  b.addRange(20, 30);
  b.removeValues(20, 30);
  EXPECT_EQ(a.getRoot(), b.getRoot());
  // A copy shares the root; a copy into another store rebuilds it there, as one tree again.
  SetI c(nullptr, a);
  EXPECT_EQ(c.getRoot(), a.getRoot());
  auto other = countingStore();
  SetI d(nullptr, other.get(), a);
  SetI e(nullptr, other.get(), b);
  // Nodes belong to one store, so equal sets in different stores have different roots; members and
  // size are what can be compared across them.
  EXPECT_NE(d.getRoot(), a.getRoot());
  EXPECT_EQ(d.getRoot(), e.getRoot());
  EXPECT_EQ(membersOf(d), membersOf(a));
  EXPECT_EQ(d.getSize(), a.getSize());
}

TEST(BitTreeTest, SearchesFromBelowAndAbove) {
  auto store = countingStore();
  SetI set(nullptr, store.get(), 0, 63, false);
  // The universe starts at 0, so indices and values coincide and both kinds of search can be
  // checked with the same numbers.
  for (std::int64_t v : {3, 17, 18, 40}) set.add(v);
  EXPECT_EQ(set.getMinIndex(), 3);
  EXPECT_EQ(set.getMaxIndex(), 40);
  // With no greater member, getNextValue returns its argument. A caller walking the set can take
  // an unchanged value as the end.
  EXPECT_EQ(set.getNextValue(40), 40);  // the largest member
  EXPECT_EQ(set.getNextValue(63), 63);
  EXPECT_EQ(set.getNextValue(-10), 3);
  EXPECT_EQ(set.getNextValue(3), 17);
  // The zero half [0, 31] holds nothing at or above 19: the search goes on at 32.
  EXPECT_EQ(set.findFrom(19), 40);
  // findBefore includes its argument, as findFrom does: it gives the largest member index not
  // above it, or -1 when there is none.
  EXPECT_EQ(set.findBefore(39), 18);
  EXPECT_EQ(set.findBefore(2), -1);
  EXPECT_EQ(set.findFrom(41), -1);
}

TEST(BitTreeTest, EmptySetBoundsAreReported) {
  auto store = countingStore();
  SetI set(nullptr, store.get(), 0, 9, false);
  for (auto operation : {&SetI::getMinIndex, &SetI::getMaxIndex}) {
    try {
      (set.*operation)();
      // Reached only if the call above returned, since an exception jumps straight to the handler.
      ADD_FAILURE() << "no exception";
    } catch (const KivCP::SolverErrorException& e) {
      EXPECT_EQ(e.getNumber(), 72);
      EXPECT_STREQ(e.getMessage(), "Operation not permitted on an empty set");
    }
  }
  // An engine set reports through its manager's error reporter.
  ZovManagerI m;
  // This reporter throws ReportedError, so the same error number arrives as another exception type
  // than for the set without a manager.
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  SetI trailed(&m, m.getBitStore(), 0, 9, false);
  try {
    trailed.getMinIndex();
    ADD_FAILURE() << "no exception";
  } catch (const ReportedError& e) {
    EXPECT_EQ(e.code, 72);
  }
}

TEST(BitTreeTest, AnInvalidNodeStatusIsRefused) {
  auto store = countingStore();
  SetI set(nullptr, store.get(), 0, 15, false);
  set.add(3);
  set.add(12);
  // The 16 values use a tree of 32 indices, so the root's lower half covers 0 to 15. With 3 and 12
  // in different halves of it, that node must be a pair, which both searches have to enter.
  NodeI* pair = set.getRoot()->lower;
  const std::int64_t status = pair->status;
  pair->status = 0;
  EXPECT_THROW(set.findFrom(0), ZovBits::InvalidNodeStatusException);
  try {
    set.findBefore(15);
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "InvalidNodeStatus");
  }
  // The saved status goes back before the set is destroyed, so that its nodes are released in the
  // state the store gave them.
  pair->status = status;
}

// The environment's store ends with the environment, or with the last set that outlives it.
TEST(BitTreeTest, EnvironmentStoreLifetime) {
  {
    KivEnv env;
    StoreI* store = StoreI::Of(env.getImpl());
    // Asking again for the same environment must return the same store and not make a second one.
    EXPECT_EQ(StoreI::Of(env.getImpl()), store);
    EXPECT_TRUE(env.getImpl()->hasProperty("ZovBits::StoreI"));
    EXPECT_TRUE(store->isCounting());
    SetI set(nullptr, store, 0, 99, true);
    // The environment ends while the set is still alive. The set is destroyed at the closing
    // brace, so its nodes must last until then.
    env.end();
  }
  KivEnv env;
  auto late = std::make_unique<SetI>(nullptr, StoreI::Of(env.getImpl()), 0, 99, true);
  late->remove(50);
  env.end();
  // The set must still be changeable after the environment has ended. It started full with 100
  // values and loses indices 50 and 51, which leaves 98.
  late->remove(51);
  EXPECT_EQ(late->getSize(), 98);
  late.reset();
}

// Trailed sets give their changes back on backtracking.
TEST(BitTreeTest, TrailedSetsFollowTheSearch) {
  ZovManagerI m;
  m.leaveEditMode();
  SetI set(&m, m.getBitStore(), 0, 31, true);
  const NodeI* full = set.getRoot();
  std::vector<std::vector<std::int64_t>> seen;
  // Two branches that succeed at once give two solutions. The changes made after the first are
  // undone when the search backtracks into the second.
  ZovKSRGoalI* goal = ZovOr(ZovGoalTrue(&m), ZovGoalTrue(&m));
  ZovKSRSearchI* s = m.startNewSearch(goal);
  while (s->next()) {
    set.addRange(-5, 3);  // the members stay: nothing added
    // Removes 17 values, leaving 0 to 3 and 21 to 31.
    set.removeValues(4, 20);
    seen.push_back(membersOf(set));
  }
  s->end();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  // Compared by address: once the search has ended, the trail must have restored the original
  // root, and the size along with it.
  EXPECT_EQ(set.getRoot(), full);
  EXPECT_EQ(set.getSize(), 32);
}

// A random run of range and value changes, copies and searches, each answer checked against
// std::set; copies keep their members while the original changes; a set rebuilt from the same
// members has the same root; and every pair is recycled once every set is gone.
TEST(BitTreeTest, RandomRunMatchesStdSet) {
  // One store serves all six rounds, so later rounds work with pairs that earlier ones released.
  auto store = countingStore();
  // The fixed seed makes a failing run repeatable.
  std::mt19937_64 random(20261229);
  for (int round = 0; round < 6; ++round) {
    const std::int64_t lo = std::uniform_int_distribution<std::int64_t>(-300, 300)(random);
    const std::int64_t width = std::uniform_int_distribution<std::int64_t>(1, 700)(random);
    const std::int64_t hi = lo + width - 1;
    SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi));
    // Draws may miss the universe by up to the margin on either side, which exercises clipping and
    // indices out of range.
    auto value = [&](std::int64_t margin) {
      return std::uniform_int_distribution<std::int64_t>(lo - margin, hi + margin)(random);
    };
    std::set<std::int64_t> reference;
    // Odd rounds start from the full set and even rounds from the empty one; the reference is
    // filled to match.
    SetI set(nullptr, store.get(), lo, hi, round % 2 == 1);
    if (round % 2 == 1)
      for (std::int64_t v = lo; v <= hi; ++v) reference.insert(v);
    std::vector<std::pair<std::unique_ptr<SetI>, std::set<std::int64_t>>> copies;

    for (int step = 0; step < 400; ++step) {
      const int op = std::uniform_int_distribution<int>(0, 5)(random);
      // b may be up to 3 below a, which gives a reversed range that must change nothing.
      std::int64_t a = value(20), b = a + std::uniform_int_distribution<std::int64_t>(-3, width / 3)(random);
      // The number of values the range operation will really change: absent ones for an addition,
      // members for a removal. It must be counted before the reference is updated.
      std::int64_t expected = 0;
      for (std::int64_t v = std::max(a, lo); v <= std::min(b, hi); ++v)
        expected += op == 0 || op == 2 ? !reference.count(v) : reference.count(v);
      if (op == 0) {
        ASSERT_EQ(set.addRange(a, b), expected);
        for (std::int64_t v = std::max(a, lo); v <= std::min(b, hi); ++v) reference.insert(v);
      } else if (op == 1) {
        ASSERT_EQ(set.removeValues(a, b), expected);
        for (std::int64_t v = a; v <= b; ++v) reference.erase(v);
      } else if (op == 2 || op == 3) {
        const std::int64_t v = value(3);
        const bool member = reference.count(v) != 0;
        const bool inside = v >= lo && v <= hi;
        if (op == 2) {
          ASSERT_EQ(set.add(set.indexOf(v)), inside && !member);
          if (inside) reference.insert(v);
        } else {
          ASSERT_EQ(set.remove(set.indexOf(v)), member);
          reference.erase(v);
        }
      } else if (op == 4 && copies.size() < 8) {
        // The copy is paired with a snapshot of the reference. Later changes to the original must
        // not show in it, even though both start from the same root.
        copies.emplace_back(std::make_unique<SetI>(nullptr, set), reference);
      } else if (op == 5 && !copies.empty()) {
        // Dropping a copy at random releases nodes that the original or other copies may still
        // use; those must survive.
        copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(random() % copies.size()));
      }
      ASSERT_EQ(set.getSize(), static_cast<std::int64_t>(reference.size()));

      // Searches at random points.
      for (int probe = 0; probe < 4; ++probe) {
        const std::int64_t v = value(5);
        ASSERT_EQ(set.contains(set.indexOf(v)), reference.count(v) != 0) << v;
        auto next = reference.upper_bound(v);
        ASSERT_EQ(set.getNextValue(v), next == reference.end() ? v : *next) << v;
        auto from = reference.lower_bound(v);
        const std::int64_t i = v - lo;
        // The index may be negative, and the search then starts at the smallest member. At or
        // beyond the width nothing is left and the answer is -1.
        ASSERT_EQ(set.findFrom(i), from == reference.end() || i >= width ? -1 : *from - lo) << v;
        auto upTo = reference.upper_bound(v);
        // The largest member not above v, as an index. A negative index has nothing at or below
        // it, while one past the width finds the maximum.
        const std::int64_t before = upTo == reference.begin() || i < 0 ? -1 : *std::prev(upTo) - lo;
        ASSERT_EQ(set.findBefore(i), before) << v;
      }
      // The bounds of an empty set are an error, so they are asked for only when there are
      // members.
      if (!reference.empty()) {
        ASSERT_EQ(set.getMinIndex() + lo, *reference.begin());
        ASSERT_EQ(set.getMaxIndex() + lo, *reference.rbegin());
      }
    }
    ASSERT_EQ(membersOf(set), std::vector<std::int64_t>(reference.begin(), reference.end()));
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    set.forEachRun([&](std::int64_t a, std::int64_t b) { runs.emplace_back(a, b); });
    std::int64_t inRuns = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      ASSERT_LE(runs[k].first, runs[k].second);
      if (k > 0) {
        // Runs must be separated by at least one absent value: 3..5 followed by 6..8 should have
        // come as 3..8.
        ASSERT_GT(runs[k].first, runs[k - 1].second + 1);  // maximal runs
      }
      for (std::int64_t v = runs[k].first; v <= runs[k].second; ++v) ASSERT_TRUE(reference.count(v));
      inRuns += runs[k].second - runs[k].first + 1;
    }
    // The runs are disjoint and hold members only, so an equal total proves that no member was
    // left out.
    ASSERT_EQ(inRuns, static_cast<std::int64_t>(reference.size()));
    for (const auto& [copy, members] : copies) {
      ASSERT_EQ(membersOf(*copy), std::vector<std::int64_t>(members.begin(), members.end()));
      ASSERT_EQ(copy->getSize(), static_cast<std::int64_t>(members.size()));
    }
    // The same members in another order: the same tree.
    std::vector<std::int64_t> shuffled(reference.begin(), reference.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    SetI rebuilt(nullptr, store.get(), lo, hi, false);
    for (std::int64_t v : shuffled) rebuilt.add(v - lo);
    ASSERT_EQ(rebuilt.getRoot(), set.getRoot());
  }
  // The sets, copies and rebuilt trees of a round are destroyed at its end, so no pair may still
  // be in use here.
  EXPECT_EQ(store->getPairCount(), 0);
  EXPECT_EQ(store->getStatistics().pairsMade, store->getStatistics().pairsRecycled);
  EXPECT_GT(store->getStatistics().pairsRecycled, 0);
  EXPECT_GT(store->getFreeCount(), 0);
}

}  // namespace

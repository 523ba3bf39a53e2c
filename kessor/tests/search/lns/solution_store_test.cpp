// The store of solutions of the large-neighbourhood search: order, duplicates, running sums, the
// three purge policies and the picks, against a plain list kept by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include "kiv/modelling.h"
#include "kiv/objective.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "test_support.h"
#include "zovp/search/lns/solution_store.h"
#include "zovp/solver/solver.h"

namespace {

// What the test knows of a solution it hands to the store.
struct SolutionStoreItem {
  double value;
  KivInt start;
  KivInt y;
};

struct SolutionStoreModel : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivIntVar x{env, 0, 1000, "x"};
  KivIntVar y{env, 0, 10, "y"};
  KivIntervalVar a{env, "a"};
  KivObjective objective;
  KivCP cp{env};
  std::vector<KivSolution> made;

  ~SolutionStoreModel() override {
    for (KivSolution& s : made) s.end();
    cp.end();
    env.end();
  }
  void build(bool withObjective = true) {
    a.getImpl()->setStartEndRange(0, 100);
    a.getImpl()->setSizeRange(3, 3);
    model.add(a.getImpl());
    model.add(x + y >= 0);
    if (withObjective) {
      objective = KivMinimize(env, x);
      model.add(objective);
    }
    cp.setParameter("WarningLevel", 0);
    cp.getImpl()->extract(model.getImpl());
    ASSERT_TRUE(cp.getImpl()->propagate());
    if (withObjective) {
      ASSERT_NE(cp.getImpl()->getObjective(), nullptr);
    }
  }
  KivSolutionI* solution(const SolutionStoreItem& item) {
    KivSolution s(env);
    if (!objective.isEmpty()) {
      s.add(objective);
      s.setObjectiveValue(objective, item.value);
    }
    s.add(y);
    s.setValue(y, item.y);
    s.addIntervalVar(a, 4095);
    s.setPresent(a);
    s.setStart(a, item.start);
    s.setEnd(a, item.start + 3);
    made.push_back(s);
    return s.getImpl();
  }
  // Ended before the solver: its solutions live on the solver's allocator.
  std::unique_ptr<ZovsLNSSolutionStore> makeStore(std::int64_t capacity, std::int64_t keep, std::int32_t policy) {
    KivCPI* s = cp.getImpl();
    auto store = std::make_unique<ZovsLNSSolutionStore>(s, s->getSolveAlloc(), s->getRandom());
    store->setCapacity(capacity);
    store->setKeepSize(keep);
    store->setPolicy(policy);
    return store;
  }
  double valueAt(const ZovsLNSSolutionStore& store, std::int64_t i) { return store.valueOf(store.getEntry(i))[0]; }
  KivInt startAt(const ZovsLNSSolutionStore& store, std::int64_t i) {
    return KivSolution(store.getEntry(i)).getStartMin(a);
  }
  // The entries are sorted, the insertion-order list holds exactly them, the sums match.
  void expectConsistent(const ZovsLNSSolutionStore& store) {
    std::int64_t n = store.getSize();
    double sum = 0, squares = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      double v = valueAt(store, i);
      sum += v;
      squares += v * v;
      if (i > 0) {
        EXPECT_LE(valueAt(store, i - 1), v);
      }
    }
    EXPECT_DOUBLE_EQ(store.getSum()[0], sum);
    EXPECT_DOUBLE_EQ(store.getSumOfSquares()[0], squares);
    std::vector<KivSolutionI*> listed;
    for (KivSolutionI* s = store.getNewest(); s; s = static_cast<KivSolutionI*>(s->getAnyProperty("Next")))
      listed.push_back(s);
    ASSERT_EQ(static_cast<std::int64_t>(listed.size()), n);
    if (n > 0) {
      EXPECT_EQ(listed.back(), store.getOldest());
      EXPECT_EQ(store.getNewest()->getAnyProperty("Prev"), nullptr);
    }
    // Newest first: decreasing stamps.
    for (std::size_t i = 1; i < listed.size(); ++i)
      EXPECT_GT(listed[i - 1]->getIntProperty("Stamp"), listed[i]->getIntProperty("Stamp"));
    std::vector<KivSolutionI*> entries;
    for (std::int64_t i = 0; i < n; ++i) entries.push_back(store.getEntry(i));
    std::sort(entries.begin(), entries.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(entries, listed);
  }
};

TEST_F(SolutionStoreModel, CapacityOneKeepingTheBest) {
  build();
  auto store = makeStore(1, 1, ZovsLNSSolutionStore::KeepBest);
  EXPECT_EQ(store->add(solution({10, 1, 0})), 1);
  // Worse: refused at once.
  EXPECT_EQ(store->add(solution({12, 2, 0})), 0);
  EXPECT_EQ(store->getSize(), 1);
  EXPECT_EQ(store->getStamp(), 1);
  EXPECT_EQ(valueAt(*store, 0), 10);
  // Better: stored, the old one released.
  KivSolutionI* old = store->getEntry(0);
  EXPECT_EQ(store->add(solution({8, 3, 0})), 1);
  EXPECT_EQ(store->getSize(), 1);
  EXPECT_EQ(valueAt(*store, 0), 8);
  EXPECT_EQ(store->getBestValue()[0], 8);
  EXPECT_EQ(store->getWorstValue()[0], 8);
  EXPECT_DOUBLE_EQ(store->getSum()[0], 8);
  EXPECT_DOUBLE_EQ(store->getSumOfSquares()[0], 64);
  expectConsistent(*store);
  // The released object is reused by the next addition.
  EXPECT_EQ(store->add(solution({5, 4, 0})), 1);
  EXPECT_EQ(store->getEntry(0), old);
  EXPECT_EQ(startAt(*store, 0), 4);
  expectConsistent(*store);
}

// Equal values: stored once when every integer and interval value agrees.
TEST_F(SolutionStoreModel, DuplicatesAreStoredOnce) {
  build();
  struct Case {
    const char* name;
    std::vector<SolutionStoreItem> items;
    std::vector<int> added;
  };
  const Case cases[] = {
      {"identical", {{10, 1, 2}, {10, 1, 2}}, {1, 0}},
      {"one start differs", {{10, 1, 2}, {10, 5, 2}}, {1, 1}},
      {"an integer differs", {{10, 1, 2}, {10, 1, 3}}, {1, 1}},
      {"value differs", {{10, 1, 2}, {11, 1, 2}}, {1, 1}},
      // The duplicate of the first of several equal entries is found too.
      {"behind another equal", {{10, 1, 2}, {10, 5, 2}, {10, 1, 2}, {10, 5, 2}, {10, 6, 2}}, {1, 1, 0, 0, 1}},
      {"among better and worse", {{12, 1, 0}, {10, 1, 0}, {11, 1, 0}, {10, 1, 0}, {12, 1, 0}}, {1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = makeStore(100, 100, ZovsLNSSolutionStore::KeepBest);
    for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(store->add(solution(c.items[i])), c.added[i]) << i;
    EXPECT_EQ(store->getSize(), std::accumulate(c.added.begin(), c.added.end(), 0));
    expectConsistent(*store);
  }
}

// Every order of four solutions, two of them of equal value: the entries come out sorted, equal
// values in insertion order.
TEST_F(SolutionStoreModel, EntriesSortedWithEqualValuesInInsertionOrder) {
  build();
  std::vector<SolutionStoreItem> items = {{7, 1, 0}, {3, 2, 0}, {7, 3, 0}, {5, 4, 0}};
  std::vector<int> order = {0, 1, 2, 3};
  do {
    auto store = makeStore(10, 10, ZovsLNSSolutionStore::DropRandom);
    std::vector<KivInt> equalStarts;
    for (int k : order) {
      ASSERT_EQ(store->add(solution(items[k])), 1);
      if (items[k].value == 7) equalStarts.push_back(items[k].start);
    }
    ASSERT_EQ(store->getSize(), 4);
    EXPECT_EQ(valueAt(*store, 0), 3);
    EXPECT_EQ(valueAt(*store, 1), 5);
    EXPECT_EQ(startAt(*store, 2), equalStarts[0]);
    EXPECT_EQ(startAt(*store, 3), equalStarts[1]);
    EXPECT_EQ(store->getBestValue()[0], 3);
    EXPECT_EQ(store->getWorstValue()[0], 7);
    expectConsistent(*store);
  } while (std::next_permutation(order.begin(), order.end()));
}

// Random purges never remove the best entry; each leaves the keep size; the survivors are entries
// that were added and not dropped before.
TEST_F(SolutionStoreModel, RandomPurgesKeepTheBest) {
  build();
  struct Case {
    std::int64_t capacity, keep;
  };
  for (Case c : {Case{1, 1}, Case{3, 3}, Case{4, 2}, Case{6, 1}, Case{5, 4}}) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " keep " << c.keep);
    auto store = makeStore(c.capacity, c.keep, ZovsLNSSolutionStore::DropRandom);
    double best = 1e9;
    std::int64_t expected = 0;
    for (int i = 0; i < 60; ++i) {
      // Distinct starts: no duplicates; values drawn from a small range with repeats.
      double v = static_cast<double>((i * 37 + 11) % 23);
      ASSERT_EQ(store->add(solution({v, i, 0})), 1);
      best = std::min(best, v);
      if (++expected > c.capacity) expected = c.keep;
      ASSERT_EQ(store->getSize(), expected);
      EXPECT_EQ(valueAt(*store, 0), best);
      EXPECT_EQ(store->getBestValue()[0], best);
      expectConsistent(*store);
    }
  }
}

// Dropping the oldest keeps the newest keep-size solutions.
TEST_F(SolutionStoreModel, DropOldestKeepsTheNewest) {
  build();
  for (std::int64_t keep : {1, 2, 3}) {
    SCOPED_TRACE(keep);
    auto store = makeStore(4, keep, ZovsLNSSolutionStore::DropOldest);
    std::vector<KivInt> alive;  // starts, oldest first
    for (int i = 0; i < 30; ++i) {
      double v = static_cast<double>((i * 13 + 5) % 11);
      ASSERT_EQ(store->add(solution({v, i, 0})), 1);
      alive.push_back(i);
      if (static_cast<std::int64_t>(alive.size()) > 4) alive.erase(alive.begin(), alive.end() - keep);
      std::vector<KivInt> stored;
      for (std::int64_t k = 0; k < store->getSize(); ++k) stored.push_back(startAt(*store, k));
      std::sort(stored.begin(), stored.end());
      ASSERT_EQ(stored, alive);
      expectConsistent(*store);
    }
  }
}

// Keeping the best: a full store refuses what is worse than its worst, and purges down to the best
// keep-size solutions.
TEST_F(SolutionStoreModel, KeepBestPurgesTheWorst) {
  build();
  auto store = makeStore(4, 2, ZovsLNSSolutionStore::KeepBest);
  std::vector<double> expected;
  for (int i = 0; i < 25; ++i) {
    double v = static_cast<double>((i * 7 + 3) % 19);
    bool refused = expected.size() >= 4 && *std::max_element(expected.begin(), expected.end()) < v;
    ASSERT_EQ(store->add(solution({v, i, 0})), refused ? 0 : 1) << i;
    if (!refused) {
      expected.push_back(v);
      std::sort(expected.begin(), expected.end());
      if (expected.size() > 4) expected.resize(2);
    }
    std::vector<double> stored;
    for (std::int64_t k = 0; k < store->getSize(); ++k) stored.push_back(valueAt(*store, k));
    ASSERT_EQ(stored, expected);
    EXPECT_EQ(store->getWorstValue()[0], expected.back());
    expectConsistent(*store);
  }
}

TEST_F(SolutionStoreModel, PicksNearTheBestAndAmongAll) {
  build();
  auto store = makeStore(10, 10, ZovsLNSSolutionStore::DropRandom);
  ASSERT_EQ(store->add(solution({20, 1, 0})), 1);
  ASSERT_EQ(store->add(solution({10, 2, 0})), 1);
  ASSERT_EQ(store->add(solution({10, 3, 0})), 1);
  ASSERT_EQ(store->add(solution({30, 4, 0})), 1);
  KivSolutionI* target = solution({99, 0, 0});
  std::map<KivInt, int> nearBest, any;
  for (int i = 0; i < 200; ++i) {
    ZovKSRObjectiveValue v = store->pickNearBest(target);
    EXPECT_EQ(v[0], 10);
    ++nearBest[KivSolution(target).getStartMin(a)];
    store->pickAny(target);
    ++any[KivSolution(target).getStartMin(a)];
  }
  EXPECT_EQ(nearBest.size(), 2u);
  EXPECT_TRUE(nearBest.count(2) && nearBest.count(3));
  EXPECT_EQ(any.size(), 4u);
}

// Hand-computed hashes: h = 23, then 37 h + value for a bound integer; 37 (37 (37 h + 2) + start) + end
// for a present interval.
TEST_F(SolutionStoreModel, HashOfIntegersAndIntervals) {
  build(false);
  KivSolution s(env);
  s.add(y);
  s.setValue(y, 5);
  EXPECT_EQ(ZovsLNSSolutionStore::HashOf(s.getImpl()), 37 * 23 + 5);
  s.addIntervalVar(a, 4095);
  s.setPresent(a);
  s.setStart(a, 4);
  s.setEnd(a, 7);
  EXPECT_EQ(ZovsLNSSolutionStore::HashOf(s.getImpl()), 37 * (37 * (37 * (37 * 23 + 5) + 2) + 4) + 7);
  s.setAbsent(a);
  EXPECT_EQ(ZovsLNSSolutionStore::HashOf(s.getImpl()), 37 * (37 * 23 + 5) + 1);
  // Unbound: both bounds.
  s.setMin(y, 2);
  s.setMax(y, 6);
  EXPECT_EQ(ZovsLNSSolutionStore::HashOf(s.getImpl()), 37 * (37 * (37 * 23 + 2) + 6) + 1);
  s.end();
}

// Without objective every solution is appended; duplicates are found by hash and values alone.
TEST_F(SolutionStoreModel, WithoutObjective) {
  build(false);
  auto store = makeStore(10, 10, ZovsLNSSolutionStore::DropRandom);
  EXPECT_EQ(store->add(solution({0, 1, 0})), 1);
  EXPECT_EQ(store->add(solution({0, 2, 0})), 1);
  EXPECT_EQ(store->add(solution({0, 1, 0})), 0);
  EXPECT_EQ(store->add(solution({0, 3, 0})), 1);
  ASSERT_EQ(store->getSize(), 3);
  EXPECT_EQ(startAt(*store, 0), 1);
  EXPECT_EQ(startAt(*store, 2), 3);
  KivSolutionI* target = solution({0, 0, 0});
  std::map<KivInt, int> seen;
  for (int i = 0; i < 100; ++i) {
    store->pickNearBest(target);
    ++seen[KivSolution(target).getStartMin(a)];
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(SolutionStoreValues, ComponentWiseOperations) {
  ZovManagerI m;
  ZovKSRFloatExpI* criteria[] = {ZovKSRFloatVar(&m, -1000, 1000), ZovKSRFloatVar(&m, -1000, 1000)};
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::StaticLex, 1, 2, nullptr, criteria);
  ZovKSRObjectiveValue p, q;
  p.initForObjective(objective);
  q.initForObjective(objective);
  p[0] = 3, p[1] = -2, q[0] = 1.5, q[1] = 4;
  ZovKSRObjectiveValue s = p.plus(q), d = p.minus(q), w = p.pow(2);
  EXPECT_EQ(s[0], 4.5);
  EXPECT_EQ(s[1], 2);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[1], -6);
  EXPECT_EQ(w[0], 9);
  EXPECT_EQ(w[1], 4);
  EXPECT_EQ(p[0], 3);
}

}  // namespace

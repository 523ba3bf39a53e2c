/*
 * Checks the ranking of solutions and the table that stores one number per solution. A comparator
 * in which -1 means better drives the ranking. Solutions that compare equal share a rank, the
 * worst class gets 1 and each better class one more. The ranks are compared with an independent
 * count over random values, and a comparator that changes its answers shows how the ranking
 * reports an inconsistent order. The last test covers growth, lookup, caching and clearing of the
 * explicit table.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/evaluators/rank_evaluators.h"

namespace {

// Orders solutions by a table of values, smaller first.
class RankTestValues : public KivKSRComparatorI<KivSolution> {
public:
  RankTestValues() : KivKSRComparatorI<KivSolution>(nullptr) {}
  using KivKSRComparatorI<KivSolution>::compare;
  // Both solutions need an entry in the table, as the lookup throws otherwise.
  int compare(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
    double x = values.at(a.getImpl()), y = values.at(b.getImpl());
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  std::map<KivSolutionI*, double> values;
};

// Members are built in this order, so the environment exists before the pool asks it for an
// allocator. It is also destroyed last, after the destructor body has deleted the pool and ended
// the solutions.
struct RankTestPool {
  MpEnv guard;
  KivKSRSolutionPool pool{guard.alloc(), nullptr};
  std::vector<KivSolution> solutions;
  RankTestValues order;
  void add(double value) {
    solutions.emplace_back(guard.env);
    order.values[solutions.back().getImpl()] = value;
    pool.getImpl()->add(solutions.back());
  }
  ~RankTestPool() {
    delete pool.getImpl();
    for (KivSolution& s : solutions) s.end();
  }
};

TEST(MultipointRankEvaluatorsTest, RanksNumberTieClassesFromTheWorst) {
  {
    RankTestPool p;
    p.add(1.0);  // s1 best
    p.add(5.0);
    p.add(5.0);
    KivKSRRankEvaluatorI* ranks = KivKSRRankEvaluator::create(p.guard.env, &p.order);
    ranks->evaluateAll(p.pool);
    std::vector<double> got;
    for (const KivSolution& s : p.solutions) got.push_back(ranks->evaluate(s, nullptr, nullptr));
    // The two solutions with value 5 tie as the worst class and get 1. The one with value 1 is the
    // next class up and gets 2, not 3, because a tie counts once.
    EXPECT_EQ(got, (std::vector<double>{2, 1, 1}));
    EXPECT_STREQ(ranks->getClassName(), "KivKSRRankEvaluatorI");
    // A clone answers alike and shares the ranking comparator.
    MpCountingAlloc other;
    auto* clone = static_cast<KivKSRRankEvaluatorI*>(ranks->makeClone(&other));
    EXPECT_EQ(clone->getRankingComparator(), &p.order);
    for (const KivSolution& s : p.solutions)
      EXPECT_EQ(clone->evaluate(s, nullptr, nullptr), ranks->evaluate(s, nullptr, nullptr));
    // The comparator belongs to the test's pool, so the clone gives back just its own memory.
    delete clone;
    EXPECT_EQ(other.held, 0);
    delete ranks;
  }
  // Random values with ties against counting: rank = 1 + the number of distinct worse values.
  std::mt19937_64 rng(1304);
  // Size 1 covers the pool that is not ranked. With 40 solutions and six possible values, ties are
  // certain.
  for (int n : {1, 2, 5, 40}) {
    RankTestPool p;
    for (int i = 0; i < n; ++i) p.add(static_cast<double>(rng() % 6));
    KivKSRRankEvaluatorI* ranks = KivKSRRankEvaluator::create(p.guard.env, &p.order);
    ranks->evaluateAll(p.pool);
    for (const KivSolution& s : p.solutions) {
      double v = p.order.values.at(s.getImpl());
      // The set merges equal values, so two solutions with value 5 raise the rank of a better one
      // by 1 and not by 2.
      std::set<double> worse;
      for (const auto& [impl, w] : p.order.values)
        if (w > v) worse.insert(w);
      // A pool of one is not ranked: its entry keeps the array's 0.
      double expected = n == 1 ? 0.0 : 1.0 + static_cast<double>(worse.size());
      EXPECT_EQ(ranks->evaluate(s, nullptr, nullptr), expected) << n;
    }
    delete ranks;
  }
}

// Answers by the values, then (after `flipAfter` calls) the other way round.
class RankTestFlipping : public KivKSRComparatorI<const long long*> {
public:
  explicit RankTestFlipping(int flipAfter) : KivKSRComparatorI<const long long*>(nullptr), flipAfter_(flipAfter) {}
  using KivKSRComparatorI<const long long*>::compare;
  // Compares the numbers behind the pointers and counts its own calls, which is why the counter is
  // mutable in a const method.
  int compare(const long long* const& a, const long long* const& b, void*, KivKSRCacheSet*) const override {
    int r = *a < *b ? -1 : (*b < *a ? 1 : 0);
    // The count is read before it goes up: with flipAfter_ = 2, calls 0 and 1 answer truthfully
    // and call 2 is the first reversed one.
    return calls_++ < flipAfter_ ? r : -r;
  }

private:
  int flipAfter_;
  mutable int calls_ = 0;
};

TEST(MultipointRankEvaluatorsTest, AnOrderThatChangesWhileRankingIsReported) {
  MpEnv guard;
  long long values[] = {1, 0};
  KivHandleArray<void*> elements(KivMemoryManager(guard.alloc()), 0);
  elements.add(&values[0]);
  elements.add(&values[1]);
  KivIntArray ranks(guard.env, 2);
  RankTestFlipping flipping(2);
  try {
    // Both bounds are inclusive, so 0 and 1 cover the two elements. The truthful answers run out
    // during the ranking, and the contradiction surfaces as an exception.
    KivQuickRankArrayI(elements, &flipping, 0, 1, ranks, nullptr);
    FAIL();
  } catch (const KivKSRQuickSortException& e) {
    EXPECT_STREQ(e.getMessage(), "KivQuickRankArrayI: comparator is not stable");
  }
  // The rank of the last position was written before the check failed.
  EXPECT_EQ(ranks[0], 1);
  // A range of one element writes nothing.
  ranks[1] = 7;
  KivQuickRankArrayI(elements, &flipping, 1, 1, ranks, nullptr);
  // The 7 is a marker set beforehand, so any write to this slot would show.
  EXPECT_EQ(ranks[1], 7);
  // An order under which everything is better than everything ends without leaving the range.
  RankTestFlipping always(0);
  values[1] = 1;
  EXPECT_NO_THROW(KivQuickRankArrayI(elements, &always, 0, 1, ranks, nullptr));
  ranks.end();
  elements.end();
}

TEST(MultipointRankEvaluatorsTest, ExplicitTablesStoreOneValuePerSolution) {
  MpEnv guard;
  std::vector<KivSolution> s;
  for (int i = 0; i < 5; ++i) s.emplace_back(guard.env);
  KivKSRExplicitEvaluatorI<KivSolution> table(guard.alloc());
  EXPECT_STREQ(table.getClassName(), "KivKSRExplicitEvaluatorI<KivObject>");
  EXPECT_EQ(table.getCapacity(), 0);
  table.setEvaluation(s[0], 1.0);
  // A second value for the same solution replaces the first, and the count stays at 1.
  table.setEvaluation(s[0], 2.0);
  EXPECT_EQ(table.getCount(), 1);
  EXPECT_EQ(table.evaluate(s[0], nullptr, nullptr), 2.0);
  // Capacity doubles when the table is full. The first entry gives 1, the second 2, the third 4,
  // the fourth still fits, and the fifth gives 8.
  std::vector<std::int64_t> capacities{table.getCapacity()};
  for (int i = 1; i < 5; ++i) {
    table.setEvaluation(s[static_cast<std::size_t>(i)], i * 10.0);
    capacities.push_back(table.getCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::int64_t>{1, 2, 4, 4, 8}));
  // Entries keep the order of insertion, so the fourth solution is found at index 3.
  EXPECT_EQ(table.find(s[3]), 3);
  KivSolution never(guard.env);
  try {
    table.evaluate(never, nullptr, nullptr);
    FAIL();
  } catch (const KivKSRIIM::RawException& e) {
    EXPECT_STREQ(e.getMessage(), "KivKSRExplicitEvaluator::getEvaluation - object not found");
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "KivKSRIIM: KivKSRExplicitEvaluator::getEvaluation - object not found");
  }
  // Through a cache set the stored value is computed once.
  KivKSRCacheSet cacheSet(guard.alloc());
  cacheSet.addCache(&table, table.makeCache(guard.alloc(), 0));
  EXPECT_EQ(table.evaluate(s[4], nullptr, &cacheSet), 40.0);
  // Changing the table does not touch the cache set, so the old 40 is still returned. The new 41
  // appears after the cached entry for this solution is cleared.
  table.setEvaluation(s[4], 41.0);
  EXPECT_EQ(table.evaluate(s[4], nullptr, &cacheSet), 40.0);
  EXPECT_TRUE(table.clearCache(&cacheSet, &s[4]));
  EXPECT_EQ(table.evaluate(s[4], nullptr, &cacheSet), 41.0);
  table.forgetAll();
  EXPECT_EQ(table.getCount(), 0);
  // A missing solution gives -1 from find, whereas evaluate throws for it.
  EXPECT_EQ(table.find(s[0]), -1);
  never.end();
  for (KivSolution& x : s) x.end();
}

}  // namespace

/*
 * Checks the base objects of the multipoint library: cloning, run-time types, evaluators with
 * their caches, the hash cache, the cache set and the doubling array. MpCountingAlloc serves as
 * memory manager, and its counters show what was allocated, freed and still held. Evaluators look
 * for their own cache in the KivKSRCacheSet passed to evaluate and compute the value when there is
 * none. Several tests put their objects in an inner block so that the destructors have run before
 * the held memory is compared with zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/base/visitors.h"

namespace {

// A cacheable class without a clone operation of its own.
class CacheableTestPlain : public KivKSRCacheableObjectI {
public:
  explicit CacheableTestPlain(KivGenAlloc* m) : KivKSRCacheableObjectI(m) {}
};

TEST(MultipointObjectsTest, StaticInstancesAreTheirOwnCloneAndFreeNothing) {
  MpCountingAlloc m;
  // Comparing addresses shows that makeClone hands back the shared instance itself, which is why
  // the allocation count stays at 0.
  EXPECT_EQ(KivKSRDefaultModelIntArrayVisitor.makeClone(&m), &KivKSRDefaultModelIntArrayVisitor);
  EXPECT_EQ(KivKSRIntOrderComparator.makeClone(&m), &KivKSRIntOrderComparator);
  EXPECT_EQ(KivKSRNumOrderComparator.makeClone(&m), &KivKSRNumOrderComparator);
  EXPECT_EQ(KivKSRDefaultSolutionIdentityComparator.makeClone(&m), &KivKSRDefaultSolutionIdentityComparator);
  EXPECT_EQ(m.allocs, 0);
  // An object without a memory manager is destroyed but not given back.
  void* storage = std::malloc(sizeof(KivKSRComparatorFromOperatorI<long long>));
  // The global placement new bypasses any allocation operator of the class, so the object has no
  // memory manager. Deleting it runs the destructor but leaves the storage, which the test must
  // then free itself.
  auto* object = ::new (storage) KivKSRComparatorFromOperatorI<long long>();
  delete static_cast<KivKSRClonableObjectI*>(object);
  EXPECT_EQ(m.frees, 0);
  std::free(storage);
}

TEST(MultipointObjectsTest, CloneWithoutOperationRaisesAndAllocatesNothing) {
  MpCountingAlloc m, other;
  auto* plain = new (&m) CacheableTestPlain(&m);
  // The second allocator is the target of the clone, so an unchanged count shows that the
  // exception came before any memory was taken from it.
  long long before = other.allocs;
  try {
    plain->makeClone(&other);
    FAIL() << "no exception";
  } catch (const KivKSRCloneMethodNotImplementedException& e) {
    EXPECT_STREQ(e.getMessage(),
                 "Not implemented: KivKSRClonableObjectI* makeClone(const KivKSRClonableObjectI* x) const");
  }
  EXPECT_EQ(other.allocs, before);
  // With no cache set there is nothing to clear, and the answer is false.
  EXPECT_FALSE(plain->clearCache(nullptr, nullptr));
  delete plain;
  EXPECT_EQ(m.held, 0);
}

TEST(MultipointObjectsTest, RunTimeTypesOfTheRootsAndTemplates) {
  MpCountingAlloc m;
  // The evaluator is checked against each type above it in the hierarchy, and against the selector
  // root, which is not among them.
  MpFunctionEvaluator e(&m, [](long long x) { return static_cast<double>(x); });
  EXPECT_STREQ(e.getClassName(), "KivKSREvaluatorI <KivObject>");
  EXPECT_TRUE(e.isType(KivKSRAnyEvaluatorI::GetTypeInfo()));
  EXPECT_TRUE(e.isType(KivKSRCacheableObjectI::GetTypeInfo()));
  EXPECT_TRUE(e.isType(KivKSRClonableObjectI::GetTypeInfo()));
  EXPECT_TRUE(e.isType(KivRttiMemoryManagerObjectI::GetTypeInfo()));
  EXPECT_FALSE(e.isType(KivKSRAnySelectorI::GetTypeInfo()));
  EXPECT_EQ(e.getParentTypeInfo(), KivKSRAnyEvaluatorI::GetTypeInfo());
  EXPECT_STREQ(KivKSRCacheableObjectI(&m).getClassName(), "KivKSRCacheableObjectI");
  // Two instances of one template: one name, two type indexes.
  KivInt a = KivKSRComparatorFromOperatorI<long long>::GetTypeIndex();
  KivInt b = KivKSRComparatorFromOperatorI<double>::GetTypeIndex();
  EXPECT_NE(a, b);
  EXPECT_STREQ(KivKSRIntOrderComparator.getClassName(), KivKSRNumOrderComparator.getClassName());
  EXPECT_STREQ(KivKSRIntOrderComparator.getClassName(), "KivKSRComparatorFromOperatorI<KivObject>");
  EXPECT_NE(KivKSRIntOrderComparator.getTypeInfo(), KivKSRNumOrderComparator.getTypeInfo());
}

TEST(MultipointObjectsTest, EvaluateComputesOnceThroughTheCacheSet) {
  MpCountingAlloc m;
  MpFunctionEvaluator e(&m, [](long long x) { return 2.0 * static_cast<double>(x); });
  long long x = 21;
  // Without a cache set every call computes, hence three computations for three calls.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e.evaluate(x, nullptr, nullptr), 42.0);
  EXPECT_EQ(e.computed, 3);
  EXPECT_FALSE(e.clearCache(nullptr, &x));

  KivKSRCacheSet cacheSet(&m);
  // A cache set without a cache for the evaluator computes every time too.
  e.computed = 0;
  e.evaluate(x, nullptr, &cacheSet);
  e.evaluate(x, nullptr, &cacheSet);
  EXPECT_EQ(e.computed, 2);
  EXPECT_FALSE(e.clearCache(&cacheSet, &x));

  // The cache is registered under the evaluator's address. From here on the first call computes
  // and stores, and the next two find the value, so the count stays at 1.
  cacheSet.addCache(&e, e.makeCache(&m, 0));
  e.computed = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e.evaluate(x, nullptr, &cacheSet), 42.0);
  EXPECT_EQ(e.computed, 1);
  // True means that an entry was removed; the second call finds none left. The evaluation after it
  // has to compute again, which brings the count to 2.
  EXPECT_TRUE(e.clearCache(&cacheSet, &x));
  EXPECT_FALSE(e.clearCache(&cacheSet, &x));
  e.evaluate(x, nullptr, &cacheSet);
  EXPECT_EQ(e.computed, 2);
  // A null element empties the whole cache and answers false.
  long long y = 5;
  // Computing y makes 3. After the whole cache is emptied, x and y are both computed again, which
  // makes 5.
  e.evaluate(y, nullptr, &cacheSet);
  EXPECT_FALSE(e.clearCache(&cacheSet, nullptr));
  e.evaluate(x, nullptr, &cacheSet);
  e.evaluate(y, nullptr, &cacheSet);
  EXPECT_EQ(e.computed, 5);
}

TEST(MultipointObjectsTest, CompareValuesOrdersByValueAndTiesOnNaN) {
  MpCountingAlloc m;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {1.0, 2.0, 2.0, nan};
  MpFunctionEvaluator e(&m, [&](long long i) { return values[static_cast<std::size_t>(i)]; });
  struct Row {
    long long a, b;
    // The rows hold indices into values, so {0, 3} compares 1.0 with NaN. Any comparison with NaN
    // is false, so neither side is smaller and the result is 0.
    int expected;
  } rows[] = {{0, 1, -1}, {1, 0, 1}, {1, 2, 0}, {0, 3, 0}, {3, 0, 0}, {3, 3, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b));
    e.order.clear();
    EXPECT_EQ(e.compareValues(&r.a, &r.b, nullptr, nullptr), r.expected);
    // Also fixes the order of evaluation: the first element is evaluated before the second.
    EXPECT_EQ(e.order, (std::vector<long long>{r.a, r.b}));
  }
}

// The recency order of a cache: keys found or inserted last survive eviction.
TEST(MultipointObjectsTest, HashCacheEvictsTheLeastRecentlyUsedBeyondItsMaximum) {
  MpCountingAlloc m;
  struct Row {
    KivInt maximum;
    std::vector<long long> inserts;  // in order; a negative key is a find of its opposite
    std::vector<long long> present;
    std::vector<long long> absent;
  } rows[] = {
      {2, {1, 2, 3}, {1, 2, 3}, {}},
      {2, {1, 2, 3, 4}, {2, 3, 4}, {1}},
      {2, {1, 2, 3, -1, 4}, {1, 3, 4}, {2}},
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
      {-1, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}},
      {1, {7, 8, 9}, {8, 9}, {7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.maximum);
    {
      KivKSRHashCacheI<long long> cache(&m, &m, r.maximum, 1, 2.0);
      for (long long k : r.inserts) {
        std::uint64_t hash;
        if (k < 0) {
          // A negative entry looks up a key that must already be there, purely to refresh its
          // place in the recency order.
          long long key = -k;
          EXPECT_NE(cache.find(&key, &hash), nullptr);
          continue;
        }
        // The find has to come first even for a new key, because it fills in the hash that insert
        // takes.
        ASSERT_EQ(cache.find(&k, &hash), nullptr);
        EXPECT_EQ(hash, KivKSRHashWord(&k));
        double v = static_cast<double>(k) / 2;
        cache.insert(hash, &k, &v);
      }
      // These finds change the recency order but insert nothing, so they cannot evict an entry
      // that is checked later.
      for (long long k : r.present) {
        std::uint64_t hash;
        void* v = cache.find(&k, &hash);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(*static_cast<double*>(v), static_cast<double>(k) / 2);
      }
      for (long long k : r.absent) {
        std::uint64_t hash;
        EXPECT_EQ(cache.find(&k, &hash), nullptr) << k;
      }
    }
    // The cache has been destroyed with the inner block, so its entries and buckets must all be
    // given back.
    EXPECT_EQ(m.held, 0);
  }
}

TEST(MultipointObjectsTest, HashCacheDoublesItsBucketsAtTheFourthInsertionAndClears) {
  MpCountingAlloc m;
  KivKSRHashCacheI<long long> cache(&m, &m, 0, 1, 2.0);
  EXPECT_EQ(cache.getBucketCount(), 1);
  std::vector<KivInt> buckets;
  for (long long k = 0; k < 7; ++k) {
    std::uint64_t hash;
    cache.find(&k, &hash);
    double v = 1.0;
    cache.insert(hash, &k, &v);
    buckets.push_back(cache.getBucketCount());
  }
  // The table doubles when the entries already held exceed twice the buckets, the 2.0 given at
  // construction. The fourth insertion finds 3 entries for 1 bucket and grows to 2; the sixth
  // finds 5 for 2 buckets and grows to 4.
  EXPECT_EQ(buckets, (std::vector<KivInt>{1, 1, 1, 2, 2, 4, 4}));
  for (long long k = 0; k < 7; ++k) {
    std::uint64_t hash;
    EXPECT_NE(cache.find(&k, &hash), nullptr);
  }
  long long absent = 99;
  EXPECT_FALSE(cache.remove(&absent));
  long long three = 3;
  EXPECT_TRUE(cache.remove(&three));
  EXPECT_FALSE(cache.remove(&three));
  EXPECT_EQ(cache.getCount(), 6);
  // Clearing drops the six remaining entries but keeps the four buckets, and clearing an empty
  // cache is allowed.
  cache.clear();
  EXPECT_EQ(cache.getCount(), 0);
  EXPECT_EQ(cache.getBucketCount(), 4);
  cache.clear();
  // Sizes asked at construction round up to a power of two.
  KivKSRHashCacheI<long long> sized(&m, &m, 0, 5, 2.0);
  EXPECT_EQ(sized.getBucketCount(), 8);
}

// Keys of many objects: every cache is found again, absent objects have none.
TEST(MultipointObjectsTest, CacheSetFindsTheCacheOfEachObject) {
  MpCountingAlloc m;
  {
    std::vector<MpFunctionEvaluator*> evaluators;
    KivKSRCacheSet cacheSet(&m);
    for (int i = 0; i < 100; ++i) {
      evaluators.push_back(new (&m) MpFunctionEvaluator(&m, [](long long x) { return static_cast<double>(x); }));
      // Only evaluators with an even index get a cache, so the set holds 50 and must answer null
      // for the other half.
      if (i % 2 == 0) cacheSet.addCache(evaluators.back(), evaluators.back()->makeCache(&m, 4));
    }
    EXPECT_EQ(cacheSet.getCount(), 50);
    EXPECT_GT(cacheSet.getBucketCount(), 8);
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(cacheSet.getCache(evaluators[static_cast<std::size_t>(i)]) != nullptr, i % 2 == 0);
    // The evaluators go first, while the set still has them as keys; the set is destroyed at the
    // end of the block. The test does not free the caches, so a held count of 0 shows that the set
    // releases them.
    for (MpFunctionEvaluator* e : evaluators) delete e;
  }
  EXPECT_EQ(m.held, 0);
}

TEST(MultipointObjectsTest, DoublingArrayGrowsByDoublingAndTestsItsRange) {
  MpCountingAlloc m;
  KivKSRDoublingArray<long long> a(&m);
  std::vector<std::int64_t> capacities;
  for (long long v = 10; v < 15; ++v) {
    a.add(v);
    capacities.push_back(a.getCapacity());
  }
  // The first element allocates room for four, and the fifth doubles it to eight.
  EXPECT_EQ(capacities, (std::vector<std::int64_t>{4, 4, 4, 4, 8}));
  for (std::int64_t i = 0; i < 5; ++i) EXPECT_EQ(a[i], 10 + i);
  // Index 5 is within the capacity of 8 but equals the size, so the range test goes by the number
  // of elements.
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{5}}) {
    try {
      a[bad];
      FAIL() << bad;
    } catch (const KivKSRDoublingArray<long long>::OutOfBoundOperation& e) {
      EXPECT_STREQ(e.getMessage(), "You tried to access elements of an array outside its bounds");
    }
  }
  KivKSRDoublingArray<long long> b(&m);
  b.add(1);
  // Appends the five elements of a after the one already in b, so the last, b[5], is a[4] = 14.
  KivKSRAddAll(b, a);
  ASSERT_EQ(b.getSize(), 6);
  EXPECT_EQ(b[5], 14);
  // Both buffers are given back explicitly, because the arrays are still alive when the held
  // memory is checked.
  a.release();
  b.release();
  EXPECT_EQ(m.held, 0);
}

}  // namespace

// Tests of the saved domains: the integer hash set (growth and shrinking of its table, cached
// bounds, inclusion, sorted output) and the number set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

class SavedDomainTest : public FuncsTest {
protected:
  KivGenAlloc* alloc() const { return impl()->getAllocator(); }
  // The caller owns the result and deletes it. Values are added one at a time, so the table grows
  // as it would in use.
  KivHashSavedIntDomainI* newIntDomain(std::initializer_list<KivInt> values) {
    auto* d = new (alloc()) KivHashSavedIntDomainI(alloc());
    for (KivInt v : values) d->add(v);
    return d;
  }
};

// Copies the elements for comparison and leaves the array to the caller, who still has to end it.
std::vector<KivInt> toVector(const KivIntArray& a) {
  std::vector<KivInt> out;
  for (KivInt i = 0; i < a.getSize(); ++i) out.push_back(a[i]);
  return out;
}

TEST_F(SavedDomainTest, TableDoublesOnGrowthAndHalvesBackWhenEmptied) {
  auto* d = newIntDomain({});
  EXPECT_EQ(d->getBucketCount(), 0);
  std::vector<KivInt> counts;
  // The first value creates one bucket, and the second and third each double the table: 1, 2, 4.
  for (KivInt v : {1, 2, 3}) {
    d->add(v);
    counts.push_back(d->getBucketCount());
  }
  EXPECT_EQ(counts, (std::vector<KivInt>{1, 2, 4}));
  d->add(2);  // present: nothing changes
  EXPECT_EQ(d->getSize(), 3);
  for (KivInt v : {1, 2, 3}) d->remove(v);
  EXPECT_EQ(d->getSize(), 0);
  // Emptying the set keeps a small table: it shrinks from 4 to 2 buckets, not to 0.
  EXPECT_EQ(d->getBucketCount(), 2);
  // An empty set reports crossed bounds, with the minimum above the maximum, so callers must check
  // the size before using them.
  EXPECT_EQ(d->getMin(), KivIntMax);
  EXPECT_EQ(d->getMax(), -KivIntMax);
  d->remove(42);  // absent: nothing
  EXPECT_EQ(d->getSize(), 0);
  delete d;
}

TEST_F(SavedDomainTest, RemovingABoundInvalidatesTheCacheAndScanningRestoresIt) {
  auto* d = newIntDomain({7, -4, 12, 3});
  EXPECT_EQ(d->getMin(), -4);
  EXPECT_EQ(d->getMax(), 12);
  // Removing the smallest value only marks the bounds as stale; the next getMin scans what is
  // left, finds 3 and makes them valid again.
  d->remove(-4);
  EXPECT_FALSE(d->areBoundsValid());
  EXPECT_EQ(d->getMin(), 3);
  EXPECT_TRUE(d->areBoundsValid());
  d->remove(12);
  EXPECT_EQ(d->getMax(), 7);
  // While the bounds are not valid, additions leave them alone; the next read rescans.
  d->remove(7);
  d->add(100);
  EXPECT_EQ(d->getMax(), 100);
  EXPECT_EQ(d->getMin(), 3);
  delete d;
}

TEST_F(SavedDomainTest, InclusionEqualityAndCopies) {
  auto* a = newIntDomain({1, 2, 3});
  auto* b = newIntDomain({2, 1});
  auto* empty = newIntDomain({});
  EXPECT_TRUE(a->includes(b));
  EXPECT_FALSE(b->includes(a));
  EXPECT_TRUE(b->includes(empty));
  EXPECT_TRUE(empty->includes(empty));
  EXPECT_FALSE(a->isEqual(b));
  b->add(3);
  EXPECT_TRUE(a->isEqual(b));

  KivSavedIntDomainI* copy = a->makeClone(alloc());
  EXPECT_TRUE(copy->isEqual(a));
  // The clone has its own table, so removing from it leaves the source complete.
  copy->remove(2);
  EXPECT_TRUE(a->contains(2));
  EXPECT_FALSE(copy->contains(2));
  empty->addAll(a);
  EXPECT_EQ(empty->getSize(), 3);
  delete a;
  delete b;
  delete empty;
  delete copy;
}

TEST_F(SavedDomainTest, RangesSetsAndSortedOutput) {
  auto* d = newIntDomain({5, -1, 3});
  KivIntArray sorted = d->toSortedArray();
  EXPECT_EQ(toVector(sorted), (std::vector<KivInt>{-1, 3, 5}));
  sorted.end();

  // Both ends are included: 10 to 13 adds four values to three. Removing 11 and 12 then leaves -1,
  // 3, 5, 10 and 13.
  d->addRange(10, 13);
  EXPECT_EQ(d->getSize(), 7);
  d->removeRange(11, 12);
  EXPECT_FALSE(d->contains(11));
  EXPECT_TRUE(d->contains(13));
  // A range far wider than the set.
  d->removeRange(std::numeric_limits<KivInt>::min(), 4);
  EXPECT_EQ(d->getMin(), 5);

  KivIntSet set = d->toIntSet();
  ASSERT_EQ(set.getSize(), 3);
  EXPECT_EQ(set.getImpl()->getValue(0), 5);
  EXPECT_EQ(set.getImpl()->getValue(2), 13);

  // setValues replaces the content instead of adding to it, so an empty set clears the domain.
  d->setValues(KivIntSet(env, false));
  EXPECT_EQ(d->getSize(), 0);
  d->setValues(set);
  EXPECT_EQ(d->getSize(), 3);
  delete d;
}

TEST_F(SavedDomainTest, NumberSetKeepsDistinctValuesAndBounds) {
  auto* d = new (alloc()) KivSavedNumDomainI(alloc());
  EXPECT_EQ(d->getMin(), std::numeric_limits<KivNum>::infinity());
  // Zero and minus zero compare equal but differ in their bits, so the set must treat them as one
  // value.
  for (KivNum v : {2.5, -1.0, 2.5, 1e300, 0.0, -0.0}) d->add(v);
  EXPECT_EQ(d->getSize(), 4);  // 2.5 once, both zeros once
  EXPECT_TRUE(d->contains(-0.0));
  EXPECT_FALSE(d->contains(2.4));
  EXPECT_EQ(d->getMin(), -1.0);
  EXPECT_EQ(d->getMax(), 1e300);

  // Multiples of 0.25 are exact in binary, so recomputing them finds the stored values; 0.0 and
  // 2.5 are already present.
  for (int i = 0; i < 100; ++i) d->add(i * 0.25);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(d->contains(i * 0.25));

  KivSavedNumDomainI* copy = d->makeClone(alloc());
  EXPECT_TRUE(copy->isEqual(d));
  KivNumSet set = copy->toNumSet();
  // The strict comparison proves both ascending order and the absence of duplicates.
  for (KivInt i = 1; i < set.getSize(); ++i) EXPECT_LT(set.getImpl()->getValue(i - 1), set.getImpl()->getValue(i));
  copy->clear();
  EXPECT_EQ(copy->getSize(), 0);
  EXPECT_FALSE(copy->isEqual(d));
  delete copy;
  delete d;
}

}  // namespace

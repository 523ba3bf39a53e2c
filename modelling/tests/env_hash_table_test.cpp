/*
 * Checks the Kiv hash functions, the chained hash table built on them, and the shared domain
 * hashes that key ranges by their bounds. Exact hash values are pinned first, since the table
 * tests rely on indices that are in range and repeatable. Most table tests run on a counting
 * allocator, so each of them also checks that the table returns its memory. Two longer tests apply
 * random operations and compare the table with a standard container, or a table keeping hash words
 * with one that does not. Return codes run through all of this: 0 for success, 1 for an absent
 * key, and 2 for a key that addUnique finds already present.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiv/env.h"
#include "kiv/env_hash_table.h"
#include "kiv/exception.h"
#include "kiv/ranges.h"
#include "kiv/shared_domain_hash.h"
#include "modelling_test_support.h"

KIV_RTTI_DEFINE(CountingAllocator, KivGenAlloc)

namespace {

// Compares unequal to everything, itself included, so as a key it can be stored but not found
// again.
const KivNum NaN = std::numeric_limits<KivNum>::quiet_NaN();

// Pins exact indices, so a change to the mixing or to the reduction shows up here. The results for
// 62 buckets agree with those for 31, as 62 is a multiple of 31: key 1 gives 35 and 35 mod 31 is
// 4, key -1 gives 58 and 58 mod 31 is 27.
TEST(HashFunctionTest, IntegerHash) {
  EXPECT_EQ(KivHashInteger(0, 31), 0);
  EXPECT_EQ(KivHashInteger(1, 31), 4);
  EXPECT_EQ(KivHashInteger(2, 31), 9);
  EXPECT_EQ(KivHashInteger(-1, 31), 27);
  EXPECT_EQ(KivHashInteger(1000, 31), 23);
  EXPECT_EQ(KivHashInteger(1, 62), 35);
  EXPECT_EQ(KivHashInteger(-1, 62), 58);
  // The smallest KivInt has no positive counterpart in its type, so taking the absolute value
  // before the remainder would overflow. Only the range is checked for these extremes.
  for (KivInt k : {std::numeric_limits<KivInt>::min(), std::numeric_limits<KivInt>::max(), KivInt(-123456789)}) {
    KivInt h = KivHashInteger(k, 7);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 7);
  }
}

// The short results agree with a running value multiplied by 16 plus the next byte: "a" is 97 and
// 97 mod 31 is 4; "ab" is 97 * 16 + 98 = 1650, and 1650 mod 31 is 7.
TEST(HashFunctionTest, StringHash) {
  EXPECT_EQ(KivHashString("", 31), 0);
  EXPECT_EQ(KivHashString("a", 31), 4);
  EXPECT_EQ(KivHashString("ab", 31), 7);
  EXPECT_EQ(KivHashString("abc", 31), 25);
  EXPECT_EQ(KivHashString("hello", 31), 29);
  EXPECT_EQ(KivHashString("\xE9", 31), 25);  // the byte counts as -23
  // A null text is accepted and lands in the same bucket as the empty text, although
  // KivEqualStrings tells null from a real text.
  EXPECT_EQ(KivHashString(nullptr, 31), 0);
  // Long texts keep the top bits folded in and stay in range.
  std::string longText(1000, 'z');
  KivInt h = KivHashString(longText.c_str(), 31);
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 31);
}

// Both zeros must share an index because KivEqualFloats treats them as equal; otherwise a lookup
// of -0.0 would miss an entry stored under 0.0. The two functions differ on negative input:
// KivHashFloat sends 10.0 and -10.0 to the same index, KivHashFloatUnsigned does not. Values too
// large for an integer, and NaN, still yield a valid index.
TEST(HashFunctionTest, FloatHashes) {
  EXPECT_EQ(KivHashFloatUnsigned(0.0, 31), 0);
  EXPECT_EQ(KivHashFloatUnsigned(-0.0, 31), 0);
  EXPECT_EQ(KivHashFloatUnsigned(1.0, 31), 0);
  EXPECT_EQ(KivHashFloatUnsigned(10.0, 31), 6);
  EXPECT_EQ(KivHashFloatUnsigned(-10.0, 31), 10);
  EXPECT_EQ(KivHashFloatUnsigned(1e30, 31), 8);
  EXPECT_EQ(KivHashFloatUnsigned(NaN, 31), 8);
  EXPECT_EQ(KivHashFloatUnsigned(-1e30, 31), 8);
  EXPECT_EQ(KivHashFloat(10.0, 31), 6);
  EXPECT_EQ(KivHashFloat(-10.0, 31), 6);
  EXPECT_EQ(KivHashFloat(1e30, 31), 7);
  EXPECT_EQ(KivHashFloat(NaN, 31), 8);
}

TEST(HashFunctionTest, Equalities) {
  EXPECT_TRUE(KivEqualFloats(0.0, -0.0));
  EXPECT_FALSE(KivEqualFloats(NaN, NaN));
  // Two separate arrays with the same content: equal as strings, different as addresses.
  char a[] = "text";
  char b[] = "text";
  EXPECT_TRUE(KivEqualStrings(a, b));
  EXPECT_FALSE(KivEqualStrings(a, "tex"));
  EXPECT_FALSE(KivEqualStrings(a, nullptr));
  EXPECT_TRUE(KivEqualStrings(nullptr, nullptr));
  EXPECT_TRUE(KivEqualKeys(5, 5));
  EXPECT_FALSE(KivEqualAddresses(a, b));
}

TEST(HashFunctionTest, RangeHashes) {
  // Unbounded sides are replaced, so they share buckets with the replacement values.
  for (KivInt n : {KivInt(31), KivInt(62), KivInt(7)}) {
    EXPECT_EQ(KivHashNumRangeBounds(5.0, KivNum(INFINITY), n), KivHashNumRangeBounds(5.0, 27.0, n));
    EXPECT_EQ(KivHashNumRangeBounds(-KivNum(INFINITY), 3.0, n), KivHashNumRangeBounds(-14.0, 3.0, n));
    // Sharing a bucket does not make two ranges equal. The shared domain test below uses the same
    // pairs to show that the key comparison still separates them.
    EXPECT_EQ(KivHashIntRangeBounds(0, KivIntMax, n), KivHashIntRangeBounds(0, 113, n));
    EXPECT_EQ(KivHashIntRangeBounds(-KivIntMax, 4, n), KivHashIntRangeBounds(13, 4, n));
  }
  // Covers inverted bounds as well as ordinary ones: lb = -20 gives the integer range -20 to -60,
  // and lb = 4 gives the float range 6.0 to -10.0. The hash must stay within the buckets for these
  // too.
  for (KivInt lb = -20; lb < 20; ++lb) {
    KivInt h = KivHashIntRangeBounds(lb, lb * 3, 31);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 31);
    KivInt g = KivHashNumRangeBounds(lb * 1.5, -lb * 2.5, 31);
    EXPECT_GE(g, 0);
    EXPECT_LT(g, 31);
  }
}

// Supplies the allocator and checks it after each test. Tables declared as locals in a test body
// are destroyed before TearDown runs, so a block still outstanding there was not released by a
// table's destructor.
class HashTableTest : public ::testing::Test {
protected:
  CountingAllocator alloc;
  void TearDown() override {
    EXPECT_EQ(alloc.outstanding(), 0u);
    EXPECT_EQ(alloc.badFrees, 0);
  }
};

// Growth happens after an insertion that leaves more than two entries per bucket, and doubles the
// count. With 31 buckets, 62 entries still fit and the 63rd leads to 62 buckets; there 124 fit and
// the 125th leads to 124.
TEST_F(HashTableTest, GrowsWhenTheLoadPassesTwo) {
  KivIntegerHashTable<KivInt> table(&alloc, 31);
  for (KivInt k = 0; k < 62; ++k) table.add(k, k * 10);
  EXPECT_EQ(table.getBucketCount(), 31);
  EXPECT_EQ(table.getEntryCount(), 62);
  table.add(62, 620);
  EXPECT_EQ(table.getBucketCount(), 62);
  // Keys 0 to 62 are already in the table, and add would store them a second time, so only 63 to
  // 124 are added.
  for (KivInt k = 0; k < 125; ++k)
    if (k > 62) table.add(k, k * 10);
  EXPECT_EQ(table.getBucketCount(), 124);
  for (KivInt k = 0; k < 125; ++k) {
    KivInt v = -1;
    ASSERT_EQ(table.lookup(k, v), 0);
    EXPECT_EQ(v, k * 10);
  }
  // A failed lookup must leave the caller's variable as it was.
  KivInt untouched = 77;
  EXPECT_EQ(table.lookup(1000, untouched), 1);
  EXPECT_EQ(untouched, 77);
}

TEST_F(HashTableTest, ClearKeepsTheBucketCountAndFindsNothing) {
  // Static, so that the lambda can use it without a capture; a lambda with a capture would not
  // convert to a plain function pointer.
  static int calls = 0;
  auto countingHash = [](KivInt k, KivInt n) {
    ++calls;
    return KivHashInteger(k, n);
  };
  KivEnvHashTable<KivInt, KivInt> table(&alloc, 31, countingHash, &KivEqualKeys);
  for (KivInt k = 0; k < 100; ++k) table.add(k, k);
  KivInt buckets = table.getBucketCount();
  table.clear();
  EXPECT_EQ(table.getBucketCount(), buckets);
  EXPECT_EQ(table.getEntryCount(), 0);
  EXPECT_FALSE(table.hasBuckets());
  // Drops the calls made while filling, so the zero expected below covers just find and contains.
  // With no bucket array both answer before hashing.
  calls = 0;
  KivInt v = 0;
  EXPECT_EQ(table.find(5, v), 1);
  EXPECT_EQ(table.contains(5), 0);
  EXPECT_EQ(calls, 0);
  // The first add after a clear makes the bucket array again, with the remembered count.
  table.add(5, 50);
  EXPECT_TRUE(table.hasBuckets());
  EXPECT_EQ(table.find(5, v), 0);
  EXPECT_EQ(v, 50);
}

// add does not look for an equal key; it puts the new node at the head of the chain. Lookup and
// remove stop at the first match, so the newest value hides older ones until it is removed.
TEST_F(HashTableTest, DuplicateKeysHideEachOther) {
  KivIntegerHashTable<KivInt> table(&alloc, 31);
  table.add(7, 1);
  table.add(7, 2);
  EXPECT_EQ(table.getEntryCount(), 2);
  KivInt v = 0;
  table.lookup(7, v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(table.remove(7), 0);
  table.lookup(7, v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(table.remove(7), 0);
  EXPECT_EQ(table.remove(7), 1);
  EXPECT_EQ(table.getEntryCount(), 0);
}

// Rehashing takes nodes from the head of the old chain and pushes each onto the head of the new
// one. The chain 2, 1 becomes 1, 2, so among duplicate keys a different value becomes visible.
// Code that stores duplicates can't rely on the newest one winning once the table has grown.
TEST_F(HashTableTest, RehashReversesAChain) {
  auto allInOne = [](KivInt, KivInt) -> KivInt { return 0; };
  KivEnvHashTable<KivInt, KivInt> table(&alloc, 31, allInOne, &KivEqualKeys);
  table.add(7, 1);
  table.add(7, 2);
  KivInt v = 0;
  table.lookup(7, v);
  EXPECT_EQ(v, 2);
  table.rehash(62);
  EXPECT_EQ(table.getBucketCount(), 62);
  table.lookup(7, v);
  EXPECT_EQ(v, 1);
}

TEST_F(HashTableTest, AddUniqueSetAndRemove) {
  KivIntegerHashTable<KivInt> table(&alloc, 31);
  EXPECT_EQ(table.addUnique(3, 30), 0);
  // Code 2 means the key was present and its old value was kept.
  EXPECT_EQ(table.addUnique(3, 99), 2);
  KivInt v = 0;
  table.lookup(3, v);
  EXPECT_EQ(v, 30);
  EXPECT_EQ(table.getEntryCount(), 1);

  EXPECT_EQ(table.set(3, 31), 0);
  table.lookup(3, v);
  EXPECT_EQ(v, 31);
  // set only replaces: for an absent key it returns 1 and inserts nothing.
  EXPECT_EQ(table.set(4, 40), 1);
  EXPECT_EQ(table.contains(4), 0);
  EXPECT_EQ(table.getEntryCount(), 1);

  // Removing an absent key changes nothing, but makes a bucket array after a clear.
  table.clear();
  EXPECT_EQ(table.remove(3), 1);
  EXPECT_TRUE(table.hasBuckets());
  EXPECT_EQ(table.getEntryCount(), 0);
}

TEST_F(HashTableTest, FloatKeys) {
  KivFloatHashTable<KivInt> table(&alloc, 31);
  // The entry counts towards the size and the load, but no key equals it, so it can't be reached
  // by lookup.
  table.add(NaN, 1);
  EXPECT_EQ(table.contains(NaN), 0);
  EXPECT_EQ(table.getEntryCount(), 1);
  table.add(0.0, 2);
  KivInt v = 0;
  EXPECT_EQ(table.lookup(-0.0, v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(table.addUnique(-0.0, 3), 2);
  table.add(2.5, 4);
  table.lookup(2.5, v);
  EXPECT_EQ(v, 4);
}

TEST_F(HashTableTest, StringKeysCompareByContent) {
  KivStringHashTable<KivInt> table(&alloc, 31);
  char first[] = "alpha";
  table.add(first, 1);
  // Built at run time in its own buffer, so a match can only come from comparing the characters.
  std::string other = "alp";
  other += "ha";
  KivInt v = 0;
  EXPECT_EQ(table.lookup(other.c_str(), v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(table.contains("beta"), 0);
  EXPECT_EQ(table.addUnique(other.c_str(), 2), 2);
}

TEST_F(HashTableTest, AddressKeysAndNamedTables) {
  int objects[3];
  KivAny2AnyHashTable any(&alloc, 31);
  any.add(&objects[0], &objects[1]);
  void* v = nullptr;
  EXPECT_EQ(any.lookup(&objects[0], v), 0);
  EXPECT_EQ(v, &objects[1]);
  EXPECT_EQ(any.contains(&objects[2]), 0);

  KivAny2IndexHashTable index(&alloc, 31);
  KivInt2IndexHashTable ints(&alloc, 31);
  KivNum2IndexHashTable nums(&alloc, 31);
  index.add(&objects[2], 2);
  ints.add(-5, 0);
  nums.add(1.5, 1);
  // Each lookup overwrites this variable with a value different from the one before, so a result
  // left over from the previous table would be noticed.
  KivInt position = -1;
  EXPECT_EQ(index.lookup(&objects[2], position), 0);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(ints.lookup(-5, position), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(nums.lookup(1.5, position), 0);
  EXPECT_EQ(position, 1);
}

// With five buckets and k % n, keys 3 and 8 share bucket 3, 1 and 6 share bucket 1, and 0 is alone
// in bucket 0. Newer nodes come first within a chain, which gives 0, 6, 1, 8, 3. Five entries stay
// below the limit of ten, so no growth disturbs the order.
TEST_F(HashTableTest, IteratesBucketsInOrderAndChainsFromTheHead) {
  auto byValue = [](KivInt k, KivInt n) { return k % n; };
  KivEnvHashTable<KivInt, KivInt> table(&alloc, 5, byValue, &KivEqualKeys);
  for (KivInt k : {3, 8, 1, 0, 6}) table.add(k, k);
  std::vector<KivInt> keys;
  for (auto it = table.iterator(); it.ok(); ++it) keys.push_back(it.getKey());
  EXPECT_EQ(keys, (std::vector<KivInt>{0, 6, 1, 8, 3}));
  table.clear();
  EXPECT_FALSE(table.iterator().ok());
}

// This and the next function miss the valid range 0 to n - 1 by one on either side.
KivInt negativeHash(KivInt, KivInt) { return -1; }
KivInt tooLargeHash(KivInt, KivInt n) { return n; }
// Good for 31 buckets, bad for any other count.
KivInt goodFor31(KivInt k, KivInt n) { return n == 31 ? k % 31 : n; }

// Every operation that hashes a key must check the index before using it to reach a bucket. The
// entry count of 0 at the end shows that a refused add leaves nothing behind.
TEST_F(HashTableTest, BadHashIndexIsRefused) {
  for (auto hash : {&negativeHash, &tooLargeHash}) {
    KivEnvHashTable<KivInt, KivInt> table(&alloc, 31, hash, &KivEqualKeys);
    KivInt v = 0;
    EXPECT_THROW(table.add(1, 1), KivWrongUsage);
    EXPECT_THROW(table.addUnique(1, 1), KivWrongUsage);
    EXPECT_THROW(table.lookup(1, v), KivWrongUsage);
    EXPECT_THROW(table.contains(1), KivWrongUsage);
    EXPECT_THROW(table.set(1, 1), KivWrongUsage);
    EXPECT_THROW(table.remove(1), KivWrongUsage);
    EXPECT_EQ(table.getEntryCount(), 0);
  }
  try {
    KivEnvHashTable<KivInt, KivInt> table(&alloc, 31, &negativeHash, &KivEqualKeys);
    table.add(1, 1);
    // Reached only when add does not throw, which would otherwise let the message check be skipped
    // unnoticed.
    FAIL();
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Hash function returned bad index");
  }
}

// add links the new node before it tries to grow, so here it throws although the entry is in. The
// table then holds 63 entries in 31 buckets, over the usual limit of 62, and still finds all of
// them. A caller that catches this and repeats the add would store the key twice.
TEST_F(HashTableTest, FailedRehashLeavesTheTableIntact) {
  KivEnvHashTable<KivInt, KivInt> table(&alloc, 31, &goodFor31, &KivEqualKeys);
  for (KivInt k = 0; k < 62; ++k) table.add(k, k);
  // The 63rd entry is inserted, then growth finds the function bad for 62 buckets.
  EXPECT_THROW(table.add(62, 62), KivWrongUsage);
  EXPECT_EQ(table.getBucketCount(), 31);
  EXPECT_EQ(table.getEntryCount(), 63);
  EXPECT_THROW(table.rehash(62), KivWrongUsage);
  for (KivInt k = 0; k < 63; ++k) EXPECT_EQ(table.contains(k), 1) << k;
}

// One bucket is the smallest legal count, for the constructor as for rehash. An empty memory
// manager handle is reported by a different exception type than a bad count. TearDown also
// confirms that the refused constructions hold no memory.
TEST_F(HashTableTest, BucketCountMustBePositive) {
  EXPECT_THROW(KivIntegerHashTable<KivInt>(&alloc, 0), KivWrongUsage);
  KivIntegerHashTable<KivInt> table(&alloc, 1);
  EXPECT_THROW(table.rehash(0), KivWrongUsage);
  EXPECT_THROW(KivIntegerHashTable<KivInt>(KivMemoryManager(), 31), KivEmptyHandleException);
}

TEST(EnvHashTableTest, TablesOnAnEnvironmentGiveTheirMemoryBack) {
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  KivInt before = impl->getMemoryUsage();
  // The table object itself comes from the environment's allocator too, so the usage returns to
  // its starting value only if object, nodes and every bucket array made while growing are given
  // back.
  auto* table = new (impl->getAllocator()) KivIntegerHashTable<KivInt>(env, 31);
  for (KivInt k = 0; k < 500; ++k) table->add(k, k);
  // Removes the 250 even keys one by one and leaves the 250 odd ones for the destructor, so both
  // ways of freeing nodes are measured. The table is deleted before the environment ends.
  for (KivInt k = 0; k < 500; k += 2) table->remove(k);
  EXPECT_EQ(table->getEntryCount(), 250);
  EXPECT_GT(impl->getMemoryUsage(), before);
  delete table;
  EXPECT_EQ(impl->getMemoryUsage(), before);
  env.end();
}

// The environment makes the table on demand and hands out the same pointer afterwards. The test
// does not delete it.
TEST(EnvHashTableTest, Any2BoolTableIsMadeOnce) {
  KivEnv env;
  KivAny2BoolHashTable* table = env.getImpl()->getAny2BoolTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getBucketCount(), 31);
  EXPECT_EQ(env.getImpl()->getAny2BoolTable(), table);
  // Keys are plain addresses, so the table's own address serves as well as another.
  table->add(table, 1);
  EXPECT_EQ(table->contains(table), 1);
  env.end();
}

TEST(SharedDomainHashTest, RangesAreKeyedByTheirBounds) {
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  {
    auto* unbounded = new (impl) KivNumRangeI(impl, 5.0, KivNum(INFINITY));
    auto* finite = new (impl) KivNumRangeI(impl, 5.0, 27.0);
    auto* probe = new (impl) KivNumRangeI(impl, 5.0, KivNum(INFINITY));
    // Serves only as a recognisable address to compare with; this test never dereferences it.
    auto* value = reinterpret_cast<KivVarDomainI*>(finite);
    KivNumSharedDomainHash nums(impl, 31);
    // The infinite upper bound is hashed as 27.0, so both ranges fall into one bucket. The lookups
    // below therefore succeed only if the comparison uses the real bounds.
    EXPECT_EQ(KivNumSharedDomainHash::Hash(unbounded, 31), KivNumSharedDomainHash::Hash(finite, 31));
    nums.add(unbounded, nullptr);
    nums.add(finite, value);
    KivVarDomainI* found = nullptr;
    // The probe is another object with the same bounds, so keys match by content and not by
    // address. The stored value is null, hence the return code is what tells a hit from a miss.
    EXPECT_EQ(nums.lookup(probe, found), 0);
    EXPECT_EQ(found, nullptr);
    auto* probeFinite = new (impl) KivNumRangeI(impl, 5.0, 27.0);
    EXPECT_EQ(nums.lookup(probeFinite, found), 0);
    EXPECT_EQ(found, value);
    auto* probeOther = new (impl) KivNumRangeI(impl, 4.0, 27.0);
    EXPECT_EQ(nums.contains(probeOther), 0);

    auto* bools = new (impl) KivIntRangeI(impl, 0, 1);
    auto* wide = new (impl) KivIntRangeI(impl, 0, KivIntMax);
    auto* key = new (impl) KivIntRangeI(impl, 0, 1);
    KivIntSharedDomainHash ints(impl, 31);
    ints.add(bools, value);
    ints.add(wide, nullptr);
    EXPECT_EQ(ints.lookup(key, found), 0);
    EXPECT_EQ(found, value);
    // This range is only used for probing and is not stored, so its bounds may change freely.
    // Changing a stored key would leave it in the bucket of its old bounds.
    key->setUB(KivIntMax);
    EXPECT_EQ(ints.lookup(key, found), 0);
    EXPECT_EQ(found, nullptr);
    // 113 is hashed like KivIntMax, so the probe reaches the bucket of the wide range and must
    // still be told apart from it.
    key->setUB(113);
    EXPECT_EQ(ints.contains(key), 0);
    // The tables do not own their keys, so the test deletes the ranges itself. The casts give the
    // two range types a common pointer type for one list. The tables are destroyed after this
    // loop, so their destructors must not read the keys.
    for (KivRttiEnvObjectI* range :
         {static_cast<KivRttiEnvObjectI*>(unbounded), static_cast<KivRttiEnvObjectI*>(finite),
          static_cast<KivRttiEnvObjectI*>(probe), static_cast<KivRttiEnvObjectI*>(probeFinite),
          static_cast<KivRttiEnvObjectI*>(probeOther), static_cast<KivRttiEnvObjectI*>(bools),
          static_cast<KivRttiEnvObjectI*>(wide), static_cast<KivRttiEnvObjectI*>(key)})
      delete range;
  }
  env.end();
}

// A long run of mixed operations on a small table, checked against a multiset of entries after
// every step: counts, found values, the load bound and the placement of every node in its bucket.
TEST_F(HashTableTest, MixedOperationsKeepEveryEntry) {
  // A fixed seed makes a failing step repeatable.
  std::mt19937_64 rng(777);
  KivIntegerHashTable<KivInt> table(&alloc, 3);
  std::map<KivInt, std::multiset<KivInt>> model;
  KivInt entries = 0;
  for (int step = 0; step < 5000; ++step) {
    // The cast comes before the subtraction because rng() is unsigned; subtracting first would
    // wrap instead of giving keys from -60 to 59. So few keys over 5000 steps make duplicates
    // frequent.
    KivInt key = static_cast<KivInt>(rng() % 120) - 60;
    // Creates an empty set for a key not seen before, so an empty set stands for an absent key.
    std::multiset<KivInt>& values = model[key];
    switch (rng() % 6) {
      case 0:
      case 1: {
        KivInt value = static_cast<KivInt>(rng() % 1000);
        ASSERT_EQ(table.add(key, value), 0);
        values.insert(value);
        ++entries;
        break;
      }
      case 2: {
        KivInt value = static_cast<KivInt>(rng() % 1000);
        KivInt result = table.addUnique(key, value);
        ASSERT_EQ(result, values.empty() ? 0 : 2);
        if (result == 0) {
          values.insert(value);
          ++entries;
        }
        break;
      }
      case 3: {
        KivInt found = -1;
        ASSERT_EQ(table.lookup(key, found), values.empty() ? 1 : 0);
        ASSERT_EQ(table.contains(key), values.empty() ? 0 : 1);
        if (values.empty()) break;
        // With duplicates the visible value depends on earlier rehashes, so any stored value is
        // accepted here.
        ASSERT_GT(values.count(found), 0u);
        // remove takes out the node lookup finds.
        ASSERT_EQ(table.remove(key), 0);
        values.erase(values.find(found));
        --entries;
        break;
      }
      case 4:
        ASSERT_EQ(table.remove(key), values.empty() ? 1 : 0);
        if (!values.empty()) {
          // Which of several equal keys went is the chain's business: read it back from the table.
          std::multiset<KivInt> left;
          for (auto* node = table.getBucket(KivHashInteger(key, table.getBucketCount())); node; node = node->next)
            if (node->key == key) left.insert(node->value);
          // Exactly one node may go, even when several carry the same key.
          ASSERT_EQ(left.size() + 1, values.size());
          values = left;
          --entries;
        }
        break;
      default:
        if (rng() % 200 == 0) {
          table.clear();
          // This also ends the life of the set that values refers to, so values must not be used
          // again in this step.
          model.clear();
          entries = 0;
        }
        break;
    }
    ASSERT_EQ(table.getEntryCount(), entries);
    ASSERT_LE(table.getEntryCount(), 2 * table.getBucketCount());
  }
  // Walks the chains directly, so a node lost from its chain or left in the wrong bucket after
  // growth is found even if the entry count is right.
  KivInt walked = 0;
  for (KivInt b = 0; b < table.getBucketCount(); ++b) {
    for (auto* node = table.getBucket(b); node; node = node->next) {
      EXPECT_EQ(KivHashInteger(node->key, table.getBucketCount()), b);
      ++walked;
    }
  }
  EXPECT_EQ(walked, entries);
}

// ---- tables that keep hash words -----------------------------------------------------------------

int wordCalls = 0;
// Four keys share each word, so that a walk meets equal words of different keys.
std::uint64_t quarterWord(KivInt k) {
  ++wordCalls;
  // Division truncates towards zero: keys 4 to 7 give word 1, while -3 to 3 all give word 0.
  return static_cast<std::uint64_t>(k / 4);
}
// Has to reduce the same word in the same way as a table that keeps words, or the two kinds would
// place a key in different buckets. It does not go through quarterWord, so wordCalls counts only
// computed words.
KivInt quarterHash(KivInt k, KivInt n) { return KivReduceWordSigned(static_cast<std::uint64_t>(k / 4), n); }

// The third template argument gives each node room for its hash word. Whether words are used is
// decided in the constructor: with keep the table computes a word per key and reduces it to an
// index, without it the table calls quarterHash.
class QuarterTable : public KivEnvHashTable<KivInt, KivInt, true> {
public:
  QuarterTable(KivTableMemory memory, KivInt n, bool keep)
      : KivEnvHashTable<KivInt, KivInt, true>(memory, n, &quarterHash, &KivEqualKeys) {
    if (keep) keepWords(&quarterWord, &KivReduceWordSigned);
  }
};

TEST(HashFunctionTest, WordReductions) {
  EXPECT_EQ(KivReduceWordUnsigned(~std::uint64_t{0}, 10), 5);    // 2^64 - 1 = 18446744073709551615
  EXPECT_EQ(KivReduceWordSigned(~std::uint64_t{0}, 10), 1);      // |-1 rem 10|
  EXPECT_EQ(KivReduceWordSigned(std::uint64_t{1} << 63, 7), 1);  // |-2^63 rem 7|
  // Ties the two routes together: mixing an integer and reducing the word as signed must equal
  // KivHashInteger, also for negative keys.
  for (KivInt k : {KivInt(0), KivInt(1), KivInt(-1), KivInt(1000), std::numeric_limits<KivInt>::min()})
    EXPECT_EQ(KivReduceWordSigned(static_cast<std::uint64_t>(KivMixInteger(k)), 31), KivHashInteger(k, 31));
}

// A table keeping words holds the same entries in the same buckets and order as one without, under
// a random mix of operations checked against a map.
TEST_F(HashTableTest, KeptWordsGiveTheTableOfTheHashFunction) {
  QuarterTable kept(&alloc, 3, true);
  QuarterTable plain(&alloc, 3, false);
  EXPECT_NE(kept.getWordFunction(), nullptr);
  EXPECT_EQ(plain.getWordFunction(), nullptr);
  std::map<KivInt, KivInt> model;
  std::mt19937 rng(46);
  std::uniform_int_distribution<KivInt> keys(-400, 400);
  for (KivInt step = 0; step < 6000; ++step) {
    const KivInt k = keys(rng);
    KivInt a = -1, b = -1;
    switch (step % 5) {
      case 0:
      case 1: {
        // emplace leaves an existing entry alone, just as addUnique does, so its success flag
        // predicts the return code.
        const KivInt expected = model.emplace(k, step).second ? 0 : 2;
        ASSERT_EQ(kept.addUnique(k, step), expected);
        ASSERT_EQ(plain.addUnique(k, step), expected);
        break;
      }
      case 2: {
        const KivInt expected = model.count(k) ? 0 : 1;
        if (expected == 0) model[k] = -step;
        ASSERT_EQ(kept.set(k, -step), expected);
        ASSERT_EQ(plain.set(k, -step), expected);
        break;
      }
      case 3: {
        const KivInt expected = model.erase(k) ? 0 : 1;
        ASSERT_EQ(kept.remove(k), expected);
        ASSERT_EQ(plain.remove(k), expected);
        break;
      }
      default: {
        const auto it = model.find(k);
        ASSERT_EQ(kept.lookup(k, a), it == model.end() ? 1 : 0);
        ASSERT_EQ(plain.lookup(k, b), it == model.end() ? 1 : 0);
        if (it != model.end()) {
          ASSERT_EQ(a, it->second);
        }
        // On a miss both variables still hold -1, so this also checks that neither table wrote to
        // its output.
        ASSERT_EQ(a, b);
        break;
      }
    }
  }
  ASSERT_EQ(kept.getEntryCount(), static_cast<KivInt>(model.size()));
  ASSERT_EQ(kept.getBucketCount(), plain.getBucketCount());
  // Advances both iterators together, which compares order as well as content; the check after the
  // loop makes sure the plain table has no entries left over.
  auto p = plain.iterator();
  for (auto it = kept.iterator(); it.ok(); ++it, ++p) {
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(it.getKey(), p.getKey());
    EXPECT_EQ(it.getValue(), p.getValue());
    EXPECT_EQ(it.getNode()->word, static_cast<std::uint64_t>(it.getKey() / 4));
  }
  EXPECT_FALSE(p.ok());
  for (KivInt b = 0; b < kept.getBucketCount(); ++b)
    for (auto* node = kept.getBucket(b); node; node = node->next)
      EXPECT_EQ(quarterHash(node->key, kept.getBucketCount()), b);
}

// The word of a key is computed once per operation: growing and rehashing reduce the kept words.
TEST_F(HashTableTest, KeptWordsAreNotComputedAgainOnRehash) {
  QuarterTable table(&alloc, 1, true);
  // Set to zero after construction, so that only the adds below are counted.
  wordCalls = 0;
  for (KivInt k = 0; k < 1000; ++k) table.add(k, k);
  EXPECT_EQ(wordCalls, 1000);
  // Shrinks to far fewer buckets than the load limit asks for, which an explicit rehash accepts.
  // The call count must stay at 1000, one per add, despite this and the growth from a single
  // bucket.
  table.rehash(7);
  EXPECT_EQ(wordCalls, 1000);
  for (KivInt k = 0; k < 1000; ++k) {
    KivInt v = -1;
    ASSERT_EQ(table.lookup(k, v), 0);
    ASSERT_EQ(v, k);
  }
  // The 1000 lookups add one word each to the 1000 from the adds. Comparing against nodes in a
  // chain uses their stored words and computes none.
  EXPECT_EQ(wordCalls, 2000);
  KivInt v = -1;
  EXPECT_EQ(table.lookup(1000, v), 1);
}

}  // namespace

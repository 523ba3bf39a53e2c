#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "test_support.h"
#include "zovp/kernel/hash_map.h"

namespace {

void* val(std::int64_t v) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(v)); }

// Every chain of the table, head first, as (key, value) lists.
std::vector<std::vector<std::pair<std::uint64_t, void*>>> chains(const ZovKSRHashMap& t) {
  std::vector<std::vector<std::pair<std::uint64_t, void*>>> out;
  for (std::int64_t i = 0; i < t.getBucketCount(); ++i) {
    out.emplace_back();
    std::int64_t n = 0;
    for (auto* e = t.getBucket(i)->head; e; e = e->next, ++n) out.back().emplace_back(e->key, e->value);
    EXPECT_EQ(n, t.getBucket(i)->count);
  }
  return out;
}

void insertKey(ZovKSRHashMap& t, std::uint64_t key, bool reversible = false) {
  if (reversible)
    t.insertReversibly(t.bucketOf(key), key, val(static_cast<std::int64_t>(key) + 1));
  else
    t.insert(t.bucketOf(key), key, val(static_cast<std::int64_t>(key) + 1));
}

TEST(EngineHashMap, HashMixesTheHighAndLowKeyBits) {
  struct Case {
    std::uint64_t key;
    std::int64_t buckets;
    std::int64_t expected;
  } cases[] = {
      {0, 17, 0},
      {16, 17, 16},
      {17, 17, 0},
      {0x10000, 17, 1},                          // (1 ^ 0) % 17
      {0x12345678, 29, (0x1234 ^ 0x5678) % 29},  // both halves
      {~std::uint64_t{0}, 53, static_cast<std::int64_t>(((~std::uint64_t{0} >> 16) ^ 0xFFFF) % 53)},
  };
  for (const Case& c : cases) EXPECT_EQ(ZovKSRHashMap::hash(c.key, c.buckets), c.expected) << c.key;
}

TEST(EngineHashMap, GrowthPointsAndSizes) {
  ZovManagerI m;
  {
    // Even chains: the average passes 6 at the 119th entry; 17 x 1.6 = 27.2 gives 29.
    ZovKSRHashMap t(&m, 17);
    for (std::uint64_t k = 0; k < 118; ++k) insertKey(t, k);
    EXPECT_EQ(t.getBucketCount(), 17);
    insertKey(t, 118);
    EXPECT_EQ(t.getBucketCount(), 29);
    EXPECT_EQ(t.getEntryCount(), 119);
    for (std::uint64_t k = 0; k < 119; ++k) EXPECT_EQ(t.find(k), val(static_cast<std::int64_t>(k) + 1)) << k;
    // 29 buckets grow to 53 (29 x 1.6 = 46.4) once the average passes 6 again.
    for (std::uint64_t k = 119; k < 7 * 29; ++k) insertKey(t, k);
    EXPECT_EQ(t.getBucketCount(), 53);
  }
  {
    // One chain reaching 13 entries while the average is 3.
    ZovKSRHashMap t(&m, 17);
    std::uint64_t key = 1;
    for (int i = 0; i < 40; ++i, ++key)
      if (key % 17 == 0)
        ++key, --i;
      else
        insertKey(t, key);
    for (std::uint64_t j = 0; j < 12; ++j) insertKey(t, 17 * (j + 100));
    EXPECT_EQ(t.getBucket(0)->count, 12);
    EXPECT_EQ(t.getBucketCount(), 17);
    insertKey(t, 17 * 200);
    EXPECT_EQ(t.getBucketCount(), 29);
  }
  {
    // A table already at the largest bucket count never grows.
    std::int64_t saved = ZovKSRHashMap::getLargestBucketCount();
    EXPECT_EQ(saved, 125838413);
    ZovKSRHashMap::setLargestBucketCount(29);
    ZovKSRHashMap t(&m, 29);
    for (std::uint64_t k = 0; k < 1000; ++k) insertKey(t, k);
    ZovKSRHashMap::setLargestBucketCount(saved);
    EXPECT_EQ(t.getBucketCount(), 29);
    EXPECT_EQ(t.getEntryCount(), 1000);
  }
  {
    // A table made without buckets gets 17 at its first insertion; a small table grows to 17.
    ZovKSRHashMap empty(&m, 0);
    EXPECT_EQ(empty.find(5), nullptr);
    empty.remove(5, true);
    insertKey(empty, 5);
    EXPECT_EQ(empty.getBucketCount(), 17);
    ZovKSRHashMap small(&m, 2);
    for (std::uint64_t k = 0; k < 15; ++k) insertKey(small, k);
    EXPECT_EQ(small.getBucketCount(), 17);
  }
}

TEST(EngineHashMap, DuplicatesSetAndRemove) {
  ZovManagerI m;
  ZovKSRHashMap t(&m, 17);
  t.insert(t.bucketOf(7), 7, val(1));
  t.insert(t.bucketOf(7), 7, val(2));
  EXPECT_EQ(t.getEntryCount(), 2);
  EXPECT_EQ(t.find(7), val(2));  // the newer entry is at the head
  t.set(t.bucketOf(7), 7, val(3), false);
  EXPECT_EQ(t.find(7), val(3));
  EXPECT_EQ(t.getEntryCount(), 2);
  t.set(t.bucketOf(24), 24, val(4), false);  // same bucket, new key
  EXPECT_EQ(t.getEntryCount(), 3);
  auto before = chains(t);
  t.remove(41, false);  // absent key of the same bucket
  EXPECT_EQ(chains(t), before);
  t.remove(7, false);
  EXPECT_EQ(t.find(7), val(1));
  t.remove(7, false);
  EXPECT_FALSE(t.contains(7));
  EXPECT_TRUE(t.contains(24));
  EXPECT_EQ(t.getEntryCount(), 1);
}

// Random reversible updates under nested choice points against a reference multimap; every
// backtrack restores the exact chains, including across rehashes.
TEST(EngineHashMap, ReversibleUpdatesAgreeWithAReferenceAndBacktrackExactly) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  ZovKSRHashMap t(&m, 17);
  std::mt19937_64 rng(41);
  std::map<std::uint64_t, std::vector<void*>> reference;  // newest value last
  auto check = [&] {
    std::int64_t n = 0;
    for (auto& [k, vs] : reference) {
      n += static_cast<std::int64_t>(vs.size());
      EXPECT_EQ(t.find(k), vs.empty() ? nullptr : vs.back()) << k;
    }
    EXPECT_EQ(t.getEntryCount(), n);
  };
  for (int level = 0; level < 4; ++level) {
    auto savedChains = chains(t);
    auto savedReference = reference;
    std::int64_t savedBuckets = t.getBucketCount();
    m.pushState();
    for (int i = 0; i < 400; ++i) {
      std::uint64_t key = rng() % 300 + (rng() % 2 ? 0x10000 : 0);
      void* v = val(static_cast<std::int64_t>(rng() % 1000) + 1);
      switch (rng() % 4) {
        case 0:
        case 1:
          t.insertReversibly(t.bucketOf(key), key, v);
          reference[key].push_back(v);
          break;
        case 2:
          t.set(t.bucketOf(key), key, v, true);
          if (reference[key].empty())
            reference[key].push_back(v);
          else
            reference[key].back() = v;
          break;
        default:
          t.remove(key, true);
          if (!reference[key].empty()) reference[key].pop_back();
          break;
      }
    }
    check();
    EXPECT_GT(t.getBucketCount(), savedBuckets);
    m.popState();
    EXPECT_EQ(t.getBucketCount(), savedBuckets);
    EXPECT_EQ(chains(t), savedChains);
    reference = savedReference;
    check();
    // Keep some entries for the next level, not reversibly.
    for (int i = 0; i < 50; ++i) {
      std::uint64_t key = rng() % 300;
      t.insert(t.bucketOf(key), key, val(i + 1));
      reference[key].push_back(val(i + 1));
    }
  }
}

}  // namespace

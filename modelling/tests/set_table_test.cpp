/*
 * Checks a pointer table that keeps duplicates as separate nodes, grows with its load and holds on
 * to its buckets when cleared.
 */
#include "kiv/set_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "collection_test_support.h"

namespace {

using SetTableTest = CollectionTest;

std::vector<const void*> keysOf(const KivSetTable& table) {
  std::vector<const void*> keys;
  table.forEach([&](const void* key) { keys.push_back(key); });
  return keys;
}

TEST_F(SetTableTest, RemovalTakesOneNodeOfAKey) {
  KivSetTable table(envI());
  int a = 0, b = 0;
  // The return value works as a status: 1 when the key is absent, 0 when a node was removed.
  EXPECT_EQ(table.remove(&a), 1);
  EXPECT_EQ(table.getSize(), 0);
  EXPECT_EQ(table.add(&a), 0);
  table.add(&a);
  table.add(&b);
  EXPECT_EQ(table.getSize(), 3);
  // Two nodes hold this key, so two removals succeed and the third answers 1, leaving b untouched.
  EXPECT_EQ(table.remove(&a), 0);
  EXPECT_EQ(table.remove(&a), 0);
  EXPECT_EQ(table.remove(&a), 1);
  EXPECT_EQ(keysOf(table), (std::vector<const void*>{&b}));
}

TEST_F(SetTableTest, GrowsPastTwoNodesPerBucketAndKeepsItsSizeAfterClear) {
  KivSetTable table(envI());
  std::vector<long> objects(70);
  // Fills 31 buckets to exactly two nodes each on average, 62 in all, which must not yet trigger
  // growth.
  for (int i = 0; i < 62; ++i) table.add(&objects[i]);
  EXPECT_EQ(table.getBucketCount(), 31);
  table.add(&objects[62]);  // the 63rd node
  EXPECT_EQ(table.getBucketCount(), 62);
  std::vector<const void*> keys = keysOf(table);
  EXPECT_EQ(std::set<const void*>(keys.begin(), keys.end()).size(), 63u);
  EXPECT_EQ(keys.size(), 63u);

  table.clear();
  EXPECT_EQ(table.getSize(), 0);
  EXPECT_TRUE(keysOf(table).empty());
  EXPECT_EQ(table.getBucketCount(), 62);
  table.add(&objects[0]);
  EXPECT_EQ(keysOf(table), (std::vector<const void*>{&objects[0]}));
  EXPECT_EQ(table.getBucketCount(), 62);
}

}  // namespace

// The flat table of object addresses with flags that the model factory records its objects in,
// checked against a standard hash map driven by the same random operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "kivqel/private/pointer_flags.h"

namespace {

// Addresses as objects have them: aligned, some close together, some far apart.
std::vector<const void*> addresses(std::size_t count) {
  std::vector<const void*> out;
  static std::vector<std::uint64_t> storage;
  storage.assign(count * 4, 0);
  for (std::size_t i = 0; i < count; ++i) out.push_back(&storage[(i * 7) % storage.size()]);
  return out;
}

TEST(PointerFlagsTest, AgreesWithAHashMapUnderRandomInsertsErasesAndLookups) {
  const std::vector<const void*> keys = addresses(5000);
  KivQelPointerFlags table;
  std::unordered_map<const void*, unsigned> reference;
  std::mt19937 random(46);
  for (int step = 0; step < 200000; ++step) {
    const void* key = keys[random() % keys.size()];
    switch (random() % 4) {
      case 0:
      case 1: {
        const unsigned bit = 1u << (random() % 5);
        table[key] |= bit;
        reference[key] |= bit;
        break;
      }
      case 2:
        ASSERT_EQ(table.erase(key), reference.erase(key) == 1) << step;
        break;
      default: {
        const unsigned* found = table.find(key);
        auto expected = reference.find(key);
        ASSERT_EQ(found != nullptr, expected != reference.end()) << step;
        if (found != nullptr) {
          ASSERT_EQ(*found, expected->second) << step;
        }
      }
    }
    ASSERT_EQ(table.size(), reference.size()) << step;
  }
  for (const void* key : keys) {
    const unsigned* found = table.find(key);
    ASSERT_EQ(found != nullptr, reference.count(key) == 1);
  }
}

TEST(PointerFlagsTest, ManyEntriesEachFoundOnceAndAllGoneAfterClear) {
  const std::vector<const void*> keys = addresses(300000);
  KivQelPointerFlags table;
  for (std::size_t i = 0; i < keys.size(); ++i) table[keys[i]] = static_cast<unsigned>(i % 31) + 1;
  ASSERT_EQ(table.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const unsigned* found = table.find(keys[i]);
    ASSERT_NE(found, nullptr) << i;
    ASSERT_EQ(*found, static_cast<unsigned>(i % 31) + 1) << i;
  }
  // Erasing every other one and adding them again reuses the erased slots.
  for (std::size_t i = 0; i < keys.size(); i += 2) ASSERT_TRUE(table.erase(keys[i]));
  for (std::size_t i = 0; i < keys.size(); i += 2) ASSERT_EQ(table.find(keys[i]), nullptr);
  for (std::size_t i = 0; i < keys.size(); i += 2) EXPECT_EQ(table[keys[i]], 0u);
  EXPECT_EQ(table.size(), keys.size());
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(keys[1]), nullptr);
  EXPECT_FALSE(table.erase(keys[1]));
  EXPECT_EQ(table.find(nullptr), nullptr);
}

// Room made ahead, on an empty table and on one with erased slots, keeps every live entry and
// its flags, takes the reserved insertions, and a later growth still finds everything.
TEST(PointerFlagsTest, ReservedRoomKeepsEntriesAndTakesTheInsertions) {
  const std::vector<const void*> keys = addresses(20000);
  KivQelPointerFlags table;
  table.reserve(0);
  table.reserve(5000);
  for (std::size_t i = 0; i < 5000; ++i) table[keys[i]] = static_cast<unsigned>(i) + 1;
  for (std::size_t i = 0; i < 5000; i += 3) ASSERT_TRUE(table.erase(keys[i]));
  table.reserve(10000);
  for (std::size_t i = 5000; i < 20000; ++i) table[keys[i]] = static_cast<unsigned>(i) + 1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const unsigned* found = table.find(keys[i]);
    if (i < 5000 && i % 3 == 0) {
      ASSERT_EQ(found, nullptr) << i;
    } else {
      ASSERT_NE(found, nullptr) << i;
      ASSERT_EQ(*found, static_cast<unsigned>(i) + 1) << i;
    }
  }
  EXPECT_EQ(table.size(), 20000u - (5000u + 2) / 3);
}

}  // namespace

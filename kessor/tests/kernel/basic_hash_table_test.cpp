/*
 * Checks a hash table that takes its memory from an allocator and tells that allocator about the
 * words it is going to change. The test allocator logs those words; a test marks the log, changes
 * the table, plays the log back and expects the earlier table again. Other tests cover bucket
 * counts, exact hash values, growth, missing keys and further key types. Object keys are plain
 * integers cast to pointers, so they may be hashed and compared but never dereferenced.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "kiv/rtti.h"
#include "zovp/kernel/basic_hash_table.h"

namespace {

// An allocator that records every word it is told about, so that the changes can be undone as a
// backtracking allocator would; its blocks go back when it ends.
class UndoAllocator : public KivGenAlloc {
  KIV_RTTI_DECLARE(UndoAllocator)
public:
  ~UndoAllocator() override {
    for (void* block : blocks_) std::free(block);
  }
  void* alloc(std::size_t size) override {
    blocks_.push_back(std::malloc(size));
    return blocks_.back();
  }
  // Does nothing, because undoTo may bring back pointers to blocks the table has given up. All
  // blocks stay alive until the destructor releases them.
  void free(void*, std::size_t) override {}
  // Copies the 8 bytes as they are now, so the call must come before the change, and the address
  // must have 8 readable bytes behind it.
  void saveValue(void* address) override {
    std::uint64_t word;
    std::memcpy(&word, address, 8);
    saved_.push_back({address, word});
  }
  const char* intern(const char* text) override { return text; }
  std::size_t mark() const { return saved_.size(); }
  void undoTo(std::size_t mark) {
    // Runs from the newest record to the oldest. If a word was saved first as 1 and later as 2,
    // the 1 is written last and stands, which is the value at the mark.
    while (saved_.size() > mark) {
      std::memcpy(saved_.back().first, &saved_.back().second, 8);
      saved_.pop_back();
    }
  }

private:
  std::vector<void*> blocks_;
  std::vector<std::pair<void*, std::uint64_t>> saved_;
};

}  // namespace

KIV_RTTI_DEFINE(UndoAllocator, KivGenAlloc)

namespace {

using ObjectTable = KivBasicHashTable<KivExtractableI*, KivInt>;

KivExtractableI* key(std::uintptr_t bits) { return reinterpret_cast<KivExtractableI*>(bits); }

TEST(ObjectHashTable, BucketCountIsAPowerOfTwo) {
  struct Case {
    std::int64_t requested, buckets;
  };
  // Requests below 1 give one bucket and the others round up to a power of two: 3 gives 4, 1024
  // stays and 1031 gives 2048.
  const Case cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1031, 2048}};
  UndoAllocator allocator;
  for (const Case& c : cases) {
    ObjectTable table(KivMemoryManager(&allocator), c.requested, 1.0);
    EXPECT_EQ(table.getBucketCount(), c.buckets) << c.requested;
    EXPECT_EQ(table.getSize(), 0);
  }
}

TEST(ObjectHashTable, HashFoldsTheKeyBytesFromTheLowest) {
  // Literal results pin down the function itself. A change in how the bytes are folded would leave
  // lookups working, so only this test would show it.
  EXPECT_EQ(ObjectTable::hashOf(key(0x0102030405060708u)), 0x11f58d1u);
  EXPECT_EQ(ObjectTable::hashOf(key(0x00007f0012345678u)), 0xe433fc0u);
}

TEST(ObjectHashTable, InsertsFindsAndGrows) {
  UndoAllocator allocator;
  ObjectTable table(KivMemoryManager(&allocator), 1, 0.75);
  // The 60 keys are distinct because 37 and 60 have no common factor, so (i * 37) % 60 takes each
  // value from 0 to 59 once: 0, 37, 14 and so on.
  std::vector<KivExtractableI*> keys;
  // Keys sharing their low byte, and keys in an order other than their values.
  for (std::uintptr_t i = 0; i < 60; ++i) keys.push_back(key(0x10000 + ((i * 37) % 60) * 256 + 8));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ObjectTable::Entry** link = nullptr;
    // The return value tells whether the key was there before, so a first insertion gives false.
    // In both cases link is set to the slot holding the entry pointer, through which the new entry
    // is reached.
    ASSERT_FALSE(table.findOrInsert(keys[i], link, true));
    ASSERT_NE(*link, nullptr);
    EXPECT_EQ((*link)->key, keys[i]);
    (*link)->value = static_cast<KivInt>(i) * 10;
  }
  EXPECT_EQ(table.getSize(), 60);
  // The load is tested before an entry is added. At the last insertion 59 entries were present, so
  // the limit has to reach 59 and not 60.
  EXPECT_GE(static_cast<double>(table.getBucketCount()) * 0.75, 59.0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ObjectTable::Entry** link = nullptr;
    ASSERT_TRUE(table.findOrInsert(keys[i], link, false));
    EXPECT_EQ((*link)->value, static_cast<KivInt>(i) * 10);
    EXPECT_EQ((*link)->hash, ObjectTable::hashOf(keys[i]));
    // Found again without insertion even when insertion is asked.
    EXPECT_TRUE(table.findOrInsert(keys[i], link, true));
  }
  ObjectTable::Entry** link = nullptr;
  EXPECT_FALSE(table.findOrInsert(key(0x77), link, false));
  // After a miss without insertion link is still set, but the slot it leads to holds null and the
  // table has not grown.
  EXPECT_EQ(*link, nullptr);
  EXPECT_EQ(table.getSize(), 60);
}

TEST(ObjectHashTable, UndoingTheRecordedWordsUndoesInsertions) {
  UndoAllocator allocator;
  ObjectTable table(KivMemoryManager(&allocator), 2, 1.0);
  auto insert = [&](std::uintptr_t k) {
    ObjectTable::Entry** link = nullptr;
    table.findOrInsert(key(k), link, true);
    (*link)->value = static_cast<KivInt>(k);
  };
  for (std::uintptr_t k = 1; k <= 5; ++k) insert(k * 8);
  std::int64_t buckets = table.getBucketCount();
  // Marked with five keys in the table, so that playing the log back to here has to remove exactly
  // the other 35.
  std::size_t mark = allocator.mark();
  for (std::uintptr_t k = 6; k <= 40; ++k) insert(k * 8);
  // Makes sure that the buckets were enlarged after the mark; otherwise the undo would not cover a
  // resize.
  EXPECT_GT(table.getBucketCount(), buckets);
  allocator.undoTo(mark);
  EXPECT_EQ(table.getSize(), 5);
  EXPECT_EQ(table.getBucketCount(), buckets);
  for (std::uintptr_t k = 1; k <= 40; ++k) {
    ObjectTable::Entry** link = nullptr;
    EXPECT_EQ(table.findOrInsert(key(k * 8), link, false), k <= 5) << k;
    if (k <= 5) {
      EXPECT_EQ((*link)->value, static_cast<KivInt>(k * 8));
    }
  }
}

// One bucket, maximum load 2: the test is made before an entry is added, so the fourth key doubles
// the buckets; keys of other types (a pair, a pointer to a pointer value) behave alike, and clearing
// keeps the buckets.
TEST(ObjectHashTable, GrowsAtTheFourthKeyAndServesOtherKeyTypes) {
  UndoAllocator allocator;
  using PairTable = KivBasicHashTable<std::pair<std::uint64_t, std::uint64_t>, KivInt>;
  PairTable pairs{KivMemoryManager(&allocator)};
  // This form returns the entry itself instead of filling a link, and null for a missing key when
  // insertion is off.
  for (std::uint64_t k = 0; k < 3; ++k) pairs.findOrInsert({k, 7 - k}, true)->value = static_cast<KivInt>(k);
  EXPECT_EQ(pairs.getBucketCount(), 1);
  pairs.findOrInsert({3, 4}, true)->value = 3;
  EXPECT_EQ(pairs.getBucketCount(), 2);
  for (std::uint64_t k = 0; k < 4; ++k) EXPECT_EQ(pairs.get({k, 7 - k}), static_cast<KivInt>(k));
  // {0, 7} is stored, so finding {0, 0} would mean that only the first half of the pair is
  // compared.
  EXPECT_FALSE(pairs.contains({0, 0}));
  EXPECT_EQ(pairs.findOrInsert({0, 0}, false), nullptr);

  using PointerTable = KivBasicHashTable<const int*, const int*>;
  PointerTable pointers(KivMemoryManager(&allocator), 3, 2.0);
  EXPECT_EQ(pointers.getBucketCount(), 4);
  int cells[100] = {};
  // The addresses of the array elements are the keys and the following address is the value. For
  // the last element that is the one-past-the-end pointer, which may be held and compared but not
  // read.
  for (int& c : cells) pointers.findOrInsert(&c, true)->value = &c + 1;
  for (int& c : cells) EXPECT_EQ(pointers.find(&c), &c + 1);
  EXPECT_EQ(pointers.find(nullptr), nullptr);
  // find answers null for a missing key, whereas get throws the table's own exception type.
  try {
    pointers.get(nullptr);
    ADD_FAILURE();
  } catch (const PointerTable::Exception& e) {
    EXPECT_STREQ(e.getMessage(), "KivBasicHashTable::get(): no entry found");
  }
  const std::int64_t buckets = pointers.getBucketCount();
  // Taken after the hundred insertions, so that only the words recorded by clear are undone.
  const std::size_t mark = allocator.mark();
  pointers.clear();
  EXPECT_EQ(pointers.getSize(), 0);
  EXPECT_EQ(pointers.getBucketCount(), buckets);
  EXPECT_EQ(pointers.find(&cells[5]), nullptr);
  // Undoing the recorded words brings every entry back.
  allocator.undoTo(mark);
  EXPECT_EQ(pointers.getSize(), 100);
  for (int& c : cells) EXPECT_EQ(pointers.find(&c), &c + 1);
}

}  // namespace

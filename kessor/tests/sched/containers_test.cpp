/*
 * Drives the scheduler's small containers, its two index sorts and its exception texts directly,
 * without running a propagation. The containers take their memory from a ZovManagerI built in the
 * test, and two tests push and pop that manager's state to see what a container holds once its
 * changes are undone. The sorts are compared with std::sort and with the work charged to the
 * manager. The last test compares printed numbers and messages character by character, so
 * rewording a message breaks it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "sched_support.h"

namespace {

TEST(SchedContainers, ReversibleListGrowsAndReturnsOnBacktrack) {
  ZovManagerI m;
  ZovRevPtrStack list;
  list.init(&m, 2);
  // Only the addresses of these ints matter: they serve as eight distinct pointers, and their
  // values are not read.
  int items[8];
  list.push(&m, &items[0]);
  list.push(&m, &items[1]);
  // Growing past two entries replaces the array, so this address shows that the pop brings back
  // the old block and not just the old size.
  void** before = list.items();
  m.pushState();
  for (int i = 2; i < 8; ++i) list.push(&m, &items[i]);
  EXPECT_EQ(list.size(), 8);
  EXPECT_EQ(list.capacity(), 8);
  EXPECT_TRUE(list.remove(&m, &items[3]));
  EXPECT_EQ(list[3], &items[7]);  // the last one fills the hole
  int stranger;
  EXPECT_FALSE(list.remove(&m, &stranger));
  EXPECT_EQ(list.size(), 7);
  // After the removal the order is 0, 1, 2, 7, 4, 5, 6, so the entry taken from the end is
  // items[6], which goes into slot 0.
  EXPECT_EQ(list.takeLastInto(&m, 0), &items[6]);
  m.popState();
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list.capacity(), 2);
  EXPECT_EQ(list.items(), before);
  EXPECT_EQ(list[0], &items[0]);
  EXPECT_EQ(list[1], &items[1]);
  EXPECT_FALSE(list.remove(&m, &stranger));
  // A list with no capacity at all must answer a removal with false as well.
  ZovRevPtrStack empty;
  empty.init(&m, 0);
  EXPECT_FALSE(empty.remove(&m, &stranger));
}

TEST(SchedContainers, IndexedHeapKeepsPositions) {
  ZovManagerI m;
  ZovsIndexedHeap heap;
  heap.init(ZovsPersistentAllocator(&m), 2);
  std::mt19937 rng(5);
  // The heap holds pointers into this vector, so the vector gets its full size first; growing it
  // later would leave the heap with dangling pointers.
  std::vector<ZovsHeapRecord> records(100);
  for (auto& r : records) {
    r.key = static_cast<double>(rng() % 1000);
    r.position = -1;
    heap.insert(&r);
  }
  // Drawn keys are 0 to 999, so -1 is strictly the smallest and this record must come out first.
  // The key is lowered before the call, which receives only the heap position.
  records[40].key = -1;
  heap.decreaseKey(records[40].position);
  double last = -2;
  EXPECT_EQ(heap.popMin(), &records[40]);
  EXPECT_EQ(records[40].position, -1);
  // One pop is done and 49 follow, so 50 records are still inside when clear() runs and must get
  // their position reset to -1. Equal keys are likely, hence the comparison that allows ties.
  for (int i = 1; i < 50; ++i) {
    ZovsHeapRecord* r = heap.popMin();
    EXPECT_GE(r->key, last);
    last = r->key;
  }
  heap.clear();
  for (auto& r : records) EXPECT_EQ(r.position, -1);
  heap.free();
}

TEST(SchedContainers, HashTableCreatedBelowAChoicePointIsEmptyAfterBacktrack) {
  ZovManagerI m;
  // The table's own storage is taken before the choice point, so that it can be read after it.
  void* storage = m.alloc(sizeof(ZovsSelfFreeingHashTable));
  m.pushState();
  auto* table = new (storage) ZovsSelfFreeingHashTable(&m, -7, 50);
  for (std::int64_t k = 0; k < 1000; ++k) table->insert(k * 3, k);
  // Keys are multiples of 3: 300 was stored with 100, while 301 is missing and gives the -7 passed
  // to the constructor.
  EXPECT_EQ(table->find(300), 100);
  EXPECT_EQ(table->find(301), -7);
  EXPECT_GE(table->getBucketCount(), 2000);
  EXPECT_EQ(table->getCount(), 1000);
  m.popState();
  EXPECT_EQ(table->getBucketCount(), 0);
  EXPECT_EQ(table->getCount(), 0);
  // With the bucket count back at 0 a lookup still has to answer, and with the same missing-key
  // value.
  EXPECT_EQ(table->find(300), -7);
}

TEST(SchedContainers, CountingSetListsEachKeyOnce) {
  ZovManagerI m;
  ZovsCountingSet set;
  set.init(&m, 5, 9);
  set.add(7);
  set.add(7);
  set.addWithValue(5, 42);
  EXPECT_EQ(set.count(7), 2);
  EXPECT_EQ(set.value(5), 42);
  // Key 7 was added twice but is listed once; with key 5 that makes two entries.
  EXPECT_EQ(set.listedCount(), 2);
  set.clear();
  EXPECT_EQ(set.count(7), 0);
  EXPECT_EQ(set.value(5), 0);
  EXPECT_EQ(set.listedCount(), 0);
}

TEST(SchedContainers, StepProfiles) {
  ZovManagerI m;
  ZovsStepProfile p;
  p.init(ZovsPersistentAllocator(&m));
  // An empty profile answers with the identity of each operation: the lowest value for a maximum,
  // the highest for a minimum.
  EXPECT_EQ(p.maxOver(0, 10), -4503599627370494);
  EXPECT_EQ(p.minOver(0, 10), 4503599627370494);
  // The times are unsorted and 5 occurs twice. Merged, they give +1 at 0, +3 at 5 and -4 at 10, so
  // three steps with levels 1, 4 and 0.
  std::int64_t t[] = {5, 0, 5, 10};
  std::int64_t d[] = {2, 1, 1, -4};
  p.addSteps(&m, 4, t, d);
  ASSERT_EQ(p.size(), 3);
  EXPECT_EQ(p.valueAt(0), 1);  // [0, 5)
  EXPECT_EQ(p.valueAt(1), 4);  // [5, 10)
  EXPECT_EQ(p.valueAt(2), 0);  // from 10
  EXPECT_EQ(p.maxOver(0, 5), 1);
  // Query ranges exclude their end: [0, 5) misses the step at 5, while [4, 6) sees both 1 and 4.
  EXPECT_EQ(p.maxOver(4, 6), 4);
  EXPECT_EQ(p.minOver(4, 11), 0);
  std::int64_t more[] = {7};
  std::int64_t delta[] = {1};
  p.addSteps(&m, 1, more, delta);
  EXPECT_EQ(p.maxOver(7, 8), 5);
  // The segments are [0, 3) at 5, [2, 6) at 7 and an empty one at 4. The upper envelope takes the
  // larger height where two overlap and the last argument elsewhere.
  std::int64_t s[] = {0, 2, 4}, e[] = {3, 6, 4}, h[] = {5, 7, 9};
  p.buildUpperEnvelope(3, s, e, h, 1);
  EXPECT_EQ(p.maxOver(0, 2), 5);
  EXPECT_EQ(p.maxOver(2, 3), 7);
  EXPECT_EQ(p.maxOver(6, 100), 1);
  EXPECT_EQ(p.maxOver(-1000, -999), 1);
  p.buildLowerEnvelope(3, s, e, h, 6);
  EXPECT_EQ(p.minOver(0, 2), 5);
  // Here [3, 6) is covered by height 7 alone, yet the result is 6: the last argument also caps the
  // lower envelope.
  EXPECT_EQ(p.minOver(3, 6), 6);
  p.free();
}

TEST(SchedContainers, SortsAgreeWithTheStandardSortAndChargeTheWorkCounter) {
  ZovManagerI m;
  auto* s = m.make<ZovsSchedulerI>(&m);
  std::mt19937 rng(11);
  // Sizes 0 and 1 cover input with nothing to compare. With 50 possible keys, 64 and 301 entries
  // must contain duplicates.
  for (int n : {0, 1, 2, 5, 17, 64, 301}) {
    std::vector<std::int64_t> keys(n);
    for (auto& k : keys) k = static_cast<std::int64_t>(rng() % 50);
    for (int kind = 0; kind < 2; ++kind) {
      std::vector<std::int64_t> idx(n);
      for (int i = 0; i < n; ++i) idx[i] = i;
      if (kind == 0) {
        ZovsShakerSort(s, keys.data(), idx.data(), n);
      } else {
        ZovsHeapSort(s, keys.data(), idx.data(), n);
      }
      std::vector<std::int64_t> sorted = idx;
      std::sort(sorted.begin(), sorted.end());
      // Sorted, the indices must read 0 to n - 1, which proves that the sort lost or repeated none
      // of them. Only idx is reordered; the keys stay in place.
      for (int i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);
      for (int i = 1; i < n; ++i) EXPECT_LE(keys[idx[i - 1]], keys[idx[i]]) << n << " kind " << kind;
    }
  }
  std::vector<std::int64_t> keys = {1, 2, 3, 4};
  std::vector<std::int64_t> idx = {0, 1, 2, 3};
  // The sorts above charged the same manager, so only the difference counts.
  double before = m.getWork();
  EXPECT_FALSE(ZovsShakerSort(s, keys.data(), idx.data(), 4));
  // One forward pass of three comparisons.
  EXPECT_NEAR(m.getWork() - before, 50.0887819357 + 3 * 2.51388270547, 1e-9);
  std::vector<std::int64_t> back = {3, 2, 1, 0};
  // The result tells whether anything moved: false for the ordered input above, true for this
  // reversed one.
  EXPECT_TRUE(ZovsShakerSort(s, keys.data(), back.data(), 4));
  EXPECT_EQ(back, idx);
}

TEST(SchedExceptions, SymbolicNumbersAndTexts) {
  struct Case {
    std::int64_t v;
    const char* text;
  };
  // An offset of up to 999 from a limit is printed symbolically, while an offset of 1000 gives the
  // plain number.
  const Case cases[] = {{9007199254740991, "KivIntMax"},
                        {9007199254740991 - 5, "KivIntMax-5"},
                        {-9007199254740991, "KivIntMin"},
                        {-9007199254740991 + 999, "KivIntMin+999"},
                        {-4503599627370494, "KivIntervalMin"},
                        {-4503599627370494 + 3, "KivIntervalMin+3"},
                        {4503599627370494, "KivIntervalMax"},
                        {4503599627370494 - 1, "KivIntervalMax-1"},
                        {5, "5"},
                        {-4503599627370494 + 1000, "-4503599627369494"}};
  for (const Case& c : cases) {
    std::ostringstream os;
    ZovsPrintSymbolic(os, c.v);
    EXPECT_EQ(os.str(), c.text) << c.v;
  }
  KivsFunctionOverflow overflow(0, 9007199254740991, -4503599627370494 + 3, 4503599627370494 - 1, "src/zovstimetablei",
                                "f", 1);
  EXPECT_STREQ(overflow.getMessage(),
               "A cumul function f(x) in [0..KivIntMax] overflows for x in [KivIntervalMin+3..KivIntervalMax-1]");
  // raise() has to throw the concrete class: this check fails if only a base class object arrives.
  EXPECT_THROW(overflow.raise(), KivsFunctionOverflow);
  KivsAtomSegment segment("Invalid segment of atom", nullptr, nullptr, 4, "src/zovsresourcei",
                          "ZovsDemandI::getSegmentStart", 1);
  EXPECT_STREQ(segment.getMessage(), "Invalid segment of atom: 4");
  EXPECT_THROW(segment.raise(), KivsAtomSegment);
  KivsDemandResourceSetting setting("Resource demand already set", nullptr, nullptr, nullptr, nullptr,
                                    "src/zovsresourcei", "ZovsDemandI::setResource", 1);
  EXPECT_STREQ(setting.getMessage(), "Resource demand already set");
  EXPECT_THROW(setting.raise(), KivsDemandResourceSetting);
  KivsNotSwitchableException notSwitchable("Global constraint cannot be switched off", nullptr, "f", "m", 1);
  EXPECT_THROW(notSwitchable.raise(), KivsNotSwitchableException);
  KivPropagationException propagation("f", "m", 1);
  EXPECT_STREQ(propagation.getMessage(), "Propagation exception");
  EXPECT_THROW(propagation.raise(), KivPropagationException);
  KivInvalidParameterException invalid("Cannot use unary Edge Finder algorithm on non-unary resource.", "f", "m", 1);
  EXPECT_STREQ(invalid.getMessage(), "Cannot use unary Edge Finder algorithm on non-unary resource.");
}

}  // namespace

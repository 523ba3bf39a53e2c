#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>

#include "test_support.h"
#include "zovp/constraints/arith/comparisons.h"

namespace {

struct NullDemon : ZovKSRDemonI {
  using ZovKSRDemonI::ZovKSRDemonI;
  void propagate() override {}
};

std::uint64_t identityHash(const void* o) { return reinterpret_cast<std::uintptr_t>(o) >> 4; }

TEST(KernelHashTableTest, GrowsPastItsLoadFactorAndBacktracks) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  ZovKSRHashTable table(&m, 4, 2.0, &identityHash);
  std::vector<ZovKSRDemonI*> objects;
  for (int i = 0; i < 12; ++i) objects.push_back(m.make<NullDemon>(&m));
  for (int i = 0; i < 8; ++i) table.insert(objects[i], identityHash(objects[i]));
  EXPECT_EQ(table.getBucketCount(), 4);
  m.pushState();
  table.insert(objects[8], identityHash(objects[8]));
  EXPECT_EQ(table.getBucketCount(), 8);
  for (int i = 0; i < 9; ++i) {
    bool found = false;
    for (auto* n = table.bucket(identityHash(objects[i])); n; n = n->next) found |= n->object == objects[i];
    EXPECT_TRUE(found) << i;
  }
  m.popState();
  EXPECT_EQ(table.getBucketCount(), 4);
  EXPECT_EQ(table.getCount(), 8);
}

// A constraint that represents one key word.
class KeyedConstraint final : public ZovKSRConstraintI {
public:
  KeyedConstraint(ZovManagerI* m, std::int64_t key) : ZovKSRConstraintI(m), key_(key) {}
  void post() override {}
  void propagate() override {}
  bool represents(const void* key) const override { return *static_cast<const std::int64_t*>(key) == key_; }

private:
  std::int64_t key_;
};

// Keys of few hashes (long runs that wrap around the slot array, equal keys under one hash) inserted
// through nested states that make the table grow, then undone state by state; each lookup is
// checked against a list of the live entries: the latest inserted entry of the key and hash, or none.
TEST(KernelConstraintTableTest, RunsGrowthAndBacktracksAgreeWithAList) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  ZovKSRConstraintTable table(&m, 4);
  struct Entry {
    std::uint64_t hash;
    std::int64_t key;
    ZovKSRConstraintI* constraint;
  };
  const std::int64_t type = m.make<KeyedConstraint>(&m, -1)->getTypeInfo();
  std::vector<Entry> live;
  std::vector<std::size_t> liveAtState;
  std::vector<std::int64_t> slotsAtState;
  std::mt19937 rng(116);
  std::uniform_int_distribution<int> hashOf(0, 5), keyOf(0, 3);
  auto check = [&](const char* when) {
    EXPECT_EQ(table.getCount(), static_cast<std::int64_t>(live.size())) << when;
    for (std::uint64_t h = 0; h < 6; ++h)
      for (std::int64_t k = 0; k < 4; ++k) {
        ZovKSRConstraintI* expected = nullptr;
        for (const Entry& e : live)
          if (e.hash == h && e.key == k) expected = e.constraint;
        ZovKSRConstraintI* c = table.findConstraint(h, type, &k);
        EXPECT_EQ(c, expected) << when << ": hash " << h << ", key " << k;
      }
  };
  for (int state = 0; state < 5; ++state) {
    liveAtState.push_back(live.size());
    slotsAtState.push_back(table.getBucketCount());
    m.pushState();
    for (int i = 0; i < 3 + 4 * state; ++i) {
      Entry e{static_cast<std::uint64_t>(hashOf(rng)), keyOf(rng), nullptr};
      e.constraint = m.make<KeyedConstraint>(&m, e.key);
      table.insert(e.constraint, e.hash);
      live.push_back(e);
    }
    check("after inserting");
  }
  EXPECT_GE(table.getBucketCount(), 2 * table.getCount());
  while (!liveAtState.empty()) {
    m.popState();
    live.resize(liveAtState.back());
    EXPECT_EQ(table.getBucketCount(), slotsAtState.back());
    liveAtState.pop_back();
    slotsAtState.pop_back();
    check("after a backtrack");
  }
}

// Random makers of shared constraints against a map from their arguments to the first one made:
// equal arguments give the recorded constraint back (a pair in either order), different ones a
// new constraint; enough of them to make the table grow several times.
TEST(KernelHashTableTest, SharedConstraintsAgreeWithAReferenceMap) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<ZovKSRIntVarI*> vars;
  for (int i = 0; i < 48; ++i) vars.push_back(ZovKSRIntVar(&m, 0, 9).getImpl());
  ZovKSRConstraintTable* table = m.getConstraintTable();
  const std::int64_t countBefore = table->getCount();
  const std::int64_t bucketsBefore = table->getBucketCount();
  std::map<std::tuple<int, int, int, std::int64_t>, ZovKSRConstraintI*> reference;
  std::set<ZovKSRConstraintI*> made;
  std::mt19937 rng(116);
  std::uniform_int_distribution<int> var(0, 47), value(0, 9), kind(0, 3);
  for (int step = 0; step < 1500; ++step) {
    const int k = kind(rng);
    int i = var(rng), j = var(rng);
    const std::int64_t a = value(rng);
    if (k < 2 && i == j) continue;
    ZovKSRConstraintI* c = nullptr;
    std::tuple<int, int, int, std::int64_t> key;
    switch (k) {
      case 0:  // symmetric: the pair in either order
        c = ZovKSRNeq(vars[i], vars[j]);
        key = {k, std::min(i, j), std::max(i, j), 0};
        break;
      case 1:
        c = ZovKSRLe(vars[i], vars[j]);
        key = {k, i, j, 0};
        break;
      case 2:
        c = ZovKSRNeqCst(vars[i], a);
        key = {k, i, -1, a};
        break;
      default:
        c = ZovKSREqCst(vars[i], a);
        key = {k, i, -1, a};
        break;
    }
    ASSERT_NE(c, nullptr);
    auto [at, fresh] = reference.emplace(key, c);
    if (fresh) {
      EXPECT_TRUE(made.insert(c).second) << "step " << step << ": a different constraint was shared";
    } else {
      EXPECT_EQ(c, at->second) << "step " << step << ": an equal constraint was not shared";
    }
  }
  EXPECT_EQ(table->getCount() - countBefore, static_cast<std::int64_t>(reference.size()));
  EXPECT_GT(table->getBucketCount(), 4 * bucketsBefore);
}

TEST(DemonListTest, CapacitiesDoubleAndUndoRestoresTheList) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  ZovDemonList list;
  list.init();
  std::vector<ZovKSRDemonI*> demons;
  for (int i = 0; i < 20; ++i) demons.push_back(m.make<NullDemon>(&m));
  std::vector<std::int64_t> capacities;
  for (int i = 0; i < 15; ++i) {
    list.append(&m, demons[i]);
    capacities.push_back(list.getCapacity());
  }
  EXPECT_EQ(capacities.front(), 2);
  EXPECT_EQ(capacities.back(), 16);
  m.pushState();
  list.prepend(&m, demons[15]);
  list.add(&m, demons[15]);  // already there
  EXPECT_EQ(list.size(), 16);
  EXPECT_EQ(list.begin()[0], demons[15]);
  m.popState();
  ASSERT_EQ(list.size(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(list.begin()[i], demons[i]);
  EXPECT_EQ(list.begin()[15], nullptr);
}

// Lists opened after a choice point trail their counts only (at most one pair a list, a run when
// they lie a fixed distance apart); a backtrack empties them and they open again, null-terminated.
TEST(DemonListTest, OpeningAfterAChoicePointTrailsTheCountOnly) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  constexpr std::uint64_t Lists = 8;
  std::vector<ZovDemonList> lists(Lists);
  for (ZovDemonList& l : lists) l.init();
  ZovKSRDemonI* d = m.make<NullDemon>(&m);
  m.pushState();
  const std::uint64_t before = m.getTrail()->getIndex();
  for (ZovDemonList& l : lists) l.append(&m, d);
  EXPECT_LE(m.getTrail()->getIndex() - before, 2 * Lists);
  m.popState();
  for (ZovDemonList& l : lists) {
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.getCapacity(), 0);
    l.append(&m, d);
    l.append(&m, d);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l.begin()[1], d);
    EXPECT_EQ(l.begin()[2], nullptr);
  }
}

TEST(IntMapTest, AgreesWithAReferenceMapInHashAndDenseForm) {
  ZovManagerI m;
  std::mt19937_64 rng(3);
  for (double factor : {0.0, 2.0}) {
    ZovIntMap map(&m);
    std::map<std::int64_t, std::int64_t> reference;
    for (int i = 0; i < 200; ++i) {
      std::int64_t key = static_cast<std::int64_t>(rng() % 400) - 100;
      std::int64_t value = static_cast<std::int64_t>(rng() % 1000);
      int added = map.add(key, value);
      EXPECT_EQ(added, reference.count(key) ? 0 : 1);
      reference.emplace(key, value);
    }
    map.densify(factor);
    EXPECT_EQ(map.isDense(), factor > 0);
    for (std::int64_t k = -150; k < 350; ++k) {
      auto it = reference.find(k);
      EXPECT_EQ(map.contains(k), it != reference.end()) << k;
      EXPECT_EQ(map.find(k), it == reference.end() ? ZovIntMap::Absent : it->second) << k;
    }
    std::int64_t* values = map.values();
    std::multiset<std::int64_t> got(values, values + map.getCount()), expected;
    for (auto& [k, v] : reference) expected.insert(v);
    EXPECT_EQ(got, expected);
  }
}

TEST(TimerTest, ClocksAdvance) {
  ZovResetElapsedBase();
  EXPECT_GE(ZovElapsedTime(), 0.0);
  ZovTimer timer;
  timer.setup();
  timer.begin();
  timer.stop();
  EXPECT_GE(timer.getTime(), 0.0);
}

}  // namespace

// Demon lists and a constraint table grown side by side through nested states, at the root and
// inside them, appending and prepending in a random order: the arrays they leave when they grow at
// the stamp they were made at are reused by the others. After every step and every backtrack each
// list holds what a plain vector of the same operations holds (null-terminated), and the table
// finds what a list of its live entries says.
TEST(DemonListTest, ReusedArraysAgreeWithReferencesAlongBacktracks) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  ZovSolverHeap* heap = m.getHeapI();
  const bool pooled = heap->getMode() == ZovSolverHeap::Bump;
  constexpr int Lists = 24;
  std::vector<ZovDemonList> lists(Lists);
  for (ZovDemonList& l : lists) l.init();
  std::vector<std::vector<ZovKSRDemonI*>> expected(Lists);
  ZovKSRConstraintTable table(&m, 2);
  const std::int64_t type = m.make<KeyedConstraint>(&m, -1)->getTypeInfo();
  std::vector<std::pair<std::int64_t, ZovKSRConstraintI*>> entries;
  struct Saved {
    std::vector<std::vector<ZovKSRDemonI*>> lists;
    std::size_t entries;
  };
  std::vector<Saved> states;
  std::mt19937 rng(1160);
  std::uniform_int_distribution<int> listOf(0, Lists - 1), action(0, 9);
  bool reused = false;
  auto check = [&](const char* when) {
    for (int i = 0; i < Lists; ++i) {
      const ZovDemonList& l = lists[static_cast<std::size_t>(i)];
      const auto& e = expected[static_cast<std::size_t>(i)];
      ASSERT_EQ(l.size(), static_cast<std::int64_t>(e.size())) << when << ": list " << i;
      for (std::size_t k = 0; k < e.size(); ++k) ASSERT_EQ(l.begin()[k], e[k]) << when << ": list " << i;
      if (!e.empty()) {
        ASSERT_EQ(l.begin()[e.size()], nullptr) << when << ": list " << i;
      }
    }
    ASSERT_EQ(table.getCount(), static_cast<std::int64_t>(entries.size())) << when;
    for (const auto& [key, c] : entries) {
      std::int64_t k = key;
      ASSERT_EQ(table.findConstraint(static_cast<std::uint64_t>(key % 7), type, &k), c) << when << ": key " << key;
    }
  };
  std::int64_t nextKey = 0;
  auto steps = [&](int count) {
    for (int s = 0; s < count; ++s) {
      const int a = action(rng);
      if (a < 3) {
        auto* c = m.make<KeyedConstraint>(&m, nextKey);
        table.insert(c, static_cast<std::uint64_t>(nextKey % 7));
        entries.emplace_back(nextKey++, c);
      } else {
        const int i = listOf(rng);
        auto* d = m.make<NullDemon>(&m);
        auto& e = expected[static_cast<std::size_t>(i)];
        if (a == 3) {
          lists[static_cast<std::size_t>(i)].prepend(&m, d);
          e.insert(e.begin(), d);
        } else {
          lists[static_cast<std::size_t>(i)].append(&m, d);
          e.push_back(d);
        }
      }
      reused |= heap->getSpareWords() > 0;
    }
  };
  for (int round = 0; round < 3; ++round) {
    steps(150);
    check("at the root");
    for (int depth = 0; depth < 4; ++depth) {
      states.push_back(Saved{expected, entries.size()});
      m.pushState();
      steps(60);
      check("inside a state");
    }
    // Back one state, on again, then back to the root.
    m.popState();
    expected = states.back().lists;
    entries.resize(states.back().entries);
    states.pop_back();
    check("after a backtrack");
    EXPECT_EQ(heap->getSpareWords(), 0u);
    states.push_back(Saved{expected, entries.size()});
    m.pushState();
    steps(60);
    check("inside a state again");
    while (!states.empty()) {
      m.popState();
      expected = states.back().lists;
      entries.resize(states.back().entries);
      states.pop_back();
      check("after a backtrack");
    }
  }
  // Arrays are given back only where the heap hands out single blocks.
  EXPECT_EQ(reused, pooled);
}

// Demons on many lists at one stamp: each array a list leaves when it grows serves the lists
// after it, and a choice point keeps the spares while a backtrack drops them.
TEST(DemonListTest, GrowthAtOneStampReusesTheArraysLeft) {
  ZovManagerI m;
  m.getTrail()->setTrailing(true);
  ZovSolverHeap* heap = m.getHeapI();
  if (heap->getMode() != ZovSolverHeap::Bump) GTEST_SKIP() << "every block is its own allocation";
  constexpr std::uint64_t Lists = 1000;
  std::vector<ZovDemonList> lists(2 * Lists);
  for (ZovDemonList& l : lists) l.init();
  std::vector<ZovKSRDemonI*> demons;
  for (int k = 0; k < 4; ++k) demons.push_back(m.make<NullDemon>(&m));
  std::uint64_t before = heap->getIndex();
  // Two rounds over the first lists, two demons each time: to 2 then 4 words, then to 8.
  for (std::size_t round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < Lists; ++i) {
      lists[i].append(&m, demons[2 * round]);
      lists[i].append(&m, demons[2 * round + 1]);
    }
  // Without reuse 2 + 4 + 8 words a list; the 2-word arrays go to the next list.
  EXPECT_EQ(heap->getIndex() - before, 12 * Lists + 2);
  EXPECT_EQ(heap->getSpareWords(), 4 * Lists + 2);
  for (std::size_t i = 0; i < Lists; ++i) {
    ASSERT_EQ(lists[i].size(), 4);
    for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(lists[i].begin()[k], demons[k]);
    EXPECT_EQ(lists[i].getCapacity(), 8);
  }
  // After a choice point the other lists' first arrays come from the 4-word spares, split.
  m.pushState();
  before = heap->getIndex();
  for (std::size_t i = Lists; i < 2 * Lists; ++i) lists[i].append(&m, demons[0]);
  EXPECT_EQ(heap->getIndex(), before);
  EXPECT_EQ(heap->getSpareWords(), 2 * Lists + 2);
  m.popState();
  EXPECT_EQ(heap->getSpareWords(), 0u);
  for (std::size_t i = Lists; i < 2 * Lists; ++i) EXPECT_TRUE(lists[i].empty());
  for (std::size_t i = 0; i < Lists; ++i) ASSERT_EQ(lists[i].size(), 4);
}

// A table of the given slots and keyed constraints 0 .. keys - 1, made before any state so that they
// outlive the states; key k is inserted with hash k.
struct KeyedTable {
  KeyedTable(ZovManagerI& manager, std::int64_t slots, std::int64_t keys)
      : table(&manager, slots), type(manager.make<KeyedConstraint>(&manager, -1)->getTypeInfo()) {
    for (std::int64_t key = 0; key < keys; ++key) made.push_back(manager.make<KeyedConstraint>(&manager, key));
  }
  void insert(std::int64_t key) { table.insert(made[static_cast<std::size_t>(key)], static_cast<std::uint64_t>(key)); }
  ZovKSRConstraintI* found(std::int64_t key) const {
    return table.findConstraint(static_cast<std::uint64_t>(key), type, &key);
  }
  ZovKSRConstraintTable table;
  std::int64_t type;
  std::vector<ZovKSRConstraintI*> made;
};

// The count is recorded once a stamp: entries made with trailing off stay after a backtrack, those
// made after trailing is turned on at the same stamp go, and a state inside undoes only its own.
TEST(KernelConstraintTableTest, EntriesMadeWithTrailingOffStayAfterABacktrack) {
  ZovManagerI m;
  KeyedTable keyed(m, 4, 6);
  m.pushState();
  m.getTrail()->setTrailing(false);
  keyed.insert(0);
  keyed.insert(1);
  m.getTrail()->setTrailing(true);
  keyed.insert(2);
  keyed.insert(3);
  m.pushState();
  keyed.insert(4);
  keyed.insert(5);
  EXPECT_EQ(keyed.table.getCount(), 6);
  m.popState();
  EXPECT_EQ(keyed.table.getCount(), 4);
  EXPECT_EQ(keyed.found(4), nullptr);
  EXPECT_EQ(keyed.found(3), keyed.made[3]);
  m.popState();
  EXPECT_EQ(keyed.table.getCount(), 2);
  EXPECT_EQ(keyed.found(0), keyed.made[0]);
  EXPECT_EQ(keyed.found(1), keyed.made[1]);
  EXPECT_EQ(keyed.found(2), nullptr);
  EXPECT_EQ(keyed.found(3), nullptr);
}

// After a growth recorded at this stamp, an insertion records at most the count: a backtrack
// restores the earlier array and cuts the new one. A state opened since records its insertions
// again, and its backtrack undoes only them.
TEST(KernelConstraintTableTest, SlotsOfAnArrayMadeAtTheStampNeedNoRecord) {
  ZovManagerI m;
  KeyedTable keyed(m, 8, 7);
  auto wordsOf = [&](std::int64_t key) {
    const std::uint64_t before = m.getTrail()->getIndex();
    keyed.insert(key);
    return m.getTrail()->getIndex() - before;
  };
  m.getTrail()->setTrailing(true);
  keyed.insert(0);
  m.pushState();
  for (std::int64_t key = 1; key <= 4; ++key) keyed.insert(key);  // the fifth entry grows the 8 slots to 16
  ASSERT_EQ(keyed.table.getBucketCount(), 16);
  EXPECT_EQ(wordsOf(5), 0u);
  m.pushState();
  // Two words the slot, two the count (once a stamp).
  EXPECT_EQ(wordsOf(6), 4u);
  EXPECT_EQ(keyed.table.getBucketCount(), 16);
  m.popState();
  EXPECT_EQ(keyed.table.getCount(), 6);
  EXPECT_EQ(keyed.found(5), keyed.made[5]);
  EXPECT_EQ(keyed.found(6), nullptr);
  m.popState();
  EXPECT_EQ(keyed.table.getBucketCount(), 8);
  EXPECT_EQ(keyed.table.getCount(), 1);
  EXPECT_EQ(keyed.found(0), keyed.made[0]);
  for (std::int64_t key = 1; key < 7; ++key) EXPECT_EQ(keyed.found(key), nullptr) << key;
}

// Spares by hand: a block given back is cut into pieces of 2^k words, a request takes the smallest
// piece that holds it (splitting a larger one), a cut of the heap drops them; an inactive heap
// keeps none and gives array-new blocks.
TEST(SolverHeapSparesTest, PiecesServeRequestsUntilTheHeapIsCut) {
  ZovManagerI m;
  ZovSolverHeap heap(&m, ZovSolverHeap::Bump);
  const std::uint64_t mark = heap.getIndex();
  auto* block = static_cast<std::uint64_t*>(heap.allocate(14 * 8));  // 14 words: 8 + 4 + 2
  heap.giveBack(block, 14 * 8);
  EXPECT_EQ(heap.getSpareWords(), 14u);
  const std::uint64_t top = heap.getIndex();
  EXPECT_EQ(heap.allocateSpare(8), block + 12);  // 1 word: the 2-word piece
  EXPECT_EQ(heap.allocateSpare(24), block + 8);  // 3 words: the 4-word piece
  EXPECT_EQ(heap.allocateSpare(16), block);      // 2 words: half of the 8-word piece, split
  EXPECT_EQ(heap.allocateSpare(32), block + 4);  // 4 words: its other half
  EXPECT_EQ(heap.allocateSpare(16), block + 2);  // the 2 words left of the split
  EXPECT_EQ(heap.getSpareWords(), 0u);
  EXPECT_EQ(heap.getIndex(), top);
  EXPECT_NE(heap.allocateSpare(16), nullptr);  // none left: from the heap
  EXPECT_EQ(heap.getIndex(), top + 2);
  heap.giveBack(block, 64);
  heap.restoreTo(mark);
  EXPECT_EQ(heap.getSpareWords(), 0u);
  EXPECT_THROW(heap.allocateSpare(std::uint64_t{1} << 61), KivMemoryException);

  ZovSolverHeap inactive(&m, ZovSolverHeap::Inactive);
  void* own = inactive.allocateSpare(32);
  inactive.giveBack(own, 32);
  EXPECT_EQ(inactive.getSpareWords(), 0u);
  ZovPlatformFree(own);
}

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

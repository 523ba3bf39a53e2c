// The tree-saved domain of solutions: cached bounds, inclusion and equality beside the hash-saved
// domain, arrays and sets, clones and copies of engine sets, and a random run against std::set.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "kiv/collection_handles.h"
#include "test_support.h"

namespace {

// Domains are built in memory from env's allocator, so they have to go before env.end(). The tests
// hold them in KivOwned locals, which are destroyed with the test body, ahead of this destructor.
struct TreeSavedDomainTest : ::testing::Test {
  KivEnv env;
  ~TreeSavedDomainTest() override { env.end(); }
  KivGenAlloc* alloc() const { return env.getImpl()->getAllocator(); }
  // The caller takes ownership of the returned domain; an empty list gives an empty domain.
  KivTreeSavedIntDomainI* tree(std::initializer_list<KivInt> values) {
    auto* d = new (alloc()) KivTreeSavedIntDomainI(alloc());
    for (KivInt v : values) d->add(v);
    return d;
  }
  KivHashSavedIntDomainI* hash(std::initializer_list<KivInt> values) {
    auto* d = new (alloc()) KivHashSavedIntDomainI(alloc());
    for (KivInt v : values) d->add(v);
    return d;
  }
};

std::vector<KivInt> toVector(const KivIntArray& a) {
  std::vector<KivInt> out;
  for (KivInt i = 0; i < a.getSize(); ++i) out.push_back(a[i]);
  return out;
}

// The order of the checks matters: getMin and getMax are not passive, as a call on a nonempty
// domain with dropped bounds recomputes them and turns areBoundsValid back to true. The flag is
// therefore read before the bound after each removal.
TEST_F(TreeSavedDomainTest, CachedBounds) {
  KivOwned<KivTreeSavedIntDomainI> d(tree({}));
  EXPECT_STREQ(d->getClassName(), "KivTreeSavedIntDomainI");
  EXPECT_TRUE(d->isType(KivSavedIntDomainI::GetTypeInfo()));
  EXPECT_EQ(d->getSize(), 0);
  // An empty domain answers with crossed bounds, minimum above maximum, and these do not count as
  // valid cached ones.
  EXPECT_EQ(d->getMin(), KivIntMax);
  EXPECT_EQ(d->getMax(), -KivIntMax);
  EXPECT_FALSE(d->areBoundsValid());

  d->addRange(5, 5);  // one value: exact bounds
  EXPECT_TRUE(d->areBoundsValid());
  EXPECT_EQ(d->getMin(), 5);
  EXPECT_EQ(d->getMax(), 5);
  // Additions widen the cached bounds without dropping them: 5, then 10..20, then -3 gives -3 and
  // 20, with 1 + 11 + 1 = 13 values.
  d->addRange(10, 20);
  d->add(-3);
  EXPECT_TRUE(d->areBoundsValid());
  EXPECT_EQ(d->getMin(), -3);
  EXPECT_EQ(d->getMax(), 20);
  EXPECT_EQ(d->getSize(), 13);

  d->removeRange(11, 14);  // inside: the bounds stay
  EXPECT_TRUE(d->areBoundsValid());
  EXPECT_EQ(d->getSize(), 9);
  d->remove(-3);  // the minimum: recomputed from the set
  EXPECT_FALSE(d->areBoundsValid());
  EXPECT_EQ(d->getMin(), 5);
  EXPECT_TRUE(d->areBoundsValid());
  // Only 18, 19 and 20 are present in this range, so 8 values become 5 and the maximum falls to
  // 17.
  d->removeRange(18, 100);  // reaches the maximum
  EXPECT_FALSE(d->areBoundsValid());
  EXPECT_EQ(d->getMax(), 17);
  d->remove(1000);  // absent: nothing
  d->removeRange(-100, -50);
  EXPECT_TRUE(d->areBoundsValid());
  EXPECT_EQ(d->getSize(), 5);
  // Both arrays ascending.
  EXPECT_EQ(toVector(d->toArray()), (std::vector<KivInt>{5, 10, 15, 16, 17}));
  EXPECT_EQ(toVector(d->toSortedArray()), (std::vector<KivInt>{5, 10, 15, 16, 17}));
  KivIntSet set = d->toIntSet();
  EXPECT_EQ(set.getSize(), 5);
  EXPECT_TRUE(set.contains(16));

  d->clear();
  EXPECT_EQ(d->getSize(), 0);
  EXPECT_EQ(d->getMin(), KivIntMax);
}

// Ranges reaching beyond the integers are clipped to -(2^53-1) .. 2^53-1.
TEST_F(TreeSavedDomainTest, RangesAreClippedToTheIntegers) {
  KivOwned<KivTreeSavedIntDomainI> d(tree({}));
  // Clipping leaves KivIntMax - 2, KivIntMax - 1 and KivIntMax, hence 3 values; the range at the
  // other end shrinks to the single value -KivIntMax.
  d->addRange(KivIntMax - 2, std::numeric_limits<KivInt>::max());
  EXPECT_EQ(d->getSize(), 3);
  EXPECT_EQ(d->getMax(), KivIntMax);
  d->addRange(std::numeric_limits<KivInt>::min(), -KivIntMax);
  EXPECT_EQ(d->getSize(), 4);
  EXPECT_EQ(d->getMin(), -KivIntMax);
  d->add(KivIntMax + 1);
  EXPECT_EQ(d->getSize(), 4);
  EXPECT_FALSE(d->contains(std::numeric_limits<KivInt>::max()));
  d->removeRange(std::numeric_limits<KivInt>::min(), std::numeric_limits<KivInt>::max());
  EXPECT_EQ(d->getSize(), 0);
}

TEST_F(TreeSavedDomainTest, InclusionAndEqualityBesideTheHashDomain) {
  struct Case {
    std::initializer_list<KivInt> mine, other;
    bool includes, isEqual;
  };
  const Case cases[] = {
      {{}, {}, false, true},  // an empty domain includes nothing, yet two empty ones are equal
      {{}, {1}, false, false},
      {{1}, {}, true, false},
      {{1, 2, 3}, {3, 1}, true, false},
      {{1, 3}, {3, 2, 1}, false, false},
      {{-7, 40, 41}, {41, 40, -7}, true, true},
  };
  // Each pair is tried with the other side as a hash domain and as a tree domain, and the answers
  // must not depend on which it is. For {1, 3} against {3, 2, 1}, the missing 2 makes both answers
  // false.
  for (const Case& c : cases) {
    KivOwned<KivTreeSavedIntDomainI> mine(tree(c.mine));
    KivOwned<KivHashSavedIntDomainI> hashed(hash(c.other));
    KivOwned<KivTreeSavedIntDomainI> treed(tree(c.other));
    for (const KivSavedIntDomainI* other :
         {static_cast<const KivSavedIntDomainI*>(hashed.get()), static_cast<const KivSavedIntDomainI*>(treed.get())}) {
      EXPECT_EQ(mine->includes(other), c.includes);
      EXPECT_EQ(mine->isEqual(other), c.isEqual);
    }
  }
}

TEST_F(TreeSavedDomainTest, CopiesClonesAndVisits) {
  KivOwned<KivTreeSavedIntDomainI> d(tree({4, 8, 15, 16, 23, 42}));
  KivOwned<KivSavedIntDomainI> clone(d->makeClone(alloc()));
  auto* treeClone = static_cast<KivTreeSavedIntDomainI*>(clone.get());
  EXPECT_EQ(treeClone->getSet()->getRoot(), d->getSet()->getRoot());  // one store per environment
  // The clone shares the nodes but not the cached bounds; it works them out when first asked.
  EXPECT_FALSE(treeClone->areBoundsValid());
  EXPECT_TRUE(clone->isEqual(d.get()));
  // Sharing a root must not tie the two domains together: a removal gives d another root and
  // leaves the nodes seen by the clone as they were.
  d->remove(15);
  EXPECT_TRUE(clone->contains(15));

  KivOwned<KivHashSavedIntDomainI> h(hash({1, 42}));
  // 42 is in both domains, so 6 values and 2 more make 7.
  clone->addAll(h.get());
  EXPECT_EQ(toVector(clone->toArray()), (std::vector<KivInt>{1, 4, 8, 15, 16, 23, 42}));

  // A visit ends when the visitor turns inactive.
  struct FirstThree : KivSavedIntDomainI::VisitorI {
    std::vector<KivInt> seen;
    bool isActive() const override { return seen.size() < 3; }
    void visitValue(KivInt v) override { seen.push_back(v); }
  } visitor;
  // Activity is tested before a value is handed over, so the visitor gets exactly three values and
  // never the fourth.
  clone->visit(&visitor);
  EXPECT_EQ(visitor.seen, (std::vector<KivInt>{1, 4, 8}));

  // The repeated 9 collapses in the set. The array is ended before the set is used, so the set
  // cannot depend on it, and setValues replaces the old contents instead of adding to them.
  KivIntArray given(env, 3);
  given[0] = 9;
  given[1] = -2;
  given[2] = 9;
  KivIntSet values(env, given);
  given.end();
  d->setValues(values);
  EXPECT_EQ(toVector(d->toArray()), (std::vector<KivInt>{-2, 9}));
  EXPECT_EQ(d->getMin(), -2);

  // A clone on another environment's allocator is rebuilt in that environment's store.
  {
    KivEnv other;
    KivOwned<KivSavedIntDomainI> far(d->makeClone(other.getImpl()->getAllocator()));
    auto* farTree = static_cast<KivTreeSavedIntDomainI*>(far.get());
    EXPECT_EQ(farTree->getSet()->getStore(), ZovBits::StoreI::Of(other.getImpl()));
    // Roots from different stores are different nodes even for the same values, so equality across
    // environments cannot rest on comparing roots.
    EXPECT_NE(farTree->getSet()->getRoot(), d->getSet()->getRoot());
    EXPECT_TRUE(far->isEqual(d.get()));
    // The far domain lives in the other environment's memory and must be released before that
    // environment ends.
    far.reset();
    other.end();
  }

  KivOwned<KivTreeSavedIntDomainI> none(tree({}));
  KivOwned<KivSavedIntDomainI> noneClone(none->makeClone(alloc()));
  EXPECT_EQ(noneClone->getSize(), 0);
}

// A domain saved from an engine set spans the engine's values; a value beyond them is kept too.
TEST_F(TreeSavedDomainTest, SavedFromAnEngineSet) {
  ZovManagerI m;
  ZovBits::SetI engine(&m, m.getBitStore(), 100, 1000000, true);
  // Leaves 100..199 and 999001..1000000, that is 100 + 1000 = 1100 values.
  engine.removeValues(200, 999000);
  KivOwned<KivTreeSavedIntDomainI> d(new (alloc()) KivTreeSavedIntDomainI(alloc(), engine));
  EXPECT_EQ(d->getSet()->getStore(), ZovBits::StoreI::Of(env.getImpl()));
  EXPECT_EQ(d->getSize(), engine.getSize());
  EXPECT_EQ(d->getMin(), 100);
  EXPECT_EQ(d->getMax(), 1000000);
  // Both additions lie outside the span 100..1000000 the domain was saved with, one below and one
  // above. The span has to grow on either side while the earlier values and the hole from 200 to
  // 999000 keep their places.
  d->add(5);
  d->addRange(2000000, 2000002);
  EXPECT_EQ(d->getSize(), engine.getSize() + 4);
  EXPECT_TRUE(d->contains(150));
  EXPECT_FALSE(d->contains(200));
  EXPECT_TRUE(d->contains(999001));
  EXPECT_EQ(d->getMin(), 5);
  EXPECT_EQ(d->getMax(), 2000002);
}

// Applies the same random additions and removals to the domain and to a std::set, comparing them
// after every step. The fixed seed makes a failing run repeatable with the same standard library.
TEST_F(TreeSavedDomainTest, RandomRunMatchesStdSet) {
  std::mt19937_64 random(7);
  KivOwned<KivTreeSavedIntDomainI> d(tree({}));
  std::set<KivInt> reference;
  auto pick = [&] { return std::uniform_int_distribution<KivInt>(-60, 60)(random); };
  for (int step = 0; step < 3000; ++step) {
    // b can be as low as a - 2. The reference loops then do nothing, so the domain must treat a
    // range with crossed ends as empty.
    KivInt a = pick(), b = a + std::uniform_int_distribution<KivInt>(-2, 12)(random);
    switch (random() % 4) {
      case 0:
        d->add(a);
        reference.insert(a);
        break;
      case 1:
        d->addRange(a, b);
        for (KivInt v = a; v <= b; ++v) reference.insert(v);
        break;
      case 2:
        d->remove(a);
        reference.erase(a);
        break;
      default:
        d->removeRange(a, b);
        for (KivInt v = a; v <= b; ++v) reference.erase(v);
    }
    ASSERT_EQ(d->getSize(), static_cast<KivInt>(reference.size()));
    // Asking for both bounds at every step also refreshes the cache, so each operation on a
    // nonempty domain starts from valid bounds.
    ASSERT_EQ(d->getMin(), reference.empty() ? KivIntMax : *reference.begin());
    ASSERT_EQ(d->getMax(), reference.empty() ? -KivIntMax : *reference.rbegin());
    KivInt probe = pick();
    ASSERT_EQ(d->contains(probe), reference.count(probe) != 0);
  }
  // Ranges can reach 72 while probes stop at 60, so this full comparison also checks the values
  // that contains was not asked about.
  EXPECT_EQ(toVector(d->toArray()), std::vector<KivInt>(reference.begin(), reference.end()));
}

}  // namespace

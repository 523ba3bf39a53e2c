/*
 * Checks walks over integer, float and symbol collections, with and without a window of accepted
 * values. A walk follows the order of insertion, and setting bounds restarts it at the first
 * match. Iterators with no collection, an empty one or a plain range cover the edge cases.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "collection_test_support.h"
#include "kiv/collection_handles.h"
#include "kiv/data_iterator.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"

namespace {

using DataIteratorTest = CollectionTest;

constexpr KivNum Infinity = std::numeric_limits<KivNum>::infinity();

// Collects from the current position on, without a reset, and normally leaves the iterator at its
// end. The limit of 20 values keeps an iterator that never ends from hanging the test.
template <class It>
auto walk(It& it) {
  std::vector<decltype(it.getCurrent())> values;
  for (; it.ok() && values.size() < 20; it.next()) values.push_back(it.getCurrent());
  return values;
}

// The caller owns the set and has to delete it.
KivIntSetI* dataIteratorIntSet(KivEnvI* env, std::initializer_list<KivInt> values) {
  auto* set = new (env) KivIntSetI(env, false);
  for (KivInt v : values) set->add(v);
  return set;
}

TEST_F(DataIteratorTest, IntegerWindowFiltersInArrayOrder) {
  KivIntSetI* set = dataIteratorIntSet(envI(), {5, 1, 9, 3});
  KivIntDefaultDataIterator it(set, 2, 8);
  it.reset();
  EXPECT_EQ(walk(it), (std::vector<KivInt>{5, 3}));
  EXPECT_EQ(it.getMin(), 1);  // the window does not count
  EXPECT_EQ(it.getMax(), 9);

  // A lower bound below -KivIntMax is raised to that limit.
  it.setBounds(-KivIntMax - 100, 4);
  EXPECT_EQ(it.getLowerBound(), -KivIntMax);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{1, 3}));
  // A lower bound above the upper one is accepted and simply matches nothing.
  it.setBounds(10, 0);
  EXPECT_FALSE(it.ok());

  it.setBounds(0, 100);
  it.narrowBounds(2, 6);
  EXPECT_EQ(it.getLowerBound(), 2);
  EXPECT_EQ(it.getUpperBound(), 6);
  // After narrowing, the current value reads 2, the new lower bound, although the set holds only
  // 5, 1, 9 and 3.
  EXPECT_EQ(it.getCurrent(), 2);
  EXPECT_TRUE(it.ok());
  delete set;
}

TEST_F(DataIteratorTest, FloatWindow) {
  KivNumSetI set(envI(), false);
  for (KivNum v : {0.5, 2.5, -1.0, 7.0}) set.add(v);
  KivNumSet::Iterator it(&set);
  EXPECT_EQ(walk(it), (std::vector<KivNum>{0.5, 2.5, -1.0, 7.0}));
  it.setBounds(0.0, 3.0);
  EXPECT_EQ(walk(it), (std::vector<KivNum>{0.5, 2.5}));
  it.setBounds(10.0, 0.0);
  EXPECT_FALSE(it.ok());
  it.setBounds(-Infinity, Infinity);
  EXPECT_EQ(it.getMin(), -1.0);
  EXPECT_EQ(it.getMax(), 7.0);
}

// With no collection, minimum and maximum give the widest limits and the walk ends at once. An
// empty collection reports them the other way round.
TEST_F(DataIteratorTest, WithoutCollection) {
  KivIntDefaultDataIterator ints(envI()->getAllocator(), nullptr, -KivIntMax, KivIntMax);
  ints.reset();
  EXPECT_FALSE(ints.ok());
  EXPECT_FALSE(ints.next());
  EXPECT_EQ(ints.getMin(), -KivIntMax);
  EXPECT_EQ(ints.getMax(), KivIntMax);

  KivNumDefaultDataIterator nums(envI()->getAllocator(), nullptr);
  nums.reset();
  EXPECT_FALSE(nums.next());
  EXPECT_EQ(nums.getMin(), -Infinity);
  EXPECT_EQ(nums.getMax(), Infinity);

  KivAnyDefaultDataIterator anys(envI()->getAllocator(), nullptr);
  anys.reset();
  EXPECT_FALSE(anys.ok());
  anys.positionAt(&anys);
  EXPECT_FALSE(anys.ok());
  EXPECT_EQ(anys.getPosition(), -1);
  // Nothing can be found, so the position is -1, yet the requested pointer is still returned as
  // current value. The iterator's own address merely serves as some pointer.
  EXPECT_EQ(anys.getCurrent(), &anys);
}

TEST_F(DataIteratorTest, EmptyCollectionBounds) {
  KivIntSetI ints(envI(), false);
  KivIntSet::Iterator it(&ints);
  EXPECT_FALSE(it.ok());
  EXPECT_EQ(it.getMin(), KivIntMax);
  EXPECT_EQ(it.getMax(), -KivIntMax);
  KivNumSetI nums(envI(), false);
  KivNumSet::Iterator numIt(&nums);
  EXPECT_EQ(numIt.getMin(), Infinity);
  EXPECT_EQ(numIt.getMax(), -Infinity);
}

TEST_F(DataIteratorTest, AnyIteratorPositionsAt) {
  KivSymbolI* a = envI()->makeSymbol("a");
  KivSymbolI* b = envI()->makeSymbol("b");
  KivAnySetI set(envI(), false);
  set.add(a);
  set.add(b);
  KivAnySet::Iterator it(envI()->getAllocator(), &set);
  EXPECT_EQ(walk(it), (std::vector<KivAny>{a, b}));
  // Jumps straight to the value, and next goes on from there. As b is the last element, one step
  // ends the walk, and a symbol that is not in the set ends it at once.
  it.positionAt(b);
  EXPECT_TRUE(it.ok());
  EXPECT_EQ(it.getCurrent(), b);
  it.next();
  EXPECT_FALSE(it.ok());
  it.positionAt(envI()->makeSymbol("c"));
  EXPECT_FALSE(it.ok());
}

TEST_F(DataIteratorTest, DummiesWalkNothing) {
  KivDummyIntDataIterator ints(envI()->getAllocator());
  EXPECT_FALSE(ints.next());
  EXPECT_FALSE(ints.ok());
  EXPECT_EQ(ints.getLowerBound(), -KivIntMax);
  KivDummyNumDataIterator nums(envI()->getAllocator());
  EXPECT_FALSE(nums.next());
  KivDummyAnyDataIterator anys(envI()->getAllocator());
  EXPECT_FALSE(anys.next());
  EXPECT_FALSE(anys.ok());
}

TEST_F(DataIteratorTest, ChangesShowInTheRestOfAWalk) {
  KivIntSetI* set = dataIteratorIntSet(envI(), {1, 2});
  KivIntSet::Iterator it(set);
  EXPECT_EQ(it.getCurrent(), 1);
  // The iterator reads the live collection, so a value added during the walk is still reached.
  set->add(3);
  it.next();
  it.next();
  EXPECT_TRUE(it.ok());
  EXPECT_EQ(it.getCurrent(), 3);
  delete set;
}

TEST_F(DataIteratorTest, CollectionsHandOutIteratorsFromTheAllocator) {
  KivIntSetI* ints = dataIteratorIntSet(envI(), {4, 2});
  KivNumSetI nums(envI(), false);
  nums.add(1.5);
  KivAnySetI anys(envI(), false);
  anys.add(envI()->makeSymbol("x"));
  KivGenAlloc* allocator = envI()->getAllocator();

  KivDataIterator* it = ints->iterator(allocator);
  EXPECT_EQ(it->getMemoryManagerImpl(), allocator);
  EXPECT_EQ(walk(*static_cast<KivIntDataIterator*>(it)), (std::vector<KivInt>{4, 2}));
  delete it;
  // A null allocator is accepted too, and the iterator is deleted in the same way.
  it = nums.iterator(nullptr);
  EXPECT_EQ(walk(*static_cast<KivNumDataIterator*>(it)), (std::vector<KivNum>{1.5}));
  delete it;
  it = anys.iterator(allocator);
  EXPECT_EQ(walk(*static_cast<KivAnyDataIterator*>(it)).size(), 1u);
  delete it;
  delete ints;
}

TEST_F(DataIteratorTest, SetIteratorOverARange) {
  KivIntRange range(env, 2, 4);
  // The braces matter: with parentheses this line would declare a function instead of an iterator.
  KivIntSet::Iterator it{KivDiscreteDataCollection(range)};
  EXPECT_EQ(walk(it), (std::vector<KivInt>{2, 3, 4}));
  EXPECT_EQ(it.getMin(), 2);
  EXPECT_EQ(it.getMax(), 4);
}

}  // namespace

/*
 * Tests integer variables, sets, hash tables, growing arrays and sorting. The tests of undoing
 * share one pattern: a goal with two alternatives is solved, the first changes the data and fails,
 * the second does nothing and succeeds. What is seen after solve is therefore the state that
 * backtracking restored. Values recorded inside the first alternative are kept in static
 * variables, which the search does not undo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "kiv/env.h"
#include "test_support.h"

namespace {

// The range picks the implementation: one value gives a constant, 0..1 a binary variable, anything
// wider here a domain variable. The constant still counts as a variable, hence three more.
TEST(IntHandlesTest, VariableKindsByRange) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t before = m.getNumberOfVariables();
  ZovKSRIntVar five(&m, 5, 5), bit(&m, 0, 1), wide(&m, 0, 2);
  EXPECT_EQ(five.getImpl()->getTypeInfo(), ZovTypeIndexOf<ZovKSRIntConstI>());
  EXPECT_EQ(bit.getImpl()->getTypeInfo(), ZovTypeIndexOf<ZovBinaryVarI>());
  EXPECT_EQ(wide.getImpl()->getTypeInfo(), ZovTypeIndexOf<ZovDomainIntVarI>());
  EXPECT_EQ(m.getNumberOfVariables(), before + 3);
  // Unnamed constants of equal value compare equal, while two named ones stay distinct even with
  // the same name.
  EXPECT_EQ(ZovKSRIntConst(&m, 0), ZovKSRIntConst(&m, 0));
  EXPECT_NE(ZovKSRIntConst(&m, 0, "zero"), ZovKSRIntConst(&m, 0, "zero"));
  std::ostringstream os;
  wide.setName("w");
  os << ZovKSRIntExp(wide.getImpl());
  EXPECT_EQ(os.str(), "w[0..2]");
}

TEST(IntHandlesTest, SetAccessAndIterator) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t values[] = {2, 5, 9};
  ZovKSRIntSet s(&m, values, 3, false);
  std::vector<std::int64_t> seen;
  for (ZovKSRIntSetIterator it(s); it.ok(); ++it) seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 5, 9}));
  // 7 is not a member, and the call returns its argument rather than the next member, 9.
  EXPECT_EQ(s.getImpl()->nextMember(7), 7);
  // 10 lies outside the initial span 2..9 and is refused, whereas 3 lies inside and is accepted.
  EXPECT_FALSE(s.add(10));
  EXPECT_TRUE(s.add(3));
  EXPECT_TRUE(s.contains(3));
  EXPECT_EQ(s.getMin(), 2);
  EXPECT_EQ(s.getMax(), 9);
  ZovKSRIntSet empty(&m, 5, 4, true);
  EXPECT_EQ(empty.getSize(), 0);
  std::ostringstream os;
  os << s;
  EXPECT_EQ(os.str(), "[2 3 5 9]");
}

TEST(IntHandlesTest, DoublingArrayGrowsAndIsUndone) {
  ZovManagerI m;
  m.leaveEditMode();
  struct State {
    KivKSRDoublingArray<long long>* array;
    std::int64_t capacityInside = 0;
  };
  KivKSRDoublingArray<long long> array(m.getGeneralAllocator());
  for (int i = 0; i < 4; ++i) array.add(i);
  EXPECT_EQ(array.getCapacity(), 4);
  // The goal functions are lambdas without captures, so they reach the array through this static.
  static State st;
  st = State{&array};
  auto grow = [](ZovManagerI* mm, void*) -> ZovKSRGoalI* {
    // The fifth element exceeds the capacity of 4 and doubles it to 8 during the search; the
    // failure then takes the size back to 4.
    st.array->add(4);
    st.capacityInside = st.array->getCapacity();
    mm->fail();
  };
  auto done = [](ZovManagerI*, void*) -> ZovKSRGoalI* { return nullptr; };
  m.enterEditMode();
  EXPECT_TRUE(m.solve(ZovOrWithLabel(makeGoal(&m, grow), makeGoal(&m, done), nullptr), false));
  EXPECT_EQ(st.capacityInside, 8);
  EXPECT_EQ(array.getSize(), 4);
  EXPECT_EQ(array[3], 3);
  EXPECT_THROW(array[4], KivKSRDoublingArray<long long>::OutOfBoundOperation);
}

TEST(IntSetTest, ConstructionAndTrailing) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntSetI none(&m, 5, 4, true);
  EXPECT_EQ(none.getCount(), 0);
  std::int64_t v[] = {7, 3, 3, 5};
  // The duplicate 3 is dropped, leaving 3 members, while the count of 5 covers the span 3..7.
  ZovKSRIntSetI dense(&m, 4, v, true, false);
  EXPECT_FALSE(dense.isExplicit());
  EXPECT_EQ(dense.getCount(), 5);
  EXPECT_EQ(dense.getSize(), 3);
  ZovKSRIntSetI exact(&m, 4, v, true, true);
  EXPECT_TRUE(exact.isExplicit());
  // Positions follow sorted order: 3, 5, 7 puts 5 at index 1.
  EXPECT_EQ(exact.positionOf(5), 1);
  std::int64_t sparse[] = {0, 1000};
  EXPECT_TRUE(ZovKSRIntSetI(&m, 2, sparse, true).isExplicit());
  std::int64_t five[] = {1, 2, 3, 4, 5};
  // Five values get 8 buckets, the next power of two.
  EXPECT_EQ(ZovIntHashTable(&m, 5, five).getBucketCount(), 8);
  EXPECT_EQ(ZovIntHashTable(&m, 1, v).getBucketCount(), 1);
  EXPECT_EQ(ZovIntHashTable(&m, 4, v).find(42), -1);
  // 64 and 65 members lie on either side of a 64-bit word's size. Asking for the successor of the
  // last member returns that member.
  ZovKSRIntSetI full64(&m, 0, 63, true), full65(&m, 0, 64, true);
  EXPECT_EQ(full64.lastMember(), 63);
  EXPECT_EQ(full65.lastMember(), 64);
  EXPECT_EQ(full65.nextMember(64), 64);
  // Two removals in one word between choice points are one trail entry; backtracking restores them.
  static ZovKSRIntSetI* set;
  static std::uint64_t entries;
  set = &full64;
  auto change = [](ZovManagerI* mm, void*) -> ZovKSRGoalI* {
    std::uint64_t before = mm->getTrail()->getIndex();
    EXPECT_TRUE(set->remove(3));
    EXPECT_FALSE(set->remove(3));
    EXPECT_TRUE(set->remove(9));
    // Measured before fail, since backtracking rewinds the trail.
    entries = mm->getTrail()->getIndex() - before;
    mm->fail();
  };
  auto done = [](ZovManagerI*, void*) -> ZovKSRGoalI* { return nullptr; };
  m.enterEditMode();
  EXPECT_TRUE(m.solve(ZovOrWithLabel(makeGoal(&m, change), makeGoal(&m, done), nullptr), false));
  EXPECT_EQ(entries, 4u);  // the word and the size, two words each
  EXPECT_EQ(full64.getSize(), 64);
  EXPECT_TRUE(full64.isMember(3));
}

TEST(SortArrayTest, SortsLikeTheLibrary) {
  // Compares instead of subtracting, as a 64-bit difference may not fit the int result.
  auto cmp = [](const void* a, const void* b) {
    std::int64_t x = *static_cast<const std::int64_t*>(a), y = *static_cast<const std::int64_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  for (int n : {0, 1, 9, 10, 11, 100, 1000}) {
    std::vector<std::int64_t> v(n);
    // Gives values from -40 to 56, so there are negatives, and the larger sizes contain repeats.
    // For i = 2, 15838 % 97 = 27 gives -13.
    for (int i = 0; i < n; ++i) v[i] = (i * 7919) % 97 - 40;
    std::vector<std::int64_t> expected = v;
    std::sort(expected.begin(), expected.end());
    ZovSortArray(v.data(), n, 8, cmp);
    EXPECT_EQ(v, expected);
  }
  // Items of 12 bytes go to the library sort; pairs of words sort by their first word.
  struct Twelve {
    std::int32_t a, b, c;
  };
  std::vector<Twelve> t = {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  ZovSortArray(t.data(), 3, 12, [](const void* a, const void* b) {
    return static_cast<const Twelve*>(a)->a - static_cast<const Twelve*>(b)->a;
  });
  EXPECT_EQ(t[0].a, 1);
  EXPECT_EQ(t[2].a, 3);
}

}  // namespace

namespace {

// On an allocator that does not undo (an environment's), the doubling array grows the same way and
// the recording calls change nothing.
TEST(IntHandlesTest, DoublingArrayOnAnEnvironmentAllocator) {
  KivEnv env;
  {
    KivKSRDoublingArray<long long> array(env.getImpl()->getAllocator());
    // Nine elements pass capacities 4 and 8 and end at 16.
    for (int i = 0; i < 9; ++i) array.add(i * 10);
    EXPECT_EQ(array.getSize(), 9);
    EXPECT_EQ(array.getCapacity(), 16);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(array[i], i * 10);
    EXPECT_THROW(array[9], KivKSRDoublingArray<long long>::OutOfBoundOperation);
    // The array's memory comes from the environment's allocator, so it is given back before
    // env.end().
    array.release();
  }
  env.end();
}

}  // namespace

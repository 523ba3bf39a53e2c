/*
 * Tests the ascending and descending sorts of integer and floating arrays, over a whole array or a
 * slice whose first and last positions both belong to it. An optional companion array goes through
 * the same exchanges as the sorted one; started as 0, 1, 2 and so on, it ends up telling where
 * each element came from. Arguments are checked before anything moves, so a refused call leaves
 * both arrays as they were. The last test uses large regular inputs to exercise the recursion.
 */
#include "kiv/array_sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collection_test_support.h"

namespace {

class ArraySortTest : public CollectionTest {
protected:
  KivIntArray ints(const std::vector<KivInt>& values) {
    KivIntArray a(env, 0);
    for (KivInt v : values) a.add(v);
    return a;
  }
  KivNumArray nums(const std::vector<KivNum>& values) {
    KivNumArray a(env, 0);
    for (KivNum v : values) a.add(v);
    return a;
  }
  // Copies an array into a vector so that it can be compared with a literal list. The element type
  // is read from operator[], which yields a reference that must be stripped before it can be a
  // vector's element type.
  template <class A>
  static std::vector<typename std::remove_reference_t<decltype(std::declval<A>()[0])>> contents(const A& a) {
    std::vector<typename std::remove_reference_t<decltype(std::declval<A>()[0])>> out;
    for (KivInt i = 0; i < a.getSize(); ++i) out.push_back(a[i]);
    return out;
  }
};

using V = std::vector<KivInt>;

// The exact exchange sequence decides where equal elements and their companions end.
TEST_F(ArraySortTest, CompanionFollowsTheExchangeSequence) {
  // In the first case the sorted 1, 2, 3 came from positions 1, 2, 0. The two cases of 2, 1, 2
  // show that the sort is not stable: the equal 2s end with the one from position 2 ahead of the
  // one from position 0.
  struct Case {
    V values;
    bool ascending;
    V sorted;
    V companion;
  } cases[] = {
      {{3, 1, 2}, true, {1, 2, 3}, {1, 2, 0}},
      {{3, 1, 2}, false, {3, 2, 1}, {0, 2, 1}},
      {{2, 1, 2}, true, {1, 2, 2}, {1, 2, 0}},
      {{2, 1, 2}, false, {2, 2, 1}, {2, 0, 1}},
      {{5, 3, 8, 1, 9, 2, 7}, true, {1, 2, 3, 5, 7, 8, 9}, {3, 5, 1, 0, 6, 2, 4}},
  };
  for (const Case& c : cases) {
    KivIntArray a = ints(c.values);
    V identity;
    for (KivInt i = 0; i < KivInt(c.values.size()); ++i) identity.push_back(i);
    KivIntArray companion = ints(identity);
    if (c.ascending)
      KivSortAscending(a, 0, a.getSize() - 1, companion.getImpl());
    else
      KivSortDescending(a, 0, a.getSize() - 1, companion.getImpl());
    EXPECT_EQ(contents(a), c.sorted);
    EXPECT_EQ(contents(companion), c.companion);
  }
}

TEST_F(ArraySortTest, EmptyAndSingleSlicesAndSubSlices) {
  KivIntArray a = ints({4, 3, 2, 1});
  KivSortAscending(a, 2, 2);
  // A first position after the last one is an empty slice and no error.
  KivSortAscending(a, 3, 1);
  EXPECT_EQ(contents(a), (V{4, 3, 2, 1}));
  // Positions 1 to 3 are sorted among themselves, and the 4 at position 0 stays although it is the
  // largest.
  KivSortAscending(a, 1, 3);
  EXPECT_EQ(contents(a), (V{4, 1, 2, 3}));
  KivIntArray empty = ints({});
  KivSortAscending(empty);
  KivSortDescending(empty);
  EXPECT_EQ(empty.getSize(), 0);
}

TEST_F(ArraySortTest, SlicesAndCompanionsOutsideTheArrayAreRefused) {
  KivIntArray a = ints({4, 3, 2, 1});
  KivNumArray f = nums({4.0, 3.0, 2.0, 1.0});
  KivIntArray shortCompanion = ints({0, 1, 2});
  // The arrays have 4 elements, so a last position of 4 is one too far. KivIntMax as last position
  // must be refused as well, which a check that adds to it could miss by overflow. The fourth case
  // has a good slice but a companion that ends at position 2.
  struct Case {
    KivInt first, last;
    KivArrayI* companion;
    const char* text;
  } cases[] = {
      {0, 4, nullptr, "Sort slice is out of the array bounds"},
      {-1, 2, nullptr, "Sort slice is out of the array bounds"},
      {0, KivIntMax, nullptr, "Sort slice is out of the array bounds"},
      {0, 3, shortCompanion.getImpl(), "Sort companion array is shorter than the slice"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW_TEXT(KivSortAscending(a, c.first, c.last, c.companion), KivWrongUsage, c.text);
    EXPECT_THROW_TEXT(KivSortDescending(a, c.first, c.last, c.companion), KivWrongUsage, c.text);
    EXPECT_THROW_TEXT(KivSortAscending(f, c.first, c.last, c.companion), KivWrongUsage, c.text);
    EXPECT_THROW_TEXT(KivSortDescending(f, c.first, c.last, c.companion), KivWrongUsage, c.text);
  }
  EXPECT_EQ(contents(a), (V{4, 3, 2, 1}));
  EXPECT_EQ(contents(shortCompanion), (V{0, 1, 2}));
  // The companion has to cover the slice, not the array: three entries do for positions 0 to 2 of
  // four elements.
  KivSortAscending(a, 0, 2, shortCompanion.getImpl());  // the companion reaches the slice's end
  EXPECT_EQ(contents(a), (V{2, 3, 4, 1}));
}

TEST_F(ArraySortTest, FloatsSortBothWays) {
  KivNumArray a = nums({2.5, -1.0, 7.25, 0.0});
  KivSortAscending(a);
  EXPECT_EQ(contents(a), (std::vector<KivNum>{-1.0, 0.0, 2.5, 7.25}));
  KivSortDescending(a);
  EXPECT_EQ(contents(a), (std::vector<KivNum>{7.25, 2.5, 0.0, -1.0}));
  // A NaN stops the scans; the sort still ends and keeps every element.
  KivNumArray withNan = nums({3.0, std::nan(""), 1.0, 2.0});
  // No order is expected here, since comparisons with a NaN are false both ways; the call must
  // come back with the size unchanged.
  KivSortAscending(withNan);
  EXPECT_EQ(withNan.getSize(), 4);
}

// Sorted and adversarial inputs stay within a bounded recursion depth.
TEST_F(ArraySortTest, LargeSortedAndReversedInputs) {
  // Big enough that a recursion going one level deeper per element would be 200000 calls deep.
  // Sorted, reversed and all-equal inputs are the usual ones to cause that in an exchange sort.
  const KivInt n = 200000;
  KivIntArray up(env, 0);
  KivIntArray down(env, 0);
  KivIntArray same(env, 0);
  for (KivInt i = 0; i < n; ++i) {
    up.add(i);
    down.add(n - i);
    same.add(7);
  }
  KivSortDescending(up);
  KivSortAscending(down);
  KivSortAscending(same);
  for (KivInt i = 1; i < n; ++i) {
    // ASSERT stops at the first wrong pair instead of reporting up to 200000 of them.
    ASSERT_GE(up[i - 1], up[i]);
    ASSERT_LE(down[i - 1], down[i]);
  }
}

}  // namespace

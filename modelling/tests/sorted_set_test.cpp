/*
 * Tests the sorted integer, float and symbol sets, which keep their elements in ascending or
 * descending order while elements are added. Sorting can be suspended, which leaves new elements
 * in insertion order until it is resumed, and resuming can also record a table of sorted indexes.
 * The tests compare contents by position and then look elements up again, because an insertion in
 * the middle shifts the positions after it. Bulk operations, copies and refused changes are
 * checked against the same rules.
 */
#include "kiv/sorted_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection_test_support.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_collection.h"

namespace {

class SortedSetTest : public CollectionTest {
protected:
  // A template because the helper is used with plain and sorted integer sets; it reads by
  // position, so the order is part of the result.
  template <class Set>
  static std::vector<KivInt> ints(const Set* s) {
    std::vector<KivInt> out;
    for (KivInt i = 0; i < s->getSize(); ++i) out.push_back(s->getValue(i));
    return out;
  }
  static std::vector<KivNum> nums(const KivNumSetI* s) {
    std::vector<KivNum> out;
    for (KivInt i = 0; i < s->getSize(); ++i) out.push_back(s->getValue(i));
    return out;
  }
  // The cast is unchecked, so the set must hold symbols only.
  static std::vector<std::string> texts(const KivAnySetI* s) {
    std::vector<std::string> out;
    for (KivInt i = 0; i < s->getSize(); ++i) out.push_back(static_cast<KivSymbolI*>(s->getValue(i))->getText());
    return out;
  }
  KivAny sym(const char* text) { return envI()->makeSymbol(text); }
};

using V = std::vector<KivInt>;

TEST_F(SortedSetTest, AscendingAndDescendingIntegerSets) {
  auto* asc = new (envI()) KivAscSortedIntSetI(envI());
  // The second 3 is a duplicate and is dropped, which leaves three elements with 9 at position 2.
  for (KivInt v : {5, 3, 9, 3}) asc->add(v);
  EXPECT_EQ(ints(asc), (V{3, 5, 9}));
  EXPECT_EQ(asc->getFirst(), 3);
  EXPECT_EQ(asc->getLast(), 9);
  EXPECT_EQ(asc->getIndex(KivInt(9)), 2);
  EXPECT_TRUE(asc->isAscSorted());
  EXPECT_FALSE(asc->isDescSorted());

  auto* desc = new (envI()) KivDescSortedIntSetI(envI());
  for (KivInt v : {1, 2, 3}) desc->add(v);
  EXPECT_EQ(ints(desc), (V{3, 2, 1}));
  // Minimum and maximum go by value and not by position: in this descending set the minimum 1 is
  // the last element.
  EXPECT_EQ(desc->getMin(), 1);
  EXPECT_EQ(desc->getMax(), 3);
  EXPECT_TRUE(desc->isType(KivSortedIntSetI::GetTypeInfo()));
  EXPECT_TRUE(desc->isType(KivIntSetI::GetTypeInfo()));
  EXPECT_STREQ(desc->getClassName(), "KivDescSortedIntSetI");
  EXPECT_EQ(desc->getParentTypeInfo(), KivSortedIntSetI::GetTypeInfo());
  delete asc;
  delete desc;
}

// Positions must stay right both when a value goes at the end and when a later one has to be
// sorted in between.
TEST_F(SortedSetTest, AppendingInOrderKeepsPositions) {
  auto* asc = new (envI()) KivAscSortedIntSetI(envI());
  for (KivInt v = 0; v < 40; ++v) asc->add(2 * v);  // past the position-table threshold
  asc->add(1000);
  // The loop filled positions 0 to 39 with 0, 2, up to 78, so 1000 lands at 40 and the value 20 is
  // at 10.
  EXPECT_EQ(asc->getIndex(KivInt(1000)), 40);
  EXPECT_EQ(asc->getIndex(KivInt(20)), 10);
  asc->add(21);  // out of order: sorted in
  // 21 goes right after 20 at position 10. This moves 22 from 11 to 12 and 1000 from 40 to 41.
  EXPECT_EQ(asc->getIndex(KivInt(21)), 11);
  EXPECT_EQ(asc->getIndex(KivInt(1000)), 41);
  EXPECT_EQ(asc->getIndex(KivInt(22)), 12);
}

TEST_F(SortedSetTest, EmptySortedSetHasNoMinimum) {
  KivAscSortedIntSetI asc(envI());
  EXPECT_THROW(asc.getMin(), KivFirstLastElementNotFoundException);
  KivDescSortedNumSetI desc(envI());
  EXPECT_THROW(desc.getMax(), KivFirstLastElementNotFoundException);
  // A plain ordered set answers the unbounded value instead.
  KivIntSetI plain(envI(), false);
  EXPECT_EQ(plain.getMin(), KivIntMax);
}

// Follows one set through suspended sorting and the life of its sorted index table: absent,
// recorded, extended and dropped.
TEST_F(SortedSetTest, SuspendedSortingAndSortedIndexes) {
  KivAscSortedIntSetI asc(envI());
  asc.suspendSorting();
  asc.add(5);
  asc.add(3);
  EXPECT_EQ(ints(&asc), (V{5, 3}));
  EXPECT_TRUE(asc.getSortedIndexes().isEmpty());
  // Resuming sorts what was added in the meantime; the argument true also asks for the index
  // table.
  asc.resumeSorting(true);
  EXPECT_EQ(ints(&asc), (V{3, 5}));
  KivIntArray indexes = asc.getSortedIndexes();
  ASSERT_FALSE(indexes.isEmpty());
  EXPECT_EQ(indexes.getSize(), 2);
  // 5 was added at position 0 and is now at 1, while 3 was added at 1 and is now at 0. The table
  // of such a swap reads the same in both directions.
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 0);
  // Elements added later still have an entry when the set is sorted again.
  asc.add(1);
  EXPECT_EQ(ints(&asc), (V{1, 3, 5}));
  // The table has grown from two entries to three along with the set.
  EXPECT_EQ(asc.getSortedIndexes().getSize(), 3);
  asc.dropSortedIndexes();
  EXPECT_TRUE(asc.getSortedIndexes().isEmpty());
  // Copies never carry sorted indexes.
  asc.resumeSorting(true);
  KivAscSortedIntSetI* copy = asc.makeClone();
  EXPECT_TRUE(copy->getSortedIndexes().isEmpty());
  EXPECT_EQ(ints(copy), (V{1, 3, 5}));
  delete copy;
}

TEST_F(SortedSetTest, AddAllKeepsOrSortsAsNeeded) {
  KivAscSortedIntSetI source(envI());
  for (KivInt v : {4, 2, 6}) source.add(v);
  KivAscSortedIntSetI empty(envI());
  empty.addAll(&source);
  EXPECT_EQ(ints(&empty), (V{2, 4, 6}));
  // Every element is already present, so the second call changes nothing.
  empty.addAll(&source);
  EXPECT_EQ(ints(&empty), (V{2, 4, 6}));

  KivDescSortedIntSetI target(envI());
  target.add(3);
  // The source runs upwards as 2, 4, 6 and the target downwards, so the new elements have to be
  // placed around the 3.
  target.addAll(&source);
  EXPECT_EQ(ints(&target), (V{6, 4, 3, 2}));

  // An empty set takes another order as it is until its next sort.
  KivIntSetI plain(envI(), false);
  for (KivInt v : {9, 1, 5}) plain.add(v);
  KivAscSortedIntSetI taken(envI());
  taken.addAll(&plain);
  EXPECT_EQ(ints(&taken), (V{9, 1, 5}));
  taken.sort(true);
  EXPECT_EQ(ints(&taken), (V{1, 5, 9}));
}

// Adding a whole set into a non-empty sorted set gives what adding its elements one by one gives:
// the elements, their positions and the sorted indexes.
TEST_F(SortedSetTest, AddAllIntoANonEmptySetEqualsAddingEachElement) {
  // The sets are filled below with 0, 3, up to 48. The first source has a repeated 1 and the
  // present value 9, the second lies wholly above the old elements, and the third mixes present
  // values such as 3 and 45 with new ones inside and above the range.
  const std::vector<V> sources = {{7, 1, 9, 1, 4}, {100, 101, 102}, {3, 2, 50, 60, 0, 45}};
  for (bool ascending : {true, false})
    for (const V& source : sources) {
      KivIntSetI plain(envI(), true);
      for (KivInt v : source) plain.add(v);
      // The cast gives both branches of the conditional a common pointer type.
      KivSortedIntSetI* bulk = ascending ? static_cast<KivSortedIntSetI*>(new (envI()) KivAscSortedIntSetI(envI()))
                                         : new (envI()) KivDescSortedIntSetI(envI());
      // Cloned while still empty, so both sets have the same class and direction before they are
      // filled alike.
      auto* single = static_cast<KivSortedIntSetI*>(bulk->makeClone());
      for (KivSortedIntSetI* set : {bulk, single}) {
        for (KivInt v = 0; v < 50; v += 3) set->add(v);
        // Turns the index table on before the additions under test, so that both ways of adding
        // have to extend it.
        set->resumeSorting(true);
      }
      bulk->addAll(&plain);
      // Adds from the raw list, repeated values included; the plain set has already dropped those
      // for the bulk call.
      for (KivInt v : source) single->add(v);
      EXPECT_EQ(ints(bulk), ints(single));
      KivIntArray bulkIndexes = bulk->getSortedIndexes(), singleIndexes = single->getSortedIndexes();
      ASSERT_EQ(bulkIndexes.getSize(), singleIndexes.getSize());
      for (KivInt i = 0; i < bulkIndexes.getSize(); ++i) EXPECT_EQ(bulkIndexes[i], singleIndexes[i]);
      // Looking up the value at position i must give i again, which fails if a lookup table was
      // not updated after elements moved.
      for (KivInt i = 0; i < bulk->getSize(); ++i) EXPECT_EQ(bulk->getIndex(bulk->getValue(i)), i);
      delete bulk;
      delete single;
    }
  KivAscSortedSymbolSetI symbols(envI());
  for (const char* t : {"m", "c", "x"}) symbols.add(sym(t));
  KivAnySetI more(envI(), true);
  for (const char* t : {"d", "c", "a", "z"}) more.add(sym(t));
  symbols.addAll(&more);
  EXPECT_EQ(texts(&symbols), (std::vector<std::string>{"a", "c", "d", "m", "x", "z"}));
  // "a" and "d" were sorted in before "m", which moves it from position 1 to 3.
  EXPECT_EQ(symbols.getIndex(sym("m")), 3);
}

TEST_F(SortedSetTest, IntersectionSortsAndEmptiesDisjointRanges) {
  KivAscSortedIntSetI a(envI());
  for (KivInt v : {1, 2, 3}) a.add(v);
  KivAscSortedIntSetI b(envI());
  for (KivInt v : {4, 5}) b.add(v);
  // The largest value of the first set, 3, lies below the smallest of the second, 4, so nothing is
  // left.
  a.setIntersection(&b);
  EXPECT_EQ(a.getSize(), 0);

  KivAscSortedIntSetI c(envI());
  for (KivInt v : {1, 2, 3}) c.add(v);
  KivIntSetI plain(envI(), false);
  for (KivInt v : {3, 1, 7}) plain.add(v);
  // The other set is unsorted and its 7 is not in c. The result keeps the ascending order, and 3
  // moves from position 2 to 1 as 2 drops out.
  c.setIntersection(&plain);
  EXPECT_EQ(ints(&c), (V{1, 3}));
  EXPECT_EQ(c.getIndex(KivInt(3)), 1);
}

// While a set is marked as referenced by another one, adding, bulk adding and intersecting throw
// and leave its contents as they were.
TEST_F(SortedSetTest, ReferencedSetRefusesChanges) {
  KivAscSortedIntSetI a(envI());
  a.add(2);
  KivAscSortedIntSetI other(envI());
  other.add(1);
  a.setReferencedBy(&other);
  EXPECT_THROW(a.add(1), KivDataCollection::ImmutableException);
  EXPECT_THROW(a.addAll(&other), KivDataCollection::ImmutableException);
  EXPECT_THROW(a.setIntersection(&other), KivDataCollection::ImmutableException);
  EXPECT_EQ(ints(&a), (V{2}));
  // The mark is removed while both sets exist; other is declared later and so is destroyed before
  // a.
  a.setReferencedBy(nullptr);
}

TEST_F(SortedSetTest, FloatSets) {
  KivAscSortedNumSetI asc(envI());
  for (KivNum v : {2.5, -1.0, 2.5, 0.5}) asc.add(v);
  EXPECT_EQ(nums(&asc), (std::vector<KivNum>{-1.0, 0.5, 2.5}));
  EXPECT_TRUE(asc.getSortedIndexes().isEmpty());
  KivDescSortedNumSetI desc(envI());
  desc.addAll(&asc);
  // An empty set takes another order as it is; its next sort puts it in its own order.
  EXPECT_EQ(nums(&desc), (std::vector<KivNum>{-1.0, 0.5, 2.5}));
  desc.sort(true);
  EXPECT_EQ(nums(&desc), (std::vector<KivNum>{2.5, 0.5, -1.0}));
  // After the sort the set is in its own order, so a single addition goes straight to its place
  // between 2.5 and 0.5.
  desc.add(1.0);
  EXPECT_EQ(nums(&desc), (std::vector<KivNum>{2.5, 1.0, 0.5, -1.0}));
  EXPECT_EQ(desc.getMin(), -1.0);
  KivAscSortedNumSetI* copy = asc.makeCopy(envI());
  EXPECT_STREQ(copy->getClassName(), "KivAscSortedNumSetI");
  delete copy;
}

TEST_F(SortedSetTest, SymbolSetsFollowTheCollationOfTheirTexts) {
  KivAscSortedSymbolSetI asc(envI());
  KivDescSortedSymbolSetI desc(envI());
  // "pear" is repeated and kept once, while "Apple" and "apple" differ in case and stay two
  // elements.
  for (const char* t : {"pear", "Apple", "fig", "apple", "pear"}) {
    asc.add(sym(t));
    desc.add(sym(t));
  }
  EXPECT_EQ(texts(&asc), (std::vector<std::string>{"Apple", "apple", "fig", "pear"}));
  EXPECT_EQ(texts(&desc), (std::vector<std::string>{"pear", "fig", "apple", "Apple"}));
  EXPECT_TRUE(asc.isSymbolSet());
  EXPECT_EQ(asc.getDataType(), KivDataTypeSymbolSet);
  EXPECT_EQ(asc.getIndex(sym("fig")), 2);
  EXPECT_TRUE(asc.getSortedIndexes().isEmpty());

  asc.suspendSorting();
  asc.add(sym("banana"));
  // While sorting is suspended the new symbol is found at the end, behind the four sorted ones;
  // resuming moves it to 2, after "Apple" and "apple".
  EXPECT_EQ(asc.getIndex(sym("banana")), 4);
  asc.resumeSorting(false);
  EXPECT_EQ(asc.getIndex(sym("banana")), 2);

  KivAnySetI other(envI(), false);
  for (const char* t : {"pear", "kiwi", "Apple"}) other.add(sym(t));
  asc.setIntersection(&other);
  EXPECT_EQ(texts(&asc), (std::vector<std::string>{"Apple", "pear"}));

  // The common base class can be created but has no direction of its own, so it refuses to make
  // sorted indexes.
  KivSortedSymbolSetI middle(envI());
  KivSortRecords records(envI(), 0, 1);
  EXPECT_THROW_TEXT(middle.makeSortedIndexes(records), KivWrongUsage,
                    "Can not call KivSortedSymbolSetI::makeSortedIndexes");
}

TEST_F(SortedSetTest, SymbolComparatorRefusesEmptySymbol) {
  KivSymbolElementComparator a(envI(), KivSymbol());
  KivSymbolElementComparator b(envI(), KivSymbol(envI()->makeSymbol("b")));
  // An empty symbol is accepted when the comparator is built and refused only when it is compared.
  EXPECT_THROW_TEXT(b.compare(&a), KivWrongUsage, "ASSERT FAILED: accessing KivSymbol through 0 handle");
  KivNumberElementComparator<KivInt> three(envI(), 3);
  KivNumberElementComparator<KivInt> five(envI(), 5);
  // For small numbers the result is the difference, own value minus the other: 3 - 5 here and 5 -
  // 1 below.
  EXPECT_EQ(three.compare(&five), -2.0);
  EXPECT_EQ(five.compareValue(1), 4.0);
}

}  // namespace

/*
 * Exercises the sort-kind codes that tie collections to an order: 10 for plain, 11 for ascending
 * and 12 for descending. The tests read the code from existing collections, create integer and
 * float sets from a code, and copy collections into a requested order. The copies are new objects
 * that the caller deletes, and their sources keep their order.
 */
#include "kiv/sort_kind.h"

#include <gtest/gtest.h>

#include <vector>

#include "collection_test_support.h"
#include "kiv/collection_handles.h"
#include "kiv/ranges.h"
#include "kiv/sorted_set.h"
#include "kiv/symbol_set.h"

namespace {

class SortKindTest : public CollectionTest {
protected:
  // Reads by position through the common collection interface, so the result shows the order and
  // works for plain and sorted integer sets alike.
  static std::vector<KivInt> ints(const KivDiscreteDataCollectionI* c) {
    std::vector<KivInt> out;
    for (KivInt i = 0; i < c->getSize(); ++i) out.push_back(c->getIntValue(i));
    return out;
  }
};

using V = std::vector<KivInt>;

TEST_F(SortKindTest, SortKindOfCollections) {
  // A range reports ascending although it is not one of the sorted set classes.
  KivIntRangeI range(envI(), 1, 3);
  KivIntSetI plain(envI(), false);
  KivDescSortedSymbolSetI desc(envI());
  KivAscSortedNumSetI asc(envI());
  EXPECT_EQ(getSortKind(&range), 11);
  EXPECT_EQ(getSortKind(&plain), 10);
  EXPECT_EQ(getSortKind(&desc), 12);
  EXPECT_EQ(getSortKind(&asc), 11);
}

TEST_F(SortKindTest, SetsBySortKind) {
  struct Case {
    std::int32_t kind;
    const char* intClass;
    const char* numClass;
  } cases[] = {
      {10, "KivIntSetI", "KivNumSetI"},
      {11, "KivAscSortedIntSetI", "KivAscSortedNumSetI"},
      {12, "KivDescSortedIntSetI", "KivDescSortedNumSetI"},
      {0, "KivDescSortedIntSetI", "KivDescSortedNumSetI"},
  };
  for (const Case& c : cases) {
    KivIntSet ints(env, c.kind);
    KivNumSet nums(env, c.kind);
    EXPECT_STREQ(ints.getImpl()->getClassName(), c.intClass);
    EXPECT_STREQ(nums.getImpl()->getClassName(), c.numClass);
    EXPECT_EQ(ints.getSize(), 0);
  }
  KivIntSet plain(env, std::int32_t(10));
  EXPECT_TRUE(plain.getImpl()->hasIndex());
}

// Follows copies through a chain, plain to ascending to descending, and then covers the element
// types and collections that cannot be ordered.
TEST_F(SortKindTest, CopyWithOrder) {
  KivIntSetI plain(envI(), false);
  for (KivInt v : {3, 1, 2}) plain.add(v);
  KivDiscreteDataCollectionI* up = copyWithOrder(&plain, 11);
  EXPECT_STREQ(up->getClassName(), "KivAscSortedIntSetI");
  EXPECT_EQ(ints(up), (V{1, 2, 3}));
  KivDiscreteDataCollectionI* down = copyWithOrder(up, 12);
  EXPECT_EQ(ints(down), (V{3, 2, 1}));
  // Sort kind 10 gives the collection's own clone: a sorted set stays sorted.
  KivDiscreteDataCollectionI* same = copyWithOrder(up, 10);
  EXPECT_STREQ(same->getClassName(), "KivAscSortedIntSetI");
  // The source still has its insertion order after the copies were made.
  EXPECT_EQ(ints(&plain), (V{3, 1, 2}));

  KivNumSetI floats(envI(), false);
  for (KivNum v : {0.5, -2.0}) floats.add(v);
  KivDiscreteDataCollectionI* sortedFloats = copyWithOrder(&floats, 11);
  EXPECT_EQ(sortedFloats->getNumValue(0), -2.0);

  // Symbols are ordered by their text, so "a" comes first although "b" was added first, and the
  // copy still counts as a symbol set.
  KivAnySetI symbols(envI(), false);
  for (const char* t : {"b", "a"}) symbols.add(envI()->makeSymbol(t));
  KivDiscreteDataCollectionI* sortedSymbols = copyWithOrder(&symbols, 11);
  EXPECT_STREQ(static_cast<KivSymbolI*>(sortedSymbols->getAnyValue(0))->getText(), "a");
  EXPECT_TRUE(sortedSymbols->isSymbolSet());

  // An any set of collections has no symbol order.
  KivAnySetI collections(envI(), false);
  collections.add(&plain);
  collections.add(&floats);
  for (std::int32_t kind : {11, 12})
    EXPECT_THROW_TEXT(copyWithOrder(&collections, kind), KivWrongUsage, "Only a set of symbols can be sorted");
  // Kind 10 asks for no order, so the same collection that was refused above can be cloned.
  KivDiscreteDataCollectionI* plainCopy = copyWithOrder(&collections, 10);
  EXPECT_EQ(plainCopy->getSize(), 2);
  delete plainCopy;

  KivIntRangeI range(envI(), 1, 3);
  EXPECT_THROW_TEXT(copyWithOrder(&range, 11), KivWrongUsage, "Mixing sets and arrays in tuples.");
  // A range is refused even for kind 10, where no sorting would be needed.
  EXPECT_THROW_TEXT(copyWithOrder(&range, 10), KivWrongUsage, "Mixing sets and arrays in tuples.");
  // The sources live on the stack; only the copies are deleted.
  for (KivDiscreteDataCollectionI* c : {up, down, same, sortedFloats, sortedSymbols}) delete c;
}

}  // namespace

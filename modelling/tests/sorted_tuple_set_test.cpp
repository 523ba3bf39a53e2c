/*
 * Tests tuple sets that are presented in the order of their key columns. Tuples stay in the rows
 * where they were committed, and two tables translate between rows and sorted indexes, so sorting
 * changes the tables and not the rows. The tests add tuples through a shared helper, read them
 * back by index and compare keys and tables. They also cover suspended sorting, copies in another
 * order and the creation of sets from a sort kind.
 */
#include "kiv/sorted_tuple_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "collection_test_support.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_schema.h"

namespace {

class SortedTupleSetTest : public CollectionTest {
protected:
  // Builds the schema shared by most tests: integer column 0 is the key, and symbol column 1 takes
  // no part in the key.
  void SetUp() override {
    schema = new (envI()) KivTupleSchemaI(envI(), "S");
    schema->addIntColumn("a");
    schema->addSymbolColumn("b");
    schema->setKeyProperty("a");
  }
  // Builds a two-cell row in the column order of the schema and commits it. The row belongs to
  // this helper, which deletes it after the commit and returns what the commit gave.
  KivInt add(KivTupleSetI* set, KivInt a, const char* b) {
    auto* row = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), 2);
    (*row)[0] = KivTupleCell::makeInt(a);
    (*row)[1] = KivTupleCell::makeAny(envI()->makeSymbol(b));
    KivInt r = set->commit(row, 1);
    delete row;
    return r;
  }
  static std::vector<KivInt> table(const KivIntArray& a) {
    std::vector<KivInt> out;
    for (KivInt i = 0; i < a.getSize(); ++i) out.push_back(a[i]);
    return out;
  }
  // Reads column 0 through a tuple at each index, so the keys come in the order the set presents
  // and not in row order.
  std::vector<KivInt> keys(KivTupleSetI* set) {
    std::vector<KivInt> out;
    for (KivInt i = 0; i < set->getSize(); ++i) {
      KivTupleI tuple(envI(), set, i);
      out.push_back(tuple.getIntValue(KivInt(0)));
    }
    return out;
  }
  KivTupleSchemaI* schema = nullptr;
};

using V = std::vector<KivInt>;

// A comparison by plain subtraction would overflow for these keys: the smallest minus the largest
// value does not fit in KivInt.
TEST_F(SortedTupleSetTest, ExtremeIntegerKeysSortWithoutOverflow) {
  const KivInt max = std::numeric_limits<KivInt>::max(), min = std::numeric_limits<KivInt>::min();
  auto* asc = new (envI()) KivAscSortedTupleSetI(envI(), schema);
  auto* desc = new (envI()) KivDescSortedTupleSetI(envI(), schema);
  for (KivInt a : {max, KivInt(-1), min, KivInt(0), KivInt(1)}) {
    add(asc, a, "x");
    add(desc, a, "x");
  }
  EXPECT_EQ(keys(asc), (V{min, -1, 0, 1, max}));
  EXPECT_EQ(keys(desc), (V{max, 1, 0, -1, min}));
  KivNumberElementComparator<KivInt> low(envI(), min), high(envI(), max);
  // Only the sign is checked for the extremes, because their exact difference cannot be held as an
  // integer of this type.
  EXPECT_LT(low.compare(&high), 0);
  EXPECT_GT(high.compare(&low), 0);
  EXPECT_EQ(high.compareValue(max), 0);
  delete asc;
  delete desc;
}

TEST_F(SortedTupleSetTest, TablesMapIndexesToRows) {
  auto* asc = new (envI()) KivAscSortedTupleSetI(envI(), schema);
  auto* desc = new (envI()) KivDescSortedTupleSetI(envI(), schema);
  // Rows 0, 1 and 2 receive the keys 3, 1 and 2; the tables below follow from this.
  for (KivInt a : {3, 1, 2}) {
    add(asc, a, "x");
    add(desc, a, "x");
  }
  // Ascending index 0 is key 1 in row 1, index 1 is key 2 in row 2, and index 2 is key 3 in row 0.
  EXPECT_EQ(table(asc->getIndexToRow()), (V{1, 2, 0}));
  // The inverse table: row 0 holds key 3, which has index 2, and rows 1 and 2 have indexes 0 and
  // 1.
  EXPECT_EQ(table(asc->getRowToIndex()), (V{2, 0, 1}));
  EXPECT_EQ(table(desc->getIndexToRow()), (V{0, 2, 1}));
  EXPECT_EQ(keys(asc), (V{1, 2, 3}));
  EXPECT_EQ(keys(desc), (V{3, 2, 1}));
  // An index just below or just above the valid range 0 to 2 gives -1 instead of an exception.
  EXPECT_EQ(asc->getRowOfIndex(-1), -1);
  EXPECT_EQ(asc->getRowOfIndex(3), -1);
  EXPECT_EQ(asc->getIndexOfRow(0), 2);
  std::ostringstream shown;
  asc->display(shown);
  EXPECT_EQ(shown.str(), "{int:1 any:x }\n{int:2 any:x }\n{int:3 any:x }\n");
  EXPECT_TRUE(asc->isAscSorted());
  EXPECT_TRUE(desc->isDescSorted());
  EXPECT_EQ(getSortKind(desc), 12);
  EXPECT_STREQ(asc->getClassName(), "KivAscSortedTupleSetI");
  EXPECT_EQ(asc->getParentTypeInfo(), KivSortedTupleSetI::GetTypeInfo());

  KivEnv other;
  // The copy belongs to the other environment and must carry both tables with it; it is deleted
  // before that environment is ended.
  KivAscSortedTupleSetI* copy = asc->makeCopy(other.getImpl());
  EXPECT_EQ(table(copy->getIndexToRow()), (V{1, 2, 0}));
  EXPECT_EQ(table(copy->getRowToIndex()), (V{2, 0, 1}));
  delete copy;
  other.end();
}

TEST_F(SortedTupleSetTest, TiesOnTheFirstKeyUseTheSecond) {
  auto* two = new (envI()) KivTupleSchemaI(envI(), "T");
  two->addIntColumn("a");
  two->addSymbolColumn("b");
  // The keys count in the order they are set here: "a" decides first, and "b" decides between
  // tuples with equal "a".
  two->setKeyProperty("a");
  two->setKeyProperty("b");
  auto* set = new (envI()) KivAscSortedTupleSetI(envI(), two);
  add(set, 2, "b");
  add(set, 1, "z");
  add(set, 2, "a");
  std::vector<std::string> order;
  for (KivInt i = 0; i < set->getSize(); ++i) {
    KivTupleI tuple(envI(), set, i);
    order.push_back(std::to_string(tuple.getIntValue(KivInt(0))) + tuple.getStringValue(KivInt(1)));
  }
  // The two tuples with 2 were added as "b" and then "a", so their order here comes from the
  // second key and not from insertion.
  EXPECT_EQ(order, (std::vector<std::string>{"1z", "2a", "2b"}));
}

TEST_F(SortedTupleSetTest, SuspendedLoadingSortsOnceOnResume) {
  auto* set = new (envI()) KivAscSortedTupleSetI(envI(), schema);
  set->suspendSorting();
  for (KivInt a : {5, 4, 6}) add(set, a, "x");
  // While sorting is suspended each row is its own index, so the keys read back in insertion
  // order.
  EXPECT_EQ(table(set->getRowToIndex()), (V{0, 1, 2}));
  EXPECT_EQ(keys(set), (V{5, 4, 6}));
  set->resumeSorting(true);
  EXPECT_EQ(keys(set), (V{4, 5, 6}));
  // A tuple that is already present does not grow the tables.
  set->suspendSorting();
  add(set, 4, "x");
  EXPECT_EQ(set->getRowToIndex().getSize(), 3);
  set->resumeSorting(false);

  // The common base class can be created, but filling sorted indexes needs one of the directed
  // classes.
  KivSortedTupleSetI middle(envI(), schema);
  KivSortRecords records(envI(), 0, 1);
  EXPECT_THROW_TEXT(middle.fillSortedIndexes(records), KivWrongUsage,
                    "Can not call KivSortedTupleSetI::fillSortedIndexes");
}

TEST_F(SortedTupleSetTest, CopyWithOrder) {
  auto* plain = new (envI()) KivTupleSetI(envI(), schema);
  for (KivInt a : {2, 3, 1}) add(plain, a, "x");
  auto* up = static_cast<KivTupleSetI*>(copyWithOrder(plain, 11));
  EXPECT_STREQ(up->getClassName(), "KivAscSortedTupleSetI");
  EXPECT_EQ(keys(up), (V{1, 2, 3}));
  auto* down = static_cast<KivTupleSetI*>(copyWithOrder(up, 12));
  EXPECT_EQ(keys(down), (V{3, 2, 1}));
  auto* upAgain = static_cast<KivSortedTupleSetI*>(copyWithOrder(up, 11));
  // A copy in the order the source already has must end with the same index table as the source.
  EXPECT_EQ(table(upAgain->getIndexToRow()), table(static_cast<KivSortedTupleSetI*>(up)->getIndexToRow()));
  auto* clone = copyWithOrder(plain, 10);
  EXPECT_STREQ(clone->getClassName(), "KivTupleSetI");
  // The plain source is still in insertion order after being copied in both directions.
  EXPECT_EQ(keys(plain), (V{2, 3, 1}));
  delete clone;
  delete upAgain;
  delete down;
  delete up;
}

TEST_F(SortedTupleSetTest, OrderedCopiesClearTheKeyColumnsFlag) {
  auto* plain = new (envI()) KivTupleSetI(envI(), schema);
  for (KivInt a : {2, 3, 1}) add(plain, a, "x");
  plain->setKeyColumnsFlag(5);
  EXPECT_EQ(plain->getColumn(0)->getKeyColumnFlag(), 5);  // the key column "a"
  EXPECT_EQ(plain->getColumn(1)->getKeyColumnFlag(), 0);
  auto* up = static_cast<KivSortedTupleSetI*>(copyWithOrder(plain, 11));
  // Gives the ascending set a flag of its own, so that copying it in its existing order is tested
  // for clearing as well.
  up->setKeyColumnsFlag(7);
  auto* same = static_cast<KivTupleSetI*>(copyWithOrder(up, 11));
  auto* down = static_cast<KivTupleSetI*>(copyWithOrder(plain, 12));
  for (KivTupleSetI* copy : {static_cast<KivTupleSetI*>(same), down})
    EXPECT_EQ(copy->getColumn(0)->getKeyColumnFlag(), 0) << copy->getClassName();
  // Clearing applies to the copies only; the source keeps its flag.
  EXPECT_EQ(plain->getColumn(0)->getKeyColumnFlag(), 5);
  // A set operation in sort order clears it on its plain intermediate result, and the ordered
  // result is new.
  auto* unionUp = plain->makeTupleUnion(plain, 11);
  EXPECT_EQ(unionUp->getColumn(0)->getKeyColumnFlag(), 0);
  delete unionUp;
  delete down;
  delete same;
  delete up;
}

TEST_F(SortedTupleSetTest, TupleSetHandlesBySortKind) {
  KivTupleSchema handle(schema);
  KivTupleSet plain = KivMakeTupleSet(env, handle, 10);
  KivTupleSet up = KivMakeTupleSet(env, handle, 11);
  // 3 is neither 10 nor 11 and gives a descending set.
  KivTupleSet other = KivMakeTupleSet(env, handle, 3);
  EXPECT_STREQ(plain.getImpl()->getClassName(), "KivTupleSetI");
  EXPECT_STREQ(up.getImpl()->getClassName(), "KivAscSortedTupleSetI");
  EXPECT_STREQ(other.getImpl()->getClassName(), "KivDescSortedTupleSetI");
  // The conversion hands back the very same object and makes no copy.
  EXPECT_EQ(KivToTupleSet(KivDiscreteDataCollection(up.getImpl())).getImpl(), up.getImpl());
  KivIntSetI ints(envI(), false);
  EXPECT_THROW_TEXT(KivToTupleSet(KivDiscreteDataCollection(&ints)), KivWrongUsage,
                    "Collection is not of the correct type");
  // The constructor from a collection handle does the same.
  EXPECT_EQ(KivTupleSet(KivDiscreteDataCollection(up.getImpl())).getImpl(), up.getImpl());
  // A collection of another type and an empty handle are refused with the same text.
  for (KivDiscreteDataCollectionI* impl :
       {static_cast<KivDiscreteDataCollectionI*>(&ints), static_cast<KivDiscreteDataCollectionI*>(nullptr)})
    EXPECT_THROW_TEXT(KivTupleSet{KivDiscreteDataCollection(impl)}, KivWrongUsage,
                      "Collection is not of the correct type");
}

}  // namespace

/*
 * Exercises columns of integers, floats, symbols, collections and tuple references through edits,
 * searches and refused calls. Results are compared as lists of row positions, as printed content
 * or by the text of the raised error. Removing a row shifts the rows behind it, so the expected
 * positions depend on the order of the edits before them. Sets, index collections and tuple sets
 * that a column refers to are deleted after that column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/map_as_collection.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple_collection.h"
#include "tuple_test_support.h"

namespace {

using DataColumnTest = TupleTest;

// Turns positions into text such as "1,3", so one comparison covers values, order and length. An
// empty result reads "none".
std::string rows(const KivIntArray& array) {
  if (array.isEmpty()) return "none";
  std::string out;
  for (KivInt i = 0; i < array.getSize(); ++i) out += (i ? "," : "") + std::to_string(array[i]);
  return out;
}

// A column tied to a collection accepts only values found in it. Setting the same collection again
// changes nothing and leaves its reference count at 1, whereas a different one is refused.
TEST_F(DataColumnTest, ReferencedCollectionRestrictsValues) {
  auto* allowed = new (envI()) KivIntSetI(envI(), false);
  allowed->add(1);
  allowed->add(2);
  allowed->setName("S");
  auto* column = new (envI()) KivIntDataColumnI(envI(), 0);
  column->setName("c");
  column->setReferencedCollection(allowed);
  column->setReferencedCollection(allowed);  // the same one again: nothing
  EXPECT_EQ(allowed->getReferenceCount(), 1);
  auto* another = new (envI()) KivIntSetI(envI(), false);
  EXPECT_RAISES(column->setReferencedCollection(another), KivWrongUsage, "reference is already set");
  // A hand-written try block is used because the message and the rejected value are both read from
  // the exception. The failure line is reached only if add raises nothing.
  try {
    column->add(3);
    ADD_FAILURE() << "no unknown reference";
  } catch (const KivIntDataColumnI::UnknownReference& e) {
    EXPECT_STREQ(e.getMessage(), "Unknown reference, column: \"c\" value: \"3\" not in \"S\"");
    EXPECT_EQ(e.getValue(), 3);
  }
  // The check comes before the value is stored, so the refused 3 leaves no row behind.
  EXPECT_EQ(column->getSize(), 0);
  column->add(2);
  EXPECT_EQ(column->getSize(), 1);
  column->checkReferences();
  delete column;
  delete allowed;
  delete another;
}

TEST_F(DataColumnTest, FloatColumnValues) {
  KivNumArray values(env, 0);
  values.add(4.0);
  values.add(4.5);
  values.add(std::nan(""));
  auto* column = new (envI()) KivNumDataColumnI(envI(), values, 0.0);
  // A float is handed out as an integer only if it has no fraction: 4.0 gives 4, 4.5 is refused.
  EXPECT_EQ(column->getIntValue(0), 4);
  EXPECT_RAISES(column->getIntValue(1), KivWrongUsage, "KivNumDataColumnI::getIntValue: num is not integer");
  // NaN is stored in row 2 but cannot be found, as it compares unequal even to itself.
  EXPECT_EQ(column->getIndex(std::nan("")), -1);
  EXPECT_EQ(column->getIndex(KivInt(4)), 0);
  EXPECT_THROW(column->getValue(3), KivIndexOutOfBoundsException);
  EXPECT_THROW(column->getValue(-1), KivIndexOutOfBoundsException);
  EXPECT_EQ(shown(*column), "[4, 4.5, nan]");
  values.end();
  delete column;
}

TEST_F(DataColumnTest, IntColumnMinMaxAndIndex) {
  auto* column = new (envI()) KivIntDataColumnI(envI(), 0);
  // Without rows, the minimum is the largest integer value, 2^53 - 1, and the maximum is its
  // negative. The first value added therefore replaces both.
  EXPECT_EQ(column->getMin(), 9007199254740991);
  EXPECT_EQ(column->getMax(), -9007199254740991);
  for (KivInt v : {5, 7, 3, 7, 9}) column->add(v);
  EXPECT_EQ(column->getMin(), 3);
  EXPECT_EQ(column->getMax(), 9);
  EXPECT_EQ(rows(column->findPositions(7)), "1,3");
  EXPECT_EQ(column->getIndex(KivNum(7.8)), 1);  // the largest integer not above 7.8
  // From here on selectEqual answers from an index that has to follow each edit. The checks below
  // therefore repeat the search after a removal, an overwrite and an addition.
  column->makePositionIndex();
  // Starts at 1 so that the 0 written by selectEqual is noticeable. 0 means the array stays with
  // the column and the caller must not end it.
  KivBool owned = 1;
  KivIntArray found = column->selectEqual(7, owned);
  EXPECT_EQ(rows(found), "1,3");
  EXPECT_EQ(owned, 0);
  // The rows 5, 7, 3, 7, 9 become 5, 3, 7, 9, so the remaining 7 moves from position 3 to 2.
  column->removeAt(1);
  EXPECT_EQ(rows(column->selectEqual(7, owned)), "2");
  // The rows are now 7, 3, 7, 9. The index must gain position 0 for 7 and lose its entry for 5.
  column->setAt(0, 7);
  EXPECT_EQ(rows(column->selectEqual(7, owned)), "0,2");
  EXPECT_EQ(rows(column->selectEqual(5, owned)), "none");
  column->add(7);
  EXPECT_EQ(rows(column->selectEqual(7, owned)), "0,2,4");
  EXPECT_EQ(column->getMin(), 3);
  // This search builds a new array, reported by owned being 1, and the caller has to end it. Only
  // the 9 in row 3 reaches 8.
  KivIntArray atLeast = column->selectAtLeast(8, owned);
  EXPECT_EQ(rows(atLeast), "3");
  EXPECT_EQ(owned, 1);
  atLeast.end();
  KivIntDataColumnI* clone = column->makeClone();
  EXPECT_EQ(rows(clone->selectEqual(7, owned)), "0,2,4");
  delete clone;
  delete column;
}

TEST_F(DataColumnTest, AnyColumnDefaultsRemovalAndLocks) {
  auto* column = new (envI()) KivAnyDataColumnI(envI(), 3);
  EXPECT_EQ(column->getValue(1), sym(""));
  EXPECT_EQ(column->getDefaultValue(), sym(""));
  column->setAt(0, sym("a"));
  column->setAt(1, sym("a"));
  // Removes every row with the value and not just the first: two of three rows go, and the one
  // never set remains.
  column->removeValue(sym("a"));
  EXPECT_EQ(column->getSize(), 1);
  EXPECT_EQ(column->getIndex(static_cast<KivAny>(sym("a"))), -1);
  EXPECT_RAISES(column->getIndex(KivInt(1)), KivNotImplemented,
                "KivAnyCollectionI::getIndex(KivInt) is not implemented");
  auto* holder = new (envI()) KivIntDataColumnI(envI(), 0);
  // While a column is marked as referenced, clearing, emptying and overwriting are refused and its
  // size stays as it was. Passing null lifts the lock.
  column->setReferencedBy(holder);
  EXPECT_RAISES(column->clearColumn(), KivWrongUsage, "Can not clear this column as it is referenced by a tier.");
  EXPECT_RAISES(column->empty(), KivDataCollection::ImmutableException,
                "the Collection is referenced by another and is immutable");
  EXPECT_RAISES(column->setAt(0, sym("b")), KivWrongUsage, "The Collection is referenced by another and is immutable");
  EXPECT_EQ(column->getSize(), 1);
  column->setReferencedBy(nullptr);
  column->clearColumn();
  EXPECT_EQ(column->getSize(), 0);
  auto* ints = new (envI()) KivIntDataColumnI(envI(), 1);
  ints->setReferencedBy(holder);
  // The same lock raises a different exception type here than in the symbol column, which answers
  // setAt with KivWrongUsage.
  EXPECT_THROW(ints->setAt(0, 1), KivDataCollection::ImmutableException);
  ints->setReferencedBy(nullptr);
  ints->setDefaultValue(4);
  // A column with a default value set refuses to be copied.
  EXPECT_RAISES(ints->makeCopy(envI()), KivWrongUsage, "cloning with defaultValue !!!");
  delete ints;
  delete holder;
  delete column;
}

TEST_F(DataColumnTest, FloatKeyedPositionTableGrowsByDoubling) {
  KivNumDataTableHash table(env, 31);
  // 62 entries in 31 buckets make two per bucket, which the table still accepts. The 63rd entry
  // doubles the buckets to 62.
  for (KivInt i = 0; i < 62; ++i) table.add(static_cast<KivNum>(i) + 0.5, nullptr);
  EXPECT_EQ(table.getBucketCount(), 31);
  table.add(100.25, nullptr);
  EXPECT_EQ(table.getBucketCount(), 62);
  // The result is 0 when the key was removed and 1 when it was not there.
  EXPECT_EQ(table.remove(100.25), 0);
  EXPECT_EQ(table.remove(100.25), 1);
}

TEST_F(DataColumnTest, CollectionColumnSharesItsDefaultUntilRead) {
  auto* column = new (envI()) KivAnyCollectionColumnI(envI(), 3);
  EXPECT_EQ(column->getDataType(), 15);
  // getValues shows the rows as stored, where untouched ones point to one common default. getValue
  // gives the requested row a collection of its own, so that changing it cannot affect the other
  // rows, and later reads return that same collection.
  KivAny shared = column->getValues()[0];
  EXPECT_EQ(column->getValues()[2], shared);
  KivAny own = column->getValue(1);
  EXPECT_NE(own, shared);
  EXPECT_EQ(column->getValue(1), own);
  EXPECT_EQ(column->getValues()[0], shared);
  EXPECT_RAISES(column->makeCopy(envI()), KivWrongUsage, "not implemented");
  EXPECT_RAISES(column->addAll(nullptr), KivNotImplemented, "KivCollectionColumnI::setIntersection is not implemented");
  delete column;

  auto* ints = new (envI()) KivIntCollectionColumnI(envI(), nullptr, 0);
  auto* a = new (envI()) KivIntSetI(envI(), false);
  a->add(1);
  auto* b = new (envI()) KivIntSetI(envI(), false);
  b->add(1);
  // Rows are untyped pointers that are cast back through KivRtti, so they must be stored as
  // KivRtti pointers too. Another base class pointer could hold a different address.
  ints->add(static_cast<KivRtti*>(a));
  ints->add(static_cast<KivRtti*>(b));
  // Rows are found by content.
  auto* probe = new (envI()) KivIntSetI(envI(), false);
  probe->add(1);
  EXPECT_EQ(rows(ints->findPositions(static_cast<KivRtti*>(probe))), "0,1");
  // Removing one of two equal collections releases nothing; removing the last one releases it.
  ints->removeAt(0);
  EXPECT_EQ(ints->getSize(), 1);
  KivIntCollectionColumnI* copy = static_cast<KivIntCollectionColumnI*>(ints->makeCopy(envI()));
  EXPECT_EQ(copy->getSize(), 1);
  EXPECT_EQ(copy->ownsValues(), 0);
  // A copy does not own its collections.
  delete static_cast<KivDiscreteDataCollectionI*>(static_cast<KivRtti*>(copy->getValues()[0]));
  delete copy;
  delete ints;  // releases b, the collection it still holds
  delete probe;
  delete a;
}

// Given an index collection, a column stores maps with one entry per index, here three zeros.
// Valid positions are 0 to 2, with separate messages for a negative position and one past the end.
TEST_F(DataColumnTest, ArrayColumnsHoldMapsOverTheirIndexer) {
  auto* indexer = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v : {1, 2, 3}) indexer->add(v);
  auto* column = new (envI()) KivIntCollectionColumnI(envI(), indexer, 2);
  auto* first = static_cast<KivIntMapAsCollectionI*>(static_cast<KivRtti*>(column->getValue(0)));
  ASSERT_TRUE(first->isMapAsCollection());
  EXPECT_EQ(first->getDataType(), 21);
  EXPECT_STREQ(first->getClassName(), "KivIntMapAsCollectionI");
  EXPECT_EQ(first->getSize(), 3);
  EXPECT_EQ(first->getValue(2), 0);
  EXPECT_RAISES(first->getValue(-1), KivWrongUsage,
                "KivIntMapAsCollectionI::getValue(KivInt index): index is negative");
  EXPECT_RAISES(first->getValue(3), KivWrongUsage,
                "KivIntMapAsCollectionI::getValue(KivInt index): index is out of bound");
  EXPECT_EQ(shown(*first), "[0, 0, 0]");

  // A plain set, or a map over an index collection of other content, is refused; a map over an
  // equal index collection is accepted.
  auto* plainSet = new (envI()) KivIntSetI(envI(), false);
  EXPECT_RAISES(column->add(static_cast<KivRtti*>(plainSet)), KivWrongUsage, "Mix between array and set in tuples");
  auto* otherIndexer = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v : {1, 2}) otherIndexer->add(v);
  KivIntMapAsCollectionI* wrong = KivIntMapAsCollectionI::Make(envI(), otherIndexer);
  EXPECT_RAISES(column->add(static_cast<KivRtti*>(wrong)), KivWrongUsage, "Indexer of array in tuple is not correct");
  auto* equalIndexer = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v : {1, 2, 3}) equalIndexer->add(v);
  KivIntMapAsCollectionI* right = KivIntMapAsCollectionI::Make(envI(), equalIndexer);
  // The index collections are compared by content, so {1, 2, 3} in another object is accepted. The
  // column takes over the map, which is why the test does not delete right itself.
  column->add(static_cast<KivRtti*>(right));
  EXPECT_EQ(column->getSize(), 3);
  auto* sets = new (envI()) KivIntCollectionColumnI(envI(), nullptr, 0);
  // The mix is refused in the other direction as well: a column without an index collection takes
  // no maps.
  EXPECT_RAISES(sets->add(static_cast<KivRtti*>(wrong)), KivWrongUsage, "Mix between array and set in tuples");

  auto* nums = new (envI()) KivNumCollectionColumnI(envI(), indexer, 1);
  auto* numMap = static_cast<KivNumMapAsCollectionI*>(static_cast<KivRtti*>(nums->getValue(0)));
  EXPECT_EQ(numMap->getDataType(), 22);
  EXPECT_EQ(numMap->getNumValue(1), 0.0);
  EXPECT_EQ(numMap->getValue(1), 0.0);
  EXPECT_RAISES(numMap->getValue(5), KivWrongUsage,
                "KivNumMapAsCollectionI::getValue(KivInt index): index is out of bound");
  KivNumMapAsCollectionI* numClone = numMap->makeClone();
  EXPECT_EQ(numClone->getSize(), 3);
  delete numClone;

  delete nums;
  delete sets;
  delete column;  // releases right and the first row's own clone
  // Both columns refused this map, so it still belongs to the test. The index collections go last
  // because the maps refer to them.
  delete wrong;
  delete plainSet;
  delete equalIndexer;
  delete otherIndexer;
  delete indexer;
}

// The column stores positions in the target set, found by cell values. Keys 10 to 13 sit at
// positions 0 to 3, hence commit returns k - 10. The cells stay with the caller, who deletes them
// after the call.
TEST_F(DataColumnTest, ReferenceColumnCommitsAndRemovesByCells) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("k");
  schema->setKeyProperty("k");
  auto* target = new (envI()) KivTupleSetI(envI(), schema);
  for (KivInt k : {10, 11, 12, 13}) {
    KivTupleCellArrayI* c = cells({k});
    target->addCells(c, 1);
    delete c;
  }
  auto* column = new (envI()) KivTupleRefDataColumnI(envI(), target, 0);
  EXPECT_EQ(column->getDataType(), 16);
  EXPECT_FALSE(column->isIntDataColumn());
  for (KivInt k : {10, 11, 12, 13, 11, 12, 10}) {
    KivTupleCellArrayI* c = cells({k});
    EXPECT_EQ(column->commit(c), k - 10);
    delete c;
  }
  KivTupleCellArrayI* absent = cells({99});
  // Cells without a matching tuple give -1 and add no row. Removing by such cells changes nothing,
  // so the size stays at 7.
  EXPECT_EQ(column->commit(absent), -1);
  column->removeByCells(absent);
  EXPECT_EQ(column->getSize(), 7);
  KivTupleCellArrayI* tooShort = cells({});
  EXPECT_RAISES(column->commit(tooShort), KivWrongUsage, "KivTupleRefDataColumnI::commit : bad size of arguments");
  KivTupleCellArrayI* twelve = cells({12});
  // Key 12 is position 2. The rows 0, 1, 2, 3, 1, 2, 0 lose both 2s, which leaves 0, 1, 3, 1, 0.
  column->removeByCells(twelve);
  EXPECT_EQ(rows(column->getValues()), "0,1,3,1,0");
  EXPECT_RAISES(column->setLine(5, twelve), KivWrongUsage, "KivTupleRefDataColumnI::setLine: index out of bounds");
  EXPECT_TRUE(column->setLine(4, twelve));
  // An index outside the column raises an error, but cells without a tuple only return false and
  // leave the row at 2.
  EXPECT_FALSE(column->setLine(4, absent));
  EXPECT_EQ(rows(column->getValues()), "0,1,3,1,2");
  EXPECT_EQ(shown(*column), "{int:10 }\n{int:11 }\n{int:13 }\n{int:11 }\n{int:12 }\n");
  delete twelve;
  delete tooShort;
  delete absent;
  delete column;
  delete target;
}

}  // namespace

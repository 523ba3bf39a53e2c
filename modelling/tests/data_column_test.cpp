#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/ordered_set.h"
#include "tuple_test_support.h"

namespace {

using DataColumnTest = TupleTest;

std::string rows(const KivIntArray& array) {
  if (array.isEmpty()) return "none";
  std::string out;
  for (KivInt i = 0; i < array.getSize(); ++i) out += (i ? "," : "") + std::to_string(array[i]);
  return out;
}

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
  try {
    column->add(3);
    ADD_FAILURE() << "no unknown reference";
  } catch (const KivIntDataColumnI::UnknownReference& e) {
    EXPECT_STREQ(e.getMessage(), "Unknown reference, column: \"c\" value: \"3\" not in \"S\"");
    EXPECT_EQ(e.getValue(), 3);
  }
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
  EXPECT_EQ(column->getIntValue(0), 4);
  EXPECT_RAISES(column->getIntValue(1), KivWrongUsage, "KivNumDataColumnI::getIntValue: num is not integer");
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
  EXPECT_EQ(column->getMin(), 9007199254740991);
  EXPECT_EQ(column->getMax(), -9007199254740991);
  for (KivInt v : {5, 7, 3, 7, 9}) column->add(v);
  EXPECT_EQ(column->getMin(), 3);
  EXPECT_EQ(column->getMax(), 9);
  EXPECT_EQ(rows(column->findPositions(7)), "1,3");
  EXPECT_EQ(column->getIndex(KivNum(7.8)), 1);  // the largest integer not above 7.8
  column->makePositionIndex();
  KivBool owned = 1;
  KivIntArray found = column->selectEqual(7, owned);
  EXPECT_EQ(rows(found), "1,3");
  EXPECT_EQ(owned, 0);
  column->removeAt(1);
  EXPECT_EQ(rows(column->selectEqual(7, owned)), "2");
  column->setAt(0, 7);
  EXPECT_EQ(rows(column->selectEqual(7, owned)), "0,2");
  EXPECT_EQ(rows(column->selectEqual(5, owned)), "none");
  column->add(7);
  EXPECT_EQ(rows(column->selectEqual(7, owned)), "0,2,4");
  EXPECT_EQ(column->getMin(), 3);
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
  column->removeValue(sym("a"));
  EXPECT_EQ(column->getSize(), 1);
  EXPECT_EQ(column->getIndex(static_cast<KivAny>(sym("a"))), -1);
  EXPECT_RAISES(column->getIndex(KivInt(1)), KivNotImplemented,
                "KivAnyCollectionI::getIndex(KivInt) is not implemented");
  auto* holder = new (envI()) KivIntDataColumnI(envI(), 0);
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
  EXPECT_THROW(ints->setAt(0, 1), KivDataCollection::ImmutableException);
  ints->setReferencedBy(nullptr);
  ints->setDefaultValue(4);
  EXPECT_RAISES(ints->makeCopy(envI()), KivWrongUsage, "cloning with defaultValue !!!");
  delete ints;
  delete holder;
  delete column;
}

TEST_F(DataColumnTest, FloatKeyedPositionTableGrowsByDoubling) {
  KivNumDataTableHash table(env, 31);
  for (KivInt i = 0; i < 62; ++i) table.add(static_cast<KivNum>(i) + 0.5, nullptr);
  EXPECT_EQ(table.getBucketCount(), 31);
  table.add(100.25, nullptr);
  EXPECT_EQ(table.getBucketCount(), 62);
  EXPECT_EQ(table.remove(100.25), 0);
  EXPECT_EQ(table.remove(100.25), 1);
}

TEST_F(DataColumnTest, CollectionColumnSharesItsDefaultUntilRead) {
  auto* column = new (envI()) KivAnyCollectionColumnI(envI(), 3);
  EXPECT_EQ(column->getDataType(), 15);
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

}  // namespace

/*
 * Exercises tuple buffers, which gather column values as path and value entries before they become
 * a row of a tuple set. A buffer is filled from cells, from an existing row, from another tuple or
 * by setters, and commit() writes it to the set, returning the row index. The tests share a set
 * whose key is made of columns 0 and 2, so key cells and column positions differ. Clones into
 * another environment are checked last, with and without collection values.
 */
#include "kiv/tuple_buffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "collection_test_support.h"
#include "kiv/collection_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_schema.h"

namespace {

class TupleBufferTest : public CollectionTest {
protected:
  void SetUp() override {
    schema = new (envI()) KivTupleSchemaI(envI(), "S");
    schema->addIntColumn("a");
    schema->addNumColumn("b");
    schema->addSymbolColumn("c");
    schema->setKeyProperty("a");
    // With keys at positions 0 and 2, the second key cell does not sit at its own column number,
    // which shows whether key positions are really used.
    schema->setKeyProperty("c");
    set = new (envI()) KivTupleSetI(envI(), schema);
  }
  KivTupleCellArrayI* cells(std::initializer_list<KivTupleCell> values) {
    // The array is sized up front and filled by position. It lives on the environment's allocator,
    // and the caller deletes it.
    auto* row = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), KivInt(values.size()));
    KivInt i = 0;
    for (const KivTupleCell& cell : values) (*row)[i++] = cell;
    return row;
  }
  KivIntArray path(std::initializer_list<KivInt> steps) {
    KivIntArray p(env, 0);
    for (KivInt s : steps) p.add(s);
    return p;
  }
  KivTupleCell sym(const char* text) { return KivTupleCell::makeAny(envI()->makeSymbol(text)); }

  KivTupleSchemaI* schema = nullptr;
  KivTupleSetI* set = nullptr;
};

TEST_F(TupleBufferTest, EntriesFromCellArrays) {
  KivTupleCellArrayI* full = cells({KivTupleCell::makeInt(1), KivTupleCell::makeNum(2.5), sym("x")});
  auto* buffer = new (envI()) KivTupleBufferI(envI(), set, full);
  // Filling a buffer from cells does not tie it to a row, so the index stays -1 even when the
  // entries are complete.
  EXPECT_EQ(buffer->getIndex(), -1);
  EXPECT_EQ(buffer->getPathBuffer()->getSize(), 3);
  EXPECT_TRUE(buffer->isComplete());
  EXPECT_EQ(buffer->getNumValue(path({1})), 2.5);
  delete buffer;

  // Fewer cells are the key values, one per key position.
  KivTupleCellArrayI* key = cells({KivTupleCell::makeInt(1), sym("x")});
  // Two cells are fewer than three columns, so they go to the key positions: 1 to column 0 and x
  // to column 2. Column 1 gets no entry.
  auto* keyed = new (envI()) KivTupleBufferI(envI(), set, key);
  EXPECT_EQ(keyed->getPathBuffer()->getSize(), 2);
  EXPECT_STREQ(keyed->getStringValue(path({2})), "x");
  delete keyed;

  // One cell cannot cover two key columns; reading the second key cell runs past the end of the
  // array and raises.
  KivTupleCellArrayI* tooFew = cells({KivTupleCell::makeInt(1)});
  EXPECT_THROW_TEXT(KivTupleBufferI(envI(), set, tooFew), KivWrongUsage,
                    "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to "
                    "size of array");
  delete full;
  delete key;
  delete tooFew;
}

TEST_F(TupleBufferTest, ReadingAndSettingEntries) {
  KivTupleBuffer handle(new (envI()) KivTupleBufferI(envI(), set, KivInt(-1)));
  KivTupleBufferI* buffer = handle.getImpl();
  // The getters for the other kinds report a missing path with this same text, which names
  // getIntValue.
  const char* missing = "KivTupleBufferI::getIntValue: buffer does not contains this path";
  KivIntArray p0 = path({0});
  EXPECT_THROW_TEXT(buffer->getIntValue(p0), KivWrongUsage, missing);
  EXPECT_THROW_TEXT(buffer->getNumValue(p0), KivWrongUsage, missing);
  EXPECT_THROW_TEXT(buffer->getAnyValue(p0), KivWrongUsage, missing);
  EXPECT_THROW_TEXT(buffer->getStringValue(p0), KivWrongUsage, missing);

  // A float entry can be read as an integer only when it is whole: 2.5 raises, and 2.0 gives 2.
  buffer->setNumValue(p0, 2.5);
  EXPECT_THROW_TEXT(buffer->getIntValue(p0), KivWrongUsage,
                    "KivTuplePath::KivTupleCell::getIntValue() type not int nor num");
  buffer->setNumValue(p0, 2.0);
  EXPECT_EQ(buffer->getIntValue(p0), 2);
  // Column number 0 and the one-step path {0} name the same entry, so the value is replaced and
  // the size stays 1.
  buffer->setIntValue(KivInt(0), 5);
  EXPECT_EQ(handle.getPathBuffer()->getSize(), 1);
  EXPECT_EQ(buffer->getIntValue(p0), 5);
  EXPECT_EQ(buffer->getIntValue(KivInt(0)), 5);
  // One entry of the three columns is present.
  EXPECT_FALSE(buffer->isComplete());

  EXPECT_THROW_TEXT(buffer->makeTupleValue(KivSymbol(envI()->makeSymbol("nope"))), KivWrongUsage,
                    "KivTupleBufferI::makeTupleValue: tuple not valid");
  EXPECT_THROW_TEXT(buffer->makeTupleValue(p0), KivWrongUsage, "KivTupleBufferI::makeTupleValue is not implemented");
  EXPECT_THROW_TEXT(buffer->getMapIndex(p0), KivWrongUsage, "KivTupleBufferI::getMapIndex : not implemented");
  EXPECT_TRUE(buffer->isBuffer());
  std::ostringstream shown;
  buffer->display(shown);
  EXPECT_EQ(shown.str(), "column(0) = 5 ");

  KivTupleBuffer empty;
  EXPECT_THROW_TEXT(empty.getPathBuffer(), KivEmptyHandleException, "Using empty KivTupleBuffer handle");
  buffer->clear();
  EXPECT_EQ(handle.getPathBuffer()->getSize(), 0);
  delete buffer;
}

TEST_F(TupleBufferTest, CommitAndReadBack) {
  auto* buffer = new (envI()) KivTupleBufferI(envI(), set, KivInt(-1));
  buffer->setIntValue(KivInt(0), 3);
  buffer->setNumValue(KivInt(1), 1.5);
  buffer->setAnyValue(KivInt(2), envI()->makeSymbol("x"));
  // The cells are made for the caller, who deletes them; the buffer keeps its entries and can
  // still be committed.
  KivTupleCellArrayI* made = buffer->getCells();
  EXPECT_EQ(made->getSize(), 3);
  delete made;
  EXPECT_EQ(buffer->commit(), 0);
  EXPECT_EQ(set->getSize(), 1);

  // Binding a buffer to an existing row loads that row's cells, so it is complete without a setter
  // being called.
  auto* bound = new (envI()) KivTupleBufferI(envI(), set, KivInt(0));
  EXPECT_TRUE(bound->isComplete());
  EXPECT_EQ(bound->getPathBuffer()->getSize(), 3);
  EXPECT_EQ(bound->getNumValue(path({1})), 1.5);
  EXPECT_STREQ(bound->getStringValue(KivInt(2)), "x");

  auto* plain = new (envI()) KivTupleI(envI(), set, 0);
  auto* copied = new (envI()) KivTupleBufferI(envI(), set, KivInt(-1));
  // The source is an ordinary tuple with no entries of its own, so the copy has to read them from
  // the row. The next copy starts from a buffer.
  copied->copyFrom(plain);
  EXPECT_TRUE(copied->isComplete());
  EXPECT_EQ(copied->getIntValue(path({0})), 3);
  auto* again = new (envI()) KivTupleBufferI(envI(), set, KivInt(-1));
  again->copyFrom(buffer);
  EXPECT_EQ(again->getPathBuffer()->getSize(), 3);
  KivTupleBufferI* viaTuple = plain->makeTupleBuffer();
  // A buffer made from a tuple keeps the tuple's row index, unlike one that was filled with
  // copyFrom on a buffer made with -1.
  EXPECT_EQ(viaTuple->getIndex(), 0);
  EXPECT_EQ(viaTuple->getIntValue(path({0})), 3);
  // The casts give the list one element type, so the buffers and the plain tuple can be deleted
  // through their common base.
  for (KivTupleI* t :
       {static_cast<KivTupleI*>(buffer), static_cast<KivTupleI*>(bound), plain, static_cast<KivTupleI*>(copied),
        static_cast<KivTupleI*>(again), static_cast<KivTupleI*>(viaTuple)})
    delete t;
}

TEST_F(TupleBufferTest, ClonesCopyCollectionValues) {
  auto* withSets = new (envI()) KivTupleSchemaI(envI(), "W");
  withSets->addIntColumn("k");
  withSets->addIntCollectionColumn("s");
  auto* holder = new (envI()) KivTupleSetI(envI(), withSets);
  auto* values = new (envI()) KivIntSetI(envI(), false);
  values->add(4);
  auto* buffer = new (envI()) KivTupleBufferI(envI(), holder, KivInt(-1));
  buffer->setIntValue(KivInt(0), 1);
  buffer->setAnyValue(KivInt(1), static_cast<KivDataCollectionI*>(values));
  KivEnv other;
  // The clone is made in another environment, so its collection must be a separate object owned
  // there, with the same content: 4 is found in the copy.
  auto* clone = static_cast<KivTupleBufferI*>(buffer->makeClone(other.getImpl()));
  KivIntCollectionI* copied = clone->getIntCollectionValue(path({1}));
  EXPECT_NE(copied, static_cast<KivIntCollectionI*>(values));
  EXPECT_EQ(copied->getEnv(), other.getImpl());
  EXPECT_TRUE(copied->contains(4));
  // The language-runtime copy locks the source collection: it can no longer change under the copy.
  EXPECT_TRUE(values->isImmutable());
  EXPECT_THROW(values->add(5), KivDataCollection::ImmutableException);
  EXPECT_EQ(clone->getIntValue(path({0})), 1);
  // The test deletes the copied collection itself, apart from the clone.
  delete copied;
  delete clone;

  // Without a collection-valued column the values are shared.
  auto* simple = new (envI()) KivTupleBufferI(envI(), set, KivInt(-1));
  simple->setAnyValue(KivInt(2), envI()->makeSymbol("y"));
  auto* simpleClone = static_cast<KivTupleBufferI*>(simple->makeClone(envI()));
  EXPECT_EQ(simpleClone->getAnyValue(path({2})), simple->getAnyValue(path({2})));
  delete simpleClone;
  delete simple;
  delete buffer;
  // The second environment ends after the clone that was made in it has been deleted.
  other.end();
}

}  // namespace

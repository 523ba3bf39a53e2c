// Access to tuple sets through their handles and slot indexes, their table printout, tuple
// patterns as cells and columns read as sets.
#include <gtest/gtest.h>

#include "kiv/collection_handles.h"
#include "kiv/ordered_set.h"
#include "kiv/qel_object.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "tuple_test_support.h"

namespace {

class TupleAccessTest : public TupleTest {
protected:
  // (a int key, b float, c symbol)
  KivTupleSchemaI* schemaABC(bool keyed = true) {
    // The schema itself has no name, and a becomes the key unless keyed is false. With a key, rows
    // that agree in a count as the same row whatever b and c hold.
    auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
    schema->addIntColumn("a");
    schema->addNumColumn("b");
    schema->addSymbolColumn("c");
    if (keyed) schema->setKeyProperty("a");
    return schema;
  }
  KivTuplePatternI* pattern(std::initializer_list<KivQelObject> values) {
    // The values pass through a temporary array that is ended before the pattern is returned, so
    // the pattern must not depend on it.
    KivQelObjectArray items(envI(), 0);
    for (const KivQelObject& value : values) items.add(value);
    KivTuplePattern handle(env, items);
    items.end();
    return handle.getImpl();
  }
  KivQelObject patternValue(std::initializer_list<KivQelObject> values) {
    return KivQelObject(KivTuplePattern(pattern(values)));
  }
  static KivQelObject tupleValue(KivTupleI* tuple) {
    // The tuple's address travels as the integer payload under the tuple tag. The value therefore
    // refers to the tuple itself, which has to stay alive while the value is in use.
    return KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(tuple));
  }
};

TEST_F(TupleAccessTest, HandlesRefuseEmptyAndReachTheSet) {
  KivTupleSet empty;
  const char* text = "KivTupleSet: Using empty handle";
  EXPECT_RAISES(empty.getName(), KivEmptyHandleException, text);
  EXPECT_RAISES(empty.setName("s"), KivEmptyHandleException, text);
  EXPECT_RAISES(empty.getSchema(), KivEmptyHandleException, text);
  EXPECT_RAISES(empty.getSize(), KivEmptyHandleException, text);
  EXPECT_RAISES(empty.commit(KivTupleBuffer(), 0), KivEmptyHandleException, text);
  // A null environment is refused with the same text as an empty set handle, even though the
  // schema is valid.
  EXPECT_RAISES(KivTupleSet(KivEnv(nullptr), KivTupleSchema(schemaABC()), 10), KivEmptyHandleException, text);

  KivTupleSchemaI* schema = schemaABC();
  struct Case {
    std::int32_t sortKind;
    KivTypeToken type;
  };
  // Sort kind 10 gives the unsorted set, 11 the ascending and 12 the descending one. Kind 0 also
  // ends up descending, so it is no synonym for unsorted.
  for (Case c : {Case{10, KivTupleSetI::GetTypeInfo()}, Case{11, KivAscSortedTupleSetI::GetTypeInfo()},
                 Case{12, KivDescSortedTupleSetI::GetTypeInfo()}, Case{0, KivDescSortedTupleSetI::GetTypeInfo()}}) {
    KivTupleSet set(env, KivTupleSchema(schema), c.sortKind);
    EXPECT_EQ(set.getImpl()->getTypeInfo(), c.type) << c.sortKind;
    set.end();
  }

  KivTupleSet set(env, KivTupleSchema(schema));
  EXPECT_EQ(set.getName(), nullptr);
  set.setName("S");
  EXPECT_STREQ(set.getName(), "S");
  add(set.getImpl(), {1, 1.5, "x"});
  // The buffer is bound to row 0, and only b is overwritten. The key a stays 1, so the commit
  // meets the existing row and the size remains 1.
  auto* buffer = new (envI()) KivTupleBufferI(envI(), set.getImpl(), KivInt(0));
  buffer->setNumValue(KivInt(1), 2.5);
  EXPECT_EQ(set.commit(KivTupleBuffer(buffer), 0), 0);  // the same key: written over row 0
  EXPECT_EQ(set.getSize(), 1);
  KivTupleI* t = set.makeTuple(0);
  EXPECT_EQ(t->getNumValue(KivInt(1)), 2.5);
  delete t;
  set.end();
}

TEST_F(TupleAccessTest, TablePrintout) {
  // Without names the printout falls back on TABLE for the collection and NoName(position) for the
  // columns.
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn(nullptr);
  schema->addIntColumn(nullptr);
  auto* unnamed = new (envI()) KivTupleCollectionI(envI(), schema);
  EXPECT_EQ(shown(*unnamed), "TABLE = \n| NoName(0) || NoName(1) |\n\n");
  delete unnamed;

  auto* set = new (envI()) KivTupleSetI(envI(), schemaABC());
  set->setName("s");
  add(set, {2, 0.5, "y"});
  add(set, {1, 1.5, "x"});
  // Rows appear in the order they were added: key 2 stands before key 1, because a plain tuple set
  // does not sort by its key.
  EXPECT_EQ(shown(*set), "s = \n| a || b || c |\n{int:2 num:0.5 any:y }\n{int:1 num:1.5 any:x }\n\n");
  delete set;
}

TEST_F(TupleAccessTest, SlotIndexes) {
  auto* set = new (envI()) KivTupleSetI(envI(), schemaABC());
  add(set, {1, 1.5, "x"});
  add(set, {2, 2.5, "y"});
  KivTupleI* second = set->makeTuple(1);
  EXPECT_EQ(set->getSlotIndex(tupleValue(second)), 1);
  // A pattern of constants is looked up by its values: (2, 2.5, y) is row 1. With key 3 in the
  // next check the lookup gives -1, although b and c still match that row.
  EXPECT_EQ(set->getSlotIndex(patternValue({KivQelObject(KivInt(2)), KivQelObject(2.5), KivQelObject("y")})), 1);
  EXPECT_EQ(set->getSlotIndex(patternValue({KivQelObject(KivInt(3)), KivQelObject(2.5), KivQelObject("y")})), -1);
  // The expected error is about the tag: a pattern that may hold variables has no single row to be
  // looked up.
  EXPECT_RAISES(set->getSlotIndex(KivQelObject(KivTagVarTuplePattern, 0)), KivWrongUsage,
                "ASSERT FAILED: KivMap::get/set Non const TuplePattern");
  EXPECT_RAISES(set->getSlotIndex(KivQelObject(KivInt(1))), KivWrongUsage,
                "ASSERT FAILED: Map Item can not be used as an KivAny");
  EXPECT_RAISES(set->getSlotIndex(KivQelObject(1.0)), KivWrongUsage,
                "ASSERT FAILED: Map Item can not be used as an KivAny");
  // Slot lookup belongs to the set. The plain collection refuses even a real tuple value, and its
  // schema has no key.
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schemaABC(false));
  EXPECT_RAISES(plain->getSlotIndex(tupleValue(second)), KivWrongUsage, "not Implemented");
  delete second;
  delete plain;
  delete set;
}

TEST_F(TupleAccessTest, IndexFormsForwardTheTaggedValueAndRefuseNumbers) {
  auto* set = new (envI()) KivTupleSetI(envI(), schemaABC());
  add(set, {1, 1.5, "x"});
  add(set, {2, 2.5, "y"});
  KivTupleI* second = set->makeTuple(1);
  // The calls go through the base class so that its overloads of getIndex are the ones chosen. A
  // tagged value and a bare object pointer must lead to the same row.
  const KivDiscreteDataCollectionI* asCollection = set;
  EXPECT_EQ(asCollection->getIndex(KivObjectBase(tupleValue(second))), 1);
  EXPECT_EQ(asCollection->getIndex(static_cast<KivAny>(second)), 1);
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schemaABC(false));
  const KivDiscreteDataCollectionI* plainCollection = plain;
  EXPECT_RAISES(plainCollection->getIndex(KivObjectBase(tupleValue(second))), KivNotImplemented,
                "KivTupleCollectionI::getIndex is not implemented");
  // The two number overloads are refused with texts of the base collection, while the object
  // overload above is refused with one of the tuple collection.
  EXPECT_RAISES(plainCollection->getIndex(KivNum(1.0)), KivNotImplemented,
                "KivAnyCollectionI::getIndex(KivNum) is not implemented");
  EXPECT_RAISES(plainCollection->getIndex(KivInt(1)), KivNotImplemented,
                "KivAnyCollectionI::getIndex(KivInt) is not implemented");
  delete second;
  delete plain;
  delete set;
}

TEST_F(TupleAccessTest, PatternsBecomeCellsOfTheCollection) {
  auto* set = new (envI()) KivTupleSetI(envI(), schemaABC());
  KivTupleCellArrayI* c =
      set->getOrMakeSharedTupleCells(pattern({KivQelObject(KivInt(1)), KivQelObject(KivInt(3)), KivQelObject("a")}));
  // The result is the collection's own current cell array, so the test never deletes it and reads
  // it before asking for the next one.
  EXPECT_EQ(c, set->getCurrentCells());
  // The pattern holds the integer 3 for the float column b, and the cell comes out as num:3. The
  // text for column c becomes an object cell.
  EXPECT_EQ(shown(*c), "{int:1 num:3 any:a }\n");
  c = set->getOrMakeSharedTupleCells(pattern({KivQelObject(KivInt(1)), KivQelObject(2.5), KivQelObject(sym("b"))}));
  EXPECT_EQ(shown(*c), "{int:1 num:2.5 any:b }\n");
  // Row index 0 shows that the shared cells made before were only a working copy: none of them had
  // been added to the set.
  EXPECT_EQ(set->commitPatternCells(pattern({KivQelObject(KivInt(4)), KivQelObject(0.5), KivQelObject("d")}), 1), 0);
  EXPECT_RAISES(set->commitPattern(pattern({KivQelObject(KivInt(5)), KivQelObject(0.5), KivQelObject("d")})),
                KivWrongUsage, "KivTupleSetI::commit(KivTuplePatternI*) : cannot be called on a tuple set");
  // An integer for a symbol column, an integer with an expression tag.
  EXPECT_RAISES(
      set->getOrMakeSharedTupleCells(pattern({KivQelObject(KivInt(1)), KivQelObject(2.5), KivQelObject(KivInt(7))})),
      KivWrongUsage, "Try to get an Int to a non Int / Num Column");
  // The tag combines the symbol and index bits, so it marks an expression that yields a symbol and
  // not a symbol that could be put in a cell.
  EXPECT_RAISES(set->getOrMakeSharedTupleCells(
                    pattern({KivQelObject(KivInt(1)), KivQelObject(2.5), KivQelObject(KivTagSymbol | KivTagIndex, 0)})),
                KivWrongUsage, "ASSERT FAILED: Map Item is not a symbol.");

  // A tuple of the same collection: that row's cells; of another: its cells copied.
  KivTupleI* own = set->makeTuple(0);
  // A single tuple value stands for the whole row here, so the pattern has one item where the
  // schema has three columns.
  c = set->getOrMakeSharedTupleCells(pattern({tupleValue(own)}));
  EXPECT_EQ(shown(*c), "{int:4 num:0.5 any:d }\n");
  auto* other = new (envI()) KivTupleSetI(envI(), schemaABC());
  c = other->getOrMakeSharedTupleCells(pattern({tupleValue(own)}));
  // The tuple belongs to set, yet the cells must be those of other, so that the result does not
  // depend on the row of the foreign collection.
  EXPECT_EQ(c, other->getCurrentCells());
  EXPECT_EQ(shown(*c), "{int:4 num:0.5 any:d }\n");
  delete own;
  delete other;
  delete set;
}

TEST_F(TupleAccessTest, ColumnsAsSets) {
  auto* schema = new (envI()) KivTupleSchemaI(envI(), nullptr);
  schema->addIntColumn("a");
  schema->addNumColumn("b");
  schema->addSymbolColumn("c");
  schema->addIntCollectionColumn("d");
  auto* inner = new (envI()) KivTupleSchemaI(envI(), nullptr);
  inner->addIntColumn("x");
  schema->addTupleColumn(inner, "e");
  auto* plain = new (envI()) KivTupleCollectionI(envI(), schema);
  auto* empty = new (envI()) KivIntSetI(envI(), false);
  // The rows are (3, 1.5, q), (1, 0.5, p) and (3, 1.5, q) again, so the first and last agree in
  // the columns read as sets below.
  for (KivInt a : {3, 1, 3}) {
    // Each row gets its own clone of the empty set, which lets the original be deleted after the
    // loop. The last cell is the x of the tuple column e.
    KivTupleCellArrayI* c = cells({a, 0.5 * a, a == 1 ? "p" : "q", static_cast<void*>(empty->makeClone()), a});
    plain->addCells(c);
    delete c;
  }
  delete empty;
  struct Case {
    KivInt column;
    const char* shown;
  };
  // Duplicates collapse and the first appearance fixes the order: column a holds 3, 1, 3 and
  // becomes { 3, 1 }, with b and c following the same pattern.
  for (Case c : {Case{0, "{ 3, 1 }"}, Case{1, "{ 1.5, 0.5 }"}, Case{2, "{ q, p }"}}) {
    KivDiscreteDataCollectionI* set = plain->getColumnAsSet(c.column);
    EXPECT_EQ(shown(*set), c.shown) << c.column;
    delete set;
  }
  // A tuple column yields a tuple set. The x values 3, 1, 3 leave two distinct tuples.
  KivDiscreteDataCollectionI* tuples = plain->getColumnAsSet(4);
  ASSERT_TRUE(tuples->isTupleSet());
  EXPECT_EQ(tuples->getSize(), 2);
  delete tuples;
  // Column 3 holds collections and cannot be turned into a set; a negative column number is
  // refused with a text of its own.
  EXPECT_RAISES(plain->getColumnAsSet(3), KivWrongUsage,
                "can not call KivTupleCollectionI::makeColumnAsSet on collection Column");
  EXPECT_RAISES(plain->getColumnAsSet(-1), KivWrongUsage, "can not get negative column of tupleSet");
  delete plain;
}

TEST_F(TupleAccessTest, SortedSetsSortAgainAfterALineUpdate) {
  auto* set = new (envI()) KivAscSortedTupleSetI(envI(), schemaABC());
  add(set, {1, 0.5, "x"});
  add(set, {2, 0.5, "y"});
  add(set, {3, 0.5, "z"});
  KivTupleCellArrayI* c = cells({9, 0.5, "x"});
  // The update changes the key of row 0 from 1 to 9. The keys by row are then 9, 2, 3, so the
  // ascending order of rows is 1, 2, 0: row 0 moves to position 2 and row 1 comes first.
  EXPECT_EQ(set->setLine(0, c, 1), 0);
  delete c;
  EXPECT_EQ(set->rowToPosition(0), 2);
  EXPECT_EQ(set->positionToRow(0), 1);
  delete set;
}

TEST_F(TupleAccessTest, TuplesFoundThroughBuffersAndHandles) {
  auto* set = new (envI()) KivTupleSetI(envI(), schemaABC());
  add(set, {1, 1.5, "x"});
  add(set, {2, 2.5, "y"});
  KivTupleCellArrayI* c = cells({2, 2.5, "y"});
  auto* buffer = new (envI()) KivTupleBufferI(envI(), set, c);
  // The cell array is deleted before the buffer is used, so the buffer has to hold the values
  // itself.
  delete c;
  // The search returns a new tuple that the caller deletes, or null when there is no such row.
  KivTupleI* found = set->findTuple(buffer);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getIndex(), 1);
  delete found;
  EXPECT_EQ(set->isIn(KivTuple(buffer)), 1);
  EXPECT_EQ(set->getIndexOfTuple(KivTuple(buffer)), 1);

  // A tuple of another set with the same schema is found by value.
  auto* other = new (envI()) KivTupleSetI(envI(), schemaABC());
  add(other, {1, 1.5, "x"});
  add(other, {3, 3.5, "z"});
  KivTupleI* first = other->makeTuple(0);
  KivTupleI* third = other->makeTuple(1);
  found = set->findTuple(KivTuple(first));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getIndex(), 0);
  delete found;
  // Key 3 exists only in the other set, so the search by value ends with null and isIn with 0.
  EXPECT_EQ(set->findTuple(KivTuple(third)), nullptr);
  EXPECT_EQ(set->isIn(KivTuple(third)), 0);
  // An empty handle counts as not found here, whereas isIn and findTuple raise for it.
  EXPECT_EQ(set->getIndexOfTuple(KivTuple()), -1);
  EXPECT_RAISES(set->isIn(KivTuple()), KivEmptyHandleException, "Using empty KivTuple handle");
  EXPECT_RAISES(set->findTuple(KivTuple()), KivEmptyHandleException, "Using empty KivTuple handle");
  // The tuples and the buffer go before the sets they were made on.
  delete first;
  delete third;
  delete buffer;
  delete other;
  delete set;
}

TEST_F(TupleAccessTest, SortedSetsAddWithoutSortingOnRequest) {
  auto* set = new (envI()) KivDescSortedTupleSetI(envI(), schemaABC());
  add(set, {1, 0.5, "x"});
  KivTupleCellArrayI* c = cells({3, 0.5, "z"});
  EXPECT_EQ(set->addCellsUnsorted(c, 1), 1);
  delete c;
  // The new row is stored as row 1, but the order still covers one row. Positions are not complete
  // until a sorting add has run.
  EXPECT_EQ(set->getIndexToRow().getSize(), 1);
  // This add brings the pending row into the order too. The keys by row are 1, 3, 2, so descending
  // order is rows 1, 2, 0.
  add(set, {2, 0.5, "y"});
  EXPECT_EQ(set->positionToRow(0), 1);
  EXPECT_EQ(set->positionToRow(1), 2);
  EXPECT_EQ(set->positionToRow(2), 0);
  auto* plain = new (envI()) KivTupleSetI(envI(), schemaABC());
  c = cells({3, 0.5, "z"});
  // A plain tuple set accepts the same call and returns the row index, since it has no order to
  // leave behind.
  EXPECT_EQ(plain->addCellsUnsorted(c, 1), 0);
  delete c;
  delete plain;
  delete set;
}

}  // namespace

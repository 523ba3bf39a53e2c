/*
 * Exercises tuples over small tuple sets: reads by position, name and path, the order of error
 * checks, equality, nested sub-tuples, clones and tuple keys in maps. The fixture builds a schema
 * and commits rows of cells to a set; a tuple is then opened as a pair of set and row index, so a
 * read depends on both the column and the current row. Ordinary tuples register with their set and
 * leave it when deleted, while evaluation tuples do not register. Cell comparison is also checked
 * alone, as whole-row equality depends on it.
 */
#include "kiv/tuple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "collection_test_support.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

namespace {

// Tuple sets over small schemas, filled from cells.
class TupleTest : public CollectionTest {
protected:
  // The tests rely on these positions: integer a at 0, number b at 1, symbol c at 2. With keyed
  // set, column a alone is the key, so tuples with equal a compare equal whatever b and c hold;
  // otherwise all three cells count.
  KivTupleSchemaI* schema(const char* name, bool keyed) {
    auto* s = new (envI()) KivTupleSchemaI(envI(), name);
    s->addIntColumn("a");
    s->addNumColumn("b");
    s->addSymbolColumn("c");
    if (keyed) s->setKeyProperty("a");
    return s;
  }
  // The array starts with 3 slots that are overwritten by position, so their order must match the
  // columns of schema(). The caller owns the array and deletes it.
  KivTupleCellArrayI* cells(KivInt a, KivNum b, const char* c) {
    auto* row = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), 3);
    (*row)[0] = KivTupleCell::makeInt(a);
    (*row)[1] = KivTupleCell::makeNum(b);
    (*row)[2] = KivTupleCell::makeAny(envI()->makeSymbol(c));
    return row;
  }
  // Commits one row and returns the result of commit. The array is only a carrier: it is deleted
  // at once, and later reads go to the row held by the set.
  KivInt add(KivTupleSetI* set, KivInt a, KivNum b, const char* c) {
    KivTupleCellArrayI* row = cells(a, b, c);
    KivInt r = set->commit(row, 1);
    delete row;
    return r;
  }
  KivSymbol name(const char* text) { return KivSymbol(envI()->makeSymbol(text)); }
  // A path has one position per nesting level: {1} is column 1 of the row, while {0, 1, 0} enters
  // column 0, then its column 1, and reads column 0 there.
  KivIntArray path(std::initializer_list<KivInt> steps) {
    KivIntArray p(env, 0);
    for (KivInt s : steps) p.add(s);
    return p;
  }
};

TEST_F(TupleTest, ReadsValuesByPositionNameAndPath) {
  auto* set = new (envI()) KivTupleSetI(envI(), schema("S", true));
  add(set, 1, 2.5, "x");
  add(set, 2, 3.5, "y");
  // Index 1 is the second committed row, so the reads below expect 2, 3.5 and y.
  auto* t = new (envI()) KivTupleI(envI(), set, 1);
  EXPECT_EQ(t->getIntValue(KivInt(0)), 2);
  EXPECT_EQ(t->getNumValue(KivInt(1)), 3.5);
  EXPECT_STREQ(t->getStringValue(KivInt(2)), "y");
  EXPECT_EQ(t->getIntValue(name("a")), 2);
  EXPECT_STREQ(t->getSymbolValue(name("c")).getName(), "y");
  KivIntArray p = path({1});
  EXPECT_EQ(t->getNumValue(p), 3.5);
  // Column 0 holds an integer: it can serve as a map index, giving 2, but asking for it as an any
  // value is refused.
  EXPECT_EQ(t->getMapIndex(path({0})).getInt(), 2);
  EXPECT_THROW_TEXT(t->getAnyValue(path({0})), KivWrongUsage, "ASSERT FAILED: Map Item can not be used as an KivAny");
  EXPECT_THROW_TEXT(t->getIntValue(KivInt(-1)), KivWrongUsage, "can not get negative column of tupleSet");
  // An unknown name raises the same message as position -1, whereas makeTupleValue has its own
  // text for a missing column.
  EXPECT_THROW_TEXT(t->getIntValue(name("zz")), KivWrongUsage, "can not get negative column of tupleSet");
  EXPECT_THROW_TEXT(t->makeTupleValue(name("zz")), KivWrongUsage, "Column does not exist");
  EXPECT_THROW_TEXT(t->makeTupleValue(p), KivWrongUsage, "KivTupleI::makeTupleValue: not implemented");
  // Index -1 is accepted and means no current row, so the failure only comes with the next read.
  // Index -2 is refused at once.
  t->setIndex(-1);
  EXPECT_THROW_TEXT(t->getIntValue(p), KivWrongUsage, "Tuple not found");
  EXPECT_THROW_TEXT(t->setIndex(-2), KivWrongUsage, "ASSERT FAILED: KivTupleI::setIndex: out of bound operation\n");
  EXPECT_STREQ(t->getClassName(), "KivTupleI");
  EXPECT_FALSE(t->isBuffer());
  // Construction registered the tuple with the set and deletion takes it out, so the count goes
  // from 1 to 0.
  EXPECT_EQ(set->getRegisteredTupleCount(), 1);
  delete t;
  EXPECT_EQ(set->getRegisteredTupleCount(), 0);
}

// Fixes which failure wins when several apply: the empty handle, then a negative or wrongly typed
// column, and the row index last.
TEST_F(TupleTest, HandleChecksInOrder) {
  auto* set = new (envI()) KivTupleSetI(envI(), schema("S", true));
  add(set, 7, 1.5, "x");
  KivTuple empty;
  EXPECT_THROW_TEXT(empty.getIntValue(KivInt(0)), KivWrongUsage, "Using empty tuple handle");
  // Index access on an empty handle raises KivEmptyHandleException, while value reads and the
  // stream operator raise KivWrongUsage.
  EXPECT_THROW_TEXT(empty.getIndex(), KivEmptyHandleException, "Using empty KivTuple handle");
  EXPECT_THROW_TEXT(empty.setIndex(0), KivEmptyHandleException, "Using empty KivTuple handle");
  std::ostringstream os;
  EXPECT_THROW_TEXT(os << empty, KivWrongUsage, "ASSERT FAILED: Use empty handle.");

  // The set has one row, yet construction with index 5 succeeds; the bad index is reported only by
  // a read that has passed the column checks.
  KivTuple far(new (envI()) KivTupleI(envI(), set, 5));
  // The kind is checked before the index.
  EXPECT_THROW_TEXT(far.getIntValue(KivInt(1)), KivWrongUsage, "Column is not int");
  EXPECT_THROW_TEXT(far.getNumValue(KivInt(0)), KivWrongUsage, "Column is not float");
  EXPECT_THROW_TEXT(far.getSymbolValue(KivInt(0)), KivWrongUsage, "Column is not any");
  EXPECT_THROW_TEXT(far.getIntCollectionValue(KivInt(0)), KivWrongUsage, "Column is not intCollection");
  EXPECT_THROW_TEXT(far.makeTupleValue(KivInt(0)), KivWrongUsage, "Column is not an imbricated tupleSet");
  EXPECT_THROW_TEXT(far.getIntValue(KivInt(-1)), KivWrongUsage, "can not get negative column of tupleSet");
  EXPECT_THROW_TEXT(far.getIntValue(KivInt(0)), KivWrongUsage, "Out of the bounds Index");
  // An invalid index leaves no lasting state: once moved to row 0, the same tuple reads 7.
  far.setIndex(-1);
  far.setIndex(0);
  EXPECT_EQ(far.getIntValue(KivInt(0)), 7);
  EXPECT_EQ(far.getIntValue(name("a")), 7);
  os << far;
  EXPECT_NE(os.str().find("int:7"), std::string::npos);
}

// With a key, tuples from two sets of one schema are equal as soon as their keys match; without a
// key every cell has to match.
TEST_F(TupleTest, EqualityComparesKeysOfCompatibleSets) {
  KivTupleSchemaI* keyed = schema("K", true);
  auto* first = new (envI()) KivTupleSetI(envI(), keyed);
  auto* second = new (envI()) KivTupleSetI(envI(), keyed);
  add(first, 1, 1.0, "x");
  add(first, 2, 2.0, "y");
  add(second, 1, 9.0, "z");
  auto* a = new (envI()) KivTupleI(envI(), first, 0);
  auto* same = new (envI()) KivTupleI(envI(), first, 0);
  auto* b = new (envI()) KivTupleI(envI(), second, 0);
  auto* c = new (envI()) KivTupleI(envI(), first, 1);
  EXPECT_TRUE(a->isEqual(a));
  EXPECT_TRUE(a->isEqual(same));
  EXPECT_TRUE(a->isEqual(b));  // equal keys, other cells differ
  EXPECT_FALSE(a->isEqual(c));

  KivTupleSchemaI* plain = schema("P", false);
  auto* third = new (envI()) KivTupleSetI(envI(), plain);
  auto* fourth = new (envI()) KivTupleSetI(envI(), plain);
  add(third, 1, 1.0, "x");
  add(fourth, 1, 9.0, "x");
  // With no key, both rows with a = 1 are kept: row 0 has b = 9.0 and row 1 has b = 1.0, so only
  // row 1 matches the row of third.
  add(fourth, 1, 1.0, "x");
  auto* d = new (envI()) KivTupleI(envI(), third, 0);
  auto* e = new (envI()) KivTupleI(envI(), fourth, 0);
  auto* f = new (envI()) KivTupleI(envI(), fourth, 1);
  EXPECT_FALSE(d->isEqual(e));
  EXPECT_TRUE(d->isEqual(f));
  auto* g = new (envI()) KivTupleI(envI(), fourth, 0);
  EXPECT_FALSE(g->isEqual(f));
}

// Integer and number cells compare by numeric value in both directions, so 3 equals 3.0. A NaN
// cell is not equal even to itself.
TEST_F(TupleTest, CellEquality) {
  KivTupleCell three = KivTupleCell::makeInt(3);
  KivTupleCell threeF = KivTupleCell::makeNum(3.0);
  KivTupleCell nan = KivTupleCell::makeNum(std::nan(""));
  EXPECT_TRUE(KivTupleCellsEqual(three.kind, three.value, threeF.kind, threeF.value));
  EXPECT_TRUE(KivTupleCellsEqual(threeF.kind, threeF.value, three.kind, three.value));
  EXPECT_FALSE(KivTupleCellsEqual(nan.kind, nan.value, nan.kind, nan.value));
  KivTupleCell s1 = KivTupleCell::makeAny(envI()->makeSymbol("s"));
  KivTupleCell s2 = KivTupleCell::makeAny(envI()->makeSymbol("s"));
  EXPECT_TRUE(KivTupleCellsEqual(s1.kind, s1.value, s2.kind, s2.value));

  // x and y are distinct sets with the same content and compare equal, so the comparison looks
  // inside collections. z holds 1.0 and 2.0 and still differs: the numeric match between single
  // cells does not extend to sets of different element types.
  KivIntSetI x(envI(), false);
  KivIntSetI y(envI(), false);
  KivNumSetI z(envI(), false);
  for (KivInt v : {1, 2}) {
    x.add(v);
    y.add(v);
    z.add(static_cast<KivNum>(v));
  }
  KivTupleCell cx = KivTupleCell::makeAny(static_cast<KivDataCollectionI*>(&x));
  KivTupleCell cy = KivTupleCell::makeAny(static_cast<KivDataCollectionI*>(&y));
  KivTupleCell cz = KivTupleCell::makeAny(static_cast<KivDataCollectionI*>(&z));
  EXPECT_TRUE(KivTupleCellsEqual(cx.kind, cx.value, cy.kind, cy.value));
  EXPECT_FALSE(KivTupleCellsEqual(cx.kind, cx.value, cz.kind, cz.value));
}

// A tuple column has no cell of its own; its leaves lie flat in the row, depth first. An Outer row
// therefore takes 4 cells: m = 10, v = 20, w = deep and o = 30.
TEST_F(TupleTest, NestedSubTuplesByPathAndPosition) {
  auto* inner = new (envI()) KivTupleSchemaI(envI(), "Inner");
  inner->addIntColumn("v");
  inner->addSymbolColumn("w");
  auto* middle = new (envI()) KivTupleSchemaI(envI(), "Middle");
  middle->addIntColumn("m");
  middle->addTupleColumn(inner, "in");
  auto* outer = new (envI()) KivTupleSchemaI(envI(), "Outer");
  outer->addTupleColumn(middle, "mid");
  outer->addIntColumn("o");
  auto* set = new (envI()) KivTupleSetI(envI(), outer);
  auto* row = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), 4);
  (*row)[0] = KivTupleCell::makeInt(10);
  (*row)[1] = KivTupleCell::makeInt(20);
  (*row)[2] = KivTupleCell::makeAny(envI()->makeSymbol("deep"));
  (*row)[3] = KivTupleCell::makeInt(30);
  set->commit(row, 1);
  delete row;
  auto* t = new (envI()) KivTupleI(envI(), set, 0);
  // The path goes through mid and in to v, which is cell 1 of the flat row.
  EXPECT_EQ(t->getIntValue(path({0, 1, 0})), 20);
  EXPECT_STREQ(t->getStringValue(path({0, 1, 1})), "deep");
  KivTupleI* mid = t->makeTupleValue(KivInt(0));
  KivTupleI* in = mid->makeTupleValue(name("in"));
  EXPECT_EQ(in->getIntValue(path({0})), 20);
  // Positions count the schema's columns, not cells: o is position 1 although its value sits in
  // cell 3.
  EXPECT_EQ(t->getIntValue(KivInt(1)), 30);
  KivTuple handle(t);
  KivTuple sub = handle.makeTupleValue(KivInt(0));
  EXPECT_EQ(sub.getIntValue(KivInt(0)), 10);
  // makeTupleValue gives a new object each time, which the caller deletes, here before the tuple
  // it was made from.
  delete sub.getImpl();
  delete in;
  delete mid;
  delete t;
}

TEST_F(TupleTest, ClonesAndEvaluationTuples) {
  auto* set = new (envI()) KivTupleSetI(envI(), schema("S", true));
  add(set, 4, 0.5, "q");
  auto* t = new (envI()) KivTupleI(envI(), set, 0);
  KivTupleI* copy = t->makeClone(envI());
  EXPECT_TRUE(copy->isEqual(t));
  EXPECT_EQ(set->getRegisteredTupleCount(), 2);
  // An evaluation tuple reads the same row without registering, so the count stays at 2 while it
  // exists and after it is deleted. Its class name is still KivTupleI.
  auto* eval = new (envI()) KivEvalTupleI(envI(), set, 0);
  EXPECT_FALSE(eval->isCollectionOwned());
  EXPECT_EQ(set->getRegisteredTupleCount(), 2);
  EXPECT_STREQ(eval->getClassName(), "KivTupleI");
  EXPECT_EQ(eval->getIntValue(KivInt(0)), 4);
  delete eval;
  EXPECT_EQ(set->getRegisteredTupleCount(), 2);
  KivTupleCellArrayI* row = t->getCells();
  EXPECT_EQ(row->getSize(), 3);
  EXPECT_EQ((*row)[0].getWord(), 4);
  delete row;
  std::ostringstream shown;
  t->display(shown);
  EXPECT_EQ(shown.str(), "{int:4 num:0.5 any:q }\n");
  delete copy;
  delete t;
}

TEST_F(TupleTest, MapsIndexedByTupleSets) {
  auto* set = new (envI()) KivTupleSetI(envI(), schema("S", true));
  add(set, 1, 1.5, "x");
  add(set, 2, 2.5, "y");
  KivArray indexers(env, 0);
  indexers.add(static_cast<KivDiscreteDataCollectionI*>(set));
  KivMapI* map = KivMapI::makeFromIndexSets(envI(), indexers, KivTagInt);
  // The indexer array is needed only while the map is made, so it can be ended before the map is
  // used.
  indexers.end();
  // Written with the tuple's components as separate keys.
  KivQelObjectArray components(envI(), 0);
  // These components spell out the row at index 1, so 42 lands in the second slot and the map
  // displays [0, 42].
  components.add(KivQelObject(KivInt(2)));
  components.add(KivQelObject(2.5));
  components.add(KivQelObject(envI()->makeSymbol("y")));
  map->setAt(components, KivQelObject(KivInt(42)));
  // Read with a tuple key.
  auto* tuple = new (envI()) KivTupleI(envI(), set, 1);
  KivQelObjectArray key(envI(), 0);
  // The key carries the tuple's address as an integer under KivTagTuple, so the tuple must stay
  // alive as long as the key is used.
  key.add(KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(tuple)));
  EXPECT_EQ(map->getAt(key).getInt(), 42);
  EXPECT_EQ(displayed(*map), "[0, 42]");
  // An absent tuple is out of bounds.
  components.set(0, KivQelObject(KivInt(9)));
  // With a changed to 9 the components match no row, and setAt throws instead of adding an entry.
  EXPECT_THROW(map->setAt(components, KivQelObject(KivInt(1))), KivMapOutOfBoundException);
  // A tuple value displays its row cells.
  std::ostringstream os;
  KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(tuple)).display(os);
  EXPECT_EQ(os.str(), "{int:2 num:2.5 any:y }\n");
  components.end();
  key.end();
  delete tuple;
  delete map;
}

}  // namespace

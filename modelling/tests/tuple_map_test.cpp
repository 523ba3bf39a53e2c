// Maps of tuples: row numbering, reading and writing items by keys and positions, the refusals of
// bad keys and values, copies, and the tuple sub-map expressions built for keys that are
// expressions (valued through a test evaluator).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/index_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/ranges.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_sub_map_expr.h"
#include "lang_test_support.h"
#include "tuple_test_support.h"

namespace {

using lang_test::displayOf;
using lang_test::FakeEvaluator;

// A map of tuples (a int, b float, c symbol) over {1, 2} x {a, b, c}.
class TupleMapTest : public TupleTest {
protected:
  void SetUp() override {
    ev = FakeEvaluator::Install(envI());
    schema = new (envI()) KivTupleSchemaI(envI(), "T");
    schema->addIntColumn("a");
    schema->addNumColumn("b");
    schema->addSymbolColumn("c");
    numbers = new (envI()) KivIntRangeI(envI(), 1, 2);
    symbols = new (envI()) KivAnySetI(envI(), true);
    symbols->setElementKind(KivDataTypeSymbolSet);
    for (const char* text : {"a", "b", "c"}) symbols->add(sym(text));
    KivArray indexSets(env, 0);
    indexSets.add(numbers);
    indexSets.add(symbols);
    map = KivMakeTupleMap(envI(), indexSets, schema);
    indexSets.end();
  }
  void TearDown() override {
    delete map;
    delete numbers;
    TupleTest::TearDown();
  }
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(envI(), 0);
    for (const KivQelObject& v : values) array.add(v);
    held.push_back(array);
    return array;
  }
  KivQelObject s(const char* text) const { return KivQelObject(sym(text)); }
  static KivQelObject I(KivInt v) { return KivQelObject(v); }
  // A tuple (a, b, c) of a tuple set of the same schema.
  KivTupleI* tuple(KivInt a, KivNum b, const char* c) {
    if (!source) source = new (envI()) KivTupleSetI(envI(), schema);
    KivInt row = add(source, {a, b, c}, 0);
    return source->makeTuple(source->rowToPosition(row));
  }
  static KivTupleI* tupleIn(const KivQelObject& value) {
    EXPECT_EQ(value.getTag(), KivTagTuple);
    return static_cast<KivTupleI*>(value.getPointer());
  }
  void TearDownKeys() {
    for (KivQelObjectArray& a : held) a.end();
    held.clear();
  }

  FakeEvaluator* ev = nullptr;
  KivTupleSchemaI* schema = nullptr;
  KivIntRangeI* numbers = nullptr;
  KivAnySetI* symbols = nullptr;
  KivTupleSetI* source = nullptr;
  KivTupleMapI* map = nullptr;
  std::vector<KivQelObjectArray> held;
};

TEST_F(TupleMapTest, RowsAreNumberedRowMajorAndItemsReadBackBoundToTheirRow) {
  EXPECT_EQ(map->getNbDim(), 2);
  EXPECT_EQ(map->getTotalSize(), 6);
  EXPECT_EQ(map->getSize(), 2);
  EXPECT_EQ(map->getIndexer(1), symbols);
  EXPECT_EQ(map->getTuples()->getSize(), 6);
  EXPECT_EQ(map->getTuples()->getSchema(), schema);
  struct Case {
    KivInt number;
    const char* symbol;
    KivInt row;
  };
  for (const Case& c : {Case{1, "a", 0}, Case{1, "b", 1}, Case{1, "c", 2}, Case{2, "a", 3}, Case{2, "c", 5}}) {
    SCOPED_TRACE(std::to_string(c.number) + c.symbol);
    KivIntFixedArray positions = map->getIndexPositions(keys({I(c.number), s(c.symbol)}));
    EXPECT_EQ(map->getRowAt(positions), c.row);
    KivTupleI* item = tupleIn(map->getAt(keys({I(c.number), s(c.symbol)})));
    EXPECT_EQ(item->getCollection(), map->getTuples());
    EXPECT_EQ(item->getRow(), c.row);
    EXPECT_EQ(tupleIn(map->getAt(positions))->getRow(), c.row);
  }
  // A symbol of another environment stands for the symbol of the same text, a plain string too.
  KivEnv other;
  EXPECT_EQ(tupleIn(map->getAt(keys({I(2), KivQelObject(other.getImpl()->makeSymbol("b"))})))->getRow(), 4);
  other.end();
  EXPECT_EQ(map->getIndexPosition(KivQelObject("c"), 1), 2);
  TearDownKeys();
}

TEST_F(TupleMapTest, BadKeysValuesAndMapsAreRefused) {
  KivIntExprI* x = new (envI()) KivIntIndexI(envI(), "x");
  KivQelObject expression{KivIntExprArg(x)};
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* text;
  };
  const Case cases[] = {
      {"number over symbols",
       [&] {
         map->getAt(keys({I(1), KivQelObject(2.5)}));
       },
       "KivTupleMap::get/set Index type mismatch"},
      {"symbol over numbers",
       [&] {
         map->getAt(keys({s("a"), s("a")}));
       },
       "KivTupleMap::get/set Index type mismatch"},
      {"expression written by keys",
       [&] {
         map->setAt(keys({expression, s("a")}), tuple(1, 1.0, "x"));
       },
       "ASSERT FAILED: Map Item is not an integer."},
      {"integer value written",
       [&] {
         map->setAt(keys({I(1), s("a")}), I(3));
       },
       "KivTupleMapI::setAt element types mismatch"},
      {"no row map", [&] { KivTupleMapI(envI(), nullptr, schema); },
       "ASSERT FAILED: Empty Handle in KivMap::getTotalSize"},
      {"no collection", [&] { KivTupleMapI(envI(), map->getRowMap(), static_cast<KivTupleCollectionI*>(nullptr)); },
       "Empty Handle in KivAbstractTupleMapI::KivAbstractTupleMapI"},
      {"copy from a map of integers", [&] { map->copyContent(map->getRowMap()); },
       "bad type for KivTupleMapI::copyContent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_RAISES(c.run(), KivWrongUsage, c.text);
  }
  // A value outside the index set: the map and the key travel with the exception.
  try {
    map->getAt(keys({I(7), s("a")}));
    ADD_FAILURE() << "no exception";
  } catch (const KivMapOutOfBoundException& e) {
    EXPECT_EQ(e.getKey().getInt(), 7);
  }
  EXPECT_THROW(map->getAt(keys({I(1), s("d")})), KivMapOutOfBoundException);
  // Maps of another size or schema are not copied.
  KivArray one(env, 0);
  one.add(numbers);
  KivTupleMapI* smaller = KivMakeTupleMap(envI(), one, schema);
  one.end();
  EXPECT_RAISES(map->copyContent(smaller), KivWrongUsage, "KivTupleMapI::copyContent");
  delete smaller;
  x->end();
  TearDownKeys();
}

TEST_F(TupleMapTest, WritesCopyValuesIntoTheRowAndShowInEveryTupleReadThere) {
  KivQelObjectArray at = keys({I(2), s("b")});
  KivTupleI* first = tupleIn(map->getAt(at));
  KivTupleI* second = tupleIn(map->getAt(at));
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getIntValue(KivInt{0}), 0);
  map->setAt(at, KivQelObject(KivTuple(tuple(7, 2.5, "x"))));
  for (KivTupleI* t : {first, second}) {
    EXPECT_EQ(t->getIntValue(KivInt{0}), 7);
    EXPECT_EQ(t->getNumValue(KivInt{1}), 2.5);
    EXPECT_STREQ(t->getSymbolValue(KivInt{2}).getImpl()->getText(), "x");
  }
  // Through a buffer: written by its values, read back into another buffer with the row as index.
  KivOwned<KivTupleBufferI> buffer(tuple(9, 0.5, "y")->makeTupleBuffer());
  map->setAt(map->getIndexPositions(keys({I(1), s("c")})), buffer.get());
  KivOwned<KivTupleBufferI> readBack(new (envI()) KivTupleBufferI(envI(), map->getTuples(), -1));
  map->getAt(keys({I(1), s("c")}), readBack.get());
  EXPECT_EQ(readBack->getIndex(), 2);
  EXPECT_EQ(readBack->getIntValue(KivInt{0}), 9);
  EXPECT_EQ(buffer->getIndex(), source->getSize() - 1);
  // A clone copies the tuples; copyContent brings a changed map back to the clone's content.
  KivTupleMapI* clone = map->makeClone();
  EXPECT_NE(clone->getTuples(), map->getTuples());
  EXPECT_NE(clone->getRowMap(), map->getRowMap());
  map->setAt(at, tuple(1, 1.0, "z"));
  EXPECT_EQ(first->getIntValue(KivInt{0}), 1);
  map->copyContent(clone);
  EXPECT_EQ(first->getIntValue(KivInt{0}), 7);
  delete clone;
  std::string shown = displayed(map);
  EXPECT_EQ(shown.rfind("KivTupleMapI\n", 0), 0u);
  TearDownKeys();
}

TEST_F(TupleMapTest, ExpressionKeysGiveSubMapExpressionsValuedLevelByLevel) {
  KivInt value = 2;
  auto* x = new (envI()) KivIntIndexI(envI(), "x");
  ev->numberNode(x, [&value] { return static_cast<KivNum>(value); });
  KivQelObject item = map->getAt(keys({KivQelObject(KivIntExprArg(x)), s("b")}));
  ASSERT_TRUE(item.isExtractable());
  ASSERT_TRUE(item.getExtractable()->isType(KivTupleSubMapSubI::GetTypeInfo()));
  auto* sub = static_cast<KivTupleSubMapSubI*>(item.getExtractable());
  auto* root = static_cast<KivTupleSubMapRootI*>(sub->getParent());
  EXPECT_TRUE(root->isType(KivTupleSubMapRootI::GetTypeInfo()));
  EXPECT_EQ(sub->getMap(), map);
  EXPECT_EQ(sub->getSchema(), schema);
  EXPECT_EQ(root->getIndexer(), numbers);
  EXPECT_EQ(sub->getIndexer(), symbols);
  EXPECT_EQ(sub->getRowExpr()->getLevel(), 2);
  EXPECT_EQ(root->getLevelIndex()->getExtractable(), x);
  EXPECT_STREQ(sub->getClassName(), "KivTupleSubMapSubI");
  EXPECT_EQ(displayOf(sub), "KivTupleSubMapRootI(...)[any(?) ]");
  envI()->flags |= 0x20;
  const std::string api = displayOf(sub);
  envI()->flags &= ~0x20;
  EXPECT_EQ(api.rfind("KivTupleSubMapSubI(any(?) , KivTupleSubMapRootI(x, ", 0), 0u);
  EXPECT_EQ(api.substr(api.size() - 4), ") ) ");
  // The row of (x, b): (2, b) is row 4, (1, b) row 1; a value outside the index set is refused.
  EXPECT_EQ(sub->evalRow(ev), 4);
  value = 1;
  EXPECT_EQ(sub->evalRow(ev), 1);
  value = 7;
  EXPECT_THROW(sub->evalRow(ev), KivMapOutOfBoundException);
  // A copy into another environment copies the chain and shares the map.
  lang_test::Env other;
  auto* copy = static_cast<KivTupleSubMapSubI*>(other.impl()->getCopy(sub));
  EXPECT_NE(copy, sub);
  EXPECT_EQ(copy->getMap(), map);
  EXPECT_NE(copy->getParent(), root);
  EXPECT_EQ(copy->getParent()->getRowExpr(), static_cast<KivIntSubMapSubI*>(copy->getRowExpr())->getParent());
  EXPECT_EQ(copy->getSchema(), schema);
  EXPECT_EQ(displayOf(copy), "KivTupleSubMapRootI(...)[any(?) ]");
  // Constant keys only: a tuple, not an expression.
  EXPECT_EQ(map->getAt(keys({I(1), s("a")})).getTag(), KivTagTuple);
  TearDownKeys();
}

// A constant tuple pattern as key of a map over a descending sorted tuple set selects the item at
// the pattern's position in the set's order, the same item as the matching tuple.
TEST_F(TupleMapTest, TuplePatternKeysFollowTheOrderOfASortedIndexSet) {
  auto* keyed = new (envI()) KivTupleSchemaI(envI(), "K");
  keyed->addIntColumn("k");
  keyed->setKeyProperty("k");
  auto* sorted = new (envI()) KivDescSortedTupleSetI(envI(), keyed);
  for (KivInt k : {1, 3, 2}) add(sorted, {k});
  KivArray indexSets(env, 0);
  indexSets.add(sorted);
  KivTupleMapI* byTuple = KivMakeTupleMap(envI(), indexSets, schema);
  indexSets.end();
  KivTuplePattern pattern(env, keys({I(1)}));
  KivInt tupleRow = -1;
  for (KivInt position = 0; position < 3; ++position) {
    KivTupleI* t = sorted->makeTuple(position);
    if (t->getIntValue(KivInt{0}) == 1) tupleRow = tupleIn(byTuple->getAt(keys({KivQelObject(KivTuple(t))})))->getRow();
  }
  EXPECT_EQ(tupleRow, 2);
  EXPECT_EQ(tupleIn(byTuple->getAt(keys({KivQelObject(pattern)})))->getRow(), 2);
  EXPECT_EQ(byTuple->getIndexPosition(KivQelObject(pattern), 0), 2);
  EXPECT_RAISES(byTuple->getIndexPosition(I(1), 0), KivWrongUsage, "KivTupleMap::get/set Index type mismatch");
  pattern.getImpl()->end();
  delete byTuple;
  TearDownKeys();
}

}  // namespace

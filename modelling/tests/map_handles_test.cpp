/*
 * Exercises the typed handles over KivMapI, nested maps whose items are stored as words and read
 * as integers, floats or pointers according to the item tag. Tests build a map from its indexers,
 * go down a level with getAtAbsoluteIndex, and read or store items of a one-dimensional level by
 * position. Several then compare the raw words that an iterator collects across the levels.
 * Ownership runs through the whole: tests end their arrays and delete their maps, while counters
 * and reference counts show what a store does to the item it replaces.
 */
#include "kiv/map_handles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collection_test_support.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

namespace {

class MapHandlesTest : public CollectionTest {
protected:
  // Both bounds belong to the range: range(0, 2) has three elements, and range(1, 0), with its
  // bounds crossed, is empty.
  KivIntRangeI* range(KivInt lb, KivInt ub) { return new (envI()) KivIntRangeI(envI(), lb, ub); }
  // Lists the indexers from the outermost level to the innermost. The caller ends the array, which
  // may happen as soon as the map is built since the map does not need it afterwards.
  KivArray indexers(std::initializer_list<KivDiscreteDataCollectionI*> list) {
    KivArray array(env, 0);
    for (auto* indexer : list) array.add(indexer);
    return array;
  }
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(envI(), 0);
    for (const KivQelObject& v : values) array.add(v);
    return array;
  }
  // Collects the items as raw words whatever their tag. For maps of objects each word is the
  // pointer itself, which callers cast back or compare for identity.
  std::vector<KivInt> walk(KivMapI* map) {
    std::vector<KivInt> words;
    for (KivMapIterator it(envI()->getAllocator(), map); it.ok(); it.next()) words.push_back(*it.getCurrentSlot());
    return words;
  }
};

// Row-major means that the last indexer runs fastest. The values 10 * i + j show both positions,
// so a wrong order is visible in the words.
TEST_F(MapHandlesTest, ItemsAreWalkedInRowMajorOrder) {
  KivArray idx = indexers({range(0, 1), range(0, 2)});
  KivIntMap map = KivMakeIntMap(env, idx);
  idx.end();
  for (KivInt i = 0; i < 2; ++i)
    for (KivInt j = 0; j < 3; ++j) map.getAtAbsoluteIndex(i).eltAtAbsoluteIndex(j) = 10 * i + j;
  EXPECT_EQ(walk(map.getMapImpl()), (std::vector<KivInt>{0, 1, 2, 10, 11, 12}));

  KivIntMap::Iterator* it = map.iterator(envI()->getAllocator());
  // Five steps from the first item lead to the sixth and last one, row 1 and column 2, whose value
  // is 10 * 1 + 2 = 12.
  for (KivInt n = 0; n < 5; ++n) it->next();
  EXPECT_TRUE(it->ok());
  EXPECT_EQ(**it, 12);
  EXPECT_FALSE(it->next());
  // At the end the walk stays at the end.
  for (KivInt n = 0; n < 4; ++n) {
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(it->ok());
  }
  // A new start stands on the first item again.
  EXPECT_EQ(it->start(map.getMapImpl()), 2);
  EXPECT_EQ(**it, 0);
  // The iterator was allocated for the caller, who deletes it; the map is still needed for the
  // item array below.
  delete it;

  KivExtractableArray items = map.makeItemArray();
  ASSERT_EQ(items.getSize(), 6);
  // The array is flat, in walking order: index 4 is 1 * 3 + 1, so row 1 and column 1, which holds
  // 11.
  EXPECT_EQ(items.getImpl()->get<KivInt>(4), 11);
  items.end();
  delete map.getImpl();
}

TEST_F(MapHandlesTest, ThreeLevelsRestartTheDeeperPositions) {
  KivArray idx = indexers({range(0, 1), range(0, 1), range(0, 2)});
  KivNumMap map = KivMakeNumMap(env, idx);
  idx.end();
  EXPECT_EQ(map.getMapImpl()->getItemType(), KivTagNum);
  KivInt n = 0;
  // The body writes through the iterator and counts at once, so n ends as the number of items, 2 *
  // 2 * 3 = 12, and item n holds 0.5 * n.
  for (KivNumMap::Iterator it(envI()->getAllocator(), map.getMapImpl()); it.ok(); it.next()) *it = 0.5 * n++;
  EXPECT_EQ(n, 12);
  // Position (1, 0, 2) comes after one block of six and two more items: 6 + 0 + 2 = 8, hence 0.5 *
  // 8.
  EXPECT_DOUBLE_EQ(map.getAtAbsoluteIndex(1).getAtAbsoluteIndex(0).eltAtAbsoluteIndex(2), 0.5 * 8);
  delete map.getImpl();
}

TEST_F(MapHandlesTest, EmptyIndexersGiveNoItems) {
  KivArray idx = indexers({range(0, 2), range(1, 0)});
  KivIntMap map = KivMakeIntMap(env, idx);
  idx.end();
  // Three outer rows exist, but each is empty. The iterator has to find that out when constructed,
  // since a loop that tests ok() first would otherwise read a slot that is not there.
  KivMapIterator it(envI()->getAllocator(), map.getMapImpl());
  EXPECT_FALSE(it.ok());
  KivExtractableArray items = map.makeItemArray();
  EXPECT_EQ(items.getSize(), 0);
  items.end();
  delete map.getImpl();

  KivIntMap flat = KivMakeIntMap(env, KivIntCollection(range(1, 0)));
  EXPECT_TRUE(walk(flat.getMapImpl()).empty());
  delete flat.getImpl();
}

TEST_F(MapHandlesTest, PositionAndDimensionErrors) {
  // Absolute indexes are positions and not keys: the keys 10 to 14 stand at positions 0 to 4, so 4
  // is the last valid one and 5 is refused.
  KivIntMap flat = KivMakeIntMap(env, KivIntCollection(range(10, 14)));
  flat.eltAtAbsoluteIndex(4) = 7;
  try {
    flat.eltAtAbsoluteIndex(5);
    FAIL();
  } catch (const KivMapOutOfBoundException& e) {
    EXPECT_EQ(e.getKey().getTag(), KivTagInt);
    EXPECT_EQ(e.getKey().getInt(), 5);  // past the indexer: the position itself
  }
  EXPECT_THROW(flat.eltAtAbsoluteIndex(-1), KivMapOutOfBoundException);
  EXPECT_EQ(flat.eltAtAbsoluteIndex(4), 7);
  // The two accessors complement each other: getAtAbsoluteIndex needs a further level below and
  // fails on a flat map, while eltAtAbsoluteIndex needs the last level and fails on the square
  // one.
  EXPECT_THROW_TEXT(flat.getAtAbsoluteIndex(0), KivWrongUsage, "Wrong dimension");

  KivArray idx = indexers({range(0, 1), range(0, 1)});
  KivIntMap square = KivMakeIntMap(env, idx);
  idx.end();
  EXPECT_THROW_TEXT(square.eltAtAbsoluteIndex(0), KivWrongUsage,
                    "KivMap::eltAtAbsoluteIndex the map is not uni-dimensional.");
  EXPECT_THROW(square.getAtAbsoluteIndex(2), KivMapOutOfBoundException);

  KivIntMap none;
  EXPECT_THROW_TEXT(none.eltAtAbsoluteIndex(0), KivWrongUsage,
                    "ASSERT FAILED: Empty Handle in KivMap::eltAtAbsoluteIndex");
  EXPECT_THROW_TEXT(none.getAtAbsoluteIndex(0), KivWrongUsage,
                    "ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
  EXPECT_THROW_TEXT(none.iterator(envI()->getAllocator()), KivWrongUsage, "ASSERT FAILED: KivMap: Using empty handle");
  EXPECT_THROW_TEXT(none.makeItemArray(), KivWrongUsage, "ASSERT FAILED: Empty Handle in KivMap::getEnv");
  delete flat.getImpl();
  delete square.getImpl();
}

// A fixed cumul atom that tells when it is destroyed.
class WatchedAtom : public KivCumulAtomI {
public:
  // The counter belongs to the test and is written by the destructor, so it must outlive the atom.
  WatchedAtom(KivEnvI* env, int* destroyed)
      : KivCumulAtomI(env, KivInt(0), KivInt(10), KivInt(1), false, true), destroyed_(destroyed) {}
  ~WatchedAtom() override { ++*destroyed_; }

private:
  int* destroyed_;
};

TEST_F(MapHandlesTest, MapsOfCumulFunctionsAreFilledAndStoredWithTheReplacedOneEnded) {
  KivArray idx = indexers({range(0, 1), range(0, 2)});
  KivCumulFunctionExprMap map(KivMakeCumulFunctionMap(envI(), idx));
  idx.end();
  map.fillWithEmptyCumulFunctions();
  std::vector<KivInt> words = walk(map.getMapImpl());
  ASSERT_EQ(words.size(), 6U);
  for (KivInt word : words) {
    auto* expression = reinterpret_cast<KivCumulFunctionExprI*>(word);
    ASSERT_NE(expression, nullptr);
    EXPECT_TRUE(expression->isZero());
    EXPECT_EQ(expression->getName(), nullptr);
  }
  // Six different addresses: each cell has an empty function of its own. With a shared one,
  // replacing the item of one cell would destroy that of the others.
  EXPECT_EQ(std::set<KivInt>(words.begin(), words.end()).size(), 6U);

  // A handle on the second row of the same map, not a copy, so what is stored through it is stored
  // in map.
  KivCumulFunctionExprMap row = map.getAtAbsoluteIndex(1);
  int destroyed = 0;
  auto* first = new (envI()) WatchedAtom(envI(), &destroyed);
  auto* second = new (envI()) WatchedAtom(envI(), &destroyed);
  // The empty function replaced here is not a WatchedAtom, so the counter stays at 0.
  row.setAtAbsoluteIndex(2, KivCumulFunctionExpr(first));
  EXPECT_EQ(reinterpret_cast<KivInt>(row.eltAtAbsoluteIndex(2).getImpl()), reinterpret_cast<KivInt>(first));
  // The same expression again: kept.
  row.setAtAbsoluteIndex(2, KivCumulFunctionExpr(first));
  // Storing what the cell already holds must not end it, or the cell would keep a pointer to a
  // destroyed expression.
  EXPECT_EQ(destroyed, 0);
  row.setAtAbsoluteIndex(2, KivCumulFunctionExpr(second));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(walk(row.getMapImpl())[2], reinterpret_cast<KivInt>(second));

  // Refusals leave the stored expression alive.
  EXPECT_THROW_TEXT(row.setAtAbsoluteIndex(0, KivCumulFunctionExpr()), KivWrongUsage,
                    "KivQelObject::KivQelObject KivCumulFunctionExpr: missing impl");
  EXPECT_THROW(row.setAtAbsoluteIndex(3, KivCumulFunctionExpr(second)), KivMapOutOfBoundException);
  EXPECT_THROW_TEXT(map.setAtAbsoluteIndex(0, KivCumulFunctionExpr(second)), KivWrongUsage,
                    "KivMap::eltAtAbsoluteIndex the map is not uni-dimensional.");
  KivIntMap ints = KivMakeIntMap(env, KivIntCollection(range(0, 0)));
  // The handle accepts a map of integers; the mismatch shows up when an item is stored and its
  // type is compared with the map's.
  KivCumulFunctionExprMap wrong(ints.getImpl());
  auto* third = new (envI()) WatchedAtom(envI(), &destroyed);
  EXPECT_THROW_TEXT(wrong.setAtAbsoluteIndex(0, KivCumulFunctionExpr(third)), KivWrongUsage,
                    "KivMapI::setAt types mismatch.");
  // Still 1, for the atom first: none of the refused stores ended the stored expression or the one
  // offered.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(walk(row.getMapImpl())[2], reinterpret_cast<KivInt>(second));

  KivCumulFunctionExprMap none;
  EXPECT_THROW_TEXT(none.fillWithEmptyCumulFunctions(), KivWrongUsage, "ASSERT FAILED: KivMap: Using empty handle");
  EXPECT_THROW_TEXT(none.setAtAbsoluteIndex(0, KivCumulFunctionExpr(third)), KivWrongUsage,
                    "ASSERT FAILED: Empty Handle in KivMap::eltAtAbsoluteIndex");
  delete ints.getImpl();
  delete map.getImpl();
}

TEST_F(MapHandlesTest, TypedBuildersSetTheLeafTags) {
  KivIntCollection indexer(range(0, 1));
  // The table holds plain implementations so that one loop can treat handles of different types
  // alike. Each map is deleted there after its checks.
  const std::pair<KivMapI*, std::int32_t> cases[] = {
      {KivMakeIntVarMap(env, indexer).getMapImpl(), KivTagIntExpr},
      {KivMakeNumVarMap(env, indexer).getMapImpl(), KivTagNumExpr},
      {KivMakeAnyCollectionMap(env, indexer).getMapImpl(), KivTagNone},
      {KivMakeNumMap(env, indexer).getMapImpl(), KivTagNum},
  };
  for (const auto& [map, tag] : cases) {
    EXPECT_EQ(map->getNbDim(), 1);
    EXPECT_EQ(map->getItemType(), tag);
    // New items are zero words under each of these tags, so an item of a variable or collection
    // map is a null pointer until something is stored.
    EXPECT_EQ(walk(map), (std::vector<KivInt>{0, 0}));
    delete map;
  }
}

TEST_F(MapHandlesTest, MapsOfSetsAreFilledWithEmptySetsOfTheDeclaredOrder) {
  KivArray idx = indexers({range(0, 1), range(0, 1)});
  // The kinds 10, 11 and 12 come back as given, while 0 gives sets of kind 12. The indexer array
  // serves each round and is therefore ended after the loop.
  for (std::int32_t sortKind : {10, 11, 12, 0}) {
    KivIntCollectionMap ints(env, idx, KivTagIntCollection);
    ints.fillWithEmptySets(sortKind);
    KivNumCollectionMap nums(env, idx, KivTagNumCollection);
    nums.fillWithEmptySets(sortKind);
    for (KivInt i = 0; i < 2; ++i)
      for (KivInt j = 0; j < 2; ++j) {
        KivIntCollection s = ints.getAtAbsoluteIndex(i).eltAtAbsoluteIndex(j);
        KivNumCollection f = nums.getAtAbsoluteIndex(i).eltAtAbsoluteIndex(j);
        ASSERT_NE(s.getImpl(), nullptr);
        EXPECT_EQ(s.getSize(), 0);
        EXPECT_EQ(getSortKind(s.getImpl()), sortKind == 0 ? 12 : sortKind);
        EXPECT_EQ(getSortKind(f.getImpl()), sortKind == 0 ? 12 : sortKind);
        // The sets are deleted by hand before their maps, because here deleting a map does not
        // delete the collections in it.
        delete s.getImpl();
        delete f.getImpl();
      }
    delete ints.getImpl();
    delete nums.getImpl();
  }
  idx.end();

  KivAnyCollectionMap symbols(env, KivIntCollection(range(0, 2)), KivTagAnyCollection);
  symbols.fillWithEmptySets(11);  // symbol sets are plain whatever the order
  KivAnyCollection first = symbols.eltAtAbsoluteIndex(0);
  // Each position gets a set of its own here too, so the loop below deletes three separate
  // objects.
  EXPECT_NE(first.getImpl(), symbols.eltAtAbsoluteIndex(1).getImpl());
  EXPECT_EQ(getSortKind(first.getImpl()), 10);
  EXPECT_EQ(first.getImpl()->getDataType(), 3);
  for (KivInt i = 0; i < 3; ++i) delete symbols.eltAtAbsoluteIndex(i).getImpl();
  delete symbols.getImpl();

  KivTupleSchema schema(env);
  schema.getImpl()->addIntColumn("a");
  KivAnyCollectionMap tuples(env, KivIntCollection(range(0, 0)), KivTagTupleCollection);
  // The item schema has to be on the map before the fill, which creates tuple sets. The schema
  // itself is deleted last, after the set and the map that use it.
  tuples.getMapImpl()->setItemSchema(schema.getImpl());
  tuples.fillWithEmptySets(12);
  KivAnyCollection t = tuples.eltAtAbsoluteIndex(0);
  EXPECT_TRUE(t.getImpl()->isTupleSet());
  EXPECT_EQ(getSortKind(t.getImpl()), 12);
  delete t.getImpl();
  delete tuples.getImpl();
  delete schema.getImpl();
}

TEST_F(MapHandlesTest, CollectionItemsAreReadAndStoredWithTheirReferences) {
  auto* callback = new (envI()) RefCountingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  KivIntCollectionMap map(env, KivIntCollection(range(0, 1)), KivTagIntCollection);
  auto* s1 = new (envI()) KivIntSetI(envI(), false);
  callback->addReference(s1);  // the creator's reference
  KivQelObjectArray at0 = keys({KivQelObject(KivInt(0))});
  map.setAt(at0, KivIntCollection(s1));
  // One reference is the creator's, added above by hand, and the other was taken by the map when
  // it stored the set.
  EXPECT_EQ(callback->count(s1), 2);
  // Storing the same set again keeps it alive.
  map.setAtAbsoluteIndex(0, KivIntCollection(s1));
  EXPECT_EQ(callback->count(s1), 2);
  EXPECT_EQ(map.getAt(at0).getImpl(), s1);
  auto* s2 = new (envI()) KivIntSetI(envI(), false);
  map.setAtAbsoluteIndex(0, KivIntCollection(s2));
  // The map gave back its reference on s1, which lives on through the creator's. Nobody added one
  // for s2, so its count of 1 is the map's alone.
  EXPECT_EQ(callback->count(s1), 1);
  EXPECT_EQ(callback->count(s2), 1);

  // Expression keys are refused, even where a sub-map expression could be built.
  auto* x = new (envI()) CollTestIntExpr(envI());
  KivQelObjectArray atX =
      keys({KivQelObject(KivTagIntExpr, reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(x)))});
  EXPECT_THROW_TEXT(map.getAt(atX), KivWrongUsage,
                    "ASSERT FAILED: KivMap::getAt does not accept non constant indices.");
  // An item of another kind.
  KivAnyCollectionMap asAny(map.getImpl());
  // A second handle on the same map may claim another item type; the kind is checked when the item
  // is read.
  EXPECT_THROW_TEXT(asAny.getAt(at0), KivWrongUsage, "ASSERT FAILED: Map Item is not a collection of any.");
  KivNumCollectionMap asNum(map.getImpl());
  EXPECT_THROW_TEXT(asNum.getAt(at0), KivWrongUsage, "ASSERT FAILED: Map Item is not a collection of num.");
  at0.end();
  atX.end();
  delete map.getImpl();
  EXPECT_EQ(callback->count(s2), 0);
  callback->removeReference(s1);
  // Deleting the map released the last reference on s2, and the line above released the last one
  // on s1, hence two deletions.
  EXPECT_EQ(callback->deleted, 2);
  delete callback;
}

TEST_F(MapHandlesTest, WithoutCallbackTheReplacedCollectionIsDeleted) {
  KivIntCollectionMap map(env, KivIntCollection(range(0, 0)), KivTagIntCollection);
  auto* s1 = new (envI()) KivIntSetI(envI(), false);
  auto* s2 = new (envI()) KivIntSetI(envI(), false);
  map.setAtAbsoluteIndex(0, KivIntCollection(s1));
  map.setAtAbsoluteIndex(0, KivIntCollection(s1));  // the same set stays
  EXPECT_EQ(map.eltAtAbsoluteIndex(0).getImpl(), s1);
  map.setAtAbsoluteIndex(0, KivIntCollection(s2));  // s1 goes (the sanitizers see a double delete)
  EXPECT_EQ(map.eltAtAbsoluteIndex(0).getImpl(), s2);
  // A refused store deletes nothing.
  EXPECT_THROW(map.setAtAbsoluteIndex(3, KivIntCollection(s2)), KivMapOutOfBoundException);
  // With no callback the map's destructor leaves the stored set alone, so the test deletes it. The
  // set that was replaced, s1, is already gone and must not be deleted again.
  delete s2;
  delete map.getImpl();
}

TEST_F(MapHandlesTest, KeysAreConstantUnlessOneIsAnExpression) {
  auto* x = new (envI()) CollTestIntExpr(envI());
  KivQelObjectArray none(envI(), 0);
  KivQelObjectArray constant = keys({KivQelObject(KivInt(1)), KivQelObject(2.5)});
  KivQelObjectArray mixed =
      keys({KivQelObject(KivInt(1)),
            KivQelObject(KivTagIntExpr, reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(x)))});
  // No keys at all count as constant. Integers and floats do as well, and a single expression,
  // here in second place, is enough to change the answer.
  EXPECT_TRUE(KivMapKeysAreConstant(none));
  EXPECT_TRUE(KivMapKeysAreConstant(constant));
  EXPECT_FALSE(KivMapKeysAreConstant(mixed));
  none.end();
  constant.end();
  mixed.end();
}

}  // namespace

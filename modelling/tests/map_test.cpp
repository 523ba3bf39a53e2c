/*
 * Builds maps over ranges, sets and tuple sets and checks how items are stored, found, shown,
 * copied, counted and freed. A map is a chain of levels: each has an indexer that turns a key into
 * a position, and an array that holds sub-maps or, at the last level, the items. The tests reach
 * it by keys through set and get, or by positions through setAt and getAtAbsoluteIndex. Tests of
 * reference counts register a counting callback before they build a map and delete it after the
 * maps are gone.
 */
#include "kiv/map.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>

#include "collection_test_support.h"
#include "kiv/collection_handles.h"
#include "kiv/end_collection_callback.h"
#include "kiv/index_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "stack_thread_test_support.h"

namespace {

class MapTest : public CollectionTest {
protected:
  KivIntRangeI* range(KivInt lb, KivInt ub) { return new (envI()) KivIntRangeI(envI(), lb, ub); }
  // The indexers go from the outermost dimension to the innermost. The array that carries them is
  // ended as soon as the map is built; the map itself is for the caller to delete.
  KivMapI* make(std::initializer_list<KivDiscreteDataCollectionI*> indexers, std::int32_t tag) {
    KivArray array(env, 0);
    for (auto* indexer : indexers) array.add(indexer);
    KivMapI* map = KivMapI::makeFromIndexSets(envI(), array, tag);
    array.end();
    return map;
  }
  // The returned array must be ended by the caller; set, get and pattern do so once the keys have
  // been used.
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(envI(), 0);
    for (const KivQelObject& v : values) array.add(v);
    return array;
  }
  static KivQelObject I(KivInt v) { return KivQelObject(v); }
  static std::string shown(const KivAbstractMapI* map) { return displayed(*map); }
  // The key array needs an explicit end, also when the store is refused. The exception is passed
  // on so that a test can still check it.
  void set(KivMapI* map, std::initializer_list<KivQelObject> k, const KivQelObject& v) {
    KivQelObjectArray array = keys(k);
    try {
      map->setAt(array, v);
    } catch (...) {
      array.end();
      throw;
    }
    array.end();
  }
  // The value is copied out before the key array is ended, so it can be used after the call.
  KivQelObject get(KivMapI* map, std::initializer_list<KivQelObject> k) {
    KivQelObjectArray array = keys(k);
    KivQelObject value;
    try {
      value = map->getAt(array);
    } catch (...) {
      array.end();
      throw;
    }
    array.end();
    return value;
  }
};

TEST_F(MapTest, TwoByTwoIntegerMapReadsWritesAndDisplays) {
  KivMapI* map = make({range(1, 2), range(1, 2)}, KivTagInt);
  KivInt v = 1;
  // Values are stored with the second key running fastest, so the nested display lists them in the
  // order 1, 2, 3, 4 and would show a swap of the dimensions.
  for (KivInt i = 1; i <= 2; ++i)
    for (KivInt j = 1; j <= 2; ++j) set(map, {I(i), I(j)}, I(v++));
  EXPECT_EQ(shown(map), "[[1, 2], [3, 4]]");
  EXPECT_EQ(get(map, {I(2), I(1)}).getInt(), 3);
  EXPECT_EQ(map->getNbDim(), 2);
  EXPECT_EQ(map->getTotalSize(), 4);
  // getSize counts the keys of this level alone, here 2, while getTotalSize counts the items below
  // it, 2 * 2 = 4.
  EXPECT_EQ(map->getSize(), 2);
  EXPECT_EQ(map->getItemType(), KivTagInt);
  // The top level holds sub-maps and says so by its level tag; getItemType looks down to the
  // leaves.
  EXPECT_EQ(map->getLevelTag(), KivTagMap);
  // Positions start at 0 whatever the keys are: {1, 0} is the cell of keys (2, 1), which holds 3.
  KivIntFixedArray positions(envI(), {1, 0});
  EXPECT_EQ(map->getAt(positions).getInt(), 3);
  map->setAt(positions, I(30));
  EXPECT_EQ(get(map, {I(2), I(1)}).getInt(), 30);
  positions.end();
  EXPECT_STREQ(map->getClassName(), "KivMapI");
  EXPECT_TRUE(map->isType(KivAbstractMapI::GetTypeInfo()));
  EXPECT_TRUE(map->isDataObject());
  delete map;
}

TEST_F(MapTest, DisplayBreaksLinesAboveFifteenItems) {
  // A range whose upper bound is below its lower bound has no key, which makes a valid map of size
  // 0.
  KivMapI* empty = make({range(1, 0)}, KivTagInt);
  EXPECT_EQ(empty->getSize(), 0);
  EXPECT_EQ(empty->getTotalSize(), 0);
  EXPECT_EQ(shown(empty), "[]");

  KivMapI* fifteen = make({range(1, 15)}, KivTagInt);
  EXPECT_EQ(shown(fifteen), "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
  KivMapI* sixteen = make({range(1, 16)}, KivTagInt);
  std::string expected = "[";
  // Above the limit the separator is a comma and a line break without a space, and a line break
  // also follows the closing bracket. At fifteen items the display is still one line.
  for (int i = 0; i < 16; ++i) expected += i < 15 ? "0,\n" : "0]\n";
  EXPECT_EQ(shown(sixteen), expected);

  KivMapI* floats = make({range(1, 2)}, KivTagNum);
  set(floats, {I(1)}, KivQelObject(2.5));
  EXPECT_EQ(shown(floats), "[2.5, 0]");
  KivMapI* sets = make({range(1, 2)}, KivTagIntCollection);
  // An unset collection item shows as an underscore, unlike the 0 of numbers.
  EXPECT_EQ(shown(sets), "[_, _]");
  delete empty;
  delete fifteen;
  delete sixteen;
  delete floats;
  delete sets;
}

TEST_F(MapTest, StoredValuesFollowTheItemTag) {
  KivMapI* floats = make({range(0, 1)}, KivTagNum);
  set(floats, {I(0)}, I(3));
  KivQelObject stored = get(floats, {I(0)});
  EXPECT_EQ(stored.getTag(), KivTagNum);
  // An integer is accepted by a float map and stored as a float, so it reads back with the float
  // tag as 3.0.
  EXPECT_EQ(stored.getNum(), 3.0);

  KivMapI* ints = make({range(0, 1)}, KivTagInt);
  // The conversion goes one way only: a float is not cut to fit an integer map.
  EXPECT_THROW_TEXT(set(ints, {I(0)}, KivQelObject(1.5)), KivWrongUsage, "KivMapI::setAt types mismatch.");

  KivMapI* intExprs = make({range(0, 1)}, KivTagIntExpr);
  // A plain integer is not wrapped into a constant expression; the caller must pass an expression.
  EXPECT_THROW_TEXT(set(intExprs, {I(0)}, I(1)), KivWrongUsage, "KivMapI::setAt types mismatch.");

  KivMapI* objects = make({range(0, 1)}, KivTagObject);
  auto* expr = new (envI()) CollTestIntExpr(envI());
  set(objects, {I(1)}, KivQelObject(KivTagIntExpr, reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(expr))));
  // Both sides are cast to the same base, so the comparison is between equal views of one object.
  EXPECT_EQ(get(objects, {I(1)}).getPointer(), static_cast<KivExtractableI*>(expr));
  // The object tag takes an expression but not a number, so it is no catch-all for items.
  EXPECT_THROW_TEXT(set(objects, {I(0)}, I(1)), KivWrongUsage, "KivMapI::setAt types mismatch.");

  KivMapI* symbols = make({range(0, 0)}, KivTagSymbol);
  set(symbols, {I(0)}, KivQelObject(envI()->makeSymbol("red")));
  EXPECT_EQ(shown(symbols), "[red]");
  delete floats;
  delete ints;
  delete intExprs;
  delete objects;
  delete symbols;
}

// A large complete map (its item arrays taken as one batch from the pools): every item starts
// zero, every cell keeps what is stored at its own position, the rows' item blocks follow one
// another in the order the rows were made when they are pool cells, and deleting the map gives back
// all it took. Float items stored as floats and as integers keep their values.
TEST_F(MapTest, LargeCompleteMapsKeepEveryCellAndGiveTheirMemoryBack) {
  // The cases are many short rows, a few rows too long for the pools, and a map with no rows at
  // all, where the loops do nothing and only the memory check counts.
  struct Case {
    KivInt rows, columns;
    bool pooledBlocks;  // blocks of at most the pools' limit
  };
  for (const Case& k : {Case{300, 1000, true}, Case{5, 70000, false}, Case{0, 10, true}}) {
    SCOPED_TRACE(k.rows);
    KivIntRangeI* rowRange = range(1, k.rows);
    KivIntRangeI* columnRange = range(0, k.columns - 1);
    // The reading is taken after the ranges are made, so they are not part of what deleting the
    // map must give back.
    const KivInt before = envI()->getMemoryUsage();
    KivMapI* map = make({rowRange, columnRange}, KivTagNum);
    KivInt wrong = 0;
    const char* previous = nullptr;
    bool ordered = true;
    for (KivInt r = 0; r < k.rows; ++r) {
      auto* row = static_cast<KivMapI*>(map->getAtAbsoluteIndex(r).getPointer());
      // The address of the row's first item block stands for the place of the whole row in memory.
      const auto* first = static_cast<const char*>(row->getItems()->getBlock(0));
      ordered = ordered && (previous == nullptr || first > previous);
      previous = first;
      for (KivInt c = 0; c < k.columns; ++c) {
        // The item is checked before it is overwritten. Failures are counted and tested once at
        // the end, which avoids an assertion for each of up to 350,000 cells.
        wrong += row->getAtAbsoluteIndex(c).getNum() != 0.0 ? 1 : 0;
        // Even columns get a float and odd ones an integer. With 1000 columns, row 2 gets 2.5 at
        // column 2 and 2003 at column 3.
        if (c % 2 == 0)
          row->setAt(c, KivQelObject(static_cast<KivNum>(r) + 0.25 * static_cast<KivNum>(c)));
        else
          row->setAt(c, KivQelObject(r * k.columns + c));
      }
    }
    // Reading back is a second pass over the full map, so a store that spilled into another cell
    // would be seen here.
    for (KivInt r = 0; r < k.rows; ++r)
      for (KivInt c = 0; c < k.columns; ++c) {
        const KivNum expected = c % 2 == 0 ? static_cast<KivNum>(r) + 0.25 * static_cast<KivNum>(c)
                                           : static_cast<KivNum>(r * k.columns + c);
        // The rows are keyed from 1 and the columns from 0, hence r + 1 beside c.
        const KivQelObject item = get(map, {I(r + 1), I(c)});
        wrong += item.getTag() != KivTagNum || item.getNum() != expected ? 1 : 0;
      }
    EXPECT_EQ(0, wrong);
    // The order of the blocks is promised only when they come from the pools, so it is not tested
    // with pooling off or for the long rows.
    if (envI()->isPooling() && k.pooledBlocks) {
      EXPECT_TRUE(ordered);
    }
    delete map;
    EXPECT_EQ(before, envI()->getMemoryUsage());
  }
}

// Complete maps of thousands of dimensions, made, filled, read, walked and deleted on a thread of
// 256 KiB of stack: the number of cells is the product of the sizes, each cell keeps what was stored
// at its positions, the walk of the leaves sees every cell once, and the memory goes back.
TEST_F(MapTest, MapsOfThousandsOfDimensionsOnASmallStack) {
  struct Case {
    const char* name;
    KivInt first, last;  // sizes of the first and last dimensions; the others have one key
    KivInt zeroAt;       // a dimension of no key (-1: none)
  };
  constexpr KivInt Dimensions = 3000;
  for (const Case& k : {Case{"OneCell", 1, 1, -1}, Case{"TwoByThree", 2, 3, -1}, Case{"Empty", 2, 3, 1}}) {
    SCOPED_TRACE(k.name);
    KivArray indexers(env, 0);
    // A single range object serves as the indexer of nearly all the dimensions, so one indexer may
    // appear many times in a map.
    KivIntRangeI* one = range(1, 1);
    for (KivInt d = 0; d < Dimensions; ++d) {
      if (d == k.zeroAt) {
        indexers.add(range(1, 0));
      } else if (d == 0 || d == Dimensions - 1) {
        indexers.add(range(0, (d == 0 ? k.first : k.last) - 1));
      } else {
        indexers.add(one);
      }
    }
    // The dimensions in the middle have one key each, so the product is first * last, for example
    // 2 * 3 = 6. A single dimension with no key makes it 0.
    const KivInt cells = k.zeroAt >= 0 ? 0 : k.first * k.last;
    // The results are carried out of the function run on the small stack and checked after it has
    // returned.
    KivInt before = 0;
    KivInt after = -1;
    KivInt total = -1;
    KivInt visited = 0;
    KivInt wrong = 0;
    std::int32_t tag = 0;
    // 256 KiB over 3000 levels is about 87 bytes for each level. Making, reading, walking or
    // deleting the map with one nested call per level would hardly fit, so these operations must
    // not recurse by dimension.
    KivRunOnStack(std::size_t{256} << 10, [&] {
      before = envI()->getMemoryUsage();
      KivMapI* map = KivMapI::makeFromIndexSets(envI(), indexers, KivTagInt);
      total = map->getTotalSize();
      tag = map->getItemType();
      KivIntFixedArray positions(envI(), Dimensions);
      KivQelObjectArray keys(envI(), Dimensions);
      for (KivInt d = 0; d < Dimensions; ++d) {
        positions[d] = 0;
        // Key 1 is at position 0 of the shared range 1..1, so only the first and last entries need
        // to change in the loops below.
        keys.set(d, I(1));
      }
      // The test of cells keeps the map with the empty dimension from being written or read at
      // all.
      for (KivInt i = 0; cells > 0 && i < k.first; ++i)
        for (KivInt j = 0; j < k.last; ++j) {
          positions[0] = i;
          positions[Dimensions - 1] = j;
          map->setAt(positions, KivQelObject(10 * i + j));
        }
      for (KivInt i = 0; cells > 0 && i < k.first; ++i)
        for (KivInt j = 0; j < k.last; ++j) {
          // The first and last ranges start at 0, so there the key equals the position used for
          // the store.
          keys.set(0, I(i));
          keys.set(Dimensions - 1, I(j));
          wrong += map->getAt(keys).getInt() != 10 * i + j ? 1 : 0;
        }
      struct Count : KivMapLeafVisitor {
        KivInt items = 0;
        // One call receives a whole leaf array, so the items are summed by array size and not by
        // number of calls.
        void visitItems(void*, KivArrayI* leaf) override { items += leaf->getSize(); }
        bool isDone() const override { return false; }
      } count;
      KivMapI::visitLeafItems(map, &count, nullptr);
      visited = count.items;
      positions.end();
      keys.end();
      delete map;
      after = envI()->getMemoryUsage();
    });
    indexers.end();
    EXPECT_EQ(cells, total);
    // Read down the first sub-maps: a level of no key keeps the tag of the levels above the leaves.
    EXPECT_EQ(cells > 0 ? KivTagInt : KivTagMap, tag);
    EXPECT_EQ(cells, visited);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(before, after);
  }
}

TEST_F(MapTest, DimensionAndSubMapErrors) {
  KivMapI* map = make({range(0, 1), range(0, 1), range(0, 1)}, KivTagInt);
  // Two keys stop at a level that still holds sub-maps, so there is no item to return.
  EXPECT_THROW_TEXT(get(map, {I(0), I(0)}), KivWrongUsage, "KivMapI::getAt/setAT number of dimensions mismatch");
  // The fourth key would have to go below the integer found at the third level, and this gets a
  // text of its own.
  EXPECT_THROW_TEXT(set(map, {I(0), I(0), I(0), I(0)}, I(1)), KivWrongUsage, "Map Item is not a submap.");
  // Too few keys reach a level that holds sub-maps: nothing is stored over them.
  EXPECT_THROW_TEXT(set(map, {I(0), I(0)}, KivQelObject(static_cast<KivAbstractMapI*>(map))), KivWrongUsage,
                    "KivMapI::setAt types mismatch.");
  KivIntFixedArray none;
  // With no positions at all, the lookup ends in the bounds check of the position array, which
  // reports a negative index.
  EXPECT_THROW_TEXT(map->getAt(none), KivWrongUsage, "ASSERT FAILED: Index out of bounds operation: negative index");
  // Three dimensions have the indexers 0, 1 and 2, so 3 is the first bad one.
  EXPECT_THROW_TEXT(map->getIndexer(3), KivWrongUsage, "Cannot get the #i indexer in KivMapI::getIndexer(KivInt i)");
  // Both maps have two keys at the top, so the first level alone does not show the mismatch; it
  // lies below, with 8 items against 2.
  EXPECT_THROW_TEXT(map->makeCopy(envI())->copyContent(make({range(0, 1)}, KivTagInt)), KivWrongUsage,
                    "size mismatch for QEL maps");
  delete map;
}

TEST_F(MapTest, ItemTypeReachesEveryLeaf) {
  KivMapI* map = make({range(0, 1), range(0, 2), range(0, 1)}, KivTagMap);
  // A map made with the map tag has no item type yet and answers 0 until setItemType gives one.
  EXPECT_EQ(map->getItemType(), 0);
  // The type is handed down the levels: those that hold sub-maps keep the map tag and just the
  // leaves take the new one. Stores depend on this, since they check the value against the tag.
  map->setItemType(KivTagInt);
  EXPECT_EQ(map->getLevelTag(), KivTagMap);
  KivMapI* middle = static_cast<KivMapI*>(map->getAtAbsoluteIndex(1).getPointer());
  EXPECT_EQ(middle->getLevelTag(), KivTagMap);
  EXPECT_EQ(middle->getItemType(), KivTagInt);
  KivMapI* leaf = static_cast<KivMapI*>(middle->getAtAbsoluteIndex(2).getPointer());
  EXPECT_EQ(leaf->getLevelTag(), KivTagInt);
  // The total is 2 * 3 * 2 = 12.
  EXPECT_EQ(map->getTotalSize(), 12);
  EXPECT_EQ(map->getIndexer(1)->getSize(), 3);
  delete map;
}

TEST_F(MapTest, DefinedItemsOfExpressionMaps) {
  KivMapI* exprs = make({range(1, 10)}, KivTagIntExpr);
  for (KivInt i = 1; i <= 3; ++i) {
    auto* e = new (envI()) CollTestIntExpr(envI());
    set(exprs, {I(i)}, KivQelObject(KivTagIntExpr, reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(e))));
  }
  // In an expression map only the items that were set count as defined.
  EXPECT_EQ(exprs->getNbDefinedItems(), 3);
  KivMapI* ints = make({range(1, 10)}, KivTagInt);
  // An integer map counts all its items although nothing was stored, because 0 is a value like any
  // other.
  EXPECT_EQ(ints->getNbDefinedItems(), 10);
  delete exprs;
  delete ints;
}

TEST_F(MapTest, OutOfBoundKeyNamesTheLevelWhereTheLookupFailed) {
  auto* first = range(1, 2);
  auto* second = new (envI()) KivIntSetI(envI(), false);
  second->add(10);
  second->add(20);
  KivMapI* map = make({first, second, range(5, 6)}, KivTagInt);
  try {
    get(map, {I(1), I(15), I(5)});
    ADD_FAILURE() << "no exception";
  } catch (const KivMapOutOfBoundException& e) {
    // The lookup passes key 1 and fails at the second level, so the exception carries that
    // sub-map, its indexer and the key 15. It does not carry the map on which get was called.
    EXPECT_NE(e.getMap(), map);
    EXPECT_EQ(e.getMap()->getFirstIndexer(), second);
    EXPECT_EQ(e.getKey().getInt(), 15);
    EXPECT_STREQ(e.getMessage(),
                 "KivMapOutOfBoundException: Out of bounds when accessing element in the map indexed with\n"
                 "{ 10, 20 } with the following mapIndex: 15\n");
    std::ostringstream printed;
    e.print(printed);
    // print differs from getMessage: it puts in a line about the missing context and leaves out
    // the final line break.
    EXPECT_EQ(
        printed.str(),
        "KivMapOutOfBoundException: invalid exception because context is not set\n"
        "Out of bounds when accessing element in the map indexed with\n{ 10, 20 } with the following mapIndex: 15");
  }
  // With a context, the key comes first and the indexer last.
  auto* context = new (envI()) CollTestIntExpr(envI());
  context->setName("ctx");
  // The exception is built directly here, without a failed lookup, just to see how a context
  // changes the text.
  KivMapOutOfBoundException withContext(map, I(7), context);
  std::string message = withContext.getMessage();
  EXPECT_EQ(message.find("In "), 0u);
  EXPECT_NE(message.find("\n7 is out of bounds when accessing element in the map indexed with\n[1 ,2]\n"),
            std::string::npos);
  // A float key in an integer set and a symbol key with another tag are refused the same way.
  EXPECT_THROW(get(map, {KivQelObject(KivTagSymbol | KivTagInt, 0), I(10), I(5)}), KivMapOutOfBoundException);
  delete map;
}

TEST_F(MapTest, SymbolKeysFromAnotherEnvironmentFindTheirText) {
  auto* colours = new (envI()) KivAnySetI(envI(), true);
  colours->setElementKind(KivDataTypeSymbolSet);
  colours->add(envI()->makeSymbol("red"));
  colours->add(envI()->makeSymbol("blue"));
  KivMapI* map = make({colours}, KivTagInt);
  KivEnv other;
  set(map, {KivQelObject(other.getImpl()->makeSymbol("blue"))}, I(4));
  // Symbols of two environments are different objects, so the key blue from the other one can
  // match only by its text. The item stored through it is read here with the map's own symbol.
  EXPECT_EQ(get(map, {KivQelObject(envI()->makeSymbol("blue"))}).getInt(), 4);
  // A foreign symbol whose text is not in the set is an ordinary missing key.
  EXPECT_THROW(get(map, {KivQelObject(other.getImpl()->makeSymbol("green"))}), KivMapOutOfBoundException);
  delete map;
  other.end();
}

TEST_F(MapTest, LargeOrderedSetIndexersAreHashed) {
  auto* set = new (envI()) KivIntSetI(envI(), false);
  for (KivInt v = 0; v < 40; ++v) set->add(3 * v);
  // The set has no hash of its own accord; building a map over it adds one to the set itself,
  // which is a lasting change to an object the caller still holds.
  EXPECT_EQ(set->getIndexHashIfAny(), nullptr);
  KivMapI* map = make({set}, KivTagInt);
  EXPECT_NE(set->getIndexHashIfAny(), nullptr);
  // The values are 0, 3, 6 and so on, so 30 is at position 10.
  EXPECT_EQ(map->getPosition(I(30)), 10);
  delete map;
}

TEST_F(MapTest, CopiesAndCopyContent) {
  KivMapI* map = make({range(0, 1), range(0, 2)}, KivTagInt);
  map->setName("m");
  for (KivInt i = 0; i < 2; ++i)
    for (KivInt j = 0; j < 3; ++j) set(map, {I(i), I(j)}, I(10 * i + j));
  KivEnv other;
  KivMapI* copy = map->makeQelClone(other.getImpl());
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  EXPECT_STREQ(copy->getName(), "m");
  // The clone has its own indexers too, so it does not lean on the sets of the source's
  // environment.
  EXPECT_NE(copy->getFirstIndexer(), map->getFirstIndexer());
  EXPECT_EQ(shown(copy), shown(map));
  set(map, {I(1), I(2)}, I(99));
  // The source was changed to 99 after the clone was made; the clone still has 10 * 1 + 2 = 12.
  EXPECT_EQ(get(copy, {I(1), I(2)}).getInt(), 12);

  // The shape matches the source, 2 by 3, but the keys differ: copyContent compares sizes and not
  // keys.
  KivMapI* target = make({range(5, 6), range(7, 9)}, KivTagInt);
  target->setName("t");
  target->copyContent(map);
  EXPECT_STREQ(target->getName(), "t");
  // The top level keeps its indexer; the copied sub-maps come with copies of the source's.
  EXPECT_EQ(get(target, {I(6), I(2)}).getInt(), 99);
  // Positions {1, 2} name the same cell as keys (6, 2), whatever indexers the levels have after
  // the copy.
  KivIntFixedArray last(envI(), {1, 2});
  EXPECT_EQ(target->getAt(last).getInt(), 99);
  last.end();
  EXPECT_THROW_TEXT(target->copyContent(nullptr), KivWrongUsage, "bad type for KivMapI::copyContent");
  KivMapI* small = make({range(0, 1)}, KivTagInt);
  EXPECT_THROW_TEXT(target->copyContent(small), KivWrongUsage, "size mismatch for QEL maps");
  // The refused copies left the target as it was, so the sizes are checked before an item is
  // replaced.
  EXPECT_EQ(get(target, {I(6), I(2)}).getInt(), 99);
  delete copy;
  delete map;
  delete target;
  delete small;
  other.end();
}

TEST_F(MapTest, AttachmentsEndWithTheMap) {
  KivMapI* map = make({range(0, 1)}, KivTagInt);
  auto* a = new (envI()) KivIntSetI(envI(), false);
  auto* b = new (envI()) KivIntSetI(envI(), false);
  map->attach(a);
  map->attach(b);
  // Detaching hands the set back: the test deletes a itself, while b is left to end with the
  // contents of the map.
  map->detach(a);
  EXPECT_EQ(map->getAttachmentCount(), 1);
  delete a;
  // The map object remains after its contents have ended and still needs its delete.
  map->endContents();
  EXPECT_EQ(map->getAttachmentCount(), 0);
  delete map;
}

TEST_F(MapTest, ReferencesOfCollectionItemsStayBalancedAcrossCopies) {
  auto* callback = new (envI()) RefCountingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  // Registering the same callback again does no harm; a different one is refused while the first
  // is in place.
  KivEndCollectionCallbackI::Register(callback);
  auto* intruder = new (envI()) RefCountingCallback(envI());
  EXPECT_THROW_TEXT(KivEndCollectionCallbackI::Register(intruder), KivWrongUsage,
                    "KivEndCollectionCallbackI::Register : callback is already set");
  delete intruder;

  KivMapI* map = make({range(0, 1)}, KivTagIntCollection);
  auto* s1 = new (envI()) KivIntSetI(envI(), false);
  auto* s2 = new (envI()) KivIntSetI(envI(), false);
  callback->addReference(s1);  // the creator's own reference
  set(map, {I(0)}, KivQelObject(KivIntCollection(s1)));
  // One reference is the creator's and one is the map's.
  EXPECT_EQ(callback->count(s1), 2);
  set(map, {I(0)}, KivQelObject(KivIntCollection(s1)));
  // Storing the same set over itself adds a reference and drops one, so the count stays at 2.
  // Dropping first would be a danger for a set that only the map holds.
  EXPECT_EQ(callback->count(s1), 2);

  KivMapI* copy = map->makeClone();
  // The clone shares the set s1 and counts it, giving 3; the items of a clone are not copied in
  // depth.
  EXPECT_EQ(callback->count(s1), 3);
  // A refused store leaves the counts as they were.
  EXPECT_THROW(set(map, {I(5)}, KivQelObject(KivIntCollection(s2))), KivMapOutOfBoundException);
  // A float collection does not fit a map of integer collections, even when its handle is empty.
  EXPECT_THROW(set(map, {I(1)}, KivQelObject(KivNumCollection(nullptr))), KivWrongUsage);
  EXPECT_EQ(callback->count(s2), 0);
  EXPECT_EQ(callback->count(s1), 3);

  delete map;
  // Deleting a map gives back the one reference it took for the item.
  EXPECT_EQ(callback->count(s1), 2);
  delete copy;
  EXPECT_EQ(callback->count(s1), 1);
  EXPECT_EQ(callback->deleted, 1);  // the copy's indexer clone
  callback->removeReference(s1);
  // The last reference was the creator's, so removing it deletes s1. That makes two deletions in
  // all.
  EXPECT_EQ(callback->deleted, 2);
  EXPECT_EQ(callback->deletedWithoutCounter, 0);
  // s2 was refused before it was counted, so no one else will delete it and the test must.
  delete s2;

  // Over an old integer item a collection is refused before anything is counted.
  KivMapI* ints = make({range(0, 0)}, KivTagInt);
  auto* s3 = new (envI()) KivIntSetI(envI(), false);
  EXPECT_THROW_TEXT(set(ints, {I(0)}, KivQelObject(KivIntCollection(s3))), KivWrongUsage,
                    "ASSERT FAILED: Map Item can not be used as an KivAny");
  // A count left behind here would make the callback responsible for s3, which the test deletes
  // itself below.
  EXPECT_EQ(callback->count(s3), 0);
  delete ints;
  delete s3;
  delete callback;
  // Deleting the callback takes it out of the environment, so the next test can register its own.
  EXPECT_EQ(envI()->getEndCollectionCallback(), nullptr);
}

TEST_F(MapTest, CopyContentAndItemSchemasKeepCountsBalanced) {
  auto* callback = new (envI()) RefCountingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  auto* s1 = new (envI()) KivIntSetI(envI(), false);
  auto* s2 = new (envI()) KivIntSetI(envI(), false);
  callback->addReference(s1);
  callback->addReference(s2);
  KivMapI* source = make({range(0, 0)}, KivTagIntCollection);
  KivMapI* target = make({range(0, 0)}, KivTagIntCollection);
  set(source, {I(0)}, KivQelObject(KivIntCollection(s1)));
  set(target, {I(0)}, KivQelObject(KivIntCollection(s2)));
  target->copyContent(source);
  // The three references to s1 are the creator's, the source's and the target's. The target gave
  // up s2 when its item was replaced, which leaves one.
  EXPECT_EQ(callback->count(s1), 3);
  EXPECT_EQ(callback->count(s2), 1);
  delete source;
  delete target;
  EXPECT_EQ(callback->count(s1), 1);

  auto* schema = new (envI()) KivTupleSchemaI(envI(), "S");
  callback->addReference(schema);
  KivMapI* sets = make({range(0, 1), range(0, 2)}, KivTagTupleCollection);
  sets->setItemSchema(schema);
  EXPECT_EQ(callback->count(schema), 4);  // the creator's, the top level's and two sub-maps'
  KivMapI* copy = sets->makeClone();
  // The clone adds one reference for its top level and one for each of its two sub-maps: 4 + 3 =
  // 7.
  EXPECT_EQ(callback->count(schema), 7);
  EXPECT_EQ(copy->getItemSchema(), schema);
  delete sets;
  delete copy;
  EXPECT_EQ(callback->count(schema), 1);
  EXPECT_EQ(callback->deletedWithoutCounter, 0);
  callback->removeReference(s1);
  callback->removeReference(s2);
  callback->removeReference(schema);
  delete callback;
}

TEST_F(MapTest, StoresByPositionCountAndSelfCopiesKeepTheirItems) {
  auto* callback = new (envI()) RefCountingCallback(envI());
  KivEndCollectionCallbackI::Register(callback);
  KivMapI* map = make({range(0, 1)}, KivTagIntCollection);
  auto* held = new (envI()) KivIntSetI(envI(), false);
  // This set gets no creator's reference. The map's will be the only one, so a single release too
  // many deletes it.
  auto* owned = new (envI()) KivIntSetI(envI(), false);
  callback->addReference(held);  // the creator's own reference
  map->setAt(0, KivQelObject(KivIntCollection(held)));
  EXPECT_EQ(callback->count(held), 2);
  map->setAt(1, KivQelObject(KivIntCollection(owned)));  // only the map holds it
  EXPECT_EQ(callback->count(owned), 1);
  // The map has positions 0 and 1. The refused store must not leave a reference to held behind.
  EXPECT_THROW(map->setAt(2, KivQelObject(KivIntCollection(held))), KivMapOutOfBoundException);
  EXPECT_EQ(callback->count(held), 2);

  // Source and target are the same map. If the old items were released before the new ones were
  // counted, owned would drop to 0 and be deleted while it is being copied.
  map->copyContent(map);
  EXPECT_EQ(callback->deleted, 0);
  EXPECT_EQ(callback->count(owned), 1);
  EXPECT_EQ(callback->count(held), 2);
  EXPECT_EQ(map->getAtAbsoluteIndex(1).getPointer(), owned);

  delete map;
  EXPECT_EQ(callback->count(held), 1);  // the creator's set outlives the map
  EXPECT_EQ(callback->deleted, 1);      // the set only the map held
  callback->removeReference(held);
  EXPECT_EQ(callback->deletedWithoutCounter, 0);
  delete callback;
}

TEST_F(MapTest, PositionsPastTheLevelAreOutOfBounds) {
  KivMapI* map = make({range(0, 1), range(0, 2)}, KivTagInt);
  KivMapI* leaf = static_cast<KivMapI*>(map->getAtAbsoluteIndex(1).getPointer());
  // The three values are just below the first position, just past the last one, and the largest
  // integer.
  for (KivInt position : {KivInt(-1), KivInt(3), KivIntMax}) {
    EXPECT_THROW(leaf->getAtAbsoluteIndex(position), KivMapOutOfBoundException) << position;
    EXPECT_THROW(leaf->setAt(position, I(1)), KivMapOutOfBoundException) << position;
  }
  // The bound is that of the level asked: the top has two positions, so 2 is refused here but
  // valid in the leaf.
  EXPECT_THROW(map->getAtAbsoluteIndex(2), KivMapOutOfBoundException);
  leaf->setAt(2, I(7));
  EXPECT_EQ(leaf->getAtAbsoluteIndex(2).getInt(), 7);
  delete map;
}

TEST_F(MapTest, ReleaseRefNeedsAReferenceCountManager) {
  KivMapI* map = make({range(0, 1)}, KivTagInt);
  // No callback is registered in this test, so there is no one to count references and releaseRef
  // refuses.
  EXPECT_THROW_TEXT(map->releaseRef(), KivWrongUsage, "no refcounter: calling on bad env");
  delete map;
}

TEST_F(MapTest, MapsDimensionExceptionText) {
  KivMapsDimensionException e(6, 8, "a", nullptr);
  // The two sizes alone make up the message; the name given with them is read through its own
  // getter.
  EXPECT_STREQ(e.getMessage(), "bad map sizes 6 8\n");
  EXPECT_STREQ(e.getFirstName(), "a");
  KivMapI* map = make({range(0, 1)}, KivTagInt);
  KivMapException base(map, nullptr);
  EXPECT_STREQ(base.getMessage(), "KivMapException");
  std::ostringstream printed;
  base.print(printed);
  // The base class prints the content of the map, unlike the out-of-bounds exception, which shows
  // the indexer and the key.
  EXPECT_EQ(printed.str(),
            "KivMapException: invalid exception because context is not set\nError when accessing the map:\n[0, 0]");
  delete map;
}

TEST_F(MapTest, ConstructorRefusesUnusableIndexerSizes) {
  auto* unbounded = range(0, KivIntMax);
  // The constructor is called directly on a temporary object, and the size is refused before
  // anything of that length is allocated.
  EXPECT_THROW_TEXT(KivMapI(envI(), 1, unbounded, 8), KivWrongUsage, "Can not use IntMax in initailizer of array");
  KivMapI* map = make({range(0, 1)}, KivTagInt);
  // The qualified call goes past the override in KivMapI to the inherited version, which does
  // nothing but raise.
  EXPECT_THROW_TEXT(map->makeQelClone(envI())->KivAbstractMapI::makeQelClone(envI()), KivWrongUsage,
                    "KivRttiEnvObjectI::makeQelClone not implemented");
  delete map;
}

// Counts the leaf arrays and the items in them. isDone ends the walk once stopAfter arrays were
// seen; its default of 100 is more than the maps here have.
struct CountingVisitor : KivMapLeafVisitor {
  void visitItems(void*, KivArrayI* items) override {
    ++arrays;
    total += items->getSize();
  }
  bool isDone() const override { return arrays >= stopAfter; }
  KivInt arrays = 0;
  KivInt total = 0;
  KivInt stopAfter = 100;
};

TEST_F(MapTest, LeafVisitWalksItemArrays) {
  KivMapI* map = make({range(0, 2), range(0, 3)}, KivTagInt);
  CountingVisitor visitor;
  KivMapI::visitLeafItems(map, &visitor, nullptr);
  // There is one array for each of the three rows, with four items each, 12 in all.
  EXPECT_EQ(visitor.arrays, 3);
  EXPECT_EQ(visitor.total, 12);
  CountingVisitor stopping;
  stopping.stopAfter = 1;
  KivMapI::visitLeafItems(map, &stopping, nullptr);
  // The walk asks isDone after the first array and leaves the two others unvisited.
  EXPECT_EQ(stopping.arrays, 1);
  EXPECT_THROW_TEXT(KivMapI::visitLeafItems(nullptr, &visitor, nullptr), KivWrongUsage,
                    "ASSERT FAILED: Empty Handle in KivMap::getTotalSize");
  delete map;
}

// Maps over a tuple set <a:int, sub:<x:int, y:symbol>> holding <1,<2,"u">> and <3,<4,"v">>.
class TupleKeyMapTest : public MapTest {
protected:
  // The rows are committed before the map is made, so the map starts with one item for each of the
  // two tuples. Tuple <1,<2,"u">> is at position 0 and <3,<4,"v">> at position 1.
  void SetUp() override {
    MapTest::SetUp();
    auto* sub = new (envI()) KivTupleSchemaI(envI(), "Sub");
    sub->addIntColumn("x");
    sub->addSymbolColumn("y");
    auto* schema = new (envI()) KivTupleSchemaI(envI(), "Outer");
    schema->addIntColumn("a");
    schema->addTupleColumn(sub, "sub");
    tuples = new (envI()) KivTupleSetI(envI(), schema);
    addRow(1, 2, "u");
    addRow(3, 4, "v");
    map = make({tuples}, KivTagInt);
  }
  // The map must go before the base class tears down the environment in which it was allocated.
  void TearDown() override {
    delete map;
    MapTest::TearDown();
  }
  void addRow(KivInt a, KivInt x, const char* y) {
    // A row is flat: the cell of a is followed by those of x and y, and the nested tuple has no
    // cell of its own. Hence three cells for two columns.
    auto* row = new (envI()->getAllocator()) KivTupleCellArrayI(envI()->getAllocator(), 3);
    (*row)[0] = KivTupleCell::makeInt(a);
    (*row)[1] = KivTupleCell::makeInt(x);
    (*row)[2] = KivTupleCell::makeAny(envI()->makeSymbol(y));
    // The row is deleted right after the commit, so the set does not depend on the caller's array.
    tuples->commit(row, 1);
    delete row;
  }
  KivQelObject S(const char* text) { return KivQelObject(envI()->makeSymbol(text)); }
  // A pattern over the values, held by the returned handle (one reference).
  KivTuplePattern pattern(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray items = keys(values);
    KivTuplePattern handle(env, items);
    items.end();
    return handle;
  }

  KivTupleSetI* tuples = nullptr;
  KivMapI* map = nullptr;
};

TEST_F(TupleKeyMapTest, ComponentKeysAndConstantPatternKeysAddressTheSameTuple) {
  // Written with the components as separate keys, read with one constant pattern (nested or flat).
  set(map, {I(3), I(4), S("v")}, I(42));
  // The three keys were joined to find one tuple on a map of one dimension, so key count and
  // dimension count differ here. The tuple starting with 3 is the second item.
  EXPECT_EQ(shown(map), "[0, 42]");
  KivTuplePattern nested = pattern({I(3), I(4), S("v")});
  KivTuplePattern inner = pattern({I(4), S("v")});
  // This pattern repeats the nesting of the tuple, while the one called nested lists the three
  // values flat. Both must lead to position 1.
  KivTuplePattern outer = pattern({I(3), KivQelObject(inner)});
  for (KivTuplePattern* p : {&nested, &outer}) {
    KivQelObject key(*p);
    ASSERT_EQ(key.getTag(), KivTagTuplePattern);
    EXPECT_EQ(map->getPosition(key), 1);
    EXPECT_EQ(get(map, {key}).getInt(), 42);
  }
  // A pattern key written, then read back through the components.
  KivTuplePattern first = pattern({I(1), I(2), S("u")});
  set(map, {KivQelObject(first)}, I(7));
  EXPECT_EQ(shown(map), "[7, 42]");
  nested.getImpl()->end();
  outer.getImpl()->end();
  // inner is ended after outer, which was built on it.
  inner.getImpl()->end();
  first.getImpl()->end();
}

TEST_F(TupleKeyMapTest, KeysThatNameNoTupleAreOutOfBounds) {
  // An absent tuple, a pattern of the wrong width, a component that is no plain value.
  KivTuplePattern absent = pattern({I(9), I(4), S("v")});
  // One value cannot name a tuple of three cells; a pattern that is too short is not taken as a
  // prefix.
  KivTuplePattern narrow = pattern({I(3)});
  // The last component is a plain string and not a symbol as S would give, so it cannot equal the
  // symbol in the cell.
  KivTuplePattern text = pattern({I(3), I(4), KivQelObject("v")});
  for (KivTuplePattern* p : {&absent, &narrow, &text}) {
    try {
      get(map, {KivQelObject(*p)});
      ADD_FAILURE() << "no exception";
    } catch (const KivMapOutOfBoundException& e) {
      // With a single pattern key the exception carries that pattern itself, so the caller can see
      // what was asked.
      EXPECT_EQ(e.getKey(), KivQelObject(*p));
      EXPECT_EQ(e.getMap(), map);
    }
  }
  // Components of an absent tuple: the refusal names the first key (the pattern made for the lookup
  // is gone by then).
  try {
    set(map, {I(9), I(4), S("v")}, I(1));
    ADD_FAILURE() << "no exception";
  } catch (const KivMapOutOfBoundException& e) {
    EXPECT_EQ(e.getKey(), I(9));
  }
  // A pattern key on an indexer that is no tuple set.
  KivMapI* ints = make({range(0, 3)}, KivTagInt);
  // A tuple pattern on an integer range raises the same exception as an unknown key, not a type
  // error.
  EXPECT_THROW(get(ints, {KivQelObject(absent)}), KivMapOutOfBoundException);
  delete ints;
  // None of the refused accesses changed an item.
  EXPECT_EQ(shown(map), "[0, 0]");
  absent.getImpl()->end();
  narrow.getImpl()->end();
  text.getImpl()->end();
}

TEST_F(TupleKeyMapTest, ExpressionComponentsAreRefusedAndKeepTheirReferences) {
  KivIntIndex index(env, "i");
  KivInt before = index.getImpl()->getReferenceCount();
  try {
    set(map, {I(3), KivQelObject(index), S("v")}, I(1));
    ADD_FAILURE() << "no exception";
  } catch (const KivMapOutOfBoundException& e) {
    // The component at fault is the index, but the exception names the first of the separate keys.
    EXPECT_EQ(e.getKey(), I(3));
  }
  // The count is back where it was, so whatever the failed lookup held on the index has been
  // released.
  EXPECT_EQ(index.getImpl()->getReferenceCount(), before);
  EXPECT_STREQ(index.getImpl()->getName(), "i");
  // A pattern holding an index is not constant: read access through it is a sub-map expression.
  KivTuplePattern open = pattern({I(3), KivQelObject(index), S("v")});
  // One component that is an index is enough to change the tag, and the tag decides between a
  // lookup and an expression.
  EXPECT_EQ(KivQelObject(open).getTag(), KivTagVarTuplePattern);
  KivQelObject expression = get(map, {KivQelObject(open)});
  EXPECT_EQ(expression.getTag(), KivTagIntExpr);
  // The map has one dimension, which the pattern fills as a whole, so the result is a root with no
  // sub node.
  EXPECT_EQ(expression.getExtractable()->getTypeInfo(), KivIntSubMapRootI::GetTypeInfo());
  expression.getExtractable()->end();
  // A position exists only for a constant key, so the same pattern that get accepts is refused
  // here.
  EXPECT_THROW(map->getPosition(KivQelObject(open)), KivMapOutOfBoundException);
  open.getImpl()->end();
  EXPECT_EQ(shown(map), "[0, 0]");
}

}  // namespace

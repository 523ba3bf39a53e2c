// Nodes of integer and float sets and maps held in tuple fields, read at a key: their ranges by
// container and key kind, the invalid-index and map failures, and the key tags the extraction
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../src/eval/nodes/slot_in_tuple_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/map_handles.h"
#include "kiv/modelling.h"
#include "kiv/slot_in_tuple_expr.h"

namespace {

// Puts constant integer and float collections into slot expressions with a key, and reads the
// range of the node the evaluator makes for each. The helpers build the container, slot() makes
// the expression and gets its node, and the tests then read getMin and getMax or catch what was
// raised. A map is passed as a collection, so one map can be read through a set slot as well as
// through a map slot. The containers, variables and nodes live in the fixture's environment, so a
// test frees nothing itself.
class SlotInTupleNodesTest : public EvaluatorTest {
protected:
  KivExtractableI* intSet(std::initializer_list<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    return new (env()) KivIntCollectionConstI(env(), set, 1);
  }
  KivExtractableI* numSet(std::initializer_list<KivNum> values) {
    auto* set = new (env()) KivNumSetI(env(), false);
    for (KivNum v : values) set->add(v);
    return new (env()) KivNumCollectionConstI(env(), set, 1);
  }
  // An integer-keyed map of integers (or floats), seen as a collection.
  KivExtractableI* intMap(std::initializer_list<std::pair<KivInt, KivInt>> items) {
    KivMapI* map = filledMap<KivIntMap>(items, &KivMakeIntMap);
    return new (env()) KivIntCollectionConstI(env(), new (env()) KivIntMapAsCollectionI(env(), map), 1);
  }
  KivExtractableI* numMap(std::initializer_list<std::pair<KivInt, KivNum>> items) {
    KivMapI* map = filledMap<KivNumMap>(items, &KivMakeNumMap);
    return new (env()) KivNumCollectionConstI(env(), new (env()) KivNumMapAsCollectionI(env(), map), 1);
  }
  // A symbol-keyed map of integers, seen as a collection.
  KivExtractableI* symbolMap(std::initializer_list<std::pair<const char*, KivInt>> items) {
    // The keys are stored as symbols made by the environment, so the tests can look them up with a
    // symbol made the same way or with plain text. Values go in by position, as in filledMap.
    auto* keys = new (env()) KivAnySetI(env(), false);
    for (const auto& item : items) keys->add(static_cast<KivAny>(env()->makeSymbol(item.first)));
    KivIntMap map = KivMakeIntMap(env_, KivDiscreteDataCollection(keys));
    KivInt i = 0;
    for (const auto& item : items) map.getMapImpl()->setAt(i++, KivQelObject(item.second));
    return new (env()) KivIntCollectionConstI(env(), new (env()) KivIntMapAsCollectionI(env(), map.getMapImpl()), 1);
  }
  // Fills the key set first, then writes the values by position and not by key. The items must be
  // listed in the order the key set keeps, with no key twice, or a value lands under another key.
  // {{10, 1}, {20, 2}} writes 1 at index 0, which is key 10, and 2 at index 1, which is key 20.
  template <class Map, class Item>
  KivMapI* filledMap(std::initializer_list<std::pair<KivInt, Item>> items,
                     Map (*make)(const KivEnv&, const KivDiscreteDataCollection&)) {
    auto* keys = new (env()) KivIntSetI(env(), false);
    for (const auto& item : items) keys->add(item.first);
    Map map = make(env_, KivDiscreteDataCollection(keys));
    KivInt i = 0;
    for (const auto& item : items) map.getMapImpl()->setAt(i++, KivQelObject(item.second));
    return map.getMapImpl();
  }
  // The cast is unchecked, so Class must be an expression whose node is numeric. A key whose tag
  // is refused raises here, while the node is being made, before a bound is read.
  template <class Class>
  KivEvalNumExprI* slot(KivExtractableI* container, const KivQelObject& key) {
    return static_cast<KivEvalNumExprI*>(evaluator->getNode(new (env()) Class(env(), container, key)));
  }
  KivIntVar intVar(KivInt lo, KivInt hi) { return KivIntVar(env_, static_cast<KivNum>(lo), static_cast<KivNum>(hi)); }
};

// The widest bound of an integer node, held as a float so that one table can list integer and
// float ranges.
constexpr KivNum IntFull = static_cast<KivNum>(KivEvalIntMax);

TEST_F(SlotInTupleNodesTest, RangesByContainerAndKey) {
  KivIntVar unbound = intVar(0, 30);
  KivIntVar twenty = intVar(20, 20);
  // The nodes are made while the table is initialised, so an exception in one row ends the test
  // before the first check. A set slot over a set answers the member itself (7 at key 7), but over
  // a map it answers the mapped value (1 at key 10). An unbound key gives the full range, not the
  // span 5..9 of the members.
  struct Case {
    const char* what;
    KivEvalNumExprI* node;
    KivNum lo;
    KivNum hi;
  } cases[] = {
      {"int set at 7", slot<KivEvaluableIntCollectionSlotInTuple>(intSet({5, 7, 9}), KivQelObject(KivInt{7})), 7, 7},
      {"int set, key unbound",
       slot<KivEvaluableIntCollectionSlotInTuple>(intSet({5, 7, 9}), KivQelObject(KivIntExprArg(unbound))), -IntFull,
       IntFull},
      {"int map at 20", slot<KivEvaluableIntMapSlotInTuple>(intMap({{10, 1}, {20, 2}}), KivQelObject(KivInt{20})), 2,
       2},
      {"int map at a bound key expression",
       slot<KivEvaluableIntMapSlotInTuple>(intMap({{10, 1}, {20, 2}}), KivQelObject(KivIntExprArg(twenty))), 2, 2},
      {"int map seen as a set",
       slot<KivEvaluableIntCollectionSlotInTuple>(intMap({{10, 1}, {20, 2}}), KivQelObject(KivInt{10})), 1, 1},
      {"int map at a symbol",
       slot<KivEvaluableIntMapSlotInTuple>(symbolMap({{"a", 3}, {"b", 4}}), KivQelObject(env()->makeSymbol("b"))), 4,
       4},
      {"int map seen as a set at a text",
       slot<KivEvaluableIntCollectionSlotInTuple>(symbolMap({{"a", 3}, {"b", 4}}), KivQelObject("a")), 3, 3},
      {"float set at 2.5", slot<KivEvaluableNumCollectionSlotInTuple>(numSet({0.5, 2.5}), KivQelObject(2.5)), 2.5, 2.5},
      {"float map at 2", slot<KivEvaluableNumMapSlotInTuple>(numMap({{1, 0.25}, {2, 4.5}}), KivQelObject(KivInt{2})),
       4.5, 4.5},
      {"float map, key unbound",
       slot<KivEvaluableNumMapSlotInTuple>(numMap({{1, 0.25}}), KivQelObject(KivIntExprArg(unbound))), -INFINITY,
       INFINITY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.node->getMin(), c.lo) << c.what;
    EXPECT_EQ(c.node->getMax(), c.hi) << c.what;
  }
  // The value follows the key once it is bound.
  KivEvalNumExprI* n = cases[1].node;
  // Narrows the variable's own node from 0..30 to 9..9. The slot node was made before this and is
  // not made again, so it has to pick up the change by itself. 9 is a member of {5, 7, 9}, so its
  // range shrinks to that one value.
  static_cast<KivEvalIntExprI*>(evaluator->getNode(unbound.getImpl()))->setIntRange(9, 9);
  EXPECT_EQ(n->getMin(), 9);
  EXPECT_EQ(n->getMax(), 9);
}

TEST_F(SlotInTupleNodesTest, AKeyOutsideTheSetIsAnInvalidIndexAndAMapSlotNeedsAMap) {
  KivExtractableI* ints = intSet({5, 7, 9});
  try {
    // 6 lies between the members 5 and 7 without being one, so a check against the smallest and
    // largest member would not be enough.
    slot<KivEvaluableIntCollectionSlotInTuple>(ints, KivQelObject(KivInt{6}))->getMin();
    ADD_FAILURE();
  } catch (const KivInvalidExpression& x) {
    EXPECT_EQ(x.getKind(), 5);
    EXPECT_EQ(x.getValue1(), KivQelObject(KivInt{6}));
    EXPECT_EQ(x.getValue2(), KivQelObject(ints));
  }
  KivExtractableI* nums = numSet({0.5});
  try {
    slot<KivEvaluableNumCollectionSlotInTuple>(nums, KivQelObject(1.5))->getMin();
    ADD_FAILURE();
  } catch (const KivInvalidExpression& x) {
    EXPECT_EQ(x.getKind(), 5);
    // Here the container comes first and the key second, the reverse of what the integer set
    // reports above. Code that reads these two values has to know which kind of node raised the
    // error.
    EXPECT_EQ(x.getValue1(), KivQelObject(nums));
    EXPECT_EQ(x.getValue2(), KivQelObject(1.5));
  }
  try {
    // 5 is a member of the set, so the key is not the cause: a plain set has no map behind it for
    // the map slot to read.
    slot<KivEvaluableIntMapSlotInTuple>(intSet({5}), KivQelObject(KivInt{5}))->getMin();
    ADD_FAILURE();
  } catch (const KivWrongUsage& x) {
    EXPECT_STREQ(x.getMessage(), "ASSERT FAILED: Empty Handle in KivMap::getAt");
  }
}

TEST_F(SlotInTupleNodesTest, KeyTagsTheExtractionRefuses) {
  // The flag picks both the container and the slot class. The two keys that combine tags reach an
  // assertion about the item's type, while the other two are refused as index expressions. The
  // text "b" is refused by the map slot here, although a text key reads a symbol-keyed map through
  // the set slot in the ranges test.
  struct Case {
    bool intMap;
    KivQelObject key;
    const char* text;
  } cases[] = {
      {false, KivQelObject(KivTagInt | KivTagSymbol, 0), "ASSERT FAILED: Map Item is not an integer."},
      {false, KivQelObject(KivTagIntCollection, 0), "unsupported map index expression"},
      {true, KivQelObject("b"), "unsupported map index expression"},
      {true, KivQelObject(KivTagSymbol | KivTagTuple, 0), "ASSERT FAILED: Map Item is not a symbol."},
  };
  for (const Case& c : cases) {
    try {
      // No bound is read, so the exception has to come from making the node.
      if (c.intMap)
        slot<KivEvaluableIntMapSlotInTuple>(intMap({{1, 1}}), c.key);
      else
        slot<KivEvaluableIntCollectionSlotInTuple>(intSet({1}), c.key);
      ADD_FAILURE() << c.text;
    } catch (const KivWrongUsage& x) {
      EXPECT_STREQ(x.getMessage(), c.text);
    }
  }
}

}  // namespace

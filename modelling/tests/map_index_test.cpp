// Map index objects (constant and expression subscripts) and the sub-map expressions over maps of
// integers, floats and integer and float modelling objects: positions, evaluation level by level,
// refusals, displays, copies and the handle builders.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/map_handles.h"
#include "kiv/range_constraint.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "lang_test_support.h"
#include "map_test_support.h"
#include "modelling_test_support.h"
#include "tuple_test_support.h"

namespace {

using lang_test::displayOf;

// An integer expression whose evaluation gives a fraction (as a solver's relaxed value may).
class Fractional : public KivIntLinTermI {
public:
  // The base term gets the constant 0 and the fraction stays apart in value_, so a 2.7 given by a
  // test comes back from eval unrounded although the class is an integer expression.
  Fractional(KivEnvI* env, KivNum value) : KivIntLinTermI(env, 0), value_(value) {}
  KivNum eval(KivAlgorithmI*) override { return value_; }

private:
  KivNum value_;
};

// The helpers return raw pointers to objects allocated in the fixture's environment. The tests end
// the indexes and most of the sub-map expressions by hand with end(), and leave the maps alone.
class MapIndexTest : public MapFixture {
protected:
  // A 2 x 3 map over 1..2 and 1..3 whose item (i, j) is 10 i + j (as an integer or a float).
  KivMapI* grid(std::int32_t tag) {
    // Both indexers start at 1, so key and position differ by one: key (1, 2) is position (0, 1).
    KivMapI* map = mapOf({range(1, 2), range(1, 3)}, tag);
    for (KivInt i = 1; i <= 2; ++i)
      for (KivInt j = 1; j <= 3; ++j) {
        // A float item carries an extra 0.5, so item (1, 2) is 12.5 where the integer map has 12.
        // A test can then tell from the value which kind of map was read.
        const KivQelObject item = tag == KivTagInt ? KivQelObject(10 * i + j) : KivQelObject(10.0 * i + j + 0.5);
        map->setAt(keys({KivQelObject(i), KivQelObject(j)}), item);
      }
    return map;
  }
  // A constant wrapped as an expression: it counts as an expression subscript, yet it can be
  // evaluated with a null algorithm because there is nothing to solve.
  KivIntExprI* intConst(KivInt v) { return new (envI()) KivIntLinTermI(envI(), v); }
  KivNumExprI* numConst(KivNum v) { return new (envI()) KivNumLinTermI(envI(), v); }
  KivMapExtractIndexI* at(KivInt v) { return new (envI()) KivMapIntIndexI(envI(), v); }
};

// A constant index answers the getter of its own kind. The getters of the other kinds fall through
// to KivMapExtractIndexI, which is why the refusal texts below name that base class and not the
// class of the index.
TEST_F(MapIndexTest, ConstantIndexesAnswerTheirKindAndRefuseTheRest) {
  auto* tupleSet = new (envI()) KivTupleSetI(envI(), [this] {
    auto* s = new (envI()) KivTupleSchemaI(envI(), nullptr);
    s->addIntColumn("a");
    return s;
  }());
  add(tupleSet, {KivInt(4)});
  KivTupleI* tuple = tupleSet->makeTuple(0);
  KivSymbolI* symbol = envI()->makeSymbol("a");
  // Only the address of this integer matters: the any index must give the same pointer back.
  int object = 0;
  // Symbol, tuple and plain pointer indexes all show as any(?), so the display cannot tell them
  // apart. Every expected text ends with a space.
  struct Case {
    KivMapExtractIndexI* index;
    const char* display;
    bool isInt;
  } cases[] = {
      {new (envI()) KivMapIntIndexI(envI(), KivInt(3)), "int(3) ", true},
      {new (envI()) KivMapNumIndexI(envI(), 2.5), "num(2.5) ", false},
      {new (envI()) KivMapSymbolIndexI(envI(), symbol), "any(?) ", false},
      {new (envI()) KivMapTupleIndexI(envI(), tuple), "any(?) ", false},
      {new (envI()) KivMapAnyIndexI(envI(), static_cast<void*>(&object)), "any(?) ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(displayOf(c.index), c.display);
    EXPECT_EQ(c.index->isIntIndex(), c.isInt);
    EXPECT_FALSE(c.index->isExtractableIndex());
    EXPECT_FALSE(c.index->isIntExprIndex());
    // A constant index is its own extractable. An expression index answers with the expression it
    // wraps instead, as the next test shows.
    EXPECT_EQ(c.index->getExtractable(), c.index);
  }
  EXPECT_EQ(cases[0].index->getIntIndex(), 3);
  EXPECT_EQ(cases[0].index->eval(nullptr), 3.0);
  EXPECT_EQ(cases[1].index->getNumIndex(), 2.5);
  EXPECT_EQ(cases[2].index->getAnyIndex(), symbol);
  EXPECT_EQ(cases[3].index->getAnyIndex(), tuple);
  EXPECT_EQ(cases[4].index->getAnyIndex(), &object);
  EXPECT_RAISES(cases[1].index->getIntIndex(), KivNotImplemented,
                "KivMapExtractIndexI::getIntIndex(): Feature Not Implemented.");
  EXPECT_RAISES(cases[0].index->getNumIndex(), KivNotImplemented,
                "KivMapExtractIndexI::getNumIndex(): Feature Not Implemented.");
  EXPECT_RAISES(cases[0].index->getAnyIndex(), KivNotImplemented,
                "KivMapExtractIndexI::getAnyIndex(): Feature Not Implemented.");
  // The refusal names KivMapAnyIndexI although the index was made from a symbol: the symbol kind
  // takes its eval from the any kind.
  EXPECT_RAISES(cases[2].index->eval(nullptr), KivNotImplemented,
                "KivMapAnyIndexI::eval(KivAlgorithm): Feature Not Implemented.");
  // A bare pointer cannot be carried into another environment, so cloning is refused. The symbol
  // and tuple indexes, which also answer getAnyIndex, can be copied, as shown further down.
  EXPECT_RAISES(cases[4].index->makeClone(envI()), KivWrongUsage, "can not call KivMapAnyIndexI::makeClone");
  KivMapI* map = mapOf({range(1, 3)}, KivTagInt);
  EXPECT_RAISES(cases[4].index->getAbsoluteIndex(map), KivWrongUsage, "KivMapAnyIndexI::getAbsoluteIndex");
  // The evaluating form raises the text of getAbsoluteIndex, so the message does not tell which of
  // the two was called.
  EXPECT_RAISES(cases[4].index->evalAbsoluteIndex(nullptr, map), KivWrongUsage, "KivMapAnyIndexI::getAbsoluteIndex");
  // Positions in the first indexer; a value outside it names the map.
  EXPECT_EQ(cases[0].index->getAbsoluteIndex(map), 2);
  // Key 3 in the range 1..3 is at position 3 - 1 = 2, and a constant index gives it with or
  // without evaluation.
  EXPECT_EQ(cases[0].index->evalAbsoluteIndex(nullptr, map), 2);
  EXPECT_THROW(KivMapIntIndexI(envI(), KivInt(9)).getAbsoluteIndex(map), KivMapOutOfBoundException);
  // The largest exact integer converts exactly.
  EXPECT_EQ(KivMapIntIndexI(envI(), KivIntMax).eval(nullptr), 9007199254740991.0);
  // Copies in another environment keep the value, or the same symbol and tuple.
  lang_test::Env other;
  auto* intCopy = static_cast<KivMapIntIndexI*>(other.impl()->getCopy(cases[0].index));
  EXPECT_EQ(intCopy->getEnv(), other.impl());
  EXPECT_EQ(intCopy->getIntIndex(), 3);
  // The copied index belongs to the other environment, but the pointer it answers is still the
  // tuple of the first one. The index is copied, not what it points to.
  EXPECT_EQ(static_cast<KivMapExtractIndexI*>(other.impl()->getCopy(cases[3].index))->getAnyIndex(), tuple);
  EXPECT_EQ(static_cast<KivMapExtractIndexI*>(other.impl()->getCopy(cases[2].index))->getAnyIndex(), symbol);
  for (const Case& c : cases) c.index->end();
}

TEST_F(MapIndexTest, ExpressionIndexesEvaluateThenLookUp) {
  // The range starts below zero so that negative fractions also have a key to land on.
  KivMapI* map = mapOf({range(-1, 3)}, KivTagInt);
  // The value is cut toward zero and then looked up, and the position is that key plus 1. So 2.7
  // gives key 2 at position 3, -0.5 gives key 0 at position 1, and -1.2 gives key -1 at position
  // 0. Rounding down would turn -1.2 into -2, which is outside the range.
  struct Case {
    KivNum value;
    KivInt position;
  } cases[] = {{2.7, 3}, {-0.5, 1}, {-1.2, 0}, {3.0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto* index = new (envI()) KivMapIntExprIndexI(envI(), new (envI()) Fractional(envI(), c.value));
    EXPECT_EQ(index->evalAbsoluteIndex(nullptr, map), c.position);
    index->end();
  }
  // A float subscript asks for the float itself, which an integer range does not take.
  auto* num = new (envI()) KivMapNumExprIndexI(envI(), numConst(2.0));
  // 2.0 is a whole number and key 2 exists, yet the lookup is refused: the float subscript is not
  // converted to an integer key first.
  EXPECT_THROW(num->evalAbsoluteIndex(nullptr, map), KivMapOutOfBoundException);
  EXPECT_TRUE(num->isExtractableIndex());
  EXPECT_FALSE(num->isIntExprIndex());
  EXPECT_EQ(num->eval(nullptr), 2.0);
  // Only evaluation gives a position, even for a constant expression.
  EXPECT_RAISES(num->getAbsoluteIndex(map), KivWrongUsage, "Cannot getAbsoluteIndex of an extractable index.");
  // The form that also takes a dimension refuses in the same way, so neither can be used as a
  // shortcut around evalAbsoluteIndex.
  EXPECT_RAISES(num->getAbsoluteIndex(map, 0), KivWrongUsage, "Cannot getAbsoluteIndex of an extractable index.");
  // A null expression is refused in the constructor and not at the first evaluation.
  EXPECT_RAISES(KivMapIntExprIndexI(envI(), nullptr), KivWrongUsage, "Using an KivMapExtractableIndex with no impl.");
  auto* x = new (envI()) KivIntIndexI(envI(), "x");
  auto* intIndex = static_cast<KivMapExtractableIndexI*>(KivMakeMapIndex(KivIntExprArg(x)));
  EXPECT_TRUE(intIndex->isType(KivMapIntExprIndexI::GetTypeInfo()));
  // The integer kind also counts as the float kind. Code that chooses by type must test for the
  // integer kind first, or ask isIntExprIndex, else integer subscripts take the float path.
  EXPECT_TRUE(intIndex->isType(KivMapNumExprIndexI::GetTypeInfo()));
  EXPECT_TRUE(intIndex->isIntExprIndex());
  EXPECT_EQ(intIndex->getExtractable(), x);
  // An expression subscript shows as the bare expression, without the int(...) or num(...)
  // wrapping that constants get.
  EXPECT_EQ(displayOf(intIndex), displayOf(x));
  EXPECT_RAISES(KivMakeMapIndex(KivIntExprArg()), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  // The generic builder meets the same check: an object tagged as an expression but carrying 0 is
  // refused like an empty handle.
  EXPECT_RAISES(envI()->makeMapIndex(KivQelObject(KivTagAnyExpr, 0)), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  num->end();
  intIndex->end();
}

TEST_F(MapIndexTest, TheSimplifiedExpressionUnwrapsASingleExpression) {
  auto* x = new (envI()) KivIntIndexI(envI(), "x");
  // A sum of the constant 0 and the single term x means just x, so the index can hand out x
  // itself.
  auto* wrapper = new (envI()) KivNumLinTermI(envI(), 0.0);
  wrapper->addExpr(x);
  auto* index = new (envI()) KivMapNumExprIndexI(envI(), wrapper);
  EXPECT_EQ(index->getSimplifiedExpr(), x);
  // With the constant 1 the sum is 1 + x, and unwrapping it would lose the 1, so the whole sum is
  // returned.
  auto* shifted = new (envI()) KivNumLinTermI(envI(), 1.0);
  shifted->addExpr(x);
  auto* other = new (envI()) KivMapNumExprIndexI(envI(), shifted);
  EXPECT_EQ(other->getSimplifiedExpr(), shifted);
  index->end();
  other->end();
}

// An expression subscript has no value while the model is built, so getAt answers with a chain of
// nodes: a root for the first expression subscript and a sub node for each one after it. The
// lookup is made by eval, which needs as many nodes as the map has dimensions.
TEST_F(MapIndexTest, ValueSubMapsEvaluateOnlyAtTheLastDimension) {
  for (std::int32_t tag : {KivTagInt, KivTagNum}) {
    SCOPED_TRACE(tag);
    KivMapI* map = grid(tag);
    // m[1][2] from constant subscripts through getAt with one expression key.
    KivQelObject result = map->getAt(keys({KivQelObject(KivIntExpr(intConst(1))), KivQelObject(KivInt(2))}));
    // The tag follows the kind of the items and not the kind of the subscripts, which are integers
    // in both rounds.
    EXPECT_EQ(result.getTag(), tag == KivTagInt ? KivTagIntExpr : KivTagNumExpr);
    auto* sub = static_cast<KivNumExprI*>(result.getExtractable());
    // Item (1, 2) is 10 * 1 + 2 = 12, or 12.5 in the float map.
    EXPECT_EQ(sub->eval(nullptr), tag == KivTagInt ? 12.0 : 12.5);
    EXPECT_EQ(sub->getTypeInfo(), tag == KivTagInt ? KivIntSubMapSubI::GetTypeInfo() : KivNumSubMapSubI::GetTypeInfo());
    // The root alone stands for a row.
    KivQelObject row = map->getSubMapExpr(keys({KivQelObject(KivIntExpr(intConst(2)))}), 0);
    // One subscript on a map of two dimensions leaves a row of three items, which is no single
    // number.
    EXPECT_RAISES(static_cast<KivNumExprI*>(row.getExtractable())->eval(nullptr), KivWrongUsage,
                  "Cannot evaluate a submap to an KivNum");
    // A third subscript is accepted when built and refused when evaluated.
    KivExtractableI* third = tag == KivTagInt
                                 ? static_cast<KivExtractableI*>(static_cast<KivIntSubMapSubI*>(sub)->makeSub(at(1)))
                                 : static_cast<KivNumSubMapSubI*>(sub)->makeSub(at(1));
    // Three nodes over two dimensions fail the same test as one node does: eval works at exactly
    // the last dimension, neither before nor after it.
    EXPECT_RAISES(static_cast<KivNumExprI*>(third)->eval(nullptr), KivWrongUsage,
                  "Cannot evaluate a submap to an KivNum");
    // A subscript outside its dimension.
    KivQelObject outside = map->getAt(keys({KivQelObject(KivInt(1)), KivQelObject(KivIntExpr(intConst(4)))}));
    // Key 4 lies outside 1..3. Building the expression did not notice, so a bad subscript shows up
    // when the model is evaluated and not where it was written.
    EXPECT_THROW(static_cast<KivNumExprI*>(outside.getExtractable())->eval(nullptr), KivMapOutOfBoundException);
    third->end();
    row.getExtractable()->end();
    outside.getExtractable()->end();
  }
  // Without a map.
  auto* empty = new (envI()) KivIntSubMapRootI(envI(), at(1), nullptr);
  // The root accepts a null map when it is made. Evaluation asks the map for its number of
  // dimensions, and the empty handle is caught there.
  EXPECT_RAISES(empty->eval(nullptr), KivWrongUsage, "ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  empty->end();
}

TEST_F(MapIndexTest, ThreeDimensionalAccessRootsOnTheSliceOfTheConstantKeys) {
  KivMapI* map = mapOf({range(1, 2), range(1, 3), range(1, 3)}, KivTagNum);
  // This is the single item that is stored, so reading 7.5 proves that all three subscripts
  // reached the right cell.
  map->setAt(keys({KivQelObject(KivInt(2)), KivQelObject(KivInt(1)), KivQelObject(KivInt(3))}), KivQelObject(7.5));
  auto* x = intConst(1);
  KivQelObject result =
      map->getAt(keys({KivQelObject(KivInt(2)), KivQelObject(KivIntExpr(x)), KivQelObject(KivInt(3))}));
  ASSERT_EQ(result.getTag(), KivTagNumExpr);
  auto* sub = static_cast<KivNumSubMapSubI*>(result.getExtractable());
  auto* root = static_cast<KivNumSubMapRootI*>(sub->getParent());
  // The leading constant key 2 is resolved at once: it is position 1 of 1..2, so the root stands
  // on that slice and not on the whole map.
  EXPECT_EQ(root->getMap(), map->getAtAbsoluteIndex(1).getPointer());
  EXPECT_EQ(root->getIndex()->getExtractable(), x);
  EXPECT_EQ(sub->getIndex()->getIntIndex(), 3);
  // Levels count from the root's slice: x is level 1 and the constant 3 is level 2, although 3 is
  // the third key of the whole map.
  EXPECT_EQ(sub->getLevel(), 2);
  EXPECT_TRUE(sub->isLastDim());
  EXPECT_FALSE(root->isLastDim());
  EXPECT_EQ(sub->eval(nullptr), 7.5);
}

TEST_F(MapIndexTest, ExpressionItemSubMapsEvaluateTheItem) {
  KivMapI* ints = mapOf({range(1, 2), range(1, 3)}, KivTagIntExpr);
  ints->setAt(keys({KivQelObject(KivInt(1)), KivQelObject(KivInt(2))}), KivQelObject(KivIntExpr(intConst(42))));
  KivQelObject result = ints->getAt(keys({KivQelObject(KivIntExpr(intConst(1))), KivQelObject(KivInt(2))}));
  ASSERT_EQ(result.getTag(), KivTagIntExpr);
  auto* sub = static_cast<KivIntExprSubMapSubI*>(result.getExtractable());
  EXPECT_EQ(sub->getTypeInfo(), KivIntExprSubMapSubI::GetTypeInfo());
  // Two evaluations are chained here: the subscripts first find the item, then the item, itself an
  // expression, is evaluated to 42.
  EXPECT_EQ(sub->eval(nullptr), 42.0);
  // The stored item is the constant 42, yet the answer is true: it goes by the kind of the map,
  // since the item is not known before evaluation.
  EXPECT_TRUE(sub->hasDecisionVar());
  // An unset item.
  KivQelObject unset = ints->getAt(keys({KivQelObject(KivIntExpr(intConst(2))), KivQelObject(KivInt(3))}));
  // An expression map has no default value. An item that was not set is an empty handle, and
  // evaluating it raises instead of giving 0.
  EXPECT_RAISES(static_cast<KivNumExprI*>(unset.getExtractable())->eval(nullptr), KivWrongUsage,
                "eval: using an empty handle");
  unset.getExtractable()->end();

  // A float expression map with constant subscripts 1 and 2: model form and class-name form.
  KivMapI* nums = mapOf({range(1, 2), range(1, 3)}, KivTagNumExpr);
  nums->setAt(keys({KivQelObject(KivInt(1)), KivQelObject(KivInt(2))}), KivQelObject(KivNumExpr(numConst(0.25))));
  // The nodes are built by hand because getAt with constant keys alone would return the stored
  // item and no sub-map expression.
  KivNumExprSubMapRootI* root = makeNumExprSubMapRoot(nums, at(1));
  KivNumExprSubMapSubI* cell = root->makeSub(at(2));
  EXPECT_EQ(displayOf(cell), "num-exprs[int(1) ][int(2) ]");
  EXPECT_EQ(cell->eval(nullptr), 0.25);
  // While this bit is set, displays give class names and the map's address. It must be cleared
  // again, because the sibling's display further down expects the model form.
  envI()->flags |= 0x20;
  std::ostringstream address;
  address << static_cast<const void*>(nums);
  // The text is nested from the last subscript inwards: the sub node comes first and holds its
  // root, which holds the map.
  EXPECT_EQ(displayOf(cell), "KivNumExprSubMapSubI(int(2) , KivNumExprSubMapRootI(int(1) , " + address.str() + ") ) ");
  envI()->flags &= ~0x20;
  // A copy in another environment keeps the map.
  lang_test::Env other;
  auto* copy = static_cast<KivNumExprSubMapSubI*>(other.impl()->getCopy(cell));
  EXPECT_NE(copy, cell);
  // Copying goes through the node and its parent but stops at the map: both copies point to the
  // map of the first environment.
  EXPECT_EQ(copy->getMap(), nums);
  EXPECT_EQ(copy->getParent()->getMap(), nums);
  EXPECT_EQ(copy->getLevel(), 2);
  // Ending the sub node leaves its parent to the holders still counting it.
  KivNumExprSubMapSubI* sibling = root->makeSub(at(3));
  cell->end();
  // The root still serves sibling, so it must outlive cell; the next display reads the root's
  // subscript through sibling.
  EXPECT_FALSE(root->isEnded());
  EXPECT_EQ(displayOf(sibling), "num-exprs[int(1) ][int(3) ]");
  sibling->end();
}

TEST_F(MapIndexTest, HandleBuildersMakeTheRootOfTheItemKind) {
  KivMapI* ints = grid(KivTagInt);
  // The handle's type selects the builder: an integer or float map handle gives that root class
  // directly, while KivExtractableMap makes the choice from the map's item tag at run time.
  KivIntSubMapRootI* intRoot = KivMakeSubMapExpr(KivIntMap(ints), at(2));
  EXPECT_EQ(intRoot->getMap(), ints);
  EXPECT_EQ(intRoot->getEnv(), envI());
  EXPECT_EQ(displayOf(intRoot), "ints[int(2) ]");
  auto* x = new (envI()) KivIntIndexI(envI(), "x");
  KivIntSubMapSubI* intSub = makeIntSubMapSub(intRoot, KivIntExprArg(x));
  EXPECT_EQ(intSub->getLevel(), 2);
  EXPECT_EQ(displayOf(intSub), "ints[int(2) ][" + displayOf(x) + "]");
  KivMapI* nums = grid(KivTagNum);
  EXPECT_EQ(KivMakeSubMapExpr(KivNumMap(nums), at(1))->getTypeInfo(), KivNumSubMapRootI::GetTypeInfo());
  KivMapI* numVars = mapOf({range(1, 2)}, KivTagNumExpr);
  KivMapI* intVars = mapOf({range(1, 2)}, KivTagIntExpr);
  KivMapI* constraints = mapOf({range(1, 2)}, KivTagConstraint);
  EXPECT_EQ(KivMakeSubMapExpr(KivExtractableMap(numVars), at(1))->getTypeInfo(), KivNumExprSubMapRootI::GetTypeInfo());
  EXPECT_EQ(KivMakeSubMapExpr(KivExtractableMap(intVars), at(1))->getTypeInfo(), KivIntExprSubMapRootI::GetTypeInfo());
  // A map of constraints gets the same root class as a map of integer expressions, so there are
  // only two root classes for the three tags tried here.
  EXPECT_EQ(KivMakeSubMapExpr(KivExtractableMap(constraints), at(1))->getTypeInfo(),
            KivIntExprSubMapRootI::GetTypeInfo());
  // An empty subscript handle is stopped by the same check as in KivMakeMapIndex, before a sub
  // node exists.
  EXPECT_RAISES(makeIntSubMapSub(intRoot, KivIntExprArg()), KivWrongUsage,
                "ASSERT FAILED: accessing KivExtractable through 0 handle");
  intSub->end();
}

// An item of a map of decision variables or expressions stands for decisions that none of its
// operands shows: it has decision variables, and the walk that counts such items finds them below a
// constraint over it; an item of a map of data has none.
TEST_F(MapIndexTest, ItemsOfMapsOfDecisionsGiveDecisionsToWhatUsesThem) {
  KivMapI* intVars = mapOf({range(1, 2)}, KivTagIntExpr);
  KivMapI* numVars = mapOf({range(1, 2), range(1, 3)}, KivTagNumExpr);
  // The builder for this handle type returns a common base, so the result is cast to the float
  // root to reach makeSub. The cast is right only because the map's tag is KivTagNumExpr.
  auto* numRoot = static_cast<KivNumExprSubMapRootI*>(KivMakeSubMapExpr(KivExtractableMap(numVars), at(1)));
  const struct {
    const char* what;
    KivNumExprI* item;
    bool decisions;
  } cases[] = {
      {"an item of integer decisions",
       static_cast<KivIntExprSubMapRootI*>(KivMakeSubMapExpr(KivExtractableMap(intVars), at(2))), true},
      {"an item of float decisions at the second level", numRoot->makeSub(at(3)), true},
      {"an item of integers", KivMakeSubMapExpr(KivIntMap(grid(KivTagInt)), at(1)), false},
      {"an item of floats", KivMakeSubMapExpr(KivNumMap(grid(KivTagNum)), at(2)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The subscripts are constants in all four cases, so a true answer can come only from the kind
    // of the map.
    EXPECT_EQ(c.item->hasDecisionVar(), c.decisions);
    EXPECT_EQ(c.item->standsForDecisions(), c.decisions);
    auto* range = new (envI()) KivRangeI(envI(), -1e20, c.item, 5.0);
    KivFindDecisionVar finder(envI(), true);
    // The walk starts at the operands of the constraint, so the item is met as a child, the way it
    // would be inside a larger model.
    range->visitSubExtractables(&finder);
    EXPECT_EQ(finder.found != 0, c.decisions);
  }
}

}  // namespace

// Iterators over evaluated sets, ranges and sets by extension; sub-map expressions over maps of
// sets; positions of constant values; the evaluation paths of the operators, through a test
// evaluator.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/collection_operators.h"
#include "kiv/comparison.h"
#include "kiv/linear_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/ord_value.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/set_by_extension_iterators.h"
#include "kiv/set_expr_iterators.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_set.h"
#include "lang_test_support.h"
#include "tuple_test_support.h"

namespace {

using lang_test::displayOf;
using lang_test::FakeEvaluator;
using lang_test::FakeSetNode;

// Used as an open float bound: an unbound node is expected to answer its negative from evalLB, and
// setBounds takes both signs to let every finite item through.
constexpr KivNum SetExprIteratorsInf = std::numeric_limits<KivNum>::infinity();

// The fake evaluator, with the integer and numeric evaluation of any expression through its node.
class SetEvaluator : public FakeEvaluator {
public:
  using FakeEvaluator::FakeEvaluator;
  // Goes back to the expression's own node, so a value supplied by a test lambda is read afresh at
  // each evaluation.
  KivInt evaluate(KivIntExprI* expression) override { return getIntValueOf(expression); }
  KivNum evaluate(KivNumExprI* expression) override { return getNumValueOf(expression); }
};

// Starts from the iterator's current position without resetting it and leaves it exhausted, so a
// second walk needs a reset or setBounds first. The element type follows getCurrent, which lets
// one helper serve integers, floats and symbols.
template <class Iterator>
auto walk(Iterator* it) {
  std::vector<decltype(it->getCurrent())> seen;
  for (; it->ok(); it->next()) seen.push_back(it->getCurrent());
  return seen;
}

class SetExprIteratorTest : public TupleTest {
protected:
  // The helpers below register their nodes through ev, so the evaluator has to be installed before
  // a test body builds any valued expression.
  void SetUp() override { ev = FakeEvaluator::Install<SetEvaluator>(envI()); }
  KivGenAlloc* alloc() const { return envI()->getAllocator(); }
  KivIntExprI* i(KivInt v) { return new (envI()) KivIntLinTermI(envI(), v); }
  // An expression whose node gives the value while `bound` says so.
  KivIntExprI* valued(KivInt& value) {
    auto* x = new (envI()) KivIntIndexI(envI(), "x");
    // Captured by reference: assigning to the caller's variable changes what the next evaluation
    // sees without rebuilding the expression. The variable must therefore outlive every evaluation
    // of this node.
    ev->numberNode(x, [&value] { return static_cast<KivNum>(value); });
    return x;
  }
  KivNumExprI* valuedNum(KivNum value) {
    auto* x = new (envI()) KivNumIndexI(envI(), "y");
    // Captured by value, unlike the integer helper, so literals such as 0.5 can be passed but the
    // value stays fixed.
    ev->numberNode(x, [value] { return value; });
    return x;
  }
  // Marks a set expression's node bound (with the given collection value).
  FakeSetNode& setNode(KivExtractableI* set, KivDiscreteDataCollectionI* value = nullptr) {
    // With the default null value the node counts as bound but carries no collection. That is
    // enough for ranges and sets by extension, whose iterators work from the expression's own
    // bounds or items.
    return ev->setNode(set, [value] { return value; });
  }
  // Values are added in the order given, and the tests rely on walking them in that order. The
  // fixture keeps ownership, so a test must not delete the result.
  KivIntSetI* intSet(std::initializer_list<KivInt> values) {
    auto* set = new (envI()) KivIntSetI(envI(), false);
    for (KivInt v : values) set->add(v);
    owned_.push_back(set);
    return set;
  }
  void TearDown() override {
    // Runs before the base teardown, while the environment the sets were allocated from is still
    // in place.
    for (KivDataCollectionI* c : owned_) delete c;
    TupleTest::TearDown();
  }

  SetEvaluator* ev = nullptr;
  std::vector<KivDataCollectionI*> owned_;
};

TEST_F(SetExprIteratorTest, IntegerRangesCountFromOneBoundToTheOther) {
  KivInt lb = 1;
  KivInt ub = 5;
  auto* range = new (envI()) KivIntRangeExprI(envI(), valued(lb), valued(ub));
  FakeSetNode& node = setNode(range);
  // Construction already evaluates the bounds and stands on the first value, which is why the walk
  // below needs no reset.
  auto* it = new (alloc()) KivIntRangeExprIIterator(alloc(), range, ev);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{1, 2, 3, 4, 5}));
  // The iterator is exhausted here, yet both ends are still answered: they come from the range and
  // not from the position.
  EXPECT_EQ(it->getMin(), 1);
  EXPECT_EQ(it->getMax(), 5);
  // Narrows the walk and repositions it in one call: 1..5 cut to 2..3 leaves 2 and 3.
  it->setBounds(2, 3);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{2, 3}));
  // The nodes read these variables by reference, so the reset sees the range 5..1, which is empty
  // because its lower bound exceeds its upper one.
  lb = 5;
  ub = 1;
  it->reset();
  EXPECT_FALSE(it->ok());
  node.bound = [] { return false; };
  it->reset();
  EXPECT_FALSE(it->ok());
  // An unbound range walks nothing but answers the widest interval, since nothing is known about
  // its values yet.
  EXPECT_EQ(it->getMin(), -KivIntMax);
  EXPECT_EQ(it->getMax(), KivIntMax);
  delete it;
}

TEST_F(SetExprIteratorTest, FloatRangesStepByOne) {
  auto* range = new (envI()) KivNumRangeExprI(envI(), valuedNum(0.5), valuedNum(2.7));
  FakeSetNode& node = setNode(range);
  auto* it = new (alloc()) KivNumRangeExprIIterator(alloc(), range, ev);
  // Steps start at the lower bound, not at a whole number: 0.5, 1.5, 2.5. The next would be 3.5,
  // above 2.7, so the upper bound itself is not visited.
  EXPECT_EQ(walk(it), (std::vector<KivNum>{0.5, 1.5, 2.5}));
  node.bound = [] { return false; };
  it->reset();
  EXPECT_FALSE(it->ok());
  EXPECT_EQ(it->evalLB(), -SetExprIteratorsInf);
  delete it;
}

TEST_F(SetExprIteratorTest, SetIteratorsWalkTheEvaluatorsCollection) {
  auto* index = new (envI()) KivIntCollectionIndexI(envI(), "S");
  // No node yet: the quiet construction walks nothing, a loud reset raises.
  auto* it = new (alloc()) KivIntCollectionIndexIIterator(alloc(), index, ev);
  EXPECT_FALSE(it->ok());
  // Passing false asks for the failure to be raised instead of being turned into an empty walk.
  EXPECT_RAISES(it->reset(false), KivWrongUsage, "can not extract");
  FakeSetNode& node = setNode(index, intSet({4, 1, 9}));
  it->reset(false);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{4, 1, 9}));
  // The bounds filter without sorting: 1 is skipped, while 4 and 9 keep their insertion order.
  it->setBounds(2, 9, false);
  EXPECT_EQ(walk(it), (std::vector<KivInt>{4, 9}));
  // A node never evaluated answers the no-bound values even with a collection.
  node.setStamp(0);
  EXPECT_EQ(it->getMin(), -KivIntMax);
  EXPECT_EQ(it->getMax(), KivIntMax);
  node.setStamp(1);
  // These are the extremes of the whole collection: 1 is answered although the last setBounds
  // started at 2.
  EXPECT_EQ(it->getMin(), 1);
  EXPECT_EQ(it->getMax(), 9);
  // An empty collection once evaluated.
  setNode(index, intSet({}));
  it->reset();
  EXPECT_FALSE(it->ok());
  // The ends are crossed, minimum above maximum, which tells an evaluated empty set from an
  // unbound one, where they are the widest interval.
  EXPECT_EQ(it->getMin(), KivIntMax);
  EXPECT_EQ(it->getMax(), -KivIntMax);
  delete it;
}

TEST_F(SetExprIteratorTest, SymbolSetIteratorsPositionOnAnElement) {
  auto* index = new (envI()) KivSymbolCollectionIndexI(envI(), "S");
  auto* symbols = new (envI()) KivAnySetI(envI(), false);
  owned_.push_back(symbols);
  symbols->add(sym("a"));
  symbols->add(sym("b"));
  setNode(index, symbols);
  auto* it = new (alloc()) KivSymbolCollectionIndexIIterator(alloc(), index, ev);
  EXPECT_EQ(walk(it).size(), 2u);
  // Works on an iterator already walked to its end, with no reset in between.
  it->positionAt(sym("b"), false);
  EXPECT_TRUE(it->ok());
  it->next();
  EXPECT_FALSE(it->ok());
  // A symbol missing from the set leaves the iterator not ok; even with false passed, nothing is
  // raised.
  it->positionAt(sym("z"), false);
  EXPECT_FALSE(it->ok());
  delete it;
}

TEST_F(SetExprIteratorTest, SetsByExtensionWalkTheirItemsInOrder) {
  // In the first case 5 lies above the upper bound but comes before 3, so an item out of bounds
  // must be skipped and not end the walk. The second case shows that duplicates are kept, and the
  // third that no items means an empty walk.
  struct Case {
    std::vector<KivInt> items;
    KivInt lb;
    KivInt ub;
    std::vector<KivInt> walked;
  } cases[] = {
      {{1, 5, 3}, 2, 4, {3}},
      {{2, 2}, -KivIntMax, KivIntMax, {2, 2}},
      {{}, -KivIntMax, KivIntMax, {}},
  };
  for (const Case& c : cases) {
    KivQelObjectArray items(envI(), 0);
    for (KivInt v : c.items) items.add(KivQelObject(v));
    auto* set = new (envI()) KivIntSetByExtensionExprI(envI(), items);
    setNode(set);
    auto* it = new (alloc()) KivIntSetByExtensionExprIIterator(alloc(), set, ev);
    it->setBounds(c.lb, c.ub);
    EXPECT_EQ(walk(it), c.walked);
    if (c.items.empty()) {
      EXPECT_EQ(it->getMin(), KivIntMax);
      EXPECT_EQ(it->getMax(), -KivIntMax);
    }
    delete it;
  }
}

TEST_F(SetExprIteratorTest, SetsByExtensionComputeExpressionItemsAndCheckPlainOnes) {
  // Not bound: nothing, and the no-bound default bounds.
  KivQelObjectArray one(envI(), 0);
  one.add(KivQelObject(KivInt(1)));
  auto* unbound = new (envI()) KivIntSetByExtensionExprI(envI(), one);
  auto* it = new (alloc()) KivIntSetByExtensionExprIIterator(alloc(), unbound, ev);
  EXPECT_FALSE(it->ok());
  EXPECT_EQ(it->getMin(), -KivIntMax);
  delete it;
  // Float items computed by the evaluator; a plain integer item read as a float.
  KivQelObjectArray floats(envI(), 0);
  // The cast makes the item an expression to evaluate instead of a plain value stored in the set.
  floats.add(KivQelObject(static_cast<KivExtractableI*>(valuedNum(2.5))));
  floats.add(KivQelObject(KivInt(3)));
  floats.add(KivQelObject(static_cast<KivExtractableI*>(valuedNum(-1.5))));
  auto* numbers = new (envI()) KivNumSetByExtensionExprI(envI(), floats);
  setNode(numbers);
  auto* nit = new (alloc()) KivNumSetByExtensionExprIIterator(alloc(), numbers, ev);
  EXPECT_EQ(walk(nit), (std::vector<KivNum>{2.5, 3.0, -1.5}));
  // Infinite bounds exclude nothing, and the iterator then answers the extremes of its items: -1.5
  // is the last item and 3.0 the middle one, so all of them have to be examined.
  nit->setBounds(-SetExprIteratorsInf, SetExprIteratorsInf);
  EXPECT_EQ(nit->getLowerBound(), -1.5);
  EXPECT_EQ(nit->getUpperBound(), 3.0);
  delete nit;
  // A plain symbol in an integer set.
  KivQelObjectArray wrong(envI(), 0);
  wrong.add(KivQelObject(KivInt(1)));
  wrong.add(KivQelObject(sym("a")));
  auto* mixed = new (envI()) KivIntSetByExtensionExprI(envI(), wrong);
  setNode(mixed);
  auto* mit = new (alloc()) KivIntSetByExtensionExprIIterator(alloc(), mixed, ev);
  // The bad item does not disturb construction: 1 is served first, and the error comes only when
  // the walk steps onto the symbol.
  EXPECT_TRUE(mit->ok());
  EXPECT_RAISES(mit->next(), KivWrongUsage, "ASSERT FAILED: Map Item is not an integer.");
  delete mit;
  // Symbols: a computed item is found by positionAt; the next step ends the walk.
  KivQelObjectArray names(envI(), 0);
  names.add(KivQelObject(sym("a")));
  auto* b = new (envI()) KivSymbolConstI(envI(), sym("b"));
  // Gives the constant a node of its own, so the iterator gets this item through the evaluator
  // while the plain symbol before it is read directly.
  ev->objectNode(b, [this]() -> void* { return sym("b"); });
  names.add(KivQelObject(static_cast<KivExtractableI*>(b)));
  auto* symbols = new (envI()) KivSymbolSetByExtensionExprI(envI(), names);
  setNode(symbols);
  auto* sit = new (alloc()) KivSymbolSetByExtensionExprIIterator(alloc(), symbols, ev);
  EXPECT_EQ(walk(sit), (std::vector<KivAny>{sym("a"), sym("b")}));
  sit->positionAt(sym("b"), false);
  EXPECT_TRUE(sit->ok());
  sit->next();
  EXPECT_FALSE(sit->ok());
  sit->positionAt(sym("c"), false);
  EXPECT_FALSE(sit->ok());
  delete sit;
}

TEST_F(SetExprIteratorTest, OperatorsEvaluateThroughTheDefaultEvaluator) {
  auto* index = new (envI()) KivIntCollectionIndexI(envI(), "S");
  auto* card = new (envI()) KivNumCollectionCardI(envI(), new (envI()) KivNumCollectionIndexI(envI(), "F"));
  // The node belongs to the cardinality expression itself, so F needs none. The null algorithm
  // below shows that the value comes from the installed evaluator.
  ev->numberNode(card, [] { return 3.0; });
  EXPECT_EQ(card->eval(nullptr), 3.0);
  // KivOrdered over a collection the evaluator can compute: ords over a constant owning a copy.
  setNode(index, intSet({3, 1, 2}));
  KivConstraint ordered = KivOrdered(KivIntCollectionExprArg(index), KivIntExprArg(i(1)), KivIntExprArg(i(2)));
  // A bracket right after "ord(" means the values were printed and not the name S, so the computed
  // copy was used. Either bracket style is accepted.
  EXPECT_EQ(displayOf(ordered.getImpl()).find("ord( [") != std::string::npos ||
                displayOf(ordered.getImpl()).find("ord( {") != std::string::npos,
            true)
      << displayOf(ordered.getImpl());
  // Over one it cannot compute: ords over the expression itself.
  auto* unknown = new (envI()) KivIntCollectionIndexI(envI(), "U");
  KivConstraint symbolic = KivOrdered(KivIntCollectionExprArg(unknown), KivIntExprArg(i(1)), KivIntExprArg(i(2)));
  EXPECT_NE(displayOf(symbolic.getImpl()).find("ord( U, 1 ) "), std::string::npos) << displayOf(symbolic.getImpl());
}

TEST_F(SetExprIteratorTest, OrdValueFindsPositionsAndReportsMissingValues) {
  KivIntSetI* set = intSet({3, 1, 2});
  // Positions count from 0 in insertion order: in {3, 1, 2} the value 3 is at 0 and 1 is at 1.
  EXPECT_EQ(KivOrdValue(KivIntCollection(set), KivInt(1)), 1);
  try {
    KivOrdValue(KivIntCollection(set), KivInt(7));
    ADD_FAILURE() << "no exception";
  } catch (const KivOrdValueNotFoundException& e) {
    EXPECT_EQ(e.getValueKind(), 0);
    const char* first = e.getMessage();
    const char* second = e.getMessage();
    EXPECT_STREQ(first, "Value not found using ord() : 7");
    EXPECT_STREQ(second, first);
    // Each call returns a different buffer with the same text, so a caller must not compare
    // messages by pointer.
    EXPECT_NE(first, second);
  }
  auto* floats = new (envI()) KivNumSetI(envI(), false);
  owned_.push_back(floats);
  floats->add(1.0);
  try {
    KivOrdValue(KivNumCollection(floats), 2.5);
    ADD_FAILURE() << "no exception";
  } catch (const KivOrdValueNotFoundException& e) {
    // The kind is 1 for a float value, against 0 for the integer above.
    EXPECT_EQ(e.getValueKind(), 1);
    EXPECT_EQ(lang_test::printOf(e), "Value not found using ord() : 2.5");
  }
  // KivOrdered over a constant set: positions 1 and 2 of {3, 1, 2}.
  KivIntExprI* a = new (envI()) KivIntLinTermI(envI(), 1);
  KivConstraint ordered = KivOrdered(KivIntSet(set), KivIntExprArg(a), KivIntExprArg(a));
  EXPECT_STREQ(ordered.getImpl()->getClassName(), "KivNumLTI");
  lang_test::Env other;
  // The second value is built in another environment, and operands of different environments are
  // refused.
  EXPECT_RAISES(
      KivOrdered(KivIntSet(set), KivIntExprArg(a), KivIntExprArg(new (other.impl()) KivIntLinTermI(other.impl(), 2))),
      KivWrongUsage, "KivOrdered: mixing env");
  EXPECT_RAISES(KivOrdered(KivIntSet(), KivIntExprArg(a), KivIntExprArg(a)), KivWrongUsage, "Using empty handle");
}

TEST_F(SetExprIteratorTest, SubMapsIndexMapsOfSetsLevelByLevel) {
  KivArray indexSets(env, 0);
  auto* first = new (envI()) KivIntRangeI(envI(), 1, 2);
  auto* second = new (envI()) KivIntRangeI(envI(), 1, 3);
  indexSets.add(first);
  indexSets.add(second);
  KivMapI* map = makeIntCollectionMap(envI(), indexSets);
  EXPECT_EQ(map->getNbDim(), 2);
  EXPECT_EQ(map->getTotalSize(), 6);
  EXPECT_EQ(map->getItemType(), KivTagIntCollection);
  // Read by reference through the index expressions, so later assignments redirect the same
  // sub-map chain.
  KivInt iValue = 2;
  KivInt jValue = 3;
  auto* root = makeIntCollectionSubMapRoot(map, KivMakeMapIndex(KivIntExprArg(valued(iValue))));
  auto* sub = makeIntCollectionSubMapSub(root, KivIntExprArg(valued(jValue)));
  EXPECT_EQ(root->getLevel(), 1);
  EXPECT_EQ(sub->getLevel(), 2);
  EXPECT_EQ(sub->getMap(), map);
  EXPECT_EQ(sub->getIndexer(), second);
  // Both indices print as x because the helper gives each index expression that name, whatever its
  // value.
  EXPECT_EQ(displayOf(sub), "IntCollections[x][x]");
  // The root's sub-map is the map of the second level at position 1 (value 2).
  KivQelObject level = root->getSubMap(ev);
  EXPECT_EQ(level.getTag(), KivTagMap);
  EXPECT_EQ(static_cast<KivMapI*>(level.getPointer())->getNbDim(), 1);
  // The deeper sub-map's parent is a map of one dimension.
  EXPECT_RAISES(sub->getSubMap(ev), KivWrongUsage, "Wrong dimension");
  EXPECT_RAISES(root->eval(nullptr), KivNotImplemented, "KivIntCollectionSubMapExprI::eval is not implemented");
  // Outside the first index set 1..2, so the lookup itself raises; the chain is not rebuilt.
  iValue = 7;
  EXPECT_THROW(root->getSubMap(ev), KivMapOutOfBoundException);
  // A copy of the chain shares the map.
  lang_test::Env other;
  auto* copy = static_cast<KivIntCollectionSubMapSubI*>(other.impl()->getCopy(sub));
  // The parent expression is copied into the other environment but the map is not, so the map must
  // outlive both chains.
  EXPECT_EQ(copy->getMap(), map);
  EXPECT_NE(copy->getParent(), root);
  EXPECT_EQ(copy->getLevel(), 2);
  // Switches display to the form that names classes and nests the parent; it is cleared again so
  // that later output keeps the short form.
  envI()->flags |= 0x20;
  EXPECT_EQ(displayOf(sub).rfind("KivIntCollectionSubMapSubI(x, KivIntCollectionSubMapRootI(x, ", 0), 0u);
  envI()->flags &= ~0x20;
  KivMapI* symbols = makeSymbolCollectionMap(envI(), indexSets);
  EXPECT_EQ(symbols->getItemType(), KivTagAnyCollection);
  // Counts only the first dimension, 1..2, whereas getTotalSize counts all 2 * 3 = 6 cells.
  EXPECT_EQ(symbols->getSize(), 2);
  // These objects are not in the fixture's owned list. The maps go before the index sets they were
  // built over.
  delete symbols;
  delete map;
  delete first;
  delete second;
}

}  // namespace

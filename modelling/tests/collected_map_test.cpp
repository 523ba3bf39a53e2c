// Tests of collected maps, their iterators under an evaluator and the use-count visitors.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "map_test_support.h"

using lang_test::FakeEvaluator;

namespace {

// A fake evaluator that keeps the algorithm's use counts on extraction and can refuse one object.
class CountingEvaluator : public FakeEvaluator {
public:
  using FakeEvaluator::FakeEvaluator;
  // The refusal comes first, so a refused object gets no use count that would have to be undone.
  // The tables are then grown to cover the object's id before its count is raised, and the fake's
  // own extraction comes last.
  void extractOne(KivExtractableI* x) override {
    if (x == refuse) throw KivAlgorithm::ExtractFailure("refused");
    reserveExtractedTables(x->getId());
    incrUseCount(x);
    FakeEvaluator::extractOne(x);
  }
  // Counts how often the flag is raised. The flag is lowered again before a test can look, so
  // reading it afterwards would not show that it was ever up.
  void setNestedExtraction() override {
    ++nestedRaised;
    FakeEvaluator::setNestedExtraction();
  }
  // Both answers come from one set, so a test turns an expression into a variable node by
  // inserting it, even while an iterator is open. Everything else has no value object.
  bool hasVariableNode(KivExtractableI* x) override { return variables.count(x) != 0; }
  KivExtractableI* getValueObject(KivExtractableI* x) override { return variables.count(x) != 0 ? x : nullptr; }

  // While this is null, no object is refused.
  KivExtractableI* refuse = nullptr;
  std::set<KivExtractableI*> variables;
  int nestedRaised = 0;
};

// Records the children a visit reaches.
class CollectedMapChildRecorder : public KivExtractableVisitor {
public:
  void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
  std::vector<KivExtractableI*> children;
};

// A template, so that exceptions of unrelated classes can be printed without a shared base; the
// type only needs print on a stream.
template <class E>
std::string collectedMapPrinted(const E& e) {
  std::ostringstream os;
  e.print(os);
  return os.str();
}

class CollectedMapTest : public MapFixture {
protected:
  // A one-dimensional integer map over lb..ub holding the values in order.
  KivMapI* intMap(KivInt lb, std::initializer_list<KivInt> values) {
    // The upper bound follows from the number of values: lb 5 with three values gives 5..7.
    KivMapI* map = mapOf({range(lb, lb + static_cast<KivInt>(values.size()) - 1)}, KivTagInt);
    KivInt key = lb;
    for (KivInt v : values) map->setAt(keys({KivQelObject(key++)}), KivQelObject(v));
    return map;
  }
  // The item type is taken from the caller and not from the map, so a map of floats or variables
  // needs it passed. One test below leaves out the variable type on purpose.
  template <class Map = KivMapAsNumCollectedMapI>
  Map* collected(KivMapI* map, KivNumCollectedMap::Type type = KivNumCollectedMap::IntValues) {
    return new (envI()) Map(envI(), map, type);
  }
  // Reads every item of a numeric map: (item number, key, integer value).
  std::vector<std::vector<KivInt>> read(KivNumCollectedMapI* map, KivAdvModelEvaluatorI* evaluator) {
    // Goes through the implementation for the item number, the key and the integer value, so it
    // suits maps of integers only. The iterator is ended by hand; leaving the scope is not relied
    // on for that.
    std::vector<std::vector<KivInt>> items;
    KivNumCollectedMap::Iterator it(map, evaluator);
    for (; it.getImpl()->ok(); it.getImpl()->next())
      items.push_back({it.getImpl()->getItemNumber(), it.getImpl()->getKey(), it.getImpl()->getIntValue()});
    it.end();
    return items;
  }
  // Builds a comprehension in which index runs over the given values: they go into an integer set,
  // the set into a constant collection, the collection into the index's generator, and that
  // generator alone into the array. An empty list gives a comprehension with no items.
  KivComprehensionI* over(const KivIntIndex& index, std::initializer_list<KivInt> values) {
    auto* set = new (envI()) KivIntSetI(envI(), false);
    for (KivInt v : values) set->add(v);
    auto* generator = index.getImpl()->makeGenerator(new (envI()) KivIntCollectionConstI(envI(), set, 1));
    KivExtractableArray generators(env, 1);
    generators[0] = KivExtractable(generator);
    return new (envI()) KivComprehensionI(envI(), generators);
  }
  // The bounds are expressions, not plain integers, so a test can give one of them a number
  // through the evaluator.
  KivIntRangeExprI* rangeExpr(KivInt lb, KivInt ub) {
    return new (envI()) KivIntRangeExprI(envI(), KivIntExpr(env, lb).getImpl(), KivIntExpr(env, ub).getImpl());
  }
};

TEST_F(CollectedMapTest, MapBasedItemsAreReadInWalkingOrderWithItemNumbersAsKeys) {
  CountingEvaluator evaluator(envI());
  KivMapI* map = intMap(5, {10, 20, 30});
  auto* c = collected(map);
  // The map is indexed 5..7 yet the keys are 0, 1 and 2: for a map-based collected map the key
  // repeats the item number. The index 5 is visible only through getFirstIndex.
  EXPECT_EQ(read(c, &evaluator), (std::vector<std::vector<KivInt>>{{0, 0, 10}, {1, 1, 20}, {2, 2, 30}}));
  EXPECT_EQ(c->getFirstIndex(&evaluator), 5);
  EXPECT_TRUE(c->isIntIndexed());
  EXPECT_EQ(c->getNbDim(), 1);
  // There is no range expression behind a stored map, so callers must expect null here.
  EXPECT_EQ(c->getIndexRange(), nullptr);
  // Map-based collected maps report -1 in place of a number of references.
  EXPECT_EQ(c->getReferenceCount(), -1);

  // Two dimensions: last dimension fastest.
  KivMapI* grid = mapOf({range(0, 1), range(0, 1)}, KivTagInt);
  KivInt v = 0;
  for (KivInt i = 0; i < 2; ++i)
    for (KivInt j = 0; j < 2; ++j) grid->setAt(keys({KivQelObject(i), KivQelObject(j)}), KivQelObject(++v));
  auto* g = collected(grid);
  // The values were written row by row, so (0,1) holds 2 and (1,0) holds 3. Reading them back as
  // 1, 2, 3, 4 fixes the walking order, and the item number runs on across rows.
  EXPECT_EQ(read(g, &evaluator), (std::vector<std::vector<KivInt>>{{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}}));
  EXPECT_EQ(g->getNbDim(), 2);
  EXPECT_TRUE(g->isIntIndexed());

  // Float items, and an empty map.
  KivMapI* floats = mapOf({range(0, 1)}, KivTagNum);
  floats->setAt(keys({KivQelObject(KivInt{1})}), KivQelObject(2.5));
  // The type can be derived from the tag of the map's items: float items give NumValues, integer
  // items IntValues.
  EXPECT_EQ(KivMapAsNumCollectedMapI::KindOfMap(floats), KivNumCollectedMap::NumValues);
  EXPECT_EQ(KivMapAsNumCollectedMapI::KindOfMap(map), KivNumCollectedMap::IntValues);
  // A map of variables tags its items as integer expressions.
  EXPECT_EQ(KivMapAsNumCollectedMapI::KindOfMap(mapOf({range(0, 1)}, KivTagIntExpr)), KivNumCollectedMap::IntVars);
  // Only index 1 was given a value, so the test steps past index 0 before it reads.
  KivNumCollectedMap::Iterator it(collected(floats, KivNumCollectedMap::NumValues), &evaluator);
  it.getImpl()->next();
  EXPECT_EQ(it.getImpl()->getNumValue(), 2.5);
  it.end();
  KivNumCollectedMap::Iterator none(collected(mapOf({range(1, 0)}, KivTagInt)), &evaluator);
  // The range 1..0 holds nothing, so the iterator is finished from the start. It is ended all the
  // same.
  EXPECT_FALSE(none.getImpl()->ok());
  none.end();
}

TEST_F(CollectedMapTest, FirstIndexAndIndexerQueriesOfMapBasedMaps) {
  auto* set = new (envI()) KivIntSetI(envI(), false);
  owned_.push_back(set);
  for (KivInt v : {7, 3, 5}) set->add(v);
  auto* bySet = collected(mapOf({set}, KivTagInt));
  // The set was filled as 7, 3, 5 and the first index is 3, the smallest and not the first one
  // added. No evaluator is needed when the indexer is a set.
  EXPECT_EQ(bySet->getFirstIndex(nullptr), 3);
  EXPECT_TRUE(bySet->isIntSetIndexed());
  // The indexer comes back as the same object, not as a copy.
  EXPECT_EQ(bySet->getIntSetIndex(), set);

  auto* floats = new (envI()) KivNumSetI(envI(), false);
  owned_.push_back(floats);
  floats->add(0.5);
  auto* byFloats = collected(mapOf({floats}, KivTagInt));
  // A set of floats has no integer to start from. The collected map can still be built; the
  // refusal comes only when the first index is asked for.
  EXPECT_THROW_TEXT(byFloats->getFirstIndex(nullptr), KivNotImplemented,
                    "KivMapAsNumCollectedMapI: Can only use range and set for now");
  auto* extractables = new (envI()) KivMapAsExtractableCollectedMapI(envI(), mapOf({floats}, KivTagObject), 0);
  EXPECT_THROW_TEXT(extractables->getFirstIndex(nullptr), KivNotImplemented,
                    "KivMapAsExtractableCollectedMapI: Can only use range and set for now");
  auto* byRange = collected(intMap(0, {1}));
  EXPECT_FALSE(byRange->isIntSetIndexed());
  // Callers must check isIntSetIndexed first, because asking a range-indexed map for its set
  // throws instead of returning null.
  EXPECT_THROW_TEXT(byRange->getIntSetIndex(), KivWrongUsage,
                    "Cannot get an intSetIndex when the indexer is not an intSet.");

  auto* symbols = new (envI()) KivAnySetI(envI(), false);
  owned_.push_back(symbols);
  symbols->add(sym("a"));
  EXPECT_FALSE(collected(mapOf({symbols}, KivTagInt))->isIntIndexed());
  // The same symbols as above, but with two dimensions the answer turns to true: symbol indexers
  // rule it out here only in the one-dimensional case.
  EXPECT_TRUE(collected(mapOf({symbols, symbols}, KivTagInt))->isIntIndexed());
}

TEST_F(CollectedMapTest, AppendedMapsReadTheLeftPartThenTheRight) {
  CountingEvaluator evaluator(envI());
  auto* two = collected(intMap(0, {1, 2}));
  auto* three = collected(intMap(0, {3, 4, 5}));
  auto* empty = collected(mapOf({range(1, 0)}, KivTagInt));
  auto* both = new (envI()) KivAppendedNumCollectedMapI(envI(), two, three);
  // The right part's items are renumbered to follow the left's: with two items on the left, the
  // value 3 gets item number and key 2, although it is item 0 of its own map.
  EXPECT_EQ(read(both, &evaluator),
            (std::vector<std::vector<KivInt>>{{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}}));
  // With nothing on the left the iterator must already stand on the right part when it opens, or
  // the first check of ok would end the walk.
  auto* leftEmpty = new (envI()) KivAppendedNumCollectedMapI(envI(), empty, two);
  EXPECT_EQ(read(leftEmpty, &evaluator), (std::vector<std::vector<KivInt>>{{0, 0, 1}, {1, 1, 2}}));
  // One object may serve as both parts.
  auto* bothEmpty = new (envI()) KivAppendedNumCollectedMapI(envI(), empty, empty);
  EXPECT_TRUE(read(bothEmpty, &evaluator).empty());

  // Different dimensions are accepted; the left part's count is reported.
  auto* grid = collected(mapOf({range(0, 1), range(0, 1)}, KivTagInt));
  // The right part has one dimension and is not consulted for the count.
  EXPECT_EQ((new (envI()) KivAppendedNumCollectedMapI(envI(), grid, two))->getNbDim(), 2);

  auto* floats = collected(mapOf({range(0, 1)}, KivTagNum), KivNumCollectedMap::NumValues);
  // Each row is one refused pair with its text; the third fails because integer and float items
  // cannot share one map.
  const struct {
    KivNumCollectedMapI* left;
    KivNumCollectedMapI* right;
    const char* text;
  } refusals[] = {
      {nullptr, two, "KivAppendedNumCollectedMapI using null left map"},
      {two, nullptr, "KivAppendedNumCollectedMapI using null right map"},
      {two, floats, "KivAppendedNumCollectedMapI using different types"},
  };
  for (const auto& r : refusals)
    EXPECT_THROW_TEXT(new (envI()) KivAppendedNumCollectedMapI(envI(), r.left, r.right), KivWrongUsage, r.text);
  // The last argument is the item type. The two maps differ only in that, 0 against 1, which is
  // enough for the refusal below.
  auto* objects = new (envI()) KivMapAsExtractableCollectedMapI(envI(), mapOf({range(0, 1)}, KivTagObject), 0);
  auto* other = new (envI()) KivMapAsExtractableCollectedMapI(envI(), mapOf({range(0, 1)}, KivTagObject), 1);
  EXPECT_THROW_TEXT(new (envI()) KivAppendedExtractableCollectedMapI(envI(), nullptr, objects), KivWrongUsage,
                    "KivAppendedExtractableCollectedMapI using null left map");
  EXPECT_THROW_TEXT(new (envI()) KivAppendedExtractableCollectedMapI(envI(), objects, nullptr), KivWrongUsage,
                    "KivAppendedExtractableCollectedMapI using null right map");
  EXPECT_THROW_TEXT(new (envI()) KivAppendedExtractableCollectedMapI(envI(), objects, other), KivWrongUsage,
                    "KivAppendedExtractableCollectedMapI using different types");
}

TEST_F(CollectedMapTest, AppendedMapsCountTheirPartsExpressions) {
  KivIntIndex i(env, "i");
  KivIntExpr value = i * 2;
  auto* range = rangeExpr(1, 3);
  auto* real = new (envI())
      KivRealNumCollectedMapI(envI(), over(i, {1, 2, 3}), range, value.getImpl(), KivNumCollectedMap::IntValues);
  EXPECT_EQ(range->getReferenceCount(), 2);
  // The handle holds the value as well, so its count is taken relative to this point, as is the
  // comprehension's.
  KivInt valueCount = value.getImpl()->getReferenceCount();
  KivInt comprehensionCount = real->getComprehension()->getReferenceCount();
  {
    // The same map is passed for both parts, so each of its expressions gains two references: the
    // range goes from 2 to 4. An appended map counts its parts' expressions once per part, not
    // once per distinct object.
    auto* appended = new (envI()) KivAppendedNumCollectedMapI(envI(), real, real);
    EXPECT_EQ(range->getReferenceCount(), 4);
    EXPECT_EQ(value.getImpl()->getReferenceCount(), valueCount + 2);
    EXPECT_EQ(real->getComprehension()->getReferenceCount(), comprehensionCount + 2);
    delete appended;
  }
  // Deleting the appended map must give back exactly what it took, or the expressions would never
  // be released, or be released too early.
  EXPECT_EQ(range->getReferenceCount(), 2);
  EXPECT_EQ(value.getImpl()->getReferenceCount(), valueCount);
  EXPECT_EQ(real->getComprehension()->getReferenceCount(), comprehensionCount);
}

TEST_F(CollectedMapTest, RealIteratorsWalkTheComprehensionAndKeepTheValueExtracted) {
  auto* evaluator = FakeEvaluator::Install<CountingEvaluator>(envI());
  KivIntIndex i(env, "i");
  KivIntExpr value = i * 10;
  // The node reads the index anew on each call, so the value follows the iteration: 10, 20, 30 for
  // 1, 2, 3.
  evaluator->numberNode(value.getImpl(), [&] { return evaluator->valueOf(i.getImpl()).toNum() * 10; });
  auto* range = rangeExpr(3, 10);
  // The first index and the keys are worked out from this number.
  evaluator->numberNode(range->getLB(), [] { return 3.0; });
  auto* map = new (envI())
      KivRealNumCollectedMapI(envI(), over(i, {1, 2, 3}), range, value.getImpl(), KivNumCollectedMap::IntVars);
  EXPECT_EQ(map->getFirstIndex(evaluator), 3);
  {
    KivNumCollectedMap::Iterator it(map, evaluator);
    // Opening the iterator extracts the value once and holds that use for the whole walk, instead
    // of extracting it for each item.
    EXPECT_EQ(evaluator->getUseCount(value.getImpl()), 1);
    EXPECT_EQ(evaluator->nestedRaised, 2);  // the value, then the range
    // The flag is raised only while something is being extracted and has to be down again once the
    // constructor returns.
    EXPECT_FALSE(evaluator->isNestedExtraction());
    std::vector<KivInt> keys, values;
    for (; it.getImpl()->ok(); it.getImpl()->next()) {
      keys.push_back(it.getImpl()->getKey());
      values.push_back(it.getImpl()->getIntValue());
    }
    // Keys count up from the range's lower bound 3. They are neither the item numbers 0, 1, 2 nor
    // the index values 1, 2, 3. The range 3..10 is longer than the walk, and the iterator does not
    // object; sizes are compared in checkRange only.
    EXPECT_EQ(keys, (std::vector<KivInt>{3, 4, 5}));
    EXPECT_EQ(values, (std::vector<KivInt>{10, 20, 30}));
    it.end();
  }
  // The use is given back by end, not before, so an iterator that is not ended would keep the
  // value extracted.
  EXPECT_EQ(evaluator->getUseCount(value.getImpl()), 0);
  EXPECT_EQ(evaluator->openIterations, evaluator->closedIterations);
  // The size given must match the range: 10 - 3 + 1 = 8.
  EXPECT_NO_THROW(map->checkRange(evaluator, 8));

  // A value that is not a variable node under the evaluator.
  KivNumCollectedMap::Iterator it(map, evaluator);
  // The map's type is IntVars, so the check on the item type passes and the failure comes from the
  // value having no variable node. The float query is refused on the type alone.
  EXPECT_THROW_TEXT(it.getIntVar(), KivWrongUsage, "bad CP context");
  EXPECT_THROW_TEXT(it.getNumVar(), KivWrongUsage, "KivNumCollectedMap::Iterator::getNumVar : Bad type of item.");
  // The open iterator sees this at once. The next check asks the implementation, which does not
  // apply the handle's check on the item type.
  evaluator->variables.insert(value.getImpl());
  EXPECT_EQ(it.getImpl()->getNumVar(), value.getImpl());
  it.end();

  // An empty comprehension still holds one use of the value until end.
  auto* empty = new (envI())
      KivRealNumCollectedMapI(envI(), over(i, {}), nullptr, value.getImpl(), KivNumCollectedMap::IntValues);
  KivNumCollectedMap::Iterator none(empty, evaluator);
  EXPECT_FALSE(none.getImpl()->ok());
  EXPECT_EQ(evaluator->getUseCount(value.getImpl()), 1);
  none.end();
  EXPECT_EQ(evaluator->getUseCount(value.getImpl()), 0);
  EXPECT_EQ(evaluator->openIterations, evaluator->closedIterations);
}

TEST_F(CollectedMapTest, AValueThatCannotBeExtractedLeavesNothingOpen) {
  auto* evaluator = FakeEvaluator::Install<CountingEvaluator>(envI());
  KivIntIndex i(env, "i");
  KivIntExpr value = i + 1;
  evaluator->refuse = value.getImpl();
  auto* map = new (envI())
      KivRealNumCollectedMapI(envI(), over(i, {1, 2}), nullptr, value.getImpl(), KivNumCollectedMap::IntValues);
  // The evaluator's ExtractFailure reaches the caller as a KivWrongUsage with its own text. No
  // iterator exists after the throw, so there is nothing to call end on, and the constructor has
  // to undo its own work.
  EXPECT_THROW_TEXT(KivNumCollectedMap::Iterator(map, evaluator), KivWrongUsage,
                    "Invalid all statement : impossible to extract sub expression");
  // Left raised, the flag would make later extractions pass for nested ones.
  EXPECT_FALSE(evaluator->isNestedExtraction());
  EXPECT_EQ(evaluator->openIterations, evaluator->closedIterations);
  // The iteration over the comprehension must be closed and also gone from the evaluator's list of
  // open iterators.
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
}

TEST_F(CollectedMapTest, RangeChecksCompareNonDegenerateRangesOnly) {
  CountingEvaluator evaluator(envI());
  KivIntIndex i(env, "i");
  KivIntExpr value = i + 0;
  // Makes a map whose comprehension has one item whatever the bounds, which shows that checkRange
  // compares its argument with the range and not with the number of items.
  auto real = [&](KivInt lb, KivInt ub) {
    return new (envI()) KivRealNumCollectedMapI(envI(), over(i, {1}), rangeExpr(lb, ub), value.getImpl(),
                                                KivNumCollectedMap::IntValues);
  };
  // A range of one value, 5..5, accepts another size, here 7.
  EXPECT_NO_THROW(real(5, 5)->checkRange(&evaluator, 7));
  EXPECT_NO_THROW(real(1, 3)->checkRange(&evaluator, 3));
  // With the lower bound above the upper one there is no size to compare, and 9 is accepted.
  EXPECT_NO_THROW(real(4, 1)->checkRange(&evaluator, 9));
  // 1..3 holds 3 values and 4 are claimed, so this one must throw. It is caught by hand because
  // the test also looks inside the exception.
  auto* wrong = real(1, 3);
  try {
    wrong->checkRange(&evaluator, 4);
    ADD_FAILURE() << "no exception";
  } catch (const KivNumCollectedMapRangeException& e) {
    EXPECT_EQ(e.getMap(), wrong);
    std::ostringstream range;
    wrong->getIndexRange()->display(range);
    EXPECT_EQ(collectedMapPrinted(e), " Mismatch range in the collected map indexed with \n" + range.str());
  }
  // A map-based collected map has no index range, so even 99 for a single item is accepted.
  EXPECT_NO_THROW(collected(intMap(0, {1}))->checkRange(&evaluator, 99));
}

TEST_F(CollectedMapTest, ExceptionTexts) {
  auto* map = collected(intMap(0, {1}));
  KivIntVar x(env, 0, 1, "x");
  // Most texts below open with the display of the object in which the error happened, so the
  // prefix is built once from x.
  const std::string in = "In " + displayed(x.getImpl());
  EXPECT_EQ(collectedMapPrinted(KivNumCollectedMapException(map, x.getImpl())),
            in + "\nError when accessing the map:\nKivMapAsNumCollectedMapI");
  // The map has no index range to show, so the text falls back to the words for default indexing.
  EXPECT_EQ(collectedMapPrinted(KivNumCollectedMapOutOfBoundException(map, KivObjectBase(KivInt{7}), x.getImpl())),
            in + "\n7 is out of bounds when accessing element in the collected map indexed with \n default indexing");
  EXPECT_EQ(collectedMapPrinted(KivNumCollectedMapUnboundException(map, x.getImpl(), x.getImpl())),
            in + "\n Invalid all statement: unbound sub expression: " + displayed(x.getImpl()) + "\n");
  // A size of -1 stands for unknown: the message then leaves both sizes out, although the other
  // one is known to be 3.
  EXPECT_EQ(collectedMapPrinted(KivNumCollectedMapMismatchSizeException(map, 3, map, -1, x.getImpl())),
            in + "\n mismatch size between the two maps.");
  EXPECT_EQ(collectedMapPrinted(KivNumCollectedMapMismatchSizeException(map, 3, map, 4, x.getImpl())),
            in + "\n mismatch size between the two maps. 3 and 4.\n");
  auto* objects = new (envI()) KivMapAsExtractableCollectedMapI(envI(), intMap(0, {1}), 0);
  // The 2 is what the caller expected; the 1 is read from the map itself.
  EXPECT_EQ(collectedMapPrinted(KivWrongExtractableCollectedMapDimensionException(objects, 2, x.getImpl())),
            in + "\n a map of 2 dimensions is expected.\n   the collected map has 1 dimensions.");
  // The object in which the error happened may be null; the sub-expression comes after it and must
  // still be returned.
  KivNumCollectedMapUnboundException copied(KivNumCollectedMapUnboundException(map, nullptr, x.getImpl()));
  EXPECT_EQ(copied.getSubExpression(), x.getImpl());
  // The map is required, and the constructor of the exception reports its absence by throwing a
  // different exception.
  EXPECT_THROW_TEXT(KivNumCollectedMapException(nullptr, nullptr), KivWrongUsage,
                    "KivNumCollectedMapException: constructor with NULL map.");
  EXPECT_THROW_TEXT(KivExtractableCollectedMapRangeException(nullptr), KivWrongUsage,
                    "KivExtractableCollectedMapException: constructor with NULL map.");
}

TEST_F(CollectedMapTest, DisplaysVisitsAndClones) {
  KivIntIndex i(env, "i");
  KivIntExpr value = i * 3;
  auto* indexRange = rangeExpr(0, 1);
  // Each call makes a new comprehension but shares the range and the value, so the two maps are
  // distinct while their expressions partly coincide.
  auto real = [&] {
    return new (envI())
        KivRealNumCollectedMapI(envI(), over(i, {1, 2}), indexRange, value.getImpl(), KivNumCollectedMap::IntVars);
  };
  auto* r1 = real();
  // The left part of the larger map is itself an appended map. The display below runs through the
  // nesting from left to right without brackets.
  auto* left = new (envI()) KivAppendedNumCollectedMapI(envI(), r1, real());
  KivMapI* items = mapOf({range(0, 1)}, KivTagIntExpr);
  KivIntVar a(env, 0, 1, "a"), b(env, 0, 1, "b");
  items->setAt(keys({KivQelObject(KivInt{0})}), KivQelObject(a));
  items->setAt(keys({KivQelObject(KivInt{1})}), KivQelObject(b));
  auto* byMap = collected<KivMapExprAsNumCollectedMapI>(items, KivNumCollectedMap::IntVars);
  auto* all = new (envI()) KivAppendedNumCollectedMapI(envI(), left, byMap);
  EXPECT_EQ(displayed(all),
            "KivRealNumCollectedMapI append KivRealNumCollectedMapI append KivMapExprAsNumCollectedMapI");
  // The display names only the parts, so the class name is checked on its own.
  EXPECT_STREQ(all->getClassName(), "KivAppendedNumCollectedMapI");

  CollectedMapChildRecorder visits;
  r1->visitSubExtractables(&visits);
  // The order is range, comprehension, value, which differs from the constructor's, where the
  // comprehension comes first.
  EXPECT_EQ(visits.children, (std::vector<KivExtractableI*>{indexRange, r1->getComprehension(), value.getImpl()}));
  CollectedMapChildRecorder leaves;
  byMap->visitSubExtractables(&leaves);
  // This class visits the variables stored in the map, in the order of their keys.
  EXPECT_EQ(leaves.children, (std::vector<KivExtractableI*>{a.getImpl(), b.getImpl()}));
  CollectedMapChildRecorder noLeaves;
  // The same stored map seen through KivMapAsNumCollectedMapI has no children to visit, even
  // though its items are variables.
  collected(items, KivNumCollectedMap::IntValues)->visitSubExtractables(&noLeaves);
  EXPECT_TRUE(noLeaves.children.empty());
  CollectedMapChildRecorder parts;
  all->visitSubExtractables(&parts);
  // Only the two direct parts are reported; going down into them is left to the visitor.
  EXPECT_EQ(parts.children, (std::vector<KivExtractableI*>{left, byMap}));

  // Copies: map-based ones share the stored map; real ones copy their parts.
  KivEnv other;
  auto* mapCopy = static_cast<KivMapExprAsNumCollectedMapI*>(other.getImpl()->getCopy(byMap));
  EXPECT_STREQ(mapCopy->getClassName(), "KivMapExprAsNumCollectedMapI");
  // The copy lives in the other environment but points to the stored map of this one, so that map
  // has to outlive the copy. The other environment is ended below while items still exists.
  EXPECT_EQ(mapCopy->getMap(), items);
  EXPECT_EQ(mapCopy->getType(), KivNumCollectedMap::IntVars);
  auto* realCopy = static_cast<KivRealNumCollectedMapI*>(other.getImpl()->getCopy(r1));
  EXPECT_EQ(realCopy->getEnv(), other.getImpl());
  EXPECT_NE(realCopy->getComprehension(), nullptr);
  // A different comprehension shows that the part was really copied and not shared, unlike the
  // stored map above.
  EXPECT_NE(realCopy->getComprehension(), r1->getComprehension());
  EXPECT_EQ(realCopy->getValue()->getEnv(), other.getImpl());
  EXPECT_EQ(realCopy->getIndexRange()->getEnv(), other.getImpl());
  EXPECT_EQ(realCopy->getName(), nullptr);
  other.end();
}

TEST_F(CollectedMapTest, HandlesRefuseEmptyParts) {
  CountingEvaluator evaluator(envI());
  // An empty map handle and an empty evaluator are refused when the iterator is built, each with a
  // text that names the empty handle.
  EXPECT_THROW_TEXT(KivNumCollectedMap::Iterator(KivNumCollectedMap(), &evaluator), KivWrongUsage,
                    "ASSERT FAILED: Using empty KivNumCollectedMap handle");
  EXPECT_THROW_TEXT(KivNumCollectedMap::Iterator(collected(intMap(0, {1})), nullptr), KivWrongUsage,
                    "ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  // A default iterator has no implementation, so even end throws; call it only on an iterator that
  // was opened.
  EXPECT_THROW_TEXT(KivNumCollectedMap::Iterator().end(), KivWrongUsage,
                    "ASSERT FAILED: Using empty KivNumCollectedMap::Iterator handle");
  EXPECT_THROW_TEXT(KivExtractableCollectedMap::Iterator(KivExtractableCollectedMap(), &evaluator), KivWrongUsage,
                    "ASSERT FAILED: Using empty KivExtractableCollectedMap handle");
  EXPECT_THROW_TEXT(KivExtractableCollectedMap::Iterator().getIntVar(), KivWrongUsage,
                    "ASSERT FAILED: Using empty KivExtractableCollectedMap::Iterator handle");
  KivNumCollectedMap::Iterator values(collected(intMap(0, {1})), &evaluator);
  // This map holds integer values, so the query fails on the item type before any variable is
  // looked for.
  EXPECT_THROW_TEXT(values.getIntVar(), KivWrongUsage, "KivNumCollectedMap::Iterator::getIntVar : Bad type of item.");
  values.end();

  auto* map = collected(intMap(0, {1}));
  // The cast returns the same pointer when the class fits. Null covers two cases, a null argument
  // and an object of another class, so callers cannot tell them apart from the result.
  EXPECT_EQ(KivAsNumCollectedMap(map), map);
  EXPECT_EQ(KivAsNumCollectedMap(nullptr), nullptr);
  EXPECT_EQ(KivAsNumCollectedMap(range(0, 1)), nullptr);
  EXPECT_EQ(KivAsExtractableCollectedMap(map), nullptr);
  EXPECT_NE(KivCountDiffCollectedMapI::GetTypeIndex(), 0);
}

TEST_F(CollectedMapTest, ExtractableMapsReadTheirObjects) {
  CountingEvaluator evaluator(envI());
  KivIntVar a(env, 0, 1, "a"), b(env, 0, 1, "b");
  KivMapI* items = mapOf({range(2, 3)}, KivTagObject);
  items->setAt(keys({KivQelObject(KivInt{2})}), KivQelObject(a));
  items->setAt(keys({KivQelObject(KivInt{3})}), KivQelObject(b));
  // Both parts stand over the same stored map, so each variable is read twice.
  auto* left = new (envI()) KivMapAsExtractableCollectedMapI(envI(), items, 0);
  auto* right = new (envI()) KivMapAsExtractableCollectedMapI(envI(), items, 0);
  auto* both = new (envI()) KivAppendedExtractableCollectedMapI(envI(), left, right);
  std::vector<KivExtractableI*> objects;
  std::vector<KivInt> keys;
  KivExtractableCollectedMap::Iterator it(both, &evaluator);
  for (; it.getImpl()->ok(); it.getImpl()->next()) {
    // Read through the handle, which accepts these items as integer variables; the key is taken
    // from the implementation.
    objects.push_back(it.getIntVar());
    keys.push_back(it.getImpl()->getKey());
  }
  it.end();
  EXPECT_EQ(objects, (std::vector<KivExtractableI*>{a.getImpl(), b.getImpl(), a.getImpl(), b.getImpl()}));
  // Keys run on from the left part into the right and start at 0, although the stored map is
  // indexed 2..3. As with numeric maps, that 2 shows only in getFirstIndex.
  EXPECT_EQ(keys, (std::vector<KivInt>{0, 1, 2, 3}));
  EXPECT_EQ(left->getFirstIndex(&evaluator), 2);
  EXPECT_EQ(displayed(both), "KivMapAsExtractableCollectedMapI append KivMapAsExtractableCollectedMapI");
  CollectedMapChildRecorder leaves;
  left->visitSubExtractables(&leaves);
  // The map's objects count as its children here, unlike the items of KivMapAsNumCollectedMapI.
  EXPECT_EQ(leaves.children.size(), 2u);
}

}  // namespace

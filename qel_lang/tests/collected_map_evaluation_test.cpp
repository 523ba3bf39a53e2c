// Collected maps read through the language evaluator: the items of "all" comprehensions over maps of
// decision variables and of data, with their keys, and the use counts the iteration holds.
#include <gtest/gtest.h>

#include <vector>

#include "evaluator_fixture.h"
#include "kiv/array_handles.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/map.h"
#include "kiv/operators.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/variables.h"

namespace {

class CollectedMapEvaluationTest : public EvaluatorTest {
protected:
  ~CollectedMapEvaluationTest() override {
    // Released from the users to the used: the key arrays first, then the maps, and last the
    // ranges the maps were built over.
    for (KivQelObjectArray& a : held_) a.end();
    for (KivMapI* m : maps_) delete m;
    for (KivDataCollectionI* c : owned_) delete c;
  }
  // A one-dimensional map over lb..ub.
  KivMapI* map(KivInt lb, KivInt ub, std::int32_t tag) {
    // The map is built over this range but does not delete it, so the fixture keeps it until the
    // maps are gone.
    auto* r = new (env()) KivIntRangeI(env(), lb, ub);
    owned_.push_back(r);
    KivArray indexSets(env_, 0);
    indexSets.add(r);
    KivMapI* m = KivMapI::makeFromIndexSets(env(), indexSets, tag);
    // The array only carries the index sets into the factory and is ended once the map exists.
    indexSets.end();
    maps_.push_back(m);
    return m;
  }
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(env(), 0);
    for (const KivQelObject& v : values) array.add(v);
    // The destructor ends the array through this handle, so callers must not end what they get.
    held_.push_back(array);
    return array;
  }
  // m[i], the map read at the index.
  KivExtractableI* at(KivMapI* m, const KivIntIndex& i) {
    // The key is the index as an expression, not a number, so the result is an expression whose
    // value follows i during the iteration.
    return m->getAt(keys({KivQelObject(KivIntExpr(i.getImpl()))})).getExtractable();
  }
  // all[lb..ub](i in values) body.
  KivRealNumCollectedMapI* all(const KivIntIndex& i, std::initializer_list<KivInt> values, KivInt lb, KivInt ub,
                               KivNumExprI* body, KivNumCollectedMap::Type type) {
    // The range supplies the keys and the generator supplies the items, in the order of its
    // values; the callers give ranges with as many keys as there are items.
    auto* range = new (env()) KivIntRangeExprI(env(), KivIntExpr(env_, lb).getImpl(), KivIntExpr(env_, ub).getImpl());
    return new (env()) KivRealNumCollectedMapI(env(), over({generator(i, values)}), range, body, type);
  }

  std::vector<KivQelObjectArray> held_;
  std::vector<KivMapI*> maps_;
  std::vector<KivDataCollectionI*> owned_;
};

TEST_F(CollectedMapEvaluationTest, AllOverDecisionVariablesGivesEachItemsVariable) {
  KivMapI* x = map(1, 3, KivTagIntExpr);
  std::vector<KivIntVar> vars;
  for (KivInt k = 1; k <= 3; ++k) {
    // Each variable gets its own upper bound, 10, 20 or 30, so that the bound read back later
    // tells which variable the evaluator reached.
    vars.emplace_back(env_, 0, 10 * k);
    x->setAt(keys({KivQelObject(k)}), KivQelObject(KivIntExprArg(vars.back())));
  }
  KivIntIndex i(env_, "i");
  // The locals map and keys hide the fixture's helpers of the same names from their declarations
  // on, so x has to be made and filled before them.
  auto* map = all(i, {3, 1, 2}, 5, 7, static_cast<KivNumExprI*>(at(x, i)), KivNumCollectedMap::IntVars);
  EXPECT_EQ(map->getFirstIndex(evaluator), 5);

  KivNumCollectedMap::Iterator it(map, evaluator);
  std::vector<KivExtractableI*> items;
  std::vector<KivInt> keys;
  std::vector<KivInt> maxima;
  for (; it.getImpl()->ok(); it.getImpl()->next()) {
    items.push_back(it.getIntVar());
    keys.push_back(it.getImpl()->getKey());
    // Goes through the evaluator's own expression for the item, which shows that the variable
    // found can also be evaluated.
    maxima.push_back(static_cast<KivInt>(KivEvalAsNum(evaluator->getEvalExpr(items.back()))->getMax()));
    // The same item read as a float variable.
    EXPECT_EQ(it.getImpl()->getNumVar(), items.back());
  }
  it.end();
  // The items follow the generator's order 3, 1, 2, not the map's, while the keys count up from 5:
  // key 5 holds x[3], key 6 holds x[1] and key 7 holds x[2].
  EXPECT_EQ(items, (std::vector<KivExtractableI*>{vars[2].getImpl(), vars[0].getImpl(), vars[1].getImpl()}));
  EXPECT_EQ(keys, (std::vector<KivInt>{5, 6, 7}));
  EXPECT_EQ(maxima, (std::vector<KivInt>{30, 10, 20}));
  // A map of decision variables is not read as values through the typed handle.
  KivNumCollectedMap::Iterator again(map, evaluator);
  try {
    // The typed handle compares the request with the map's declared item type, whereas the
    // implementation's getNumVar in the loop above gave the same variable without complaint.
    again.getNumVar();
    FAIL() << "integer variables were read as float ones";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivNumCollectedMap::Iterator::getNumVar : Bad type of item.");
  }
  again.end();
}

TEST_F(CollectedMapEvaluationTest, AllOverDataAndComputedItems) {
  KivMapI* c = map(1, 3, KivTagInt);
  // Squares keep the stored data apart from the index values, so a body that read i in place of
  // c[i] would give other results.
  for (KivInt k = 1; k <= 3; ++k) c->setAt(keys({KivQelObject(k)}), KivQelObject(k * k));
  KivIntIndex i(env_, "i");
  KivIntExprArg twice = KivIntExprArg(static_cast<KivIntExprI*>(at(c, i))) * 2 + i;
  auto* data = all(i, {1, 2, 3}, 0, 2, twice.getImpl(), KivNumCollectedMap::IntValues);
  std::vector<KivInt> values;
  KivNumCollectedMap::Iterator it(data, evaluator);
  for (; it.getImpl()->ok(); it.getImpl()->next()) values.push_back(it.getImpl()->getIntValue());
  it.end();
  // The body is c[i] * 2 + i: 1 * 2 + 1 = 3, 4 * 2 + 2 = 10 and 9 * 2 + 3 = 21.
  EXPECT_EQ(values, (std::vector<KivInt>{3, 10, 21}));

  // A computed decision expression is no variable node: the iterator refuses to give a variable.
  KivIntVar y(env_, 0, 5);
  KivIntExprArg shifted = y + i;
  auto* computed = all(i, {1}, 0, 0, shifted.getImpl(), KivNumCollectedMap::IntVars);
  KivNumCollectedMap::Iterator walk(computed, evaluator);
  // The item exists and the iteration starts normally; the refusal comes only when the item is
  // asked for as a variable.
  ASSERT_TRUE(walk.getImpl()->ok());
  try {
    walk.getIntVar();
    FAIL() << "a computed item was read as a variable";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "bad CP context");
  }
  walk.end();
}

TEST_F(CollectedMapEvaluationTest, IterationGivesBackTheUsesItHeld) {
  KivMapI* x = map(1, 2, KivTagIntExpr);
  KivIntVar a(env_, 0, 1);
  KivIntVar b(env_, 0, 1);
  x->setAt(keys({KivQelObject(KivInt{1})}), KivQelObject(KivIntExprArg(a)));
  x->setAt(keys({KivQelObject(KivInt{2})}), KivQelObject(KivIntExprArg(b)));
  KivIntIndex i(env_, "i");
  auto* body = static_cast<KivNumExprI*>(at(x, i));
  auto* first = all(i, {1, 2}, 1, 2, body, KivNumCollectedMap::IntVars);
  // Extracted before: the iteration adds one use and gives it back.
  evaluator->extractOne(body);
  const KivInt before = evaluator->getUseCount(body);
  // The second round starts from the same baseline, so a use left behind by the first would show
  // as one too many here.
  for (int round = 0; round < 2; ++round) {
    KivNumCollectedMap::Iterator it(first, evaluator);
    KivInt n = 0;
    for (; it.getImpl()->ok(); it.getImpl()->next()) {
      // One use is held for the whole iteration, not one per item, so the count is the same at
      // both items.
      EXPECT_EQ(evaluator->getUseCount(body), before + 1);
      EXPECT_NE(it.getIntVar(), nullptr);
      ++n;
    }
    it.end();
    EXPECT_EQ(n, 2);
    // Compared only after end, when the iterator must have given its use back.
    EXPECT_EQ(evaluator->getUseCount(body), before);
  }

  // Two comprehensions appended: the left items, then the right ones, keyed by item number.
  KivIntIndex j(env_, "j");
  // Has its own index and its own range 1..1, and yields the single item x[2], which is b.
  auto* second = all(j, {2}, 1, 1, static_cast<KivNumExprI*>(at(x, j)), KivNumCollectedMap::IntVars);
  auto* both = new (env()) KivAppendedNumCollectedMapI(env(), first, second);
  std::vector<KivExtractableI*> items;
  KivNumCollectedMap::Iterator it(both, evaluator);
  for (; it.getImpl()->ok(); it.getImpl()->next()) items.push_back(it.getIntVar());
  it.end();
  // b appears twice, once from each side: appending does not merge equal items.
  EXPECT_EQ(items, (std::vector<KivExtractableI*>{a.getImpl(), b.getImpl(), b.getImpl()}));
}

}  // namespace

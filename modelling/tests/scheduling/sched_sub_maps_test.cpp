// Tests of scheduling sub-maps (chains of indices over maps of scheduling objects): depths and
// maps, evaluation of the levels, displays, copies, the piecewise step test, the cumul walk, the
// map builders and the element type tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cumul_test_support.h"
#include "kiv/algorithm.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/map_index.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

// Builds chains of indices over nested maps and checks each level's place, value, text and copy. A
// root holds the map and the first index, and each further [] makes a level whose parent is the
// one before it. Evaluation takes the index values from the fixture's algorithm, picks a cell at
// each level and passes the map found there to the next. The same behaviour is tried for interval,
// sequence, cumul, state function and piecewise families. Maps and ranges belong to the fixture,
// so a test must not delete them.
class SchedSubMapTest : public SchedTest {
protected:
  // Maps go first, because they were built over the ranges.
  ~SchedSubMapTest() override {
    for (KivMapI* m : maps) delete m;
    for (KivIntRangeI* r : ranges) delete r;
  }
  KivIntRangeI* range(KivInt lb, KivInt ub) {
    ranges.push_back(new (impl()) KivIntRangeI(impl(), lb, ub));
    return ranges.back();
  }
  // The caller has to end the returned array, as build does.
  KivArray sets(std::initializer_list<KivIntRangeI*> indexers) {
    KivArray array(env, 0);
    for (KivIntRangeI* r : indexers) array.add(r);
    return array;
  }
  // A map made by a builder over the ranges; deleted with the fixture.
  template <class Builder>
  KivMapI* build(Builder builder, std::initializer_list<KivIntRangeI*> indexers) {
    KivArray array = sets(indexers);
    // The map is recorded before the array is ended, and it stays usable afterwards without that
    // array.
    maps.push_back(builder(impl(), array));
    array.end();
    return maps.back();
  }
  // Makes a variable and also fixes its value in the algorithm. Its domain is 0..9, wider than the
  // ranges used here, so a test can pick an index outside them.
  KivIntVar index(const char* name, KivInt value) {
    KivIntVar v = intVar(0, 9, name);
    algorithm.set(v, static_cast<KivNum>(value));
    return v;
  }
  // KivMakeIntervalMap is overloaded, so its bare name cannot be passed to the build template;
  // this wrapper picks the version taking index sets.
  static KivMapI* intervalMap(KivEnvI* e, const KivArray& indexSets) { return KivMakeIntervalMap(e, indexSets); }
  funcs_test::ValueAlgorithm algorithm{impl()};
  std::vector<KivMapI*> maps;
  std::vector<KivIntRangeI*> ranges;
};

TEST_F(SchedSubMapTest, ChainsKnowTheirDepthMapAndIndexers) {
  KivIntRangeI *r0 = range(0, 1), *r1 = range(0, 2), *r2 = range(5, 6);
  KivMapI* m = build(KivMakeCumulFunctionMap, {r0, r1, r2});
  auto* root = KivCumulFunctionExprSubMapRootI::Make(m, KivMakeMapIndex(index("i", 1)));
  KivCumulFunctionExprSubMapSubI* second = (*root)[index("j", 2)];
  // The third range is 5..6, so k = 6 is a valid value though that range holds two items.
  KivCumulFunctionExprSubMapSubI* third = (*second)[index("k", 6)];
  struct Level {
    KivCumulFunctionExprSubMapExprI* level;
    KivInt depth;
    KivIntRangeI* indexer;
    bool isRoot;
  } levels[] = {{root, 1, r0, true}, {second, 2, r1, false}, {third, 3, r2, false}};
  for (const Level& l : levels) {
    EXPECT_EQ(l.level->getDepth(), l.depth);
    EXPECT_EQ(l.level->getMap(), m);
    EXPECT_EQ(l.level->getIndexer(), l.indexer);
    EXPECT_EQ(l.level->isRoot(), l.isRoot);
    EXPECT_EQ(l.level->getEnv(), impl());
    EXPECT_TRUE(l.level->hasDecisionVar());
    EXPECT_FALSE(l.level->isAtom());
    // Each level refuses extraction and removal; the null arguments play no part in that.
    EXPECT_THROW(l.level->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
    EXPECT_THROW(l.level->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  }
  EXPECT_EQ(second->getParent(), root);
  // A lower level lists its index first and then its parent; the root has its index alone.
  EXPECT_EQ(Children(third), (std::vector<KivExtractableI*>{third->getIndex(), second}));
  EXPECT_EQ(Children(root), std::vector<KivExtractableI*>{root->getIndex()});
  EXPECT_STREQ(root->getClassName(), "KivCumulFunctionExprSubMapRootI");
  EXPECT_STREQ(third->getClassName(), "KivCumulFunctionExprSubMapSubI");
  EXPECT_EQ(root->getParentTypeInfo(), KivCumulFunctionExprSubMapExprI::GetTypeInfo());
  EXPECT_EQ(KivCallTypeToken(KivCumulFunctionExprSubMapExprI::GetTypeInfo()), KivCumulFunctionExprI::GetTypeInfo());
  // Each level selects its sub-map; the last level's map has one dimension and is refused.
  KivMapI* level2 = static_cast<KivMapI*>(m->getAtAbsoluteIndex(1).getPointer());
  KivMapI* level3 = static_cast<KivMapI*>(level2->getAtAbsoluteIndex(2).getPointer());
  EXPECT_EQ(root->getLevelMap(&algorithm), m);
  EXPECT_EQ(root->evalSubMap(&algorithm), level2);
  // getLevelMap gives the map a level indexes into, and evalSubMap the one its index selects, so
  // the result of one level is the input of the next.
  EXPECT_EQ(second->getLevelMap(&algorithm), level2);
  EXPECT_EQ(second->evalSubMap(&algorithm), level3);
  EXPECT_EQ(third->getLevelMap(&algorithm), level3);
  EXPECT_THROW_TEXT(third->evalSubMap(&algorithm), KivWrongUsage, "Wrong dimension");
  // Index values outside their indexers pass the map's error through.
  auto* outside = KivCumulFunctionExprSubMapRootI::Make(m, KivMakeMapIndex(index("x", 7)));
  EXPECT_THROW(outside->evalSubMap(&algorithm), KivMapOutOfBoundException);
  // An empty index handle is refused.
  EXPECT_THROW_TEXT((*root)[KivIntExprArg()], KivWrongUsage,
                    "ASSERT FAILED: accessing KivExtractable through 0 handle");
  EXPECT_THROW_TEXT((*root)[KivNumExprArg()], KivWrongUsage,
                    "ASSERT FAILED: accessing KivExtractable through 0 handle");
}

TEST_F(SchedSubMapTest, DisplaysOfEveryFamily) {
  KivIntRangeI* r = range(0, 1);
  KivIntVar a = index("a", 0), b = index("b", 1);
  const std::string A = displayed(a.getImpl()), B = displayed(b.getImpl());
  // One state function map serves all five roots: the word shown comes from the class of the root,
  // not from what the map holds.
  KivMapI* m = build(KivMakeStateFunctionMap, {r, r});
  struct Case {
    KivExtractableI *root, *sub;
    std::string word;
  } cases[] = {
      {KivIntervalVarSubMapRootI::Make(m, KivMakeMapIndex(a)), nullptr, "interval-exprs["},
      {KivIntervalSequenceVarSubMapRootI::Make(m, KivMakeMapIndex(a)), nullptr, "interval-sequence-exprs["},
      {KivCumulFunctionExprSubMapRootI::Make(m, KivMakeMapIndex(a)), nullptr, "cumul-atom-exprs["},
      {KivStateFunctionExprSubMapRootI::Make(m, KivMakeMapIndex(a)), nullptr, "state-function-exprs["},
      {KivAdvPiecewiseFunctionSubMapRootI::Make(m, KivMakeMapIndex(a)), nullptr, "piecewise-function["},
  };
  for (Case& c : cases) {
    EXPECT_EQ(displayed(c.root), c.word + A + "]");
    const std::string verbose = funcs_test::ShowVerbose(impl(), [&](std::ostream& os) { c.root->display(os); });
    std::ostringstream map;
    m->display(map);
    EXPECT_EQ(verbose, std::string(c.root->getClassName()) + "(" + A + ", " + map.str() + ") ");
  }
  // Index 3 is the state function root, so the order of the cases above matters to this cast.
  auto* state = static_cast<KivStateFunctionExprSubMapRootI*>(cases[3].root);
  KivStateFunctionExprSubMapSubI* ab = (*state)[b];
  EXPECT_EQ(displayed(ab), "state-function-exprs[" + A + "][" + B + "]");
  const std::string verbose = funcs_test::ShowVerbose(impl(), [&](std::ostream& os) { ab->display(os); });
  EXPECT_EQ(verbose.substr(0, verbose.find('(') + 1), "KivStateFunctionExprSubMapSubI(");
  // Compares just the part after the bracket, the level's own index and ", "; the 2 added to the
  // length covers that separator.
  EXPECT_EQ(verbose.substr(verbose.find('(') + 1, B.size() + 2), B + ", ");
  // Through a numeric index too.
  KivNumVar x = numVar(0, 1, "x");
  EXPECT_EQ(displayed((*state)[KivNumExprArg(x.getImpl())]),
            "state-function-exprs[" + A + "][" + displayed(x.getImpl()) + "]");
}

TEST_F(SchedSubMapTest, CopiesKeepTheMapAndCopyTheChain) {
  KivIntRangeI* r = range(0, 1);
  KivMapI* m = build(intervalMap, {r, r});
  auto* root = KivIntervalVarSubMapRootI::Make(m, KivMakeMapIndex(index("i", 0)));
  KivIntervalVarSubMapSubI* sub = (*root)[index("j", 1)];
  KivEnv other;
  // Copying the last level brings its parent and indices into the other env, while the map itself
  // is shared.
  auto* copy = static_cast<KivIntervalVarSubMapSubI*>(other.getImpl()->getCopy(sub));
  EXPECT_EQ(copy->getEnv(), other.getImpl());
  EXPECT_EQ(copy->getDepth(), 2);
  EXPECT_EQ(copy->getMap(), m);
  // Stops the test here if the parent was not copied, since the checks below examine that copy.
  ASSERT_NE(copy->getParent(), root);
  EXPECT_EQ(copy->getParent()->getEnv(), other.getImpl());
  EXPECT_TRUE(copy->getParent()->isRoot());
  EXPECT_EQ(copy->getParent()->getMap(), m);
  EXPECT_NE(copy->getIndex(), sub->getIndex());
  EXPECT_EQ(copy->getIndex()->getEnv(), other.getImpl());
  other.end();
}

TEST_F(SchedSubMapTest, EndsFollowTheFamily) {
  KivIntRangeI* r = range(0, 1);
  KivMapI* m = build(KivMakeCumulFunctionMap, {r});
  KivMapExtractIndexI* intervalIndex = KivMakeMapIndex(index("i", 0));
  KivMapExtractIndexI* cumulIndex = KivMakeMapIndex(index("i", 0));
  auto* interval = KivIntervalVarSubMapRootI::Make(m, intervalIndex);
  auto* cumul = KivCumulFunctionExprSubMapRootI::Make(m, cumulIndex);
  // Saved now, because the cumul expression goes away with its index and could not be asked
  // afterwards.
  const KivInt cumulId = cumul->getId();
  intervalIndex->end();
  cumulIndex->end();
  // The interval sub-map survives the end of its index, so its id can still be read; the cumul one
  // has left the id table.
  EXPECT_EQ(impl()->getIdTable()->get(interval->getId()), interval);
  EXPECT_EQ(impl()->getIdTable()->get(cumulId), nullptr);
}

TEST_F(SchedSubMapTest, CumulSubMapsReachTheirOwnVisitorStep) {
  KivMapI* m = build(KivMakeCumulFunctionMap, {range(0, 1)});
  KivCumulFunctionExpr element = KivCumulFunctionExprSubMapRootI::Make(m, KivMakeMapIndex(index("i", 0)));
  KivCumulFunctionExpr pulse = new (impl()) KivCumulAtomI(impl(), KivInt(0), 3, 1, false, false);
  // The second number is the sign: +1 for the pulse and -1 for the subtracted element, which shows
  // that the sub-map gets a step kind of its own.
  EXPECT_EQ(Walk((pulse - element).getImpl()).steps(), (std::vector<std::pair<int, KivInt>>{{5, 1}, {2, -1}}));
}

TEST_F(SchedSubMapTest, PiecewiseMapsTellStepFunctionsByTheirFirstElement) {
  KivIntRangeI *r = range(0, 2), *empty = range(1, 0);
  auto stepAnswer = [&](KivMapI* m) {
    // Index 5 is outside 0..2 on purpose: the answer comes from the first element of the map, so
    // the index is not evaluated.
    auto* root = KivAdvPiecewiseFunctionSubMapRootI::Make(m, KivMakeMapIndex(index("i", 5)));
    return root->isStepFunction();
  };
  KivMapI* steps = build(KivMakePiecewiseFunctionMap, {r, r});
  KivFillPiecewiseFunctionMap(steps, true);
  KivMapI* linear = build(KivMakePiecewiseFunctionMap, {r});
  KivFillPiecewiseFunctionMap(linear, false);
  EXPECT_TRUE(stepAnswer(steps));
  EXPECT_FALSE(stepAnswer(linear));
  // The range 1..0 is empty, so there is no first element and the answer is false instead of an
  // error.
  EXPECT_FALSE(stepAnswer(build(KivMakePiecewiseFunctionMap, {empty, r})));
  // A constant index and no map: the step test must report the missing map, and with no variable
  // in the chain there is no decision variable.
  auto* noMap = KivAdvPiecewiseFunctionSubMapRootI::Make(nullptr, new (impl()) KivMapIntIndexI(impl(), 0));
  EXPECT_THROW_TEXT(noMap->isStepFunction(), KivWrongUsage,
                    "ASSERT FAILED: KivAdvPiecewiseFunctionExprSubMapExprI: using empty handle");
  // The piecewise family holds decision variables only through its indices.
  EXPECT_FALSE(noMap->hasDecisionVar());
  EXPECT_TRUE(KivAdvPiecewiseFunctionSubMapRootI::Make(linear, KivMakeMapIndex(index("i", 0)))->hasDecisionVar());
  // Every cell of a filled map holds its own unnamed zero function of the kind asked for.
  std::vector<void*> seen;
  for (KivInt i = 0; i < 3; ++i) {
    auto* row = static_cast<KivMapI*>(steps->getAtAbsoluteIndex(i).getPointer());
    for (KivInt j = 0; j < 3; ++j) {
      auto* f = static_cast<KivAdvPiecewiseFunctionI*>(row->getAtAbsoluteIndex(j).getPointer());
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(f->isStepFunction());
      EXPECT_EQ(f->getName(), nullptr);
      seen.push_back(f);
    }
  }
  // Sorting puts equal pointers side by side, so unique reaches the end only if all nine cells
  // hold different functions.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  auto* f = static_cast<KivAdvPiecewiseFunctionI*>(linear->getAtAbsoluteIndex(2).getPointer());
  EXPECT_FALSE(f->isStepFunction());
}

TEST_F(SchedSubMapTest, BuildersAndElementTypes) {
  KivIntRangeI* r = range(0, 3);
  struct Case {
    KivMapI* map;
    std::int32_t code;
  } cases[] = {
      {build(KivMakeCumulFunctionMap, {r, r}), 0x80001},
      {build(intervalMap, {r}), 0x10001},
      {build(KivMakePiecewiseFunctionMap, {r}), 0x20001},
      {build(KivMakeStateFunctionMap, {r, r, r}), 0x100001},
  };
  // The item type code tells what the cells hold, whatever ranges the map was built over.
  for (const Case& c : cases) EXPECT_EQ(c.map->getItemType(), c.code);
  // This overload takes one range directly and gives a one-dimensional map. Adding it to maps
  // leaves its deletion to the fixture.
  maps.push_back(KivMakeIntervalMap(impl(), r));
  EXPECT_EQ(maps.back()->getNbDim(), 1);
  EXPECT_EQ(maps.back()->getItemType(), 0x10001);
  maps.push_back(KivMakeSymbolMap(impl(), KivDiscreteDataCollection(r)));
  EXPECT_EQ(maps.back()->getNbDim(), 1);
  // The range 0..3 gives four cells, and those of a new symbol map start out null.
  EXPECT_EQ(maps.back()->getTotalSize(), 4);
  EXPECT_EQ(maps.back()->getItemType(), 16);
  EXPECT_EQ(maps.back()->getAtAbsoluteIndex(0).getPointer(), nullptr);

  // Tokens and tests must be listed in the same order, since t == k pairs them: each test accepts
  // its own token and rejects the other four.
  KivTypeToken tokens[] = {KivIntervalVarI::GetTypeInfo(), KivAdvPiecewiseFunctionI::GetTypeInfo(),
                           KivIntervalSequenceVarI::GetTypeInfo(), KivCumulAtomI::GetTypeInfo(),
                           KivStateFunctionI::GetTypeInfo()};
  bool (*tests[])(KivTypeToken) = {KivIsIntervalVarType, KivIsPiecewiseFunctionType, KivIsIntervalSequenceType,
                                   KivIsCumulFunctionType, KivIsStateFunctionType};
  for (int t = 0; t < 5; ++t)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(tests[t](tokens[k]), t == k) << t << " " << k;
  EXPECT_FALSE(KivIsCumulFunctionType(nullptr));
  // A sub-map of intervals yields an interval but is not itself of the interval variable type.
  EXPECT_FALSE(KivIsIntervalVarType(KivIntervalVarSubMapRootI::GetTypeInfo()));
}

}  // namespace

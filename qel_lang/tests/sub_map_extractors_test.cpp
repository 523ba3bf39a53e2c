// Extraction of map keys: a constant key of a one-dimensional map of values or expressions reads the
// item once, accesses to maps of tuples follow the row their keys select, and the components of
// tuple patterns become nodes by their tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/collection_nodes.h"
#include "../src/eval/nodes/sub_map_nodes.h"
#include "../src/eval/nodes/tuple_pattern_nodes.h"
#include "../src/eval/nodes/tuple_sub_map_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/map_index.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_sub_map_expr.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Checks what extraction makes of map accesses and tuple patterns. Each test fills a map or a
// pattern, calls extractOne on the expression built over it, then asks the evaluator for the
// resulting node and checks its class, its value or its identity with a known node. Accesses by
// constant keys may fold to the item itself, while accesses by indexes stay as a chain of nodes
// whose value follows the indexes bound through bind. The fixture keeps the key arrays, maps and
// collections made along the way and releases them in its destructor.
class SubMapExtractorsTest : public ::testing::Test {
protected:
  SubMapExtractorsTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  // The maps go before the collections they were built over, and the environment, in which the
  // collections were allocated, ends last. Keep this order when adding another kind of held
  // object.
  ~SubMapExtractorsTest() override {
    for (KivQelObjectArray& a : held_) a.end();
    for (KivAbstractMapI* m : maps_) delete m;
    for (KivDataCollectionI* c : owned_) delete c;
    env_.end();
  }
  KivEnvI* env() const { return env_.getImpl(); }
  // Makes one integer range per pair, so {{1, 2}, {1, 3}} gives a map of two rows by three
  // columns. The fixture owns the ranges, but the returned array is the caller's to end once the
  // map is made.
  KivArray indexSets(std::initializer_list<std::pair<KivInt, KivInt>> ranges) {
    KivArray sets(env_, 0);
    for (auto [lb, ub] : ranges) {
      auto* r = new (env()) KivIntRangeI(env(), lb, ub);
      owned_.push_back(r);
      sets.add(r);
    }
    return sets;
  }
  KivMapI* map(std::initializer_list<std::pair<KivInt, KivInt>> ranges, std::int32_t tag) {
    KivArray sets = indexSets(ranges);
    KivMapI* m = KivMapI::makeFromIndexSets(env(), sets, tag);
    sets.end();
    maps_.push_back(m);
    return m;
  }
  // The fixture ends the array through the handle kept in held_, so a caller must not end the one
  // it gets.
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(env(), 0);
    for (const KivQelObject& v : values) array.add(v);
    held_.push_back(array);
    return array;
  }
  KivMapExtractIndexI* constantKey(const KivQelObject& key) { return env()->makeMapIndex(key); }
  void bind(const KivIntIndex& index, KivInt value) {
    static_cast<KivEvalIntIndexI*>(evaluator->getNode(index.getImpl()))->substituteTo(value);
    // Sub-map nodes select their slice once per stamp, so without a new stamp a node already read
    // could go on answering for the previous key.
    evaluator->advanceStamp();
  }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
  std::vector<KivQelObjectArray> held_;
  // Typed by the abstract base because plain maps and tuple maps are both kept here.
  std::vector<KivAbstractMapI*> maps_;
  std::vector<KivDataCollectionI*> owned_;
};

TEST_F(SubMapExtractorsTest, ConstantKeysOfOneDimensionalMapsReadTheItemOnce) {
  // Key 2 is left unset on purpose: it reads as zero, and the table below expects such an access
  // to stay a root node instead of folding to a constant. Keys 1 and 3 hold 5 and 7 and do fold.
  KivMapI* ints = map({{1, 3}}, KivTagInt);
  ints->setAt(keys({KivQelObject(KivInt{1})}), KivQelObject(KivInt{5}));
  ints->setAt(keys({KivQelObject(KivInt{3})}), KivQelObject(KivInt{7}));
  KivMapI* nums = map({{1, 2}}, KivTagNum);
  nums->setAt(keys({KivQelObject(KivInt{2})}), KivQelObject(2.5));
  KivMapI* symbols = map({{1, 2}}, KivTagSymbol);
  KivSymbolI* north = env()->makeSymbol("north");
  symbols->setAt(keys({KivQelObject(KivInt{1})}), KivQelObject(north));
  KivMapI* exprs = map({{1, 2}}, KivTagIntExpr);
  KivIntVar x(env_, 0, 4, "x");
  exprs->setAt(keys({KivQelObject(KivInt{2})}), KivQelObject(KivIntExprArg(x)));
  // The table below asks for the node of x while it is being built, before the loop has extracted
  // any root, so x has to be extracted first.
  evaluator->extractOne(x.getImpl());

  struct Case {
    const char* what;
    KivExtractableI* root;
    KivEvalExprI* expected;  // the folded node, or none for a root node of the class below
    KivTypeToken rootClass;
  } cases[] = {
      {"integer item", makeIntSubMapRoot(ints, constantKey(KivQelObject(KivInt{3}))), evaluator->makeIntConst(7),
       nullptr},
      {"zero integer item", makeIntSubMapRoot(ints, constantKey(KivQelObject(KivInt{2}))), nullptr,
       KivEvalIntSubMapRootLastDimI::GetTypeInfo()},
      // A key expression whose node is a constant folds as well.
      {"integer item by a constant expression",
       makeIntSubMapRoot(ints, KivMakeMapIndex(KivIntExprArg(KivIntExpr(env_, KivInt{1})))), evaluator->makeIntConst(5),
       nullptr},
      {"float item", makeNumSubMapRoot(nums, constantKey(KivQelObject(KivInt{2}))), evaluator->makeFloatConst(2.5),
       nullptr},
      {"zero float item", makeNumSubMapRoot(nums, constantKey(KivQelObject(KivInt{1}))), nullptr,
       KivEvalNumSubMapRootLastDimI::GetTypeInfo()},
      {"symbol item", makeSymbolSubMapRoot(symbols, constantKey(KivQelObject(KivInt{1}))),
       evaluator->makeSymbolConst(north), nullptr},
      {"expression item", makeIntExprSubMapRoot(exprs, constantKey(KivQelObject(KivInt{2}))),
       evaluator->getEvalExpr(x.getImpl()), nullptr},
      {"missing expression", makeIntExprSubMapRoot(exprs, constantKey(KivQelObject(KivInt{1}))), nullptr,
       KivEvalIntExprSubMapRootLastDimI::GetTypeInfo()},
  };
  for (const Case& c : cases) {
    evaluator->extractOne(c.root);
    KivEvalExprI* node = evaluator->getEvalExpr(c.root);
    if (c.expected != nullptr) {
      // Compared by address: the folded node must be the very one that makeIntConst(7) or its
      // counterparts gave the table, or the node of x itself, not just one of equal value.
      EXPECT_EQ(node, c.expected) << c.what;
    } else {
      EXPECT_TRUE(node != nullptr && node->isType(c.rootClass)) << c.what;
    }
  }

  // A key the map does not hold.
  EXPECT_THROW(evaluator->extractOne(makeIntSubMapRoot(ints, constantKey(KivQelObject(KivInt{9})))),
               KivMapOutOfBoundException);
  // The first level of a map of two dimensions is a slice: nothing is read.
  KivMapI* grid = map({{1, 2}, {1, 2}}, KivTagInt);
  // The key is constant here too, but it picks a row of the 2 by 2 grid and not an item, so there
  // is nothing to fold.
  KivIntSubMapRootI* row = makeIntSubMapRoot(grid, constantKey(KivQelObject(KivInt{1})));
  evaluator->extractOne(row);
  EXPECT_TRUE(evaluator->getEvalExpr(row)->isType(KivEvalIntSubMapRootI::GetTypeInfo()));
}

TEST_F(SubMapExtractorsTest, TupleMapAccessesFollowTheRowOfTheirKeys) {
  auto* schema = new (env()) KivTupleSchemaI(env(), "T");
  schema->addIntColumn("a");
  KivArray sets = indexSets({{1, 2}, {1, 3}});
  KivTupleMapI* tuples = KivMakeTupleMap(env(), sets, schema);
  sets.end();
  maps_.push_back(tuples);
  KivIntIndex i(env_, "i"), j(env_, "j");
  // With unbound indexes as keys no row can be chosen yet, so getAt gives an expression. Its
  // outermost object is the access by j, whose parent is the access by i.
  KivExtractableI* item =
      tuples->getAt(keys({KivQelObject(KivIntExpr(i.getImpl())), KivQelObject(KivIntExpr(j.getImpl()))}))
          .getExtractable();
  ASSERT_TRUE(item != nullptr && item->isType(KivTupleSubMapSubI::GetTypeInfo()));
  evaluator->extractOne(item);
  auto* last = static_cast<KivEvalTupleSubMapExprI*>(evaluator->getEvalExpr(item));
  ASSERT_TRUE(last->isType(KivEvalTupleSubMapSubLastDimI::GetTypeInfo()));
  // A last-dimension slice is a slice of its level.
  EXPECT_TRUE(last->isType(KivEvalTupleSubMapSubI::GetTypeInfo()));
  EXPECT_FALSE(last->isType(KivEvalTupleSubMapRootI::GetTypeInfo()));
  // Two kinds of parent are checked: getParentTypeInfo gives the base class of the node's type,
  // while getParent gives the node of the access before it in the chain.
  EXPECT_EQ(last->getParentTypeInfo(), KivEvalTupleSubMapSubI::GetTypeInfo());
  ASSERT_TRUE(last->getParent() != nullptr && last->getParent()->isType(KivEvalTupleSubMapRootI::GetTypeInfo()));
  EXPECT_FALSE(last->getParent()->isLastDimSubMap());
  EXPECT_FALSE(last->isBound()) << "unbound keys";

  // Each pair of keys gives the tuple of its row; the slice before has no tuple.
  const KivInt expectedRows[][3] = {{1, 1, 0}, {1, 3, 2}, {2, 1, 3}, {2, 3, 5}};
  // Rows are numbered from zero with the last key moving fastest, over three columns: row = 3 * (a
  // - 1) + (b - 1). Keys 2 and 3 give 3 + 2 = 5, and keys 1 and 3 give 2.
  for (const auto& [a, b, expected] : expectedRows) {
    bind(i, a);
    bind(j, b);
    ASSERT_TRUE(last->isBound());
    auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(last->getValue()));
    EXPECT_EQ(tuple->getRow(), expected) << a << "," << b;
    EXPECT_EQ(tuple->getCollection(), tuples->getTuples());
  }
  // Its index i is still bound to 2 from the last round, yet one key of two names no single tuple.
  EXPECT_FALSE(last->getParent()->isBound());

  // A decision variable may select a tuple only once it is fixed.
  KivIntVar x(env_, 1, 2, "x");
  // Both values of x are valid row keys and the other key is a valid constant, so the refusal can
  // only come from x being a decision variable that is not fixed.
  KivExtractableI* byVariable =
      tuples->getAt(keys({KivQelObject(KivIntExprArg(x)), KivQelObject(KivInt{1})})).getExtractable();
  try {
    evaluator->extractOne(byVariable);
    FAIL() << "an access by an unfixed variable was extracted";
  } catch (const KivNotSupportedOperation& e) {
    EXPECT_STREQ(e.getMessage(), "This construction with decision expr is not supported");
  }
}

TEST_F(SubMapExtractorsTest, TuplePatternComponentsBecomeNodesByTheirTags) {
  KivIntIndex i(env_, "i");
  KivSymbolI* b = env()->makeSymbol("b");
  auto* ints = new (env()) KivIntSetI(env(), false);
  auto* nums = new (env()) KivNumSetI(env(), false);
  auto* symbols = new (env()) KivAnySetI(env(), false);
  owned_.insert(owned_.end(), {ints, nums, symbols});
  // One component per accepted kind, in the order the checks below count them from 0. The text "a"
  // is expected to become the same symbol constant as makeSymbol("a").
  KivTuplePattern pattern(env_, keys({KivQelObject(KivInt{3}), KivQelObject(2.5), KivQelObject("a"), KivQelObject(b),
                                      KivQelObject(KivIntCollection(ints)), KivQelObject(KivNumCollection(nums)),
                                      KivQelObject(KivAnyCollection(symbols)), KivQelObject(KivIntExpr(i.getImpl()))}));
  evaluator->extractOne(pattern.getImpl());
  auto* node = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(pattern.getImpl()));
  ASSERT_TRUE(node != nullptr && node->isType(KivEvalTuplePatternI::GetTypeInfo()));
  ASSERT_EQ(node->getComponentCount(), 8);
  EXPECT_EQ(node->getComponent(0), evaluator->makeIntConst(3));
  EXPECT_EQ(node->getComponent(1), evaluator->makeFloatConst(2.5));
  EXPECT_EQ(node->getComponent(2), evaluator->makeSymbolConst(env()->makeSymbol("a")));
  EXPECT_EQ(node->getComponent(3), evaluator->makeSymbolConst(b));
  auto* intSet = node->getComponent(4);
  ASSERT_TRUE(intSet->isType(KivEvalIntCollectionConstI::GetTypeInfo()));
  // The node must hold the given set itself, not a copy. The set stays owned by the fixture, so it
  // has to outlive the use of the node.
  EXPECT_EQ(static_cast<KivEvalIntCollectionConstI*>(intSet)->getStoredCollection(), ints);
  ASSERT_TRUE(node->getComponent(5)->isType(KivEvalFloatCollectionConstI::GetTypeInfo()));
  EXPECT_EQ(static_cast<KivEvalFloatCollectionConstI*>(node->getComponent(5))->getStoredCollection(), nums);
  ASSERT_TRUE(node->getComponent(6)->isType(KivEvalSymbolCollectionConstI::GetTypeInfo()));
  // An expression component gets no node of its own: it shares the one the evaluator keeps for i,
  // so binding i is seen through the pattern as well.
  EXPECT_EQ(node->getComponent(7), evaluator->getEvalExpr(i.getImpl()));

  // A tag with a kind's bit that is not exactly that kind, a tuple outside any collection.
  KivEvalTupleI loose(env(), nullptr, -1);
  // Built from a raw tag and word, since the typed constructors give exact tags. Where two kinds'
  // bits are set, the message shows which kind is tried first: symbol before collection of int,
  // collection of num before collection of any, and both int and any before collection of tuples.
  const struct {
    KivQelObject component;
    const char* text;
  } refusals[] = {
      {KivQelObject(KivTagInt | 2, 1), "ASSERT FAILED: Map Item is not an integer."},
      {KivQelObject(KivTagSymbol | KivTagIntCollection, 0), "ASSERT FAILED: Map Item is not a symbol."},
      {KivQelObject(KivTagNumCollection | KivTagAnyCollection, 0),
       "ASSERT FAILED: Map Item is not a collection of num."},
      {KivQelObject(KivTagAnyCollection | KivTagTupleCollection, 0),
       "ASSERT FAILED: Map Item is not a collection of any."},
      {KivQelObject(KivTagIntCollection | KivTagTupleCollection, 0),
       "ASSERT FAILED: Map Item is not a collection of int."},
      {KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(static_cast<KivRttiEnvObjectI*>(&loose))),
       "unsupported tuple pattern"},
  };
  for (const auto& r : refusals) {
    KivTuplePattern bad(env_, keys({r.component, KivQelObject(KivIntExpr(i.getImpl()))}));
    try {
      evaluator->extractOne(bad.getImpl());
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the remaining refusals are still tried.
      ADD_FAILURE() << r.text;
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), r.text);
    }
  }
  // A tag of no accepted kind is not extracted.
  KivTuplePattern other(env_, keys({KivQelObject(KivTagTupleCollection, 0), KivQelObject(KivIntExpr(i.getImpl()))}));
  // A different failure from the table's: those tags matched a kind's bit and then failed its
  // exact check with KivWrongUsage, while this one matches no kind at all and ends in
  // ExtractFailure.
  EXPECT_THROW(evaluator->extractOne(other.getImpl()), KivAlgorithm::ExtractFailure);
}

}  // namespace

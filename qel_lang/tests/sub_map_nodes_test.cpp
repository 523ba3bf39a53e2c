// Sub-map nodes: the links of m[i][j] over maps of integers, floats, expressions, symbols and sets
// select their slice once per stamp, give the element at the last dimension once every index is
// bound, and refuse a key the dimension does not hold.
#include <gtest/gtest.h>

#include <vector>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/sub_map_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

class SubMapNodesTest : public ::testing::Test {
protected:
  SubMapNodesTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~SubMapNodesTest() override {
    for (KivQelObjectArray& a : held_) a.end();
    for (KivMapI* m : maps_) delete m;
    for (KivDataCollectionI* c : owned_) delete c;
    env_.end();
  }
  KivEnvI* env() const { return env_.getImpl(); }
  // A map over the ranges (1..2 x 1..3 by default).
  KivMapI* map(std::int32_t tag, std::initializer_list<std::pair<KivInt, KivInt>> ranges = {{1, 2}, {1, 3}}) {
    KivArray indexSets(env_, 0);
    for (auto [lb, ub] : ranges) {
      auto* r = new (env()) KivIntRangeI(env(), lb, ub);
      owned_.push_back(r);
      indexSets.add(r);
    }
    KivMapI* m = KivMapI::makeFromIndexSets(env(), indexSets, tag);
    indexSets.end();
    maps_.push_back(m);
    return m;
  }
  KivQelObjectArray keys(std::initializer_list<KivQelObject> values) {
    KivQelObjectArray array(env(), 0);
    for (const KivQelObject& v : values) array.add(v);
    held_.push_back(array);
    return array;
  }
  static KivQelObject key(const KivIntIndex& index) { return KivQelObject(KivIntExpr(index.getImpl())); }
  void bind(const KivIntIndex& index, KivInt value) {
    static_cast<KivEvalIntIndexI*>(evaluator->getNode(index.getImpl()))->substituteTo(value);
    evaluator->advanceStamp();
  }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
  std::vector<KivQelObjectArray> held_;
  std::vector<KivMapI*> maps_;
  std::vector<KivDataCollectionI*> owned_;
};

TEST_F(SubMapNodesTest, IntegerLinksGiveTheElementOnceBound) {
  KivMapI* m = map(KivTagInt);
  for (KivInt i = 1; i <= 2; ++i)
    for (KivInt j = 1; j <= 3; ++j) m->setAt(keys({KivQelObject(i), KivQelObject(j)}), KivQelObject(10 * i + j));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* last = static_cast<KivEvalIntSubMapExprI*>(evaluator->getNode(element));
  ASSERT_TRUE(last->isType(KivEvalIntSubMapSubLastDimI::GetTypeInfo()));
  auto* root = static_cast<KivEvalIntSubMapExprI*>(last->getParent());
  ASSERT_TRUE(root->isType(KivEvalIntSubMapRootI::GetTypeInfo()));
  EXPECT_FALSE(root->isLastDimension());

  bind(i, 2);
  EXPECT_FALSE(last->isBound()) << "j unbound";
  EXPECT_EQ(last->getIntMax(), KivEvalIntMax);
  bind(j, 3);
  EXPECT_EQ(last->getIntMin(), 23);
  EXPECT_EQ(last->getIntMax(), 23);
  EXPECT_EQ(last->getSubstitutionAsInt(), 23);
  EXPECT_THROW(root->getSubstitutionAsInt(), KivWrongUsage);
  last->setIntRange(20, 30);
  EXPECT_EQ(last->getIntMin(), 23);
  EXPECT_THROW(last->setIntRange(0, 5), KivWongJump);
  // A new substitution of the root's index selects again along the chain.
  bind(i, 1);
  EXPECT_EQ(last->getIntMin(), 13);
  // A key the dimension does not hold.
  bind(j, 7);
  EXPECT_THROW(last->getIntMin(), KivMapOutOfBoundException);
}

TEST_F(SubMapNodesTest, LinksReadAlongTheRowSeeItemsChangedUnderThem) {
  KivMapI* m = map(KivTagInt);
  auto fill = [this](KivMapI* target, KivInt base) {
    for (KivInt i = 1; i <= 2; ++i)
      for (KivInt j = 1; j <= 3; ++j)
        target->setAt(keys({KivQelObject(i), KivQelObject(j)}), KivQelObject(base + 10 * i + j));
  };
  fill(m, 0);
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* last = static_cast<KivEvalIntSubMapExprI*>(evaluator->getNode(element));
  // Every cell, row by row, read through the range and through the substitution, against the map.
  auto expectWalk = [&](const char* what) {
    for (KivInt a = 1; a <= 2; ++a) {
      bind(i, a);
      for (KivInt b = 1; b <= 3; ++b) {
        bind(j, b);
        const KivInt expected = m->getAt(keys({KivQelObject(a), KivQelObject(b)})).getInt();
        EXPECT_EQ(last->getIntMin(), expected) << what << " at " << a << ", " << b;
        EXPECT_EQ(last->getSubstitutionAsInt(), expected) << what << " at " << a << ", " << b;
      }
    }
  };
  expectWalk("as filled");
  // A cell of the row in use changed: the next stamp reads the new value.
  m->setAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{3})}), KivQelObject(KivInt{-7}));
  evaluator->advanceStamp();
  EXPECT_EQ(last->getIntMin(), -7);
  // The rows themselves replaced by those of another map, the root's index unchanged.
  KivMapI* other = map(KivTagInt);
  fill(other, 100);
  m->copyContent(other);
  evaluator->advanceStamp();
  EXPECT_EQ(last->getIntMin(), 123);
  expectWalk("copied");
}

TEST_F(SubMapNodesTest, SymbolLinksGiveTheSymbol) {
  KivMapI* m = map(KivTagSymbol);
  m->setAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{1})}), KivQelObject(env()->makeSymbol("north")));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* last = KivEvalAsAny(evaluator->getNode(element));
  ASSERT_TRUE(last != nullptr && last->isType(KivEvalSymbolSubMapSubLastDimI::GetTypeInfo()));
  EXPECT_FALSE(last->isBound());
  bind(i, 2);
  bind(j, 1);
  EXPECT_STREQ(static_cast<KivSymbolI*>(last->getValue())->getText(), "north");
}

TEST_F(SubMapNodesTest, FloatLinksGiveTheElementOnceBound) {
  KivMapI* m = map(KivTagNum);
  m->setAt(keys({KivQelObject(KivInt{1}), KivQelObject(KivInt{2})}), KivQelObject(2.5));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* last = static_cast<KivEvalNumSubMapExprI*>(evaluator->getNode(element));
  ASSERT_TRUE(last->isType(KivEvalNumSubMapSubLastDimI::GetTypeInfo()));
  EXPECT_FALSE(last->isBound());
  EXPECT_EQ(last->getMax(), INFINITY);
  bind(i, 1);
  bind(j, 2);
  EXPECT_EQ(last->getMin(), 2.5);
  EXPECT_EQ(last->getSubstitutionAsNum(), 2.5);
  last->setRange(2, 3);
  EXPECT_EQ(last->getMax(), 2.5);
  EXPECT_THROW(last->setRange(3, 4), KivWongJump);
  EXPECT_THROW(static_cast<KivEvalNumSubMapExprI*>(last->getParent())->getSubstitutionAsNum(), KivWrongUsage);
}

TEST_F(SubMapNodesTest, ExpressionLinksFollowTheElementsNode) {
  KivMapI* m = map(KivTagIntExpr);
  KivIntVar x(env_, 0, 10, "x");
  m->setAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{3})}), KivQelObject(KivIntExprArg(x)));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* last = static_cast<KivEvalIntExprSubMapExprI*>(evaluator->getNode(element));
  ASSERT_TRUE(last->isType(KivEvalIntExprSubMapSubLastDimI::GetTypeInfo()));
  EXPECT_TRUE(last->isDecisionExpr());
  EXPECT_EQ(last->getIntMax(), KivEvalIntMax) << "unbound indexes";
  bind(i, 2);
  bind(j, 3);
  EXPECT_EQ(last->makeValue(), x.getImpl());
  EXPECT_EQ(last->getIntMin(), 0);
  EXPECT_EQ(last->getIntMax(), 10);
  // A narrowing reaches the variable's node, and the link follows it.
  last->setIntRange(3, 20);
  EXPECT_EQ(KivEvalAsNum(evaluator->getNode(x.getImpl()))->getMin(), 3);
  EXPECT_EQ(last->getIntMin(), 3);
  EXPECT_EQ(last->getIntMax(), 10);
  // A key without an expression gets one variable over 0..2^53-1, found again later.
  bind(j, 1);
  KivExtractableI* made = last->makeValue();
  ASSERT_TRUE(made != nullptr && made->isType(KivNumVarI::GetTypeInfo()));
  EXPECT_EQ(last->getIntMax(), KivEvalIntMax);
  EXPECT_EQ(last->getIntMin(), 0);
  evaluator->advanceStamp();
  EXPECT_EQ(last->makeValue(), made);
}

TEST_F(SubMapNodesTest, SetLinksBorrowTheElementSet) {
  KivMapI* m = map(KivTagIntCollection);
  auto* set = new (env()) KivIntSetI(env(), false);
  for (KivInt v : {4, 9}) set->add(v);
  m->setAt(keys({KivQelObject(KivInt{1}), KivQelObject(KivInt{1})}), KivQelObject(KivIntCollection(set)));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* last = static_cast<KivEvalIntCollectionSubMapExprI*>(evaluator->getNode(element));
  ASSERT_TRUE(last->isType(KivEvalIntCollectionSubMapSubLastDimI::GetTypeInfo()));
  EXPECT_FALSE(last->isCollectionBound());
  bind(i, 1);
  bind(j, 1);
  EXPECT_TRUE(last->isCollectionBound());
  EXPECT_EQ(last->getSubstitutionAsIntCollection(), set);
  EXPECT_EQ(last->getIntMin(), 4);
  EXPECT_EQ(last->getIntMax(), 9);
  EXPECT_EQ(last->getSize(), 2);
}

// Down a column (the outer index moves, the inner one stays): each cell of a float map and of an
// expression map is read from the row of its own outer key, as the map's lookup by keys finds it,
// in both orders of the walk.
TEST_F(SubMapNodesTest, LinksReadDownAColumnFollowEachRow) {
  KivMapI* values = map(KivTagNum, {{2, 5}, {0, 3}});
  KivMapI* expressions = map(KivTagNumExpr, {{2, 5}, {0, 3}});
  for (KivInt a = 2; a <= 5; ++a)
    for (KivInt b = 0; b <= 3; ++b) {
      values->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(0.5 * static_cast<KivNum>(10 * a + b)));
      // Under the level's tag: a variable's own tag is an integer expression's.
      auto* variable = new (env()) KivNumVarI(env(), 0, static_cast<KivNum>(10 * a + b), 2);
      expressions->setAt(keys({KivQelObject(a), KivQelObject(b)}),
                         KivQelObject(KivTagNumExpr, KivQelObject(variable).getWord()));
    }
  KivIntIndex i(env_, "i"), j(env_, "j");
  auto* value =
      static_cast<KivEvalNumSubMapExprI*>(evaluator->getNode(values->getAt(keys({key(i), key(j)})).getExtractable()));
  auto* expression = static_cast<KivEvalNumExprSubMapExprI*>(
      evaluator->getNode(expressions->getAt(keys({key(i), key(j)})).getExtractable()));
  for (bool columns : {true, false})
    for (KivInt outer = 0; outer < 4; ++outer)
      for (KivInt inner = 0; inner < 4; ++inner) {
        const KivInt a = 2 + (columns ? inner : outer);
        const KivInt b = columns ? outer : inner;
        bind(i, a);
        bind(j, b);
        const KivQelObject cell[] = {KivQelObject(a), KivQelObject(b)};
        EXPECT_EQ(value->getSubstitutionAsNum(), values->getAt(keys({cell[0], cell[1]})).getNum()) << a << ", " << b;
        EXPECT_EQ(expression->makeValue(), expressions->getAt(keys({cell[0], cell[1]})).getExtractable())
            << a << ", " << b;
      }
  // Outside the map's ranges, on either dimension.
  bind(i, 6);
  EXPECT_THROW(value->getSubstitutionAsNum(), KivMapOutOfBoundException);
  bind(i, 3);
  bind(j, -1);
  EXPECT_THROW(expression->makeValue(), KivMapOutOfBoundException);
}

// Each link reads its key's position from its index node: a generator's index in place, an
// integer expression over it through the node. Over ranges away from 1 and at every value around
// them, both answer what the map's own lookup by keys answers, or refuse the same keys.
TEST_F(SubMapNodesTest, PositionsFromIndexNodesMatchTheLookupByKeys) {
  struct Dims {
    KivInt lb1, ub1, lb2, ub2;
  };
  for (const Dims& d : {Dims{1, 2, 1, 3}, Dims{-3, -1, 5, 9}, Dims{0, 0, -2, 2}}) {
    KivMapI* m = map(KivTagInt, {{d.lb1, d.ub1}, {d.lb2, d.ub2}});
    for (KivInt a = d.lb1; a <= d.ub1; ++a)
      for (KivInt b = d.lb2; b <= d.ub2; ++b)
        m->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(100 * a + b));
    KivIntIndex i(env_, "i"), j(env_, "j");
    // m[i][j] through the generators' indexes, m[i][j - 1] through an expression's node.
    auto* direct =
        static_cast<KivEvalIntSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(j)})).getExtractable()));
    KivIntExprArg shifted = KivIntExprArg(KivIntExpr(j.getImpl())) - KivInt{1};
    auto* computed = static_cast<KivEvalIntSubMapExprI*>(
        evaluator->getNode(m->getAt(keys({key(i), KivQelObject(KivIntExpr(shifted))})).getExtractable()));
    for (KivInt a = d.lb1 - 1; a <= d.ub1 + 1; ++a) {
      bind(i, a);
      for (KivInt b = d.lb2 - 1; b <= d.ub2 + 2; ++b) {
        bind(j, b);
        for (auto [link, column] : {std::pair{direct, b}, std::pair{computed, b - 1}}) {
          const bool held = a >= d.lb1 && a <= d.ub1 && column >= d.lb2 && column <= d.ub2;
          if (held)
            EXPECT_EQ(link->getIntMin(), 100 * a + column) << a << ", " << column;
          else
            EXPECT_THROW(link->getIntMin(), KivMapOutOfBoundException) << a << ", " << column;
        }
      }
    }
  }
}

// Two links of one expression map at the same keys, in the same stamp: the element the first made
// for a key without one is the element the second finds.
TEST_F(SubMapNodesTest, ExpressionLinksShareTheElementMadeForAMissingKey) {
  KivMapI* m = map(KivTagNumExpr);
  KivIntIndex i(env_, "i"), j(env_, "j"), k(env_, "k");
  auto* first =
      static_cast<KivEvalNumExprSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(j)})).getExtractable()));
  auto* second =
      static_cast<KivEvalNumExprSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(k)})).getExtractable()));
  ASSERT_NE(first, second);
  bind(i, 2);
  bind(j, 3);
  bind(k, 3);
  KivExtractableI* made = first->makeValue();
  ASSERT_TRUE(made != nullptr && made->isType(KivNumVarI::GetTypeInfo()));
  EXPECT_EQ(m->getAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{3})})).getExtractable(), made);
  EXPECT_EQ(second->makeValue(), made);
  // Along the row: every key of the row gets its own element, found again at a later stamp.
  std::vector<KivExtractableI*> row;
  for (KivInt b = 1; b <= 3; ++b) {
    bind(j, b);
    row.push_back(first->makeValue());
  }
  EXPECT_EQ(row[2], made);
  EXPECT_NE(row[0], row[1]);
  for (KivInt b = 1; b <= 3; ++b) {
    bind(k, b);
    EXPECT_EQ(second->makeValue(), row[static_cast<std::size_t>(b - 1)]) << b;
  }
}

}  // namespace

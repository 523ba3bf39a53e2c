// Sub-map nodes: the links of m[i][j] over maps of integers, floats, expressions, symbols and sets
// select their slice once per stamp, give the element at the last dimension once every index is
// bound, and refuse a key the dimension does not hold.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/sub_map_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/map_handles.h"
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

// Every cell of integer and float maps of two and three dimensions, read through the last link
// while the indexes walk every combination (and one step past each side), against the value the
// cell was given and the map's own lookup by keys: ranges that do not start at 1, ranges of one
// value, negative ranges.
TEST_F(SubMapNodesTest, CellsReadThroughEveryShapeMatchTheirValues) {
  using Ranges = std::vector<std::pair<KivInt, KivInt>>;
  const std::vector<Ranges> shapes = {
      {{1, 2}, {1, 3}}, {{-3, -1}, {5, 9}}, {{4, 4}, {7, 7}}, {{0, 1}, {2, 3}, {-1, 0}}, {{6, 6}, {1, 2}, {3, 3}}};
  for (const std::int32_t tag : {KivTagInt, KivTagNum}) {
    for (const Ranges& shape : shapes) {
      KivMapI* m = nullptr;
      if (shape.size() == 2)
        m = map(tag, {shape[0], shape[1]});
      else
        m = map(tag, {shape[0], shape[1], shape[2]});
      // The cell at (a, b[, c]) holds 100a + 10b + c (+ 0.25 in a float map).
      auto valueAt = [tag](const std::vector<KivInt>& at) {
        KivNum v = 0;
        for (KivInt x : at) v = 10 * v + static_cast<KivNum>(x);
        return tag == KivTagNum ? v + 0.25 : v;
      };
      auto keysAt = [this](const std::vector<KivInt>& at) {
        KivQelObjectArray array(env(), 0);
        for (KivInt x : at) array.add(KivQelObject(x));
        held_.push_back(array);
        return array;
      };
      auto itemOf = [tag](KivNum v) {
        return tag == KivTagNum ? KivQelObject(v) : KivQelObject(static_cast<KivInt>(v));
      };
      std::vector<KivInt> at(shape.size());
      // Every combination of the ranges widened by one on each side, in row-major order.
      auto walk = [&](auto&& visit) {
        std::vector<KivInt> lo, hi;
        for (auto [lb, ub] : shape) {
          lo.push_back(lb - 1);
          hi.push_back(ub + 1);
        }
        at = lo;
        for (;;) {
          visit();
          std::size_t d = at.size();
          while (d > 0 && at[d - 1] == hi[d - 1]) {
            at[d - 1] = lo[d - 1];
            --d;
          }
          if (d == 0) return;
          ++at[d - 1];
        }
      };
      auto held = [&] {
        for (std::size_t d = 0; d < at.size(); ++d)
          if (at[d] < shape[d].first || at[d] > shape[d].second) return false;
        return true;
      };
      walk([&] {
        if (held()) m->setAt(keysAt(at), itemOf(valueAt(at)));
      });
      std::vector<KivIntIndex> indexes;
      KivQelObjectArray subscripts(env(), 0);
      held_.push_back(subscripts);
      for (std::size_t d = 0; d < shape.size(); ++d) {
        indexes.emplace_back(env_, "i");
        subscripts.add(key(indexes.back()));
      }
      KivEvalExprI* node = evaluator->getNode(m->getAt(subscripts).getExtractable());
      auto* asInt = tag == KivTagInt ? static_cast<KivEvalIntSubMapExprI*>(node) : nullptr;
      auto* asNum = tag == KivTagNum ? static_cast<KivEvalNumSubMapExprI*>(node) : nullptr;
      ASSERT_TRUE(asInt != nullptr ? asInt->isLastDimension() : asNum->isLastDimension());
      // Twice over: the second walk reads slices the first one selected at other stamps.
      for (int pass = 0; pass < 2; ++pass) {
        walk([&] {
          for (std::size_t d = 0; d < at.size(); ++d)
            static_cast<KivEvalIntIndexI*>(evaluator->getNode(indexes[d].getImpl()))->substituteTo(at[d]);
          evaluator->advanceStamp();
          std::string where = "tag " + std::to_string(tag) + " at";
          for (KivInt x : at) where += " " + std::to_string(x);
          if (!held()) {
            if (asInt != nullptr)
              EXPECT_THROW(asInt->getIntMin(), KivMapOutOfBoundException) << where;
            else
              EXPECT_THROW(asNum->getMin(), KivMapOutOfBoundException) << where;
            return;
          }
          const KivNum expected = valueAt(at);
          EXPECT_EQ(m->getAt(keysAt(at)).getNum(), expected) << where;
          if (asInt != nullptr) {
            EXPECT_TRUE(asInt->isBound()) << where;
            EXPECT_EQ(asInt->getIntMin(), static_cast<KivInt>(expected)) << where;
            EXPECT_EQ(asInt->getSubstitutionAsInt(), static_cast<KivInt>(expected)) << where;
            EXPECT_EQ(asInt->getSubstitutionAsNum(), expected) << where;
          } else {
            EXPECT_TRUE(asNum->isBound()) << where;
            EXPECT_EQ(asNum->getMin(), expected) << where;
            EXPECT_EQ(asNum->getMax(), expected) << where;
            EXPECT_EQ(asNum->getSubstitutionAsNum(), expected) << where;
            EXPECT_EQ(evaluator->getNumValueOf(m->getAt(subscripts).getExtractable()), expected) << where;
          }
        });
      }
    }
  }
}

// A map whose first indexer is not a range (a set of integers): the root finds its key by lookup,
// at every stamp, and refuses a value outside the set.
TEST_F(SubMapNodesTest, RootsOverASetOfIntegersLookTheirKeyUp) {
  KivIntArray values(env_, 0);
  for (KivInt v : {11, 3, 7}) values.add(v);
  auto* set = new (env()) KivIntSetI(env(), values, true);
  values.end();
  owned_.push_back(set);
  auto* columns = new (env()) KivIntRangeI(env(), 2, 3);
  owned_.push_back(columns);
  KivArray indexSets(env_, 0);
  indexSets.add(set);
  indexSets.add(columns);
  KivMapI* m = KivMapI::makeFromIndexSets(env(), indexSets, KivTagNum);
  indexSets.end();
  maps_.push_back(m);
  for (KivInt a : {11, 3, 7})
    for (KivInt b = 2; b <= 3; ++b)
      m->setAt(keys({KivQelObject(a), KivQelObject(b)}),
               KivQelObject(static_cast<KivNum>(a) + 0.5 * static_cast<KivNum>(b)));
  KivIntIndex i(env_, "i"), j(env_, "j");
  auto* last =
      static_cast<KivEvalNumSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(j)})).getExtractable()));
  for (int pass = 0; pass < 2; ++pass)
    for (KivInt a : {3, 7, 11})
      for (KivInt b = 2; b <= 3; ++b) {
        bind(i, a);
        bind(j, b);
        EXPECT_EQ(last->getSubstitutionAsNum(), static_cast<KivNum>(a) + 0.5 * static_cast<KivNum>(b))
            << a << ", " << b;
      }
  // Values between and around the members are not keys of the map.
  for (KivInt a : {1, 2, 12}) {
    bind(i, a);
    EXPECT_THROW(last->getMin(), KivMapOutOfBoundException) << a;
  }
}

// The bounds of a root's range changed after its links were read (while the range may still be
// changed): the next stamps read the cells at the new offsets, as the lookup by keys does.
TEST_F(SubMapNodesTest, RootsFollowTheirRangesNewBounds) {
  auto* rows = new (env()) KivIntRangeI(env(), 1, 3);
  owned_.push_back(rows);
  auto* columns = new (env()) KivIntRangeI(env(), 1, 2);
  owned_.push_back(columns);
  KivArray indexSets(env_, 0);
  indexSets.add(rows);
  indexSets.add(columns);
  KivMapI* m = KivMapI::makeFromIndexSets(env(), indexSets, KivTagInt);
  indexSets.end();
  maps_.push_back(m);
  for (KivInt a = 1; a <= 3; ++a)
    for (KivInt b = 1; b <= 2; ++b) m->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(10 * a + b));
  KivIntIndex i(env_, "i"), j(env_, "j");
  auto* last =
      static_cast<KivEvalIntSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(j)})).getExtractable()));
  bind(i, 2);
  bind(j, 2);
  EXPECT_EQ(last->getIntMin(), 22);
  bool shifted = true;
  try {
    rows->setLB(2);
    rows->setUB(4);
  } catch (const KivException&) {
    shifted = false;
  }
  if (!shifted) GTEST_SKIP() << "a range indexing a map keeps its bounds";
  // The rows are now keyed 2..4: key 2 is the first row (filled for 1), key 4 the last one.
  for (KivInt a = 2; a <= 4; ++a) {
    bind(i, a);
    const KivInt expected = m->getAt(keys({KivQelObject(a), KivQelObject(KivInt{2})})).getInt();
    EXPECT_EQ(expected, 10 * (a - 1) + 2) << a;
    EXPECT_EQ(last->getIntMin(), expected) << a;
  }
  bind(i, 1);
  EXPECT_THROW(last->getIntMin(), KivMapOutOfBoundException);
}

// The element an expression map's link stands for, asked as its value or made: the variable made
// for a missing cell on the first read is the one every later read finds, at other stamps too;
// made along the rows or down the columns, and read again in both orders.
TEST_F(SubMapNodesTest, ExpressionLinksValueIsTheElementMadeOnce) {
  for (const bool madeDownColumns : {false, true}) {
    KivMapI* m = map(KivTagNumExpr, {{0, 1}, {5, 6}});
    KivNumVar given(env_, 0, 1);
    // Stored under the map's expression tag, as the loader stores a variable in a map of float
    // expressions.
    const KivQelObject word(static_cast<KivExtractableI*>(given.getImpl()));
    m->setAt(keys({KivQelObject(KivInt{1}), KivQelObject(KivInt{5})}), KivQelObject(KivTagNumExpr, word.getWord()));
    KivIntIndex i(env_, "i"), j(env_, "j");
    auto* link =
        static_cast<KivEvalNumExprSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(j)})).getExtractable()));
    std::vector<KivExtractableI*> first(4, nullptr);
    for (int pass = 0; pass < 3; ++pass)
      for (KivInt outer = 0; outer <= 1; ++outer)
        for (KivInt inner = 0; inner <= 1; ++inner) {
          // Pass 0 makes the variables in its order, the next two read in both orders.
          const bool downColumns = pass == 0 ? madeDownColumns : pass == 2;
          const KivInt a = downColumns ? inner : outer;
          const KivInt b = 5 + (downColumns ? outer : inner);
          bind(i, a);
          bind(j, b);
          KivExtractableI* value = link->getSubstitutionAsValue();
          ASSERT_NE(value, nullptr);
          EXPECT_EQ(link->makeValue(), value);
          EXPECT_EQ(m->getAt(keys({KivQelObject(a), KivQelObject(b)})).getExtractable(), value) << a << ", " << b;
          if (a == 1 && b == 5) {
            EXPECT_EQ(value, given.getImpl());
          }
          if (pass == 0)
            first[static_cast<std::size_t>(2 * a + (b - 5))] = value;
          else
            EXPECT_EQ(value, first[static_cast<std::size_t>(2 * a + (b - 5))]) << a << ", " << b;
        }
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], first[3]);
    EXPECT_NE(first[1], first[2]);
  }
}

// A link keeps what it read of a level (its items, their count and tag) while the level's content
// stamp stays: every writer of a cell, between two reads of that cell by the same link, is read
// the next stamp, and so are the cells of a level whose items or tag were replaced. The map is over
// 1..2 x 4..6 (the columns do not start at 1); the cell read is (2, 5).
TEST_F(SubMapNodesTest, EveryWriterOfACellIsReadByTheLinkThatReadItBefore) {
  auto row = [](KivMapI* m, KivInt position) {
    return static_cast<KivMapI*>(m->getAtAbsoluteIndex(position).getPointer());
  };
  auto filled = [&](KivInt base) {
    KivMapI* m = map(KivTagInt, {{1, 2}, {4, 6}});
    for (KivInt a = 1; a <= 2; ++a)
      for (KivInt b = 4; b <= 6; ++b)
        m->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(base + 10 * a + b));
    return m;
  };
  // name, writer of -1 (or of another map's content) into the cell
  struct Case {
    const char* name;
    std::function<void(KivMapI*)> write;
  };
  const Case cases[] = {
      {"store by keys",
       [&](KivMapI* m) {
         m->setAt(keys({KivQelObject(KivInt{2}), KivQelObject(KivInt{5})}), KivQelObject(KivInt{-1}));
       }},
      {"store by positions",
       [&](KivMapI* m) {
         KivIntFixedArray positions(env(), {1, 1});
         m->setAt(positions, KivQelObject(KivInt{-1}));
         positions.end();
       }},
      {"store at a position of the level", [&](KivMapI* m) { row(m, 1)->setAt(1, KivQelObject(KivInt{-1})); }},
      {"items written in place", [&](KivMapI* m) { row(m, 1)->getItemsToWrite()->get<KivInt>(1) = -1; }},
      {"typed handle's writable item", [&](KivMapI* m) { KivIntMap(row(m, 1)).eltAtAbsoluteIndex(1) = -1; }},
      {"iterator slot",
       [&](KivMapI* m) {
         KivMapIterator it(env()->getAllocator(), m);
         for (int n = 0; n < 4; ++n) it.next();
         *it.getCurrentSlot() = -1;
       }},
      {"float bits and item type",
       [&](KivMapI* m) {
         row(m, 1)->getItemsToWrite()->get<KivInt>(1) = std::bit_cast<KivInt>(KivNum{-1.0});
         row(m, 1)->setItemType(KivTagNum);
       }},
      {"copy into the level",
       [&](KivMapI* m) {
         KivMapI* other = filled(100);
         row(other, 1)->setAt(1, KivQelObject(KivInt{-1}));
         row(m, 1)->copyContent(row(other, 1));
       }},
      {"copy into the root",
       [&](KivMapI* m) {
         KivMapI* other = filled(100);
         row(other, 1)->setAt(1, KivQelObject(KivInt{-1}));
         m->copyContent(other);
       }},
  };
  for (const Case& c : cases) {
    KivMapI* m = filled(0);
    KivIntIndex i(env_, "i"), j(env_, "j");
    auto* last =
        static_cast<KivEvalIntSubMapExprI*>(evaluator->getNode(m->getAt(keys({key(i), key(j)})).getExtractable()));
    bind(i, 2);
    bind(j, 5);
    EXPECT_EQ(last->getIntMin(), 25) << c.name;
    c.write(m);
    evaluator->advanceStamp();
    EXPECT_EQ(last->getIntMin(), -1) << c.name;
    EXPECT_EQ(last->getSubstitutionAsInt(), -1) << c.name;
    // The rest of the map as the lookup by keys reads it, the written row last.
    for (KivInt a = 1; a <= 2; ++a)
      for (KivInt b = 4; b <= 6; ++b) {
        bind(i, a);
        bind(j, b);
        const KivNum expected = m->getAt(keys({KivQelObject(a), KivQelObject(b)})).getNum();
        EXPECT_EQ(last->getSubstitutionAsInt(), static_cast<KivInt>(expected)) << c.name << " at " << a << ", " << b;
      }
  }
}

// Integer, float and expression maps over rows 2..4 and columns -1..1, read through m[i][j] down
// the columns and along the rows while a writer changes cell (3, 0) (or the rows themselves, or the
// bounds of their ranges) right after the link read it: every read after it, by the link's own
// range and value and by the evaluator's reads from the node, gives what the map's lookup by keys
// gives, and a key the lookup refuses is refused. The rows read include 1 and 5, outside the map;
// the columns read include 5..6, which only the rows of another map have: that map's row 3 swapped
// in gives the map a row over other columns among rows over -1..1.
TEST_F(SubMapNodesTest, CellsReadAcrossRowsFollowEveryWriterOfTheirRows) {
  auto row = [](KivMapI* m, KivInt position) {
    return static_cast<KivMapI*>(m->getAtAbsoluteIndex(position).getPointer());
  };
  KivInt serial = 0;
  // A new item of the map's kind, each one different.
  auto newItem = [&](std::int32_t tag) {
    ++serial;
    if (tag == KivTagInt) return KivQelObject(1000 + serial);
    if (tag == KivTagNum) return KivQelObject(0.5 + static_cast<KivNum>(serial));
    auto* variable = new (env()) KivNumVarI(env(), 0, static_cast<KivNum>(serial), 2);
    return KivQelObject(KivTagNumExpr, KivQelObject(variable).getWord());
  };
  auto filled = [&](std::int32_t tag, KivInt lb, KivInt ub) {
    KivMapI* m = map(tag, {{2, 4}, {lb, ub}});
    for (KivInt a = 2; a <= 4; ++a)
      for (KivInt b = lb; b <= ub; ++b) m->setAt(keys({KivQelObject(a), KivQelObject(b)}), newItem(tag));
    return m;
  };
  // name, writer of row 3 of the map (of the map's tag)
  struct Writer {
    const char* name;
    std::function<void(KivMapI*, std::int32_t)> write;
  };
  const Writer writers[] = {
      {"store by keys",
       [&](KivMapI* m, std::int32_t tag) {
         m->setAt(keys({KivQelObject(KivInt{3}), KivQelObject(KivInt{0})}), newItem(tag));
       }},
      {"store at a position of the row", [&](KivMapI* m, std::int32_t tag) { row(m, 1)->setAt(1, newItem(tag)); }},
      {"items written in place",
       [&](KivMapI* m, std::int32_t tag) { row(m, 1)->getItemsToWrite()->get<KivInt>(1) = newItem(tag).getWord(); }},
      {"rows copied from another map", [&](KivMapI* m, std::int32_t tag) { m->copyContent(filled(tag, -1, 1)); }},
      {"row swapped with one over other columns",
       [&](KivMapI* m, std::int32_t tag) {
         KivMapI* other = filled(tag, 5, 6);
         std::swap(m->getItemsToWrite()->get<KivMapI*>(1), other->getItemsToWrite()->get<KivMapI*>(1));
       }},
      // A range that refuses new bounds leaves the map as it was.
      {"columns' lower bound moved to 0",
       [&](KivMapI* m, std::int32_t) {
         try {
           static_cast<KivIntRangeI*>(row(m, 1)->getFirstIndexer())->setLB(0);
         } catch (const KivException&) {
         }
       }},
      {"rows' upper bound moved to 3",
       [&](KivMapI* m, std::int32_t) {
         try {
           static_cast<KivIntRangeI*>(m->getFirstIndexer())->setUB(3);
         } catch (const KivException&) {
         }
       }},
      {"rows' range moved to 3..5",
       [&](KivMapI* m, std::int32_t) {
         auto* rows = static_cast<KivIntRangeI*>(m->getFirstIndexer());
         try {
           rows->setUB(5);
           rows->setLB(3);
         } catch (const KivException&) {
         }
       }},
  };
  for (const std::int32_t tag : {KivTagInt, KivTagNum, KivTagNumExpr}) {
    for (const Writer& writer : writers) {
      for (const bool downColumns : {true, false}) {
        KivMapI* m = filled(tag, -1, 1);
        KivIntIndex i(env_, "i"), j(env_, "j");
        KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
        auto* node = KivEvalAsNum(evaluator->getNode(element));
        ASSERT_NE(node, nullptr);
        const std::string what = std::string(writer.name) +
                                 (downColumns ? " (down the columns)" : " (along the rows)") + ", tag " +
                                 std::to_string(tag);
        // The cell as the map's lookup by keys reads it (false for a key it refuses), and through
        // the link.
        auto expected = [&](KivInt a, KivInt b, KivQelObject& item) {
          try {
            item = m->getAt(keys({KivQelObject(a), KivQelObject(b)}));
            return true;
          } catch (const KivMapOutOfBoundException&) {
            return false;
          }
        };
        auto expectCell = [&](KivInt a, KivInt b) {
          bind(i, a);
          bind(j, b);
          const std::string where = what + " at " + std::to_string(a) + ", " + std::to_string(b);
          KivQelObject item;
          bool answered = false;
          if (!expected(a, b, item)) {
            if (tag == KivTagNumExpr)
              EXPECT_THROW(evaluator->getNodeValueObject(node, element, answered), KivMapOutOfBoundException) << where;
            else
              EXPECT_THROW(evaluator->getNodeNumValue(node, element, answered), KivMapOutOfBoundException) << where;
            return;
          }
          if (tag == KivTagNumExpr) {
            EXPECT_EQ(evaluator->getNodeValueObject(node, element, answered), item.getExtractable()) << where;
            EXPECT_TRUE(answered) << where;
            EXPECT_EQ(static_cast<KivEvalNumExprSubMapExprI*>(node)->makeValue(), item.getExtractable()) << where;
            return;
          }
          EXPECT_EQ(evaluator->getNodeNumValue(node, element, answered), item.getNum()) << where;
          EXPECT_TRUE(answered) << where;
          EXPECT_TRUE(node->isBound()) << where;
          EXPECT_EQ(node->getMin(), item.getNum()) << where;
          EXPECT_EQ(node->getSubstitutionAsNum(), item.getNum()) << where;
        };
        // Two walks over every cell; in the first, the writer runs right after cell (3, 0) is
        // read, and the cell is read again.
        const KivInt rows[] = {1, 2, 3, 4, 5};
        const KivInt columns[] = {-1, 0, 1, 5, 6};
        for (int pass = 0; pass < 2; ++pass)
          for (KivInt outer = 0; outer < 5; ++outer)
            for (KivInt inner = 0; inner < 5; ++inner) {
              const KivInt a = downColumns ? rows[inner] : rows[outer];
              const KivInt b = downColumns ? columns[outer] : columns[inner];
              expectCell(a, b);
              if (pass > 0 || a != 3 || b != 0) continue;
              writer.write(m, tag);
              expectCell(a, b);
            }
      }
    }
  }
}

// A float cell that holds no number (NaN) is no value: the link is not bound and the evaluator's
// read from the node refuses it, at the first read of its row and from the row kept, along the
// rows and down the columns (walks that pass over the cell between cells with numbers).
TEST_F(SubMapNodesTest, AFloatCellWithoutANumberIsNotBound) {
  KivMapI* m = map(KivTagNum);
  for (KivInt a = 1; a <= 2; ++a)
    for (KivInt b = 1; b <= 3; ++b)
      m->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(b == 2 ? NAN : static_cast<KivNum>(a + b)));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* node = KivEvalAsNum(evaluator->getNode(element));
  auto expectCell = [&](KivInt a, KivInt b) {
    bind(i, a);
    bind(j, b);
    bool answered = false;
    if (b != 2) {
      EXPECT_TRUE(node->isBound()) << a << ", " << b;
      EXPECT_EQ(evaluator->getNodeNumValue(node, element, answered), static_cast<KivNum>(a + b)) << a << ", " << b;
      return;
    }
    EXPECT_FALSE(node->isBound()) << a;
    EXPECT_THROW(evaluator->getNodeNumValue(node, element, answered), KivModelEvaluator::Unbound) << a;
  };
  for (KivInt a = 1; a <= 2; ++a)
    for (KivInt b : {2, 1, 2, 3}) expectCell(a, b);
  for (KivInt b : {1, 2, 3, 2})
    for (KivInt a : {1, 2, 1}) expectCell(a, b);
}

// A walk whose index is left unbound between two reads (the inner one, then the outer one): the
// link is not bound and the evaluator's read refuses it, and the walk goes on once it is bound
// again, along the rows and down the columns.
TEST_F(SubMapNodesTest, AnIndexUnboundInAWalkIsNotRead) {
  KivMapI* m = map(KivTagNum, {{1, 3}, {1, 3}});
  for (KivInt a = 1; a <= 3; ++a)
    for (KivInt b = 1; b <= 3; ++b) m->setAt(keys({KivQelObject(a), KivQelObject(b)}), KivQelObject(10.0 * a + b));
  KivIntIndex i(env_, "i"), j(env_, "j");
  KivExtractableI* element = m->getAt(keys({key(i), key(j)})).getExtractable();
  auto* node = KivEvalAsNum(evaluator->getNode(element));
  auto unbind = [&](const KivIntIndex& index) {
    static_cast<KivEvalIntIndexI*>(evaluator->getNode(index.getImpl()))->unsubstitute();
    evaluator->advanceStamp();
  };
  for (const bool downColumns : {false, true})
    for (KivInt outer = 1; outer <= 3; ++outer)
      for (KivInt inner = 1; inner <= 3; ++inner) {
        const KivInt a = downColumns ? inner : outer;
        const KivInt b = downColumns ? outer : inner;
        bind(i, a);
        bind(j, b);
        bool answered = false;
        EXPECT_EQ(evaluator->getNodeNumValue(node, element, answered), 10.0 * a + b) << a << ", " << b;
        if (inner != 2) continue;
        for (const KivIntIndex* index : {downColumns ? &i : &j, downColumns ? &j : &i}) {
          unbind(*index);
          EXPECT_FALSE(node->isBound()) << a << ", " << b;
          EXPECT_THROW(evaluator->getNodeNumValue(node, element, answered), KivModelEvaluator::Unbound)
              << a << ", " << b;
          bind(*index, index == &i ? a : b);
          EXPECT_EQ(evaluator->getNodeNumValue(node, element, answered), 10.0 * a + b) << a << ", " << b;
        }
      }
}

}  // namespace

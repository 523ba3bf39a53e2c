// Slicing of tuple generators: equality and bound filters on the fields of a generator's tuples,
// and the constant or outer-bound items of its pattern, become conditions of the generator's tuple
// request; the walk then visits only the selected tuples and gives the same combinations as the
// filters would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "../src/eval/nodes/generator_nodes.h"
#include "../src/eval/nodes/tuple_cell_nodes.h"
#include "../src/eval/nodes/tuple_pattern_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/aggregate.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_request.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/normalizer.h"
#include "kivqel/eval/slicers.h"
#include "nested_tuple_set.h"

namespace {

class TupleSlicingTest : public EvaluatorTest {
protected:
  KivSymbolCollectionConstI* symbols(std::initializer_list<const char*> texts) {
    auto* set = new (env()) KivAnySetI(env(), false);
    for (const char* t : texts) set->add(static_cast<KivAny>(env()->makeSymbol(t)));
    return new (env()) KivSymbolCollectionConstI(env(), set, 1);
  }
  // Arcs <key string orig, key string dest, int cost, float cap>.
  KivTupleSetConstI* arcs() {
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    schema->addSymbolColumn("orig");
    schema->addSymbolColumn("dest");
    schema->addIntColumn("cost");
    schema->addNumColumn("cap");
    schema->setKeyProperty("orig");
    schema->setKeyProperty("dest");
    auto* tuples = new (env()) KivTupleSetI(env(), schema);
    struct Arc {
      const char* orig;
      const char* dest;
      KivInt cost;
      KivNum cap;
    };
    for (const Arc& a : {Arc{"a", "b", 3, 1.5}, Arc{"a", "c", 5, 2.5}, Arc{"b", "c", 7, 1.5}, Arc{"c", "a", 2, 4.0}}) {
      auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
      row->add(KivTupleCell::makeAny(env()->makeSymbol(a.orig)));
      row->add(KivTupleCell::makeAny(env()->makeSymbol(a.dest)));
      row->add(KivTupleCell::makeInt(a.cost));
      row->add(KivTupleCell::makeNum(a.cap));
      tuples->addCells(row, 1);
      delete row;
    }
    return new (env()) KivTupleSetConstI(env(), tuples, 1);
  }
  KivEvalTupleGeneratorI* node(KivGeneratorI* generator) {
    evaluator->extractOne(generator);
    return static_cast<KivEvalTupleGeneratorI*>(evaluator->getEvalExpr(generator));
  }
  // The costs summed per combination of the comprehension, in walk order.
  std::vector<KivInt> costs(KivComprehensionI* comprehension, KivTupleIndex& t) {
    std::vector<KivInt> seen;
    KivIntExprArg cost = t.getIntTupleCell("cost");
    evaluator->extractOne(cost.getImpl());
    for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it)
      seen.push_back(static_cast<KivInt>(evaluator->evaluate(cost.getImpl())));
    return seen;
  }
};

using Costs = std::vector<KivInt>;

// forall(v in Nodes) sum(a in Arcs : a.orig == v): the equality becomes a slicer keyed by v.
TEST_F(TupleSlicingTest, EqualityOnAFieldBecomesASlicerOfTheOuterIndex) {
  KivSymbolIndex v(env_, "v");
  KivTupleIndex t(env_, "t");
  KivGeneratorI* gv = v.getImpl()->makeGenerator(symbols({"c", "a", "d"}));
  KivGeneratorI* gt = t.getImpl()->makeGenerator(arcs());
  gt->addFilter((KivSymbolExprArg(t.getSymbolTupleCell("orig")) == KivSymbolExprArg(v.getImpl())).getImpl());
  KivComprehensionI* both = over({gv, gt});
  EXPECT_EQ(costs(both, t), (Costs{2, 3, 5}));
  KivEvalTupleGeneratorI* generator = node(gt);
  EXPECT_EQ(generator->getFilterCount(), 0);
  EXPECT_EQ(generator->getSlicerCount(), 1);
  ASSERT_NE(generator->getTupleRequest(), nullptr);
  EXPECT_EQ(generator->getTupleRequest()->getSize(), 1);
  EXPECT_TRUE(generator->getSlicer(0)->isType(KivEvalSymbolSlicerI::GetTypeInfo()));

  // The value on the left and the field on the right: the same slice.
  KivTupleIndex u(env_, "u");
  KivGeneratorI* gw = v.getImpl()->makeGenerator(symbols({"b", "a"}));
  KivGeneratorI* gu = u.getImpl()->makeGenerator(arcs());
  gu->addFilter((KivSymbolExprArg(v.getImpl()) == KivSymbolExprArg(u.getSymbolTupleCell("dest"))).getImpl());
  EXPECT_EQ(costs(over({gw, gu}), u), (Costs{3, 2}));
  EXPECT_EQ(node(gu)->getSlicerCount(), 1);
}

// An aggregate walking a sliced generator depends on the slicer's key and on what the filters that
// stay read, so that a change of either within one evaluation makes it compute again.
TEST_F(TupleSlicingTest, AggregatesDependOnSliceKeysAndFilterOperands) {
  KivSymbolIndex v(env_, "v");
  KivTupleIndex t(env_, "t");
  KivGeneratorI* gv = v.getImpl()->makeGenerator(symbols({"c", "a"}));
  KivGeneratorI* gt = t.getImpl()->makeGenerator(arcs());
  gt->addFilter((KivSymbolExprArg(t.getSymbolTupleCell("orig")) == KivSymbolExprArg(v.getImpl())).getImpl());
  KivIntExprArg cost = t.getIntTupleCell("cost");
  KivNumExprArg cap = t.getNumTupleCell("cap");
  gt->addFilter(KivConstraint(cost <= cap + 1.0).getImpl());
  KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({gv, gt}), cost);
  // c -> a (2 <= 5); a -> b (3 > 2.5), a -> c (5 > 3.5).
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 2);
  KivEvalExprI* sumNode = evaluator->getEvalExpr(sum.getImpl());
  KivEvalTupleGeneratorI* generator = node(gt);
  ASSERT_EQ(generator->getSlicerCount(), 1);
  ASSERT_EQ(generator->getFilterCount(), 1);
  EXPECT_TRUE(evaluator->getEvalExpr(v.getImpl())->hasDependent(sumNode));
  EXPECT_TRUE(evaluator->getEvalExpr(cost.getImpl())->hasDependent(sumNode));

  // A pattern item bound by an earlier generator is a slicer without a filter: its key node takes
  // the aggregate too.
  KivSymbolIndex d(env_, "d");
  KivSymbolIndex e(env_, "e");
  KivIntIndex c2(env_, "c2");
  KivNumIndex p(env_, "p");
  KivGeneratorI* gd = d.getImpl()->makeGenerator(symbols({"c", "b"}));
  KivGeneratorI* ge =
      pattern({KivQelObject(d), KivQelObject(e), KivQelObject(c2), KivQelObject(p)})->makeGenerator(arcs());
  KivIntExprArg patternSum = KivIntAggregate(KivAggregateSum, over({gd, ge}), KivIntExprArg(c2.getImpl()));
  EXPECT_EQ(evaluator->evaluate(patternSum.getImpl()), 2 + 7);
  ASSERT_EQ(node(ge)->getSlicerCount(), 1);
  EXPECT_TRUE(evaluator->getEvalExpr(d.getImpl())->hasDependent(evaluator->getEvalExpr(patternSum.getImpl())));
}

// Bounds against constants select directly (no slicer), an equality with a constant is a slicer
// of the constant; a value of a kind the column cannot hold
// stays a filter; two fields of one generator are not a slice.
TEST_F(TupleSlicingTest, ConstantBoundsAndFiltersThatStay) {
  struct Case {
    const char* name;
    KivConstraint (*filter)(KivTupleIndex&, KivEnvI*);
    Costs expected;
    KivInt conditions;
    KivInt filters;
    KivInt slicers;
  };
  const Case cases[] = {
      {"cost >= 5",
       [](KivTupleIndex& t, KivEnvI*) { return KivConstraint(t.getIntTupleCell("cost") >= 5.0); },
       {5, 7},
       1,
       0,
       0},
      {"cost <= 3",
       [](KivTupleIndex& t, KivEnvI*) { return KivConstraint(t.getIntTupleCell("cost") <= 3.0); },
       {3, 2},
       1,
       0,
       0},
      {"cap == 1.5",
       [](KivTupleIndex& t, KivEnvI*) { return KivConstraint(t.getNumTupleCell("cap") == 1.5); },
       {3, 7},
       1,
       0,
       1},
      {"cap >= 2.5",
       [](KivTupleIndex& t, KivEnvI*) { return KivConstraint(t.getNumTupleCell("cap") >= 2.5); },
       {5, 2},
       1,
       0,
       0},
      {"orig == \"b\"",
       [](KivTupleIndex& t, KivEnvI* env) {
         return KivSymbolExprArg(t.getSymbolTupleCell("orig")) ==
                KivSymbolExprArg(new (env) KivSymbolConstI(env, env->makeSymbol("b")));
       },
       {7},
       1,
       0,
       1},
      // 2.5 is no integer: the integer column is left to the filter, which holds nowhere.
      {"cost == 2.5",
       [](KivTupleIndex& t, KivEnvI*) { return KivConstraint(t.getIntTupleCell("cost") == 2.5); },
       {},
       0,
       1,
       0},
      // Two fields of the same tuple: one depth, no slice.
      {"cost <= cap + 1",
       [](KivTupleIndex& t, KivEnvI*) {
         return KivConstraint(t.getIntTupleCell("cost") <= t.getNumTupleCell("cap") + 1.0);
       },
       {2},
       0,
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivTupleIndex t(env_, "t");
    KivGeneratorI* gt = t.getImpl()->makeGenerator(arcs());
    gt->addFilter(c.filter(t, env()).getImpl());
    EXPECT_EQ(costs(over({gt}), t), c.expected);
    KivEvalTupleGeneratorI* generator = node(gt);
    KivTupleRequestI* request = generator->getTupleRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->getSize(), c.conditions);
    EXPECT_EQ(generator->getFilterCount(), c.filters);
    EXPECT_EQ(generator->getSlicerCount(), c.slicers);
  }
}

// A pattern whose second item is a constant symbol selects its column; its names go to the pattern
// stack; a name bound by an earlier generator is sliced.
TEST_F(TupleSlicingTest, PatternItemsSelectTheirColumns) {
  KivSymbolIndex o(env_, "o");
  KivIntIndex cost(env_, "cost");
  KivNumIndex cap(env_, "cap");
  KivTuplePatternI* toC = pattern({KivQelObject(o), KivQelObject("c"), KivQelObject(cost), KivQelObject(cap)});
  KivGeneratorI* gc = toC->makeGenerator(arcs());
  KivComprehensionI* comprehension = over({gc});
  std::vector<KivInt> seen;
  for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it)
    seen.push_back(evaluator->getIntIndexValue(cost.getImpl()));
  EXPECT_EQ(seen, (Costs{5, 7}));
  KivEvalTupleGeneratorI* generator = node(gc);
  ASSERT_NE(generator->getTupleRequest(), nullptr);
  ASSERT_EQ(generator->getTupleRequest()->getSize(), 1);
  EXPECT_EQ(generator->getTupleRequest()->getCondition(0)->getPositions()[0], 1);

  // The names it defines are in the pattern stack while its comprehension is in scope.
  KivEvalNormalizer& normalizer = evaluator->getNormalizer();
  normalizer.reset(comprehension);
  KivEvalNormalizer::Marks marks =
      normalizer.pushGenerators(static_cast<KivEvalComprehensionI*>(evaluator->getEvalExpr(comprehension)));
  EXPECT_GE(normalizer.generatorPositionOf(o.getImpl()), 0);
  EXPECT_GE(normalizer.generatorPositionOf(cap.getImpl()), 0);
  EXPECT_EQ(normalizer.findPatternGenerator(toC), generator);
  EXPECT_EQ(normalizer.findPatternGenerator(pattern({KivQelObject(o), KivQelObject("c")})), nullptr);
  normalizer.restoreMarks(marks);

  // <d, e, c2, p> after d in {"b", "c"}: the first item is sliced with d.
  KivSymbolIndex d(env_, "d");
  KivSymbolIndex e(env_, "e");
  KivIntIndex c2(env_, "c2");
  KivNumIndex p(env_, "p");
  KivGeneratorI* gd = d.getImpl()->makeGenerator(symbols({"c", "b"}));
  KivGeneratorI* ge =
      pattern({KivQelObject(d), KivQelObject(e), KivQelObject(c2), KivQelObject(p)})->makeGenerator(arcs());
  seen.clear();
  for (KivAdvModelEvaluator::Iterator it(evaluator, over({gd, ge})); it.ok(); ++it)
    seen.push_back(evaluator->getIntIndexValue(c2.getImpl()));
  EXPECT_EQ(seen, (Costs{2, 7}));
  EXPECT_EQ(node(ge)->getSlicerCount(), 1);
}

// A float item on an integer column: an integral one selects its integer, a fraction selects nothing
// (no tuple matches it, which the pattern's own test tells).
TEST_F(TupleSlicingTest, FloatItemsOnIntegerColumnsSelectWhenIntegral) {
  for (const auto& [item, conditions, caps] :
       {std::tuple<KivNum, KivInt, std::vector<KivNum>>{2.0, 1, {4.0}}, {2.5, 0, {}}}) {
    SCOPED_TRACE(item);
    KivSymbolIndex o(env_, "o");
    KivSymbolIndex d(env_, "d");
    KivNumIndex cap(env_, "cap");
    KivGeneratorI* g =
        pattern({KivQelObject(o), KivQelObject(d), KivQelObject(item), KivQelObject(cap)})->makeGenerator(arcs());
    std::vector<KivNum> seen;
    for (KivAdvModelEvaluator::Iterator it(evaluator, over({g})); it.ok(); ++it)
      seen.push_back(evaluator->getNumIndexValue(cap.getImpl()));
    EXPECT_EQ(seen, caps);
    ASSERT_NE(node(g)->getTupleRequest(), nullptr);
    EXPECT_EQ(node(g)->getTupleRequest()->getSize(), conditions);
  }
}

// The column path of a field nested two levels deep: entry 0 the inner field's position in the
// root schema, entry 1 the outer field's position in the sub-schema; an equality on it is sliced.
TEST_F(TupleSlicingTest, NestedFieldsHaveTheirColumnPath) {
  KivTupleSetI* nested = KivTestNestedTupleSet(env());
  auto* collection = new (env()) KivTupleSetConstI(env(), nested, 1);
  KivTupleIndex t(env_, "t");
  KivTupleExprI* part = t.getTupleTupleCell("part");
  auto* size = new (env()) KivIntTupleCellExprI(env(), part, env()->makeSymbol("size"));
  KivGeneratorI* gt = t.getImpl()->makeGenerator(collection);
  gt->addFilter((KivIntExprArg(size) == 20.0).getImpl());
  KivIntExprArg id = t.getIntTupleCell("id");
  KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({gt}), id);
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 2);
  EXPECT_EQ(node(gt)->getFilterCount(), 0);
  ASSERT_EQ(node(gt)->getTupleRequest()->getSize(), 1);

  KivEvalTupleCellLink* cell = KivEvalAsTupleCell(evaluator->getEvalExpr(size));
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->isIndexPath());
  std::vector<KivInt> path;
  cell->makeTuplePath(0, nested->getSchema(), path);
  EXPECT_EQ(path, (std::vector<KivInt>{1, 1}));
  // A deeper entry than the path has is refused.
  EXPECT_THROW(cell->makeTuplePath(-1, nested->getSchema(), path), KivWrongUsage);
}

// Tuple equalities: the field side (a sub-tuple cell, the generator's own tuple, a pattern of its
// fields) gets one condition per flat column, keyed by a tuple slicer over the outer tuple; the
// sums are those the filters give. A value whose columns are not the field's stays a filter.
TEST_F(TupleSlicingTest, TupleEqualitiesBecomeTupleSlicers) {
  KivTupleSetI* nested = KivTestNestedTupleSet(env());  // <id, <name, size> part>: <1 <x 10>>, <2 <y 20>>
  auto* parts = new (env()) KivTupleSetConstI(env(), nested, 1);
  auto* inner = new (env()) KivTupleSchemaI(env(), nullptr);
  inner->addSymbolColumn("name");
  inner->addIntColumn("size");
  auto* wanted = new (env()) KivTupleSetI(env(), inner);
  for (auto [name, size] : {std::pair<const char*, KivInt>{"y", 20}, {"z", 30}, {"x", 10}}) {
    auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
    row->add(KivTupleCell::makeAny(env()->makeSymbol(name)));
    row->add(KivTupleCell::makeInt(size));
    wanted->addCells(row, 1);
    delete row;
  }
  auto* pairs = new (env()) KivTupleSetConstI(env(), wanted, 1);
  struct Case {
    const char* name;
    // The filter over the outer tuple p (of `wanted`) and the inner tuple t (of `parts`).
    std::function<KivExtractableI*(KivTupleIndex& p, KivTupleIndex& t)> filter;
    std::vector<KivInt> ids;
    KivInt slicers;
    KivInt conditions;
  };
  const Case cases[] = {
      {"t.part == p",
       [this](KivTupleIndex& p, KivTupleIndex& t) -> KivExtractableI* {
         return new (env()) KivAnyEqI(env(), t.getTupleTupleCell("part"), p.getImpl());
       },
       {2, 1},
       1,
       2},
      {"p == t.part",
       [this](KivTupleIndex& p, KivTupleIndex& t) -> KivExtractableI* {
         return new (env()) KivAnyEqI(env(), p.getImpl(), t.getTupleTupleCell("part"));
       },
       {2, 1},
       1,
       2},
      {"<t.part.name, t.part.size> == p",
       [this](KivTupleIndex& p, KivTupleIndex& t) -> KivExtractableI* {
         KivTupleExprI* part = t.getTupleTupleCell("part");
         auto* name = new (env()) KivSymbolTupleCellExprI(env(), part, env()->makeSymbol("name"));
         auto* size = new (env()) KivIntTupleCellExprI(env(), part, env()->makeSymbol("size"));
         return new (env()) KivAnyEqI(env(), pattern({KivQelObject(name), KivQelObject(size)}), p.getImpl());
       },
       {2, 1},
       1,
       2},
      // <id, part> against a <name, size> tuple: other columns, never equal; the filter says so.
      {"t == p",
       [this](KivTupleIndex& p, KivTupleIndex& t) -> KivExtractableI* {
         return new (env()) KivAnyEqI(env(), t.getImpl(), p.getImpl());
       },
       {},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivTupleIndex p(env_, "p");
    KivTupleIndex t(env_, "t");
    KivGeneratorI* gp = p.getImpl()->makeGenerator(pairs);
    KivGeneratorI* gt = t.getImpl()->makeGenerator(parts);
    gt->addFilter(c.filter(p, t));
    std::vector<KivInt> ids;
    KivIntExprArg id = t.getIntTupleCell("id");
    evaluator->extractOne(id.getImpl());
    for (KivAdvModelEvaluator::Iterator it(evaluator, over({gp, gt})); it.ok(); ++it)
      ids.push_back(static_cast<KivInt>(evaluator->evaluate(id.getImpl())));
    EXPECT_EQ(ids, c.ids);
    KivEvalTupleGeneratorI* generator = node(gt);
    EXPECT_EQ(generator->getSlicerCount(), c.slicers);
    EXPECT_EQ(generator->getFilterCount(), 1 - c.slicers);
    ASSERT_NE(generator->getTupleRequest(), nullptr);
    EXPECT_EQ(generator->getTupleRequest()->getSize(), c.conditions);
    if (c.slicers == 1) {
      ASSERT_TRUE(generator->getSlicer(0)->isType(KivEvalTupleSlicerI::GetTypeInfo()));
      EXPECT_EQ(static_cast<KivEvalTupleSlicerI*>(generator->getSlicer(0))->getKeyCount(), 2);
    }
  }

  // The generator's whole tuple against an outer tuple of the same set: every column is a key.
  KivTupleIndex a(env_, "a");
  KivTupleIndex b(env_, "b");
  KivGeneratorI* ga = a.getImpl()->makeGenerator(arcs());
  KivGeneratorI* gb = b.getImpl()->makeGenerator(arcs());
  gb->addFilter(new (env()) KivAnyEqI(env(), a.getImpl(), b.getImpl()));
  EXPECT_EQ(costs(over({ga, gb}), b), (Costs{3, 5, 7, 2}));
  EXPECT_EQ(node(gb)->getSlicerCount(), 1);
  EXPECT_EQ(node(gb)->getTupleRequest()->getSize(), 4);
}

// Whether a set built from a pattern over a comprehension can meet a tuple twice.
TEST_F(TupleSlicingTest, PatternsTellWhetherTheirTuplesCanRepeat) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivIntIndex k(env_, "k");
  auto check = [this](KivTuplePatternI* p, KivComprehensionI* c) {
    evaluator->extractOne(p);
    evaluator->extractOne(c);
    return evaluator->getEvalExpr(p)->checkGeneratorDependency(
        static_cast<KivEvalComprehensionI*>(evaluator->getEvalExpr(c)));
  };
  EXPECT_EQ(check(pattern({KivQelObject(i), KivQelObject(j)}), over({generator(i, {1, 2}), generator(j, {3})})), 0);
  EXPECT_EQ(check(pattern({KivQelObject(j), KivQelObject(i)}), over({generator(i, {1, 2}), generator(j, {3})})), 1);
  EXPECT_EQ(check(pattern({KivQelObject(i), KivQelObject(i)}), over({generator(i, {1, 2})})), 0);
  EXPECT_EQ(check(pattern({KivQelObject(i), KivQelObject(j)}),
                  over({generator(i, {1}), generator(j, {2}), generator(k, {3})})),
            1);
  KivSymbolIndex o(env_, "o");
  KivSymbolIndex d(env_, "d");
  KivIntIndex c(env_, "c");
  KivNumIndex p(env_, "p");
  std::initializer_list<KivQelObject> items = {KivQelObject(o), KivQelObject(d), KivQelObject(c), KivQelObject(p)};
  KivTuplePatternI* index = pattern(items);
  EXPECT_EQ(check(pattern(items), over({index->makeGenerator(arcs())})), 0);
  EXPECT_EQ(check(pattern({KivQelObject(o), KivQelObject(d)}), over({index->makeGenerator(arcs())})), 1);
}

// A lookup pattern equal to the pattern index of a generator over its own indexer takes the
// generator's tuple.
TEST_F(TupleSlicingTest, LookupPatternsAreMatchedToTheirGenerator) {
  KivSymbolIndex o(env_, "o");
  KivSymbolIndex d(env_, "d");
  KivIntIndex c(env_, "c");
  KivNumIndex p(env_, "p");
  std::initializer_list<KivQelObject> items = {KivQelObject(o), KivQelObject(d), KivQelObject(c), KivQelObject(p)};
  KivTupleSetConstI* set = arcs();
  KivGeneratorI* g = pattern(items)->makeGenerator(set);
  KivComprehensionI* comprehension = over({g});
  evaluator->extractOne(comprehension);
  KivTuplePatternI* lookup = pattern(items);
  evaluator->extractOne(lookup);
  auto* node = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(lookup));
  node->useIndexer(set->getSet());
  KivEvalNormalizer& normalizer = evaluator->getNormalizer();
  normalizer.reset(comprehension);
  KivEvalNormalizer::Marks marks =
      normalizer.pushGenerators(static_cast<KivEvalComprehensionI*>(evaluator->getEvalExpr(comprehension)));
  node->normalize(&normalizer);
  normalizer.restoreMarks(marks);
  ASSERT_NE(node->getBoundTupleNode(), nullptr);
  EXPECT_EQ(node->getBoundTupleNode()->getSource(), g->getIndex());
  std::vector<KivInt> rows;
  for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it)
    rows.push_back(KivEvalTupleOf(node->getValue())->getIndex());
  EXPECT_EQ(rows, (std::vector<KivInt>{0, 1, 2, 3}));
}

}  // namespace

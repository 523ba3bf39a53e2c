// Generator nodes: walks over constant and computed collections, filters tested before any value
// (pruning the walk to the index's range) and value by value, symbol and tuple generators, tuple
// patterns as indexes and as lookups, the filter checks made at extraction, the dummy generator and
// the expander's integer iterators.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../src/eval/nodes/generator_nodes.h"
#include "../src/eval/nodes/membership_nodes.h"
#include "../src/eval/nodes/tuple_pattern_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/aggregate.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/eval/model_evaluator.h"
#include "nested_tuple_set.h"

namespace {

class GeneratorNodesTest : public EvaluatorTest {
protected:
  KivIntCollectionConstI* ints(std::initializer_list<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    return new (env()) KivIntCollectionConstI(env(), set, 1);
  }
  KivIntCollectionConstI* range(KivInt lb, KivInt ub) {
    return new (env()) KivIntCollectionConstI(env(), new (env()) KivIntRangeI(env(), lb, ub), 1);
  }
  // The combinations of a comprehension, each as the values of the given indexes.
  std::vector<std::vector<KivInt>> walk(KivComprehensionI* comprehension,
                                        std::initializer_list<KivIntIndexI*> indexes) {
    std::vector<std::vector<KivInt>> seen;
    for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it) {
      std::vector<KivInt> values;
      for (KivIntIndexI* index : indexes) values.push_back(evaluator->getIntIndexValue(index));
      seen.push_back(values);
    }
    return seen;
  }
  // The tuple set <key string name, int size> {<x, 1>, <y, 5>, <z, 7>}.
  KivTupleSetConstI* sizes() {
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    schema->addSymbolColumn("name");
    schema->addIntColumn("size");
    schema->setKeyProperty("name");
    auto* tuples = new (env()) KivTupleSetI(env(), schema);
    for (auto [name, size] : {std::pair<const char*, KivInt>{"x", 1}, {"y", 5}, {"z", 7}}) {
      auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
      row->add(KivTupleCell::makeAny(env()->makeSymbol(name)));
      row->add(KivTupleCell::makeInt(size));
      tuples->addCells(row, 1);
      delete row;
    }
    return new (env()) KivTupleSetConstI(env(), tuples, 1);
  }
  KivEvalWalkingGenerator* node(KivGeneratorI* generator) {
    evaluator->extractOne(generator);
    return static_cast<KivEvalWalkingGenerator*>(evaluator->getEvalExpr(generator));
  }
};

using Rows = std::vector<std::vector<KivInt>>;

TEST_F(GeneratorNodesTest, FiltersPruneTheWalkAndRejectValues) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  // i in 1..10 : i >= 5 walks from 5 on; a filter on the value rejects odd ones.
  KivGeneratorI* gi = i.getImpl()->makeGenerator(range(1, 10));
  gi->addFilter((i >= 5.0).getImpl());
  EXPECT_EQ(walk(over({gi}), {i.getImpl()}), (Rows{{5}, {6}, {7}, {8}, {9}, {10}}));
  KivEvalWalkingGenerator* generator = node(gi);
  EXPECT_TRUE(generator->isIntGenerator());
  EXPECT_EQ(generator->getFilterCount(), 1);

  // The walk is cut to the index's range before any value is tried: only the last two values
  // are substituted (each try moves the evaluation stamp).
  KivGeneratorI* wide = i.getImpl()->makeGenerator(range(1, 100000));
  wide->addFilter((i >= 99999.0).getImpl());
  KivInt before = evaluator->getStamp();
  EXPECT_EQ(walk(over({wide}), {i.getImpl()}), (Rows{{99999}, {100000}}));
  EXPECT_LT(evaluator->getStamp() - before, 50);

  // A filter that cannot hold empties its generator: the comprehension backtracks to the outer one.
  KivGeneratorI* outer = i.getImpl()->makeGenerator(ints({1, 2, 3}));
  KivGeneratorI* empty = j.getImpl()->makeGenerator(ints({1, 2}));
  empty->addFilter((j >= 3.0).getImpl());
  EXPECT_EQ(walk(over({outer, empty}), {i.getImpl(), j.getImpl()}), Rows{});

  // Filters of the inner generator that use the outer index, and a conjunction's members.
  KivGeneratorI* go = i.getImpl()->makeGenerator(ints({1, 2, 3}));
  KivGeneratorI* gj = j.getImpl()->makeGenerator(ints({1, 2, 3}));
  gj->addFilter(((j > i) && KivConstraint(j <= 2.0)).getImpl());
  EXPECT_EQ(walk(over({go, gj}), {i.getImpl(), j.getImpl()}), (Rows{{1, 2}}));
  EXPECT_EQ(node(gj)->getFilterCount(), 2);
}

TEST_F(GeneratorNodesTest, NormalisingGivesEachFilterToTheInnermostGeneratorItUses) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  KivIntIndex k(env_, "k");
  KivGeneratorI* gi = i.getImpl()->makeGenerator(ints({1, 2, 3}));
  KivGeneratorI* gj = j.getImpl()->makeGenerator(ints({10, 20}));
  KivGeneratorI* gk = k.getImpl()->makeGenerator(ints({5}));
  // All filters sit on the last generator: one uses i, one j, one uses both, one no index.
  gk->addFilter((i >= 2.0).getImpl());
  gk->addFilter((j >= 20.0).getImpl());
  gk->addFilter((i + j <= 22.0).getImpl());
  gk->addFilter((k >= 5.0).getImpl());
  KivComprehensionI* comprehension = over({gi, gj, gk});
  evaluator->extractOne(comprehension);
  auto* node = static_cast<KivEvalComprehensionI*>(evaluator->getEvalExpr(comprehension));
  KivEvalNormalizer& normalizer = evaluator->getNormalizer();
  normalizer.reset(comprehension);
  node->normalize(&normalizer);
  EXPECT_EQ(this->node(gi)->getFilterCount(), 1);
  EXPECT_EQ(this->node(gj)->getFilterCount(), 2);
  EXPECT_EQ(this->node(gk)->getFilterCount(), 1);
  // Normalising again keeps every filter where it is; the combinations are those of the filters.
  normalizer.reset(comprehension);
  node->normalize(&normalizer);
  EXPECT_EQ(this->node(gi)->getFilterCount() + this->node(gj)->getFilterCount() + this->node(gk)->getFilterCount(), 4);
  EXPECT_EQ(walk(comprehension, {i.getImpl(), j.getImpl(), k.getImpl()}), (Rows{{2, 20, 5}}));

  // An index of a nested comprehension used outside it is refused.
  KivIntIndex free(env_, "free");
  KivGeneratorI* gf = i.getImpl()->makeGenerator(ints({1}));
  gf->addFilter((free >= 0.0).getImpl());
  KivComprehensionI* outside = over({gf});
  evaluator->extractOne(outside);
  normalizer.reset(outside);
  EXPECT_THROW(evaluator->getEvalExpr(outside)->normalize(&normalizer), KivGenerator::OutOfScope);
}

TEST_F(GeneratorNodesTest, CollectionsComputedFromOuterIndexes) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  // j in i..3: the inner collection follows the outer index.
  KivGeneratorI* gi = i.getImpl()->makeGenerator(ints({1, 2, 3}));
  KivGeneratorI* gj = j.getImpl()->makeGenerator(KivIntRangeExpr(i, 3).getImpl());
  EXPECT_EQ(walk(over({gi, gj}), {i.getImpl(), j.getImpl()}), (Rows{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}));
  EXPECT_NE(node(gj)->getCollectionNode(), nullptr);
  // A sum over them.
  KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({gi, gj}), i * 10 + j);
  EXPECT_EQ(evaluator->evaluate(sum.getImpl()), 11 + 12 + 13 + 22 + 23 + 33);
  EXPECT_TRUE(evaluator->getOpenIterators().empty());
}

// The innermost integer generator steps through its range by itself while it has no filters:
// whatever the ranges and filters, the combinations, an expression of both indexes read at each
// one, the combination count and the sums are those of plain nested loops.
TEST_F(GeneratorNodesTest, CountedRangesWalkAsNestedLoops) {
  enum Filter { None, InnerSkipsFirst, InnerSkipsLast, OuterSkipsFirst, InnerBelowOuter, InnerAboveOuter };
  struct Case {
    KivInt outerLow, outerHigh, innerLow, innerHigh;
    Filter filter;
  };
  const Case cases[] = {
      {1, 3, 1, 4, None},
      {1, 1, 1, 1, None},
      {1, 3, 5, 4, None},
      {3, 2, 1, 4, None},
      {-2, 2, -3, -1, None},
      {1, 3, 1, 4, InnerSkipsFirst},
      {1, 3, 1, 4, InnerSkipsLast},
      {1, 3, 1, 4, OuterSkipsFirst},
      {1, 4, 1, 4, InnerBelowOuter},
      {1, 3, 1, 1, InnerSkipsLast},
      {1, 3, 1, 4, InnerAboveOuter},
      {1, 2, 1000000, 1000003, None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.outerLow) + ".." + std::to_string(c.outerHigh) + " x " + std::to_string(c.innerLow) +
                 ".." + std::to_string(c.innerHigh) + " filter " + std::to_string(c.filter));
    KivIntIndex i(env_, "i");
    KivIntIndex j(env_, "j");
    KivGeneratorI* gi = i.getImpl()->makeGenerator(range(c.outerLow, c.outerHigh));
    KivGeneratorI* gj = j.getImpl()->makeGenerator(range(c.innerLow, c.innerHigh));
    if (c.filter == InnerSkipsFirst) gj->addFilter((j >= static_cast<KivNum>(c.innerLow + 1)).getImpl());
    if (c.filter == InnerSkipsLast) gj->addFilter((j <= static_cast<KivNum>(c.innerHigh - 1)).getImpl());
    if (c.filter == OuterSkipsFirst) gi->addFilter((i >= static_cast<KivNum>(c.outerLow + 1)).getImpl());
    if (c.filter == InnerBelowOuter) gj->addFilter((i > j).getImpl());
    if (c.filter == InnerAboveOuter) gj->addFilter((j > i).getImpl());
    Rows expected;
    KivInt expectedSum = 0;
    for (KivInt vi = c.outerLow; vi <= c.outerHigh; ++vi) {
      if (c.filter == OuterSkipsFirst && vi == c.outerLow) continue;
      for (KivInt vj = c.innerLow; vj <= c.innerHigh; ++vj) {
        if (c.filter == InnerSkipsFirst && vj == c.innerLow) continue;
        if (c.filter == InnerSkipsLast && vj == c.innerHigh) continue;
        if (c.filter == InnerBelowOuter && vj >= vi) continue;
        if (c.filter == InnerAboveOuter && vj <= vi) continue;
        expected.push_back({vi, vj, vi * 10000000 + vj});
        expectedSum += vi * 10000000 + vj;
      }
    }
    KivIntExprArg both = i * 10000000 + j;
    KivComprehensionI* comprehension = over({gi, gj});
    Rows seen;
    KivInt stamp = evaluator->getStamp();
    KivInt count = evaluator->getCombinationCount();
    bool stampsMove = true;
    for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it) {
      seen.push_back({evaluator->getIntIndexValue(i.getImpl()), evaluator->getIntIndexValue(j.getImpl()),
                      evaluator->getIntValueOf(both.getImpl())});
      stampsMove = stampsMove && evaluator->getStamp() != stamp;
      stamp = evaluator->getStamp();
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(stampsMove);
    EXPECT_EQ(evaluator->getCombinationCount() - count, static_cast<KivInt>(expected.size()));
    KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({gi, gj}), both);
    EXPECT_EQ(evaluator->evaluate(sum.getImpl()), expectedSum);
    EXPECT_TRUE(evaluator->getOpenIterators().empty());
  }
}

TEST_F(GeneratorNodesTest, SymbolAndTupleGenerators) {
  auto* set = new (env()) KivAnySetI(env(), false);
  for (const char* t : {"a", "b", "c"}) set->add(static_cast<KivAny>(env()->makeSymbol(t)));
  auto* names = new (env()) KivSymbolCollectionConstI(env(), set, 1);
  KivSymbolIndex s(env_, "s");
  KivGeneratorI* gs = s.getImpl()->makeGenerator(names);
  // s == "b": the filter fixes the index before the walk, which stands on that symbol only.
  gs->addFilter(
      (KivSymbolExprArg(s.getImpl()) == KivSymbolExprArg(new (env()) KivSymbolConstI(env(), env()->makeSymbol("b"))))
          .getImpl());
  std::vector<std::string> seen;
  for (KivAdvModelEvaluator::Iterator it(evaluator, over({gs})); it.ok(); ++it)
    seen.emplace_back(evaluator->getSymbolTextOf(s.getImpl()));
  EXPECT_EQ(seen, std::vector<std::string>{"b"});
  EXPECT_TRUE(node(gs)->isSymbolGenerator());

  // Tuples <string name, int size>, filtered on a cell.
  KivTupleIndex t(env_, "t");
  KivGeneratorI* gt = t.getImpl()->makeGenerator(sizes());
  gt->addFilter((t.getIntTupleCell("size") >= 2.0).getImpl());
  KivIntExprArg total = KivIntAggregate(KivAggregateSum, over({gt}), t.getIntTupleCell("size"));
  EXPECT_EQ(evaluator->evaluate(total.getImpl()), 5 + 7);
  KivEvalWalkingGenerator* tupleGenerator = node(gt);
  EXPECT_TRUE(tupleGenerator->isTupleGenerator());
  EXPECT_FALSE(tupleGenerator->hasPattern());
  EXPECT_THROW(node(gs)->addSlicer(nullptr), KivNotImplemented);
}

TEST_F(GeneratorNodesTest, TuplePatternsBindTheirItems) {
  KivSymbolIndex s(env_, "s");
  KivIntIndex n(env_, "n");
  // <s, n> in Sizes: both items are bound by the walk.
  KivGeneratorI* both = pattern({KivQelObject(s), KivQelObject(n)})->makeGenerator(sizes());
  KivIntExprArg total = KivIntAggregate(KivAggregateSum, over({both}), n);
  EXPECT_EQ(evaluator->evaluate(total.getImpl()), 1 + 5 + 7);
  EXPECT_TRUE(node(both)->hasPattern());

  // <"y", n>: a constant item keeps the tuples whose cell equals it.
  KivGeneratorI* constant = pattern({KivQelObject("y"), KivQelObject(n)})->makeGenerator(sizes());
  EXPECT_EQ(walk(over({constant}), {n.getImpl()}), (Rows{{5}}));

  // <s, n> under an outer generator of s: the pattern compares s instead of binding it.
  auto* names = new (env()) KivAnySetI(env(), false);
  for (const char* text : {"z", "x"}) names->add(static_cast<KivAny>(env()->makeSymbol(text)));
  KivGeneratorI* outer = s.getImpl()->makeGenerator(new (env()) KivSymbolCollectionConstI(env(), names, 1));
  KivGeneratorI* inner = pattern({KivQelObject(s), KivQelObject(n)})->makeGenerator(sizes());
  EXPECT_EQ(walk(over({outer, inner}), {n.getImpl()}), (Rows{{7}, {1}}));

  // A bound pattern looked up in a tuple set that lacks its tuple.
  KivTuplePatternI* lookup = pattern({KivQelObject("w"), KivQelObject(KivInt{2})});
  evaluator->extractOne(lookup);
  auto* lookupNode = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(lookup));
  EXPECT_TRUE(lookupNode->isConstant());
  lookupNode->useIndexer(sizes()->getSet());
  try {
    lookupNode->getValue();
    FAIL() << "a missing tuple was found";
  } catch (const KivAdvModelEvaluator::NotFoundTuple& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("Tuple not found : ", 0), 0u);
  }
  KivTuplePatternI* present = pattern({KivQelObject("z"), KivQelObject(KivInt{7})});
  evaluator->extractOne(present);
  auto* presentNode = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(present));
  presentNode->useIndexer(lookupNode->getValueTupleSet());
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(presentNode->getValue()));
  EXPECT_EQ(tuple->getIntValue(1), 7);
}

// A pattern whose tuple is missing from the set it is tested against is simply no member: no
// NotFoundTuple escapes, and required to hold the member test fails the evaluation instead.
TEST_F(GeneratorNodesTest, TuplePatternMembershipFailsFast) {
  struct Case {
    const char* name;
    KivInt size;
    KivInt member;
  };
  for (const Case& c : {Case{"z", 7, 1}, Case{"w", 2, 0}, Case{"z", 6, 0}}) {
    KivTuplePatternI* p = pattern({KivQelObject(c.name), KivQelObject(c.size)});
    auto* test = new (env()) KivTupleSetExprMemberI(env(), p, sizes());
    evaluator->extractOne(test);
    auto* member = static_cast<KivEvalConstraintI*>(evaluator->getEvalExpr(test));
    ASSERT_TRUE(member->isType(KivEvalTupleSetExprMemberI::GetTypeInfo()));
    EXPECT_TRUE(member->isBound()) << c.name << c.size;
    EXPECT_EQ(member->getIntMin(), c.member) << c.name << c.size;
    KivEvalConstraintI* notMember = member->makeOpposite();
    EXPECT_EQ(notMember->getIntMin(), 1 - c.member) << c.name << c.size;
    EXPECT_FALSE(evaluator->isTupleFastFail());
    if (c.member == 1) {
      EXPECT_NO_THROW(member->post());
      EXPECT_THROW(notMember->post(), KivWongJump);
    } else {
      EXPECT_THROW(member->post(), KivWongJump);
      EXPECT_NO_THROW(notMember->post());
    }
  }
  // Outside a membership test the missing tuple is still an error.
  KivTuplePatternI* lookup = pattern({KivQelObject("w"), KivQelObject(KivInt{2})});
  evaluator->extractOne(lookup);
  auto* lookupNode = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(lookup));
  lookupNode->useIndexer(sizes()->getSet());
  EXPECT_THROW(lookupNode->getValue(), KivAdvModelEvaluator::NotFoundTuple);
}

TEST_F(GeneratorNodesTest, FilterChecksAtExtraction) {
  KivIntIndex i(env_, "i");
  KivIntIndex j(env_, "j");
  // A filter holding a sum over a comprehension is refused.
  KivGeneratorI* inner = j.getImpl()->makeGenerator(ints({1, 2}));
  KivIntExprArg sum = KivIntAggregate(KivAggregateSum, over({inner}), j);
  KivGeneratorI* gi = i.getImpl()->makeGenerator(ints({1, 2}));
  gi->addFilter((i <= sum).getImpl());
  try {
    evaluator->extractOne(gi);
    FAIL() << "an aggregate in a filter was accepted";
  } catch (const KivAdvModelEvaluator::AggregateFilter& e) {
    EXPECT_STREQ(e.getMessage(), "Aggregate is currently not supported for filter expressions..");
    EXPECT_EQ(e.getFilter(), gi->getFilters().getFirst()->member);
  }
  // A filter that is not a constraint.
  KivGeneratorI* gk = i.getImpl()->makeGenerator(ints({1}));
  gk->addFilter((i + 1).getImpl());
  EXPECT_THROW(evaluator->extractOne(gk), KivGenerator::InvalidFilter);
}

TEST_F(GeneratorNodesTest, PrintingDummiesAndIntegerIterators) {
  KivIntIndex i(env_, "i");
  KivGeneratorI* gi = i.getImpl()->makeGenerator(ints({4}));
  KivEvalWalkingGenerator* generator = node(gi);
  std::ostringstream unbound;
  generator->printCurrent(unbound);
  EXPECT_EQ(unbound.str(), "i = ???");
  ASSERT_TRUE(generator->start());
  std::ostringstream bound;
  generator->printCurrent(bound);
  EXPECT_EQ(bound.str(), "i = 4");
  EXPECT_EQ(generator->getCurrent().toNum(), 4);
  EXPECT_FALSE(generator->advance());
  generator->reset();

  // The dummy generator yields one combination per start.
  auto* dummy = evaluator->makeNode<KivEvalDummyGeneratorI>(evaluator, generator->getIndexNode());
  EXPECT_TRUE(dummy->isDummyGenerator());
  EXPECT_EQ(dummy->getIndexLink(), i.getImpl());
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(dummy->start());
    EXPECT_FALSE(dummy->advance());
    dummy->reset();
  }

  // The closed iterator mirrors the one under it; the open one is positioned from outside.
  KivIntRangeI* values = new (env()) KivIntRangeI(env(), 3, 4);
  KivIntRange::Iterator under(values);
  KivEvalClosedIntIterator closed(nullptr, &under);
  EXPECT_FALSE(closed.isDummy());
  std::vector<KivInt> seen;
  for (; closed.ok(); closed.next()) seen.push_back(closed.getCurrent());
  EXPECT_EQ(seen, (std::vector<KivInt>{3, 4}));
  closed.reset();
  EXPECT_TRUE(closed.ok());
  EXPECT_EQ(closed.getCurrent(), 3);
  KivEvalOpenIntIterator open(nullptr);
  EXPECT_TRUE(open.isDummy());
  EXPECT_EQ(open.getLowerBound(), -9007199254740991);
}

TEST_F(GeneratorNodesTest, FreeStandingAndConstantPatternsShareThePatternSetOfTheirSchema) {
  KivIntIndex n(env_, "n");
  // A pattern with an unbound component is unbound and adds nothing.
  KivTuplePatternI* open = pattern({KivQelObject("a"), KivQelObject(n)});
  evaluator->extractOne(open);
  auto* openNode = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(open));
  EXPECT_FALSE(openNode->isBound());
  EXPECT_EQ(openNode->getValueOrNull(), nullptr);

  // A constant pattern's tuple is in the pattern set of its schema from its construction on.
  KivTuplePatternI* first = pattern({KivQelObject("a"), KivQelObject(KivInt{1})});
  evaluator->extractOne(first);
  auto* firstNode = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(first));
  ASSERT_TRUE(firstNode->isType(KivEvalTuplePatternConstI::GetTypeInfo()));
  auto* firstTuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(firstNode->getValue()));
  KivTupleCollectionI* patternSet = firstTuple->getCollection();
  EXPECT_EQ(patternSet->getSize(), 1);
  EXPECT_EQ(firstTuple->getIntValue(1), 1);

  // A second pattern of the same kinds of components shares the set; a free-standing pattern whose
  // components become bound adds its tuple there too.
  KivTuplePatternI* second = pattern({KivQelObject("b"), KivQelObject(KivInt{2})});
  evaluator->extractOne(second);
  auto* secondNode = static_cast<KivEvalTuplePatternI*>(evaluator->getEvalExpr(second));
  EXPECT_EQ(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(secondNode->getValue()))->getCollection(),
            patternSet);
  KivGeneratorI* walkN = n.getImpl()->makeGenerator(ints({3, 1}));
  for (KivAdvModelEvaluator::Iterator it(evaluator, over({walkN})); it.ok(); ++it) {
    auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(openNode->getValue()));
    EXPECT_EQ(tuple->getCollection(), patternSet);
    EXPECT_EQ(tuple->getIntValue(1), evaluator->getIntIndexValue(n.getImpl()));
  }
  // <"a", 1> was there already: only <"b", 2> and <"a", 3> were added.
  EXPECT_EQ(patternSet->getSize(), 3);
}

TEST_F(GeneratorNodesTest, NestedPatternsBindTheSubTuplesOfTheirColumn) {
  auto* set = new (env()) KivTupleSetConstI(env(), KivTestNestedTupleSet(env()), 1);
  KivIntIndex id(env_, "id");
  KivSymbolIndex name(env_, "name");
  KivIntIndex size(env_, "size");
  KivTuplePatternI* sub = pattern({KivQelObject(name), KivQelObject(size)});
  KivTuplePatternI* whole =
      pattern({KivQelObject(id), KivQelObject(KivTagTuplePattern, reinterpret_cast<KivInt>(sub))});
  // sum(<id, <name, size>> in Parts) (id * size) = 1 * 10 + 2 * 20.
  KivGeneratorI* generator = whole->makeGenerator(set);
  KivIntExprArg total = KivIntAggregate(KivAggregateSum, over({generator}), id * size);
  EXPECT_EQ(evaluator->evaluate(total.getImpl()), 50);
  // <id, <"y", size>> keeps the row whose sub-tuple has that name.
  KivTuplePatternI* named = pattern({KivQelObject("y"), KivQelObject(size)});
  KivTuplePatternI* filtered =
      pattern({KivQelObject(id), KivQelObject(KivTagTuplePattern, reinterpret_cast<KivInt>(named))});
  EXPECT_EQ(walk(over({filtered->makeGenerator(set)}), {id.getImpl(), size.getImpl()}), (Rows{{2, 20}}));
}

}  // namespace

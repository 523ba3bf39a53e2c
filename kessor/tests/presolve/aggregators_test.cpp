// The count and difference aggregators.
#include <algorithm>
#include <map>

#include "presolve_support.h"

namespace {

using Aggregators = PresolveFixture;
using L = std::vector<std::string>;

// The presolve statistics' counters after one pass of T through the presolver.
template <class T>
ZovLaModel* presolveWith(PresolveWorld& w, ZovAllocator& allocator) {
  // The counters land in w.stats, which the tests read afterwards. The presolver is a local, but
  // the model it returns outlives it: that model comes from the caller's allocator, and the caller
  // deletes it with ZovDeleteLaModel through the same allocator.
  ZovLaModelPresolver presolver(w.solver, &w.stats);
  presolver.add<T>();
  return presolver.presolve(w.m, allocator);
}

// Two counts over the same array object, of values 2 and 1, must end up as cardinality variables
// of a single distribute.
TEST_F(Aggregators, CountsOverOneArrayShareOneDistribute) {
  ZovLaIntVar* a = var("a", 0, 3);
  ZovLaIntVar* b = var("b", 0, 3);
  ZovLaIntVar* d = var("d", 0, 3);
  ZovLaObject* x = array({a, b, d});
  ZovLaIntVar* w = var("w", 0, 10);
  add(ZovLaLessOrEqual::make(&m, ZovLaCount::make(&m, x, 2), w));
  add(ZovLaLessOrEqual::make(&m, ZovLaCount::make(&m, x, 1), w));
  CountingAllocator allocator;
  ZovLaModel* presolved = presolveWith<ZovLaCountAggregator>(*this, allocator);
  // The cardinality variables are numbered by increasing counted value, not by order of posting.
  // The count of 2 is posted first but reads as ksr_card_1, because the values are listed as [1
  // 2].
  EXPECT_EQ(constraintsOf(*presolved), (L{"LessOrEqual(ksr_card_1, w)", "LessOrEqual(ksr_card_0, w)",
                                          "Distribute((ksr_card_0, ksr_card_1), [1 2], (a, b, d))"}));
  // The two count expressions are the eliminated ones and the distribute is the generated one; the
  // two new cardinality variables add nothing to either counter.
  EXPECT_EQ(stats.getEliminated(), 2);
  EXPECT_EQ(stats.getGenerated(), 1);
  // The iterator also meets a, b, d and w, so the name prefix picks out the new variables. Three
  // variables are counted, hence a cardinality between 0 and 3.
  for (ZovLaModel::ObjectIterator it(*presolved, ZovLaOp_IntVar); it.ok(); ++it)
    if (std::string(presolved->getName(**it)).rfind("ksr_card_", 0) == 0) {
      EXPECT_EQ(domain(static_cast<const ZovLaIntVar*>(*it)), "[0..3]");
    }
  // The allocator is a local of the test, so the model has to be deleted before the test returns.
  ZovDeleteLaModel(allocator, presolved);
}

// The second array lists the variables of the first in the other order. A count does not depend on
// order, so the three counts form one group with two distinct values, 1 and 3.
TEST_F(Aggregators, CountsOfOneValueShareTheVariableAndArraysInAnyOrderFormOneGroup) {
  ZovLaIntVar* a = var("a", 0, 3);
  ZovLaIntVar* b = var("b", 0, 3);
  ZovLaIntVar* w = var("w", 0, 10);
  ZovLaObject* first = array({a, b});
  ZovLaObject* second = array({b, a});
  add(ZovLaLessOrEqual::make(&m, ZovLaCount::make(&m, first, 1), w));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaCount::make(&m, second, 3), w));
  add(ZovLaLessOrEqual::make(&m, ZovLaCount::make(&m, second, 3), w));
  CountingAllocator allocator;
  ZovLaModel* presolved = presolveWith<ZovLaCountAggregator>(*this, allocator);
  // The distribute takes the array of the group's last count (of value 3, over the second array).
  EXPECT_EQ(constraintsOf(*presolved),
            (L{"LessOrEqual(ksr_card_0, w)", "GreaterOrEqual(ksr_card_1, w)", "LessOrEqual(ksr_card_1, w)",
               "Distribute((ksr_card_0, ksr_card_1), [1 3], (b, a))"}));
  // Eliminated counts the expressions, not the values: the count of 3 was built twice, so three
  // are gone although only two cardinality variables exist.
  EXPECT_EQ(stats.getEliminated(), 3);
  EXPECT_EQ(stats.getGenerated(), 1);
  ZovDeleteLaModel(allocator, presolved);
}

// With no count to group, the pass must hand the constraint through unchanged and leave both
// counters at 0.
TEST_F(Aggregators, WithoutCountsNothingMoves) {
  ZovLaIntVar* a = var("a", 0, 3);
  add(ZovLaLessOrEqual::make(&m, a, c(2)));
  CountingAllocator allocator;
  ZovLaModel* presolved = presolveWith<ZovLaCountAggregator>(*this, allocator);
  EXPECT_EQ(constraintsOf(*presolved), (L{"LessOrEqual(a, 2)"}));
  EXPECT_EQ(stats.getEliminated(), 0);
  EXPECT_EQ(stats.getGenerated(), 0);
  ZovDeleteLaModel(allocator, presolved);
}

// Differences between named variables, given as pairs of names.
struct DiffCase {
  const char* what;
  // The differences in the order in which they are posted, each pair in operand order.
  std::vector<std::pair<const char*, const char*>> pairs;
  // The constraints left after the pass, in model order: surviving differences first, then the
  // all-different constraint.
  L expected;
  std::int64_t eliminated;
  std::int64_t generated;
};

// A clique needs at least three variables here, so two differences or a path stay as they are.
// Four variables need all 4 * 3 / 2 = 6 pairs. When a pair is posted twice, one of its differences
// is absorbed and the other stays, so 3 of 4 are eliminated.
TEST(DiffAggregator, CliquesOfDifferencesBecomeAllDifferent) {
  const DiffCase cases[] = {
      {"two differences", {{"x", "y"}, {"y", "z"}}, L{"Diff(x, y)", "Diff(y, z)"}, 0, 0},
      {"a triangle", {{"x", "y"}, {"y", "z"}, {"x", "z"}}, L{"Alldiff((x, y, z))"}, 3, 1},
      {"a path", {{"x", "y"}, {"y", "z"}, {"z", "u"}}, L{"Diff(x, y)", "Diff(y, z)", "Diff(z, u)"}, 0, 0},
      {"a pair twice", {{"x", "y"}, {"y", "x"}, {"y", "z"}, {"x", "z"}}, L{"Diff(y, x)", "Alldiff((x, y, z))"}, 3, 1},
      {"four pairwise different",
       {{"x", "y"}, {"u", "z"}, {"y", "z"}, {"x", "z"}, {"u", "x"}, {"y", "u"}},
       L{"Alldiff((x, y, z, u))"},
       6,
       1},
  };
  for (const DiffCase& c : cases) {
    // Each case gets its own world, so that counters and generated names start afresh.
    PresolveWorld w;
    std::map<std::string, ZovLaObject*> vars;
    for (const char* name : {"x", "y", "z", "u"}) vars[name] = w.var(name, 0, 5);
    // The expected texts tell Diff(x, y) from Diff(y, x), so the operands have to stay in the
    // order given.
    for (auto [a, b] : c.pairs) w.add(ZovLaDiff::makeInOrder(&w.m, vars[a], vars[b]));
    CountingAllocator allocator;
    ZovLaModel* presolved = presolveWith<ZovLaDiffAggregator>(w, allocator);
    // The members come in clique order, which depends on the order of the nodes: an
    // all-different constraint is written with its members in the order x, y, z, u.
    std::vector<std::string> out;
    int generated = 0;
    for (ZovLaModel::AddedObjectIterator it(*presolved); it.ok(); ++it) {
      const ZovLaObject* k = *it;
      if (k->getOpCode() == ZovLaOp_IntVar) continue;
      if (k->getOpCode() != ZovLaOp_Alldiff) {
        out.push_back(w.describe(k));
        continue;
      }
      // Generated constraints are numbered from 1 in the order they appear in the model, hence the
      // increment before use.
      EXPECT_EQ(std::string(presolved->getName(*k)), "Alldiff_generated_" + std::to_string(++generated));
      std::string text = "Alldiff((";
      bool first = true;
      // The outer loop runs over the names and the inner one over the members, so members stored
      // as (u, x, z, y) are written x, y, z, u. A member present twice would be written twice and
      // fail the comparison.
      for (const char* name : {"x", "y", "z", "u"})
        for (std::int64_t i = 0; i < k->getArgument(0)->getArgumentCount(); ++i)
          if (w.describe(k->getArgument(0)->getArgument(i)) == name) {
            text += (first ? "" : ", ") + std::string(name);
            first = false;
          }
      out.push_back(text + "))");
    }
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_EQ(w.stats.getEliminated(), c.eliminated) << c.what;
    EXPECT_EQ(w.stats.getGenerated(), c.generated) << c.what;
    ZovDeleteLaModel(allocator, presolved);
  }
}

// The triangles x, y, z and x, y, u share the edge x-y. There is no difference between z and u, so
// the four variables are no clique and two constraints of three members are needed.
TEST_F(Aggregators, TwoTrianglesSharingAnEdgeGiveTwoAllDifferent) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaIntVar* z = var("z", 0, 5);
  ZovLaIntVar* u = var("u", 0, 5);
  add(ZovLaDiff::make(&m, x, y));
  add(ZovLaDiff::make(&m, y, z));
  add(ZovLaDiff::make(&m, x, z));
  add(ZovLaDiff::make(&m, y, u));
  add(ZovLaDiff::make(&m, x, u));
  CountingAllocator allocator;
  ZovLaModel* presolved = presolveWith<ZovLaDiffAggregator>(*this, allocator);
  std::vector<std::string> names;
  for (ZovLaModel::AddedObjectIterator it(*presolved, ZovLaOp_Alldiff); it.ok(); ++it) {
    names.push_back(presolved->getName(**it));
    EXPECT_EQ((*it)->getArgument(0)->getArgumentCount(), 3);
  }
  EXPECT_EQ(names, (L{"Alldiff_generated_1", "Alldiff_generated_2"}));
  // The five differences are gone.
  EXPECT_EQ(constraintsOf(*presolved).size(), 2u);
  // The shared difference x-y serves both constraints but is eliminated once: 5, not 6.
  EXPECT_EQ(stats.getEliminated(), 5);
  EXPECT_EQ(stats.getGenerated(), 2);
  ZovDeleteLaModel(allocator, presolved);
}

TEST_F(Aggregators, AReachedTimeLimitLeavesTheDifferences) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaIntVar* z = var("z", 0, 5);
  add(ZovLaDiff::make(&m, x, y));
  add(ZovLaDiff::make(&m, y, z));
  add(ZovLaDiff::make(&m, x, z));
  // The limit is set before the pass runs. The same triangle becomes an all-different constraint
  // in the table of cases above, so only the limit can keep the differences here.
  solver->setTimeLimit(0);
  ZovLaModelPresolver presolver(solver, &stats);
  // The pass is driven by hand and works on m itself instead of on a presolved copy. It is
  // attached to the model before transform, detached afterwards, and given back to the factory
  // that created it.
  ZovLaTransformerFactory<ZovLaDiffAggregator> factory(&presolver);
  ZovLaModelTransformer* pass = factory.create();
  pass->setModel(&m);
  pass->transform(m);
  pass->setModel(nullptr);
  factory.destroy(pass);
  EXPECT_EQ(constraints(), (L{"Diff(x, y)", "Diff(y, z)", "Diff(x, z)"}));
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Alldiff), 0u);
}

}  // namespace

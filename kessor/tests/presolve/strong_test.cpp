// The strong transformer: groups enumerated under propagation of the whole model, the domain,
// relation or table that replaces their constraints, the outcomes without solution, the order of
// the annotations, and the parameters set back afterwards.
#include <limits>

#include "presolve_support.h"
#include "zovp/solver/parameters.h"

namespace {

using L = std::vector<std::string>;

// Builds small integer models by variable name, marks groups with strong(), runs the transformer
// and compares the constraints left, printed as text, with the expected ones. Where the text alone
// does not prove equivalence, the engine enumerates the solutions and these are compared instead.
struct Strong : PresolveFixture {
  ZovLaObject* strong(std::vector<ZovLaObject*> xs) { return add(ZovLaStrong::make(&m, array(xs))); }
  ZovLaObject* table(std::vector<ZovLaObject*> xs, std::vector<std::vector<std::int64_t>> rows) {
    return add(ZovLaAllowedAssignments::make(&m, array(xs), tuples(rows)));
  }
  // The solutions over the names, by the engine on a model, for comparing before and after.
  std::set<std::string> solutions(const std::vector<std::string>& names) {
    return enumerateWithEngine(env, m, names).found;
  }
};

// Both rows fit y = x + 1, so there is a relation to be found, yet with no annotation and the
// level left as it is the table must stay untouched.
TEST_F(Strong, WithoutAnnotationAndBelowExtendedNothingHappens) {
  ZovLaIntVar* x = var("x", 0, 3);
  ZovLaIntVar* y = var("y", 0, 3);
  table({x, y}, {{0, 1}, {2, 3}});
  add(ZovLaLessOrEqual::make(&m, x, y));
  run<ZovLaStrongTransformer>();
  EXPECT_EQ(constraints(), (L{"AllowedAssignments((x, y), TupleSet([0 1], [2 3]))", "LessOrEqual(x, y)"}));
  EXPECT_EQ(domain(x), "[0..3]");
}

TEST_F(Strong, AGroupOfOneGetsTheValuesFoundAndLosesItsConstraints) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 9);
  add(ZovLaDiff::make(&m, x, c(3)));
  add(ZovLaDiff::make(&m, x, c(0)));
  add(ZovLaLessOrEqual::make(&m, x, c(4)));
  // This constraint reaches y, which is outside the group, so it has to survive. It takes no value
  // from x either, since y goes up to 9. The other three remove 3, 0 and 5 from 0..5, leaving 1, 2
  // and 4.
  add(ZovLaLessOrEqual::make(&m, x, y));
  strong({x});
  run<ZovLaStrongTransformer>();
  EXPECT_EQ(domain(x), "{1 2 4}");
  EXPECT_EQ(constraints(), (L{"LessOrEqual(x, y)"}));
  EXPECT_EQ(stats.fields[3], 4);
  EXPECT_TRUE(m.isConsistent());
}

// A constant difference gives Plus: 5-3, 2-0 and 3-1 are all 2. A constant ratio gives Times,
// written from the smaller side, so (6, 2) yields x = 3y. In the fourth case the differences are
// 2, 0 and 4 and the ratios 2 and 5, so the table stays, with its rows sorted. Equal columns count
// as an offset of 0.
TEST_F(Strong, TwoColumnsGiveARelationOrATable) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::int64_t>> rows;
    L expected;
  } cases[] = {
      {"an offset", {{3, 5}, {0, 2}, {1, 3}}, {"Equal(y, Plus(x, 2))"}},
      {"a ratio", {{2, 6}, {1, 3}, {4, 12}}, {"Equal(y, Times(x, 3))"}},
      {"a ratio with the smaller value second", {{6, 2}, {3, 1}, {12, 4}}, {"Equal(x, Times(y, 3))"}},
      {"neither, from the second tuple after (0, 0)",
       {{2, 4}, {0, 0}, {1, 5}},
       {"AllowedAssignments((x, y), TupleSet([0 0], [1 5], [2 4]))"}},
      {"an offset with a first tuple (0, 0)", {{0, 0}, {4, 4}, {7, 7}}, {"Equal(y, Plus(x, 0))"}},
  };
  for (const Case& c : cases) {
    PresolveWorld w;
    ZovLaIntVar* x = w.var("x", 0, 20);
    ZovLaIntVar* y = w.var("y", 0, 20);
    w.add(ZovLaAllowedAssignments::make(&w.m, w.array({x, y}), w.tuples(c.rows)));
    w.add(ZovLaStrong::make(&w.m, w.array({x, y})));
    // Each case has a model of its own, so the pass is created, run and destroyed by hand here.
    ZovLaModelPresolver presolver(w.solver, &w.stats);
    ZovLaTransformerFactory<ZovLaStrongTransformer> factory(&presolver);
    ZovLaModelTransformer* pass = factory.create();
    pass->transform(w.m);
    w.m.collectGarbage();
    factory.destroy(pass);
    EXPECT_EQ(w.constraintsOf(w.m), c.expected) << c.what;
    // Exactly the tuples remain: the variable the relation starts from keeps its values only.
    std::set<std::string> expected;
    // The row {3, 5} becomes "x=3 y=5 ", with the trailing blank the engine's strings have. For
    // the offset case y = x + 2 alone would also admit x = 2, so this comparison fails unless x is
    // cut down to 0, 1 and 3.
    for (const auto& r : c.rows) expected.insert("x=" + std::to_string(r[0]) + " y=" + std::to_string(r[1]) + " ");
    EXPECT_EQ(enumerateWithEngine(w.env, w.m, {"x", "y"}).found, expected) << c.what;
  }
}

TEST_F(Strong, AGroupWithOneAssignmentBecomesConstants) {
  ZovLaIntVar* x = var("x", 0, 5);
  ZovLaIntVar* y = var("y", 0, 5);
  ZovLaIntVar* z = var("z", 0, 9);
  // Both variables stop at 5, so a sum of 10 leaves the single assignment (5, 5).
  add(ZovLaEqual::make(&m, ZovLaPlus::make(&m, x, y), c(10)));
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, x, z), c(8)));
  strong({y, x});
  run<ZovLaStrongTransformer>();
  EXPECT_EQ(domain(x), "[5..5]");
  EXPECT_EQ(domain(y), "[5..5]");
  // The constraint with z reaches outside the group, so it stays, with 5 in place of x. One
  // assignment needs no table.
  EXPECT_EQ(constraints(), (L{"LessOrEqual(Plus(5, z), 8)"}));
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_AllowedAssignments), 0u);
}

TEST_F(Strong, AGroupWithoutAssignmentMakesTheModelInfeasible) {
  // Three variables over two values, pairwise different: propagation alone does not see it.
  ZovLaIntVar* x = var("x", 0, 1);
  ZovLaIntVar* y = var("y", 0, 1);
  ZovLaIntVar* z = var("z", 0, 1);
  add(ZovLaDiff::make(&m, x, y));
  add(ZovLaDiff::make(&m, y, z));
  add(ZovLaDiff::make(&m, x, z));
  strong({x, y, z});
  run<ZovLaStrongTransformer>();
  EXPECT_FALSE(m.isConsistent());
  // This counter does not mean infeasibility by itself: it also reads 1 when a table is rejected
  // for its size in StrongMaxTuplesRejectsLargerTables.
  EXPECT_EQ(stats.fields[4], 1);
}

TEST_F(Strong, InfeasibleAtTheFirstPropagationMakesTheModelInfeasible) {
  ZovLaIntVar* x = var("x", 0, 5);
  // The bounds 0..5 and 6 or more already contradict each other, so no enumeration is needed,
  // unlike in the test above.
  add(ZovLaGreaterOrEqual::make(&m, x, c(6)));
  strong({x});
  run<ZovLaStrongTransformer>();
  EXPECT_FALSE(m.isConsistent());
}

TEST_F(Strong, TheLargerAnnotationGoesFirst) {
  ZovLaIntVar* x = var("x", 0, 2);
  ZovLaIntVar* y = var("y", 0, 2);
  ZovLaIntVar* z = var("z", 0, 2);
  ZovLaIntVar* u = var("u", 0, 1);
  ZovLaIntVar* v = var("v", 0, 1);
  add(ZovLaDiff::make(&m, x, y));
  add(ZovLaDiff::make(&m, y, z));
  add(ZovLaDiff::make(&m, u, v));
  // The three-variable annotation first in the model: the five-variable one still runs first, and
  // its table takes the smaller annotation with the other constraints.
  strong({x, y, z});
  strong({x, y, z, u, v});
  run<ZovLaStrongTransformer>();
  L found = constraints();
  ASSERT_EQ(found.size(), 1u);
  // Finding the prefix at position 0 means the text starts with it. The rows are left unchecked:
  // there would be 24, from 3*2*2 choices for x, y, z times 2 for u, v.
  EXPECT_EQ(found[0].rfind("AllowedAssignments((x, y, z, u, v), ", 0), 0u) << found[0];
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_Strong), 0u);
}

TEST_F(Strong, ExpressionsOutsideTheGroupBecomeConstantsOrColumns) {
  ZovLaIntVar* x = var("x", 0, 1);
  ZovLaIntVar* y = var("y", 0, 1);
  ZovLaIntVar* z = var("z", 0, 9);
  ZovLaIntVar* w = var("w", 0, 9);
  add(ZovLaEqual::make(&m, ZovLaPlus::make(&m, x, y), c(1)));
  // |x - y| is 1 in every assignment; x + 2y takes 1 and 2.
  add(ZovLaLessOrEqual::make(&m, ZovLaAbs::make(&m, ZovLaMinus::make(&m, x, y)), z));
  add(ZovLaLessOrEqual::make(&m, ZovLaPlus::make(&m, x, ZovLaTimes::make(&m, c(2), y)), w));
  // Taken before the pass runs, because the pass changes this same model in place.
  auto before = solutions({"x", "y", "z", "w"});
  strong({x, y});
  run<ZovLaStrongTransformer>();
  L found = constraints();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "LessOrEqual(1, z)");
  EXPECT_EQ(found[1], "LessOrEqual(var[1..2], w)");
  // The assignments are (0, 1) and (1, 0), where x + 2y is 2 and 1. The new third column carries
  // that value, which ties the variable in the constraint on w to x and y.
  EXPECT_EQ(found[2], "AllowedAssignments((x, y, var[1..2]), TupleSet([0 1 2], [1 0 1]))");
  EXPECT_EQ(solutions({"x", "y", "z", "w"}), before);
}

TEST_F(Strong, AtTheExtendedLevelTablesAreGroups) {
  ZovLaIntVar* x = var("x", 0, 3);
  ZovLaIntVar* y = var("y", 0, 3);
  table({x, y}, {{0, 1}, {2, 3}, {1, 0}});
  // This removes the row (1, 0). The two rows left both have y = x + 1, so table and inequality
  // shrink to one relation.
  add(ZovLaLessOrEqual::make(&m, x, y));
  // No annotation is added: the level alone turns the table into a group.
  solver->setParameterValue(ZovParamPresolveLevel, 6);
  run<ZovLaStrongTransformer>();
  EXPECT_EQ(constraints(), (L{"Equal(y, Plus(x, 1))"}));
}

TEST_F(Strong, StrongMaxTuplesRejectsLargerTables) {
  ZovLaIntVar* x = var("x", 0, 3);
  ZovLaIntVar* y = var("y", 0, 3);
  add(ZovLaLessOrEqual::make(&m, x, y));
  strong({x, y});
  // Over 0..3 there are 4+3+2+1 = 10 pairs with x <= y. A limit of 9 rejects them and the limit of
  // 10 set below accepts them, so the limit is inclusive.
  solver->setParameterValue(76, 9);
  run<ZovLaStrongTransformer>();
  // Ten pairs: the annotation goes, the constraints stay.
  EXPECT_EQ(constraints(), (L{"LessOrEqual(x, y)"}));
  EXPECT_EQ(stats.fields[4], 1);
  solver->setParameterValue(76, 10);
  // The first run removed the annotation along with the rejected table, so the second needs a new
  // one.
  strong({x, y});
  run<ZovLaStrongTransformer>();
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_AllowedAssignments), 1u);
}

TEST_F(Strong, StrongMinReductionRejectsTablesThatSaveTooLittle) {
  ZovLaIntVar* x = var("x", 0, 3);
  ZovLaIntVar* y = var("y", 0, 3);
  ZovLaIntVar* z = var("z", 0, 3);
  // With the constraint below, this leaves 4*3*3 = 36 of the 64 combinations.
  add(ZovLaDiff::make(&m, x, y));
  add(ZovLaDiff::make(&m, y, z));
  strong({x, y, z});
  // A table of all 36 assignments saves nothing over the search that found them.
  solver->setParameterValue(1014, 0.9);
  run<ZovLaStrongTransformer>();
  EXPECT_EQ(constraints(), (L{"Diff(x, y)", "Diff(y, z)"}));
}

TEST_F(Strong, ParametersAndLimitsReadTheSameAfterThePass) {
  ZovLaIntVar* x = var("x", 0, 3);
  ZovLaIntVar* y = var("y", 0, 3);
  add(ZovLaLess::make(&m, x, y));
  strong({x, y});
  const KivInt ids[] = {ZovParamWorkers,          ZovParamLogVerbosity, ZovParamFailLimit,
                        ZovParamChoicePointLimit, ZovParamBranchLimit,  ZovParamSolutionLimit};
  // The values all differ, so a limit set back under the wrong parameter would show.
  const double values[] = {3, 21, 1000, 2000, 3000, 7};
  for (int i = 0; i < 6; ++i) solver->setParameterValue(ids[i], values[i]);
  run<ZovLaStrongTransformer>();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(solver->getParameterValue(ids[i]), values[i]) << ids[i];
  EXPECT_EQ(solver->getFailLimit(), 1000);
  EXPECT_EQ(solver->getSolutionLimit(), 7);
  // Shows that the pass really worked on the group and did not leave the parameters alone by doing
  // nothing. The six pairs with x < y fit no single relation, so a table appears.
  EXPECT_EQ(m.getOpCodeCount(ZovLaOp_AllowedAssignments), 1u);
}

TEST_F(Strong, ParametersAndLimitsAreSetBackWhenAnExceptionLeavesThePass) {
  ZovLaIntVar* x = var("x", 0, 3);
  strong({x});
  // An annotation over float variables matches no catalog record: its conversion raises.
  ZovLaObject* f = m.addFloatVar(0, 1, "f");
  add(ZovLaStrong::make(&m, array({f})));
  const KivInt ids[] = {ZovParamWorkers, ZovParamLogVerbosity, ZovParamFailLimit, ZovParamSolutionLimit};
  const double values[] = {2, 22, 500, 9};
  for (int i = 0; i < 4; ++i) solver->setParameterValue(ids[i], values[i]);
  bool raised = false;
  {
    ZovLaModelPresolver presolver(solver, &stats);
    ZovLaTransformerFactory<ZovLaStrongTransformer> factory(&presolver);
    ZovLaModelTransformer* pass = factory.create();
    // The exception is caught while the factory is still alive, so the pass is destroyed on both
    // paths. The parameters are read only after the presolver is gone.
    try {
      pass->transform(m);
    } catch (const KivException&) {
      raised = true;
    }
    factory.destroy(pass);
  }
  // Without this check the test would also pass if nothing was raised and the parameters were set
  // back in the ordinary way.
  EXPECT_TRUE(raised);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(solver->getParameterValue(ids[i]), values[i]) << ids[i];
  EXPECT_EQ(solver->getFailLimit(), 500);
}

}  // namespace

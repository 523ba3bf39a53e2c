// Mixed-integer and quadratic problems end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// The tests share two builders, one for boolean variables and one for a knapsack model over
// whatever variables it is given, so that the same model can be solved with integers and as a
// relaxation. The rest follow the usual order of extract, solve and read, then often edit the
// model and solve again. Raw library values such as column types, bounds and problem types are
// read next to the binding's own answers.
class SorvoMipTest : public SorvoEnvTest {
protected:
  // max 10a + 13b + 7c + 8d  s.t.  5a + 6b + 4c + 5d <= 10: the integer optimum takes b and c
  // (20); the relaxation reaches 21.
  KivBoolVarArray booleans(int n) {
    KivBoolVarArray vars(env_, 0);
    for (int i = 0; i < n; ++i) vars.addPointer(KivBoolVar(env_).getImpl());
    return vars;
  }

  // Needs at least four items. The array type is the general one so that boolean and continuous
  // variables both fit; the cast below is unchecked, so the elements must be numeric variables.
  KivModel knapsack(const KivExtractableArray& items) {
    const KivNum value[] = {10.0, 13.0, 7.0, 8.0};
    const KivNum weight[] = {5.0, 6.0, 4.0, 5.0};
    // Both sums start from a constant 0 expression, which gives += something to add to.
    KivExpr worth(KivNumExprArg(env_, 0.0));
    KivExpr load(KivNumExprArg(env_, 0.0));
    for (int i = 0; i < 4; ++i) {
      KivNumVar v(static_cast<KivNumVarI*>(items.getPointer(i)));
      worth += value[i] * v;
      load += weight[i] * v;
    }
    KivModel model(env_);
    model.add(load <= 10.0);
    model.add(KivMaximize(env_, worth));
    return model;
  }
};

TEST_F(SorvoMipTest, KnapsackOptimumDiffersFromItsRelaxation) {
  KivBoolVarArray items = booleans(4);
  KivModel model = knapsack(items);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_EQ(s->getNintColumns(), 4);
  EXPECT_TRUE(s->isMixedInteger());
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 20.0, 1e-6);
  KivNumArray values(env_, 0);
  sorvo.getValues(items, values);
  const KivNum expected[] = {0.0, 1.0, 1.0, 0.0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(values[i], expected[i], 1e-6) << i;
  EXPECT_EQ(s->getSorvoStatus(), 1);  // 101 stored as 1
  EXPECT_EQ(s->getStatus(), KivAlgorithm::Optimal);
  // Once optimality is proven, the bound of the search meets the objective value.
  EXPECT_NEAR(s->getBestObjValue(), 20.0, 1e-6);
  // Only a lower limit, since the number of nodes depends on how the library gets to the optimum.
  EXPECT_GE(s->getNnodes(), 0);
  EXPECT_EQ(SVOLgetprobtype(s->getSorvoEnv(), s->getSorvoProblem()), 1);

  KivNumVarArray relaxed(env_, 4, 0.0, 1.0);
  KivModel relaxation = knapsack(relaxed);
  KivSorvo lp(env_);
  lp.extract(relaxation);
  ASSERT_TRUE(lp.solve());
  // Without integrality the best value per weight goes first: b whole (13, weight 6), then 4/5 of
  // a (8, weight 4), which makes 21.
  EXPECT_NEAR(lp.getObjValue(), 21.0, 1e-6);
  EXPECT_FALSE(lp.getImpl()->isMixedInteger());
  EXPECT_EQ(lp.getImpl()->getNnodes(), 0);
  // A linear solve has no search tree, so the node count is 0 and the gap reads as infinite.
  EXPECT_TRUE(std::isinf(lp.getImpl()->getMIPRelativeGap()));
}

TEST_F(SorvoMipTest, IntegerColumnsAndTheirTypes) {
  KivIntVar n(env_, 0, 10, "n");
  // The lower bound lies beyond the library's infinity and must arrive in the column as -1e20.
  KivNumVar x(env_, -5e25, 3.0, "x");
  KivBoolVar b(env_, "b");
  // The largest integers as bounds mean no bound at all for an integer variable, so the column is
  // expected to hold -1e20 and 1e20.
  KivIntVar wide(env_, -static_cast<KivNum>(KivIntMax), static_cast<KivNum>(KivIntMax), "wide");
  KivModel model(env_);
  model.add(2.0 * n + x + b + wide <= 7.5);
  // These two rows hold wide at 0 while its column bounds stay open for the checks below.
  model.add(wide >= 0.0);
  model.add(wide <= 0.0);
  model.add(KivMaximize(env_, n + b));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  int cn = *s->getManager()->getColumnSlot(n.getImpl());
  int cx = *s->getManager()->getColumnSlot(x.getImpl());
  int cb = *s->getManager()->getColumnSlot(b.getImpl());
  int cw = *s->getManager()->getColumnSlot(wide.getImpl());
  EXPECT_EQ(s->getColumnType(cn), 'I');
  EXPECT_EQ(s->getColumnType(cx), 'C');
  EXPECT_EQ(s->getColumnType(cb), 'B');
  EXPECT_EQ(s->getColumnType(cw), 'I');
  // Four variables are used, so the columns are 0..3 and the arrays can be indexed by column.
  double lb[4];
  double ub[4];
  ASSERT_EQ(SVOLgetlb(s->getSorvoEnv(), s->getSorvoProblem(), lb, 0, 3), 0);
  ASSERT_EQ(SVOLgetub(s->getSorvoEnv(), s->getSorvoProblem(), ub, 0, 3), 0);
  EXPECT_DOUBLE_EQ(lb[cx], -1e20);
  EXPECT_DOUBLE_EQ(ub[cx], 3.0);
  EXPECT_DOUBLE_EQ(lb[cw], -1e20);
  EXPECT_DOUBLE_EQ(ub[cw], 1e20);
  ASSERT_TRUE(sorvo.solve());
  // x may go to its lower bound: n = 10 and b = 1.
  EXPECT_NEAR(sorvo.getObjValue(), 11.0, 1e-6);
  // At n = 10, b = 1 and wide = 0 the row leaves x <= 7.5 - 21 = -13.5, which its open lower side
  // allows.
  EXPECT_EQ(sorvo.getImpl()->getIntValue(n.getImpl()), 10);
}

TEST_F(SorvoMipTest, InfeasibleMipHasStatusInfeasible) {
  KivIntVar n(env_, 0, 10, "n");
  KivModel model(env_);
  // n = 1.5 satisfies the row, so only integrality makes the model infeasible.
  model.add(2.0 * n == 3.0);
  model.add(KivMinimize(env_, n));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  EXPECT_FALSE(sorvo.solve());
  EXPECT_EQ(sorvo.getImpl()->getSorvoStatus(), 3);  // 103 stored as 3
  EXPECT_EQ(sorvo.getImpl()->getStatus(), KivAlgorithm::Infeasible);
}

// min (x - 1)^2 + (y - 2)^2  s.t.  x + y <= 2: the nearest point of the half plane, (0.5, 1.5).
TEST_F(SorvoMipTest, QuadraticObjective) {
  KivNumVar x(env_, -10.0, 10.0, "x");
  KivNumVar y(env_, -10.0, 10.0, "y");
  KivModel model(env_);
  model.add(x + y <= 2.0);
  KivNumExprArg dx = x - 1.0;
  KivNumExprArg dy = y - 2.0;
  model.add(KivMinimize(env_, dx * dx + dy * dy));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  // Known right after extraction, before any solve.
  EXPECT_TRUE(s->hasQuadraticObjective());
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetprobtype(s->getSorvoEnv(), s->getSorvoProblem()), 5);
  // At (0.5, 1.5) both differences are -0.5, so the value is 0.25 + 0.25.
  EXPECT_NEAR(sorvo.getObjValue(), 0.5, 1e-6);
  EXPECT_NEAR(sorvo.getValue(x), 0.5, 1e-5);
  EXPECT_NEAR(sorvo.getValue(y), 1.5, 1e-5);
}

// A convex quadratic objective over integer variables is a mixed-integer problem (type 7) that the
// solve hands to the MIP optimiser: min (k - 2.6)^2 over 0..10 is 0.16 at k = 3, and with a second
// integer m and the row k + m <= 4, min (k - 2.6)^2 + (m - 2.3)^2 is 0.45 at (2, 2) (of the 15
// points of the row, by hand).
TEST_F(SorvoMipTest, QuadraticObjectiveOverIntegers) {
  KivIntVar k(env_, 0, 10, "k");
  KivModel model(env_);
  KivNumExprArg dk = k - 2.6;
  KivObjective objective = KivMinimize(env_, dk * dk);
  model.add(objective);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(SVOLgetprobtype(s->getSorvoEnv(), s->getSorvoProblem()), 7);
  EXPECT_EQ(s->getStatus(), KivAlgorithm::Optimal);
  EXPECT_NEAR(sorvo.getObjValue(), 0.16, 1e-9);
  // Compared without a tolerance, unlike the objective: the value of an integer variable is
  // expected to be exactly whole.
  EXPECT_EQ(sorvo.getValue(k), 3.0);

  KivIntVar m(env_, 0, 10, "m");
  model.add(k + m <= 4);
  KivNumExprArg dm = m - 2.3;
  // dk is used again in the new objective. Without the row the best point would be (3, 2) with
  // 0.16 + 0.09 = 0.25, but 3 + 2 breaks k + m <= 4, so k drops to 2.
  objective.setExpr(dk * dk + dm * dm);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 0.36 + 0.09, 1e-9);
  EXPECT_EQ(sorvo.getValue(k), 2.0);
  EXPECT_EQ(sorvo.getValue(m), 2.0);
}

// A square written with KivPower solves like the same square written as a product.
TEST_F(SorvoMipTest, SquaresSolveLikeProducts) {
  for (bool asPower : {true, false}) {
    SCOPED_TRACE(asPower ? "KivPower" : "product");
    KivEnv env;
    KivNumVar x(env, -10.0, 10.0, "x");
    KivNumVar y(env, -10.0, 10.0, "y");
    KivModel model(env);
    model.add(x + y <= 2.0);
    KivNumExprArg shifted = x + y - 3.0;
    KivNumExprArg apart = x - y;
    // The exponent is a linear term with no variables, just the constant 2, allocated in this
    // round's environment.
    KivNumExprArg two(new (env.getImpl()) KivNumLinTermI(env.getImpl(), 2.0));
    if (asPower) {
      model.add(KivMinimize(env, KivPower(shifted, two) + KivPower(apart, two)));
    } else {
      model.add(KivMinimize(env, shifted * shifted + apart * apart));
    }
    KivSorvo sorvo(env);
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    // The row keeps x + y at 2 or less, so the first square is at least (2 - 3)^2 = 1; the second
    // vanishes at x = y, which gives (1, 1).
    EXPECT_NEAR(sorvo.getObjValue(), 1.0, 1e-6);
    EXPECT_NEAR(sorvo.getValue(x), 1.0, 1e-5);
    EXPECT_NEAR(sorvo.getValue(y), 1.0, 1e-5);
    env.end();
  }
}

// A quadratic solve with root algorithm 5 runs with parameter 1063 taken from 1077 and sets it back.
TEST_F(SorvoMipTest, QuadraticSolveRestoresParameter1063) {
  KivNumVar x(env_, -10.0, 10.0, "x");
  KivModel model(env_);
  model.add(KivMinimize(env_, x * x - 2.0 * x));
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  s->setIntParam(1062, 5);
  // Choosing the root algorithm must not touch 1063 itself; the value from 1077 is taken over only
  // for the solve.
  EXPECT_EQ(s->getRawIntParam(1063), 0);
  s->setRawIntParam(1077, 2);
  sorvo.extract(model);
  // Whether this solve succeeds is not the point: 1063 has to be set back on both ways out, so an
  // exception is swallowed.
  try {
    sorvo.solve();
  } catch (const KivSorvo::Exception&) {
  }
  // Still 0; a 2 here would mean that the value taken from 1077 had stayed behind.
  EXPECT_EQ(s->getRawIntParam(1063), 0);
}

TEST_F(SorvoMipTest, ObjectiveThatLosesItsQuadraticPartBecomesLinear) {
  KivNumVar x(env_, -10.0, 10.0, "x");
  KivModel model(env_);
  KivObjective objective = KivMinimize(env_, x * x - 2.0 * x);
  model.add(objective);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getValue(x), 1.0, 1e-5);
  objective.setExpr(3.0 * x);
  // The edit takes effect at once, before the next solve.
  EXPECT_FALSE(sorvo.getImpl()->hasQuadraticObjective());
  ASSERT_TRUE(sorvo.solve());
  // The linear objective 3x runs to the lower bound. Had x * x stayed in the problem, the minimum
  // would be at x = -1.5.
  EXPECT_NEAR(sorvo.getValue(x), -10.0, 1e-9);
  EXPECT_NEAR(sorvo.getObjValue(), -30.0, 1e-9);
}

TEST_F(SorvoMipTest, TerminatorStopsTheOptimisation) {
  KivBoolVarArray items = booleans(4);
  KivModel model = knapsack(items);
  KivSorvo first(env_);
  KivSorvo second(env_);
  KivSorvoTerminator* terminator = KivSorvoTerminator::create(env_.getImpl());
  first.getImpl()->setTerminator(terminator);
  second.getImpl()->setTerminator(terminator);
  // Setting the same terminator twice must not count the solver twice, hence 2 and not 3 below.
  first.getImpl()->setTerminator(terminator);
  EXPECT_EQ(terminator->getSolverCount(), 2);
  first.extract(model);
  second.extract(model);
  // Raised before either solve starts. The flag stays up until reset(), so one call stops both
  // solvers.
  terminator->terminate();
  EXPECT_TRUE(terminator->isTerminated());
  first.solve();
  second.solve();
  EXPECT_EQ(first.getImpl()->getSorvoStatus(), 13);
  EXPECT_EQ(second.getImpl()->getSorvoStatus(), 13);
  std::ostringstream name;
  KivSorvoWriteStatus(name, first.getImpl()->getSorvoStatus());
  EXPECT_EQ(name.str(), "AbortUser");
  terminator->reset();
  // The same solver works again after the reset, without a new extraction.
  EXPECT_TRUE(first.solve());
  EXPECT_NEAR(first.getObjValue(), 20.0, 1e-6);
  second.end();
  // Ending a solver takes it off the terminator's list.
  EXPECT_EQ(terminator->getSolverCount(), 1);
  terminator->end();
  // Ending the terminator while a solver still uses it clears the solver's pointer, so nothing is
  // left dangling.
  EXPECT_EQ(first.getImpl()->getTerminator(), nullptr);
}

TEST_F(SorvoMipTest, SemiContinuousColumnsAndTheirBoundChanges) {
  KivNumVar semi = KivSemiContVar(env_, 2.0, 10.0, 2, "semi");
  KivNumVar semiInt = KivSemiContVar(env_, 1.0, 4.0, 1, "semiInt");
  KivModel model(env_);
  model.add(semi + semiInt <= 12.0);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  int c = *s->getManager()->getColumnSlot(semi.getImpl());
  int ci = *s->getManager()->getColumnSlot(semiInt.getImpl());
  // 'S' is the continuous kind and 'N' the integer one; their lower column bound holds the
  // threshold, 2 for semi.
  EXPECT_EQ(s->getColumnType(c), 'S');
  EXPECT_EQ(s->getColumnType(ci), 'N');
  double lb = 0.0;
  double ub = 0.0;
  ASSERT_EQ(SVOLgetlb(s->getSorvoEnv(), s->getSorvoProblem(), &lb, c, c), 0);
  ASSERT_EQ(SVOLgetub(s->getSorvoEnv(), s->getSorvoProblem(), &ub, c, c), 0);
  EXPECT_DOUBLE_EQ(lb, 2.0);
  EXPECT_DOUBLE_EQ(ub, 10.0);
  EXPECT_TRUE(s->isMixedInteger());
  // A positive lower bound makes the column an ordinary one.
  semi.setLB(3.0);
  // With a lower bound of 3 the value 0 is no longer allowed, so the gap between 0 and the
  // threshold has no meaning. The column then holds the larger of threshold 2 and bound 3.
  EXPECT_EQ(s->getColumnType(c), 'C');
  ASSERT_EQ(SVOLgetlb(s->getSorvoEnv(), s->getSorvoProblem(), &lb, c, c), 0);
  EXPECT_DOUBLE_EQ(lb, 3.0);

  // A new threshold of the integer one, then new bounds of both in one change: one bound list,
  // one type list from the first column whose type changes.
  static_cast<KivSemiContVarI*>(semiInt.getImpl())->setThreshold(-1.0);
  // A negative threshold leaves no gap above 0, so the column turns into a plain integer one with
  // the variable's own lower bound 0.
  EXPECT_EQ(s->getColumnType(ci), 'I');
  ASSERT_EQ(SVOLgetlb(s->getSorvoEnv(), s->getSorvoProblem(), &lb, ci, ci), 0);
  EXPECT_DOUBLE_EQ(lb, 0.0);
  KivNumVar plain(env_, 0.0, 5.0, "plain");
  // The row gives plain a column, so that the joint bound change below has two columns to update.
  model.add(plain <= 4.0);
  KivNumVarArray vars(env_, 0);
  vars.add(plain);
  vars.add(semi);
  KivNumArray lbs(env_, 0);
  KivNumArray ubs(env_, 0);
  for (KivInt k = 0; k < 2; ++k) {
    lbs.add(1.0);
    ubs.add(3.0);
  }
  vars.setBounds(lbs, ubs);
  int cp = *s->getManager()->getColumnSlot(plain.getImpl());
  EXPECT_EQ(s->getColumnType(cp), 'C');
  EXPECT_EQ(s->getColumnType(c), 'C');
  ASSERT_EQ(SVOLgetlb(s->getSorvoEnv(), s->getSorvoProblem(), &lb, c, c), 0);
  ASSERT_EQ(SVOLgetub(s->getSorvoEnv(), s->getSorvoProblem(), &ub, c, c), 0);
  EXPECT_DOUBLE_EQ(lb, 2.0);  // the threshold beats the new lower bound
  EXPECT_DOUBLE_EQ(ub, 3.0);
  model.add(KivMaximize(env_, semi + plain));
  ASSERT_TRUE(sorvo.solve());
  // Both variables reach their new upper bound 3; the rows, with limits 12 and 4, do not bind.
  EXPECT_NEAR(sorvo.getObjValue(), 6.0, 1e-6);
  KivNumArray shorter(env_, 1, 0.0);
  // One lower bound for two variables is refused as wrong usage.
  EXPECT_THROW(vars.setBounds(shorter, ubs), KivWrongUsage);
  lbs.end();
  ubs.end();
  shorter.end();
  vars.end();
}

TEST_F(SorvoMipTest, NanColumnBoundsAreRefusedUnderTheDataCheck) {
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  KivNumVar x(env_, 0.0, 1.0, "x");
  // The data check must be on before the column is made, as it is what turns the NaN into an
  // error.
  s->setRawIntParam(1056, 1);
  try {
    // Calls the column routine directly, without a model or an extraction.
    s->newColumn(x.getImpl(), std::nan(""), 1.0, 'C', nullptr);
    FAIL() << "a NaN bound should be refused";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), 1225);
  }
  // The refused column must not be counted, or later column indexes would be off by one.
  EXPECT_EQ(s->getNcols(), 0);
}

}  // namespace

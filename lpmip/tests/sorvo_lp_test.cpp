// Linear programs end to end: extraction, solve, values, duals, slacks, reduced costs, statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// These tests put small linear models through the whole path: build in an environment, extract
// into a KivSorvo, solve, read back. Results are read through the KivSorvo handle and through
// getImpl(), which gives row and column indexes, duals and the handles for direct SVOL calls.
// Values can be read only once a solve has found a solution. Later edits to an extracted model
// reach the problem without another extract(), which several tests rely on.
class SorvoLpTest : public SorvoEnvTest {};

// max 3x + 5y  s.t.  x <= 4, 2y <= 12, 3x + 2y <= 18, x, y >= 0: optimum x = 2, y = 6, 36.
TEST_F(SorvoLpTest, KnownOptimumWithValuesDualsSlacksAndReducedCosts) {
  KivNumVar x(env_, 0.0, 1e30, "x");
  KivNumVar y(env_, 0.0, 1e30, "y");
  KivModel model(env_, "textbook");
  // The ranges are kept as handles because duals, slacks and the row activity are looked up per
  // constraint through getImpl().
  KivRange c1 = x <= 4.0;
  KivRange c2 = 2.0 * y <= 12.0;
  KivRange c3 = 3.0 * x + 2.0 * y <= 18.0;
  model.add(c1);
  model.add(c2);
  model.add(c3);
  model.add(KivMaximize(env_, 3.0 * x + 5.0 * y));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_NEAR(sorvo.getObjValue(), 36.0, 1e-9);
  EXPECT_NEAR(sorvo.getValue(x), 2.0, 1e-9);
  EXPECT_NEAR(sorvo.getValue(y), 6.0, 1e-9);
  EXPECT_EQ(s->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(s->getSorvoStatus(), 1);
  std::ostringstream name;
  KivSorvoWriteStatus(name, s->getSorvoStatus());
  EXPECT_EQ(name.str(), "Optimal");
  // At x = 2 the first row is not full, so its dual is 0. The other two price the columns exactly,
  // 3 * 1.0 = 3 for x and 2 * 1.5 + 2 * 1.0 = 5 for y, and give the objective back: 12 * 1.5 + 18
  // * 1.0 = 36.
  EXPECT_NEAR(s->getDual(c1.getImpl()), 0.0, 1e-9);
  EXPECT_NEAR(s->getDual(c2.getImpl()), 1.5, 1e-9);
  EXPECT_NEAR(s->getDual(c3.getImpl()), 1.0, 1e-9);
  // The first row has 4 - 2 = 2 left; the others are full, with 2 * 6 = 12 and 3 * 2 + 2 * 6 = 18.
  EXPECT_NEAR(s->getSlack(c1.getImpl(), -1), 2.0, 1e-9);
  EXPECT_NEAR(s->getSlack(c2.getImpl(), -1), 0.0, 1e-9);
  EXPECT_NEAR(s->getSlack(c3.getImpl(), -1), 0.0, 1e-9);
  // Both variables lie strictly between their bounds at the optimum, so their reduced costs must
  // be 0.
  EXPECT_NEAR(s->getReducedCost(x.getImpl()), 0.0, 1e-9);
  EXPECT_NEAR(s->getReducedCost(y.getImpl()), 0.0, 1e-9);
  EXPECT_NEAR(s->getRowActivity(c3.getImpl()), 18.0, 1e-9);
  // This problem has no integer columns; the best bound of such a maximisation is expected to read
  // as minus infinity, not as the optimum 36.
  EXPECT_TRUE(std::isinf(s->getBestObjValue()) && s->getBestObjValue() < 0);
}

// The row behind an extracted constraint as the library holds it.
struct Row {
  // 'L', 'G', 'E' or 'R', the last for a row with two different finite bounds.
  char sense;
  double rhs;
  // Signed, and 0 unless the sense is 'R'. Such a row runs between rhs and rhs + range: rhs 5 with
  // range -105 means -100..5.
  double range;
};

// Asks the library directly instead of the binding's accessors, so a test sees what really reached
// the problem. The constraint must have a row, as getRowIndex throws for one that has none. The
// queries cover the single row p..p.
Row rowOf(KivSorvoI* s, KivExtractableI* constraint) {
  int p = s->getRowIndex(constraint);
  // EXPECT_EQ does not leave the function on failure, so the fields start at zero in case a query
  // writes nothing.
  Row row{};
  EXPECT_EQ(SVOLgetsense(s->getSorvoEnv(), s->getSorvoProblem(), &row.sense, p, p), 0);
  EXPECT_EQ(SVOLgetrhs(s->getSorvoEnv(), s->getSorvoProblem(), &row.rhs, p, p), 0);
  EXPECT_EQ(SVOLgetrngval(s->getSorvoEnv(), s->getSorvoProblem(), &row.range, p, p), 0);
  return row;
}

TEST_F(SorvoLpTest, InfeasibleModelSolvesFalseWithStatusInfeasible) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivModel model(env_);
  model.add(x >= 5.0);
  model.add(x <= 3.0);
  model.add(KivMinimize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  EXPECT_FALSE(sorvo.solve());
  EXPECT_EQ(sorvo.getImpl()->getSorvoStatus(), 3);
  EXPECT_EQ(sorvo.getImpl()->getStatus(), KivAlgorithm::Infeasible);
  std::ostringstream name;
  KivSorvoWriteStatus(name, sorvo.getImpl()->getSorvoStatus());
  EXPECT_EQ(name.str(), "Infeasible");
  // No solution to read.
  EXPECT_THROW(sorvo.getValue(x), KivSorvo::Exception);
}

TEST_F(SorvoLpTest, UnboundedModelReportsUnbounded) {
  KivNumVar x(env_, 0.0, INFINITY, "x");
  KivModel model(env_);
  model.add(x >= 1.0);
  model.add(KivMaximize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  // A primal-feasible point exists, the optimum does not.
  (void)sorvo.solve();
  // The raw status is fixed at 2, but the binding may translate it to either of two values, so
  // both are accepted below. The result of solve() is left open as well.
  EXPECT_EQ(sorvo.getImpl()->getSorvoStatus(), 2);
  KivInt status = sorvo.getImpl()->getStatus();
  EXPECT_TRUE(status == KivAlgorithm::Unbounded || status == KivAlgorithm::InfeasibleOrUnbounded) << status;
}

// Bounds, coefficients, the objective and range bounds change after a first solve; the next solve
// works on the changed problem without a new extraction.
TEST_F(SorvoLpTest, ModelChangedAfterAFirstSolve) {
  // The edits add up: each expected optimum depends on all the changes before it, so a step can't
  // be moved or dropped without working out the later numbers again.
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivModel model(env_);
  KivRange capacity = x + y <= 8.0;
  model.add(capacity);
  KivObjective objective = KivMaximize(env_, 2.0 * x + 1.0 * y);
  model.add(objective);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 16.0, 1e-9);  // x = 8

  x.setUB(5.0);  // column bound
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 13.0, 1e-9);  // x = 5, y = 3

  capacity.setUB(6.0);  // range bound
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 11.0, 1e-9);  // x = 5, y = 1

  objective.setCoef(y, 3.0);  // objective coefficient
  // Each unit of the row now earns 3 through y and 2 through x, so y takes all 6 units: 3 * 6 =
  // 18.
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 18.0, 1e-9);  // y = 6
  EXPECT_NEAR(sorvo.getValue(y), 6.0, 1e-9);

  capacity.setLinearCoef(y, 2.0);  // row coefficient: x + 2y <= 6
  // A unit of y now uses 2 of the row and earns 1.5 per unit used, less than x's 2. So x goes to
  // its bound 5 and y gets (6 - 5) / 2 = 0.5: 10 + 1.5 = 11.5.
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 11.5, 1e-9);  // x = 5, y = 0.5

  // The new expression replaces the old one whole, including the coefficient 3 set on y above.
  // Only x earns now, so x = 5 and y = 0.
  objective.setExpr(1.0 * x - 1.0 * y);  // new objective expression
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 5.0, 1e-9);

  KivRange extra = x <= 2.0;  // a new member
  model.add(extra);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 2.0, 1e-9);
  // Only capacity and extra are rows; the x.setUB(5.0) above changed a column bound and added
  // none.
  EXPECT_EQ(s->getNrows(), 2);

  model.remove(extra);  // and removed again
  ASSERT_TRUE(sorvo.solve());
  // Back to 5, not 10: the column bound set earlier outlives the removed row.
  EXPECT_NEAR(sorvo.getObjValue(), 5.0, 1e-9);
  EXPECT_EQ(s->getNrows(), 1);
  // A removed constraint loses its index, so a lookup throws and can't return the position of
  // another row.
  EXPECT_THROW(s->getRowIndex(extra.getImpl()), KivAlgorithm::NotExtractedException);
}

TEST_F(SorvoLpTest, RangesBecomeRowsThatReadBackTheirBounds) {
  KivNumVar x(env_, -100.0, 100.0, "x");
  KivNumVar y(env_, -100.0, 100.0, "y");
  struct Case {
    KivNum lb;
    KivNum ub;
    char sense;
    double rhs;
    double range;
  };
  // In the 'R' cases the right-hand side is the bound nearer to zero and the range is the signed
  // way to the other one: -4..-1 gives rhs -1 and range -4 - (-1) = -3, while 1..4 gives rhs 1 and
  // range 3. A bound of size 1e25 counts as infinite and leaves a one-sided row; equal bounds give
  // 'E'.
  const Case cases[] = {
      {-100.0, 5.0, 'R', 5.0, -105.0}, {5.0, 100.0, 'R', 5.0, 95.0},  {3.0, 3.0, 'E', 3.0, 0.0},
      {-1e25, 7.0, 'L', 7.0, 0.0},     {-4.0, -1.0, 'R', -1.0, -3.0}, {1.0, 4.0, 'R', 1.0, 3.0},
      {2.0, 1e25, 'G', 2.0, 0.0},
  };
  KivModel model(env_);
  KivRangeArray ranges(env_, 0);
  for (const Case& c : cases) {
    KivRange r(env_, c.lb, x + y, c.ub);
    // Kept in the order of the cases, so that index i below finds both the range and its expected
    // row.
    ranges.add(r);
    model.add(r);
  }
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  for (KivInt i = 0; i < ranges.getSize(); ++i) {
    const Case& c = cases[i];
    Row row = rowOf(s, ranges.getPointer(i));
    EXPECT_EQ(row.sense, c.sense) << i;
    EXPECT_DOUBLE_EQ(row.rhs, c.rhs) << i;
    EXPECT_DOUBLE_EQ(row.range, c.range) << i;
    KivNum lb = 0.0;
    KivNum ub = 0.0;
    // The way back from sense, rhs and range to two bounds: rhs -1 with range -3 must read as -4
    // and -1 again.
    s->getRowBounds(ranges.getPointer(i), lb, ub);
    // The open side reads back as a true infinity, neither the 1e25 of the model nor the library's
    // 1e20.
    if (c.sense == 'L') {
      EXPECT_TRUE(std::isinf(lb) && lb < 0) << i;
    } else {
      EXPECT_DOUBLE_EQ(lb, std::max(c.lb, -1e20)) << i;
    }
    if (c.sense == 'G') {
      EXPECT_TRUE(std::isinf(ub) && ub > 0) << i;
    } else {
      EXPECT_DOUBLE_EQ(ub, std::min(c.ub, 1e20)) << i;
    }
  }
}

TEST_F(SorvoLpTest, ComparisonsAndConstantsBecomeRows) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivModel model(env_);
  KivConstraint le = x <= y;              // x - y <= 0
  // Variables go to the left and constants to the right, so the right-hand side is -2 - 1 = -3.
  KivConstraint eq = x + 1.0 == y - 2.0;  // x - y = -3
  KivRange shifted = x + 3.0 <= 10.0;     // x <= 7
  model.add(le);
  model.add(eq);
  model.add(shifted);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  Row r1 = rowOf(s, le.getImpl());
  EXPECT_EQ(r1.sense, 'L');
  EXPECT_DOUBLE_EQ(r1.rhs, 0.0);
  // The variable on the right of x <= y must show up in the same row with its sign turned.
  // getColumnSlot returns a pointer to the column index, hence the [0].
  int p = s->getRowIndex(le.getImpl());
  EXPECT_DOUBLE_EQ(s->getCoef(p, s->getManager()->getColumnSlot(x.getImpl())[0]), 1.0);
  EXPECT_DOUBLE_EQ(s->getCoef(p, s->getManager()->getColumnSlot(y.getImpl())[0]), -1.0);
  Row r2 = rowOf(s, eq.getImpl());
  EXPECT_EQ(r2.sense, 'E');
  EXPECT_DOUBLE_EQ(r2.rhs, -3.0);
  Row r3 = rowOf(s, shifted.getImpl());
  EXPECT_EQ(r3.sense, 'L');
  EXPECT_DOUBLE_EQ(r3.rhs, 7.0);
}

TEST_F(SorvoLpTest, ProblemIsNamedAfterTheModel) {
  KivNumVar x(env_, 0.0, 1.0, "x");
  KivModel unnamed(env_);
  unnamed.add(x <= 1.0);
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  char name[64] = {};
  int surplus = 0;
  // Read before any extraction: the problem already carries the default name, and extracting a
  // model without a name must leave it in place.
  ASSERT_EQ(SVOLgetprobname(s->getSorvoEnv(), s->getSorvoProblem(), name, sizeof(name), &surplus), 0);
  EXPECT_STREQ(name, "KivSorvo");
  sorvo.extract(unnamed);
  ASSERT_EQ(SVOLgetprobname(s->getSorvoEnv(), s->getSorvoProblem(), name, sizeof(name), &surplus), 0);
  EXPECT_STREQ(name, "KivSorvo");
  KivModel named(env_, "plant");
  named.add(x <= 1.0);
  // A second extract on the same KivSorvo takes over the name of the new model.
  sorvo.extract(named);
  ASSERT_EQ(SVOLgetprobname(s->getSorvoEnv(), s->getSorvoProblem(), name, sizeof(name), &surplus), 0);
  EXPECT_STREQ(name, "plant");
}

TEST_F(SorvoLpTest, SharedVariablesGetOneColumnAndVariablesOutsideRowsNone) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar unused(env_, 0.0, 10.0, "unused");
  KivModel model(env_);
  model.add(x <= 4.0);
  // Both terms fall on one column, so the row is 2x >= 1 and the minimum of x is 0.5.
  model.add(x + x >= 1.0);
  model.add(KivMinimize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_EQ(sorvo.getImpl()->getNcols(), 1);
  EXPECT_TRUE(sorvo.getImpl()->getManager()->isVariableExtracted(x.getImpl()));
  EXPECT_FALSE(sorvo.getImpl()->getManager()->isVariableExtracted(unused.getImpl()));
  // A different exception from the one for a missing solution: here the solve succeeded, but the
  // variable has no column.
  EXPECT_THROW(sorvo.getValue(unused), KivAlgorithm::NotExtractedException);
  // getValues stops at the first variable without a column, after the values before it.
  KivNumVarArray vars(env_, 0);
  vars.add(x);
  vars.add(unused);
  vars.add(x);
  KivNumArray values(env_, 0);
  EXPECT_THROW(sorvo.getValues(vars, values), KivAlgorithm::NotExtractedException);
  // One value only: the second x, after the unused variable, is never reached.
  EXPECT_EQ(values.getSize(), 1);
  EXPECT_NEAR(values[0], 0.5, 1e-9);
}

// Removing a member or ending a variable after a first solve deletes a row and a column in the
// middle of the problem. Every survivor keeps its name and coefficients, and the next solve
// agrees with a fresh extraction of the changed model.
TEST_F(SorvoLpTest, DeletionsAfterASolveKeepTheSurvivors) {
  // Two ways for c to lose its column: the only row that uses it goes away, or the variable itself
  // ends while its row stays.
  enum class Change { RemoveRowWithTheLastUse, EndAVariableUsedInRows };
  for (Change change : {Change::RemoveRowWithTheLastUse, Change::EndAVariableUsedInRows}) {
    SCOPED_TRACE(change == Change::RemoveRowWithTheLastUse ? "remove a row" : "end a variable");
    KivEnv env;
    KivNumVar a(env, 0.0, 10.0, "a");
    KivNumVar b(env, 0.0, 10.0, "b");
    KivNumVar c(env, 0.0, 10.0, "c");
    KivNumVar d(env, 0.0, 10.0, "d");
    KivModel model(env);
    // Columns in the order b, c, a, d: c is a middle column, used by the first row only.
    KivRange first(env, -1e30, 1.0 * b + 2.0 * c, 6.0, "first");
    KivRange second(env, -1e30, 1.0 * a + 1.0 * b + 1.0 * d, 10.0, "second");
    KivRange third(env, 2.0, 3.0 * b + 1.0 * d, 1e30, "third");
    model.add(first);
    model.add(second);
    model.add(third);
    model.add(KivMaximize(env, 1.0 * a + 2.0 * b + 3.0 * d));
    KivSorvo sorvo(env);
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    KivSorvoI* s = sorvo.getImpl();
    // The test means something only if c is in the middle: deleting column 1 forces the columns
    // behind it, a and d, to move.
    ASSERT_EQ(*s->getManager()->getColumnSlot(c.getImpl()), 1);
    if (change == Change::RemoveRowWithTheLastUse) {
      model.remove(first);
    } else {
      c.end();
    }
    ASSERT_TRUE(sorvo.solve());
    // Of the four columns only that of c is gone; b stays because the other rows and the objective
    // still use it.
    EXPECT_EQ(s->getNcols(), 3);

    KivSorvo fresh(env);
    fresh.extract(model);
    ASSERT_TRUE(fresh.solve());
    KivSorvoI* f = fresh.getImpl();
    // After either change the optimum is 30 at d = 10, a = b = 0. No other point reaches it, so
    // the values can be compared variable by variable below.
    EXPECT_NEAR(sorvo.getObjValue(), fresh.getObjValue(), 1e-9);
    KivRange rows[] = {second, third};
    // c is left out because it has no column any more, and in one of the two rounds the variable
    // itself has ended.
    for (const KivNumVar& v : {a, b, d}) {
      EXPECT_NEAR(sorvo.getValue(v), fresh.getValue(v), 1e-9) << v.getName();
      // The two problems may number their columns differently, as columns follow the first use in
      // the rows, so each index comes from its own manager.
      int column = *s->getManager()->getColumnSlot(v.getImpl());
      int freshColumn = *f->getManager()->getColumnSlot(v.getImpl());
      char* name[1];
      char store[16];
      int surplus = 0;
      ASSERT_EQ(
          SVOLgetcolname(s->getSorvoEnv(), s->getSorvoProblem(), name, store, sizeof(store), &surplus, column, column),
          0);
      EXPECT_STREQ(name[0], v.getName());
      for (const KivRange& r : rows) {
        // Compared exactly: coefficients are carried over, not computed by the solve.
        EXPECT_EQ(s->getCoef(s->getRowIndex(r.getImpl()), column), f->getCoef(f->getRowIndex(r.getImpl()), freshColumn))
            << r.getName() << " " << v.getName();
      }
    }
    env.end();
  }
}

// An opening callback for KivSorvoI::create that takes the ordinary route into the library; the
// three context pointers are not used.
SVOENV openLibrary(void*, void*, void*, int* status) { return SVOLopenSORVO(status); }

// Stands for a library that does not open: no environment, and the reason left in *status.
SVOENV failToOpen(void*, void*, void*, int* status) {
  *status = SVOERR_NO_ENVIRONMENT;
  return nullptr;
}

TEST_F(SorvoLpTest, OpeningFailureRaisesTheOpenStatus) {
  try {
    KivSorvoI::create(env_.getImpl(), false, &failToOpen, nullptr, nullptr, nullptr, nullptr);
    FAIL() << "opening should fail";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_NO_ENVIRONMENT);
    char text[SVO_MESSAGEBUFSIZE] = {};
    // No environment was opened, so the expected text is fetched with a null one.
    SVOLgeterrorstring(nullptr, SVOERR_NO_ENVIRONMENT, text);
    EXPECT_STREQ(e.getMessage(), text);
  }
  // The failed creation must leave nothing behind in the environment's list of algorithms.
  EXPECT_EQ(env_.getImpl()->getAlgorithms(), nullptr);
}

// With eager flushing every new column, row and coefficient waits in a cache of the binding's own
// and reaches the problem in one batch per kind.
TEST_F(SorvoLpTest, EagerFlushingSolvesTheSameProblem) {
  KivNumVar x(env_, 0.0, 1e30, "x");
  KivNumVar y(env_, 0.0, 1e30, "y");
  KivModel model(env_);
  KivRange named(env_, -1e30, 3.0 * x + 2.0 * y, 18.0, "named");
  model.add(x <= 4.0);
  model.add(2.0 * y <= 12.0);
  model.add(named);
  model.add(KivMaximize(env_, 3.0 * x + 5.0 * y));
  // The second argument turns eager flushing on; isEagerFlush() below confirms it.
  KivSorvo sorvo(KivSorvoI::create(env_.getImpl(), true, &openLibrary, nullptr, nullptr, nullptr, nullptr));
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_TRUE(s->isEagerFlush());
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  // The solve must have emptied the cache, otherwise the library would have worked on a problem
  // without the waiting rows.
  EXPECT_EQ(KivSorvoCache::hookOf(s->getCache())->getPendingRowCount(s->getSorvoEnv(), s->getSorvoProblem()), 0);
  EXPECT_NEAR(sorvo.getObjValue(), 36.0, 1e-9);
  EXPECT_EQ(SVOLgetnumrows(s->getSorvoEnv(), s->getSorvoProblem()), 3);
  int index = -1;
  // The name has to travel through the cache together with its row, and the index the binding
  // holds must match the library's.
  ASSERT_EQ(SVOLgetrowindex(s->getSorvoEnv(), s->getSorvoProblem(), "named", &index), 0);
  EXPECT_EQ(index, s->getRowIndex(named.getImpl()));
  // Changes after the solve go through the same cache.
  x.setUB(1.0);
  named.setUB(12.0);
  ASSERT_TRUE(sorvo.solve());
  // With 3x + 2y <= 12, a unit of y earns 2.5 per unit of the row and x only 1, so y = 6 fills it
  // and the new bound x <= 1 does not matter.
  EXPECT_NEAR(sorvo.getObjValue(), 30.0, 1e-9);  // x = 0, y = 6
  // A new row waits in the cache until the next refresh.
  KivRange late = x + y <= 5.0;
  model.add(late);
  EXPECT_EQ(KivSorvoCache::hookOf(s->getCache())->getPendingRowCount(s->getSorvoEnv(), s->getSorvoProblem()), 1);
  ASSERT_TRUE(sorvo.solve());
  // The late row x + y <= 5 now limits y: 5 * 5 = 25.
  EXPECT_NEAR(sorvo.getObjValue(), 25.0, 1e-9);
}

}  // namespace

// Quadratic objectives through the binding: convex ones solve to their hand-computed optima, also when
// the squared variable is in no row; a nonconvex one is refused with the library's error.
TEST_F(SorvoLpTest, QuadraticObjectivesSolveOrAreRefused) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, -1.0, 1.0, "y");
  KivNumVar w(env_, 0.0, 10.0, "w");
  KivNumExprArg shifted = KivNumExprArg(x) - 3.0;
  // By hand: x * x - 6x is lowest at x = 3 with -9, and w at its least value 1 adds 1. For the
  // cross term, zero derivatives give 2x + y = 3 and x + 2y = 0, so x = 2, y = -1 and 4 - 2 + 1 -
  // 6 = -3.
  const struct {
    const char* label;
    KivObjective objective;
    bool withRow;  // w >= 1
    KivNum expected;
  } cases[] = {
      {"square without rows", KivMinimize(env_, x * x - 6.0 * x), false, -9.0},
      {"square outside the row", KivMinimize(env_, x * x - 6.0 * x + w), true, -8.0},
      {"shifted square", KivMinimize(env_, shifted * shifted + w), true, 1.0},
      {"square and cross term", KivMinimize(env_, x * x + x * y + y * y - 3.0 * x), false, -3.0},  // x = 2, y = -1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KivModel model(env_);
    model.add(c.objective);
    if (c.withRow) model.add(w >= 1.0);
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_EQ(sorvo.getImpl()->getStatus(), KivAlgorithm::Optimal);
    EXPECT_NEAR(sorvo.getObjValue(), c.expected, 1e-5);
  }
  // x * y curves up along one diagonal and down along the other, and maximising x * x is
  // minimising -x * x, so neither is convex.
  for (const KivObjective& objective : {KivMinimize(env_, x * y), KivMaximize(env_, x * x)}) {
    KivModel model(env_);
    model.add(objective);
    KivSorvo sorvo(env_);
    // Outside the try block, so the refusal has to come from solve(); an exception during
    // extraction would fail the test.
    sorvo.extract(model);
    try {
      sorvo.solve();
      // ADD_FAILURE records the error and goes on, so the second objective is still tried.
      ADD_FAILURE() << "a nonconvex objective was solved";
    } catch (const KivSorvo::Exception& e) {
      EXPECT_EQ(e.getStatus(), SVOERR_Q_NOT_CONVEX);
    }
  }
}

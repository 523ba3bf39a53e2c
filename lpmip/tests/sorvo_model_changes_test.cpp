// Changes of an extracted model that reach the problem through the default LP extractor: objective
// sense, constant and coefficients, several range coefficients, variables entering ranges and
// SOS, new columns, array bounds and renamings; each checked by solving.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cbc_reference.h"
#include "kiv/expr_parser.h"
#include "kiv/lpmip.h"
#include "kiv/model_changes.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoModelChangesTest : public SorvoEnvTest {
protected:
  // maximize 2x + y + 0z over x, y in [0, 10], z in [0, 10] with cap: x + y <= 8, low: x <= 6.
  void build() {
    x = KivNumVar(env_, 0.0, 10.0, "x");
    y = KivNumVar(env_, 0.0, 10.0, "y");
    z = KivNumVar(env_, 0.0, 10.0, "z");
    model = KivModel(env_);
    cap = x + y <= 8.0;
    cap.setName("cap");
    low = x <= 6.0;
    model.add(cap);
    model.add(low);
    objective = KivMaximize(env_, 2.0 * x + 1.0 * y);
    model.add(objective);
    sorvo = KivSorvo(env_);
    sorvo.extract(model);
    s = sorvo.getImpl();
  }

  KivNum solved() {
    EXPECT_TRUE(sorvo.solve());
    return sorvo.getObjValue();
  }

  KivNumVar x, y, z;
  KivModel model;
  KivRange cap, low;
  KivObjective objective;
  KivSorvo sorvo;
  KivSorvoI* s = nullptr;
};

TEST_F(SorvoModelChangesTest, ObjectiveSenseConstantAndCoefficientsFollowTheirRecords) {
  build();
  EXPECT_NEAR(solved(), 14.0, 1e-9);  // x = 6, y = 2
  KivObjectiveI* o = objective.getImpl();
  KivSetObjSenseChange minimise(o, 1);
  o->notifyChange(&minimise);
  EXPECT_NEAR(solved(), 0.0, 1e-9);
  KivSetObjSenseChange maximise(o, -1);
  o->notifyChange(&maximise);
  KivSetObjConstantChange constant(o, 5.0);
  o->notifyChange(&constant);
  EXPECT_NEAR(solved(), 19.0, 1e-9);

  // z enters the objective with 4 (one column use), y goes from 1 to 3: y = 8, z = 10.
  KivInt columns = s->getNcols();
  KivSetObjCoefsChange enter(o, vars<KivNumVar>({y, z}), numbers({3.0, 4.0}), numbers({1.0, 0.0}));
  o->notifyChange(&enter);
  EXPECT_NEAR(solved(), 24.0 + 40.0 + 5.0, 1e-9);
  EXPECT_EQ(s->getNcols(), columns + 1);
  // Back to 0: nothing else uses z, its column goes.
  KivSetObjCoefsChange leave(o, vars<KivNumVar>({z}), numbers({0.0}), numbers({4.0}));
  o->notifyChange(&leave);
  EXPECT_NEAR(solved(), 24.0 + 5.0, 1e-9);
  EXPECT_EQ(s->getNcols(), columns);

  // A quadratic coefficient (minimising), then gone again.
  KivSetObjSenseChange minimiseAgain(o, 1);
  o->notifyChange(&minimiseAgain);
  KivSetObjQuadCoefChange convex(o, x.getImpl(), x.getImpl(), 1.0, 0.0);
  o->notifyChange(&convex);
  EXPECT_TRUE(s->hasQuadraticObjective());
  EXPECT_NEAR(solved(), 5.0, 1e-6);  // x = y = 0: 2x + 3y + x^2 + 5
  KivSetObjQuadCoefChange gone(o, x.getImpl(), x.getImpl(), 0.0, 1.0);
  o->notifyChange(&gone);
  EXPECT_FALSE(s->hasQuadraticObjective());
}

TEST_F(SorvoModelChangesTest, RangeCoefficientsArrayBoundsAndVariablesEnteringRanges) {
  build();
  KivRangeI* c = cap.getImpl();
  // x + 2y <= 8 and x <= 6: x = 6, y = 1.
  KivSetRangeCoefs coefs(c, vars<KivNumVar>({x, y}), numbers({1.0, 2.0}), numbers({1.0, 1.0}));
  c->notifyChange(&coefs);
  EXPECT_NEAR(solved(), 13.0, 1e-9);
  // z, fixed at 2, enters cap: x + 2y + z <= 8: y = 0.
  z.setBounds(2.0, 2.0);
  KivAddToRangeChange enter(c, z.getImpl(), 1.0);
  c->notifyChange(&enter);
  EXPECT_NEAR(solved(), 12.0, 1e-9);

  // New bounds of several ranges are passed as they are: cap in [-1, 1e30] becomes 'G' at -1.
  KivRangeArray ranges(env_, 0);
  ranges.add(cap);
  ranges.add(low);
  ranges.setBounds(numbers({-1.0, -KivInfinity}), numbers({1e30, 3.0}));
  char sense = ' ';
  ASSERT_EQ(SVOLgetsense(s->getSorvoEnv(), s->getSorvoProblem(), &sense, 0, 0), 0);
  EXPECT_EQ(sense, 'G');
  EXPECT_NEAR(solved(), 16.0, 1e-9);  // x = 3, y = 10
  // Crossed bounds make the change fail and clear the extraction.
  EXPECT_THROW(ranges.setBounds(numbers({5.0, 0.0}), numbers({3.0, 1.0})), KivAlgorithm::CannotChangeException);
  EXPECT_EQ(s->getNrows(), 0);
  ranges.end();
}

// Integer variables on [0, 1] are extracted as binary columns, which the library keeps in [0, 1]:
// bounds that leave [0, 1], one variable's or an array's, make them general integer columns.
TEST_F(SorvoModelChangesTest, ZeroOneIntegerVariablesWhoseBoundsWidenTakeTheWiderValues) {
  KivIntVar a(env_, 0, 1, "a");
  KivIntVar b(env_, 0, 1, "b");
  model = KivModel(env_);
  model.add(a + b <= 11.0);
  model.add(KivMaximize(env_, 1.0 * a + 2.0 * b));
  sorvo = KivSorvo(env_);
  sorvo.extract(model);
  EXPECT_NEAR(solved(), 3.0, 1e-9);
  a.getImpl()->setUB(6.0);
  EXPECT_NEAR(solved(), 6.0 + 2.0, 1e-9);
  KivNumVarArray array(env_, 0);
  array.add(KivNumVar(b));
  array.setBounds(numbers({0.0}), numbers({4.0}));
  EXPECT_NEAR(solved(), 6.0 + 8.0, 1e-9);
  // Back on [0, 1]: the general integer column keeps to its bounds.
  a.getImpl()->setUB(1.0);
  EXPECT_NEAR(solved(), 1.0 + 8.0, 1e-9);
  array.end();
}

TEST_F(SorvoModelChangesTest, ANewColumnEntersTheObjectiveAndEveryRangeItNames) {
  build();
  KivNumVar w(env_, 0.0, 10.0, "w");
  KivAddToObjectiveChange cost(objective.getImpl(), w.getImpl(), 5.0);
  KivNumVarColumnChange column(w.getImpl());
  column.addSubChange(&cost, objective.getImpl());
  column.addEntry(1.0, cap.getImpl());
  column.addEntry(1.0, low.getImpl());
  column.addEntry(0.0, low.getImpl());  // a zero coefficient takes no use
  s->applyChange(&column);
  // x + y + w <= 8, x + w <= 6: w = 6, y = 2 beats x: 30 + 2.
  EXPECT_NEAR(solved(), 32.0, 1e-9);
  KivLPExtractorManager::Entry* uses = s->getManager()->getColumnEntry(w.getImpl()->getId());
  ASSERT_NE(uses, nullptr);
  EXPECT_EQ(uses->count(), 3);  // the objective and two rows

  KivNumVar bad(env_, 0.0, 1.0, "bad");
  KivNumVarColumnChange nan(bad.getImpl());
  nan.addEntry(std::nan(""), cap.getImpl());
  try {
    s->applyChange(&nan);
    FAIL() << "a NaN coefficient of a new column should be refused";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_NAN);
  }
}

TEST_F(SorvoModelChangesTest, AVariableEnteringAnSOSAndRenamingsOfSeveralObjects) {
  KivNumVar a(env_, 0.0, 1.0, "a");
  KivNumVar b(env_, 0.0, 1.0, "b");
  KivNumVar c(env_, 0.0, 1.0, "c");
  KivModel m(env_);
  KivNumVarArray members(env_, 0);
  members.add(a);
  members.add(b);
  KivConstraint sos = KivSOS1(env_, members, numbers({1.0, 2.0}), "set");
  m.add(sos);
  KivRange row = a + b + c <= 5.0;
  m.add(row);
  m.add(KivMaximize(env_, a + b + c));
  KivSorvo solver(env_);
  solver.extract(m);
  ASSERT_TRUE(solver.solve());
  EXPECT_NEAR(solver.getObjValue(), 2.0, 1e-9);  // one of a, b and c
  auto* set = static_cast<KivSOS1I*>(sos.getImpl());
  set->addVar(c.getImpl(), 3.0);
  ASSERT_TRUE(solver.solve());
  EXPECT_NEAR(solver.getObjValue(), 1.0, 1e-9);
  EXPECT_EQ(solver.getImpl()->getNSOSs(), 1);

  // Renaming the row and a variable through the array record reaches the problem's row and column.
  row.getImpl()->storeName("renamed");
  a.getImpl()->storeName("alpha");
  KivExtractableArray named(env_, 0);
  named.add(row);
  named.add(a);
  KivSetNameArrayChange names(named);
  solver.getImpl()->applyChange(&names);
  SVOENV e = solver.getImpl()->getSorvoEnv();
  SVOPROB p = solver.getImpl()->getSorvoProblem();
  char* name = nullptr;
  char store[64];
  int surplus = 0;
  ASSERT_EQ(SVOLgetrowname(e, p, &name, store, sizeof store, &surplus, 0, 0), 0);
  EXPECT_STREQ(name, "renamed");
  int column = *solver.getImpl()->getManager()->getColumnSlot(a.getImpl());
  ASSERT_EQ(SVOLgetcolname(e, p, &name, store, sizeof store, &surplus, column, column), 0);
  EXPECT_STREQ(name, "alpha");
  members.end();
  named.end();
}

// A named model of some size extracted at once (the parser's lists are given back before the
// problem takes the model's name), solved, then changed through the model (a row whose expression
// names a column twice, a bound, a cost) and solved again, and every optimum against cbc on the same
// problem written by hand; the library's objective and bounds after each solve are the model's.
TEST_F(SorvoModelChangesTest, ANamedModelExtractedAtOnceSolvedChangedAndSolvedAgain) {
  const int plants = 6, markets = 9;
  auto costOf = [](int p, int m) { return static_cast<double>(1 + (p * 7 + m * 13) % 17); };
  KivModel transport(env_, "transport");
  std::vector<KivNumVar> x;
  for (int k = 0; k < plants * markets; ++k) x.emplace_back(env_, 0.0, KivInfinity);
  auto at = [&](int p, int m) { return x[static_cast<size_t>(p * markets + m)]; };
  KivNumExprArray terms(env_, 0);
  for (int p = 0; p < plants; ++p)
    for (int m = 0; m < markets; ++m) terms.add(costOf(p, m) * at(p, m));
  KivObjective objectiveOf = KivMinimize(env_, KivSum(terms));
  transport.add(objectiveOf);
  for (int p = 0; p < plants; ++p) {
    KivNumExprArray supply(env_, 0);
    for (int m = 0; m < markets; ++m) supply.add(at(p, m));
    transport.add(KivSum(supply) <= 10.0 * markets);
  }
  for (int m = 0; m < markets; ++m) {
    KivNumExprArray demand(env_, 0);
    for (int p = 0; p < plants; ++p) demand.add(at(p, m));
    transport.add(KivSum(demand) >= 5.0 * plants);
  }
  KivSorvo solver(env_);
  solver.extract(transport);
  EXPECT_EQ(solver.getImpl()->getExprParser()->getLinearCount(), 0);
  char name[32] = {};
  int surplus = 0;
  ASSERT_EQ(SVOLgetprobname(solver.getImpl()->getSorvoEnv(), solver.getImpl()->getSorvoProblem(), name, 32, &surplus),
            0);
  EXPECT_STREQ(name, "transport");

  // The same problem in the LP file format, with the changes made so far.
  std::vector<double> upper(x.size(), -1.0), costs;
  for (int p = 0; p < plants; ++p)
    for (int m = 0; m < markets; ++m) costs.push_back(costOf(p, m));
  std::vector<std::string> extraRows;
  auto reference = [&] {
    std::ostringstream lp;
    lp << "Minimize\n obj:";
    for (size_t j = 0; j < x.size(); ++j) lp << " + " << costs[j] << " x" << j;
    lp << "\nSubject To\n";
    for (int p = 0; p < plants; ++p) {
      lp << " s" << p << ":";
      for (int m = 0; m < markets; ++m) lp << " + x" << p * markets + m;
      lp << " <= " << 10 * markets << "\n";
    }
    for (int m = 0; m < markets; ++m) {
      lp << " d" << m << ":";
      for (int p = 0; p < plants; ++p) lp << " + x" << p * markets + m;
      lp << " >= " << 5 * plants << "\n";
    }
    for (const std::string& row : extraRows) lp << row << "\n";
    lp << "Bounds\n";
    for (size_t j = 0; j < x.size(); ++j)
      if (upper[j] >= 0) lp << " x" << j << " <= " << upper[j] << "\n";
    lp << "End\n";
    return cbcSolve(lp.str());
  };
  auto expectSolvedAsReference = [&] {
    ASSERT_TRUE(solver.solve());
    const CbcOutcome expected = reference();
    ASSERT_EQ(expected.kind, CbcOutcome::Optimal);
    EXPECT_NEAR(solver.getObjValue(), expected.objective, 1e-6);
    SVOENV e = solver.getImpl()->getSorvoEnv();
    SVOPROB lp = solver.getImpl()->getSorvoProblem();
    const int n = SVOLgetnumcols(e, lp);
    ASSERT_EQ(n, static_cast<int>(x.size()));
    std::vector<double> obj(x.size()), ub(x.size());
    ASSERT_EQ(SVOLgetobj(e, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetub(e, lp, ub.data(), 0, n - 1), 0);
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_EQ(obj[j], costs[j]) << j;
      EXPECT_EQ(ub[j], upper[j] >= 0 ? upper[j] : SVO_INFBOUND) << j;
    }
  };
  expectSolvedAsReference();
  // A row naming x0 twice: x0 + x1 + x0 >= 60 (x0 is dear, x1 cheap), then a bound and a cost.
  transport.add(at(0, 0) + at(0, 1) + at(0, 0) >= 60.0);
  extraRows.push_back(" e0: 2 x0 + x1 >= 60");
  expectSolvedAsReference();
  at(0, 1).setUB(25.0);
  upper[1] = 25.0;
  expectSolvedAsReference();
  objectiveOf.setCoef(at(0, 0), 0.5);
  costs[0] = 0.5;
  expectSolvedAsReference();
}

}  // namespace

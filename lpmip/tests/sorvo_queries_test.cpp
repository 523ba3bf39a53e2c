// Solution queries at their edges: values of what was never extracted, the bounds and counts a
// continuous problem does not have, infeasibilities of a relaxed point and the dual Farkas
// certificate of an infeasible problem (checked by the bound it proves).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoQueriesTest : public SorvoEnvTest {};

TEST_F(SorvoQueriesTest, ValuesOfWhatWasNeverExtracted) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivNumVar stranger(env_, 0.0, 10.0, "stranger");
  KivModel model(env_);
  model.add(x + y <= 4.0);
  model.add(KivMaximize(env_, x + 2.0 * y));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_THROW(sorvo.getValue(stranger), KivAlgorithm::NotExtractedException);
  // The getter over an array stops at the first element without a column, keeping what it read.
  KivNumArray values(env_, 0);
  try {
    sorvo.getImpl()->getValues(vars<KivNumVar>({x, stranger, y}), values);
    ADD_FAILURE() << "no failure";
  } catch (const KivAlgorithm::NotExtractedException&) {
  }
  ASSERT_EQ(values.getSize(), 1);
  EXPECT_NEAR(values[0], 0.0, 1e-9);
  sorvo.getImpl()->getValues(vars<KivNumVar>({y, x}), values);
  ASSERT_EQ(values.getSize(), 2);
  EXPECT_NEAR(values[0], 4.0, 1e-9);
}

// Node counts, gap, best bound and cutoff exist for mixed-integer problems only; a continuous one
// answers without asking the library, by its objective sense.
// The bound ranges a script keeps on the solver (the property BoundSAProperty, added once the ranges
// were computed) go with the results: a change of the problem drops them, each time they were
// computed again, also after changes that found nothing to drop.
TEST_F(SorvoQueriesTest, KeptBoundRangesGoWithTheResults) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivModel model(env_);
  model.add(x + y <= 4.0);
  model.add(KivMaximize(env_, x + 2.0 * y));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* solver = sorvo.getImpl();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(sorvo.solve());
    double ranges[4][2];
    solver->getBoundSA(2, ranges[0], ranges[1], ranges[2], ranges[3]);
    solver->setIntProperty(KivSorvoI::BoundSAProperty, 1);
    ASSERT_TRUE(solver->hasProperty(KivSorvoI::BoundSAProperty));
    model.add(x <= 9.0 - round);
    EXPECT_FALSE(solver->hasProperty(KivSorvoI::BoundSAProperty));
    model.add(y <= 9.0 - round);
  }
}

TEST_F(SorvoQueriesTest, ContinuousProblemsHaveNoNodesGapOrBound) {
  const double inf = std::numeric_limits<double>::infinity();
  for (bool minimize : {true, false}) {
    KivNumVar x(env_, 0.0, 10.0, "x");
    KivModel model(env_);
    model.add(x >= 2.5);
    model.add(minimize ? KivMinimize(env_, x) : KivMaximize(env_, x));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    KivSorvoI* s = sorvo.getImpl();
    EXPECT_EQ(s->getNnodes(), 0);
    EXPECT_EQ(s->getNnodesLeft(), 0);
    EXPECT_EQ(s->getIncumbentNode(), 0);
    EXPECT_EQ(s->getMIPRelativeGap(), inf);
    EXPECT_EQ(s->getBestObjValue(), minimize ? inf : -inf);
    EXPECT_EQ(s->getCutoff(), minimize ? -inf : inf);
  }
  // The same model with an integer variable: the library's answers.
  KivIntVar n(env_, 0, 10, "n");
  KivModel model(env_);
  model.add(2.0 * n >= 5.0);
  model.add(KivMinimize(env_, n));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), 3.0, 1e-9);
  EXPECT_NEAR(sorvo.getImpl()->getBestObjValue(), 3.0, 1e-6);
  EXPECT_NEAR(sorvo.getImpl()->getMIPRelativeGap(), 0.0, 1e-6);
}

// x + y == 10 with x, y <= 3 relaxed to x = y = 3; z in [7, 20] with z <= 5 relaxed by z's lower
// bound to z = 5.
TEST_F(SorvoQueriesTest, InfeasibilitiesOfARelaxedPoint) {
  KivNumVar x(env_, 0.0, 3.0, "x");
  KivNumVar y(env_, 0.0, 3.0, "y");
  KivNumVar z(env_, 7.0, 20.0, "z");
  KivRange sum(env_, 10.0, x + y, 10.0, "sum");
  KivRange cap = z <= 5.0;
  KivRange spare = x - y <= 50.0;
  KivModel model(env_);
  model.add(sum);
  model.add(cap);
  model.add(spare);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  using Sides = KivSorvoI::FeasOptSides;
  ASSERT_TRUE(s->feasOpt(Sides{{sum.getImpl()}, {1.0}, {}}, Sides{{z.getImpl()}, {1.0}, {}}));
  EXPECT_NEAR(sorvo.getObjValue(), 6.0, 1e-6);
  // The row's activity is 4 short of its lower side; z is 2 below its lower bound.
  EXPECT_NEAR(s->getInfeasibility(sum.getImpl()), -4.0, 1e-6);
  EXPECT_NEAR(s->getInfeasibility(z.getImpl()), -2.0, 1e-6);
  EXPECT_NEAR(s->getInfeasibility(cap.getImpl()), 0.0, 1e-6);
  EXPECT_NEAR(s->getInfeasibility(spare.getImpl()), 0.0, 1e-6);
  // Given row infeasibilities are read instead of the library's.
  KivNumArray given(env_, 0);
  for (int i = 0; i < 3; ++i) given.add(10.0 + i);
  EXPECT_EQ(s->getInfeasibility(spare.getImpl(), &given), 10.0 + s->getRowIndex(spare.getImpl()));
  KivNumVar stranger(env_, 0.0, 1.0, "stranger");
  EXPECT_THROW(s->getInfeasibility(stranger.getImpl()), KivAlgorithm::NotExtractedException);
}

// x + y >= 10, x <= 3 and y - x <= 1 over x, y in [0, 100]: at least 1.5 units of violation
// (x = 4.5, y = 5.5 moves only x <= 3). The certificate's duals prove it: with y the row duals, the rows' sides weighed
// by y exceed the largest value of y'Ax over the column bounds by the proof value.
TEST_F(SorvoQueriesTest, DualFarkasCertificateProvesTheInfeasibility) {
  KivNumVar x(env_, 0.0, 100.0, "x");
  KivNumVar y(env_, 0.0, 100.0, "y");
  KivRange r0 = x + y >= 10.0;
  KivRange r1 = x <= 3.0;
  KivRange r2 = y - x <= 1.0;
  KivModel model(env_);
  model.add(r0);
  model.add(r1);
  model.add(r2);
  model.add(KivMinimize(env_, x + y));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  EXPECT_FALSE(sorvo.solve());
  KivSorvoI* s = sorvo.getImpl();
  KivExtractableArray none;
  KivNumArray noValues;
  EXPECT_NEAR(s->dualFarkas(none, noValues), 1.5, 1e-6);

  KivExtractableArray rows(env_, 1);
  KivNumArray duals(env_, 1);
  const double proof = s->dualFarkas(rows, duals);
  ASSERT_EQ(rows.getSize(), 3);
  ASSERT_EQ(duals.getSize(), 3);
  const KivRange ranges[] = {r0, r1, r2};
  const double a[3][2] = {{1, 1}, {1, 0}, {-1, 1}};
  const double lower[3] = {10, -1e20, -1e20}, upper[3] = {1e20, 3, 1};
  double side = 0, coefficient[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    const int row = s->getRowIndex(ranges[i].getImpl());
    EXPECT_EQ(rows.getPointer(row), ranges[i].getImpl());
    const double dual = duals[row];
    if (dual > 1e-9) {
      ASSERT_GT(lower[i], -1e20) << i;
      side += dual * lower[i];
    } else if (dual < -1e-9) {
      ASSERT_LT(upper[i], 1e20) << i;
      side += dual * upper[i];
    }
    for (int j = 0; j < 2; ++j) coefficient[j] += dual * a[i][j];
  }
  double largest = 0;
  for (double c : coefficient) largest += c > 0 ? 100.0 * c : 0.0;
  EXPECT_NEAR(side - largest, proof, 1e-6);
  EXPECT_GT(proof, 0.0);

  // A feasible problem has no certificate; neither has a mixed-integer one.
  KivModel feasible(env_);
  feasible.add(x + y >= 10.0);
  KivSorvo other(env_);
  other.extract(feasible);
  EXPECT_THROW(other.getImpl()->dualFarkas(none, noValues), KivSorvo::Exception);
  KivIntVar n(env_, 0, 5, "n");
  KivModel integral(env_);
  integral.add(n >= 7.0);
  KivSorvo third(env_);
  third.extract(integral);
  EXPECT_FALSE(third.solve());
  try {
    third.getImpl()->dualFarkas(none, noValues);
    ADD_FAILURE() << "no failure";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_NOT_FOR_PROBTYPE);
  }
}

}  // namespace

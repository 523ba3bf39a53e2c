// Convex quadratic objectives over integer columns: optima against enumeration and against the
// continuous QP's bound, refusals and statuses.
#include "sorvo_fixture.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// c'x + x'Qx/2 for a dense Q.
double valueAt(const std::vector<double>& c, const std::vector<double>& q, const std::vector<double>& x) {
  const size_t n = c.size();
  double v = 0;
  for (size_t j = 0; j < n; ++j) {
    v += c[j] * x[j];
    for (size_t k = 0; k < n; ++k) v += 0.5 * q[j * n + k] * x[j] * x[k];
  }
  return v;
}

}  // namespace

// min (k - 2.6)^2 = k^2 - 5.2 k + 6.76 over the integers 0..10: 0.16 at k = 3, where the QP
// relaxation gives 0 at 2.6.
TEST_F(SorvoTest, QuadraticObjectiveOverOneIntegerColumn) {
  addCols({-5.2}, {0}, {10}, "I");
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 6.76), 0);
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 0, 2.0), 0);
  EXPECT_EQ(SVOLgetprobtype(env, lp), SVO_PROB_MIQP);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), 0.16, 1e-9);
  EXPECT_EQ(x()[0], 3.0);
  double best = 0, pooled = 0;
  ASSERT_EQ(SVOLgetbestobjval(env, lp, &best), 0);
  EXPECT_LE(best, 0.16 + 1e-9);
  EXPECT_GE(best, 0.16 - 1e-4);
  ASSERT_EQ(SVOLgetsolnpoolobjval(env, lp, 0, &pooled), 0);
  EXPECT_NEAR(pooled, 0.16, 1e-9);
  int method, type, pfeas, dfeas;
  ASSERT_EQ(SVOLsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
  EXPECT_EQ(method, SVO_ALG_MIP);
  EXPECT_EQ(pfeas, 1);
  // The same problem as a continuous QP: the relaxation's optimum.
  ASSERT_EQ(SVOLqpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 0, 1e-6);
}

// Random convex objectives over two integer columns in 0..10 with one row, minimised and (negated)
// maximised, against enumeration of the 121 points; the optimum is never better than the
// relaxation's.
TEST_F(SorvoTest, QuadraticObjectiveOverIntegersMatchesEnumeration) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int differing = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    // Q = A'A + d I, positive definite or (d = 0, rank one) only semi-definite.
    const double a[4] = {unit(rng), unit(rng), unit(rng) * (trial % 3 == 2 ? 0 : 1), unit(rng)};
    const double d = trial % 3 == 2 ? 0.0 : 0.1;
    std::vector<double> q = {2 * (a[0] * a[0] + a[2] * a[2]) + d, 2 * (a[0] * a[1] + a[2] * a[3]),
                             2 * (a[0] * a[1] + a[2] * a[3]), 2 * (a[1] * a[1] + a[3] * a[3]) + d};
    std::vector<double> c = {10 * unit(rng), 10 * unit(rng)};
    const double r0 = 1 + unit(rng), r1 = unit(rng) * 2, rhs = 6 + 4 * unit(rng);
    const bool maximise = trial % 2 == 1;
    const double sign = maximise ? -1.0 : 1.0;
    // Enumeration in the minimisation form.
    double expected = std::numeric_limits<double>::infinity();
    for (int x0 = 0; x0 <= 10; ++x0) {
      for (int x1 = 0; x1 <= 10; ++x1) {
        if (r0 * x0 + r1 * x1 <= rhs) expected = std::min(expected, valueAt(c, q, {double(x0), double(x1)}));
      }
    }
    ASSERT_LT(expected, std::numeric_limits<double>::infinity());

    if (lp) SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, "miqp");
    ASSERT_EQ(status, 0);
    addCols({sign * c[0], sign * c[1]}, {0, 0}, {10, 10}, "II");
    addRow({0, 1}, {r0, r1}, 'L', rhs);
    std::vector<double> signedQ = q;
    for (double& v : signedQ) v *= sign;
    ASSERT_EQ(copyDenseQ(env, lp, signedQ, 2), 0);
    if (maximise) {
      ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
    }
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
    const double got = sign * objval();
    EXPECT_NEAR(got, expected, 1e-6 * (1 + std::fabs(expected)));
    const std::vector<double> v = x();
    EXPECT_EQ(v[0], std::round(v[0]));
    EXPECT_EQ(v[1], std::round(v[1]));
    EXPECT_LE(r0 * v[0] + r1 * v[1], rhs + 1e-9);
    EXPECT_NEAR(sign * valueAt(c, q, v), sign * got, 1e-9 * (1 + std::fabs(got)));
    // The continuous QP bounds the integer optimum.
    ASSERT_EQ(SVOLqpopt(env, lp), 0);
    ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    const double relaxed = sign * objval();
    EXPECT_LE(relaxed, expected + 1e-6);
    if (relaxed < expected - 1e-3) ++differing;
  }
  EXPECT_GT(differing, 20);  // the cases are not all solved by their relaxation
}

// One integer and one continuous column against the enumeration of the integer column, with the
// continuous one solved as a QP at each value.
TEST_F(SorvoTest, QuadraticObjectiveOverMixedColumnsMatchesEnumeration) {
  // Q = [[2, 0.5], [0.5, 2]], c = (-3, -0.8) plus a row x + 2y >= 2.3, x integer in -4..4, y in
  // [-3, 3].
  const std::vector<double> q = {2, 0.5, 0.5, 2};
  addCols({-3, -0.8}, {-4, -3}, {4, 3}, "IC");
  addRow({0, 1}, {1, 2}, 'G', 2.3);
  ASSERT_EQ(copyDenseQ(env, lp, q, 2), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  const double got = objval();
  const std::vector<double> v = x();

  double expected = std::numeric_limits<double>::infinity();
  for (int k = -4; k <= 4; ++k) {
    int status = 0;
    SVOPROB fixed = SVOLcreateprob(env, &status, "fixed");
    ASSERT_EQ(status, 0);
    SorvoTest::Builder b{env, fixed};
    b.cols({-3, -0.8}, {double(k), -3}, {double(k), 3});
    b.row({0, 1}, {1, 2}, 'G', 2.3);
    ASSERT_EQ(copyDenseQ(env, fixed, q, 2), 0);
    ASSERT_EQ(SVOLqpopt(env, fixed), 0);
    if (SVOLgetstat(env, fixed) == SVO_STAT_OPTIMAL) {
      double value = 0;
      ASSERT_EQ(SVOLgetobjval(env, fixed, &value), 0);
      expected = std::min(expected, value);
    }
    ASSERT_EQ(SVOLfreeprob(env, &fixed), 0);
  }
  EXPECT_NEAR(got, expected, 1e-6);
  EXPECT_EQ(v[0], std::round(v[0]));
  EXPECT_GE(v[0] + 2 * v[1], 2.3 - 1e-6);
}

// A non-convex objective is refused as for a QP; infeasible integer bounds, an infeasible row and a
// relaxation that falls without bound give their statuses.
TEST_F(SorvoTest, QuadraticObjectiveOverIntegersRefusalsAndStatuses) {
  {
    SCOPED_TRACE("not convex");
    addCols({0, 0}, {0, 0}, {3, 3}, "II");
    ASSERT_EQ(copyDenseQ(env, lp, {0, 1, 1, 0}, 2), 0);  // x y
    EXPECT_EQ(SVOLmipopt(env, lp), SVOERR_Q_NOT_CONVEX);
  }
  struct Case {
    const char* label;
    double lb0, ub0;
    double rhs;  // x0 + x1 >= rhs
    int expected;
  };
  const Case cases[] = {
      {"no integer in the bounds", 0.2, 0.8, -10, SVO_MIP_INFEASIBLE},
      {"no integer point on the row", 0, 1, 2.5, SVO_MIP_INFEASIBLE},
      {"unbounded along x1", 0, 1, 0, SVO_MIP_UNBOUNDED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, c.label);
    ASSERT_EQ(status, 0);
    // min (x0 - 0.5)^2 - x1 with x1 integer in [0, 1] or (unbounded case) at least 0.
    const double ub1 = c.expected == SVO_MIP_UNBOUNDED ? kInf : 1.0;
    addCols({-1, -1}, {c.lb0, 0}, {c.ub0, ub1}, "II");
    addRow({0, 1}, {1, 1}, 'G', c.rhs);
    ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 0, 2.0), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), c.expected);
  }
}

// Limits: a node limit of 1 stops the search before it proves the optimum.
TEST_F(SorvoTest, QuadraticObjectiveOverIntegersHonoursTheNodeLimit) {
  // min sum (x_j - 0.5)^2 over 6 binaries with sum x >= 3: 6 * 0.25 = 1.5 at any three ones.
  std::vector<double> c(6, -1.0), lb(6, 0), ub(6, 1), q(36, 0);
  for (int j = 0; j < 6; ++j) q[static_cast<size_t>(j * 6 + j)] = 2;
  addCols(c, lb, ub, "BBBBBB");
  addRow({0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, 'G', 3);
  ASSERT_EQ(copyDenseQ(env, lp, q, 6), 0);
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 1.5), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), 1.5, 1e-9);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 1), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_NODE_LIM_FEAS || stat == SVO_MIP_NODE_LIM_INFEAS) << stat;
}

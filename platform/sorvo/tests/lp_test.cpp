// Continuous optimisation: LP and convex QP results and statuses.
#include "sorvo_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using LpTestRow = TableRow;

// The status of the LP with presolve and without, under the automatic, primal and dual simplex,
// and whether it has a feasible point (with an objective value) each time.
void expectUnderEverySimplex(SVOENV env, SVOPROB lp, int stat, bool withPoint) {
  for (int presolve : {1, 0})
    for (int alg : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL}) {
      SCOPED_TRACE(testing::Message() << "presolve " << presolve << ", algorithm " << alg);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, presolve), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, alg), 0);
      ASSERT_EQ(SVOLlpopt(env, lp), 0);
      EXPECT_EQ(SVOLgetstat(env, lp), stat);
      int pfeas = -1;
      ASSERT_EQ(SVOLsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr), 0);
      EXPECT_EQ(pfeas, withPoint ? 1 : 0);
      double v;
      EXPECT_EQ(SVOLgetobjval(env, lp, &v), withPoint ? 0 : SVOERR_NO_SOLUTION);
    }
}

// max 3x + 2y  s.t.  c1: x + y <= 4,  c2: x + 3y <= 9,  0 <= x <= 3, y >= 0.
// Optimum x = 3, y = 1, objective 11; c1 binds with dual 2, c2 has slack 3; x sits at its upper
// bound with reduced cost 1.
class SmallLp : public SorvoTest {
protected:
  void build(int sense) {
    double s = sense == SVO_MAX ? 1.0 : -1.0;
    addCols({3 * s, 2 * s}, {0, 0}, {3, kInf});
    addRow({0, 1}, {1, 1}, 'L', 4, "c1");
    addRow({0, 1}, {1, 3}, 'L', 9, "c2");
    ASSERT_EQ(SVOLchgobjsen(env, lp, sense), 0);
  }
};

}  // namespace

TEST_F(SmallLp, KnownOptimumValuesDualsReducedCostsAndSlacks) {
  for (int sense : {SVO_MAX, SVO_MIN}) {
    SCOPED_TRACE(sense);
    ASSERT_EQ(SVOLfreeprob(env, &lp), 0);
    int status;
    lp = SVOLcreateprob(env, &status, "small");
    build(sense);
    ASSERT_EQ(SVOLlpopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    double s = sense == SVO_MAX ? 1.0 : -1.0;
    EXPECT_NEAR(objval(), 11 * s, 1e-9);
    std::vector<double> v = x();
    EXPECT_NEAR(v[0], 3, 1e-9);
    EXPECT_NEAR(v[1], 1, 1e-9);
    double pi[2], dj[2], slack[2], ax[2];
    ASSERT_EQ(SVOLgetpi(env, lp, pi, 0, 1), 0);
    ASSERT_EQ(SVOLgetdj(env, lp, dj, 0, 1), 0);
    ASSERT_EQ(SVOLgetslack(env, lp, slack, 0, 1), 0);
    ASSERT_EQ(SVOLgetax(env, lp, ax, 0, 1), 0);
    EXPECT_NEAR(pi[0], 2 * s, 1e-9);
    EXPECT_NEAR(pi[1], 0, 1e-9);
    EXPECT_NEAR(dj[0], 1 * s, 1e-9);
    EXPECT_NEAR(dj[1], 0, 1e-9);
    EXPECT_NEAR(slack[0], 0, 1e-9);
    EXPECT_NEAR(slack[1], 3, 1e-9);
    EXPECT_NEAR(ax[1], 6, 1e-9);
    int method, type, pfeas, dfeas;
    ASSERT_EQ(SVOLsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
    EXPECT_EQ(type, SVO_BASIC_SOLN);
    EXPECT_EQ(pfeas, 1);
    EXPECT_EQ(dfeas, 1);
    int cstat[2], rstat[2];
    ASSERT_EQ(SVOLgetbase(env, lp, cstat, rstat), 0);
    EXPECT_EQ(cstat[0], SVO_AT_UPPER);
    EXPECT_EQ(cstat[1], SVO_BASIC);
    EXPECT_EQ(rstat[0], SVO_AT_LOWER);
    EXPECT_EQ(rstat[1], SVO_BASIC);
    EXPECT_GT(SVOLgetitcnt(env, lp), -1);
    EXPECT_EQ(SVOLgetnodecnt(env, lp), 0);
    double best;
    ASSERT_EQ(SVOLgetbestobjval(env, lp, &best), 0);
    EXPECT_NEAR(best, 11 * s, 1e-9);
    double gap;
    EXPECT_EQ(SVOLgetmiprelgap(env, lp, &gap), SVOERR_NOT_MIP);
  }
}

// Bound ranging on the optimum of the small LP with a third column z (objective -1, in c1), worked
// by hand: x sits at its upper bound 3 with y = 4 - u - z basic, so u may move while y >= 0 and
// c2 = u + 3y <= 9 hold: [1.5, 4]; z sits at its lower bound 0 and moves y by -l: [-1, 1]. The
// inactive bounds (and both bounds of the basic y) move from the column's value to infinity. The
// answer is the same for either sense and with c1 as a ranged row of either sign.
TEST_F(SorvoTest, BoundRangingOnTheOptimalBasisMatchesTheHandComputedRanges) {
  struct Case {
    int sense;
    char c1;
    double range;
  };
  for (Case c : {Case{SVO_MAX, 'L', 0}, Case{SVO_MIN, 'L', 0}, Case{SVO_MAX, 'R', -10}, Case{SVO_MIN, 'R', -10}}) {
    SCOPED_TRACE(testing::Message() << c.sense << c.c1);
    ASSERT_EQ(SVOLfreeprob(env, &lp), 0);
    int status;
    lp = SVOLcreateprob(env, &status, "ranging");
    double s = c.sense == SVO_MAX ? 1.0 : -1.0;
    addCols({3 * s, 2 * s, -1 * s}, {0, 0, 0}, {3, kInf, kInf});
    addRow({0, 1, 2}, {1, 1, 1}, 'L', 4, "c1");
    addRow({0, 1}, {1, 3}, 'L', 9, "c2");
    ASSERT_EQ(SVOLchgobjsen(env, lp, c.sense), 0);
    if (c.c1 == 'R') {
      int row = 0;
      ASSERT_EQ(SVOLchgsense(env, lp, 1, &row, "R"), 0);
      ASSERT_EQ(SVOchgrngval(env, lp, 1, &row, &c.range), 0);
    }
    double lbLo[3], lbHi[3], ubLo[3], ubHi[3];
    EXPECT_EQ(SVOLboundsa(env, lp, 0, 2, lbLo, lbHi, ubLo, ubHi), SVOERR_NO_SOLUTION);
    ASSERT_EQ(SVOLlpopt(env, lp), 0);
    ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    ASSERT_EQ(SVOLboundsa(env, lp, 0, 2, lbLo, lbHi, ubLo, ubHi), 0);
    const double expected[3][4] = {{-kInf, 3, 1.5, 4}, {-kInf, 1, 1, kInf}, {-1, 1, 0, kInf}};
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(j);
      EXPECT_NEAR(lbLo[j], expected[j][0], 1e-9);
      EXPECT_NEAR(lbHi[j], expected[j][1], 1e-9);
      EXPECT_NEAR(ubLo[j], expected[j][2], 1e-9);
      EXPECT_NEAR(ubHi[j], expected[j][3], 1e-9);
    }
    // A part of the columns lands at the start of the arrays.
    ASSERT_EQ(SVOLboundsa(env, lp, 2, 2, lbLo, lbHi, ubLo, ubHi), 0);
    EXPECT_NEAR(lbLo[0], -1, 1e-9);
    EXPECT_EQ(SVOLboundsa(env, lp, 0, 3, lbLo, lbHi, ubLo, ubHi), SVOERR_COL_INDEX_RANGE);
    EXPECT_EQ(SVOLboundsa(env, lp, 0, 2, lbLo, nullptr, ubLo, ubHi), SVOERR_NULL_POINTER);
  }
  // A mixed-integer problem has no basis to range on, solved or not.
  ASSERT_EQ(SVOLchgctype(env, lp, 1, std::vector<int>{1}.data(), "I"), 0);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_MILP), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  double a, b, c, d;
  EXPECT_EQ(SVOLboundsa(env, lp, 0, 0, &a, &b, &c, &d), SVOERR_NOT_FOR_PROBTYPE);
}

namespace {

// The method that ran, as the solution reports it.
int methodOf(SVOENV env, SVOPROB lp) {
  int method = -2;
  EXPECT_EQ(SVOLsolninfo(env, lp, &method, nullptr, nullptr, nullptr), 0);
  return method;
}

}  // namespace

TEST_F(SmallLp, EveryAlgorithmReachesTheSameOptimum) {
  build(SVO_MAX);
  for (int alg = 0; alg <= 6; ++alg) {
    SCOPED_TRACE(alg);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, alg), 0);
    ASSERT_EQ(SVOLlpopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    EXPECT_NEAR(objval(), 11, 1e-6);
    // An explicit simplex method is the one that runs; the automatic one is Clp's choice of the two.
    int method = methodOf(env, lp);
    if (alg == SVO_ALG_PRIMAL || alg == SVO_ALG_DUAL) {
      EXPECT_EQ(method, alg);
    } else if (alg == SVO_ALG_AUTOMATIC) {
      EXPECT_TRUE(method == SVO_ALG_PRIMAL || method == SVO_ALG_DUAL) << method;
    }
  }
  ASSERT_EQ(SVOLprimopt(env, lp), 0);
  EXPECT_NEAR(objval(), 11, 1e-9);
  EXPECT_EQ(methodOf(env, lp), SVO_ALG_PRIMAL);
  ASSERT_EQ(SVOLdualopt(env, lp), 0);
  EXPECT_NEAR(objval(), 11, 1e-9);
  EXPECT_EQ(methodOf(env, lp), SVO_ALG_DUAL);
  ASSERT_EQ(SVOLhybbaropt(env, lp, -1), 0);
  EXPECT_NEAR(objval(), 11, 1e-6);
  // mipopt on a continuous problem solves it as an LP.
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
}

TEST_F(SorvoTest, ObjectiveOffsetIsPartOfTheObjectiveValue) {
  addCols({1, 1}, {1, 2}, {kInf, kInf});
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 10), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 13, 1e-9);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  int j[] = {0, 1};
  char lu[] = {'U', 'U'};
  double ub[] = {4, 5};
  ASSERT_EQ(SVOchgbds(env, lp, 2, j, lu, ub), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 19, 1e-9);
}

TEST_F(SorvoTest, InfeasibleLpIsInfeasibleEvenWithAnUnboundedDirection) {
  // y >= 2 and y <= 1 cannot hold; x makes the objective unbounded below.
  addCols({-1, 0}, {0, -kInf}, {kInf, kInf});
  addRow({1}, {1}, 'G', 2);
  addRow({1}, {1}, 'L', 1);
  expectUnderEverySimplex(env, lp, SVO_STAT_INFEASIBLE, false);
}

// Rows 8 <= 2x + y <= 20, x - y = 3 and y >= 1 over 0 <= x <= 2, 0 <= y <= 10: at least 5 units
// of violation (x = 2 and any y in [1, 4]: 4 - y below the range, 1 + y off the equality). The certificate weighs the
// rows' sides by y; the weighed sides exceed the largest y'Ax over the column bounds by the proof.
TEST_F(SorvoTest, DualFarkasCertificateOfAnInfeasibleLp) {
  addCols({1, 1}, {0, 0}, {2, 10});
  addRow({0, 1}, {2, 1}, 'R', 8);
  addRow({0, 1}, {1, -1}, 'E', 3);
  addRow({1}, {1}, 'G', 1);
  const int ranged = 0;
  const double width = 12;
  ASSERT_EQ(SVOchgrngval(env, lp, 1, &ranged, &width), 0);
  double y[3] = {0, 0, 0}, proof = 0;
  ASSERT_EQ(SVOLdualfarkas(env, lp, y, &proof), 0);
  EXPECT_NEAR(proof, 5.0, 1e-9);
  const double a[3][2] = {{2, 1}, {1, -1}, {0, 1}};
  const double lower[3] = {8, 3, 1}, upper[3] = {20, 3, kInf}, colUpper[2] = {2, 10};
  double side = 0, c[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    side += y[i] > 0 ? y[i] * lower[i] : y[i] * upper[i];
    ASSERT_TRUE(y[i] >= 0 || upper[i] < kInf) << i;
    for (int j = 0; j < 2; ++j) c[j] += y[i] * a[i][j];
  }
  double largest = 0;
  for (int j = 0; j < 2; ++j) largest += c[j] > 0 ? c[j] * colUpper[j] : 0.0;
  EXPECT_NEAR(side - largest, proof, 1e-9);
  // The proof alone; a problem whose rows hold, and a mixed-integer one, have none.
  proof = 0;
  ASSERT_EQ(SVOLdualfarkas(env, lp, nullptr, &proof), 0);
  EXPECT_NEAR(proof, 5.0, 1e-9);
  // x - y = -3 lets x = 2, y = 5 hold every row.
  const int last = 1;
  const double rhs = -3;
  ASSERT_EQ(SVOchgrhs(env, lp, 1, &last, &rhs), 0);
  EXPECT_EQ(SVOLdualfarkas(env, lp, y, &proof), SVOERR_NO_SOLUTION);
  const int column = 0;
  const char integral = 'I';
  ASSERT_EQ(SVOLchgctype(env, lp, 1, &column, &integral), 0);
  EXPECT_EQ(SVOLdualfarkas(env, lp, y, &proof), SVOERR_NOT_FOR_PROBTYPE);
}

// LPs with a ray, unbounded by glpsol; Clp's simplex methods call the last three infeasible, with
// presolve and without, though a column with an infinite bound improves the objective without end.
TEST_F(SorvoTest, UnboundedLpIsUnbounded) {
  const struct {
    const char* name;
    int objsen;
    std::vector<double> obj, lb, ub;
    std::vector<LpTestRow> rows;
  } cases[] = {
      {"max x + y with x - y <= 1", SVO_MAX, {1, 1}, {0, 0}, {kInf, kInf}, {{{0, 1}, {1, -1}, 'L', 1}}},
      {"min x0 - 3 x1, x0 <= 4, 3 x1 <= 3", SVO_MIN, {1, -3}, {-kInf, -1}, {4, 5}, {{{1}, {3}, 'L', 3}}},
      {"min x3 - 2 x4 + x1 - 3 x0, 1 <= 3 x1 <= 2",
       SVO_MIN,
       {-3, 1, 0, 1, -2},
       {0, 0, -kInf, -kInf, -5},
       {1, kInf, 1, -1, kInf},
       {{{1}, {-3}, 'G', -2}, {{1}, {-3}, 'L', -1}}},
      {"min -2 x0 - 2 x1 + x2 - 3 x3 + 2 x4, -3 x1 + 2 x2 + 3 x4 = 3",
       SVO_MIN,
       {-2, -2, 1, -3, 2},
       {-3, -4, -5, -kInf, -1},
       {kInf, kInf, -2, -1, kInf},
       {{{1, 2, 4}, {-3, 2, 3}, 'E', 3}, {{2}, {-1}, 'G', -6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    addCols(c.obj, c.lb, c.ub);
    for (const LpTestRow& r : c.rows) addRow(r.ind, r.val, r.sense, r.rhs);
    ASSERT_EQ(SVOLchgobjsen(env, lp, c.objsen), 0);
    expectUnderEverySimplex(env, lp, SVO_STAT_UNBOUNDED, true);
  }
}

// An LP without a point whose rows lie far out (min -x over x in [-7e12, 7e12] with -2 x >= 8e12
// and 2 x >= 1e12; infeasible by glpsol): no optimiser calls a point that breaks its rows optimal.
TEST_F(SorvoTest, InfeasibleLpFarOutIsInfeasible) {
  addCols({-1}, {-7e12}, {7e12});
  addRow({0}, {-2}, 'G', 8e12);
  addRow({0}, {2}, 'G', 1e12);
  addRow({0}, {2}, 'L', 6e12);
  expectUnderEverySimplex(env, lp, SVO_STAT_INFEASIBLE, false);
}

TEST_F(SorvoTest, EmptyProblemsSolve) {
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 4), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  EXPECT_EQ(objval(), 4);
  double rhs = 1;
  char sense = 'E';
  ASSERT_EQ(SVOLnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);  // 0 = 1
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_INFEASIBLE);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_INFEASIBLE);
}

TEST_F(SorvoTest, IterationLimitStopsTheSimplex) {
  const int n = 30;
  std::vector<double> obj(n, -1), lb(n, 0), ub(n, kInf);
  addCols(obj, lb, ub);
  for (int i = 0; i < n; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      ind.push_back(j);
      val.push_back(1.0 + ((i * 7 + j * 13) % 11));
    }
    addRow(ind, val, 'L', 100 + i);
  }
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, 0), 0);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_ITLIMIT, 1), 0);
  ASSERT_EQ(SVOLprimopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_ABORT_IT_LIM);
}

TEST_F(SorvoTest, TerminateFlagSetBeforehandStopsAtOnce) {
  addCols({1}, {0}, {1});
  volatile int flag = 1;
  ASSERT_EQ(SVOLsetterminate(env, &flag), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_ABORT_USER);
  double v;
  EXPECT_EQ(SVOLgetx(env, lp, &v, 0, 0), SVOERR_NO_SOLUTION);
  ASSERT_EQ(SVOLsetterminate(env, nullptr), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
}

TEST_F(SorvoTest, ConvexQuadraticObjective) {
  // min x^2 + y^2 + xy - 3x - 3y (Q = [[2,1],[1,2]]), x + y >= 1: optimum x = y = 1, value -3.
  addCols({-3, -3}, {-10, -10}, {10, 10});
  addRow({0, 1}, {1, 1}, 'G', 1);
  SVOSIZE beg[] = {0, 2};
  int cnt[] = {2, 2};
  int ind[] = {0, 1, 0, 1};
  double val[] = {2, 1, 1, 2};
  ASSERT_EQ(SVOLcopyquad(env, lp, beg, cnt, ind, val), 0);
  EXPECT_EQ(SVOLlpopt(env, lp), SVOERR_NOT_FOR_PROBTYPE);
  for (int alg : {SVO_ALG_AUTOMATIC, SVO_ALG_BARRIER}) {
    SCOPED_TRACE(alg);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_QPALG, alg), 0);
    ASSERT_EQ(SVOLqpopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    EXPECT_NEAR(objval(), -3, 1e-6);
    std::vector<double> v = x();
    EXPECT_NEAR(v[0], 1, 1e-5);
    EXPECT_NEAR(v[1], 1, 1e-5);
  }
  // Binding constraint: x + y >= 4 gives x = y = 2, value 4 + 4 + 4 - 12 = 0, dual 3.
  int row = 0;
  double rhs = 4;
  ASSERT_EQ(SVOchgrhs(env, lp, 1, &row, &rhs), 0);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_QPALG, 0), 0);
  ASSERT_EQ(SVOLqpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 0, 1e-6);
  double pi = 0;
  ASSERT_EQ(SVOLgetpi(env, lp, &pi, 0, 0), 0);
  EXPECT_NEAR(pi, 3, 1e-5);
  // Maximising the concave negation gives the same point.
  double negated[] = {-2, -1, -1, -2};
  ASSERT_EQ(SVOLcopyquad(env, lp, beg, cnt, ind, negated), 0);
  int cols[] = {0, 1};
  double c[] = {3, 3};
  ASSERT_EQ(SVOchgobj(env, lp, 2, cols, c), 0);
  char l = 'L';
  ASSERT_EQ(SVOchgsense(env, lp, 1, &row, &l), 0);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLqpopt(env, lp), 0);
  EXPECT_NEAR(objval(), 3, 1e-6);  // unconstrained maximum at x = y = 1 (row x + y <= 4)
}

// A problem that holds Q but is typed LP or MILP is solved without Q, and its objective value
// (and that of its pool) leaves Q out: offset 3 - x - 2y at the optimum x = 0, y = 3 is -3.
TEST_F(SorvoTest, ObjectiveValueLeavesOutTheQuadraticTermThatTheSolveIgnored) {
  struct Case {
    const char* label;
    int probtype;
    int (*optimize)(SVOENV, SVOPROB);
    double objective;
  };
  const Case cases[] = {
      {"LP, automatic", SVO_PROB_LP, &SVOLlpopt, -3.0},
      {"LP, primal", SVO_PROB_LP, &SVOLprimopt, -3.0},
      {"LP, dual", SVO_PROB_LP, &SVOLdualopt, -3.0},
      {"MILP", SVO_PROB_MILP, &SVOLmipopt, -3.0},
      {"QP", SVO_PROB_QP, &SVOLqpopt, 1.75},  // x = 0.5, y = 1 with x^2 + y^2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (lp) SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, c.label);
    ASSERT_EQ(status, 0);
    addCols({-1, -2}, {0, 0}, {4, 4}, c.probtype == SVO_PROB_MILP ? "II" : nullptr);
    addRow({0, 1}, {1, 1}, 'L', 3);
    ASSERT_EQ(SVOLchgobjoffset(env, lp, 3.0), 0);
    ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 0, 2.0), 0);
    ASSERT_EQ(SVOchgqpcoef(env, lp, 1, 1, 2.0), 0);
    ASSERT_EQ(SVOLchgprobtype(env, lp, c.probtype), 0);
    ASSERT_EQ(c.optimize(env, lp), 0);
    EXPECT_NEAR(objval(), c.objective, 1e-6);
    if (c.probtype == SVO_PROB_MILP) {
      double pooled = 0;
      ASSERT_EQ(SVOLgetsolnpoolobjval(env, lp, 0, &pooled), 0);
      EXPECT_NEAR(pooled, c.objective, 1e-6);
    }
  }
}

// Convex QPs with their optima worked out by hand (stationarity of the objective, or of its restriction
// to the active bound or row). Each Q is given in full, with the objective's factor 1/2: x^2 is 2 on the
// diagonal, x y is 1 at (x, y) and at (y, x). Several columns appear in no row, where the optimum lies
// between their bounds.
TEST_F(SorvoTest, ConvexQuadraticObjectivesReachTheirKnownOptima) {
  struct Case {
    const char* label;
    int sense;
    std::vector<double> obj, lb, ub;
    std::vector<double> q;  // n x n, row-major
    std::vector<LpTestRow> rows;
    double offset;
    double objective;
    std::vector<double> x;
  };
  const Case cases[] = {
      // x^2 - 6x on [0, 10], no row at all: x = 3.
      {"square without rows", SVO_MIN, {-6}, {0}, {10}, {2}, {}, 0, -9, {3}},
      // z^2 - 6z + w with w >= 1: z = 3, w = 1.
      {"square outside the rows",
       SVO_MIN,
       {-6, 1},
       {0, 0},
       {10, 10},
       {2, 0, 0, 0},
       {{{1}, {1}, 'G', 1}},
       0,
       -8,
       {3, 1}},
      // (z - 3)^2 + w = z^2 - 6z + 9 + w.
      {"shifted square", SVO_MIN, {-6, 1}, {0, 0}, {10, 10}, {2, 0, 0, 0}, {{{1}, {1}, 'G', 1}}, 9, 1, {3, 1}},
      // x^2 + xy + y^2 - 3x - 3y on [0, 10]^2, no row: x = y = 1.
      {"cross term without rows", SVO_MIN, {-3, -3}, {0, 0}, {10, 10}, {2, 1, 1, 2}, {}, 0, -3, {1, 1}},
      // The same with x <= 0.5 as a row: y minimises y^2 - 2.5y, y = 1.25.
      {"cross term with one column in a row",
       SVO_MIN,
       {-3, -3},
       {0, 0},
       {10, 10},
       {2, 1, 1, 2},
       {{{0}, {1}, 'L', 0.5}},
       0,
       -2.8125,
       {0.5, 1.25}},
      // max -x^2 + 4x - y^2 + 2y on [0, 10]^2: x = 2, y = 1.
      {"concave maximisation", SVO_MAX, {4, 2}, {0, 0}, {10, 10}, {-2, 0, 0, -2}, {}, 0, 5, {2, 1}},
      // x^2 - 6x on [5, 10]: the bound holds x at 5.
      {"square against its lower bound", SVO_MIN, {-6}, {5}, {10}, {2}, {}, 0, -5, {5}},
      // x^2 - 6x + y^2 - 2y with x free, y in [0, 10] and x + y <= 10: x = 3, y = 1.
      {"free column",
       SVO_MIN,
       {-6, -2},
       {-kInf, 0},
       {kInf, 10},
       {2, 0, 0, 2},
       {{{0, 1}, {1, 1}, 'L', 10}},
       0,
       -10,
       {3, 1}},
      // sum (a_i - t_i)^2 over t = (5, 3, 1, -2) with a >= 0 and sum a = 6, plus (r - 4)^2 and (s - 1)^2,
      // r and s in [0, 10] outside the row: a = (4, 2, 0, 0), r = 4, s = 1; constants 25 + 9 + 1 + 4 + 16 + 1.
      {"allocation with free-standing targets",
       SVO_MIN,
       {-10, -6, -2, 4, -8, -2},
       {0, 0, 0, 0, 0, 0},
       {kInf, kInf, kInf, kInf, 10, 10},
       {2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2},
       {{{0, 1, 2, 3}, {1, 1, 1, 1}, 'E', 6}},
       56,
       7,
       {4, 2, 0, 0, 4, 1}},
  };
  for (const Case& c : cases) {
    for (int alg : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_BARRIER}) {
      SCOPED_TRACE(testing::Message() << c.label << ", algorithm " << alg);
      if (lp) SVOLfreeprob(env, &lp);
      int status = 0;
      lp = SVOLcreateprob(env, &status, c.label);
      ASSERT_EQ(status, 0);
      addCols(c.obj, c.lb, c.ub);
      for (const LpTestRow& r : c.rows) addRow(r.ind, r.val, r.sense, r.rhs);
      const int n = static_cast<int>(c.obj.size());
      ASSERT_EQ(copyDenseQ(env, lp, c.q, n), 0);
      ASSERT_EQ(SVOLchgobjoffset(env, lp, c.offset), 0);
      ASSERT_EQ(SVOLchgobjsen(env, lp, c.sense), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_QPALG, alg), 0);
      ASSERT_EQ(SVOLqpopt(env, lp), 0);
      EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
      EXPECT_NEAR(objval(), c.objective, 1e-5);
      std::vector<double> v = x();
      for (int j = 0; j < n; ++j) EXPECT_NEAR(v[static_cast<size_t>(j)], c.x[static_cast<size_t>(j)], 1e-3) << j;
    }
  }
}

// A convex QP with free columns on which Clp's primal QP simplex cycles without end (and without
// looking at the time limit). As given it is unbounded: along d = (-2, 0, 0, 4, 0, -1), a direction
// that every bound and row admits, Qd = 0 and c'd = -15, so the objective falls without bound; every
// method reports it unbounded with a feasible point. With a lower bound on the first column no such
// direction is left, and every method ends optimal at a point that meets the optimality conditions,
// checked here from the point and the row duals alone: with g = c + Qx the objective's gradient and
// r = g - A'pi, r_j is 0 for a column strictly between its bounds, r_j >= 0 at its lower and r_j <= 0
// at its upper bound, and each row's dual has the sign of its sense (G: >= 0, L: <= 0) and is 0 when
// the row is slack.
TEST_F(SorvoTest, ConvexQpWithFreeColumnsIsUnboundedOrOptimal) {
  const int n = 6;
  const std::vector<double> c = {1, 10, 8, -1, -4, 9};
  const std::vector<double> ub = {9, 4, 6, kInf, 7, 4};
  const std::vector<double> q = {4, -2, 4, 2, -4, 0, -2, 2, -4, -2, 0, -4, 4, -4, 8, 4, 0, 8,
                                 2, -2, 4, 2, 0,  4, -4, 0, 0,  0,  8, 8,  0, -4, 8, 4, 8, 16};
  struct Row {
    std::vector<double> a;  // dense, n entries
    char sense;
    double rhs;
  };
  const std::vector<Row> rows = {{{1, 2, 2, 0, 0, -2}, 'G', 0}, {{0, 0, -2, 0, 0, 0}, 'L', 1}};
  const std::vector<double> ray = {-2, 0, 0, 4, 0, -1};
  const double tol = 1e-5;
  for (double firstLower : {-kInf, -10.0}) {
    const std::vector<double> lb = {firstLower, 0, 0, -1, -1, -kInf};
    const bool unbounded = firstLower == -kInf;
    if (unbounded) {
      // The certificate: d is a direction of the feasible set with Qd = 0 and c'd < 0.
      double descent = 0;
      for (int j = 0; j < n; ++j) {
        const double dj = ray[static_cast<size_t>(j)];
        descent += c[static_cast<size_t>(j)] * dj;
        if (lb[static_cast<size_t>(j)] > -kInf) {
          EXPECT_GE(dj, 0) << j;
        }
        if (ub[static_cast<size_t>(j)] < kInf) {
          EXPECT_LE(dj, 0) << j;
        }
        double qd = 0;
        for (int k = 0; k < n; ++k) qd += q[static_cast<size_t>(j * n + k)] * ray[static_cast<size_t>(k)];
        EXPECT_EQ(qd, 0) << j;
      }
      EXPECT_LT(descent, 0);
      for (const Row& r : rows) {
        double ad = 0;
        for (int j = 0; j < n; ++j) ad += r.a[static_cast<size_t>(j)] * ray[static_cast<size_t>(j)];
        EXPECT_GE(r.sense == 'G' ? ad : -ad, 0);
      }
    }
    for (int alg : {SVO_ALG_BARRIER, SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL}) {
      SCOPED_TRACE(testing::Message() << "algorithm " << alg << (unbounded ? ", unbounded" : ", bounded"));
      if (lp) SVOLfreeprob(env, &lp);
      int status = 0;
      lp = SVOLcreateprob(env, &status, "free columns");
      ASSERT_EQ(status, 0);
      addCols(c, lb, ub);
      for (const Row& r : rows) {
        std::vector<int> ind;
        std::vector<double> val;
        for (int j = 0; j < n; ++j)
          if (r.a[static_cast<size_t>(j)] != 0) {
            ind.push_back(j);
            val.push_back(r.a[static_cast<size_t>(j)]);
          }
        addRow(ind, val, r.sense, r.rhs);
      }
      ASSERT_EQ(copyDenseQ(env, lp, q, n), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_QPALG, alg), 0);
      ASSERT_EQ(SVOLqpopt(env, lp), 0);
      const std::vector<double> v = x();
      if (unbounded) {
        EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_UNBOUNDED);
        for (int j = 0; j < n; ++j) {
          EXPECT_GE(v[static_cast<size_t>(j)], lb[static_cast<size_t>(j)] - tol) << j;
          EXPECT_LE(v[static_cast<size_t>(j)], ub[static_cast<size_t>(j)] + tol) << j;
        }
        continue;
      }
      ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
      std::vector<double> pi(rows.size());
      ASSERT_EQ(SVOLgetpi(env, lp, pi.data(), 0, static_cast<int>(rows.size()) - 1), 0);
      double value = 0;
      for (int j = 0; j < n; ++j) {
        const double xj = v[static_cast<size_t>(j)];
        EXPECT_GE(xj, lb[static_cast<size_t>(j)] - tol) << j;
        EXPECT_LE(xj, ub[static_cast<size_t>(j)] + tol) << j;
        double r = c[static_cast<size_t>(j)];
        value += c[static_cast<size_t>(j)] * xj;
        for (int k = 0; k < n; ++k) {
          r += q[static_cast<size_t>(j * n + k)] * v[static_cast<size_t>(k)];
          value += 0.5 * xj * q[static_cast<size_t>(j * n + k)] * v[static_cast<size_t>(k)];
        }
        for (size_t i = 0; i < rows.size(); ++i) r -= rows[i].a[static_cast<size_t>(j)] * pi[i];
        const bool atLower = xj <= lb[static_cast<size_t>(j)] + tol;
        const bool atUpper = xj >= ub[static_cast<size_t>(j)] - tol;
        if (!atLower) {
          EXPECT_LE(r, tol) << "column " << j;
        }
        if (!atUpper) {
          EXPECT_GE(r, -tol) << "column " << j;
        }
      }
      for (size_t i = 0; i < rows.size(); ++i) {
        double activity = 0;
        for (int j = 0; j < n; ++j) activity += rows[i].a[static_cast<size_t>(j)] * v[static_cast<size_t>(j)];
        const double slack = rows[i].sense == 'G' ? activity - rows[i].rhs : rows[i].rhs - activity;
        EXPECT_GE(slack, -tol) << "row " << i;
        EXPECT_GE(rows[i].sense == 'G' ? pi[i] : -pi[i], -tol) << "row " << i;
        if (slack > tol) {
          EXPECT_NEAR(pi[i], 0, tol) << "row " << i;
        }
      }
      EXPECT_NEAR(objval(), value, 1e-6 * std::max(1.0, std::fabs(value)));
    }
  }
}

TEST_F(SorvoTest, NonConvexQuadraticObjectiveIsRefused) {
  addCols({0, 0}, {-1, -1}, {1, 1});
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 1, 1.0), 0);  // x y: indefinite
  EXPECT_EQ(SVOLqpopt(env, lp), SVOERR_Q_NOT_CONVEX);
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 1, 0.0), 0);
  ASSERT_EQ(SVOchgqpcoef(env, lp, 0, 0, -1.0), 0);  // concave for a minimisation
  EXPECT_EQ(SVOLqpopt(env, lp), SVOERR_Q_NOT_CONVEX);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLqpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
}

TEST_F(SorvoTest, InfeasibilitiesOfAPoint) {
  addCols({1, 1}, {0, 0}, {1, 1});
  addRow({0, 1}, {1, 1}, 'L', 1);
  addRow({0, 1}, {1, -1}, 'G', 0.5);
  double point[] = {2, -1};
  double col[2], row[2];
  ASSERT_EQ(SVOLgetcolinfeas(env, lp, point, col, 0, 1), 0);
  EXPECT_EQ(col[0], 1);
  EXPECT_EQ(col[1], -1);
  ASSERT_EQ(SVOLgetrowinfeas(env, lp, point, row, 0, 1), 0);
  EXPECT_EQ(row[0], 0);  // 2 - 1 = 1 <= 1
  EXPECT_EQ(row[1], 0);  // 3 >= 0.5
  double other[] = {0, 1};
  ASSERT_EQ(SVOLgetrowinfeas(env, lp, other, row, 1, 1), 0);
  EXPECT_EQ(row[0], -1.5);
  EXPECT_EQ(SVOLgetrowinfeas(env, lp, nullptr, row, 0, 1), SVOERR_NO_SOLUTION);
}

TEST_F(SorvoTest, BasicPresolveTightensBoundsAndFindsRedundantRows) {
  // x + y <= 2 with x, y in [0, 10] gives x, y <= 2; x - y <= 100 is redundant.
  addCols({1, 1}, {0, 0}, {10, 10});
  addRow({0, 1}, {1, 1}, 'L', 2);
  addRow({0, 1}, {1, -1}, 'L', 100);
  double lb[2], ub[2];
  int rstat[2];
  ASSERT_EQ(SVOLbasicpresolve(env, lp, lb, ub, rstat), 0);
  EXPECT_EQ(ub[0], 2);
  EXPECT_EQ(ub[1], 2);
  EXPECT_EQ(lb[0], 0);
  EXPECT_EQ(rstat[0], 0);
  EXPECT_EQ(rstat[1], 1);
  EXPECT_EQ(SVOLfreepresolve(env, lp), 0);
}

namespace {

// A log destination that raises the terminate flag at the run's first log line and keeps the lines.
struct StopAtFirstLine {
  volatile int flag = 0;
  std::vector<std::string> lines;
  static void receive(void* handle, const char* line) {
    auto* self = static_cast<StopAtFirstLine*>(handle);
    self->flag = 1;
    self->lines.emplace_back(line);
  }
};

// A transportation LP with many more columns than rows and few distinct costs (the automatic method
// runs the primal simplex on it, where Clp's own choice would start with its "idiot" crash) or a
// dense square LP (Clp's automatic choice).
class InterruptibleLp : public SorvoTest {
protected:
  void build(bool wide) {
    if (wide) {
      const int m = 120, n = 120;
      std::vector<double> obj, lb(m * n, 0), ub(m * n, kInf);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) obj.push_back(1 + (i * 7 + j * 13) % 17);
      addCols(obj, lb, ub);
      for (int i = 0; i < m; ++i) {
        std::vector<int> ind;
        for (int j = 0; j < n; ++j) ind.push_back(i * n + j);
        addRow(ind, std::vector<double>(n, 1.0), 'L', 10.0 * n);
      }
      for (int j = 0; j < n; ++j) {
        std::vector<int> ind;
        for (int i = 0; i < m; ++i) ind.push_back(i * n + j);
        addRow(ind, std::vector<double>(m, 1.0), 'G', 5.0 * m);
      }
    } else {
      const int n = 30;
      addCols(std::vector<double>(n, -1), std::vector<double>(n, 0), std::vector<double>(n, kInf));
      for (int i = 0; i < n; ++i) {
        std::vector<int> ind;
        std::vector<double> val;
        for (int j = 0; j < n; ++j) {
          ind.push_back(j);
          val.push_back(1.0 + ((i * 7 + j * 13) % 11));
        }
        addRow(ind, val, 'L', 100 + i);
      }
    }
    ASSERT_EQ(SVOLgetnumcols(env, lp), wide ? 14400 : 30);
  }
};

}  // namespace

// The time limit and the terminate flag reach every phase of a run, the crash or sprint phase of the
// automatic method included: the run ends with the abort status, and without either it is optimal.
TEST_F(InterruptibleLp, TimeLimitAndTerminateFlagStopEveryLpMethodFromInside) {
  // Every run starts afresh rather than from the basis of the run before.
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ADVANCE, 0), 0);
  for (bool wide : {true, false}) {
    ASSERT_EQ(SVOLfreeprob(env, &lp), 0);
    int status = 0;
    lp = SVOLcreateprob(env, &status, "interruptible");
    build(wide);
    for (int alg : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL, SVO_ALG_SIFTING, SVO_ALG_CONCURRENT}) {
      SCOPED_TRACE(::testing::Message() << (wide ? "wide" : "square") << " method " << alg);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, alg), 0);
      // A time limit that is over as soon as the run starts.
      ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, 0.0), 0);
      ASSERT_EQ(SVOLlpopt(env, lp), 0);
      EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_ABORT_TIME_LIM);
      ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, 1e75), 0);
      // The terminate flag raised by the run's first log line, once the solver is under way: no
      // phase runs to its end after it (Clp's idiot crash would, and report itself).
      StopAtFirstLine stopper;
      SVOCHANNEL results, warning, error, log;
      ASSERT_EQ(SVOLgetchannels(env, &results, &warning, &error, &log), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_LOGLEVEL, 1), 0);
      ASSERT_EQ(SVOLaddfuncdest(env, log, &stopper, &StopAtFirstLine::receive), 0);
      ASSERT_EQ(SVOLsetterminate(env, &stopper.flag), 0);
      ASSERT_EQ(SVOLlpopt(env, lp), 0);
      ASSERT_EQ(SVOLsetterminate(env, nullptr), 0);
      ASSERT_EQ(SVOLdelfuncdest(env, log, &stopper, &StopAtFirstLine::receive), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_LOGLEVEL, 0), 0);
      EXPECT_EQ(stopper.flag, 1);
      EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_ABORT_USER);
      for (const std::string& line : stopper.lines) EXPECT_EQ(line.find("Idiot"), std::string::npos) << line;
      // Neither: the same method solves the problem.
      ASSERT_EQ(SVOLlpopt(env, lp), 0);
      EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    }
  }
}

// Statuses of problems whose sides and bounds lie far out (1e10 to 1e15): optima are optimal with a
// point that keeps its rows, rays are unbounded, on the LP road and on the MIP road.
#include "sorvo_fixture.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

using Row = TableRow;

// A problem of the table: columns (cost, bounds, types), rows, sense, and the answer.
struct Model {
  const char* what;
  int sense;
  std::vector<double> obj, lb, ub;
  const char* types;  // nullptr: continuous columns
  std::vector<Row> rows;
  double optimum;  // the objective at the optimum; NAN: unbounded
};

constexpr double kRay = NAN;
constexpr double kInfeasible = INFINITY;

// A feasible LP far out with every bound finite, optimum -1.1e12 (glpsol): both roads called it
// infeasible.
Model fourRows() {
  return {"four rows",
          SVO_MIN,
          {2, 1, -3, 3},
          {-1e15, -2e10, 0, 0},
          {2e13, 2e13, 1e12, 3e12},
          nullptr,
          {{{0, 1, 2, 3}, {-2, -3, 3, -2}, 'L', 6e11},
           {{0, 1, 2}, {-2, -2, -2}, 'L', -1},
           {{0, 1, 2, 3}, {-3, 1, -2, -1}, 'G', 5},
           {{0, 1, 2, 3}, {-3, 3, -2, 1}, 'E', 5e11}},
          -1.1e12};
}

// The largest violation of p's rows and bounds at x, each relative to the side and the largest
// term of its row (one unit in the last place of values near 1e12 is 1e-4).
double relativeViolation(SVOENV env, SVOPROB p, const Model& m, const std::vector<double>& x) {
  double worst = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    worst = std::max(worst, (m.lb[j] - x[j]) / (1 + std::fabs(m.lb[j])));
    if (m.ub[j] < kInf) worst = std::max(worst, (x[j] - m.ub[j]) / (1 + std::fabs(m.ub[j])));
  }
  for (const Row& r : m.rows) {
    long double activity = 0;
    double largest = std::fabs(r.rhs);
    for (size_t k = 0; k < r.ind.size(); ++k) {
      const double term = r.val[k] * x[static_cast<size_t>(r.ind[k])];
      activity += term;
      largest = std::max(largest, std::fabs(term));
    }
    const double over = static_cast<double>(activity - r.rhs) / (1 + largest);
    worst = std::max(worst, r.sense == 'L' ? over : r.sense == 'G' ? -over : std::fabs(over));
  }
  EXPECT_EQ(SVOLgetnumcols(env, p), static_cast<int>(x.size()));
  return worst;
}

class FarOutStatusTest : public SorvoTest {
protected:
  SVOPROB make(const Model& m, bool mip) {
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, m.what);
    EXPECT_EQ(status, 0);
    const Builder b{env, q};
    b.cols(m.obj, m.lb, m.ub, m.types);
    for (const Row& r : m.rows) b.row(r.ind, r.val, r.sense, r.rhs);
    EXPECT_EQ(SVOLchgobjsen(env, q, m.sense), 0);
    EXPECT_EQ(SVOLchgprobtype(env, q, mip ? SVO_PROB_MILP : SVO_PROB_LP), 0);
    return q;
  }

  // Solves m on the MIP road (as a MIP type, whatever its columns) or the LP road and checks the
  // status, the objective and that the point keeps the rows and bounds.
  void expectAnswer(const Model& m, bool mip) {
    SVOPROB q = make(m, mip);
    EXPECT_EQ(mip ? SVOLmipopt(env, q) : SVOLlpopt(env, q), 0);
    const int stat = SVOLgetstat(env, q);
    if (std::isinf(m.optimum)) {
      EXPECT_EQ(stat, mip ? SVO_MIP_INFEASIBLE : SVO_STAT_INFEASIBLE);
      EXPECT_EQ(SVOLfreeprob(env, &q), 0);
      return;
    }
    if (std::isnan(m.optimum)) {
      EXPECT_EQ(stat, mip ? SVO_MIP_UNBOUNDED : SVO_STAT_UNBOUNDED);
    } else {
      if (mip)
        EXPECT_TRUE(stat == SVO_MIP_OPTIMAL || stat == SVO_MIP_OPTIMAL_TOL) << stat;
      else
        EXPECT_EQ(stat, SVO_STAT_OPTIMAL);
      double value = 0;
      EXPECT_EQ(SVOLgetobjval(env, q, &value), 0);
      EXPECT_NEAR(value, m.optimum, 1e-9 * std::fabs(m.optimum));
    }
    std::vector<double> x(m.obj.size());
    if (SVOLgetx(env, q, x.data(), 0, static_cast<int>(x.size()) - 1) == 0)
      EXPECT_LE(relativeViolation(env, q, m, x), 1e-9);
    else
      ADD_FAILURE() << "no point";
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
};

}  // namespace

// The dual simplex of the MIP library's search held the one point of these problems past its
// artificial bound and called them infeasible; the point that the search without the objective
// found was answered as a failure. The optima are checked by hand (the first three: x0 = 0 and
// x1 = 1e15, the one point) and against glpsol; the rays go along a column without a bound.
TEST_F(FarOutStatusTest, AnInfeasibleVerdictDisprovedByAPointEndsAtTheOptimumOrTheRay) {
  const Model models[] = {
      // max -x1, 2 x0 + x1 <= 1e15, x0 <= 1e15, x0 + x1 >= 1e15 over x0 >= 0, x1 >= -100: x1 = 1e15
      // (x1 first here).
      {"one point",
       SVO_MAX,
       {-1, 0},
       {-100, 0},
       {kInf, kInf},
       "II",
       {{{0, 1}, {1, 2}, 'L', 1e15}, {{1}, {1}, 'L', 1e15}, {{0, 1}, {1, 1}, 'G', 1e15}},
       -1e15},
      {"one point, x1 integer",
       SVO_MAX,
       {0, -1},
       {0, -100},
       {1e15, 2e15},
       "CI",
       {{{0, 1}, {2, 1}, 'L', 1e15}, {{0}, {1}, 'L', 1e15}, {{0, 1}, {1, 1}, 'G', 1e15}},
       -1e15},
      {"two rows",
       SVO_MAX,
       {-2, -3, 1},
       {0, 0, -75},
       {kInf, 4e14, 9e13},
       nullptr,
       {{{0, 1, 2}, {-3, -3, 2}, 'L', 3e13}, {{0, 2}, {-2, 1}, 'G', 8e13}},
       -5e13},
      {"a free column",
       SVO_MIN,
       {-1, -2, 1},
       {-kInf, 3e13, 0},
       {kInf, 7e14, 1e15},
       nullptr,
       {{{0, 1, 2}, {-3, -3, 3}, 'G', -1e15}},
       -3.1e15 / 3},
      fourRows(),
      {"a free integer column",
       SVO_MIN,
       {1, 2, -1},
       {-kInf, -8e10, -9e10},
       {kInf, kInf, kInf},
       "III",
       {{{2}, {3}, 'E', 3e14}},
       kRay},
      {"a column no row holds",
       SVO_MAX,
       {-2, -1, -1, 2},
       {-3e11, -1e15, -5e10, 7},
       {8e11, kInf, kInf, kInf},
       nullptr,
       {{{0, 1, 2}, {1, 2, -3}, 'G', -1e15}},
       kRay},
      {"a free continuous column",
       SVO_MAX,
       {-3, 3, 1},
       {2e10, -1e15, -kInf},
       {kInf, 6e14, kInf},
       nullptr,
       {{{0, 1, 2}, {-3, 1, -2}, 'L', 1e15}, {{0, 1, 2}, {-2, 3, -1}, 'L', 9e12}},
       kRay},
  };
  for (const int heuristics : {-1, 0, 1})
    for (const Model& m : models) {
      SCOPED_TRACE(testing::Message() << m.what << ", heuristics " << heuristics);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
      expectAnswer(m, true);
    }
}

// A MIP type without an integer column is one LP for the MIP library, whose dual simplex called
// these unbounded LPs optimal far out (as the LP road's did); both roads say unbounded.
TEST_F(FarOutStatusTest, AFarOutRayOfAMipTypeWithoutIntegersIsUnbounded) {
  const Model models[] = {
      {"superbasic column",
       SVO_MAX,
       {1, 1},
       {0, 0},
       {1e15, kInf},
       nullptr,
       {{{0, 1}, {2, 1}, 'G', 1e15}, {{0}, {1}, 'L', 1e15}},
       kRay},
      {"an equality",
       SVO_MAX,
       {3, 3, 3, 0},
       {0, -kInf, 0, -6e14},
       {8e14, kInf, 2e10, kInf},
       nullptr,
       {{{1, 2, 3}, {3, -2, -2}, 'E', -5e14}, {{0, 1, 2, 3}, {1, 3, -2, -1}, 'G', -2e14}},
       kRay},
      {"three rows",
       SVO_MAX,
       {1, 3, -1},
       {-kInf, -5e12, -kInf},
       {kInf, kInf, 1e15},
       nullptr,
       {{{0, 1, 2}, {-3, -2, -2}, 'L', -9e12}, {{0, 1, 2}, {3, -1, -2}, 'E', -1e15}, {{0, 1}, {3, -1}, 'E', 9}},
       kRay},
  };
  for (const Model& m : models)
    for (const bool mip : {true, false}) {
      SCOPED_TRACE(testing::Message() << m.what << (mip ? ", MIP road" : ", LP road"));
      expectAnswer(m, mip);
    }
}

// The MIP library's dual simplex called the first LP optimal at a point 1.1e15 short of its optimum
// (glpsol's), and the second, infeasible, optimal at a point 2.4e14 off its rows (x1 <= 4.5e10 by
// the first row, x1 >= 1.8e11 by the other two); the LP road failed on it (status 6).
TEST_F(FarOutStatusTest, AFarOutLpHasOneAnswerOnBothRoads) {
  const Model models[] = {
      {"a better optimum",
       SVO_MAX,
       {2, 3, -1},
       {-6e11, 2e14, -kInf},
       {kInf, 2.008e14, 1e15},
       nullptr,
       {{{0, 1, 2}, {-1, 1, 3}, 'E', -5e13}, {{0, 1, 2}, {2, -2, -2}, 'L', 1e15}},
       2.229e15},
      {"infeasible",
       SVO_MIN,
       {-3, 0},
       {0, 0},
       {8e13, kInf},
       nullptr,
       {{{0}, {2}, 'L', 9e10}, {{1, 0}, {-1, -3}, 'E', -5e11}, {{1, 0}, {-2, -1}, 'G', -1e11}},
       kInfeasible},
  };
  for (const Model& m : models)
    for (const bool mip : {true, false}) {
      SCOPED_TRACE(testing::Message() << m.what << (mip ? ", MIP road" : ", LP road"));
      expectAnswer(m, mip);
    }
}

// Far out, Clp's check of the scaled problem's optimum against the problem itself called these
// optima optimal with unscaled infeasibilities (its tolerances are absolute), and its dual
// simplex called the last problem infeasible with every bound finite. Every simplex and both
// presolve settings; the optima by glpsol (the first one by hand too: x1 at 3e10, x2 at -9e11 and
// the row tight).
TEST_F(FarOutStatusTest, AFarOutOptimumOfAnLpIsOptimalUnderEverySimplex) {
  const Model models[] = {
      {"one row",
       SVO_MIN,
       {3, 3, -1},
       {-kInf, 3e10, -9e11},
       {7e12, 5e11, kInf},
       nullptr,
       {{{0, 1, 2}, {-3, 1, 2}, 'L', 7e12}},
       -7.78e12},
      {"one row, a bound near 1e15",
       SVO_MAX,
       {0, 3, 2, -2},
       {1e15, -4e13, -1e15, -1e15},
       {1.04e15, kInf, 2e10, 9e10},
       nullptr,
       {{{1, 2, 3}, {-3, 3, 3}, 'G', -4e10}},
       2.3e11},
      {"three rows",
       SVO_MIN,
       {3, -2, -2, -2},
       {-6e12, -3e14, 6e11, 8e11},
       {kInf, kInf, kInf, 1e15},
       nullptr,
       {{{2}, {1}, 'G', 9e13}, {{0, 2, 3}, {-3, 1, -2}, 'E', 3e14}, {{0, 1, 2, 3}, {-2, 2, 1, -2}, 'L', -3e13}},
       -6.81e15},
      {"a side of 1",
       SVO_MAX,
       {-1, 3},
       {7e14, -kInf},
       {kInf, 5e10},
       nullptr,
       {{{0, 1}, {-3, -1}, 'L', 1}, {{0, 1}, {3, 2}, 'G', 5e10}, {{1}, {-1}, 'G', 1e15}},
       -3.7e15},
      fourRows(),
  };
  for (const int optimiser : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL})
    for (const int presolve : {1, 0}) {
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, optimiser), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, presolve), 0);
      for (const Model& m : models) {
        SCOPED_TRACE(testing::Message() << m.what << ", optimiser " << optimiser << ", presolve " << presolve);
        expectAnswer(m, false);
      }
    }
}

// The MIP library kept the point of its last solve at a candidate's integers, which ended far short
// of the candidate's objective, with that objective: the point answered was 3e15 worse than the
// optimum its objective value told. The optimum by glpsol and by hand (x1 at its bound, x2 at the
// largest integer that 3 x0 + 3 x2 <= 7e12 leaves).
TEST_F(FarOutStatusTest, APointKeepsTheObjectiveItsSearchGaveIt) {
  const Model models[] = {
      {"x1 at its upper bound",
       SVO_MAX,
       {0, 3, 3},
       {0, 7e14, -9e14},
       {2e13, 1.7e15, kInf},
       "CCI",
       {{{0, 1, 2}, {2, 2, -3}, 'G', 1e15}, {{0, 2}, {3, 3}, 'L', 7e12}},
       5.1e15 + 3 * 2333333333333.0},
      {"minimised",
       SVO_MIN,
       {0, -3, -3},
       {0, 7e14, -9e14},
       {2e13, 1.7e15, kInf},
       "CCI",
       {{{0, 1, 2}, {2, 2, -3}, 'G', 1e15}, {{0, 2}, {3, 3}, 'L', 7e12}},
       -5.1e15 - 3 * 2333333333333.0},
  };
  for (const int heuristics : {-1, 0, 1})
    for (const int cuts : {-1, 0, 1})
      for (const Model& m : models) {
        SCOPED_TRACE(testing::Message() << m.what << ", heuristics " << heuristics << ", cuts " << cuts);
        ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
        ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_CUTS, cuts), 0);
        expectAnswer(m, true);
      }
}

// Searches over numbers far past where the doubles hold the feasibility tolerance. The small branch
// and bound in which the MIP library's feasibility pump combines its points ended the process on an
// assertion of its LP solver on the first three; its rounding heuristic ran without end on the last
// two, past any time limit; and with its probing, the last ended 3e12 short of the optimum (x2, in
// no row, at 0). The optima by glpsol (`glpsol --lp file.lp`) and by hand: first, x0 + x2 at
// 1.4997e14 with x0 at its upper bound; fourth, x0 and x1 at 1e15, x2 at -3e10 and x3 the least
// integer the row leaves; last, x1 + x3 a multiple of 3 with x1 >= 1e12 least and x2 at its upper
// bound (glpsol's objective, -1e12, has 10 digits).
TEST_F(FarOutStatusTest, SearchesFarOutEndAtTheOptimum) {
  const Model models[] = {
      {"an equality near 1e14",
       SVO_MIN,
       {1, -2, 2},
       {8e13, -8e14, 28},
       {8.3e13, 1e15, 2e14},
       "IIC",
       {{{0, 1, 2}, {-2, 1, -2}, 'E', 4e10}, {{0, 1, 2}, {-2, 3, -2}, 'L', 6e14}},
       -3.8302e14},
      {"an equality near 1e15",
       SVO_MAX,
       {-3, -3, 1},
       {0, 0, 3e11},
       {kInf, 1e15, 5e12},
       "IIC",
       {{{0, 1, 2}, {2, -1, 2}, 'G', 1e15}, {{0, 1}, {2, -1}, 'G', 6e10}, {{0, 1, 2}, {1, -2, 3}, 'E', -9e14}},
       -5700900000000003.0 + 900000000001.0 / 3},
      {"four rows",
       SVO_MIN,
       {-3, -2, -1, -2},
       {-kInf, 0, -3e12, -8e14},
       {1e15, 4e13, kInf, kInf},
       "IIIC",
       {{{1, 2, 3}, {-2, -3, 3}, 'L', 4},
        {{0, 1, 2, 3}, {3, 1, 2, -2}, 'L', -1},
        {{0, 1, 2, 3}, {1, -2, 1, 3}, 'L', 8e13},
        {{0, 1, 2, 3}, {2, 2, 3, -2}, 'L', -1e15}},
       1.15238095238095e15},
      {"one row",
       SVO_MIN,
       {-2, -3, 2, 1},
       {0, -kInf, -3e10, 0},
       {1e15, 1e15, 6e13, kInf},
       "IICI",
       {{{0, 1, 2, 3}, {-3, -3, -1, 3}, 'G', -1e15}},
       -3333403333333333.0},
      {"a column in no row",
       SVO_MAX,
       {-3, -2, 3, -3},
       {79, 1e12, -4e13, 0},
       {kInf, kInf, 1e12, 2e12},
       "IIII",
       {{{0, 1, 3}, {-3, 2, 2}, 'E', -3}, {{0, 1}, {3, -2}, 'L', 9e10}},
       -1000000000011.0},
  };
  ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, 20), 0);
  for (const int heuristics : {-1, 0, 1})
    for (const Model& m : models) {
      SCOPED_TRACE(testing::Message() << m.what << ", heuristics " << heuristics);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
      expectAnswer(m, true);
    }
}

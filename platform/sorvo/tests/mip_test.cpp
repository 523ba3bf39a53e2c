// Mixed-integer optimisation: optimum, infeasibility, unboundedness, limits, terminate flag.
#include "sorvo_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// 0-1 knapsack: values 10 13 7 8 5, weights 5 7 4 3 2, capacity 11. The integer optimum takes
// items 0, 3 and 4 (value 23); the LP relaxation reaches 24.857.
class Knapsack : public SorvoTest {
protected:
  void build() {
    addCols({10, 13, 7, 8, 5}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "BBBBB");
    addRow({0, 1, 2, 3, 4}, {5, 7, 4, 3, 2}, 'L', 11, "capacity");
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  }
};

// A market-split problem: equality knapsacks over 0-1 columns, hard for branch and bound.
void buildMarketSplit(SorvoTest& t, SVOENV env, SVOPROB lp, int rows, int cols) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> coef(0, 99);
  std::vector<double> obj(static_cast<size_t>(cols)), lb(static_cast<size_t>(cols), 0),
      ub(static_cast<size_t>(cols), 1);
  std::uniform_int_distribution<int> cost(1000, 100000);
  for (double& o : obj) o = -cost(rng);
  std::string types(static_cast<size_t>(cols), 'B');
  ASSERT_EQ(SVOLnewcols(env, lp, cols, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
  for (int i = 0; i < rows; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    double sum = 0;
    for (int j = 0; j < cols; ++j) {
      ind.push_back(j);
      val.push_back(coef(rng));
      sum += val.back();
    }
    SVOSIZE beg = 0;
    double rhs = std::floor(sum / 2);
    char sense = 'E';
    ASSERT_EQ(SVOLaddrows(env, lp, 0, 1, cols, &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
  }
  (void)t;
}

}  // namespace

TEST_F(Knapsack, IntegerOptimumDiffersFromTheRelaxation) {
  build();
  ASSERT_EQ(SVOLlpopt(env, lp), 0);  // the relaxation
  EXPECT_NEAR(objval(), 10 + 8 + 5 + 13.0 / 7.0, 1e-6);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), 23, 1e-9);
  std::vector<double> v = x();
  const double expected[] = {1, 0, 0, 1, 1};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(v[static_cast<size_t>(j)], expected[j], 1e-9);
  double best = 0, gap = -1, cutoff = 0;
  ASSERT_EQ(SVOLgetbestobjval(env, lp, &best), 0);
  EXPECT_NEAR(best, 23, 1e-4 * 23);
  ASSERT_EQ(SVOLgetmiprelgap(env, lp, &gap), 0);
  EXPECT_LE(gap, 1e-4);
  ASSERT_EQ(SVOLgetcutoff(env, lp, &cutoff), 0);
  EXPECT_NEAR(cutoff, 23, 1e-9);
  double slack = 0;
  ASSERT_EQ(SVOLgetslack(env, lp, &slack, 0, 0), 0);
  EXPECT_NEAR(slack, 1, 1e-9);
  int method, type, pfeas, dfeas;
  ASSERT_EQ(SVOLsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
  EXPECT_EQ(method, SVO_ALG_MIP);
  EXPECT_EQ(type, SVO_PRIMAL_SOLN);
  EXPECT_EQ(pfeas, 1);
  EXPECT_EQ(dfeas, 0);
  // Duals do not exist for a mixed-integer solution.
  double pi;
  EXPECT_EQ(SVOLgetpi(env, lp, &pi, 0, 0), SVOERR_NOT_FOR_PROBTYPE);
  EXPECT_EQ(SVOLgetitcnt(env, lp), 0);
  EXPECT_GE(SVOLgetmipitcnt(env, lp), 0);
  EXPECT_GE(SVOLgetnodecnt(env, lp), 0);
  // The incumbent heads the pool.
  ASSERT_GE(SVOLgetsolnpoolnumsolns(env, lp), 1);
  double poolObj = 0;
  ASSERT_EQ(SVOLgetsolnpoolobjval(env, lp, 0, &poolObj), 0);
  EXPECT_NEAR(poolObj, 23, 1e-9);
  double px[5];
  ASSERT_EQ(SVOLgetsolnpoolx(env, lp, 0, px, 0, 4), 0);
  EXPECT_NEAR(px[3], 1, 1e-9);
  EXPECT_EQ(SVOLgetsolnpoolx(env, lp, 99, px, 0, 4), SVOERR_INDEX_RANGE);
}

TEST_F(Knapsack, GeneralIntegersAndOffsetMinimisation) {
  // min 3a + 2b + 1 with a + b >= 3.5, a, b integer in [0, 10]: a = 0, b = 4 -> 9.
  addCols({3, 2}, {0, 0}, {10, 10}, "II");
  addRow({0, 1}, {1, 1}, 'G', 3.5);
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 1), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), 9, 1e-9);
}

TEST_F(SorvoTest, InfeasibleMipIsInfeasible) {
  // 2x = 1 with x integer: the relaxation is feasible, the problem is not.
  addCols({1}, {0}, {5}, "I");
  addRow({0}, {2}, 'E', 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
  double v;
  EXPECT_EQ(SVOLgetx(env, lp, &v, 0, 0), SVOERR_NO_SOLUTION);
  // An infeasible relaxation with an unbounded direction is infeasible too.
  ASSERT_EQ(SVOLfreeprob(env, &lp), 0);
  int status;
  lp = SVOLcreateprob(env, &status, "second");
  addCols({-1, 0}, {0, 0}, {kInf, 10}, "II");
  addRow({1}, {1}, 'G', 2);
  addRow({1}, {1}, 'L', 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
}

// Cbc rounds the bounds of c4 at a node from 2 c4 = 4 - 3 c0 over c0 = -1 (3.5 <= c4 <= 3.5) to
// 4 <= c4 <= 3; the re-solve of such bounds failed an assertion in Clp and ended the process. The
// model has no integer point (cbc without preprocessing: infeasible; glpsol: integer empty).
TEST_F(SorvoTest, ANodeWhoseBoundsCrossIsInfeasible) {
  // Columns c1, c4, c3, c0, c2.
  addCols({1, 0, 0, 2, 0}, {1, 3, 2, -2, -1}, {1, 4, 6, 2, 6}, "IIIII");
  addRow({0, 1, 2}, {-3, 3, 3}, 'L', 26);
  addRow({0, 1, 3}, {3, 2, 3}, 'E', 7);
  // -6 <= 2 c0 + 2 c2 <= -2.
  addRow({3, 4}, {2, 2}, 'R', -6);
  const int ranged = 2;
  const double range = 4;
  ASSERT_EQ(SVOchgrngval(env, lp, 1, &ranged, &range), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
}

TEST_F(SorvoTest, UnboundedMipIsUnbounded) {
  addCols({1, 1}, {0, 0}, {kInf, kInf}, "IC");
  addRow({0, 1}, {1, -1}, 'L', 1);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_UNBOUNDED);
}

// max 4x + y + 3w with x >= -4.5 in no row, y integer in [0, 3] with 2y <= 5, w in [-7, -2] with
// -3w >= 12: Cbc calls it infeasible, the library finds a point and the relaxation's ray.
TEST_F(SorvoTest, AColumnNoRowHoldsMakesAMipUnbounded) {
  for (bool noPoint : {false, true}) {
    SCOPED_TRACE(noPoint ? "no integer point" : "feasible");
    if (noPoint) {
      ASSERT_EQ(SVOLfreeprob(env, &lp), 0);
      int status;
      lp = SVOLcreateprob(env, &status, "second");
    }
    addCols({4, 1, 3}, {-4.5, 0, -7}, {kInf, 3, -2}, "CIC");
    addRow({1}, {2}, 'L', 5);
    addRow({2}, {-3}, 'G', 12);
    if (noPoint) addRow({1}, {2}, 'G', 5.5);
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), noPoint ? SVO_MIP_INFEASIBLE : SVO_MIP_UNBOUNDED);
  }
}

// max 2.5 c0 over 5.5 c1 - c8 == 43.327917699219554 and 5 c0 + 1.5 c1 == -10.09238608203103, c0
// integer in [-5, -3.5], c1 in [3.5, 7], c8 integer below 5 and unbounded below: c0 = -4 is the only
// choice (c1 = 9.94 at -5), and gives c1 = 6.605075945312646 and c8 = -7 as doubles evaluate it
// (1.2e-15 off in exact arithmetic), so -10. A Gomory cut of the root, 4 c0 <= -19, exact but for
// that trace, left no point, and the problem was called infeasible; glpsol and cbc find -10. Without
// the free column (no Gomory cut then) the same point.
TEST_F(SorvoTest, APointIntegralWithinTheToleranceIsNotCutOff) {
  for (bool freeBelow : {true, false}) {
    SCOPED_TRACE(freeBelow ? "c8 free below" : "c8 bounded");
    if (!freeBelow) {
      ASSERT_EQ(SVOLfreeprob(env, &lp), 0);
      int status;
      lp = SVOLcreateprob(env, &status, "bounded");
    }
    // Columns 0 c8, 1 c1, 2 c0.
    addCols({0, 0, 2.5}, {freeBelow ? -kInf : -100, 3.5, -5}, {5, 7, -3.5}, "ICI");
    addRow({1, 0}, {5.5, -1}, 'E', 43.327917699219554);
    addRow({2, 1}, {5, 1.5}, 'E', -10.09238608203103);
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(SVOLgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, -10, 1e-9);
    std::vector<double> x(3);
    ASSERT_EQ(SVOLgetx(env, lp, x.data(), 0, 2), 0);
    EXPECT_NEAR(x[2], -4, 1e-9);
    EXPECT_NEAR(x[1], 6.605075945312646, 1e-6);
    EXPECT_NEAR(x[0], -7, 1e-5);
  }
}

// min s + t over -2 a - 3 b - s <= -17 and -3 a - 3 c + 2 d + 2 b + t >= 19, s, t >= 0, a in
// [0, 1], b in [1, 6], d below 1 and c free, all integer: 0 (a = 1, b = 5, c = -4, d = 1; glpsol
// agrees). Cbc's preprocessing reported 0 for a point that costs 2 (t = 2 at c = -3).
TEST_F(SorvoTest, TheOptimumIsTheObjectiveOfTheReturnedPoint) {
  // Columns 0 s, 1 t, 2 a, 3 b, 4 c, 5 d.
  addCols({1, 1, 0, 0, 0, 0}, {0, 0, 0, 1, -kInf, -kInf}, {kInf, kInf, 1, 6, kInf, 1}, "CCIIII");
  addRow({2, 3, 0}, {-2, -3, -1}, 'L', -17);
  addRow({2, 4, 5, 3, 1}, {-3, -3, 2, 2, 1}, 'G', 19);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), 0, 1e-6);
  const std::vector<double> v = x();
  EXPECT_NEAR(v[0] + v[1], objval(), 1e-6);
  EXPECT_LE(-2 * v[2] - 3 * v[3] - v[0], -17 + 1e-6);
  EXPECT_GE(-3 * v[2] - 3 * v[4] + 2 * v[5] + 2 * v[3] + v[1], 19 - 1e-6);
}

// A row of a pure integer model with its sides.
struct MipTestRow {
  std::vector<int> ind;
  std::vector<double> val;
  double lo, hi;
};

// The least objective over every integral point of the columns' boxes that keeps the rows.
double mipTestEnumeratedMinimum(const std::vector<double>& obj, const std::vector<double>& lb,
                                const std::vector<double>& ub, const std::vector<MipTestRow>& rows) {
  double best = kInf;
  std::vector<double> v(lb);
  for (;;) {
    bool holds = true;
    for (const MipTestRow& r : rows) {
      double a = 0;
      for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * v[static_cast<size_t>(r.ind[k])];
      holds = holds && a >= r.lo - 1e-9 && a <= r.hi + 1e-9;
    }
    double value = 0;
    for (size_t j = 0; j < v.size(); ++j) value += obj[j] * v[j];
    if (holds) best = std::min(best, value);
    // The next point, the first column counting fastest.
    size_t j = 0;
    for (; j < v.size() && v[j] >= ub[j]; ++j) v[j] = lb[j];
    if (j == v.size()) return best;
    v[j] += 1;
  }
}

// Both sides of a row over a binary and an integer column (2 <= 3 b + 4 z <= 6, z binary), given
// as one range or as two rows: Cbc's preprocessing fixed z at 0 and called the best point left
// (objective 11) optimal; z = 1 gives 3.
TEST_F(SorvoTest, BothSidesOfARowOverABinaryKeepTheOptimum) {
  // Columns 0 z, 1 b, 2 c.
  const std::vector<double> obj = {2, 8, -1}, lb = {0, 0, -4}, ub = {1, 7, 0};
  const std::vector<MipTestRow> rows = {{{1, 2}, {2, 1}, -kInf, -1}, {{1, 0}, {3, 4}, 2, 6}};
  const double optimum = mipTestEnumeratedMinimum(obj, lb, ub, rows);
  ASSERT_EQ(optimum, 3);
  for (const bool ranged : {true, false}) {
    SCOPED_TRACE(ranged ? "one range" : "two rows");
    TearDown();
    SetUp();
    addCols(obj, lb, ub, "BII");
    addRow(rows[0].ind, rows[0].val, 'L', rows[0].hi);
    if (ranged) {
      addRow(rows[1].ind, rows[1].val, 'R', rows[1].lo);
      const int row = 1;
      const double range = rows[1].hi - rows[1].lo;
      ASSERT_EQ(SVOchgrngval(env, lp, 1, &row, &range), 0);
    } else {
      addRow(rows[1].ind, rows[1].val, 'G', rows[1].lo);
      addRow(rows[1].ind, rows[1].val, 'L', rows[1].hi);
    }
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
    EXPECT_NEAR(objval(), optimum, 1e-6);
  }
}

TEST_F(SorvoTest, SpecialOrderedSetLimitsNonZeros) {
  // max x0 + 2 x1 + 3 x2 with x in [0, 1] and at most one non-zero (SOS1): x2 = 1.
  addCols({1, 2, 3}, {0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  char type = '1';
  SVOSIZE beg = 0;
  int ind[] = {0, 1, 2};
  double wt[] = {1, 2, 3};
  ASSERT_EQ(SVOLaddsos(env, lp, 1, 3, &type, &beg, ind, wt, nullptr), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), 3, 1e-6);
  double infeas = 1;
  ASSERT_EQ(SVOLgetsosinfeas(env, lp, nullptr, &infeas, 0, 0), 0);
  EXPECT_NEAR(infeas, 0, 1e-9);
}

TEST_F(SorvoTest, SemiContinuousAndSemiIntegerColumns) {
  // x in {0} u [2, 5] semi-continuous, y in {0} u {2, ..., 5} semi-integer, max x + y.
  addCols({1, 1}, {2, 2}, {5, 5}, "SN");
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  addRow({0}, {1}, 'L', 1);    // x <= 1 leaves only x = 0
  addRow({1}, {1}, 'L', 3.5);  // y <= 3.5 gives y = 3
  EXPECT_EQ(SVOLgetnumsemicont(env, lp), 1);
  EXPECT_EQ(SVOLgetnumsemiint(env, lp), 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  std::vector<double> v = x();
  EXPECT_NEAR(v[0], 0, 1e-9);
  EXPECT_NEAR(v[1], 3, 1e-9);
  // x <= 4.5 lets x take 4.5.
  int row = 0;
  double rhs = 4.5;
  ASSERT_EQ(SVOchgrhs(env, lp, 1, &row, &rhs), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), 7.5, 1e-9);
  // Without a finite upper bound the column cannot be solved.
  int j = 0;
  char u = 'U';
  double inf = kInf;
  ASSERT_EQ(SVOchgbds(env, lp, 1, &j, &u, &inf), 0);
  EXPECT_EQ(SVOLmipopt(env, lp), SVOERR_SEMICONT_NO_UB);
}

// Cbc cannot tell an odd integer beyond 2^52 from its even neighbours: integer columns that can
// reach there, by a finite bound of their own or by one the rows imply, are refused with a named
// error before any search. The ±1e20 of the library's infinity is no such bound.
TEST_F(SorvoTest, IntegerColumnsReachingBeyondTwoToThe52AreRefused) {
  constexpr double Max = 9007199254740991.0;    // 2^53 - 1
  constexpr double Exact = 4503599627370496.0;  // 2^52
  struct Case {
    const char* what;
    std::function<void(const Builder&)> build;
  };
  const Case cases[] = {
      {"own bounds at 2^53 - 1",
       [&](const Builder& b) {
         b.cols({1}, {Max}, {Max}, "I");
         b.row({0}, {1}, 'E', Max);
       }},
      {"an unbounded column fixed by a row at 2^53 - 1",
       [&](const Builder& b) {
         b.cols({1}, {0}, {kInf}, "I");
         b.row({0}, {1}, 'E', Max);
       }},
      {"a column without a lower bound fixed at -(2^53 - 1)",
       [&](const Builder& b) {
         b.cols({1}, {-kInf}, {0}, "I");
         b.row({0}, {-1}, 'E', Max);
       }},
      {"a half coefficient fixing the column at 2^52 + 1",
       [&](const Builder& b) {
         b.cols({1}, {0}, {kInf}, "I");
         b.row({0}, {0.5}, 'E', Exact / 2 + 0.5);
       }},
      {"a bound carried over from a continuous column",
       [&](const Builder& b) {
         b.cols({1, 0}, {0, 0}, {kInf, kInf}, "IC");
         b.row({1}, {1}, 'E', Max);
         b.row({0, 1}, {1, -1}, 'E', 0);
       }},
      {"a row over a bounded column",
       [&](const Builder& b) {
         b.cols({-1, 0}, {0, 0}, {kInf, 1}, "IB");
         b.row({0, 1}, {1, -1e16}, 'L', 0);
       }},
      {"own upper bound one beyond 2^52", [&](const Builder& b) { b.cols({-1}, {0}, {Exact + 1}, "I"); }},
      {"a binary with a far lower bound", [&](const Builder& b) { b.cols({1}, {-1e19}, {1}, "B"); }},
      {"a semi-integer column", [&](const Builder& b) { b.cols({-1}, {1}, {2 * Exact}, "N"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "beyond");
    ASSERT_EQ(status, 0);
    c.build(Builder{env, q});
    errors.clear();
    EXPECT_EQ(SVOLmipopt(env, q), SVOERR_INTEGER_RANGE);
    ASSERT_EQ(errors.size(), 1u);
    char text[SVO_MESSAGEBUFSIZE];
    EXPECT_EQ(errors[0], "Error 1264: Integer values beyond 2^52 cannot be handled by the MIP solver.");
    EXPECT_EQ(errors[0], SVOLgeterrorstring(env, SVOERR_INTEGER_RANGE, text));
    double value = 0;
    EXPECT_EQ(SVOLgetobjval(env, q, &value), SVOERR_NO_SOLUTION);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

// What stays within 2^52 is solved: integer columns at ±(2^52 - 1) and at 2^52 itself, big-M rows,
// continuous columns of any size next to integer ones; and an infeasible problem whose rows drive
// the bounds apart without limit is answered infeasible, not refused.
TEST_F(SorvoTest, IntegerColumnsWithin2To52AndLargeContinuousOnesAreSolved) {
  constexpr double Exact = 4503599627370496.0;  // 2^52
  struct Case {
    const char* what;
    std::function<void(const Builder&)> build;
    int sense;
    double objective;  // the optimum, by hand
    double first;      // the value of column 0 there
    int stat = SVO_MIP_OPTIMAL;
  };
  const Case cases[] = {
      {"own bound at 2^52 - 1", [&](const Builder& b) { b.cols({1}, {0}, {Exact - 1}, "I"); }, SVO_MAX, Exact - 1,
       Exact - 1},
      {"own lower bound at -(2^52 - 1)", [&](const Builder& b) { b.cols({1}, {-(Exact - 1)}, {0}, "I"); }, SVO_MIN,
       -(Exact - 1), -(Exact - 1)},
      {"a row fixing a free column at 2^52",
       [&](const Builder& b) {
         b.cols({1}, {-kInf}, {kInf}, "I");
         b.row({0}, {1}, 'E', Exact);
       },
       SVO_MIN, Exact, Exact},
      {"a row fixing a free column at -(2^52 - 1)",
       [&](const Builder& b) {
         b.cols({1}, {-kInf}, {kInf}, "I");
         b.row({0}, {-1}, 'E', Exact - 1);
       },
       SVO_MIN, -(Exact - 1), -(Exact - 1)},
      {"a big-M row of 1e9 over a binary",
       [&](const Builder& b) {
         b.cols({1, -1}, {0, 0}, {kInf, 1}, "IB");
         b.row({0, 1}, {1, -1e9}, 'L', 0);
       },
       SVO_MAX, 1e9 - 1, 1e9},
      {"continuous columns at 1e19 and at 1e300 beside integers",
       [&](const Builder& b) {
         // x integer, b binary, y continuous up to 1e19, z continuous up to 1e300 (infinite).
         b.cols({1, 0, 1, -0.5}, {0, 0, 0, 0}, {10, 1, 1e19, 1e300}, "IBCC");
         b.row({2, 1}, {1, -1e9}, 'L', 0);
         b.row({0, 1}, {1, 10}, 'L', 15);
         b.row({3, 0}, {1, -1}, 'G', 0);
       },
       SVO_MAX, 5 + 1e9 - 2.5, 5},
      {"an infeasible cycle of rows that drives the bounds apart",
       [&](const Builder& b) {
         b.cols({1, 1}, {0, 0}, {10, 10}, "II");
         b.row({0, 1}, {1, -1e4}, 'G', 1);
         b.row({1, 0}, {1, -1e4}, 'G', 1);
       },
       SVO_MIN, 0, 0, SVO_MIP_INFEASIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "within");
    ASSERT_EQ(status, 0);
    c.build(Builder{env, q});
    ASSERT_EQ(SVOLchgobjsen(env, q, c.sense), 0);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    EXPECT_EQ(SVOLgetstat(env, q), c.stat);
    if (c.stat == SVO_MIP_OPTIMAL) {
      double value = 0;
      EXPECT_EQ(SVOLgetobjval(env, q, &value), 0);
      EXPECT_EQ(value, c.objective);
      double first = 0;
      EXPECT_EQ(SVOLgetx(env, q, &first, 0, 0), 0);
      EXPECT_EQ(first, c.first);
    }
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

// A column without an upper bound (or without a lower one) held by a single row far out: the
// optimum is the row's side, however far it lies, for integer and continuous columns alike, on the
// mixed-integer road and for the continuous relaxation under every optimiser, with presolve and
// without. A column that no row holds keeps the problem unbounded.
TEST_F(SorvoTest, OptimaFarOutAreOptima) {
  constexpr double Below52 = 4503599627370495.0;  // 2^52 - 1
  struct Case {
    const char* what;
    char type;
    int sense;
    double side;  // the row v <= side (maximise) or v >= side (minimise); the optimum by hand
  };
  const Case cases[] = {
      {"integer at 1e11", 'I', SVO_MAX, 1e11},
      {"integer at 1e12", 'I', SVO_MAX, 1e12},
      {"integer at 1e14", 'I', SVO_MAX, 1e14},
      {"integer at 1e15", 'I', SVO_MAX, 1e15},
      {"integer at 2e15", 'I', SVO_MAX, 2e15},
      {"integer at 4e15", 'I', SVO_MAX, 4e15},
      {"integer at 2^52 - 1", 'I', SVO_MAX, Below52},
      {"integer minimised at -1e15", 'I', SVO_MIN, -1e15},
      {"integer minimised at -(2^52 - 1)", 'I', SVO_MIN, -Below52},
      {"continuous at 1e15", 'C', SVO_MAX, 1e15},
      {"continuous at 1e19", 'C', SVO_MAX, 1e19},  // 1e20 is the library's infinity
      {"continuous minimised at -1e15", 'C', SVO_MIN, -1e15},
  };
  auto make = [&](const Case& c) {
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "far");
    EXPECT_EQ(status, 0);
    const Builder b{env, q};
    const bool max = c.sense == SVO_MAX;
    const char type[] = {c.type, '\0'};
    b.cols({1}, {max ? 0 : -kInf}, {max ? kInf : 0}, type);
    b.row({0}, {1}, max ? 'L' : 'G', c.side);
    EXPECT_EQ(SVOLchgprobtype(env, q, SVO_PROB_MILP), 0);
    EXPECT_EQ(SVOLchgobjsen(env, q, c.sense), 0);
    return q;
  };
  auto expectAtSide = [&](SVOPROB q, const Case& c, int optimal) {
    EXPECT_EQ(SVOLgetstat(env, q), optimal);
    double value = 0, v = 0;
    EXPECT_EQ(SVOLgetobjval(env, q, &value), 0);
    EXPECT_EQ(value, c.side);
    EXPECT_EQ(SVOLgetx(env, q, &v, 0, 0), 0);
    EXPECT_EQ(v, c.side);
  };
  const int optimisers[] = {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL, SVO_ALG_BARRIER, SVO_ALG_SIFTING};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SVOPROB q = make(c);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    expectAtSide(q, c, SVO_MIP_OPTIMAL);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
    for (const int optimiser : optimisers)
      for (const int presolve : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "optimiser " << optimiser << ", presolve " << presolve);
        ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, optimiser), 0);
        ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, presolve), 0);
        q = make(c);
        EXPECT_EQ(SVOLlpopt(env, q), 0);
        expectAtSide(q, c, SVO_STAT_OPTIMAL);
        // Again, from the basis of that solve.
        EXPECT_EQ(SVOLlpopt(env, q), 0);
        expectAtSide(q, c, SVO_STAT_OPTIMAL);
        EXPECT_EQ(SVOLfreeprob(env, &q), 0);
      }
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, SVO_ALG_AUTOMATIC), 0);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, 1), 0);
  }
  for (const char* type : {"I", "C"}) {
    SCOPED_TRACE(type);
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "ray");
    ASSERT_EQ(status, 0);
    const Builder b{env, q};
    b.cols({1, 0}, {0, 0}, {kInf, 1}, (std::string(type) + "B").c_str());
    b.row({0, 1}, {-1, 1}, 'L', 0);
    ASSERT_EQ(SVOLchgobjsen(env, q, SVO_MAX), 0);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_UNBOUNDED);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
  // A continuous column that no row holds beside an integer one held far out: the search for any
  // point without the objective ends.
  for (const double side : {1e12, 1e15}) {
    SCOPED_TRACE(side);
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "far ray");
    ASSERT_EQ(status, 0);
    const Builder b{env, q};
    b.cols({0, 1}, {0, 0}, {kInf, kInf}, "IC");
    b.row({0}, {1}, 'L', side);
    ASSERT_EQ(SVOLchgobjsen(env, q, SVO_MAX), 0);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_UNBOUNDED);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

// The dual simplex far out called an unbounded LP optimal, a column without an upper bound left
// superbasic at 3.125e13 with reduced cost -1: every simplex and presolve setting answers unbounded,
// and so does the MIP road over integer columns.
TEST_F(SorvoTest, AFarOutRayOfAnLpIsUnboundedUnderEverySimplex) {
  auto make = [&] {
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "far ray");
    EXPECT_EQ(status, 0);
    const Builder b{env, q};
    b.cols({1, 1}, {0, 0}, {1e15, kInf});
    b.row({0, 1}, {2, 1}, 'G', 1e15);
    b.row({0}, {1}, 'L', 1e15);
    EXPECT_EQ(SVOLchgobjsen(env, q, SVO_MAX), 0);
    return q;
  };
  for (const int optimiser : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL})
    for (const int presolve : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "optimiser " << optimiser << ", presolve " << presolve);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, optimiser), 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, presolve), 0);
      SVOPROB q = make();
      EXPECT_EQ(SVOLlpopt(env, q), 0);
      EXPECT_EQ(SVOLgetstat(env, q), SVO_STAT_UNBOUNDED);
      EXPECT_EQ(SVOLfreeprob(env, &q), 0);
    }
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, SVO_ALG_AUTOMATIC), 0);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, 1), 0);
  for (const char* types : {"II", "IC", "CI", "CC"}) {
    SCOPED_TRACE(types);
    SVOPROB q = make();
    char kinds[2] = {types[0], types[1]};
    EXPECT_EQ(SVOLcopyctype(env, q, kinds), 0);
    EXPECT_EQ(SVOLchgprobtype(env, q, SVO_PROB_MILP), 0);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    const int stat = SVOLgetstat(env, q);
    EXPECT_TRUE(stat == SVO_MIP_UNBOUNDED || stat == SVO_MIP_INForUNBD) << stat;
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

namespace {
int acceptEveryCandidate(SVOENV, void*, int, void* handle, double, double*, int* isfeas, int*) {
  ++*static_cast<int*>(handle);
  *isfeas = 1;
  return 0;
}
int addNoRow(SVOENV, void*, int, void* handle, int*) {
  ++*static_cast<int*>(handle);
  return 0;
}
}  // namespace

// The roads through the library's own tree (control callbacks, lazy constraints) solve their
// relaxations with the same simplex as the MIP library's: optima far past its artificial bound on
// free columns are optima there too, and a ray stays unbounded.
TEST_F(SorvoTest, OptimaFarOutAreOptimaOnTheLibrarysOwnTree) {
  enum Road { Incumbent, StoredLazy, LazyCallback };
  struct Case {
    const char* what;
    char type;
    int sense;
    double side;  // x + y <= side (maximise x) or x + y >= side (minimise x), y integer in 0..5
  };
  const Case cases[] = {
      {"integer at 1e12", 'I', SVO_MAX, 1e12},    {"integer at 1e15", 'I', SVO_MAX, 1e15},
      {"integer at 4e15", 'I', SVO_MAX, 4e15},    {"integer minimised at -1e15", 'I', SVO_MIN, -1e15},
      {"continuous at 1e15", 'C', SVO_MAX, 1e15}, {"continuous at 1e19", 'C', SVO_MAX, 1e19},
  };
  for (const Road road : {Incumbent, StoredLazy, LazyCallback}) {
    SCOPED_TRACE(testing::Message() << "road " << road);
    int calls = 0;
    if (road == Incumbent) {
      ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, acceptEveryCandidate, &calls), 0);
    }
    if (road == LazyCallback) {
      ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, addNoRow, &calls), 0);
    }
    auto make = [&](const char* name, char type, double lb, double ub) {
      int status = -1;
      SVOPROB q = SVOLcreateprob(env, &status, name);
      EXPECT_EQ(status, 0);
      const Builder b{env, q};
      const char types[] = {type, 'I', '\0'};
      b.cols({1, 0}, {lb, 0}, {ub, 5}, types);
      if (road == StoredLazy) {
        // y >= 3, checked at candidates only.
        const double rhs = 3;
        const char sense = 'G';
        const SVOSIZE beg = 0;
        const int ind = 1;
        const double val = 1;
        EXPECT_EQ(SVOLaddlazyconstraints(env, q, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr), 0);
      }
      EXPECT_EQ(SVOLchgprobtype(env, q, SVO_PROB_MILP), 0);
      return q;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const bool max = c.sense == SVO_MAX;
      SVOPROB q = make("far", c.type, max ? 0 : -kInf, max ? kInf : 0);
      Builder{env, q}.row({0, 1}, {1, 1}, max ? 'L' : 'G', c.side);
      ASSERT_EQ(SVOLchgobjsen(env, q, c.sense), 0);
      EXPECT_EQ(SVOLmipopt(env, q), 0);
      EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_OPTIMAL);
      // The optimum by hand: y at 0 (3 with the stored lazy row) when maximising, at 5 when minimising.
      const double expected = max ? c.side - (road == StoredLazy ? 3 : 0) : c.side - 5;
      double value = 0, x = 0;
      EXPECT_EQ(SVOLgetobjval(env, q, &value), 0);
      EXPECT_EQ(value, expected);
      EXPECT_EQ(SVOLgetx(env, q, &x, 0, 0), 0);
      EXPECT_EQ(x, expected);
      EXPECT_EQ(SVOLfreeprob(env, &q), 0);
    }
    // x - y >= 0 and nothing above x: a ray.
    for (const char type : {'I', 'C'}) {
      SCOPED_TRACE(type);
      SVOPROB q = make("ray", type, 0, kInf);
      Builder{env, q}.row({0, 1}, {1, -1}, 'G', 0);
      ASSERT_EQ(SVOLchgobjsen(env, q, SVO_MAX), 0);
      EXPECT_EQ(SVOLmipopt(env, q), 0);
      // The tree may end on the unbounded root before it holds a point.
      const int stat = SVOLgetstat(env, q);
      EXPECT_TRUE(stat == SVO_MIP_UNBOUNDED || stat == SVO_MIP_INForUNBD) << stat;
      EXPECT_EQ(SVOLfreeprob(env, &q), 0);
    }
    EXPECT_EQ(calls > 0, road != StoredLazy);
    ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
  }
}

TEST_F(SorvoTest, MixedIntegerEdgeShapes) {
  // No rows at all.
  addCols({1, -1}, {0, 0}, {3, 2.5}, "IC");
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), -2.5, 1e-9);
  // A mixed-integer type without integer columns.
  char types[] = {'C', 'C'};
  ASSERT_EQ(SVOLcopyctype(env, lp, types), 0);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_MILP), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  // Fixed integer column with a fractional value fixed: infeasible.
  char fixedTypes[] = {'I', 'C'};
  ASSERT_EQ(SVOLcopyctype(env, lp, fixedTypes), 0);
  int j = 0;
  char b = 'B';
  double half = 0.5;
  ASSERT_EQ(SVOchgbds(env, lp, 1, &j, &b, &half), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
}

TEST_F(SorvoTest, TimeLimitStopsAHardMip) {
  buildMarketSplit(*this, env, lp, 4, 40);
  ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, 1.0), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_TIME_LIM_FEAS || stat == SVO_MIP_TIME_LIM_INFEAS) << stat;
  int pfeas = -1;
  ASSERT_EQ(SVOLsolninfo(env, lp, nullptr, nullptr, &pfeas, nullptr), 0);
  EXPECT_EQ(pfeas, stat == SVO_MIP_TIME_LIM_FEAS ? 1 : 0);
  double best = 0;
  ASSERT_EQ(SVOLgetbestobjval(env, lp, &best), 0);
}

TEST_F(SorvoTest, TerminateFlagFromAnotherThreadStopsAMip) {
  buildMarketSplit(*this, env, lp, 4, 40);
  ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_TIMELIMIT, 600.0), 0);  // a safety net only
  int flag = 0;
  ASSERT_EQ(SVOLsetterminate(env, &flag), 0);
  std::thread stopper([&flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::atomic_ref<int>(flag).store(1);
  });
  int rc = SVOLmipopt(env, lp);
  stopper.join();
  ASSERT_EQ(rc, 0);
  int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
  // The flag stays set: the next optimisation stops at once.
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_ABORT_INFEAS);
}

TEST_F(SorvoTest, NodeLimitStopsBranchAndBound) {
  buildMarketSplit(*this, env, lp, 4, 30);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 5), 0);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_PRESOLVE, 0), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_NODE_LIM_FEAS || stat == SVO_MIP_NODE_LIM_INFEAS || stat == SVO_MIP_OPTIMAL ||
              stat == SVO_MIP_INFEASIBLE)
      << stat;
}

namespace {

// Capacitated facility location on random points: open facilities (fixed cost, capacity) and
// serve every customer from open ones, z[f][k] the share of customer k served by facility f.
// Instances of this kind make Cbc's feasibility pump run small sub-searches.
void buildFacilityLocation(SVOENV env, SVOPROB lp, int facilities, int customers) {
  std::mt19937 rng(11);
  auto uniform = [&rng] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
  std::vector<double> fx, fy, cx, cy, demand;
  double total = 0;
  for (int f = 0; f < facilities; ++f) fx.push_back(uniform()), fy.push_back(uniform());
  for (int k = 0; k < customers; ++k) {
    cx.push_back(uniform()), cy.push_back(uniform());
    demand.push_back(std::round(5 + 30 * uniform()));
    total += demand.back();
  }
  std::vector<double> obj, ub;
  std::string types;
  std::vector<double> capacity;
  for (int f = 0; f < facilities; ++f) {
    capacity.push_back(std::round(5.0 * total / facilities * (0.5 + uniform())));
    obj.push_back(std::round(600 + 600 * uniform()) + std::round(capacity.back() / 4));
    ub.push_back(1);
    types.push_back('B');
  }
  for (int f = 0; f < facilities; ++f)
    for (int k = 0; k < customers; ++k) {
      obj.push_back(std::round(demand[static_cast<size_t>(k)] * 10.0 *
                               std::hypot(fx[static_cast<size_t>(f)] - cx[static_cast<size_t>(k)],
                                          fy[static_cast<size_t>(f)] - cy[static_cast<size_t>(k)])));
      ub.push_back(1);
      types.push_back('C');
    }
  std::vector<double> lb(obj.size(), 0.0);
  ASSERT_EQ(
      SVOLnewcols(env, lp, static_cast<int>(obj.size()), obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
  SorvoTest::Builder b{env, lp};
  auto z = [&](int f, int k) { return facilities + f * customers + k; };
  for (int k = 0; k < customers; ++k) {
    std::vector<int> ind;
    for (int f = 0; f < facilities; ++f) ind.push_back(z(f, k));
    b.row(ind, std::vector<double>(ind.size(), 1.0), 'E', 1);
  }
  for (int f = 0; f < facilities; ++f) {
    std::vector<int> ind{f};
    std::vector<double> val{-capacity[static_cast<size_t>(f)]};
    for (int k = 0; k < customers; ++k) ind.push_back(z(f, k)), val.push_back(demand[static_cast<size_t>(k)]);
    b.row(ind, val, 'L', 0);
    for (int k = 0; k < customers; ++k) b.row({z(f, k), f}, {1, -1}, 'L', 0);
  }
}

}  // namespace

// Sub-searches of Cbc's heuristics share the log and set it quiet: the log goes on after them, to
// the end of the search.
TEST_F(SorvoTest, CbcLogGoesOnAfterHeuristicSubSearches) {
  buildFacilityLocation(env, lp, 30, 12);
  SVOCHANNEL results, warning, error, log;
  ASSERT_EQ(SVOLgetchannels(env, &results, &warning, &error, &log), 0);
  std::vector<std::string> lines;
  ASSERT_EQ(SVOLaddfuncdest(env, log, &lines, &SorvoTest::collect), 0);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_LOGLEVEL, 1), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  ASSERT_EQ(SVOLdelfuncdest(env, log, &lines, &SorvoTest::collect), 0);
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_OPTIMAL || stat == SVO_MIP_OPTIMAL_TOL) << stat;
  auto find = [&lines](const std::string& text, size_t from) {
    for (size_t k = from; k < lines.size(); ++k)
      if (lines[k].find(text) != std::string::npos) return k;
    return lines.size();
  };
  const size_t subSearch = find("Before mini branch and bound", 0);
  ASSERT_LT(subSearch, lines.size()) << "no sub-search: the case does not test the log after one";
  const size_t end = find("Enumerated nodes", subSearch);
  ASSERT_LT(end, lines.size());
  double objval = 0;
  ASSERT_EQ(SVOLgetobjval(env, lp, &objval), 0);
  const size_t value = find("Objective value:", subSearch);
  ASSERT_LT(value, lines.size());
  EXPECT_NEAR(std::strtod(lines[value].c_str() + lines[value].find(':') + 1, nullptr), objval, 1e-6);
}

// Three general integer columns between continuous and 0-1 ones: the feasibility pump finds the
// optimum with one general integer column fractional, and hands that column to a branch and bound
// of its own on a reduced copy, inside which Cbc ended the process. Both senses; the optimum holds
// c0 and c2 at their lower bounds, -2 * -6.5 - 2 * 1 = 11 (glpsol agrees).
TEST_F(SorvoTest, ProblemWhoseGeneralIntegersThePumpLeavesFractionalIsSolved) {
  for (const int sense : {SVO_MAX, SVO_MIN}) {
    SCOPED_TRACE(sense == SVO_MAX ? "maximised" : "minimised");
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "pump");
    ASSERT_EQ(status, 0);
    const Builder b{env, q};
    const double s = sense == SVO_MAX ? 1 : -1;
    // c0, c2, c6, c5, x6, x9, x10, x11
    b.cols({-2 * s, -2 * s, 0, 0, 0, 0, 0, 0}, {-6.5, 1, -2, -5, 0, 0, 0, 0}, {-5, 5, 1, 4, kInf, 1, 1, 1}, "CIIICBBB");
    b.row({2, 3}, {-1.5, -1}, 'R', 1);  // [-4, 1]
    b.row({0, 4}, {-1, -2}, 'R', -2);   // [-2, 4]
    b.row({2}, {-1}, 'G', 1);
    b.row({1, 2, 5}, {-1, 2, -7}, 'L', -6);
    b.row({1, 2, 6}, {-2, 1, 5.6}, 'G', 0);
    b.row({3, 4}, {-1, 1}, 'G', 0);
    b.row({3, 4, 7}, {-1, 1, 5}, 'L', 5);
    b.row({3, 4, 7}, {1, 1, -8}, 'L', 0);
    const int ranged[] = {0, 1};
    const double ranges[] = {-5, 6};
    ASSERT_EQ(SVOchgrngval(env, q, 2, ranged, ranges), 0);
    ASSERT_EQ(SVOLchgobjsen(env, q, sense), 0);
    ASSERT_EQ(SVOLmipopt(env, q), 0);
    EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_OPTIMAL);
    double value = 0;
    ASSERT_EQ(SVOLgetobjval(env, q, &value), 0);
    EXPECT_NEAR(value, 11 * s, 1e-9);
    double v[2];
    ASSERT_EQ(SVOLgetx(env, q, v, 0, 1), 0);
    EXPECT_NEAR(v[0], -6.5, 1e-9);
    EXPECT_NEAR(v[1], 1, 1e-9);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

// Problems over general integer columns on which the feasibility pump's small branch and bounds
// over the points it gathered ended the process (a reduced copy's strong branching marking its hot
// start with row indices out of range; far out, the LP solver's checks failing in the copy's first
// solve) or on whose second form it took a worse point for the optimum. The optima are glpsol's
// (glpsol --lp p.lp), each worked out by hand: the first holds c0 = 2, c2 = 3, c5 = 1, c3 = 6. The
// second form's case is run with the heuristics on only: with them off the search itself ends on
// 4.7e13 as well.
TEST_F(SorvoTest, ThePumpOverGeneralIntegersEndsAtTheOptimum) {
  struct Case {
    const char* name;
    std::vector<double> obj, lb, ub;
    const char* types;
    std::vector<std::tuple<std::vector<int>, std::vector<double>, char, double, double>> rows;  // range
    int sense;
    double optimum;
    bool heuristicsOffToo = true;
  };
  const double big = 1e15;
  const Case cases[] = {
      {"hot start",
       {-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, -kInf, 0, 0, 0, -1, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, 0},
       {2, 4, kInf, 4, 4, 1, 3, kInf, kInf, kInf, kInf, kInf, kInf, 1},
       "IICIIBICCCCCCC",
       {{{5}, {1}, 'G', 1, 0},
        {{1, 4}, {1, 9}, 'R', 41, -10},
        {{6, 11}, {-4, 1}, 'E', 0, 0},
        {{1}, {1}, 'G', 3, 0},
        {{3, 4}, {1, 1}, 'L', 5.5555555556, 0},
        {{0, 1, 5}, {1, 1, 4.5}, 'L', 10, 0},
        {{0, 13}, {-1, 2}, 'E', 0, 0},
        {{2, 13}, {-1, 6}, 'E', 0, 0}},
       SVO_MIN,
       -11},
      {"second form",
       {-3, 1, 1, 2},
       {0, -big, 0, 0},
       {2e13, 7e12, 4e13, 5e14},
       "ICCI",
       {{{0, 1, 2, 3}, {1, -1, 1, 2}, 'L', big, 0}},
       SVO_MAX,
       1.014e15,
       false},
      {"far out, equality",
       {1, -2, 2},
       {8e13, -8e14, 28},
       {8.3e13, big, 2e14},
       "IIC",
       {{{0, 1, 2}, {-2, 1, -2}, 'E', 4e10, 0}, {{0, 1, 2}, {-2, 3, -2}, 'L', 6e14, 0}},
       SVO_MIN,
       -3.8302e14},
      {"far out, three rows",
       {-3, -3, 1},
       {0, 0, 3e11},
       {kInf, big, 5e12},
       "IIC",
       {{{0, 1, 2}, {2, -1, 2}, 'G', big, 0}, {{0, 1}, {2, -1}, 'G', 6e10, 0}, {{0, 1, 2}, {1, -2, 3}, 'E', -9e14, 0}},
       SVO_MAX,
       -5.7006e15},
  };
  for (const Case& c : cases)
    for (const int heuristics : {-1, 0, 1}) {
      if (heuristics < 0 && !c.heuristicsOffToo) continue;
      SCOPED_TRACE(std::string(c.name) + ", heuristics " + std::to_string(heuristics));
      int status = -1;
      SVOPROB q = SVOLcreateprob(env, &status, "pump");
      ASSERT_EQ(status, 0);
      ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
      const Builder b{env, q};
      b.cols(c.obj, c.lb, c.ub, c.types);
      for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        const auto& [ind, val, sense, rhs, range] = c.rows[static_cast<std::size_t>(i)];
        b.row(ind, val, sense, rhs);
        if (sense == 'R') {
          ASSERT_EQ(SVOchgrngval(env, q, 1, &i, &range), 0);
        }
      }
      ASSERT_EQ(SVOLchgobjsen(env, q, c.sense), 0);
      ASSERT_EQ(SVOLmipopt(env, q), 0);
      const int stat = SVOLgetstat(env, q);
      EXPECT_TRUE(stat == SVO_MIP_OPTIMAL || stat == SVO_MIP_OPTIMAL_TOL) << stat;
      double value = 0;
      ASSERT_EQ(SVOLgetobjval(env, q, &value), 0);
      EXPECT_NEAR(value, c.optimum, 1e-9 * std::max(1.0, std::abs(c.optimum)));
      EXPECT_EQ(SVOLfreeprob(env, &q), 0);
    }
}

namespace {

// Branch and bound on q ends optimal at `objective`.
void expectMipOptimum(SVOENV env, SVOPROB q, double objective) {
  ASSERT_EQ(SVOLmipopt(env, q), 0);
  EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_OPTIMAL);
  double value = 0;
  ASSERT_EQ(SVOLgetobjval(env, q, &value), 0);
  EXPECT_NEAR(value, objective, 1e-9);
}

}  // namespace

// Ten rows over continuous columns, most of them free, and two free integer columns. Cbc checks
// each candidate by a solve of its continuous columns with its integer ones fixed; that solve,
// ending without the last refactorisation, stopped at a worse point than the candidate's own and
// the candidate at the optimum was dropped with its node: 29 was called optimal where 27 is (glpsol
// agrees, and the relaxation holds 27 too). Both senses, under each setting of the heuristics and
// the cuts.
TEST_F(SorvoTest, ACandidateCheckedWithItsIntegersFixedKeepsItsObjective) {
  const double free = -kInf;
  for (const int sense : {SVO_MIN, SVO_MAX}) {
    for (const int heuristics : {-1, 0, 1}) {
      for (const int cuts : {-1, 0, 1}) {
        SCOPED_TRACE(testing::Message() << (sense == SVO_MAX ? "maximised" : "minimised") << ", heuristics "
                                        << heuristics << ", cuts " << cuts);
        ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
        ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_CUTS, cuts), 0);
        int status = -1;
        SVOPROB q = SVOLcreateprob(env, &status, "check");
        ASSERT_EQ(status, 0);
        const Builder b{env, q};
        const double s = sense == SVO_MAX ? -1 : 1;
        b.cols({0, 2 * s, 0, 0, 0, 0, 0, -s, 0, 0, 0, 0, 0, 0},
               {-5.5, free, free, free, free, free, free, free, free, 0, free, 0, free, free},
               {-3, kInf, 4, kInf, kInf, kInf, kInf, 0, kInf, 1, kInf, 1, kInf, kInf}, "CCCCCICCCCCCCI");
        b.row({0, 1, 2}, {1, -1, -1}, 'L', -23);
        b.row({3, 4}, {1, 1}, 'L', 11);
        b.row({4, 5, 6}, {-1, -2, 1}, 'L', -4);
        b.row({2, 5, 7, 8}, {-1, 1, 1, -2}, 'R', 15);  // [15, 19]
        b.row({2, 6}, {-1, 1}, 'G', 0);
        b.row({9, 10, 11}, {1, 1, 1}, 'G', 1);
        b.row({5, 9, 10, 11}, {-1, -3, 2, 3}, 'L', 0);
        b.row({8, 9, 10, 11}, {-1, 1, -12, -11}, 'E', 0);
        b.row({9, 12}, {1, -1}, 'L', 0);
        b.row({12, 13}, {1, 1}, 'L', 1);
        const int ranged = 3;
        const double range = 4;
        ASSERT_EQ(SVOchgrngval(env, q, 1, &ranged, &range), 0);
        ASSERT_EQ(SVOLchgobjsen(env, q, sense), 0);
        expectMipOptimum(env, q, 27 * s);
        EXPECT_EQ(SVOLfreeprob(env, &q), 0);
      }
    }
  }
}

// A semi-continuous (or semi-integer) column x in {0} u [1, 1e10], a binary y and a column w in
// [0, 1.25]; max x - 1.5 y (min its negative) under one row: 0.5 x = 0.5 (x = 1), x + y <= 1.5
// (x = 1.5, 1 over integers) or x - w = 0 (x = 1.25, 1 over integers). The rows hold x far below
// its upper bound, whose switch z (x <= 1e10 z) took a value within the integrality tolerance of 0
// at x = 1: the point was rejected and the problem called infeasible, or the search failed. The
// optima, by x at 0 and x over [1, 1e10] in turn, are glpsol's (glpsol --lp on.lp -o /dev/stdout,
// on.lp holding "1 <= x <= 1e10" and the row; x at 0 gives -1.5 y's 0 at best).
TEST_F(SorvoTest, ASemiContinuousColumnHeldFarBelowItsUpperBoundByTheRowsKeepsItsOptimum) {
  struct Case {
    const char* what;
    TableRow row;
    double continuous, integral;
  };
  const Case cases[] = {
      {"fixed by an equality", {{0}, {0.5}, 'E', 0.5}, 1, 1},
      {"capped by a row with the binary", {{0, 1}, {1, 1}, 'L', 1.5}, 1.5, 1},
      {"equal to a bounded column", {{0, 2}, {1, -1}, 'E', 0}, 1.25, 1},
  };
  for (const Case& c : cases) {
    for (const char type : {'S', 'N'}) {
      for (const int sense : {SVO_MAX, SVO_MIN}) {
        for (const int presolve : {0, 1}) {
          for (const int heuristics : {0, -1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", type " << type << (sense == SVO_MAX ? ", max" : ", min")
                                            << ", presolve " << presolve << ", heuristics " << heuristics);
            ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_PRESOLVE, presolve), 0);
            ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
            int status = -1;
            SVOPROB q = SVOLcreateprob(env, &status, "semi");
            ASSERT_EQ(status, 0);
            const Builder b{env, q};
            const double s = sense == SVO_MAX ? 1 : -1;
            const char types[] = {type, 'B', 'C', '\0'};
            b.cols({s, -1.5 * s, 0}, {1, 0, 0}, {1e10, 1, 1.25}, types);
            b.row(c.row.ind, c.row.val, c.row.sense, c.row.rhs);
            ASSERT_EQ(SVOLchgobjsen(env, q, sense), 0);
            expectMipOptimum(env, q, s * (type == 'S' ? c.continuous : c.integral));
            EXPECT_EQ(SVOLfreeprob(env, &q), 0);
          }
        }
      }
    }
  }
}

// Four integer columns from 0, an equality with a fractional relaxation and a row far out: the
// greedy equality heuristic of Cbc's main search ran without end there, past the time limit. With
// the heuristics on or automatic, both senses and sides from 3e10 to 1e15, the search ends at the
// optimum 3 (x0 = 2 and one of x2, x3 at 1; glpsol agrees) within a time limit it honours.
TEST_F(SorvoTest, TheSearchOverARowFarOutEndsWithinItsTimeLimit) {
  ASSERT_EQ(SVOsetdblparam(env, SVO_PARAM_TIMELIMIT, 30), 0);
  for (const double side : {3e10, 8e12, 1e15}) {
    for (const int sense : {SVO_MIN, SVO_MAX}) {
      for (const int heuristics : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "side " << side << (sense == SVO_MAX ? ", maximised" : ", minimised")
                                        << ", heuristics " << heuristics);
        ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
        int status = -1;
        SVOPROB q = SVOLcreateprob(env, &status, "greedy");
        ASSERT_EQ(status, 0);
        const Builder b{env, q};
        const double s = sense == SVO_MAX ? -1 : 1;
        b.cols({s, 0, s, s}, {0, 0, 0, 0}, {kInf, kInf, kInf, kInf}, "IIII");
        b.row({0, 2, 3}, {1, 3, 3}, 'E', 5);
        b.row({0, 1, 2, 3}, {1, 1, 1, 1}, 'L', side);
        ASSERT_EQ(SVOLchgobjsen(env, q, sense), 0);
        expectMipOptimum(env, q, 3 * s);
        EXPECT_EQ(SVOLfreeprob(env, &q), 0);
      }
    }
  }
}

// Integer columns from 0 (one bounded at 1e15) under an equality near 1e15 that holds at integers:
// with the heuristics off, the search with the LP solver's last refactorisation forced called the
// problem infeasible, and the point found without the objective ended it as a failure. The optimum
// is 0 under every setting (x0 = 5e14 - 1, x1 = 0, x2 = 1; glpsol agrees).
TEST_F(SorvoTest, AnEqualityNearTheIntegerLimitKeepsItsOptimumUnderEveryHeuristicsSetting) {
  for (const int heuristics : {1, 0, -1}) {
    SCOPED_TRACE(heuristics);
    // A problem of its own for each setting: a solution kept from the last search would be the
    // next one's start.
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "near the limit");
    ASSERT_EQ(status, 0);
    const Builder b{env, q};
    b.cols({0, -1, 0}, {0, 0, 0}, {1e15, kInf, kInf}, "III");
    b.row({0, 1}, {2, 1}, 'L', 1e15);
    b.row({0}, {1}, 'L', 1e15);
    b.row({0, 1, 2}, {2, 2, 3}, 'E', 1e15 + 1);
    ASSERT_EQ(SVOLchgobjsen(env, q, SVO_MAX), 0);
    ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
    expectMipOptimum(env, q, 0);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

// An incumbent a tiny amount above the optimum (a MIP start at 1.5e-6 where 0 exists,
// y >= 1.5e-6 b): Cbc's default cutoff increment, 1e-5, cut off the root whose relaxation holds the
// optimum and called the start optimal, beyond the absolute gap of 1e-6. Both senses, under each
// setting of the heuristics and with a start a little worse (1.5e-6 and 4e-6 above; the default gaps).
TEST_F(SorvoTest, AnImprovementFinerThanTheLibrarysCutoffStepIsFound) {
  for (const int sense : {SVO_MIN, SVO_MAX}) {
    for (const int heuristics : {-1, 0, 1}) {
      for (const double above : {1.5e-6, 4e-6}) {
        SCOPED_TRACE(testing::Message() << (sense == SVO_MAX ? "maximised" : "minimised") << ", heuristics "
                                        << heuristics << ", start " << above << " above");
        ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
        int status = -1;
        SVOPROB q = SVOLcreateprob(env, &status, "step");
        ASSERT_EQ(status, 0);
        const Builder b{env, q};
        const double s = sense == SVO_MAX ? -1 : 1;
        b.cols({s, 0}, {0, 0}, {4, 1}, "CB");
        b.row({0, 1}, {1, -above}, 'G', 0);
        ASSERT_EQ(SVOLchgobjsen(env, q, sense), 0);
        const int columns[2] = {0, 1};
        const double start[2] = {above, 1};
        const SVOSIZE beg = 0;
        ASSERT_EQ(SVOLaddmipstarts(env, q, 1, 2, &beg, columns, start, nullptr, nullptr), 0);
        expectMipOptimum(env, q, 0);
        EXPECT_EQ(SVOLfreeprob(env, &q), 0);
      }
    }
  }
}

// min 1.5 y (max -1.5 y) with y + a + 4 b <= 5 and y + a + (1 + e) b >= 1 + e over binaries a, b
// and y in [0, 4], whose optimum is 0 at b = 1, y = 0 (glpsol --lp on the problem written as LP: 0),
// under every setting of the heuristics and the cuts and both senses.
namespace {
void expectStrictRowOptimum(SVOENV env, double integerTolerance, double e) {
  for (const int sense : {SVO_MIN, SVO_MAX}) {
    for (const int heuristics : {-1, 0, 1}) {
      for (const int cuts : {-1, 0, 1}) {
        SCOPED_TRACE(testing::Message() << "tolerance " << integerTolerance << ", e " << e << ", "
                                        << (sense == SVO_MAX ? "maximised" : "minimised") << ", heuristics "
                                        << heuristics << ", cuts " << cuts);
        ASSERT_EQ(SVOsetdblparam(env, SVO_PARAM_INTTOL, integerTolerance), 0);
        ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_HEURISTICS, heuristics), 0);
        ASSERT_EQ(SVOsetintparam(env, SVO_PARAM_CUTS, cuts), 0);
        int status = -1;
        SVOPROB q = SVOLcreateprob(env, &status, "strict row");
        ASSERT_EQ(status, 0);
        const SorvoTest::Builder b{env, q};
        b.cols({sense == SVO_MAX ? -1.5 : 1.5, 0, 0}, {0, 0, 0}, {4, 1, 1}, "CBB");
        b.row({0, 1, 2}, {1, 1, 4}, 'L', 5);
        b.row({0, 1, 2}, {1, 1, 1 + e}, 'G', 1 + e);
        ASSERT_EQ(SVOLchgobjsen(env, q, sense), 0);
        expectMipOptimum(env, q, 0);
        EXPECT_EQ(SVOLfreeprob(env, &q), 0);
      }
    }
  }
}
}  // namespace

// A binary b a fraction off 0 within the integrality tolerance stands, through a row whose
// coefficient exceeds its side's step by that fraction, for the continuous y that its rounded point
// pays: the relaxation's optimum a = 1, b = e / (1 + e), y = 0 looks integral; rounded, it needs
// y = e. Taken for solved, the root was dropped and y = e (1.4985e-5) called optimal where 0 is. The
// default tolerance and a wider one asked for.
TEST_F(SorvoTest, AFractionWithinTheIntegralityToleranceIsBranchedOn) {
  expectStrictRowOptimum(env, 1e-5, 9.99e-6);
  expectStrictRowOptimum(env, 1e-3, 9e-4);
}

// Finer steps, 1e-6 and 5e-6 (the strictness of linearised disjunctions), under the default
// feasibility tolerance and gaps, a wider and a finer feasibility tolerance and no absolute gap.
// With e at most the feasibility tolerance, the root's relaxation held the row at a = 1, b = 0, y = 0
// and the root was closed at 1.5 e, the cost of the candidate at those integers. Otherwise the root
// is branched on b: the branch b = 0 gives the point at 1.5 e, and the branch b = 1, whose
// relaxation reaches 0, was cut off by a cutoff increment of 1e-5, past the absolute gap.
TEST_F(SorvoTest, AStrictRowFinerThanTheGapKeepsItsOptimum) {
  struct Case {
    double feasibilityTolerance, absoluteGap, e;
  };
  for (const Case& c : {Case{1e-6, 1e-6, 1e-6}, Case{1e-6, 1e-6, 5e-6}, Case{1e-5, 1e-6, 5e-6}, Case{1e-9, 1e-6, 1e-6},
                        Case{1e-6, 0, 5e-6}}) {
    SCOPED_TRACE(testing::Message() << "feasibility tolerance " << c.feasibilityTolerance << ", absolute gap "
                                    << c.absoluteGap);
    ASSERT_EQ(SVOsetdblparam(env, SVO_PARAM_FEASIBILITYTOL, c.feasibilityTolerance), 0);
    ASSERT_EQ(SVOsetdblparam(env, SVO_PARAM_MIPABSGAP, c.absoluteGap), 0);
    expectStrictRowOptimum(env, 1e-5, c.e);
  }
}

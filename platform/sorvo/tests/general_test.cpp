// General constraints: indicators, absolute values, minima, maxima and piecewise-linear functions
// solved through their linear statement; refusal over unbounded columns; deletion.
#include "general_models.h"
#include "sorvo_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

class GeneralTest : public SorvoTest {
protected:
  // Solves as a mixed-integer problem and returns the values.
  std::vector<double> solve(int sense) {
    EXPECT_EQ(SVOLchgobjsen(env, lp, sense), 0);
    EXPECT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_MILP), 0);
    EXPECT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
    return x();
  }
};

}  // namespace

TEST_F(GeneralTest, IndicatorForcesItsRowOnlyWhenActive) {
  struct Case {
    int complemented;
    double zBound;  // z fixed at this value
    char sense;
    double rhs;
    int objSense;
    double expectedX;
  };
  // x in [0, 10]; the indicator states x (sense) rhs.
  const Case cases[] = {
      {0, 1, 'L', 3, SVO_MAX, 3}, {0, 0, 'L', 3, SVO_MAX, 10}, {1, 0, 'L', 3, SVO_MAX, 3}, {1, 1, 'L', 3, SVO_MAX, 10},
      {0, 1, 'G', 4, SVO_MIN, 4}, {0, 1, 'E', 6, SVO_MIN, 6},  {0, 1, 'E', 6, SVO_MAX, 6}, {0, 0, 'E', 6, SVO_MAX, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.complemented << c.zBound << c.sense << c.rhs << c.objSense);
    TearDown();
    SetUp();
    addCols({1, 0}, {0, c.zBound}, {10, c.zBound}, "CB");
    int ind = 0;
    double one = 1;
    ASSERT_EQ(SVOEaddindconstr(env, lp, 1, c.complemented, 1, c.rhs, c.sense, &ind, &one, 3, "ic"), 0);
    EXPECT_EQ(SVOLgetnumindconstrs(env, lp), 1);
    EXPECT_NEAR(solve(c.objSense)[0], c.expectedX, 1e-6);
  }
}

TEST_F(GeneralTest, IndicatorChosenByTheOptimiser) {
  // max x + 2 z, z = 1 forces x <= 3: z = 0 and x = 10 win (10 against 5).
  addCols({1, 2}, {0, 0}, {10, 1}, "CB");
  int ind = 0;
  double one = 1;
  ASSERT_EQ(SVOEaddindconstr(env, lp, 1, 0, 1, 3, 'L', &ind, &one, 3, nullptr), 0);
  std::vector<double> v = solve(SVO_MAX);
  EXPECT_NEAR(v[0], 10, 1e-6);
  EXPECT_NEAR(v[1], 0, 1e-6);
  EXPECT_NEAR(objval(), 10, 1e-6);
}

TEST_F(GeneralTest, AbsoluteValueMinimumAndMaximum) {
  // Columns: 0 r, 1 a in [-5, 3], 2 b in [-2, 2].
  addCols({1, 0, 0}, {-kInf, -5, -2}, {kInf, 3, 2});
  ASSERT_EQ(SVOEaddabs(env, lp, 0, 1, "abs"), 0);
  addRow({1}, {1}, 'L', -2);
  EXPECT_NEAR(solve(SVO_MIN)[0], 2, 1e-6);
  EXPECT_NEAR(solve(SVO_MAX)[0], 5, 1e-6);

  TearDown();
  SetUp();
  addCols({1, 0, 0}, {-kInf, -5, -2}, {kInf, 3, 2});
  int beg[] = {0, 1};
  int cols[] = {1, 2};
  double ones[] = {1, 1};
  ASSERT_EQ(SVOEaddmaxexpr(env, lp, 0, -kInf, 2, 2, beg, cols, ones, "max"), 0);
  EXPECT_NEAR(solve(SVO_MIN)[0], -2, 1e-6);  // max(a, b) at its least: a = -5, b = -2
  EXPECT_NEAR(solve(SVO_MAX)[0], 3, 1e-6);
  ASSERT_EQ(SVOEdelgconstrs(env, lp, 8, 0, 0), 0);
  ASSERT_EQ(SVOEaddmaxexpr(env, lp, 0, 1.5, 2, 2, beg, cols, ones, "max"), 0);
  EXPECT_NEAR(solve(SVO_MIN)[0], 1.5, 1e-6);  // the constant counts

  TearDown();
  SetUp();
  addCols({1, 0, 0}, {-kInf, -5, -2}, {kInf, 3, 2});
  ASSERT_EQ(SVOEaddminexpr(env, lp, 0, kInf, 2, 2, beg, cols, ones, "min"), 0);
  EXPECT_NEAR(solve(SVO_MAX)[0], 2, 1e-6);  // min(a, b) at its most: b = 2
  EXPECT_NEAR(solve(SVO_MIN)[0], -5, 1e-6);
}

// Functions whose value columns are unbounded but whose arguments are bounded: the ranges of the
// functions bound their value columns, which a maximum over them (kept in an earlier list) needs.
TEST_F(GeneralTest, FunctionValuesBoundTheFunctionsOverThem) {
  // Columns: 0 m, 1 p, 2 q (values, unbounded), 3 a in [-5, 3], 4 x in [0, 10].
  addCols({1, 0, 0, 0, 0}, {-kInf, -kInf, -kInf, -5, 0}, {kInf, kInf, kInf, 3, 10});
  ASSERT_EQ(SVOEaddabs(env, lp, 1, 3, "abs"), 0);
  // A tent through (2, 2): slope 1 up to 2, then -1.
  double breaks[] = {2};
  double slopes[] = {1, -1};
  ASSERT_EQ(SVOEaddpwl(env, lp, 2, 1, breaks, 2, slopes, 2, 2, 4, "tent"), 0);
  int beg[] = {0, 1};
  int cols[] = {1, 2};
  double ones[] = {1, 1};
  ASSERT_EQ(SVOEaddmaxexpr(env, lp, 0, -kInf, 2, 2, beg, cols, ones, "max"), 0);
  EXPECT_NEAR(solve(SVO_MAX)[0], 5, 1e-6);  // |a| at a = -5
  // max(|a|, tent(x)) at its least: a = 0, and x at an end of the tent where it is lowest.
  EXPECT_NEAR(solve(SVO_MIN)[0], 0, 1e-6);
  addRow({4}, {1}, 'E', 2);  // x = 2: the tent's top
  EXPECT_NEAR(solve(SVO_MIN)[0], 2, 1e-6);
}

TEST_F(GeneralTest, PiecewiseLinearFunctions) {
  // Columns: 0 y, 1 x in [0, 10].
  addCols({1, 0}, {-kInf, 0}, {kInf, 10});
  // A tent: slope 1 up to 2, then -1; through (2, 2).
  double breaks[] = {2};
  double slopes[] = {1, -1};
  ASSERT_EQ(SVOEaddpwl(env, lp, 0, 1, breaks, 2, slopes, 2, 2, 1, "tent"), 0);
  std::vector<double> v = solve(SVO_MAX);
  EXPECT_NEAR(v[0], 2, 1e-6);
  EXPECT_NEAR(v[1], 2, 1e-6);
  EXPECT_NEAR(solve(SVO_MIN)[0], -6, 1e-6);  // at x = 10

  // A step: 0 before 5, 2 from 5 on (a repeated breakpoint carries the jump).
  ASSERT_EQ(SVOEdelgconstrs(env, lp, 9, 0, 0), 0);
  double stepBreaks[] = {5, 5};
  double stepSlopes[] = {0, 2, 0};
  ASSERT_EQ(SVOEaddpwl(env, lp, 0, 2, stepBreaks, 3, stepSlopes, 0, 0, 1, "step"), 0);
  ASSERT_EQ(SVOchgobj(env, lp, 2, std::vector<int>{0, 1}.data(), std::vector<double>{0, 1}.data()), 0);
  addRow({0}, {1}, 'G', 1);  // y >= 1 needs x >= 5
  v = solve(SVO_MIN);
  EXPECT_NEAR(v[1], 5, 1e-6);
  EXPECT_NEAR(v[0], 2, 1e-6);
}

TEST_F(GeneralTest, IndicatorOverAnUnboundedColumnAndDeletedColumnsFollowed) {
  // z = 1 forces x <= 3 with x free; max x - 10 z: z = 0 leaves x unbounded, so min instead:
  // min z - x with x <= 5: z = 0, x = 5 (-5) against z = 1, x = 3 (-2).
  addCols({1, -1, 0}, {0, -kInf, 0}, {1, kInf, 1}, "BCB");
  addRow({1}, {1}, 'L', 5);
  int ind = 1;
  double one = 1;
  ASSERT_EQ(SVOEaddindconstr(env, lp, 0, 0, 1, 3, 'L', &ind, &one, 3, nullptr), 0);
  EXPECT_NEAR(solve(SVO_MIN)[1], 5, 1e-6);
  ASSERT_EQ(SVOchgobj(env, lp, 1, std::vector<int>{0}.data(), std::vector<double>{-3}.data()), 0);
  std::vector<double> v = solve(SVO_MIN);  // z = 1 now pays: -3 - 3 = -6 against -5
  EXPECT_NEAR(v[0], 1, 1e-6);
  EXPECT_NEAR(v[1], 3, 1e-6);

  // Deleting column 0 drops the indicator that it switches; a bad kind or range is refused.
  ASSERT_EQ(SVOLdelcols(env, lp, 0, 0), 0);
  EXPECT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOEdelgconstrs(env, lp, 6, 1, 1), SVOERR_INDEX_RANGE);
  EXPECT_EQ(SVOEdelgconstrs(env, lp, 27, 0, 0), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(SVOEaddabs(env, lp, 0, 7, nullptr), SVOERR_COL_INDEX_RANGE);
  double badSlopes[] = {1};
  EXPECT_EQ(SVOEaddpwl(env, lp, 0, 1, &one, 1, badSlopes, 0, 0, 1, nullptr), SVOERR_BAD_ARGUMENT);
}

// Large bounds give large big-M values: with M times the integrality tolerance above the
// feasibility tolerance a binary a hair away from 0 would switch a row off.
TEST_F(GeneralTest, LargeBoundsDoNotCutOffTheOptimum) {
  for (Disjunction form : {Disjunction::Indicators, Disjunction::Absolute, Disjunction::Maximum}) {
    for (double bound : {10.0, 1e3, 1e6, 1e9, 1e12, kInf}) {
      SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form) << " bound " << bound);
      TearDown();
      SetUp();
      buildDisjunction(env, lp, form, bound);
      std::vector<double> v = solve(SVO_MIN);
      EXPECT_NEAR(objval(), 8, 1e-6);
      EXPECT_NEAR(v[0], 8, 1e-6);
    }
  }
}

// Functions of free columns, each with its optimum computed by hand.
TEST_F(GeneralTest, FunctionsOfUnboundedColumns) {
  SCOPED_TRACE("case 1");
  // min |x - 3| + |y + 2| with x + y = 10: the triangle inequality gives |x + y - 1| = 9.
  // Columns 0 x, 1 y, 2 a = x - 3, 3 b = y + 2, 4 |a|, 5 |b|.
  addCols({0, 0, 0, 0, 1, 1}, {-kInf, -kInf, -kInf, -kInf, -kInf, -kInf}, {kInf, kInf, kInf, kInf, kInf, kInf});
  addRow({0, 1}, {1, 1}, 'E', 10);
  addRow({2, 0}, {1, -1}, 'E', -3);
  addRow({3, 1}, {1, -1}, 'E', 2);
  ASSERT_EQ(SVOEaddabs(env, lp, 4, 2, nullptr), 0);
  ASSERT_EQ(SVOEaddabs(env, lp, 5, 3, nullptr), 0);
  std::vector<double> v = solve(SVO_MIN);
  EXPECT_NEAR(objval(), 9, 1e-6);
  EXPECT_NEAR(v[4], std::fabs(v[2]), 1e-6);  // the values are the functions' values
  EXPECT_NEAR(v[5], std::fabs(v[3]), 1e-6);

  SCOPED_TRACE("case 2");
  // min y with y >= x + 10, y >= -x and |x| >= 6: x <= -6 gives y = 6 (x >= 6 gives 16).
  // Columns 0 x, 1 y, 2 r = |x|.
  TearDown();
  SetUp();
  addCols({0, 1, 0}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
  addRow({1, 0}, {1, -1}, 'G', 10);
  addRow({1, 0}, {1, 1}, 'G', 0);
  ASSERT_EQ(SVOEaddabs(env, lp, 2, 0, nullptr), 0);
  addRow({2}, {1}, 'G', 6);
  v = solve(SVO_MIN);
  EXPECT_NEAR(objval(), 6, 1e-6);
  EXPECT_NEAR(v[0], -6, 1e-6);

  SCOPED_TRACE("case 3");
  // max r with r = min(x, 10 - x), x free: 5.  Columns 0 r, 1 x, 2 w = 10 - x.
  TearDown();
  SetUp();
  addCols({1, 0, 0}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
  addRow({2, 1}, {1, 1}, 'E', 10);
  int beg[] = {0, 1};
  int cols[] = {1, 2};
  double ones[] = {1, 1};
  ASSERT_EQ(SVOEaddminexpr(env, lp, 0, kInf, 2, 2, beg, cols, ones, nullptr), 0);
  EXPECT_NEAR(solve(SVO_MAX)[0], 5, 1e-6);

  SCOPED_TRACE("case 4");
  // A V through (2, 0) of a free x held at value 1: x is 1 or 3, so y >= |x - 2| is 1 (the
  // convex combination x = 2 of the two rays is not a point of the function).
  // Columns 0 y, 1 x, 2 r.
  TearDown();
  SetUp();
  addCols({1, 0, 0}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
  double vBreaks[] = {2};
  double vSlopes[] = {-1, 1};
  ASSERT_EQ(SVOEaddpwl(env, lp, 2, 1, vBreaks, 2, vSlopes, 2, 0, 1, "v"), 0);
  addRow({2}, {1}, 'E', 1);
  addRow({0, 1}, {1, -1}, 'G', -2);
  addRow({0, 1}, {1, 1}, 'G', 2);
  EXPECT_NEAR(solve(SVO_MIN)[0], 1, 1e-6);

  SCOPED_TRACE("case 5");
  // A step of a free x: 0 before 5, 2 from 5 on; r >= 1 needs x >= 5. Columns 0 x, 1 r.
  TearDown();
  SetUp();
  addCols({1, 0}, {-kInf, -kInf}, {kInf, kInf});
  double stepBreaks[] = {5, 5};
  double stepSlopes[] = {0, 2, 0};
  ASSERT_EQ(SVOEaddpwl(env, lp, 1, 2, stepBreaks, 3, stepSlopes, 0, 0, 0, "step"), 0);
  addRow({1}, {1}, 'G', 1);
  v = solve(SVO_MIN);
  EXPECT_NEAR(v[0], 5, 1e-6);
  EXPECT_NEAR(v[1], 2, 1e-6);

  SCOPED_TRACE("case 6");
  // A concave tent of a free x (slope 1 up to 2, then -1, through (2, 2)) kept above -3:
  // x in [-3, 7]. Columns 0 x, 1 r.
  TearDown();
  SetUp();
  addCols({1, 0}, {-kInf, -kInf}, {kInf, kInf});
  double tentBreaks[] = {2};
  double tentSlopes[] = {1, -1};
  ASSERT_EQ(SVOEaddpwl(env, lp, 1, 1, tentBreaks, 2, tentSlopes, 2, 2, 0, "tent"), 0);
  addRow({1}, {1}, 'G', -3);
  EXPECT_NEAR(solve(SVO_MAX)[0], 7, 1e-6);
  EXPECT_NEAR(solve(SVO_MIN)[0], -3, 1e-6);
}

// max x over 4 c + r <= -41 with r = min(a, b), c integer below 5, a integer in [-2, 3], b in
// [-8, 1]: feasible at every x (c = -12), optimum 1. Cbc's preprocessing of the statement
// answered a point whose value column sat below the minimum (r = -9 at b = -8), which broke the
// row by 1 at the function's value, and called it optimal.
TEST_F(GeneralTest, APointThatBreaksTheRowOverAMinimumIsNotTheOptimum) {
  // Columns 0 x, 1 c, 2 r, 3 a, 4 b.
  addCols({1, 0, 0, 0, 0}, {0, -kInf, -kInf, -2, -8}, {1, 5, kInf, 3, 1}, "CICIC");
  addRow({1, 2}, {4, 1}, 'L', -41);
  int beg[] = {0, 1};
  int cols[] = {3, 4};
  double ones[] = {1, 1};
  ASSERT_EQ(SVOEaddminexpr(env, lp, 2, kInf, 2, 2, beg, cols, ones, "min"), 0);
  const std::vector<double> v = solve(SVO_MAX);
  EXPECT_NEAR(objval(), 1, 1e-6);
  const double r = std::min(v[3], v[4]);
  EXPECT_NEAR(v[2], r, 1e-6);
  EXPECT_LE(4 * v[1] + r, -41 + 1e-6) << "c " << v[1] << " a " << v[3] << " b " << v[4];
}

// An infeasible problem whose rows, read for implied bounds, push the bounds of a piecewise-linear
// function's argument apart round after round (x + 4 w >= 20 against 4 x + w <= 1, x and w in
// [-2, 3]): the function is stated over the argument's own bounds and the solve ends infeasible.
TEST_F(GeneralTest, InfeasibleRowsAroundANonConvexFunction) {
  // Columns: 0 x (integer), 1 w, 2 r = f(x).
  addCols({0, 0, 1}, {-2, -2, -kInf}, {3, 3, kInf}, "ICC");
  addRow({0, 1}, {1, 4}, 'G', 20);
  addRow({0, 1}, {4, 1}, 'L', 1);
  // Slopes -1, 1, then -1000 from 0 on; through (0, 0).
  double breaks[] = {-1, 0};
  double slopes[] = {-1, 1, -1000};
  ASSERT_EQ(SVOEaddpwl(env, lp, 2, 2, breaks, 3, slopes, 0, 0, 0, "f"), 0);
  for (int sense : {SVO_MIN, SVO_MAX}) {
    SCOPED_TRACE(sense);
    ASSERT_EQ(SVOLchgobjsen(env, lp, sense), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
  }
}

// The refiner sees the general constraints: z1 <= 2 or z1 >= 8 (rows 1 and indicators 0, 1)
// against 3 <= z1 <= 7 (rows 2 and 3) is a conflict of those three groups; row 0 is not in it.
TEST_F(GeneralTest, ConflictsAndRelaxationsTakeTheGeneralConstraints) {
  buildDisjunction(env, lp, Disjunction::Indicators, 1e6);
  addRow({0}, {1}, 'G', 3);
  addRow({0}, {1}, 'L', 7);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_MILP), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
  const double prefs[] = {1, 1, 1, 1};
  const SVOSIZE beg[] = {0, 3, 4, 5};
  const int ind[] = {1, 0, 1, 2, 3, 0};
  const char kind[] = {3, 6, 6, 3, 3, 3};
  ASSERT_EQ(SVOLrefineconflictext(env, lp, 4, 6, prefs, beg, ind, kind), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_CONFLICT_MINIMAL);
  int status[4];
  ASSERT_EQ(SVOLgetconflictext(env, lp, status, 0, 3), 0);
  EXPECT_EQ(status[0], SVO_CONFLICT_MEMBER);
  EXPECT_EQ(status[1], SVO_CONFLICT_MEMBER);
  EXPECT_EQ(status[2], SVO_CONFLICT_MEMBER);
  EXPECT_EQ(status[3], SVO_CONFLICT_EXCLUDED);
  // Without the disjunction's group the rest is feasible.
  const double without[] = {-1, 1, 1, 1};
  ASSERT_EQ(SVOLrefineconflictext(env, lp, 4, 6, without, beg, ind, kind), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_CONFLICT_FEASIBLE);

  // Relaxing row 2 alone: z1 >= 3 moves to 2 (cost 1); relaxing the indicator z1 >= 8 instead
  // costs 1 too, at half the preference 2.
  const double relaxRow[] = {0, 1, 0, 0};
  ASSERT_EQ(SVOLfeasoptext(env, lp, 4, 6, relaxRow, beg, ind, kind), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL_RELAXED_SUM);
  EXPECT_NEAR(objval(), 1, 1e-6);
  EXPECT_NEAR(x()[0], 2, 1e-6);
  const SVOSIZE oneBeg[] = {0};
  const int secondIndicator[] = {1};
  const char indicatorKind[] = {6};
  const double half[] = {0.5};
  ASSERT_EQ(SVOLfeasoptext(env, lp, 1, 1, half, oneBeg, secondIndicator, indicatorKind), 0);
  EXPECT_NEAR(objval(), 2, 1e-6);  // z1 = 7 is 1 short of 8, at cost 1 / 0.5
  EXPECT_NEAR(x()[0], 7, 1e-6);
}

TEST_F(GeneralTest, MixedIntegerValuesStayWithinTheColumnsBounds) {
  // max x0 + 2 x1 + 3 x2 over integers x0 in 0..3, x1 in 1..5, x2 in -3..-1, with continuous y0, y1,
  // w0, w1 in [0, 4] and a binary b: x0 - 3 x2 + y0 + y1 >= 9, 5.5 <= x1 + y0 + y1 <= 11.5, and
  // b = 1 -> 0.5 y1 - 4 w0 - 4 w1 <= 1.5, b = 0 -> the same >= 1.500001 (a disjunction's strict
  // side). The optimum takes every integer at its best bound (10); Cbc's scaled relaxation answered
  // y0 = -2e-6 there.
  const std::vector<double> lb = {0, 1, -3, 0, 0, 0, 0, 0};
  const std::vector<double> ub = {3, 5, -1, 4, 4, 4, 4, 1};
  const int rows[] = {4, 5, 6};
  const double vals[] = {0.5, -4, -4};
  const auto holds = [&](const std::vector<double>& v) {
    const double tol = 1e-6;
    const double a = v[0] - 3 * v[2] + v[3] + v[4], c = v[1] + v[3] + v[4];
    const double g = 0.5 * v[4] - 4 * v[5] - 4 * v[6];
    return a >= 9 - tol && c >= 5.5 - tol && c <= 11.5 + tol && (v[7] > 0.5 ? g <= 1.5 + tol : g >= 1.500001 - tol);
  };
  struct Setting {
    int cuts, heuristics;
  };
  for (const Setting& c : {Setting{0, 0}, Setting{-1, 0}, Setting{0, -1}, Setting{-1, -1}}) {
    SCOPED_TRACE(testing::Message() << "cuts " << c.cuts << " heuristics " << c.heuristics);
    TearDown();
    SetUp();
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_CUTS, c.cuts), 0);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, c.heuristics), 0);
    addCols({1, 2, 3, 0, 0, 0, 0, 0}, lb, ub, "IIICCCCB");
    addRow({0, 2, 3, 4}, {1, -3, 1, 1}, 'G', 9);
    addRow({1, 3, 4}, {1, 1, 1}, 'G', 5.5);
    const int ranged = 1;
    const double range = 6;
    ASSERT_EQ(SVOLchgsense(env, lp, 1, &ranged, "R"), 0);
    ASSERT_EQ(SVOchgrngval(env, lp, 1, &ranged, &range), 0);
    ASSERT_EQ(SVOEaddindconstr(env, lp, 7, 0, 3, 1.5, 'L', rows, vals, 3, nullptr), 0);
    ASSERT_EQ(SVOEaddindconstr(env, lp, 7, 1, 3, 1.500001, 'G', rows, vals, 3, nullptr), 0);
    std::vector<std::vector<double>> points = {solve(SVO_MAX)};
    EXPECT_NEAR(objval(), 10, 1e-9);
    for (int k = 0; k < SVOLgetsolnpoolnumsolns(env, lp); ++k) {
      points.emplace_back(lb.size());
      ASSERT_EQ(SVOLgetsolnpoolx(env, lp, k, points.back().data(), 0, static_cast<int>(lb.size()) - 1), 0);
    }
    for (size_t k = 0; k < points.size(); ++k) {
      const std::vector<double>& v = points[k];
      SCOPED_TRACE(testing::Message() << "point " << k);
      EXPECT_TRUE(holds(v));
      for (size_t j = 0; j < v.size(); ++j) {
        EXPECT_GE(v[j], lb[j]) << j;
        EXPECT_LE(v[j], ub[j]) << j;
      }
    }
  }
}

// General constraints: indicators, absolute values, minima, maxima and piecewise-linear functions
// solved through their linear statement; refusal over unbounded columns; deletion.
#include "sorvo_fixture.h"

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

TEST_F(GeneralTest, UnboundedColumnsAreRefusedAndDeletedColumnsFollowed) {
  addCols({1, 0, 0}, {0, -kInf, 0}, {1, kInf, 1}, "BCB");
  int ind = 1;
  double one = 1;
  ASSERT_EQ(SVOEaddindconstr(env, lp, 0, 0, 1, 3, 'L', &ind, &one, 3, nullptr), 0);
  ASSERT_EQ(SVOLchgprobtype(env, lp, SVO_PROB_MILP), 0);
  EXPECT_EQ(SVOLmipopt(env, lp), SVOERR_GC_INFINITE_BOUND);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("1263"), std::string::npos);

  // Deleting column 0 drops the indicator that it switches; a bad kind or range is refused.
  ASSERT_EQ(SVOLdelcols(env, lp, 0, 0), 0);
  EXPECT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOEdelgconstrs(env, lp, 6, 1, 1), SVOERR_INDEX_RANGE);
  EXPECT_EQ(SVOEdelgconstrs(env, lp, 27, 0, 0), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(SVOEaddabs(env, lp, 0, 7, nullptr), SVOERR_COL_INDEX_RANGE);
  double badSlopes[] = {1};
  EXPECT_EQ(SVOEaddpwl(env, lp, 0, 1, &one, 1, badSlopes, 0, 0, 1, nullptr), SVOERR_BAD_ARGUMENT);
}

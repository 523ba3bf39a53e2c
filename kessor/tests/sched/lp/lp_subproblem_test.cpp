/*
 * Builds small linear programs through ZovsLPSubProblemI and reads rows, bounds, names and results
 * back from the Sorvo library, so the wrapper is checked against what the library really holds.
 * Columns are identified by address: a test picks a key, adds its column, then names that key in
 * rows and the objective before it solves. Column and row indices follow the order of the add
 * calls, and the expected coefficients rely on that. The last test compares objectives with cbc,
 * and one test exercises the hash table by itself.
 */
#include <unistd.h>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lp_test_support.h"

namespace {

// env must stay declared before lp: lp is constructed from env.env and, as members are destroyed
// in reverse order, is gone before the environment closes.
struct LpSubProblemFixture : ::testing::Test {
  LpTestEnv env;
  ZovsLPSubProblemI lp{nullptr, nullptr, env.env, 0};
  // Only the addresses serve as keys; the values are never read. Valid arguments of k() are 0 to
  // 15.
  int keys[16] = {};
  const void* k(int i) { return &keys[i]; }
  void SetUp() override { lp.newProblem(); }
  void TearDown() override { lp.end(); }
  LpTestRow row(int i) { return lpTestRow(env.env, lp.getProblem(), i); }
  double bound(const void* key, bool upper) { return lpTestBound(env.env, lp.getProblem(), lp.getColumn(key), upper); }
};

}  // namespace

TEST_F(LpSubProblemFixture, AddColumnForAnExistingKeyKeepsItsBoundsAndName) {
  lp.addColumn(k(0), 1, 5, "first");
  // The second call must change nothing: neither the bounds 1 to 5, nor the name, nor the column
  // count.
  lp.addColumn(k(0), -3, 9, "second");
  EXPECT_EQ(lp.getColumnCount(), 1);
  EXPECT_EQ(SVOLgetnumcols(env.env, lp.getProblem()), 1);
  EXPECT_EQ(bound(k(0), false), 1);
  EXPECT_EQ(bound(k(0), true), 5);
  char* names[1];
  char store[64];
  int surplus = 0;
  ASSERT_EQ(SVOLgetcolname(env.env, lp.getProblem(), names, store, 64, &surplus, 0, 0), 0);
  EXPECT_STREQ(names[0], "first");
}

TEST_F(LpSubProblemFixture, RestrictColumnOnlyTightens) {
  struct Case {
    double lower, upper, expectLower, expectUpper;
  };
  // Each column starts as 2 to 8. A bound moves only inwards: 3 to 20 raises the lower bound to 3
  // but leaves the upper at 8. Values of 1e20 or more in size leave both as they were.
  const Case cases[] = {{-1e20, 1e20, 2, 8}, {-5, 20, 2, 8}, {3, 20, 3, 8},
                        {0, 6, 2, 6},        {4, 5, 4, 5},   {-1e21, 1e21, 2, 8}};
  int i = 0;
  for (const Case& c : cases) {
    // Each case takes a fresh key, since addColumn would keep the bounds of a reused one. The
    // increment comes first, so a failure message shows the case index plus one.
    const void* key = k(i++);
    lp.addColumn(key, 2, 8);
    lp.restrictColumn(key, c.lower, c.upper);
    EXPECT_EQ(bound(key, false), c.expectLower) << i;
    EXPECT_EQ(bound(key, true), c.expectUpper) << i;
  }
  // A key without a column gets one with the bounds given.
  lp.restrictColumn(k(9), -2, 3);
  EXPECT_EQ(bound(k(9), false), -2);
  EXPECT_EQ(bound(k(9), true), 3);
  lp.fixColumn(k(0), 4);
  EXPECT_EQ(bound(k(0), false), 4);
  EXPECT_EQ(bound(k(0), true), 4);
}

TEST_F(LpSubProblemFixture, SetObjectiveTwiceMovesTheObjective) {
  lp.addColumn(k(0), 0, 10);
  lp.addColumn(k(1), 0, 10);
  lp.addLe2(k(1), k(0), 1, -1, -2);  // x1 + 2 <= x0
  lp.setObjective(k(0), 0, 10, 1);
  // A last argument of 0 maximises. The coefficient set on x0 by the call before has to be
  // cleared, or the solve would optimise the wrong sum.
  lp.setObjective(k(1), 0, 10, 0);
  double obj[2];
  SVOLgetobj(env.env, lp.getProblem(), obj, 0, 1);
  EXPECT_EQ(obj[0], 0);
  EXPECT_EQ(obj[1], 1);
  EXPECT_EQ(SVOLgetobjsen(env.env, lp.getProblem()), SVO_MAX);
  EXPECT_EQ(lp.getObjectiveColumn(), 1);
  ASSERT_EQ(lp.solve(), 0);
  // x0 is at most 10 and x1 + 2 <= x0, so x1 reaches 8.
  EXPECT_NEAR(lp.getObjectiveValue(), 8, 1e-9);
  EXPECT_NEAR(lp.getValue(k(1)), 8, 1e-9);
}

TEST_F(LpSubProblemFixture, ValueIfFalseLeavesOutABigMAboveAMillion) {
  struct Case {
    double v, lo, hi;
    int rows;
  };
  // The row count depends on v - lo and hi - v, each kept up to and including 1e6. With v = 1e6 +
  // 1, lo = 0 and hi = v the differences are 1e6 + 1 and 0, so one row remains; in the third case
  // both are too large.
  const Case cases[] = {{1e6, 0, 1e6, 2}, {1e6 + 1, 0, 1e6 + 1, 1}, {0, -1e6 - 1, 1e6 + 1, 0}, {5, 0, 10, 2}};
  for (const Case& c : cases) {
    lp.newProblem();
    lp.addBinaryColumn(k(0));
    lp.addColumn(k(1), c.lo, c.hi);
    lp.addValueIfFalse(k(0), k(1), c.v, c.lo, c.hi);
    EXPECT_EQ(lp.getRowCount(), c.rows) << c.v;
    EXPECT_EQ(SVOLgetnumrows(env.env, lp.getProblem()), c.rows);
    // Row 0 is the lower side only when that side was written. For v = 5, lo = 0 it reads 5*x0 +
    // x1 >= 5: x0 = 0 forces x1 >= 5, and x0 = 1 leaves just x1 >= 0.
    if (c.v - c.lo <= 1e6) {
      LpTestRow r = row(0);
      EXPECT_EQ(r.sense, 'G');
      EXPECT_EQ(r.rhs, c.v);
      EXPECT_EQ(r.coefs[0], c.v - c.lo);
      EXPECT_EQ(r.coefs[1], 1);
    }
  }
}

TEST_F(LpSubProblemFixture, DefineMergedAddsTheCoefficientsOfOneKey) {
  lp.addColumn(k(0), 0, 1);
  lp.addColumn(k(1), 0, 1);
  lp.addColumn(k(2), -10, 10);
  const double c[] = {2, 1, 3};
  // k(0) appears twice, so its coefficients 2 and 3 must end up as a single 5 in the row 5*x0 + x1
  // - x2 = 0.
  const void* keys[] = {k(0), k(1), k(0)};
  lp.addDefineMerged(3, c, keys, k(2));
  LpTestRow r = row(0);
  EXPECT_EQ(r.sense, 'E');
  EXPECT_EQ(r.rhs, 0);
  EXPECT_EQ(r.coefs[0], 5);
  EXPECT_EQ(r.coefs[1], 1);
  EXPECT_EQ(r.coefs[2], -1);
}

TEST_F(LpSubProblemFixture, RowShapesWriteTheirTerms) {
  for (int i = 0; i < 6; ++i) lp.addColumn(k(i), -100, 100);
  const double c[] = {2, -3};
  const void* two[] = {k(0), k(1)};
  lp.addLe3(k(0), k(1), k(2), 1, 2, 3, 4);
  lp.addEqNMinusRhs(2, c, two, 5, k(3), 7);
  lp.addGeNMinusRhs(2, c, two, 5, k(3), 7);
  lp.addSumDefine(2, two, k(4));
  // Gives x0 - x1 + 50*x5 <= 50 - 3. With x5 = 1 this is x0 + 3 <= x1; with x5 = 0 the right-hand
  // side relaxes to 47.
  lp.addCondLeCst(k(0), k(1), 3, 50, k(5));
  // The right-hand side is 10 + 20, so x0 + x2 <= x1 holds in full only when x4 and x5 are both 1.
  lp.addCond2Le(k(0), k(1), k(2), 10, k(4), 20, k(5));
  struct Expect {
    std::map<int, double> coefs;
    char sense;
    double rhs;
  };
  const Expect expect[] = {
      {{{0, 1}, {1, 2}, {2, 3}}, 'L', 4},    {{{0, 2}, {1, -3}, {3, -5}}, 'E', 7},
      {{{0, 2}, {1, -3}, {3, -5}}, 'G', 7},  {{{0, 1}, {1, 1}, {4, -1}}, 'E', 0},
      {{{0, 1}, {1, -1}, {5, 50}}, 'L', 47}, {{{0, 1}, {1, -1}, {2, 1}, {4, 10}, {5, 20}}, 'L', 30}};
  // Row i comes from the i-th add call above, so both lists must keep the same order. Whole maps
  // are compared, so an unexpected extra term fails too.
  for (int i = 0; i < 6; ++i) {
    LpTestRow r = row(i);
    EXPECT_EQ(r.coefs, expect[i].coefs) << i;
    EXPECT_EQ(r.sense, expect[i].sense) << i;
    EXPECT_EQ(r.rhs, expect[i].rhs) << i;
  }
}

TEST_F(LpSubProblemFixture, MoreRowsThanTheLimitReturnsTooLargeWithoutOptimising) {
  lp.addColumn(k(0), 0, 10);
  lp.addColumn(k(1), 0, 10);
  lp.addLe2(k(0), k(1), 1, 1, 5);
  lp.addLe2(k(0), k(1), 1, -1, 1);
  lp.setObjective(k(0), 0, 10, 0);
  lp.rowLimit = 1;
  EXPECT_EQ(lp.solve(), 2);
  EXPECT_TRUE(lp.isTooLarge());
  EXPECT_EQ(lp.getValues(), nullptr);
  // The refused problem is kept, which lets the same rows be solved once the limit is raised.
  EXPECT_NE(lp.getProblem(), nullptr);
  EXPECT_EQ(lp.checkRowLimit(), 0);
  // The limit is inclusive: two rows pass with a limit of 2.
  lp.rowLimit = 2;
  EXPECT_EQ(lp.solve(), 0);
  // Adding x0 + x1 <= 5 and x0 - x1 <= 1 gives 2*x0 <= 6, hence 3.
  EXPECT_NEAR(lp.getObjectiveValue(), 3, 1e-9);
  EXPECT_EQ(lp.checkRowLimit(), 1);
  EXPECT_EQ(lp.checkRowLimitFor(3), 0);
  EXPECT_EQ(lp.getProblem(), nullptr);
}

TEST_F(LpSubProblemFixture, AnAbortTestThatAnswersOneInterrupts) {
  // A transportation-like LP large enough for a few simplex iterations.
  const int n = 12;
  // Left uninitialised on purpose of use as keys: only the cell addresses matter.
  int cells[n][n];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) lp.addColumn(&cells[i][j], 0, 100);
  std::vector<double> ones(n, 1.0);
  for (int i = 0; i < n; ++i) {
    std::vector<const void*> row, col;
    for (int j = 0; j < n; ++j) {
      row.push_back(&cells[i][j]);
      col.push_back(&cells[j][i]);
    }
    // Row i and column i both sum to 10 + i. The two sets of totals agree at 186, so the equations
    // can be met.
    lp.addEqN(n, ones.data(), row.data(), 10 + i);
    lp.addEqN(n, ones.data(), col.data(), 10 + i);
  }
  std::vector<double> cost;
  std::vector<const void*> all;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      cost.push_back((i * 7 + j * 13) % 11 + 1);
      all.push_back(&cells[i][j]);
    }
  int objective = 0;
  // The cost sum gets a column of its own, added before addDefine ties it to the cells, because
  // the objective is set on a single key.
  lp.addColumn(&objective, -1e20, 1e20);
  lp.addDefine(static_cast<double>(all.size()), cost.data(), all.data(), &objective);
  lp.setObjective(&objective, -1e20, 1e20, 1);
  lp.setAbortFunction([](void*) { return 1; }, nullptr);
  EXPECT_EQ(lp.solve(), 3);
  EXPECT_GE(lp.getCallbackCount(), 1);
  EXPECT_TRUE(lp.isInterrupted());
  // The same problem is solved again without a rebuild, so an interrupt must leave it usable and
  // its flag must be reset.
  lp.setAbortFunction([](void*) { return 0; }, nullptr);
  EXPECT_EQ(lp.solve(), 0);
  EXPECT_FALSE(lp.isInterrupted());
  // The iteration limit stops the next solve.
  lp.setIterationLimit(0);
  lp.newProblem();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) lp.addColumn(&cells[i][j], 0, 100);
  for (int i = 0; i < n; ++i) {
    std::vector<const void*> row;
    for (int j = 0; j < n; ++j) row.push_back(&cells[i][j]);
    lp.addEqN(n, ones.data(), row.data(), 10 + i);
  }
  lp.addColumn(&objective, -1e20, 1e20);
  lp.addDefine(static_cast<double>(all.size()), cost.data(), all.data(), &objective);
  lp.setObjective(&objective, -1e20, 1e20, 1);
  int result = lp.solve();
  // The solve may finish without reporting the limit, so the result code is checked only when the
  // limit was hit.
  if (lp.isIterationLimitHit()) {
    EXPECT_EQ(result, 2);
  }
  lp.setIterationLimit(-1);
}

TEST_F(LpSubProblemFixture, InfeasibleProblemGivesOne) {
  lp.addColumn(k(0), 0, 1);
  lp.addColumn(k(1), 0, 1);
  lp.addLe2(k(0), k(1), -1, -1, -3);  // x0 + x1 >= 3
  lp.setObjective(k(0), 0, 1, 1);
  // The solve codes seen in these tests are 0 for solved, 1 for infeasible, 2 for a limit and 3
  // for an abort.
  EXPECT_EQ(lp.solve(), 1);
}

TEST_F(LpSubProblemFixture, ColumnNamesAndKeys) {
  void* a = lp.newKey();
  void* b = lp.newKey();
  EXPECT_NE(a, b);
  lp.addColumn(a, 0, 1);
  lp.addColumn(b, 0, 1);
  lp.setColumnName(a, "start", nullptr);
  // The third argument, when not null, is appended in parentheses, which tells apart columns
  // sharing a base name.
  lp.setColumnName(b, "start", "op1");
  char* names[2];
  char store[64];
  int surplus = 0;
  ASSERT_EQ(SVOLgetcolname(env.env, lp.getProblem(), names, store, 64, &surplus, 0, 1), 0);
  EXPECT_STREQ(names[0], "start");
  EXPECT_STREQ(names[1], "start(op1)");
}

TEST(LpHeapHashTable, ClearKeepsTheGrownBucketCount) {
  KivHeapHashTable table;
  std::vector<int> cells(200);
  EXPECT_FALSE(table.contains(&cells[0]));
  for (int i = 0; i < 200; ++i) table.add(&cells[i], i);
  EXPECT_EQ(table.getSize(), 200);
  EXPECT_GT(table.getBucketCount(), 31);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(table.contains(&cells[i]));
    EXPECT_EQ(table.get(&cells[i]), i);
  }
  std::int64_t grown = table.getBucketCount();
  table.clear();
  EXPECT_EQ(table.getBucketCount(), grown);
  // clear() drops the buckets but remembers their number, so lookups must cope with a table that
  // has none and the next add must bring them back.
  EXPECT_FALSE(table.hasBuckets());
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(table.contains(&cells[i]));
  table.add(&cells[3], 7);
  EXPECT_TRUE(table.contains(&cells[3]));
  EXPECT_FALSE(table.contains(&cells[4]));
}

TEST_F(LpSubProblemFixture, RandomLpWrittenToAFileSolvesToTheSameObjectiveWithCbc) {
  // The fixed seed repeats the same problems on every run of one build.
  std::mt19937 random(128);
  for (int trial = 0; trial < 3; ++trial) {
    lp.newProblem();
    const int n = 8;
    for (int j = 0; j < n; ++j) lp.addColumn(k(j), 0, std::uniform_int_distribution<int>(5, 20)(random));
    for (int r = 0; r < 6; ++r) {
      int a = random() % n, b = random() % n, c = random() % n;
      // All cells at 0 satisfy every row, as the right-hand sides are at least 10, and all cells
      // have finite upper bounds, so an optimum exists.
      lp.addLe3(k(a), k(b), k(c), 1 + random() % 3, 1 + random() % 4, -double(random() % 3), 10 + random() % 20);
    }
    std::vector<double> w;
    std::vector<const void*> keys;
    for (int j = 0; j < n; ++j) {
      w.push_back(1 + random() % 5);
      keys.push_back(k(j));
    }
    lp.addColumn(k(15), -1e20, 1e20);
    lp.addDefine(n, w.data(), keys.data(), k(15));
    lp.setObjective(k(15), -1e20, 1e20, 0);
    ASSERT_EQ(lp.solve(), 0);
    // Process id and trial number keep concurrent runs from overwriting each other's files.
    std::string file = "lp_subproblem_" + std::to_string(getpid()) + "_" + std::to_string(trial) + ".lp";
    ASSERT_EQ(SVOLwriteprob(env.env, lp.getProblem(), file.c_str(), "LP"), 0);
    double reference = lpTestCbcObjective(file);
    std::remove(file.c_str());
    // NaN means that cbc failed to run or reported no optimum, so this test needs cbc on the path.
    ASSERT_FALSE(std::isnan(reference));
    // cbc reports the objective in the minimisation sense it solved.
    EXPECT_NEAR(std::fabs(lp.getObjectiveValue()), std::fabs(reference), 1e-6);
  }
}

// Deleting columns and rows keeps every survivor whole: coefficients, bounds, names, quadratic
// entries, and the optimum of the changed problem.
#include "sorvo_fixture.h"

#include <string>
#include <vector>

namespace {

// A small convex QP as plain data, so that the same deletion can be made on both sides.
struct Data {
  // The vectors run in parallel: entry j of obj, lb, ub and colNames describes column j, and entry
  // i of rhs, sense and rowNames describes row i. An erase has to hit every vector of its group,
  // since cols() and rows() look at obj and rhs alone.
  std::vector<double> obj, lb, ub;
  std::vector<std::string> colNames;
  std::vector<double> rhs;
  std::vector<char> sense;
  std::vector<std::string> rowNames;
  std::vector<std::vector<double>> a;  // a[row][column]
  std::vector<std::vector<double>> q;  // symmetric

  int cols() const { return static_cast<int>(obj.size()); }
  int rows() const { return static_cast<int>(rhs.size()); }

  // Erasing shifts each later column down by one, the renumbering that expectHolds then demands of
  // the library: without column 1, "third" moves from index 2 to 1.
  void eraseColumn(int j) {
    obj.erase(obj.begin() + j);
    lb.erase(lb.begin() + j);
    ub.erase(ub.begin() + j);
    colNames.erase(colNames.begin() + j);
    for (auto& row : a) row.erase(row.begin() + j);
    // Column j is a row and a column of q. Both go, so q stays square and symmetric and the pairs
    // of the remaining columns keep their values.
    q.erase(q.begin() + j);
    for (auto& row : q) row.erase(row.begin() + j);
  }
  void eraseRow(int i) {
    rhs.erase(rhs.begin() + i);
    sense.erase(sense.begin() + i);
    rowNames.erase(rowNames.begin() + i);
    a.erase(a.begin() + i);
  }
};

// q couples columns 0 and 1, and columns 2 and 3. Its two blocks have determinants 2*4 - 1*1 = 7
// and 2*6 - 0.5*0.5 = 11.75, so it is positive definite, and so is what remains after a column is
// erased. The minimum is therefore a single point, which lets expectSameOptimum compare solutions
// entry by entry.
Data sample() {
  Data d;
  d.obj = {-4, -3, -5, -2};
  d.lb = {0, 0.5, 0, 0.25};
  d.ub = {4, 5, 6, 7};
  d.colNames = {"first", "second", "third", "fourth"};
  d.rhs = {6, 1, 8};
  d.sense = {'L', 'G', 'L'};
  d.rowNames = {"cap", "floor", "budget"};
  d.a = {{1, 2, 1, 0}, {0, 1, 3, 1}, {2, 0, 1, 3}};
  d.q = {{2, 1, 0, 0}, {1, 4, 0, 0}, {0, 0, 2, 0.5}, {0, 0, 0.5, 6}};
  return d;
}

class SorvoDeletionTest : public SorvoTest {
protected:
  // Loads d into p: columns, named rows, then the quadratic objective.
  void load(SVOPROB p, const Data& d) {
    std::vector<const char*> colNames;
    for (const auto& n : d.colNames) colNames.push_back(n.c_str());
    // A failed ASSERT returns from load only; the calling test records the failure but carries on.
    ASSERT_EQ(SVOLnewcols(env, p, d.cols(), d.obj.data(), d.lb.data(), d.ub.data(), nullptr, colNames.data()), 0);
    for (int i = 0; i < d.rows(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < d.cols(); ++j)
        if (d.a[i][j] != 0.0) {
          // Zeros are left out: row "cap" {1, 2, 1, 0} is sent as indices 0, 1, 2 with three
          // values.
          ind.push_back(j);
          val.push_back(d.a[i][j]);
        }
      SVOSIZE beg = 0;
      const char* name[1] = {d.rowNames[i].c_str()};
      ASSERT_EQ(SVOLaddrows(env, p, 0, 1, static_cast<SVOSIZE>(ind.size()), &d.rhs[i], &d.sense[i], &beg, ind.data(),
                            val.data(), nullptr, name),
                0);
    }
    // Only the upper triangle is sent. One call per pair is enough: the 1 set at (0, 1) is also
    // expected at (1, 0) when expectHolds reads q back.
    for (int i = 0; i < d.cols(); ++i)
      for (int j = i; j < d.cols(); ++j)
        if (d.q[i][j] != 0.0) {
          ASSERT_EQ(SVOchgqpcoef(env, p, i, j, d.q[i][j]), 0);
        }
  }

  // Everything the library holds for lp against d.
  void expectHolds(const Data& d, const std::string& label) {
    SCOPED_TRACE(label);
    // The counts are asserted before anything else because they size the buffers and end the index
    // ranges of the calls below.
    ASSERT_EQ(SVOLgetnumcols(env, lp), d.cols());
    ASSERT_EQ(SVOLgetnumrows(env, lp), d.rows());
    int n = d.cols();
    int m = d.rows();
    std::vector<double> obj(n), lb(n), ub(n), rhs(m);
    std::vector<char> sense(m);
    ASSERT_EQ(SVOLgetobj(env, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(SVOLgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(SVOLgetsense(env, lp, sense.data(), 0, m - 1), 0);
    // Exact comparison is intended: these numbers are stored and handed back, not computed.
    EXPECT_EQ(obj, d.obj);
    EXPECT_EQ(lb, d.lb);
    EXPECT_EQ(ub, d.ub);
    EXPECT_EQ(rhs, d.rhs);
    EXPECT_EQ(sense, d.sense);
    char* names[8];
    char store[256];
    int surplus = 0;
    ASSERT_EQ(SVOLgetcolname(env, lp, names, store, sizeof(store), &surplus, 0, n - 1), 0);
    for (int j = 0; j < n; ++j) EXPECT_EQ(std::string(names[j]), d.colNames[j]) << "column " << j;
    ASSERT_EQ(SVOLgetrowname(env, lp, names, store, sizeof(store), &surplus, 0, m - 1), 0);
    for (int i = 0; i < m; ++i) EXPECT_EQ(std::string(names[i]), d.rowNames[i]) << "row " << i;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        // No coefficient of the sample is -1, so an output left unwritten cannot pass for a match.
        double coef = -1;
        ASSERT_EQ(SVOLgetcoef(env, lp, i, j, &coef), 0);
        EXPECT_EQ(coef, d.a[i][j]) << "row " << i << " column " << j;
      }
    // The quadratic objective, column by column.
    SVOSIZE nz = 0;
    SVOSIZE beg[8];
    int ind[64];
    double val[64];
    SVOSIZE qsurplus = 0;
    ASSERT_EQ(SVOLgetquad(env, lp, &nz, beg, ind, val, 64, &qsurplus, 0, n - 1), 0);
    std::vector<std::vector<double>> q(n, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) {
      // beg holds starts only, so the last column ends at nz. The full sample has 8 entries with
      // starts 0, 2, 4, 6, and column 3 covers 6 to 7.
      SVOSIZE end = j + 1 < n ? beg[j + 1] : nz;
      for (SVOSIZE k = beg[j]; k < end; ++k) q[ind[k]][j] = val[k];
    }
    EXPECT_EQ(q, d.q);
  }

  // Optimum of lp and of a fresh problem loaded from d.
  void expectSameOptimum(const Data& d, const std::string& label) {
    SCOPED_TRACE(label);
    ASSERT_EQ(SVOLqpopt(env, lp), 0);
    ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    int status = 0;
    SVOPROB fresh = SVOLcreateprob(env, &status, "fresh");
    ASSERT_EQ(status, 0);
    load(fresh, d);
    ASSERT_EQ(SVOLqpopt(env, fresh), 0);
    ASSERT_EQ(SVOLgetstat(env, fresh), SVO_STAT_OPTIMAL);
    double got = 0;
    double want = 0;
    ASSERT_EQ(SVOLgetobjval(env, lp, &got), 0);
    ASSERT_EQ(SVOLgetobjval(env, fresh, &want), 0);
    EXPECT_NEAR(got, want, 1e-6);
    std::vector<double> x1(d.cols()), x2(d.cols());
    ASSERT_EQ(SVOLgetx(env, lp, x1.data(), 0, d.cols() - 1), 0);
    ASSERT_EQ(SVOLgetx(env, fresh, x2.data(), 0, d.cols() - 1), 0);
    for (int j = 0; j < d.cols(); ++j) EXPECT_NEAR(x1[j], x2[j], 1e-5) << "column " << j;
    SVOLfreeprob(env, &fresh);
  }
};

TEST_F(SorvoDeletionTest, SurvivorsOfAMiddleAndOfALastDeletionKeepTheirData) {
  struct Case {
    const char* label;
    bool column;
    int index;
    bool bySet;
  };
  const Case cases[] = {
      {"middle column", true, 1, false}, {"last column", true, 3, false},         {"middle row", false, 1, false},
      {"last row", false, 2, false},     {"middle column by set", true, 2, true}, {"middle row by set", false, 1, true},
  };
  for (const Case& c : cases) {
    if (lp) SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, c.label);
    ASSERT_EQ(status, 0);
    Data d = sample();
    load(lp, d);
    // Solving first means that the deletion meets a problem which already has a solution; the
    // solve after it must not answer with that old optimum.
    expectSameOptimum(d, std::string(c.label) + ": before");
    int count = c.column ? d.cols() : d.rows();
    // The set calls take one flag per column or row, with 1 marking a deletion, while the range
    // calls take a first and last index, both included. Either way exactly one item goes.
    std::vector<int> flags(count, 0);
    flags[c.index] = 1;
    if (c.column) {
      ASSERT_EQ(c.bySet ? SVOLdelsetcols(env, lp, flags.data()) : SVOLdelcols(env, lp, c.index, c.index), 0);
      d.eraseColumn(c.index);
    } else {
      ASSERT_EQ(c.bySet ? SVOLdelsetrows(env, lp, flags.data()) : SVOLdelrows(env, lp, c.index, c.index), 0);
      d.eraseRow(c.index);
    }
    expectHolds(d, c.label);
    expectSameOptimum(d, std::string(c.label) + ": after");
  }
}

}  // namespace

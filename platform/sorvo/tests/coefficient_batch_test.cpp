// Coefficient batches: entries in any order, repeated entries (the last one holds), zeros that
// remove a coefficient, batches small and large against the column count, and columns that
// already hold entries.
#include "sorvo/svocache.h"
#include "sorvo_fixture.h"

#include <map>
#include <utility>

namespace {

// The matrix read back column by column, as (row, column) -> value.
std::map<std::pair<int, int>, double> matrixOf(SVOENV env, SVOPROB lp) {
  std::map<std::pair<int, int>, double> m;
  int n = SVOLgetnumcols(env, lp);
  SVOSIZE nz = SVOLgetnumnz(env, lp);
  std::vector<SVOSIZE> beg(static_cast<size_t>(n) + 1);
  std::vector<int> ind(static_cast<size_t>(nz) + 1);
  std::vector<double> val(static_cast<size_t>(nz) + 1);
  SVOSIZE got = 0, surplus = 0;
  EXPECT_EQ(SVOLgetcols(env, lp, &got, beg.data(), ind.data(), val.data(), nz, &surplus, 0, n - 1), 0);
  EXPECT_EQ(got, nz);
  beg[static_cast<size_t>(n)] = got;
  for (int j = 0; j < n; ++j) {
    for (SVOSIZE k = beg[static_cast<size_t>(j)]; k < beg[static_cast<size_t>(j) + 1]; ++k) {
      if (k > beg[static_cast<size_t>(j)]) {
        EXPECT_LT(ind[static_cast<size_t>(k) - 1], ind[static_cast<size_t>(k)]);
      }
      EXPECT_NE(val[static_cast<size_t>(k)], 0.0);
      m[{ind[static_cast<size_t>(k)], j}] = val[static_cast<size_t>(k)];
    }
  }
  return m;
}

class CoefficientBatchTest : public SorvoTest {
protected:
  void makeProblem(int cols, int rows) {
    addCols(std::vector<double>(static_cast<size_t>(cols), 0.0), std::vector<double>(static_cast<size_t>(cols), 0.0),
            std::vector<double>(static_cast<size_t>(cols), 1.0));
    std::vector<double> rhs(static_cast<size_t>(rows), 1.0);
    std::vector<char> sense(static_cast<size_t>(rows), 'L');
    ASSERT_EQ(SVOLnewrows(env, lp, rows, rhs.data(), sense.data(), nullptr, nullptr), 0);
  }
  void change(const std::vector<int>& r, const std::vector<int>& c, const std::vector<double>& v) {
    ASSERT_EQ(SVOLchgcoeflist(env, lp, static_cast<SVOSIZE>(r.size()), r.data(), c.data(), v.data()), 0);
  }
};

TEST_F(CoefficientBatchTest, SmallAndLargeBatchesOverExistingEntries) {
  // 40 columns: a batch of 4 is below a quarter of the columns, one of 12 is above.
  for (int large = 0; large < 2; ++large) {
    if (large) {
      SVOLfreeprob(env, &lp);
      int status = 0;
      lp = SVOLcreateprob(env, &status, "again");
      ASSERT_EQ(status, 0);
    }
    makeProblem(40, 5);
    change({0, 2, 4}, {1, 1, 1}, {1, 2, 4});
    change({3}, {7}, {5});
    std::vector<int> r = {3, 0, 1, 4, 4, 2};
    std::vector<int> c = {1, 1, 7, 7, 7, 1};
    std::vector<double> v = {8, 0, 6, 9, 10, 3};
    if (large) {
      for (int j = 20; j < 26; ++j) {
        r.push_back(j % 5);
        c.push_back(j);
        v.push_back(j);
      }
    }
    change(r, c, v);
    std::map<std::pair<int, int>, double> want = {{{2, 1}, 3}, {{3, 1}, 8}, {{4, 1}, 4},
                                                  {{1, 7}, 6}, {{3, 7}, 5}, {{4, 7}, 10}};
    if (large)
      for (int j = 20; j < 26; ++j) want[{j % 5, j}] = j;
    EXPECT_EQ(matrixOf(env, lp), want) << (large ? "large batch" : "small batch");
    EXPECT_EQ(SVOLgetnumnz(env, lp), static_cast<SVOSIZE>(want.size()));
  }
}

TEST_F(CoefficientBatchTest, ABatchThroughTheChangeCacheKeepsRowOrderPerColumn) {
  // Rows added after their columns, each row's entries pushed into the cache: every column gets
  // one entry per row, in ascending row order, with a zero and a repeat among them.
  makeProblem(30, 0);
  std::vector<double> rhs(3, 1.0);
  std::vector<char> sense(3, 'G');
  ASSERT_EQ(SVOLEcacheNewRows(env, lp, 3, rhs.data(), sense.data(), nullptr, nullptr), 0);
  std::vector<int> r, c;
  std::vector<double> v;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 30; ++j) {
      r.push_back(i);
      c.push_back(j);
      v.push_back(j == 5 && i == 1 ? 0.0 : 1.0 + i);
    }
  r.push_back(0);
  c.push_back(9);
  v.push_back(7.0);
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(r.size()), r.data(), c.data(), v.data()), 0);
  std::map<std::pair<int, int>, double> m = matrixOf(env, lp);
  EXPECT_EQ(m.size(), 89u);
  EXPECT_EQ(m.count({1, 5}), 0u);
  EXPECT_EQ((m[{0, 9}]), 7.0);
  EXPECT_EQ((m[{2, 29}]), 3.0);
}

}  // namespace

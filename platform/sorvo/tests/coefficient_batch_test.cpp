// Coefficient batches: entries in any order, repeated entries (the last one holds), zeros that
// remove a coefficient, batches small and large against the column count, and columns that
// already hold entries.
#include "sorvo/svocache.h"
#include "sorvo_fixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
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

// Random coefficients for a rows x cols matrix: repeats of one position, zeros and any order.
struct Triples {
  std::vector<int> r, c;
  std::vector<double> v;
};

Triples randomTriples(unsigned seed, size_t count, int rows, int cols) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> row(0, rows - 1), col(0, cols - 1), value(-3, 6);
  Triples t;
  for (size_t k = 0; k < count; ++k) {
    t.r.push_back(row(gen));
    t.c.push_back(col(gen));
    t.v.push_back(value(gen));  // a zero now and then, and a position seen before
  }
  return t;
}

// The matrix the triples make over `start`, dense: a later triple replaces an earlier one.
std::map<std::pair<int, int>, double> denseReference(std::vector<double> dense, int rows, const Triples& t) {
  for (size_t k = 0; k < t.r.size(); ++k) dense[static_cast<size_t>(t.c[k] * rows + t.r[k])] = t.v[k];
  std::map<std::pair<int, int>, double> m;
  for (size_t p = 0; p < dense.size(); ++p)
    if (dense[p] != 0.0) m[{static_cast<int>(p) % rows, static_cast<int>(p) / rows}] = dense[p];
  return m;
}

TEST_F(CoefficientBatchTest, LargeCachedBatchesMatchADenseReference) {
  // Batches past what the cache keeps between flushes: the one for a problem without entries is
  // taken over by the store in place, the others are added to the entries there; small batches
  // appended directly in between. Pending columns and rows come with the first batch.
  constexpr int rows = 160, cols = 300;
  makeProblem(100, 60);
  std::vector<double> obj(200, 1.0), rhs(100, 2.0);
  std::vector<char> sense(100, 'G');
  ASSERT_EQ(SVOLEcacheNewCols(env, lp, 200, obj.data(), nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(SVOLEcacheNewRows(env, lp, 100, rhs.data(), sense.data(), nullptr, nullptr), 0);
  std::vector<double> dense(static_cast<size_t>(rows * cols), 0.0);
  for (unsigned round = 0; round < 4; ++round) {
    const Triples t = randomTriples(round + 11, round == 2 ? 40 : 70000 + round * 9000, rows, cols);
    ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(t.r.size()), t.r.data(), t.c.data(), t.v.data()), 0);
    const std::map<std::pair<int, int>, double> want = denseReference(dense, rows, t);
    EXPECT_EQ(SVOLgetnumcols(env, lp), cols);
    EXPECT_EQ(SVOLgetnumrows(env, lp), rows);
    EXPECT_EQ(matrixOf(env, lp), want) << "round " << round;
    EXPECT_EQ(SVOLgetnumnz(env, lp), static_cast<SVOSIZE>(want.size()));
    std::fill(dense.begin(), dense.end(), 0.0);
    for (const auto& [at, value] : want) dense[static_cast<size_t>(at.second * rows + at.first)] = value;
    // Single changes through the library on the taken-over store.
    ASSERT_EQ(SVOLchgcoef(env, lp, 3, 250, 9.5), 0);
    ASSERT_EQ(SVOLchgcoef(env, lp, 159, 0, 0.0), 0);
    dense[static_cast<size_t>(250 * rows + 3)] = 9.5;
    dense[static_cast<size_t>(0 * rows + 159)] = 0.0;
    if (round == 0) {
      // The same matrix written through the library's list call (no cache) is the same problem.
      int status = 0;
      SVOPROB other = SVOLcreateprob(env, &status, "other");
      ASSERT_NE(other, nullptr);
      std::vector<double> zero(cols, 0.0), one(cols, 1.0), r(rows, 1.0);
      std::vector<char> s(rows, 'L');
      ASSERT_EQ(SVOLnewcols(env, other, cols, zero.data(), zero.data(), one.data(), nullptr, nullptr), 0);
      ASSERT_EQ(SVOLnewrows(env, other, rows, r.data(), s.data(), nullptr, nullptr), 0);
      ASSERT_EQ(SVOLchgcoeflist(env, other, static_cast<SVOSIZE>(t.r.size()), t.r.data(), t.c.data(), t.v.data()), 0);
      EXPECT_EQ(matrixOf(env, other), want);
      SVOLfreeprob(env, &other);
    }
  }
}

TEST_F(CoefficientBatchTest, AFailingLargeBatchDropsEverythingPending) {
  // A bad index at either end of a large batch: the pending columns, rows and coefficients are all
  // dropped and the problem is as it was; the cache takes new entries after.
  for (bool last : {true, false}) {
    SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, "fail");
    ASSERT_EQ(status, 0);
    makeProblem(10, 5);
    change({0, 4}, {1, 9}, {2, 3});
    std::vector<double> obj(90, 1.0), rhs(45, 2.0);
    ASSERT_EQ(SVOLEcacheNewCols(env, lp, 90, obj.data(), nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(SVOLEcacheNewRows(env, lp, 45, rhs.data(), nullptr, nullptr, nullptr), 0);
    Triples t = randomTriples(5, 80000, 50, 100);
    (last ? t.c.back() : t.c.front()) = 100;
    ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(t.r.size()), t.r.data(), t.c.data(), t.v.data()), 0);
    EXPECT_EQ(SVOLgetnumnz(env, lp), 0);  // the flush fails and the call answers 0
    EXPECT_EQ(SVOLgetnumcols(env, lp), 10);
    EXPECT_EQ(SVOLgetnumrows(env, lp), 5);
    std::map<std::pair<int, int>, double> want = {{{0, 1}, 2}, {{4, 9}, 3}};
    EXPECT_EQ(matrixOf(env, lp), want);
    const SVOcache* cache = SVOEgetCache(lp);
    EXPECT_EQ(cache->nzcnt, 0);
    EXPECT_EQ(cache->colcnt, 0);
    const Triples again = randomTriples(6, 70000, 5, 10);
    ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(again.r.size()), again.r.data(), again.c.data(),
                                   again.v.data()),
              0);
    std::vector<double> dense(50, 0.0);
    dense[1 * 5 + 0] = 2;
    dense[9 * 5 + 4] = 3;
    EXPECT_EQ(matrixOf(env, lp), denseReference(dense, 5, again));
  }
}

}  // namespace

TEST_F(CoefficientBatchTest, SmallFirstBatchesAreTakenOverAndTheCacheGrowsAnew) {
  // Pending columns for a problem without columns and pending coefficients for a matrix without
  // entries, both far below what the cache keeps between flushes: the problem takes the pending
  // arrays (the cache has none left), and later batches go through fresh ones. The problem is the
  // one the library's list calls make.
  constexpr int rows = 12, cols = 40;
  std::vector<double> obj(cols), lb(cols), ub(cols);
  for (int j = 0; j < cols; ++j) {
    obj[static_cast<size_t>(j)] = j - 7.5;
    lb[static_cast<size_t>(j)] = j % 3 == 0 ? -1e30 : -j;
    ub[static_cast<size_t>(j)] = j % 4 == 0 ? 1e30 : j;
  }
  std::vector<double> rhs(rows, 2.0);
  std::vector<char> sense(rows, 'L');
  const int firstCols = 25;
  ASSERT_EQ(SVOLEcacheNewCols(env, lp, firstCols, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
  ASSERT_EQ(SVOLEcacheNewRows(env, lp, rows, rhs.data(), sense.data(), nullptr, nullptr), 0);
  const Triples first = randomTriples(3, 300, rows, firstCols);
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(first.r.size()), first.r.data(), first.c.data(),
                                 first.v.data()),
            0);
  ASSERT_EQ(SVOLgetnumcols(env, lp), firstCols);
  const SVOcache* cache = SVOEgetCache(lp);
  EXPECT_EQ(cache->colobj, nullptr);
  EXPECT_EQ(cache->colspace, 0);
  EXPECT_EQ(cache->nzrow, nullptr);
  EXPECT_EQ(cache->nzspace, 0);
  // Then the other columns and a second batch over all of them, through the cache again.
  ASSERT_EQ(SVOLEcacheNewCols(env, lp, cols - firstCols, obj.data() + firstCols, lb.data() + firstCols,
                              ub.data() + firstCols, nullptr, nullptr),
            0);
  const Triples second = randomTriples(4, 120, rows, cols);
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(second.r.size()), second.r.data(), second.c.data(),
                                 second.v.data()),
            0);
  ASSERT_EQ(SVOLgetnumcols(env, lp), cols);

  int status = 0;
  SVOPROB other = SVOLcreateprob(env, &status, "other");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(SVOLnewcols(env, other, cols, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
  ASSERT_EQ(SVOLnewrows(env, other, rows, rhs.data(), sense.data(), nullptr, nullptr), 0);
  for (const Triples* t : {&first, &second})
    ASSERT_EQ(SVOLchgcoeflist(env, other, static_cast<SVOSIZE>(t->r.size()), t->r.data(), t->c.data(), t->v.data()), 0);
  EXPECT_EQ(matrixOf(env, lp), matrixOf(env, other));
  auto columnValues = [this](SVOPROB p, int (*get)(SVOENV, SVOPROB, double*, int, int)) {
    std::vector<double> v(cols);
    EXPECT_EQ(get(env, p, v.data(), 0, cols - 1), 0);
    return v;
  };
  for (auto get : {&SVOLgetobj, &SVOLgetlb, &SVOLgetub}) EXPECT_EQ(columnValues(lp, get), columnValues(other, get));
  SVOLfreeprob(env, &other);
}

namespace {

// A batch for a problem without entries, taken over by the store in place, in shapes that decide
// whether a column needs its order restored: rows that fall back exactly where a column starts (and
// nowhere else), rows out of order inside a column next to empty ones, equal rows across a column's
// start, repeats, and zeros at either end of the batch. Each is read back against the reference the
// triples make, then changed further (rows added, a solve, columns added, deletions).
TEST_F(CoefficientBatchTest, TakenOverBatchesOfEveryShapeMatchAReference) {
  struct Shape {
    const char* name;
    int rows, cols;
    std::vector<int> r, c;
    std::vector<double> v;
  };
  // Three plants and four markets, listed row by row: the rows fall back at every column's start.
  Shape transport{"transportation, row by row", 7, 12, {}, {}, {}};
  for (int p = 0; p < 3; ++p)
    for (int m = 0; m < 4; ++m) {
      transport.r.push_back(p);
      transport.c.push_back(p * 4 + m);
      transport.v.push_back(1.0);
    }
  for (int m = 0; m < 4; ++m)
    for (int p = 0; p < 3; ++p) {
      transport.r.push_back(3 + m);
      transport.c.push_back(p * 4 + m);
      transport.v.push_back(1.0);
    }
  const std::vector<Shape> shapes = {
      transport,
      {"column by column, rows rising across starts", 4, 3, {0, 1, 2, 3, 1, 3}, {0, 0, 1, 1, 2, 2}, {1, 2, 3, 4, 5, 6}},
      {"out of order after empty columns", 5, 7, {1, 2, 3, 0, 4}, {0, 0, 3, 3, 3}, {1, 2, 3, 4, 5}},
      {"out of order in the first column only", 3, 2, {2, 0, 1}, {0, 0, 1}, {1, 2, 3}},
      {"out of order in the last two entries", 3, 2, {0, 2, 1}, {0, 1, 1}, {1, 2, 3}},
      {"equal rows across a start, a repeat", 3, 3, {1, 1, 1, 2, 1}, {0, 1, 2, 2, 2}, {1, 2, 3, 4, 5}},
      {"zero first and a zeroing repeat", 3, 2, {0, 1, 2, 1}, {0, 0, 1, 0}, {0, 2, 3, 0}},
      {"zero last", 3, 2, {0, 1, 2}, {0, 1, 1}, {1, 2, 0}},
      {"leading empty columns, one entry", 2, 4, {1}, {3}, {7}},
      {"one column, falling rows", 4, 1, {3, 2, 1, 0}, {0, 0, 0, 0}, {4, 3, 2, 1}},
      // Rows, then the columns within a row, rising: the columns need no normalisation, unless an
      // entry breaks that order or a value is zero.
      {"row by row, a repeat inside a row", 3, 3, {0, 0, 1, 2}, {1, 1, 0, 2}, {2, 3, 4, 5}},
      {"row by row, a zero inside a row", 3, 3, {0, 0, 1, 2, 2}, {0, 2, 1, 0, 1}, {1, 0, 4, 5, 6}},
      {"row by row, a row's columns falling", 3, 3, {0, 1, 1, 2}, {0, 2, 1, 1}, {1, 2, 3, 4}},
      {"row by row, an earlier row taken up again", 3, 4, {0, 1, 2, 0}, {0, 1, 2, 3}, {1, 2, 3, 4}},
      {"row by row, an earlier row in an earlier column", 3, 3, {0, 2, 1}, {1, 2, 1}, {1, 2, 3}},
      {"one row", 1, 5, {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, {5, 4, 3, 2, 1}},
      {"a diagonal", 4, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3, 4}},
      // Columns rising: the entries lie in column order already, each column's in the order given.
      {"column by column, rows falling inside a column", 3, 3, {2, 0, 1, 1}, {0, 0, 1, 2}, {1, 2, 3, 4}},
      {"column by column, a repeat inside a column", 3, 3, {0, 1, 1, 0}, {0, 1, 1, 2}, {1, 2, 5, 3}},
      {"column by column, a zero", 3, 2, {0, 1, 0}, {0, 0, 1}, {1, 0, 2}},
      {"column by column, empty columns between", 3, 6, {1, 0, 2, 2}, {1, 4, 4, 5}, {1, 2, 3, 4}},
      {"one column, a repeat of its first row", 3, 1, {0, 2, 0}, {0, 0, 0}, {1, 2, 3}},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, "shape");
    ASSERT_EQ(status, 0);
    std::vector<double> obj(static_cast<size_t>(s.cols)), rhs(static_cast<size_t>(s.rows));
    std::vector<char> sense(static_cast<size_t>(s.rows), 'L');
    for (int j = 0; j < s.cols; ++j) obj[static_cast<size_t>(j)] = 1.0 + j / 4;  // plant p costs 1 + p
    for (int i = 0; i < s.rows; ++i) rhs[static_cast<size_t>(i)] = 10.0;
    if (&s == &shapes.front()) {
      rhs = {5, 7, 4, 3, 4, 6, 2};  // supplies, then demands
      std::fill(sense.begin() + 3, sense.end(), 'G');
    }
    ASSERT_EQ(SVOLEcacheNewCols(env, lp, s.cols, obj.data(), nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(SVOLEcacheNewRows(env, lp, s.rows, rhs.data(), sense.data(), nullptr, nullptr), 0);
    ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(s.r.size()), s.r.data(), s.c.data(), s.v.data()), 0);
    std::vector<double> dense(static_cast<size_t>(s.rows * s.cols), 0.0);
    std::map<std::pair<int, int>, double> want = denseReference(dense, s.rows, Triples{s.r, s.c, s.v});
    EXPECT_EQ(matrixOf(env, lp), want);
    EXPECT_EQ(SVOLgetnumnz(env, lp), static_cast<SVOSIZE>(want.size()));
    for (const auto& [at, value] : want) dense[static_cast<size_t>(at.second * s.rows + at.first)] = value;
    // A row added after the columns, with entries in the first and the last column.
    ASSERT_EQ(SVOLnewrows(env, lp, 1, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(SVOLchgcoef(env, lp, s.rows, 0, 2.5), 0);
    ASSERT_EQ(SVOLchgcoef(env, lp, s.rows, s.cols - 1, -1.5), 0);
    want[{s.rows, 0}] = 2.5;
    want[{s.rows, s.cols - 1}] = -1.5;
    EXPECT_EQ(matrixOf(env, lp), want);
    // The transportation problem's optimum, by hand and by glpsol: plant 0 ships all of its 5, plant
    // 1 its 7 and plant 2 the 3 still wanted, at costs 1, 2 and 3 (the added row, 2.5 z[0][0] =
    // 1.5 z[2][3], holds with both zero). The other shapes are solved as they are.
    ASSERT_EQ(SVOLlpopt(env, lp), 0);
    if (&s == &shapes.front()) {
      double objective = 0;
      ASSERT_EQ(SVOLgetobjval(env, lp, &objective), 0);
      EXPECT_NEAR(objective, 28.0, 1e-9);
    }
    // Columns added after the solve, through the cache again, then deletions.
    ASSERT_EQ(SVOLEcacheNewCols(env, lp, 2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const std::vector<int> nr = {0, s.rows, 0}, nc = {s.cols, s.cols + 1, s.cols + 1};
    const std::vector<double> nv = {4.0, 5.0, 6.0};
    ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, 3, nr.data(), nc.data(), nv.data()), 0);
    for (size_t k = 0; k < nr.size(); ++k) want[{nr[k], nc[k]}] = nv[k];
    EXPECT_EQ(matrixOf(env, lp), want);
    ASSERT_EQ(SVOLdelcols(env, lp, 0, 0), 0);
    ASSERT_EQ(SVOLdelrows(env, lp, 0, 0), 0);
    std::map<std::pair<int, int>, double> shifted;
    for (const auto& [at, value] : want)
      if (at.first > 0 && at.second > 0) shifted[{at.first - 1, at.second - 1}] = value;
    EXPECT_EQ(matrixOf(env, lp), shifted);
    EXPECT_EQ(SVOLgetnumnz(env, lp), static_cast<SVOSIZE>(shifted.size()));
  }
}

// Transportation problems of P plants and M markets given through the cache to a problem without
// columns: z[p][m] is column p * M + m, plant p's row (at most its supply) is row p and market m's
// (at least its demand) row P + m. The 2PM coefficients come in the orders the batch's take-over
// tells apart, over several of the store's blocks: rows then columns rising (as a model's rows are
// made), the same with repeats and zeros, columns then rows rising, columns rising with rows falling,
// and orders that fit none of them. Each is read back against the reference the triples make, then
// solved: a cost of a_p + b_m makes the optimum sum_m b_m d_m plus the cheapest plants' shipping of
// the total demand in turn, worked out here (2679, as glpsol finds for the problem written out);
// then the first plant's columns are deleted and the rest read back.
TEST_F(CoefficientBatchTest, LargeTransportationBatchesInEveryOrderMatchAReferenceAndTheOptimum) {
  constexpr int P = 40, M = 400, cols = P * M, rows = P + M;
  std::vector<double> supply(P), demand(M), a(P), b(M);
  for (int p = 0; p < P; ++p) {
    supply[static_cast<size_t>(p)] = 10 + (p * 7) % 13;
    a[static_cast<size_t>(p)] = 1 + (p * 37) % 11;
  }
  for (int m = 0; m < M; ++m) {
    demand[static_cast<size_t>(m)] = m % 3;
    b[static_cast<size_t>(m)] = (m * 13) % 7;
  }
  double optimum = 0, wanted = 0;
  for (int m = 0; m < M; ++m) {
    optimum += b[static_cast<size_t>(m)] * demand[static_cast<size_t>(m)];
    wanted += demand[static_cast<size_t>(m)];
  }
  std::vector<int> byCost(P);
  for (int p = 0; p < P; ++p) byCost[static_cast<size_t>(p)] = p;
  std::stable_sort(byCost.begin(), byCost.end(),
                   [&](int x, int y) { return a[static_cast<size_t>(x)] < a[static_cast<size_t>(y)]; });
  for (int p : byCost) {
    const double shipped = std::min(wanted, supply[static_cast<size_t>(p)]);
    optimum += shipped * a[static_cast<size_t>(p)];
    wanted -= shipped;
  }
  ASSERT_EQ(wanted, 0.0);
  EXPECT_EQ(optimum, 2679.0);  // glpsol's optimum of the problem written out

  // The entries of plant p's row and of market m's row, in a row's order.
  auto plantRow = [](Triples& t, int p, bool falling) {
    for (int k = 0; k < M; ++k) {
      const int m = falling ? M - 1 - k : k;
      t.r.push_back(p);
      t.c.push_back(p * M + m);
      t.v.push_back(1.0);
    }
  };
  auto marketRow = [](Triples& t, int m, bool falling) {
    for (int k = 0; k < P; ++k) {
      const int p = falling ? P - 1 - k : k;
      t.r.push_back(P + m);
      t.c.push_back(p * M + m);
      t.v.push_back(1.0);
    }
  };
  auto column = [](Triples& t, int j, bool marketFirst) {
    const int p = j / M, m = j % M;
    for (int row : marketFirst ? std::vector<int>{P + m, p} : std::vector<int>{p, P + m}) {
      t.r.push_back(row);
      t.c.push_back(j);
      t.v.push_back(1.0);
    }
  };
  struct Shape {
    const char* name;
    std::function<Triples()> make;
  };
  const Shape shapes[] = {
      {"plants' rows, then markets' rows",
       [&] {
         Triples t;
         for (int p = 0; p < P; ++p) plantRow(t, p, false);
         for (int m = 0; m < M; ++m) marketRow(t, m, false);
         return t;
       }},
      {"rows rising, each row's columns falling",
       [&] {
         Triples t;
         for (int p = 0; p < P; ++p) plantRow(t, p, true);
         for (int m = 0; m < M; ++m) marketRow(t, m, true);
         return t;
       }},
      {"markets' rows, then plants' rows",
       [&] {
         Triples t;
         for (int m = 0; m < M; ++m) marketRow(t, m, false);
         for (int p = 0; p < P; ++p) plantRow(t, p, false);
         return t;
       }},
      {"rows rising, with a repeat and a zero now and then",
       [&] {
         // A first value for some positions replaced later in the same row, and zeros for
         // positions nothing else names.
         Triples t;
         for (int p = 0; p < P; ++p) {
           if (p % 3 == 0) {
             t.r.push_back(p);
             t.c.push_back(p * M + 5 * p % M);
             t.v.push_back(7.0);
           }
           plantRow(t, p, false);
         }
         for (int m = 0; m < M; ++m) {
           marketRow(t, m, false);
           if (m % 50 == 0) {
             t.r.push_back(P + m);
             t.c.push_back((m + 1) % M);  // plant 0's column of another market
             t.v.push_back(0.0);
           }
         }
         return t;
       }},
      {"columns rising, a plant's row first",
       [&] {
         Triples t;
         for (int j = 0; j < cols; ++j) column(t, j, false);
         return t;
       }},
      {"columns rising, a market's row first",
       [&] {
         Triples t;
         for (int j = 0; j < cols; ++j) column(t, j, true);
         return t;
       }},
      {"columns rising, one column twice",
       [&] {
         Triples t;
         for (int j = 0; j < cols; ++j) {
           column(t, j, false);
           if (j == cols / 2) column(t, j, false);
         }
         return t;
       }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    SVOLfreeprob(env, &lp);
    int status = 0;
    lp = SVOLcreateprob(env, &status, "transport");
    ASSERT_EQ(status, 0);
    std::vector<double> obj(cols);
    for (int j = 0; j < cols; ++j)
      obj[static_cast<size_t>(j)] = a[static_cast<size_t>(j / M)] + b[static_cast<size_t>(j % M)];
    std::vector<double> rhs(supply);
    rhs.insert(rhs.end(), demand.begin(), demand.end());
    std::vector<char> sense(P, 'L');
    sense.resize(rows, 'G');
    const Triples t = shape.make();
    ASSERT_EQ(SVOLEcacheNewCols(env, lp, cols, obj.data(), nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(SVOLEcacheNewRows(env, lp, rows, rhs.data(), sense.data(), nullptr, nullptr), 0);
    ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(t.r.size()), t.r.data(), t.c.data(), t.v.data()), 0);
    std::map<std::pair<int, int>, double> want;
    for (size_t k = 0; k < t.r.size(); ++k) {
      if (t.v[k] == 0.0)
        want.erase({t.r[k], t.c[k]});
      else
        want[{t.r[k], t.c[k]}] = t.v[k];
    }
    EXPECT_EQ(want.size(), static_cast<size_t>(2 * cols));
    EXPECT_EQ(matrixOf(env, lp), want);
    ASSERT_EQ(SVOLlpopt(env, lp), 0);
    double objective = 0;
    ASSERT_EQ(SVOLgetobjval(env, lp, &objective), 0);
    EXPECT_NEAR(objective, optimum, 1e-6 * optimum);
    ASSERT_EQ(SVOLdelcols(env, lp, 0, M - 1), 0);
    std::map<std::pair<int, int>, double> rest;
    for (const auto& [at, value] : want)
      if (at.second >= M) rest[{at.first, at.second - M}] = value;
    EXPECT_EQ(matrixOf(env, lp), rest);
  }
}

}  // namespace

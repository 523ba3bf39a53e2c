// Long rows and objectives as the problem receives them: a capacity row and a loose row over many
// columns (more terms than the pending coefficient list holds at first), a column repeated in the row, a zero
// coefficient, a column in the objective only and one in no row at all; then a bound change after
// a solve (results read before must not be served again) and the model extracted once more after a
// row was swapped (every column made again for the same variables). Each optimum is checked
// against the fractional knapsack worked out by a greedy pass, which is exact for one row.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kiv/lp_extractor_manager.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// max sum c[i] x[i], sum w[i] x[i] <= capacity, 0 <= x[i] <= ub[i], every w[i] > 0: the items
// taken by decreasing c / w.
double greedyOptimum(const std::vector<double>& c, const std::vector<double>& w, const std::vector<double>& ub,
                     double capacity) {
  std::vector<std::size_t> order(c.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return c[a] * w[b] > c[b] * w[a]; });
  double left = capacity;
  double value = 0.0;
  for (std::size_t i : order) {
    if (c[i] <= 0.0 || left <= 0.0) break;
    const double take = std::min(ub[i], left / w[i]);
    value += c[i] * take;
    left -= w[i] * take;
  }
  return value;
}

class SorvoRowTermsTest : public SorvoEnvTest {};

TEST_F(SorvoRowTermsTest, LongRowsRepeatedAndLoneColumnsAcrossSolvesAndExtractions) {
  struct Case {
    const char* what;
    KivInt n;
    double capacity;
  };
  const Case cases[] = {
      {"a few columns", 5, 2.5},
      {"a row longer than the first pending list", 3000, 700.5},
      {"a row of several thousand terms", 6000, 1500.25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const KivInt n = k.n;
    KivNumVarArray x(env_, n, 0.0, 1.0);
    // y is in the objective only (3 y, y in [0, 2]), z in nothing but the model.
    KivNumVar y(env_, 0.0, 2.0, "y");
    KivNumVar z(env_, -1.0, 5.0, KivVarTypeInt, "z");
    std::vector<double> c(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n), 1.0),
        ub(static_cast<std::size_t>(n), 1.0);
    KivNumExpr objectiveSum(env_, 0.0);
    KivNumExpr row(env_, 0.0);
    // A second row over every column that never binds: with the first it holds more coefficients
    // than the pending list has room for at first.
    KivNumExpr loose(env_, 0.0);
    for (KivInt i = 0; i < n; ++i) {
      c[static_cast<std::size_t>(i)] = static_cast<double>(i % 7 + 1) + static_cast<double>(i % 3) / 8.0;
      objectiveSum += c[static_cast<std::size_t>(i)] * x[i];
      // Column 1 gets a zero coefficient in the row (it is still bound by its own bounds).
      row += (i == 1 ? 0.0 : 1.0) * x[i];
      loose += 0.5 * x[i];
    }
    // Column 0 twice in the row: weight 1 + 2 = 3.
    row += 2.0 * x[0];
    w[0] = 3.0;
    w[1] = 1e-12;  // free of the row: taken first, fully
    objectiveSum += 3.0 * y;
    KivModel model(env_);
    KivRange capacity = row <= k.capacity;
    model.add(capacity);
    model.add(loose <= static_cast<double>(n));
    model.add(KivMaximize(env_, objectiveSum));
    model.add(z);
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    EXPECT_EQ(s->getNcols(), n + 2);
    EXPECT_EQ(s->getNrows(), 2);

    const double rowOptimum = greedyOptimum(c, w, ub, k.capacity);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), rowOptimum + 6.0, 1e-6);
    EXPECT_NEAR(sorvo.getValue(y), 2.0, 1e-9);
    EXPECT_NEAR(sorvo.getValue(x[1]), 1.0, 1e-9);
    EXPECT_GE(sorvo.getValue(z), -1.0 - 1e-9);

    // A new bound after the values were read: the next solve's values are read again.
    y.setUB(0.5);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), rowOptimum + 1.5, 1e-6);
    EXPECT_NEAR(sorvo.getValue(y), 0.5, 1e-9);

    // The row swapped for a tighter one and the model extracted again: the same variables get
    // their columns again, in a fresh problem.
    model.remove(capacity);
    const double tighter = k.capacity / 2.0;
    KivRange half = row <= tighter;
    model.add(half);
    sorvo.extract(model);
    EXPECT_EQ(s->getNcols(), n + 2);
    EXPECT_EQ(s->getNrows(), 2);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), greedyOptimum(c, w, ub, tighter) + 1.5, 1e-6);
    // And once more, unchanged: the same optimum.
    sorvo.extract(model);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), greedyOptimum(c, w, ub, tighter) + 1.5, 1e-6);
    sorvo.end();
    model.end();
  }
}

// The terms of a row handed over while the pending coefficient list is full or nearly so: the ones
// that fit are appended, the others go through the cache's hook, in order, the zero ones skipped;
// an infinite product raises the coefficient error with the terms before it in place. Read back
// from the problem, coefficient by coefficient.
TEST_F(SorvoRowTermsTest, RowTermsAroundAFullPendingList) {
  struct Case {
    const char* what;
    SVOSIZE room;   // free entries of the pending list when the terms come
    double poison;  // the value of the fourth term (0: none)
    bool raises;
  };
  const Case cases[] = {
      {"no room at all", 0, 0.0, false},
      {"room for one", 1, 0.0, false},
      {"room for two", 2, 0.0, false},
      {"room for every term", 50, 0.0, false},
      {"an infinite product after the list filled", 1, 1e308, true},
      {"an infinite product with room left", 50, 1e308, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KivNumVarArray x(env_, 6, 0.0, 1.0);
    KivModel model(env_);
    KivRange cap = x[0] <= 1.0;
    KivNumExpr sum(env_, 0.0);
    for (KivInt i = 0; i < 6; ++i) sum += 0.5 * x[i];
    KivRange loose = sum <= 10.0;
    model.add(cap);
    model.add(loose);
    model.add(KivMaximize(env_, sum));
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    KivLPExtractorManager* manager = s->getManager();
    int* capRow = manager->getRowSlot(cap.getImpl());
    int* looseRow = manager->getRowSlot(loose.getImpl());
    ASSERT_NE(capRow, nullptr);
    ASSERT_NE(looseRow, nullptr);
    std::vector<int*> columns;
    for (KivInt i = 0; i < 6; ++i) columns.push_back(manager->getColumnSlot(x[i].getImpl()));
    // The list filled with the cap row's own coefficient (a later entry replaces an earlier one).
    SVOcache* cache = s->getCache();
    do {
      s->addCoefficient(capRow, *columns[0], 1.0);
    } while (cache->nzcnt < cache->nzspace - k.room);
    ASSERT_EQ(cache->nzspace - cache->nzcnt, k.room);

    const double values[] = {1.0, 0.0, 2.0, k.poison != 0.0 ? k.poison : 3.0, 4.0};
    int* const terms[] = {columns[1], columns[2], columns[3], columns[4], columns[5]};
    const double factor = -1.5 * (k.poison != 0.0 ? 10.0 : 1.0);
    if (k.raises) {
      EXPECT_THROW(s->addRowTerms(looseRow, values, terms, 5, factor), KivSorvo::Exception);
    } else {
      s->addRowTerms(looseRow, values, terms, 5, factor);
    }
    // Expected by hand: the terms before the failing one (or all), the zero one left as it was.
    std::vector<double> expected = {0.5, factor * 1.0, 0.5, factor * 2.0, factor * 3.0, factor * 4.0};
    if (k.raises) expected[4] = expected[5] = 0.5;
    for (KivInt i = 0; i < 6; ++i)
      EXPECT_DOUBLE_EQ(s->getCoef(*looseRow, *columns[static_cast<std::size_t>(i)]),
                       expected[static_cast<std::size_t>(i)])
          << i;
    EXPECT_DOUBLE_EQ(s->getCoef(*capRow, *columns[0]), 1.0);
    sorvo.end();
    model.end();
  }
}

}  // namespace

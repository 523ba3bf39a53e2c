/*
 * Checks the constraint that ties integer variables to their mean and standard deviation, and the
 * scalar product of two float variable arrays. Two tests use bounds worked out by hand. The
 * property test posts random small instances and enumerates their assignments, so that any value
 * wrongly removed by propagation is noticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "float_test_support.h"

namespace {
constexpr double FloatSpreadInf = std::numeric_limits<double>::infinity();

TEST(FloatSpreadTest, FixedValueRaisesTheDeviation) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarArray vars(&m, 2);
  vars[0] = m.make<TestIntVar>(&m, 0, 2);
  vars[1] = m.make<TestIntVar>(&m, 5, 5);
  ZovKSRFloatExpI* mean = ZovKSRFloatVar(&m, -FloatSpreadInf, FloatSpreadInf);
  ZovKSRFloatExpI* sd = ZovKSRFloatVar(&m, -FloatSpreadInf, FloatSpreadInf);
  // The mean lies between 5 / 2 and 7 / 2. The deviation is smallest at vars[0] = 2, where both
  // values are 1.5 away from 3.5. The bound may be rounded down a little, but above 1.5 it would
  // cut off that assignment.
  m.add(ZovKSRSpread(vars, mean, sd));
  EXPECT_GE(sd->getMin(), 1.5 - 1e-9);
  EXPECT_LE(sd->getMin(), 1.5);
  EXPECT_GE(mean->getMin(), 2.5 - 1e-9);
  EXPECT_LE(mean->getMax(), 3.5 + 1e-9);
}

TEST(FloatSpreadTest, ScalarProductOfTwoArrays) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatVarArray a(&m, 2), b(&m, 2);
  a[0] = ZovKSRFloatVar(&m, 1, 2);
  a[1] = ZovKSRFloatVar(&m, -1, 1);
  b[0] = ZovKSRFloatVar(&m, 3, 3);
  b[1] = ZovKSRFloatVar(&m, 2, 4);
  ZovKSRFloatExpI* p = ZovKSRFloatScalProd(a, b);
  // The products range over [3, 6] and [-4, 4], so the sum is [-1, 10].
  EXPECT_EQ(p->getMin(), 3 - 4);
  EXPECT_EQ(p->getMax(), 6 + 4);
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRFloatVarArray c(&m, 3);
  EXPECT_THROW(ZovKSRFloatScalProd(a, c), ReportedError);
}

// Spread against enumeration: every assignment whose mean and deviation lie in the given ranges
// stays inside the propagated domains and ranges.
TEST(FloatSpreadProperty, NeverLosesAnAssignment) {
  std::mt19937_64 rng(15);
  int checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    ZovManagerI m;
    m.leaveEditMode();
    int n = 2 + static_cast<int>(rng() % 3);
    std::vector<std::int64_t> lo(n), hi(n);
    ZovKSRIntVarArray vars(&m, n);
    for (int i = 0; i < n; ++i) {
      lo[i] = static_cast<std::int64_t>(rng() % 7) - 2;
      hi[i] = lo[i] + static_cast<std::int64_t>(rng() % 4);
      vars[i] = m.make<TestIntVar>(&m, lo[i], hi[i]);
    }
    double ml = static_cast<double>(rng() % 8) * 0.5 - 1, mu = ml + static_cast<double>(rng() % 6) * 0.5;
    double sl = static_cast<double>(rng() % 4) * 0.5, su = sl + static_cast<double>(rng() % 4) * 0.5;
    if (rng() % 3 == 0) su = FloatSpreadInf;
    ZovKSRFloatExpI* mean = ZovKSRFloatVar(&m, ml, mu);
    ZovKSRFloatExpI* sd = ZovKSRFloatVar(&m, sl, su);
    bool failed = false;
    // A failure is legitimate when no assignment fits, so it is only recorded here and judged
    // during the enumeration.
    try {
      m.add(ZovKSRSpread(vars, mean, sd));
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    std::vector<std::int64_t> v(lo);
    while (true) {
      double sum = 0, squares = 0;
      for (int i = 0; i < n; ++i) sum += static_cast<double>(v[i]);
      double mv = sum / n;
      // The deviation divides by n, not by n - 1.
      for (int i = 0; i < n; ++i) squares += (static_cast<double>(v[i]) - mv) * (static_cast<double>(v[i]) - mv);
      double sv = std::sqrt(squares / n);
      // Assignments on the border of a range are skipped, since rounding would decide whether they
      // belong.
      if (mv >= ml + 1e-9 && mv <= mu - 1e-9 && sv >= sl + 1e-9 && sv <= su - 1e-9) {
        ++checked;
        ASSERT_FALSE(failed);
        for (int i = 0; i < n; ++i) EXPECT_TRUE(v[i] >= vars[i]->getMin() && v[i] <= vars[i]->getMax());
        EXPECT_TRUE(mv >= mean->getMin() - 1e-9 && mv <= mean->getMax() + 1e-9) << mv;
        EXPECT_TRUE(sv >= sd->getMin() - 1e-9 && sv <= sd->getMax() + 1e-9) << sv << " " << *sd;
      }
      // Counts like an odometer: positions at their maximum go back to lo and carry to the next. A
      // carry past the last position ends the loop.
      int i = 0;
      while (i < n && v[i] == hi[i]) v[i] = lo[i], ++i;
      if (i == n) break;
      ++v[i];
    }
    if (::testing::Test::HasFailure()) break;
  }
  // Without this the test could pass with hardly any assignment compared.
  EXPECT_GT(checked, 100);
}

}  // namespace

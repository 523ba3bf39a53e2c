/*
 * Checks sums and scalar products of float variables, both as computed expressions and in sum
 * mode, where the result is a variable tied by a constraint. The tests look at the shape of the
 * built expression, at bounds passed from summands to sum and back, and at outward rounding. A
 * property test runs both forms on the same random boxes and compares them with a grid of points.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "test_support.h"

namespace {

constexpr double FloatSumInf = std::numeric_limits<double>::infinity();

// Only the solver's own failure counts as true; another exception passes through and fails the
// test.
template <class F>
bool floatSumFails(F f) {
  try {
    f();
    return false;
  } catch (ZovKSRFailException&) {
    return true;
  }
}

class FloatSumTest : public ::testing::Test {
protected:
  FloatSumTest() { m.leaveEditMode(); }
  std::vector<ZovKSRFloatExpI*> vars(int n, double lo, double hi) {
    std::vector<ZovKSRFloatExpI*> v;
    for (int i = 0; i < n; ++i) v.push_back(ZovKSRFloatVar(&m, lo, hi));
    return v;
  }
  ZovManagerI m;
};

TEST_F(FloatSumTest, SmallSumsAndGroupsOfThirty) {
  std::vector<ZovKSRFloatExpI*> v = vars(61, 0, 1);
  // These compare pointers, not bounds: an empty sum is the manager's zero, a single summand is
  // returned itself, and two summands give the same node as ZovKSRFloatPlus.
  EXPECT_EQ(ZovKSRFloatSum(&m, 0, v.data()), m.getFloatZero());
  EXPECT_EQ(ZovKSRFloatSum(&m, 1, v.data()), v[0]);
  EXPECT_EQ(ZovKSRFloatSum(&m, 2, v.data()), ZovKSRFloatPlus(v[0], v[1]));
  auto* thirty = dynamic_cast<ZovKSRFloatArraySumI*>(ZovKSRFloatSum(&m, 30, v.data()));
  ASSERT_NE(thirty, nullptr);
  EXPECT_EQ(thirty->getSize(), 30);
  EXPECT_TRUE(thirty->isActive());  // one group of thirty, activated
  auto* fewer = dynamic_cast<ZovKSRFloatArraySumI*>(ZovKSRFloatSum(&m, 29, v.data()));
  ASSERT_NE(fewer, nullptr);
  EXPECT_FALSE(fewer->isActive());
  // 31 summands split into a full group of 30 and a rest of 1. The rest is still an array sum, not
  // the bare variable.
  auto* split = dynamic_cast<ZovKSRFloatAddI*>(ZovKSRFloatSum(&m, 31, v.data()));
  ASSERT_NE(split, nullptr);
  auto* left = dynamic_cast<ZovKSRFloatArraySumI*>(split->getLeft());
  auto* right = dynamic_cast<ZovKSRFloatArraySumI*>(split->getRight());
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->getSize(), 30);
  EXPECT_EQ(right->getSize(), 1);
  EXPECT_TRUE(left->isActive());
  ZovKSRFloatExpI* s61 = ZovKSRFloatSum(&m, 61, v.data());
  EXPECT_NE(dynamic_cast<ZovKSRFloatArraySumI*>(s61), nullptr);  // the sum of three group sums
  EXPECT_EQ(s61->getMin(), 0);
  EXPECT_EQ(s61->getMax(), 61);
  // The bound has to pass through two levels, from the outer sum to the groups and on to the
  // variables. As all minima are 0, each maximum becomes 0.5.
  s61->setMax(0.5);
  for (ZovKSRFloatExpI* x : v) EXPECT_LE(x->getMax(), 0.5);
}

TEST_F(FloatSumTest, OneInfiniteMaximum) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 1);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, 0, FloatSumInf);
  ZovKSRFloatExpI* z = ZovKSRFloatVar(&m, 0, 0);
  ZovKSRFloatExpI* terms[] = {x, y, z};
  auto* s = static_cast<ZovKSRFloatArraySumI*>(ZovKSRFloatSum(&m, 3, terms));
  EXPECT_EQ(s->getMax(), FloatSumInf);
  EXPECT_EQ(s->getMaxInfinite(), 1);
  EXPECT_EQ(s->getActiveCount(), 2);  // the fixed summand is set aside
  // y must supply what the others cannot: 3 - 1 - 0 = 2. For x the rest can be infinite, so its
  // minimum stays 0.
  s->setRange(3, FloatSumInf);
  EXPECT_EQ(y->getMin(), 2);
  EXPECT_EQ(x->getMin(), 0);
  ZovManagerI other;
  other.leaveEditMode();
  ZovKSRFloatExpI* u = ZovKSRFloatVar(&other, 0, 1);
  ZovKSRFloatExpI* w = ZovKSRFloatVar(&other, 0, FloatSumInf);
  ZovKSRFloatExpI* t = ZovKSRFloatVar(&other, 0, 1);
  ZovKSRFloatExpI* more[] = {u, w, t};
  ZovKSRFloatExpI* s2 = ZovKSRFloatSum(&other, 3, more);
  // An infinite maximum does not hinder this direction, which needs only the minima: 0.5 - 0 - 0
  // for each summand.
  s2->setMax(0.5);
  EXPECT_EQ(u->getMax(), 0.5);
  EXPECT_EQ(w->getMax(), 0.5);
  EXPECT_EQ(t->getMax(), 0.5);
}

TEST_F(FloatSumTest, FixedSummandsAreRoundedOutward) {
  for (bool sumMode : {false, true}) {
    ZovManagerI local;
    local.leaveEditMode();
    local.setSumMode(sumMode);
    std::vector<ZovKSRFloatExpI*> tenths;
    for (int i = 0; i < 10; ++i) tenths.push_back(ZovKSRFloatVar(&local, 0.1, 0.1));
    ZovKSRFloatExpI* s = ZovKSRFloatSum(&local, 10, tenths.data());
    // The comparisons are strict because adding 0.1 ten times in doubles is inexact. The bounds
    // must lie on both sides of 1, yet stay within 1e-10 of it.
    EXPECT_LT(s->getMin(), 1.0) << sumMode;
    EXPECT_GT(s->getMax(), 1.0) << sumMode;
    EXPECT_GT(s->getMin(), 0.9999999999) << sumMode;
    EXPECT_LT(s->getMax(), 1.0000000001) << sumMode;
  }
}

TEST_F(FloatSumTest, SumModeMakesAVariableTiedByTheConstraint) {
  m.setSumMode(true);
  std::vector<ZovKSRFloatExpI*> v = vars(4, 0, 10);
  ZovKSRFloatExpI* s = ZovKSRFloatSum(&m, 4, v.data());
  EXPECT_TRUE(s->isActive());
  EXPECT_EQ(s->getMin(), 0);
  EXPECT_EQ(s->getMax(), 40);
  // Nothing is propagated by hand in this test, so each narrowing must show in the other bounds at
  // once. Here each maximum becomes 8 - 0.
  s->setMax(8);
  for (ZovKSRFloatExpI* x : v) EXPECT_EQ(x->getMax(), 8);
  v[0]->setMin(5);
  v[1]->setMin(2);
  // The minima add up to 5 + 2 = 7, which leaves 8 - 7 = 1 for each of the other two.
  EXPECT_EQ(s->getMin(), 7);
  EXPECT_EQ(v[2]->getMax(), 1);
  EXPECT_EQ(v[3]->getMax(), 1);
  // With v[2] fixed at 1 the minimum of the sum reaches its maximum 8, and nothing is left for
  // v[3]. A maximum of 7.5 then has to fail.
  v[2]->setValue(1);  // set aside as fixed
  EXPECT_EQ(s->getMin(), 8);
  EXPECT_EQ(v[3]->getMax(), 0);
  EXPECT_TRUE(floatSumFails([&] { s->setMax(7.5); }));
}

TEST_F(FloatSumTest, ScalarProducts) {
  ZovKSRFloatVarArray x(&m, std::int64_t{3});
  for (int i = 0; i < 3; ++i) x[i] = ZovKSRFloatVar(&m, 1, 2);
  ZovKSRFloatArray c(&m, 3, 0.0);
  c[0] = 2;
  c[2] = -3;
  ZovKSRFloatExpI* e = ZovKSRFloatScalProd(x, c);
  // Pointer equality again: the zero coefficient c[1] leaves no term, and the negative one turns
  // into a subtraction of 3 x[2].
  EXPECT_EQ(e, ZovKSRFloatMinus(ZovKSRFloatScale(2.0, x.get(0)), ZovKSRFloatScale(3.0, x.get(2))));
  // [2, 4] - [3, 6] = [-4, 1].
  EXPECT_EQ(e->getMin(), -4);
  EXPECT_EQ(e->getMax(), 1);
  ZovKSRFloatArray negative(&m, 3, -1.0);
  EXPECT_EQ(ZovKSRFloatScalProd(x, negative)->getMax(), -3);
  ZovKSRFloatArray zeros(&m, 3, 0.0);
  ZovKSRFloatExpI* zero = ZovKSRFloatScalProd(x, zeros);
  EXPECT_EQ(zero->getMin(), 0);
  EXPECT_EQ(zero->getMax(), 0);
  // Three variables against two coefficients must be refused, here by an exception with a fixed
  // message.
  ZovKSRFloatArray two(&m, 2, 1.0);
  try {
    ZovKSRFloatScalProd(x, two);
    FAIL();
  } catch (KivCP::WrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Bad size when extracting an ZovFloatVarArray");
  }
  EXPECT_EQ(ZovKSRFloatSum(x)->getMax(), 6);
}

// Sum constraints against the computed sum: with the same summands and range, both keep every
// sampled solution (brute force over a grid).
TEST(FloatSumProperty, BothFormsKeepEverySolutionOfAGrid) {
  std::mt19937_64 rng(7);
  for (int instance = 0; instance < 60; ++instance) {
    int n = std::uniform_int_distribution<int>(3, 4)(rng);
    std::vector<std::pair<int, int>> boxes;
    for (int i = 0; i < n; ++i) {
      int a = std::uniform_int_distribution<int>(-3, 3)(rng);
      int b = std::uniform_int_distribution<int>(a, a + 3)(rng);
      boxes.push_back({a, b});
    }
    int t1 = std::uniform_int_distribution<int>(-8, 8)(rng), t2 = std::uniform_int_distribution<int>(-8, 8)(rng);
    // Both ends are multiples of 0.25, like the grid points, so totals are exact and need no
    // tolerance. For t1 = t2 = 2 the range [2.5, 2.25] is empty and no point is compared.
    double a = std::min(t1, t2) + 0.5, b = std::max(t1, t2) + 0.25;
    for (bool sumMode : {false, true}) {
      ZovManagerI m;
      m.leaveEditMode();
      m.setSumMode(sumMode);
      std::vector<ZovKSRFloatExpI*> v;
      for (auto [lo, hi] : boxes) v.push_back(ZovKSRFloatVar(&m, lo, hi));
      ZovKSRFloatExpI* s = ZovKSRFloatSum(&m, n, v.data());
      // Failing is wrong only if some grid point has its total in the range, which the loop below
      // finds out.
      bool failed = floatSumFails([&] { s->setRange(a, b); });
      // Grid points with step 0.25.
      std::vector<double> point(n);
      std::vector<int> idx(n, 0);
      for (;;) {
        double total = 0;
        for (int i = 0; i < n; ++i) total += point[i] = boxes[i].first + 0.25 * idx[i];
        if (total >= a && total <= b) {
          ASSERT_FALSE(failed) << instance << " " << sumMode;
          for (int i = 0; i < n; ++i) {
            ASSERT_LE(v[i]->getMin(), point[i]) << instance << " " << sumMode;
            ASSERT_GE(v[i]->getMax(), point[i]) << instance << " " << sumMode;
          }
        }
        // Moves to the next grid point: a coordinate stepping past its upper end returns to index
        // 0 and carries on to the next. A box such as [2, 2] has one point and carries at once.
        int i = 0;
        while (i < n && boxes[i].first + 0.25 * ++idx[i] > boxes[i].second) idx[i++] = 0;
        if (i == n) break;
      }
    }
  }
}

}  // namespace

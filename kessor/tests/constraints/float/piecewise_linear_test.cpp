#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "float_test_support.h"

namespace {
constexpr double PiecewiseLinearInf = std::numeric_limits<double>::infinity();

// Keeps the value of an integer report, then throws.
class RecordingReporter : public ThrowingReporter {
public:
  void reportInt(int code, const char* a, const char* b, std::int64_t value) override {
    this->value = value;
    text = b;
    ThrowingReporter::reportInt(code, a, b, value);
  }
  std::int64_t value = -1;
  std::string text;
};

class PiecewiseLinearTest : public FloatFixture {
protected:
  ZovKSRFloatExpI* coordinate(ZovKSRFloatExpI* x, double first, const std::vector<double>& p,
                              const std::vector<double>& v, double last) {
    return ZovKSRCoordinatePiecewiseLinear(x, first, floatArray(m, p), floatArray(m, v), last);
  }
};

TEST_F(PiecewiseLinearTest, JumpTakesTheValueOfThePieceStartingThere) {
  ZovKSRFloatExpI* x = var(-10, 10);
  auto* y = static_cast<ZovKSRSegmentedExpI*>(coordinate(x, 0, {0, 1, 1, 2}, {0, 1, 3, 3}, 0));
  EXPECT_EQ(y->getIndexVar()->getSize(), 4);  // five pieces less one jump
  EXPECT_EQ(y->getArgument(), x);
  EXPECT_EQ(y->getMin(), 0);
  EXPECT_EQ(y->getMax(), 3);
  x->setValue(1);
  m.getQueue()->propagate();
  EXPECT_EQ(y->getMin(), 3);
  EXPECT_EQ(y->getMax(), 3);
}

TEST_F(PiecewiseLinearTest, PropagatesBothWays) {
  ZovKSRFloatExpI* x = var(-PiecewiseLinearInf, PiecewiseLinearInf);
  ZovKSRFloatExpI* y = coordinate(x, 0, {0, 10}, {0, 10}, 0);
  ZovKSRIntVarI* index = static_cast<ZovKSRSegmentedExpI*>(y)->getIndexVar();
  EXPECT_EQ(index->getSize(), 3);
  m.getTrail()->setTrailing(true);
  m.pushState();
  x->setRange(2, 4);
  m.getQueue()->propagate();
  EXPECT_EQ(y->getMin(), 2);
  EXPECT_EQ(y->getMax(), 4);
  EXPECT_TRUE(index->isFixed());
  EXPECT_TRUE(fails([&] {
    y->setRange(20, 30);
    m.getQueue()->propagate();
  }));
  m.popState();
  m.pushState();
  y->setRange(5, 6);
  m.getQueue()->propagate();
  EXPECT_EQ(x->getMin(), 5);
  EXPECT_EQ(x->getMax(), 6);
  m.popState();
  // Removing a piece number narrows at the next propagation: without the rays x stays in [0, 10].
  index->setRange(1, 1);
  m.getQueue()->propagate();
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(x->getMax(), 10);
}

TEST_F(PiecewiseLinearTest, ArgumentErrors) {
  struct Case {
    std::vector<double> points;
    double first;
    int code;
    std::int64_t value;
  };
  const Case cases[] = {
      {{0, 1, 1, 1, 2}, 0, 7, 3},           // three equal points: the position of the third
      {{0, 2, 1}, 0, 7, 1},                 // decreasing: the position of the first
      {{0, 1}, PiecewiseLinearInf, 32, 0},  // infinite slope
      {{}, 0, 5, 0},                        // no point
  };
  for (const Case& c : cases) {
    ZovManagerI mm;
    mm.leaveEditMode();
    RecordingReporter reporter;
    mm.setErrorReporter(&reporter);
    std::vector<double> values(c.points.size(), 1.0);
    ZovKSRFloatArray p(&mm, static_cast<std::int64_t>(c.points.size()), 0.0);
    for (std::size_t i = 0; i < c.points.size(); ++i) p[static_cast<std::int64_t>(i)] = c.points[i];
    ZovKSRFloatArray v(&mm, static_cast<std::int64_t>(values.size()), 1.0);
    try {
      ZovKSRCoordinatePiecewiseLinear(ZovKSRFloatVar(&mm, 0, 1), c.first, p, v, 0);
      ADD_FAILURE() << "no report";
    } catch (ReportedError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(reporter.value, c.value);
    }
  }
}

TEST_F(PiecewiseLinearTest, SlopeForms) {
  // No breakpoint: the linear expression 2 (x - 1) + 3.
  ZovKSRFloatExpI* x = var(0, 2);
  ZovKSRFloatArray none(&m, 0, 0.0);
  ZovKSRFloatExpI* linear = ZovKSRSlopePiecewiseLinear(x, none, floatArray(m, {2}), 1, 3);
  EXPECT_EQ(linear->getMin(), 1);
  EXPECT_EQ(linear->getMax(), 5);

  // A jump of 2 at 0 with slopes 1 around it and f(0) = 5: 3 just before 0, 5 at 0.
  struct Case {
    double x, y;
  };
  for (Case c : {Case{-1, 2}, Case{0, 5}, Case{1, 6}}) {
    ZovManagerI mm;
    mm.leaveEditMode();
    ZovKSRFloatExpI* xv = ZovKSRFloatVar(&mm, c.x, c.x);
    ZovKSRFloatExpI* y = ZovKSRSlopePiecewiseLinear(xv, floatArray(mm, {0, 0}), floatArray(mm, {1, 2, 1}), 0, 5);
    EXPECT_LE(y->getMin(), c.y);
    EXPECT_GE(y->getMin(), c.y - 1e-9);
    EXPECT_GE(y->getMax(), c.y);
    EXPECT_LE(y->getMax(), c.y + 1e-9);
  }

  // A slope of 1/3 is held as the interval of its two roundings.
  ZovKSRPointSegmentI third(0, 0, 3, 1);
  EXPECT_LT(third.getSlopeLo(), third.getSlopeHi());
  EXPECT_LE(third.getLowestY(1.5), 0.5);
  EXPECT_GE(third.getHighestY(1.5), 0.5);
}

// A function that is not monotone (slope -1, points (-2, -3) (-1, -1.5) (3, -1), slope -0.5) of
// e = x + y over x, y in [-2, 2], whose bounds do not follow its narrowing, narrowed to a range:
// the float image of e keeps the integers of the pieces' pre-images, and fails where no piece has
// one. The hull of the pre-images held integers where no piece did, and a search splitting f(e)
// went on without end. Reference: enumeration of x and y.
TEST_F(PiecewiseLinearTest, OverAnIntegerExpressionEachPieceKeepsItsIntegers) {
  const std::vector<double> points{-2, -1, 3}, values{-3, -1.5, -1};
  const double first = -1, last = -0.5;
  auto f = [&](double t) {
    if (t < points.front()) return values.front() + first * (t - points.front());
    if (t >= points.back()) return values.back() + last * (t - points.back());
    std::size_t k = 1;
    while (points[k] <= t) ++k;
    return values[k - 1] + (values[k] - values[k - 1]) * (t - points[k - 1]) / (points[k] - points[k - 1]);
  };
  struct Case {
    double lo, hi;
  };
  const Case cases[] = {
      {-1.0000000093, -1.0000000088},  // just below f(-4) = f(3) = -1: four pieces, no integer
      {-1.3, -1.26},                   // between f(0) and f(1)
      {-1.0000001, -0.9999999},        // f(-4) and f(3)
      {-1.2, -1.1},                    // f(2)
      {-2.5, -1.4},                    // f(-3), f(-1) and f(4)
      {-3.5, -2.5},                    // f(-2)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f(e) in [" << c.lo << ", " << c.hi << "]");
    double lo = PiecewiseLinearInf, hi = -PiecewiseLinearInf;
    for (int a = -2; a <= 2; ++a)
      for (int b = -2; b <= 2; ++b)
        if (const double k = a + b; f(k) >= c.lo && f(k) <= c.hi) {
          lo = std::min(lo, k);
          hi = std::max(hi, k);
        }
    ZovManagerI mm;
    mm.leaveEditMode();
    ZovKSRIntExpI* e = ZovKSRIntExp::plus(ZovKSRIntVar(&mm, -2, 2).getImpl(), ZovKSRIntVar(&mm, -2, 2).getImpl());
    ZovKSRFloatExpI* v = ZovKSRToFloatExp(e);
    ZovKSRFloatExpI* y =
        ZovKSRCoordinatePiecewiseLinear(v, first, floatArray(mm, points), floatArray(mm, values), last);
    const bool failed = fails([&] {
      y->setRange(c.lo, c.hi);
      mm.getQueue()->propagate();
    });
    ASSERT_EQ(failed, lo > hi);
    if (failed) continue;
    EXPECT_EQ(v->getMin(), lo);
    EXPECT_EQ(v->getMax(), hi);
  }
}

// Random functions with jumps, boxes and ranges: every sampled x of the box whose value lies in
// the range stays in the propagated box, and so does its value.
TEST(PiecewiseLinearProperty, NeverLosesAPoint) {
  std::mt19937_64 rng(2026);
  int checked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    ZovManagerI m;
    m.leaveEditMode();
    int n = 1 + static_cast<int>(rng() % 6);
    std::vector<double> p, v;
    double at = -4;
    for (int i = 0; i < n; ++i) {
      bool jump = i > 0 && p.back() != (i > 1 ? p[i - 2] : PiecewiseLinearInf) && rng() % 4 == 0;
      if (!jump) at += 0.25 + static_cast<double>(rng() % 8) * 0.5;
      p.push_back(at);
      v.push_back(static_cast<double>(rng() % 13) * 0.5 - 3);
    }
    double first = static_cast<double>(rng() % 5) - 2, last = static_cast<double>(rng() % 5) - 2;
    // f with every piece closed on the left: the last point with p <= t decides.
    auto f = [&](double t) {
      if (t < p[0]) return v[0] + first * (t - p[0]);
      if (t >= p[n - 1]) return v[n - 1] + last * (t - p[n - 1]);
      int k = 0;
      while (k + 1 < n && p[k + 1] <= t) ++k;
      return v[k] + (v[k + 1] - v[k]) * (t - p[k]) / (p[k + 1] - p[k]);
    };
    double xl = static_cast<double>(rng() % 12) - 7, xu = xl + static_cast<double>(rng() % 10);
    if (rng() % 4 == 0) xl = -PiecewiseLinearInf;
    double yl = static_cast<double>(rng() % 12) - 6, yu = yl + static_cast<double>(rng() % 6);
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, xl, xu);
    bool failed = false;
    ZovKSRFloatExpI* y = nullptr;
    try {
      y = ZovKSRCoordinatePiecewiseLinear(x, first, floatArray(m, p), floatArray(m, v), last);
      y->setRange(yl, yu);
      m.getQueue()->propagate();
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    std::vector<double> ts(p.begin(), p.end());
    std::uniform_real_distribution<double> u(std::max(xl, -20.0), xu);
    for (int i = 0; i < 60; ++i) ts.push_back(u(rng));
    ts.push_back(xu);
    for (double t : ts) {
      if (!(t >= xl && t <= xu)) continue;
      double ft = f(t);
      if (!(ft >= yl + 1e-9 && ft <= yu - 1e-9)) continue;
      ++checked;
      ASSERT_FALSE(failed) << "x " << t << " f " << ft;
      EXPECT_TRUE(t >= x->getMin() && t <= x->getMax()) << "x " << t << " f " << ft << " box " << *x;
      EXPECT_TRUE(ft >= y->getMin() && ft <= y->getMax()) << "x " << t << " f " << ft << " y " << *y;
    }
  }
  EXPECT_GT(checked, 500);
}

}  // namespace

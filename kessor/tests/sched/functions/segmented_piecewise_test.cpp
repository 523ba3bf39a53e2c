#include "zovp/sched/segmented_piecewise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "float_test_support.h"
#include "zovp/constraints/float/piecewise_linear.h"
#include "zovp/sched/functions.h"

namespace {

constexpr double SegmentedPiecewiseInf = std::numeric_limits<double>::infinity();

// A segmented function drawn at random: integer starts, values and slopes (halves), some segments
// continuing the previous one, others jumping.
struct SegmentedPiecewiseDraw {
  double y0, slope0;
  std::vector<double> xs, ys, slopes;

  // The reference: the last segment starting at or before t decides; the first segment is
  // anchored at its end.
  double at(double t) const {
    std::size_t k = 0;
    while (k < xs.size() && xs[k] <= t) ++k;
    if (k == 0) return xs.empty() ? y0 : y0 + slope0 * (t - xs[0]);
    return ys[k - 1] + slopes[k - 1] * (t - xs[k - 1]);
  }
  // The value just left of t.
  double before(double t) const {
    std::size_t k = 0;
    while (k < xs.size() && xs[k] < t) ++k;
    if (k == 0) return xs.empty() ? y0 : y0 + slope0 * (t - xs[0]);
    return ys[k - 1] + slopes[k - 1] * (t - xs[k - 1]);
  }
  std::int64_t count() const { return static_cast<std::int64_t>(xs.size()) + 1; }
};

SegmentedPiecewiseDraw segmentedPiecewiseDraw(std::mt19937_64& rng) {
  SegmentedPiecewiseDraw d;
  int n = static_cast<int>(rng() % 5);
  d.y0 = static_cast<double>(rng() % 9) - 4;
  // A single segment is a constant (a line over the whole axis has no finite anchor).
  d.slope0 = n == 0 ? 0 : static_cast<double>(rng() % 5) * 0.5 - 1;
  double start = -6 + static_cast<double>(rng() % 3);
  for (int k = 0; k < n; ++k) {
    double previous = k == 0 ? d.y0 : d.ys.back() + d.slopes.back() * (start - d.xs.back());
    bool jump = rng() % 2 == 0;
    d.xs.push_back(start);
    d.ys.push_back(jump ? static_cast<double>(rng() % 9) - 4 : previous);
    d.slopes.push_back(static_cast<double>(rng() % 5) * 0.5 - 1);
    start += 1 + static_cast<double>(rng() % 3);
  }
  return d;
}

ZovsSegmentedFunctionI* segmentedPiecewiseFunction(ZovArrayAllocator& allocator, const SegmentedPiecewiseDraw& d,
                                                   std::vector<std::unique_ptr<ZovsSegmentedFunctionI>>& kept) {
  kept.push_back(std::make_unique<ZovsSegmentedFunctionI>(&allocator, d.count(), d.y0, d.slope0, d.xs.data(),
                                                          d.ys.data(), d.slopes.data()));
  return kept.back().get();
}

class SegmentedPiecewiseTest : public FloatFixture {
protected:
  ZovArrayAllocatorCPP allocator;
  std::vector<std::unique_ptr<ZovsSegmentedFunctionI>> kept;
};

TEST_F(SegmentedPiecewiseTest, PiecesOfAFunctionWithAJump) {
  // 1 + (x - 0) left of 0 (value 1 at 0), then 3 on [0, 2), then 3 + 0.5 (x - 2) from 2 on: one
  // jump (at 0), so three pieces: the ray to 0, [0, 2] and the ray from 2.
  double xs[] = {0, 2};
  double ys[] = {3, 3};
  double slopes[] = {0, 0.5};
  ZovsSegmentedFunctionI f(&allocator, 3, 1, 1, xs, ys, slopes);
  ZovKSRFloatExpI* x = var(-SegmentedPiecewiseInf, SegmentedPiecewiseInf);
  auto* y = static_cast<ZovKSRSegmentedExpI*>(ZovKSRPiecewiseLinear(x, &f));
  EXPECT_EQ(y->getArgument(), x);
  EXPECT_EQ(y->getIndexVar()->getSize(), 3);
  m.getTrail()->setTrailing(true);
  struct Case {
    double lo, hi, yLo, yHi;
  };
  // x in [lo, hi]: the hull of f there (the value 1 just left of 0 is approached, not reached).
  for (Case c : {Case{0, 0, 3, 3}, Case{-1, -1, 0, 0}, Case{-2, 0, -1, 3}, Case{1, 4, 3, 4}, Case{-0.5, 6, 0.5, 5}}) {
    m.pushState();
    x->setRange(c.lo, c.hi);
    m.getQueue()->propagate();
    EXPECT_NEAR(y->getMin(), c.yLo, 1e-9) << c.lo << " " << c.hi;
    EXPECT_NEAR(y->getMax(), c.yHi, 1e-9) << c.lo << " " << c.hi;
    m.popState();
  }
  // Back from y: y in [3, 3] leaves x in [0, 2].
  m.pushState();
  y->setRange(3, 3);
  m.getQueue()->propagate();
  EXPECT_NEAR(x->getMin(), 0, 1e-9);
  EXPECT_NEAR(x->getMax(), 2, 1e-9);
  m.popState();
}

TEST_F(SegmentedPiecewiseTest, SingleSegmentIsItsValue) {
  for (double slope : {0.0, 2.0}) {
    ZovsSegmentedFunctionI f(&allocator, 1, 4, slope, nullptr, nullptr, nullptr);
    ZovKSRFloatExpI* y = ZovKSRPiecewiseLinear(var(-3, 5), &f);
    EXPECT_EQ(y->getMin(), 4);
    EXPECT_EQ(y->getMax(), 4);
  }
}

// Random functions: with x fixed to each integer point the expression is f there; over a range
// of x its bounds are the hull of f (integer points and the values left of jumps); with a range
// on y no integer point of x whose value lies in it is lost.
TEST_F(SegmentedPiecewiseTest, MatchesTheFunctionAtEveryIntegerPoint) {
  std::mt19937_64 rng(133);
  m.getTrail()->setTrailing(true);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    SegmentedPiecewiseDraw d = segmentedPiecewiseDraw(rng);
    ZovsSegmentedFunctionI* f = segmentedPiecewiseFunction(allocator, d, kept);
    for (int t = -8; t <= 8; ++t) ASSERT_DOUBLE_EQ(f->evaluate(t), d.at(t)) << t;
    ZovKSRFloatExpI* x = var(-8, 8);
    ZovKSRFloatExpI* y = ZovKSRPiecewiseLinear(x, f);
    int a = static_cast<int>(rng() % 17) - 8, b = std::min(8, a + static_cast<int>(rng() % 6));
    m.pushState();
    x->setRange(a, b);
    m.getQueue()->propagate();
    double lo = SegmentedPiecewiseInf, hi = -SegmentedPiecewiseInf;
    for (int t = a; t <= b; ++t) {
      lo = std::min({lo, d.at(t), t > a ? d.before(t) : lo});
      hi = std::max({hi, d.at(t), t > a ? d.before(t) : hi});
    }
    EXPECT_NEAR(y->getMin(), lo, 1e-9) << a << " " << b;
    EXPECT_NEAR(y->getMax(), hi, 1e-9) << a << " " << b;
    m.popState();
    for (int t = -8; t <= 8; ++t) {
      m.pushState();
      x->setRange(t, t);
      m.getQueue()->propagate();
      EXPECT_NEAR(y->getMin(), d.at(t), 1e-9) << t;
      EXPECT_NEAR(y->getMax(), d.at(t), 1e-9) << t;
      m.popState();
    }
    double yl = static_cast<double>(rng() % 9) - 4, yu = yl + static_cast<double>(rng() % 4);
    std::vector<int> inRange;
    for (int t = -8; t <= 8; ++t)
      if (d.at(t) >= yl && d.at(t) <= yu) inRange.push_back(t);
    m.pushState();
    bool failed = fails([&] {
      y->setRange(yl, yu);
      m.getQueue()->propagate();
    });
    for (int t : inRange) {
      ASSERT_FALSE(failed) << t;
      EXPECT_TRUE(t >= x->getMin() && t <= x->getMax()) << t << " " << *x;
    }
    m.popState();
  }
}

}  // namespace

/*
 * Tests the constraint that keeps a point (x, y) on a union of linear pieces, a ray at each end
 * and segments between. The helper piecewise builds and posts it from breakpoints, while evaluate
 * computes the same function directly as a reference. Hand-written cases follow how narrowing x, y
 * or the piece number reaches the others, and a random test checks that graph points inside the
 * starting box survive. A propagation failure arrives as a ZovKSRFailException, which fails turns
 * into a bool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

template <class F>
bool fails(F f) {
  try {
    f();
    return false;
  } catch (ZovKSRFailException&) {
    return true;
  }
}

// The function through the points p[i], v[i] (a repeated abscissa is a jump), with the given slopes
// before the first point and after the last: its pieces in the union of (x, y).
ZovKSRConvexUnionConstraintI* piecewise(ZovManagerI& m, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y, double firstSlope,
                                        const std::vector<double>& p, const std::vector<double>& v, double lastSlope) {
  // p must be non-empty and non-decreasing. The n points leave n - 1 gaps and two rays, so n + 1
  // pieces, less one for each repeated abscissa: {0, 1, 1, 2} gives 5 - 1 = 4.
  std::size_t n = p.size();
  std::int64_t pieces = static_cast<std::int64_t>(n) + 1;
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (p[i + 1] == p[i]) --pieces;
  // The range 0..n + 1 is wider than the piece numbers: two points give 0..3 for three pieces. The
  // constraint has to drop the surplus itself, since SegmentAndRays expects the index to end up
  // fixed.
  ZovKSRIntVarI* index = ZovKSRIntVar(&m, 0, static_cast<std::int64_t>(n) + 1).getImpl();
  auto* u = m.make<ZovKSRConvexUnionConstraintI>(&m, pieces, x, y, index);
  // Pieces go in from left to right, which gives the numbers the tests rely on: 0 for the first
  // ray, then the segments, then the last ray. The union is complete before buildOrders runs and
  // is posted only after that.
  u->addPiece(m.make<ZovKSRFirstSegmentI>(p[0], v[0], v[0], firstSlope));
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (p[i + 1] > p[i]) u->addPiece(m.make<ZovKSRPointSegmentI>(p[i], v[i], p[i + 1], v[i + 1]));
  u->addPiece(m.make<ZovKSRLastSegmentI>(p[n - 1], v[n - 1], v[n - 1], lastSlope));
  u->buildOrders();
  m.add(u);
  return u;
}

// The same function evaluated directly: closed on the left of each piece, so a jump takes the value
// of the piece that starts there.
long double evaluate(double firstSlope, const std::vector<double>& p, const std::vector<double>& v, double lastSlope,
                     long double x) {
  std::size_t n = p.size();
  // These two returns leave p[0] <= x < p[n - 1] for the search below, so it stops before i + 1
  // runs past the end. A single point never reaches it.
  if (x < p[0]) return v[0] + (x - p[0]) * static_cast<long double>(firstSlope);
  if (x >= p[n - 1]) return v[n - 1] + (x - p[n - 1]) * static_cast<long double>(lastSlope);
  std::size_t i = 0;
  while (!(p[i] <= x && x < p[i + 1])) ++i;
  // The width cannot be zero, because a repeated abscissa never satisfies p[i] <= x < p[i + 1].
  // With p = {0, 1, 1, 2} and x = 1 the search passes i = 0 and i = 1 and stops at 2, the right
  // side of the jump.
  long double slope = (static_cast<long double>(v[i + 1]) - v[i]) / (static_cast<long double>(p[i + 1]) - p[i]);
  return v[i] + (x - p[i]) * slope;
}

class ConvexUnionTest : public ::testing::Test {
protected:
  ConvexUnionTest() { m.leaveEditMode(); }
  ZovManagerI m;
};

TEST_F(ConvexUnionTest, SegmentAndRays) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -Inf, Inf);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -Inf, Inf);
  // The function is 0 up to x = 0, then y = x, then 10 from x = 10 on. This bounds y to [0, 10] at
  // the post, while the flat rays leave x unbounded.
  ZovKSRConvexUnionConstraintI* u = piecewise(m, x, y, 0, {0, 10}, {0, 10}, 0);
  ASSERT_EQ(u->getCount(), 3);
  EXPECT_EQ(y->getMin(), 0);
  EXPECT_EQ(y->getMax(), 10);
  EXPECT_EQ(x->getMin(), -Inf);
  x->setRange(2, 4);
  EXPECT_EQ(y->getMin(), 2);
  EXPECT_EQ(y->getMax(), 4);
  EXPECT_TRUE(u->getPiece(0)->isExcluded());
  EXPECT_FALSE(u->getPiece(1)->isExcluded());
  EXPECT_TRUE(u->getPiece(2)->isExcluded());
  EXPECT_TRUE(u->getIndex()->isFixed());
  EXPECT_EQ(u->getIndex()->getValue(), 1);
  // y is already within [2, 4], so the range [20, 30] has nothing in common with it.
  EXPECT_TRUE(fails([&] { y->setRange(20, 30); }));
}

TEST_F(ConvexUnionTest, AJumpTakesTheValueOfThePieceStartingThere) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -Inf, Inf);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -Inf, Inf);
  ZovKSRConvexUnionConstraintI* u = piecewise(m, x, y, 0, {0, 1, 1, 2}, {0, 1, 3, 3}, 0);
  ASSERT_EQ(u->getCount(), 4);
  x->setValue(1);
  EXPECT_EQ(y->getMin(), 3);
  EXPECT_EQ(y->getMax(), 3);
  // Piece 1 rises to (1, 1), but x = 1 belongs to the piece that starts there, so this one is out
  // although it touches x = 1.
  EXPECT_TRUE(u->getPiece(1)->isExcluded());
  // Backwards: y in [1.5, 2.5] meets no piece; y in [0.25, 0.5] gives x in [0.25, 0.5].
  ZovManagerI other;
  // The backward cases take managers of their own, so that they start neither from the x narrowed
  // above nor from a state left by a failure.
  other.leaveEditMode();
  ZovKSRFloatExpI* x2 = ZovKSRFloatVar(&other, -Inf, Inf);
  ZovKSRFloatExpI* y2 = ZovKSRFloatVar(&other, -Inf, Inf);
  piecewise(other, x2, y2, 0, {0, 1, 1, 2}, {0, 1, 3, 3}, 0);
  EXPECT_TRUE(fails([&] { y2->setRange(1.5, 2.5); }));
  ZovManagerI third;
  third.leaveEditMode();
  ZovKSRFloatExpI* x3 = ZovKSRFloatVar(&third, -Inf, Inf);
  ZovKSRFloatExpI* y3 = ZovKSRFloatVar(&third, -Inf, Inf);
  piecewise(third, x3, y3, 0, {0, 1, 1, 2}, {0, 1, 3, 3}, 0);
  y3->setRange(0.25, 0.5);
  EXPECT_EQ(x3->getMin(), 0.25);
  EXPECT_EQ(x3->getMax(), 0.5);
}

TEST_F(ConvexUnionTest, RemovingAPieceNumberNarrows) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -5, 20);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -Inf, Inf);
  // The first ray gives y = -5 at x = -5, the segment climbs from (0, 0) to (10, 5), and the last
  // ray falls back to y = 5 - 10 = -5 at x = 20. Both ends of the box thus reach the minimum,
  // which is why it outlives the first removal.
  ZovKSRConvexUnionConstraintI* u = piecewise(m, x, y, 1, {0, 10}, {0, 5}, -1);
  EXPECT_EQ(y->getMin(), -5);
  EXPECT_EQ(y->getMax(), 5);
  u->getIndex()->removeValue(0);  // the ray before 0
  EXPECT_TRUE(u->getPiece(0)->isExcluded());
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(y->getMin(), -5);  // still reached on the last ray
  u->getIndex()->removeValue(2);
  EXPECT_EQ(x->getMax(), 10);
  EXPECT_EQ(y->getMin(), 0);
  EXPECT_EQ(y->getMax(), 5);
}

TEST_F(ConvexUnionTest, ABoxMeetingNoPieceFails) {
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 2, 4);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, 5, 6);
  // On x in [2, 4] the function takes the values 2 to 4, which miss [5, 6], so the post inside
  // piecewise throws.
  EXPECT_TRUE(fails([&] { piecewise(m, x, y, 0, {0, 10}, {0, 10}, 0); }));
}

TEST_F(ConvexUnionTest, PiecesAndTheirDisplay) {
  ZovKSRPointSegmentI third(0, 0, 3, 1);
  // 1/3 has no exact double, so the slope is held as two neighbouring doubles that enclose it.
  EXPECT_LT(third.getSlopeLo(), third.getSlopeHi());
  EXPECT_LE(third.getSlopeLo(), 1.0L / 3);
  EXPECT_GE(third.getSlopeHi(), 1.0L / 3);
  EXPECT_EQ(std::nextafter(third.getSlopeLo(), 1.0), third.getSlopeHi());
  // The two middle arguments are the y values at the end point x = 0, here 1 and 2. The maximum is
  // the larger, and slope 2 sends y to -Inf on the left.
  ZovKSRFirstSegmentI first(0, 1, 2, 2);
  EXPECT_EQ(first.getMinX(), -Inf);
  EXPECT_EQ(first.getMinY(), -Inf);
  EXPECT_EQ(first.getMaxY(), 2);
  EXPECT_TRUE(first.isIncreasing());
  ZovKSRLastSegmentI last(0, 1, 1, -1);
  EXPECT_EQ(last.getMaxX(), Inf);
  EXPECT_EQ(last.getMinY(), -Inf);
  EXPECT_TRUE(last.isDecreasing());
  // From (0, 1) with slope -1: x = 2 gives y = 1 - 2 = -1, and y = -3 is reached at x = 4.
  EXPECT_EQ(last.getLowestY(2), -1);
  EXPECT_EQ(last.getHighestX(-3), 4);
  std::ostringstream os;
  ZovKSRPointSegmentI flat(1, 2, 3, 2);
  // The number is set by hand, as this piece joins no union. The ray printed below keeps -1, the
  // number of a piece that was given none.
  flat.index = 4;
  flat.display(os);
  EXPECT_EQ(os.str(), "ZovKSRConvexSetI, (1,2) - (3,2) / [0,0  , index = 4\n");
  os.str("");
  last.display(os);
  EXPECT_EQ(os.str(), "ZovKSRConvexSetI, (0, [1,1]) - (inf, [-inf,-inf]) / -1  , index = -1\n");
}

// Property: on random piecewise-linear functions (jumps included) and random boxes, every sampled
// point of the graph inside the box stays inside the narrowed box.
TEST(ConvexUnionProperty, NarrowingNeverLosesAPointOfTheGraph) {
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> u(-10, 10);
  int kept = 0;
  for (int instance = 0; instance < 300; ++instance) {
    int n = std::uniform_int_distribution<int>(1, 6)(rng);
    std::vector<double> p, v;
    double at = u(rng);
    for (int i = 0; i < n; ++i) {
      // A point repeats the previous abscissa one time in five, unless the two before it already
      // coincide, so at most two points share an abscissa.
      bool jump = i > 0 && std::uniform_int_distribution<int>(0, 4)(rng) == 0 && (i < 2 || p[i - 1] != p[i - 2]);
      if (!jump && i > 0) at += std::uniform_real_distribution<double>(0.1, 5)(rng);
      p.push_back(at);
      // Rounding to eighths keeps the values exact in binary, for example 3.3 becomes 26 / 8 =
      // 3.25.
      v.push_back(std::round(u(rng) * 8) / 8);
    }
    const double slopes[] = {0, 1, -1, 0.5, -3, 1.0 / 3};
    double firstSlope = slopes[std::uniform_int_distribution<int>(0, 5)(rng)];
    double lastSlope = slopes[std::uniform_int_distribution<int>(0, 5)(rng)];
    auto range = [&](double scale) {
      double a = u(rng) * scale, b = u(rng) * scale;
      if (a > b) std::swap(a, b);
      // One draw in five opens the lower end and another the upper, never both at once.
      int open = std::uniform_int_distribution<int>(0, 4)(rng);
      return std::make_pair(open == 0 ? -Inf : a, open == 1 ? Inf : b);
    };
    auto [xa, xb] = range(1.5);
    auto [ya, yb] = range(2);
    // Samples: breakpoints and random abscissae.
    std::vector<long double> xs(p.begin(), p.end());
    for (int s = 0; s < 100; ++s) xs.push_back(u(rng) * 2);
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, xa, xb);
    ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, ya, yb);
    bool failed = fails([&] { piecewise(m, x, y, firstSlope, p, v, lastSlope); });
    for (long double sx : xs) {
      if (sx < xa || sx > xb) continue;
      long double fy = evaluate(firstSlope, p, v, lastSlope, sx);
      // Points within the margin of a y bound are skipped, since rounding in fy could put them on
      // either side.
      long double margin = 1e-9L * (1 + std::fabs(fy));
      if (fy < ya + margin || fy > yb - margin) continue;
      ++kept;
      // A failed post claims that the box holds no point of the graph, so one kept sample refutes
      // it.
      ASSERT_FALSE(failed) << "instance " << instance << " x " << static_cast<double>(sx);
      ASSERT_LE(x->getMin(), sx) << instance;
      ASSERT_GE(x->getMax(), sx) << instance;
      ASSERT_LE(y->getMin(), fy + margin) << instance << " x " << static_cast<double>(sx);
      ASSERT_GE(y->getMax(), fy - margin) << instance << " x " << static_cast<double>(sx);
    }
  }
  // Guards against an empty test: if nearly all samples missed their boxes, the assertions above
  // would hardly run.
  EXPECT_GT(kept, 1000);
}

}  // namespace

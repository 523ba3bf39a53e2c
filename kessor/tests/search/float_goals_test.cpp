/*
 * Checks the bisection goal for float variables and the shaving of their bounds. A demon that
 * records the ranges it is shown reveals which slices shaving tries, and a bound that it alone
 * enforces gives shaving something to discover. The later tests solve a small system with two
 * known solutions, collect a box per search solution, and compare the boxes or the shaved bounds
 * with those points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

constexpr double FloatGoalsInf = std::numeric_limits<double>::infinity();
constexpr double FloatGoalsMaxDouble = 1.7976931348623157e308;

// Records every range of x that propagation shows it; fails once x.max < hidden (a lower bound that
// only a test of the slice can discover).
using Ranges = std::vector<std::pair<double, double>>;
struct Witness : ZovKSRDemonI {
  Witness(ZovKSRFloatExpI* x, double hidden, Ranges* seen)
      : ZovKSRDemonI(x->getManager()), x(x), hidden(hidden), seen(seen) {}
  void propagate() override {
    // The range is recorded before the check below can fail, so a refuted slice leaves an entry
    // too.
    seen->push_back({x->getMin(), x->getMax()});
    if (x->getMax() < hidden) manager_->fail();
  }
  ZovKSRFloatExpI* x;
  double hidden;
  Ranges* seen;
};

struct FloatGoalsBox {
  double xlo, xhi, ylo, yhi;
};

// The box count is tested after next(), so a search with more than 5000 solutions stops with
// exactly 5000 boxes. Callers must assert a smaller size to know that the list is complete.
std::vector<FloatGoalsBox> solveAll(ZovManagerI& m, ZovKSRGoalI* goal, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  std::vector<FloatGoalsBox> boxes;
  ZovKSRSearchI* s = m.startNewSearch(goal);
  while (s->next() && boxes.size() < 5000) boxes.push_back({x->getMin(), x->getMax(), y->getMin(), y->getMax()});
  s->end();
  return boxes;
}

// |e| written with the conditional: e when e >= 0, -e otherwise.
ZovKSRFloatExpI* absOf(ZovKSRFloatExpI* e) {
  return ZovKSRFloatConditional(ZovKSRGeFloatCst(e, 0.0), e, ZovKSRFloatOpposite(e));
}

TEST(FloatGoalsTest, SplitPoints) {
  struct Case {
    double lo, hi, split;
  };
  // An infinite end is split off at the largest finite double, except that a range infinite on
  // both sides splits at 0. In the last case hi - lo overflows to infinity, so a midpoint taken as
  // lo + (hi - lo) / 2 would not give 0.
  for (Case c : {Case{2, 4, 3}, Case{0, FloatGoalsInf, FloatGoalsMaxDouble}, Case{-FloatGoalsInf, FloatGoalsInf, 0},
                 Case{-FloatGoalsInf, 5, -FloatGoalsMaxDouble}, Case{-FloatGoalsMaxDouble, FloatGoalsMaxDouble, 0}})
    EXPECT_EQ(ZovKSRFloatVarInstantiateI::splitPoint(c.lo, c.hi), c.split) << c.lo << " " << c.hi;
}

TEST(FloatGoalsTest, BisectionOrderAndDisplay) {
  for (bool upFirst : {false, true}) {
    ZovManagerI m;
    m.leaveEditMode();
    // Width 1 is halved to 0.5, still above 0.3, then to 0.25, which is accepted: four leaves in
    // all. The first leaf is [0, 0.25], or [0.75, 1] when the upper half goes first.
    m.setPrecision(0.3);
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 1);
    ZovKSRSearchI* s = m.startNewSearch(ZovKSRFloatVarInstantiate(x, upFirst, 0));
    ASSERT_TRUE(s->next());
    EXPECT_EQ(x->getMin(), upFirst ? 0.75 : 0);
    EXPECT_EQ(x->getMax(), upFirst ? 1 : 0.25);
    // Starts at 1 for the solution already taken by the next() above.
    std::int64_t count = 1;
    while (s->next()) ++count;
    s->end();
    EXPECT_EQ(count, 4);
  }
  // The goals below are only printed, never run.
  ZovManagerI m;
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 1);
  struct Case {
    ZovKSRGoalI* goal;
    const char* text;
  };
  for (Case c :
       {Case{ZovKSRFloatVarInstantiate(x), "ZovKSRFloatVarInstantiate"},
        Case{ZovKSRFloatVarTryUp(&m, x, 0.5), "ZovKSRFloatVarTryUp"},
        Case{ZovKSRFloatVarTryDown(&m, x, 0.5), "ZovKSRFloatVarTryDown"},
        Case{ZovKSRTestFltMin(&m, x, 0.5), "ZovKSRTestFltMin"}, Case{ZovKSRTestFltMax(&m, x, 0.5), "ZovKSRTestFltMax"},
        Case{ZovKSRSolveBoundsGoal(&m, ZovKSRFloatVarArray(&m, x), 0.1), "ZovKSRSolveBoundsGoal"}}) {
    std::ostringstream os;
    os << *c.goal;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(FloatGoalsTest, ShavingMovesBoundsPastRefutedSlices) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, 0, 10);
  Ranges seen;
  x->whenRange(m.make<Witness>(x, 4.0, &seen));
  // A precision of 0.2 or more: one fixpoint at that ratio.
  ZovKSRSolveBounds(x, 0.5);
  // The slices [0, 5] and [5, 10] both reach 4 or more, so neither is refuted and the bounds stay.
  EXPECT_EQ(x->getMin(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(0.0, 5.0));
  EXPECT_EQ(seen[1], std::make_pair(5.0, 10.0));
  ZovKSRSolveBounds(x, 0.2);
  // If each slice is a fifth of the current width, [0, 2] and then [2, 3.6] are refuted, while
  // [3.6, 4.88] reaches past 4 and survives, leaving the minimum at 3.6.
  EXPECT_LE(x->getMin(), 4);
  EXPECT_GT(x->getMin(), 3);
  // The witness looks only at x.max, so a slice at the upper end, whose maximum is 10, is never
  // refuted.
  EXPECT_EQ(x->getMax(), 10);
  ZovKSRSolveBounds(x, 1e-6);
  // A minimum above 4 would mean that a slice reaching 4 was refuted, which the witness does not
  // do.
  EXPECT_LE(x->getMin(), 4);
  EXPECT_GT(x->getMin(), 4 - 1e-4);
}

TEST(FloatGoalsTest, ShavingEdgeCases) {
  ZovManagerI m;
  m.leaveEditMode();
  // Unbounded: the first tests are x <= the most negative double and x >= the largest.
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -FloatGoalsInf, FloatGoalsInf);
  Ranges seen, seenFixed;
  // No maximum is below minus infinity, so this witness only records and never fails.
  x->whenRange(m.make<Witness>(x, -FloatGoalsInf, &seen));
  EXPECT_FALSE(ZovKSRShaveBounds(x, 0.2));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(-FloatGoalsInf, -FloatGoalsMaxDouble));
  EXPECT_EQ(seen[1], std::make_pair(FloatGoalsMaxDouble, FloatGoalsInf));
  // A fixed variable is not tested.
  ZovKSRFloatExpI* f = ZovKSRFloatVar(&m, 3, 3);
  f->whenRange(m.make<Witness>(f, 0, &seenFixed));
  EXPECT_FALSE(ZovKSRShaveBounds(f, 0.2));
  EXPECT_TRUE(seenFixed.empty());
  // An empty array does nothing.
  ZovKSRSolveBounds(ZovKSRFloatVarArray(&m, std::int64_t{0}), 0.01);
}

// |x| + |y| = 1 and y = 2x - 0.5 meet at (0.5, 0.5) and (-1/6, -5/6).
TEST(FloatGoalsTest, BisectionAndShavingEncloseEverySolution) {
  // Sixths have no exact binary form; long double keeps the enclosure checks below from hiding an
  // error of one double rounding.
  const long double solutions[2][2] = {{0.5L, 0.5L}, {-1.0L / 6, -5.0L / 6}};
  for (double shave : {0.0, 1e-3}) {
    ZovManagerI m;
    m.leaveEditMode();
    m.setPrecision(1e-7);
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -2, 2, "x");
    ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -2, 2, "y");
    m.add(ZovKSREqFloatCst(ZovKSRFloatPlus(absOf(x), absOf(y)), 1.0));
    m.add(ZovKSRFloatEq(y, ZovKSRFloatPlus(ZovKSRFloatScale(2.0, x), -0.5)));
    ZovKSRGoalI* goal = ZovAnd(ZovKSRFloatVarInstantiate(x, false, shave), ZovKSRFloatVarInstantiate(y, true, shave));
    std::vector<FloatGoalsBox> boxes = solveAll(m, goal, x, y);
    ASSERT_FALSE(boxes.empty());
    // Reaching the cap of solveAll would leave the list possibly cut short and the enclosure check
    // meaningless.
    ASSERT_LT(boxes.size(), 5000u);
    for (const auto& s : solutions) {
      bool enclosed = false;
      // Both coordinates must lie in the same box; x in one box and y in another prove nothing.
      for (const FloatGoalsBox& b : boxes)
        enclosed = enclosed || (b.xlo <= s[0] && s[0] <= b.xhi && b.ylo <= s[1] && s[1] <= b.yhi);
      EXPECT_TRUE(enclosed) << "shave " << shave << ": (" << static_cast<double>(s[0]) << ", "
                            << static_cast<double>(s[1]) << ")";
    }
    // The converse check: a box must be narrow and close to a solution, so boxes that propagation
    // failed to reject show up here. Several boxes may surround the same solution.
    for (const FloatGoalsBox& b : boxes) {
      EXPECT_LT(b.xhi - b.xlo, 1e-6);
      bool near = false;
      for (const auto& s : solutions)
        near = near || (std::fabs(static_cast<double>(s[0]) - b.xlo) < 1e-5 &&
                        std::fabs(static_cast<double>(s[1]) - b.ylo) < 1e-5);
      EXPECT_TRUE(near) << b.xlo << " " << b.ylo;
    }
  }
}

// Shaving alone narrows a box to the hull of the solutions of a system that propagation cannot
// narrow by itself.
TEST(FloatGoalsTest, ShavingReachesTheHullOfTheSolutions) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, -2, 2);
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, -2, 2);
  m.add(ZovKSREqFloatCst(ZovKSRFloatPlus(absOf(x), absOf(y)), 1.0));
  m.add(ZovKSRFloatEq(y, ZovKSRFloatPlus(ZovKSRFloatScale(2.0, x), -0.5)));
  // Taken after both constraints are posted, so the strict decrease checked below is due to
  // shaving and not to posting.
  double before = x->getMax() - x->getMin();
  ZovKSRFloatVarArray both(&m, std::int64_t{2});
  both[0] = x;
  both[1] = y;
  ZovKSRSolveBounds(both, 1e-6);
  EXPECT_LT(x->getMax() - x->getMin(), before);
  // The hull is [-1/6, 0.5] for x and [-5/6, 0.5] for y. In each pair of checks, one demands that
  // no solution is cut off and the other that the bound is within 1e-4 of the hull.
  EXPECT_LE(x->getMin(), -1.0L / 6);
  EXPECT_GT(x->getMin(), -1.0 / 6 - 1e-4);
  EXPECT_GE(x->getMax(), 0.5);
  EXPECT_LT(x->getMax(), 0.5 + 1e-4);
  EXPECT_LE(y->getMin(), -5.0L / 6);
  EXPECT_GT(y->getMin(), -5.0 / 6 - 1e-4);
  EXPECT_GE(y->getMax(), 0.5);
  EXPECT_LT(y->getMax(), 0.5 + 1e-4);
}

}  // namespace

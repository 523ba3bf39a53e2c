/*
 * Builds float expressions over bounded variables, reads the bounds they derive from their
 * operands, then narrows an expression and reads what came back to the operands. Most tests share
 * the fixture's manager m, and the narrowing made by one step stays in force for the later steps
 * of the same test. Constraints act once they are added to the manager, and a later change of a
 * bound reaches them when the queue propagates. The last test makes a new manager for each trial
 * and compares the element constraint with a plain enumeration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "float_test_support.h"

namespace {

// Given as one end of setRange, it leaves that end open so that only the other one narrows.
constexpr double FloatFunctionsInf = std::numeric_limits<double>::infinity();

using FloatFunctionsTest = FloatFixture;

TEST_F(FloatFunctionsTest, MakersShareAndFold) {
  ZovKSRFloatExpI* x = var(0, 5);
  ZovKSRFloatExpI* y = var(2, 3);
  // Equal operands must give the same object, so these comparisons are of pointers, not of bounds.
  EXPECT_EQ(ZovKSRFloatMax(x, x), ZovKSRFloatMax(x, x));
  EXPECT_EQ(ZovKSRFloatMin(x, 2.0), ZovKSRFloatMin(2.0, x));
  EXPECT_NE(ZovKSRFloatMin(x, 2.0), ZovKSRFloatMin(x, 3.0));
  // x is [0..5], already its own absolute value, so no new expression is made.
  EXPECT_EQ(ZovKSRFloatAbs(x), x);
  ZovKSRFloatExpI* negative = ZovKSRFloatAbs(var(-4, -1));
  EXPECT_EQ(negative->getMin(), 1);
  EXPECT_EQ(negative->getMax(), 4);
  EXPECT_EQ(ZovKSRFloatSquare(y), ZovKSRFloatSquare(y));
  ZovKSRFloatExpI* zero = m.getFloatZero();
  EXPECT_EQ(ZovKSRFloatSquare(zero), zero);
  m.setFloatDisplayMode(0);
  std::ostringstream os;
  // The operands print as their current bounds, so this text holds only while x and y are not
  // narrowed.
  os << *ZovKSRFloatMax(x, y) << " " << *ZovKSRFloatMin(x, 2.0) << " " << *ZovKSRFloatSquare(y);
  EXPECT_EQ(os.str(), "ZovMax([0..5], [2..3]) ZovMin([0..5], 2) ZovSquare([2..3])");
}

TEST_F(FloatFunctionsTest, NarrowingEdgeCases) {
  // max(x, y) narrowed to [4, 10]: y cannot reach 4, so x takes it.
  ZovKSRFloatExpI* x = var(0, 5);
  ZovKSRFloatExpI* y = var(2, 3);
  // The request for 10 is looser than what x can reach, so x keeps its maximum of 5.
  ZovKSRFloatMax(x, y)->setRange(4, 10);
  EXPECT_EQ(x->getMin(), 4);
  EXPECT_EQ(x->getMax(), 5);
  EXPECT_EQ(y->getMin(), 2);

  ZovKSRFloatExpI* a = var(-3, 5);
  // The negative side of a reaches only |-3| = 3, below 4, so what is left is [4, 5].
  ZovKSRFloatAbs(a)->setRange(4, 10);
  EXPECT_EQ(a->getMin(), 4);
  EXPECT_EQ(a->getMax(), 5);

  ZovKSRFloatExpI* s = var(-2, 3);
  ZovKSRFloatExpI* sq = ZovKSRFloatSquare(s);
  EXPECT_EQ(sq->getMin(), 0);
  EXPECT_EQ(sq->getMax(), 9);
  // The roots lie in [-2, -1] or [1, 2]. Bounds cannot show the gap between them, so s becomes
  // their hull, and its upper end may sit slightly above 2 through rounding.
  sq->setRange(1, 4);
  EXPECT_EQ(s->getMin(), -2);
  EXPECT_GE(s->getMax(), 2);
  EXPECT_LE(s->getMax(), 2.0000001);

  // A maximum with the constant 3 is at least 3, so an upper bound of 2 has no solution.
  EXPECT_TRUE(fails([&] { ZovKSRFloatMax(var(0, 1), 3.0)->setRange(-FloatFunctionsInf, 2); }));
  ZovKSRFloatExpI* c = var(0, 10);
  // The constant 3 lies above 2.5 and cannot be the minimum, so c must be, and it takes both
  // bounds.
  ZovKSRFloatMin(c, 3.0)->setRange(2, 2.5);
  EXPECT_EQ(c->getMin(), 2);
  EXPECT_EQ(c->getMax(), 2.5);
}

TEST_F(FloatFunctionsTest, ArrayExtremes) {
  std::vector<ZovKSRFloatExpI*> items;
  // Item i is [i, i + 10], so the last one, [44, 54], gives both bounds of the maximum.
  for (int i = 0; i < 45; ++i) items.push_back(var(i, i + 10));
  ZovKSRFloatExpI* mx = ZovKSRFloatArrayMax(&m, 45, items.data());
  // Three groups of 20, 20 and 5 under a three-item maximum.
  EXPECT_TRUE((ZovIsA<ZovKSRArrayFloatMax>(mx)));
  EXPECT_EQ(mx->getMin(), 44);
  EXPECT_EQ(mx->getMax(), 54);
  // An upper bound on a maximum binds every item, through the groups as well.
  mx->setRange(-FloatFunctionsInf, 50);
  for (ZovKSRFloatExpI* e : items) EXPECT_LE(e->getMax(), 50);
  ZovKSRFloatExpI* mn = ZovKSRFloatArrayMin(&m, 3, items.data());
  EXPECT_EQ(mn->getMin(), 0);
  // A lower bound on a minimum likewise lifts all of its items: 0, 1 and 2 become 2.
  mn->setRange(2, FloatFunctionsInf);
  for (int i = 0; i < 3; ++i) EXPECT_GE(items[i]->getMin(), 2);
  // Exactly one item can reach the requested minimum of a maximum: it takes it.
  ZovKSRFloatExpI *p = var(0, 1), *q = var(0, 2), *r = var(0, 9);
  ZovKSRFloatExpI* three[] = {p, q, r};
  ZovKSRFloatArrayMax(&m, 3, three)->setRange(5, FloatFunctionsInf);
  EXPECT_EQ(r->getMin(), 5);
  EXPECT_EQ(p->getMin(), 0);
}

TEST_F(FloatFunctionsTest, IntegerExpressionsOverFloats) {
  ZovKSRFloatExpI* x = var(1.2, 3.7);
  ZovKSRIntExpI* ceil = ZovCeil(x);
  EXPECT_EQ(ceil->getMin(), 2);
  EXPECT_EQ(ceil->getMax(), 4);
  // ceil(x) == 3 is 2 < x <= 3: the bound at the step is the nearest double inside.
  ceil->setRange(3, 3);
  EXPECT_EQ(x->getMin(), std::nextafter(2.0, 3.0));
  EXPECT_EQ(x->getMax(), 3);

  ZovKSRFloatExpI* r = var(0.5, 1.5);
  ZovKSRIntExpI* round = ZovRound(r);
  EXPECT_EQ(round->getMin(), 1);
  EXPECT_EQ(round->getMax(), 2);
  round->setRange(1, 1);  // 0.5 <= r < 1.5 (halves up)
  EXPECT_EQ(r->getMin(), 0.5);
  // 1.5 itself would round to 2, so the largest value left is the double just below it.
  EXPECT_EQ(r->getMax(), std::nextafter(1.5, 0.0));

  // A whole operand is its own rounding, also from 2^52 on, where v + 0.5 is no double.
  for (double v : {-9007199254740991.0, 4503599627370497.0, -3.0}) {
    ZovKSRIntExpI* whole = ZovRound(var(v, v));
    EXPECT_EQ(whole->getMin(), static_cast<std::int64_t>(v)) << v;
    EXPECT_EQ(whole->getMax(), static_cast<std::int64_t>(v)) << v;
  }

  ZovKSRIntExpI* floor = ZovFloor(var(-FloatFunctionsInf, 2.5));
  // Minus infinity has no integer counterpart; the lowest integer bound stands in for it.
  EXPECT_EQ(floor->getMin(), -ZovIntMax);
  EXPECT_EQ(floor->getMax(), 2);
  // Only whole values inside the range count: 0.5 goes up to 1 and 3.5 goes down to 3.
  ZovKSRIntExpI* toInt = ZovFloatToInt(var(0.5, 3.5));
  EXPECT_EQ(toInt->getMin(), 1);
  EXPECT_EQ(toInt->getMax(), 3);

  EXPECT_TRUE(fails([&] { ZovFloatSgn(var(-2, 0))->setRange(1, 1); }));
  ZovKSRFloatExpI* s = var(-2, 3);
  ZovKSRIntExpI* sgn = ZovFloatSgn(s);
  EXPECT_EQ(sgn->getMin(), -1);
  EXPECT_EQ(sgn->getMax(), 1);
  sgn->setRange(1, 1);  // s > 0
  // A strict s > 0 becomes a closed bound at the smallest positive double.
  EXPECT_EQ(s->getMin(), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(s->getMax(), 3);

  TestIntVar i(&m, 2, 4);
  // The ends are 2 * 0.5 = 1 and 4 * 1 = 4.
  ZovKSRFloatExpI* prod = ZovKSRIntFloatProduct(&i, var(0.5, 1));
  EXPECT_EQ(prod->getMin(), 1);
  EXPECT_EQ(prod->getMax(), 4);
}

// ---------------------------------------------------------------------------------------------
// Float element

TEST_F(FloatFunctionsTest, ElementExpression) {
  ZovKSRFloatArray a = floatArray(m, {2.5, 1.0, 4.0});
  TestIntVar x(&m, 0, 2);
  ZovKSRFloatExpI* e = ZovKSRFloatArrayElementAt(a, &x);
  EXPECT_EQ(e, ZovKSRFloatArrayElementAt(a, &x));
  EXPECT_EQ(e->getMin(), 1.0);
  EXPECT_EQ(e->getMax(), 4.0);
  // Of 2.5, 1.0 and 4.0 only the first lies in [2, 3], so the index is fixed to 0 at once, with no
  // constraint added.
  e->setRange(2.0, 3.0);
  EXPECT_TRUE(x.isFixed());
  EXPECT_EQ(x.getValue(), 0);

  // Index 3 is past the array's end, and while it is possible the expression promises no bounds.
  TestIntVar wide(&m, 0, 3);
  ZovKSRFloatExpI* open = ZovKSRFloatArrayElementAt(a, &wide);
  EXPECT_EQ(open->getMin(), -FloatFunctionsInf);
  EXPECT_EQ(open->getMax(), FloatFunctionsInf);
  TestIntVar outside(&m, 5, 9);
  EXPECT_TRUE(fails([&] { ZovKSRFloatArrayElementAt(a, &outside)->getMin(); }));
}

TEST_F(FloatFunctionsTest, ElementFormsAndSortedSupports) {
  ZovKSRFloatArray seven = floatArray(m, {1, 2, 3, 4, 5, 6, 7});
  TestIntVar x(&m, 0, 6);
  ZovKSRFloatExpI* y = var(2.5, 5.5);
  ZovKSRConstraintI* c = ZovKSRFloatElementEq(y, seven, &x);
  // Seven values give this class and two values give another one.
  EXPECT_NE(dynamic_cast<ZovFltElementEqI*>(c), nullptr);
  EXPECT_EQ(dynamic_cast<ZovFltElementEqI*>(ZovKSRFloatElementEq(var(0, 1), floatArray(m, {1, 2}), &x)), nullptr);
  m.add(c);
  // The values inside [2.5, 5.5] are 3, 4 and 5, and y shrinks to their hull.
  EXPECT_EQ(y->getMin(), 3);
  EXPECT_EQ(y->getMax(), 5);
  y->setMin(3.5);
  // The new minimum is handled here: 3 at position 2 loses its support, and y moves up to 4.
  m.getQueue()->propagate();
  EXPECT_FALSE(x.isInDomain(2));
  EXPECT_EQ(y->getMin(), 4);
  EXPECT_EQ(y->getMax(), 5);

  // y != array[x] with y fixed to 2: x keeps 1 only; fixed to 3 with x = 0 nothing fails.
  ZovKSRFloatArray two = floatArray(m, {2.0, 3.0});
  TestIntVar i(&m, 0, 1);
  m.add(m.make<ZovStaticFltElementNEqI>(var(2, 2), two, &i));
  EXPECT_TRUE(i.isFixed());
  EXPECT_EQ(i.getValue(), 1);
  TestIntVar j(&m, 0, 0);
  EXPECT_FALSE(fails([&] { m.add(m.make<ZovStaticFltElementNEqI>(var(3, 3), two, &j)); }));
}

// Both forms against enumeration: after propagation the index holds exactly the positions whose
// values lie in y's original range, and y is their hull; every solution of a search is enumerated.
TEST(FloatElementProperty, MatchesEnumeration) {
  std::mt19937_64 rng(61);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    ZovManagerI m;
    m.leaveEditMode();
    // Sizes run from 2 to 11, so both sides of the limit of 6 used below occur.
    int n = 2 + static_cast<int>(rng() % 10);
    std::vector<double> values;
    // Only seven different values exist, so duplicates are frequent.
    for (int k = 0; k < n; ++k) values.push_back(static_cast<double>(rng() % 7) * 0.5);
    ZovKSRFloatArray a = floatArray(m, values);
    // The index range may start at -1 and run past the array, so positions that select nothing are
    // covered too.
    std::int64_t lo = static_cast<std::int64_t>(rng() % 3) - 1, hi = lo + static_cast<std::int64_t>(rng() % (n + 2));
    TestIntVar x(&m, lo, hi);
    // The ends of y fall on quarters while the values are multiples of 0.5, so no value ever
    // equals an end. With yl == yu nothing fits and the constraint must fail.
    double yl = static_cast<double>(rng() % 8) * 0.5 - 0.25, yu = yl + static_cast<double>(rng() % 5) * 0.5;
    ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, yl, yu);
    std::set<std::int64_t> expected;
    double hl = FloatFunctionsInf, hh = -FloatFunctionsInf;
    for (std::int64_t v = lo; v <= hi; ++v) {
      // The index tests come first, since values[v] may only be read for a valid position.
      if (v < 0 || v >= n || values[v] < yl || values[v] > yu) continue;
      expected.insert(v);
      hl = std::min(hl, values[v]);
      hh = std::max(hh, values[v]);
    }
    bool failed = false;
    try {
      m.add(ZovKSRFloatElementEq(y, a, &x));
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    ASSERT_EQ(failed, expected.empty());
    // After a failure the domains have no defined content to compare.
    if (failed) continue;
    std::set<std::int64_t> domain;
    for (std::int64_t v = x.getMin(); v <= x.getMax(); ++v)
      if (x.isInDomain(v)) domain.insert(v);
    if (n <= 6) {
      EXPECT_EQ(domain, expected);
    } else {
      // The sorted form removes what its walks pass: a superset of the supported positions.
      for (std::int64_t v : expected) EXPECT_TRUE(domain.count(v));
    }
    // The hull must be exact in both forms, even where the index domain is only a superset.
    EXPECT_EQ(y->getMin(), hl);
    EXPECT_EQ(y->getMax(), hh);
  }
}

}  // namespace

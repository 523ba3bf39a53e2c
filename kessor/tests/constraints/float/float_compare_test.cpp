/*
 * Tests the comparison constraints between float expressions and with constants: the bounds they
 * narrow, when they fail, how they print and what their opposites are. Tables of rows drive the
 * broad checks, each row pairing a comparison with its expected ranges, texts or plain double
 * relation. Managers leave edit mode before anything is posted, and a violation then shows as an
 * exception from add or from a later change to a variable, which floatCompareFails turns into a
 * bool.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

constexpr double FloatCompareInf = std::numeric_limits<double>::infinity();

// Only ZovKSRFailException counts as a failure; an exception of another type passes through to the
// test.
template <class F>
bool floatCompareFails(F f) {
  try {
    f();
    return false;
  } catch (ZovKSRFailException&) {
    return true;
  }
}

// c is dereferenced and must not be null. That matters for opposites, since getOpposite can return
// null, a case the property test below skips.
std::string show(const ZovKSRConstraintI* c) {
  std::ostringstream os;
  os << *c;
  return os.str();
}

class FloatCompareTest : public ::testing::Test {
protected:
  FloatCompareTest() {
    m.leaveEditMode();
    // Set for the whole fixture because DisplayAndOpposites compares printed ranges such as
    // x[0..1] character by character.
    m.setFloatDisplayMode(0);
  }
  ZovKSRFloatExpI* var(double lo, double hi, const char* name = nullptr) { return ZovKSRFloatVar(&m, lo, hi, name); }
  ZovManagerI m;
};

TEST_F(FloatCompareTest, StrictComparisonsNarrowLikeTheNonStrictOnes) {
  ZovKSRFloatExpI* x = var(0, 5);
  m.add(ZovKSRLtFloatCst(x, 5.0));
  // The largest value below 5 is not used as the new bound: the closed range keeps 5, and the
  // strictness shows only once x is fixed there.
  EXPECT_EQ(x->getMax(), 5);
  EXPECT_TRUE(floatCompareFails([&] { x->setValue(5); }));

  ZovManagerI other;
  other.leaveEditMode();
  ZovKSRFloatExpI* y = ZovKSRFloatVar(&other, 3, 3);
  // y is already fixed at 3, so the post itself finds 3 > 3 false.
  EXPECT_TRUE(floatCompareFails([&] { other.add(ZovKSRGtFloatCst(y, 3.0)); }));
}

TEST_F(FloatCompareTest, Disequalities) {
  {
    ZovManagerI local;
    local.leaveEditMode();
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&local, 2, 2);
    ZovKSRFloatExpI* y = ZovKSRFloatVar(&local, 2, 2);
    EXPECT_TRUE(floatCompareFails([&] { local.add(ZovKSRNeqFloat(x, y)); }));
  }
  ZovKSRFloatExpI* x = var(2, 2);
  ZovKSRFloatExpI* y = var(2, 3);
  m.add(ZovKSRNeqFloat(x, y));
  // Taking 2 away would leave a range open at its lower end, which a minimum and maximum cannot
  // express. y therefore keeps [2, 3] until it is fixed.
  EXPECT_EQ(y->getMin(), 2);
  EXPECT_EQ(y->getMax(), 3);
  EXPECT_TRUE(floatCompareFails([&] { y->setValue(2); }));
  ZovKSRFloatExpI* z = var(0, 1);
  m.add(ZovKSRNeqFloatCst(0.5, z));
  // 0.5 lies strictly inside the new range, a hole that the two bounds cannot show, so this
  // narrowing must pass and only the exact value fails.
  z->setRange(0.25, 0.75);
  EXPECT_TRUE(floatCompareFails([&] { z->setValue(0.5); }));
}

TEST_F(FloatCompareTest, SameOperandsAndInfiniteConstants) {
  ZovKSRFloatExpI* x = var(0, 4);
  // Comparing pointers means that the reflexive comparisons hand back the manager's own true
  // constraint and not a new object that happens to hold.
  EXPECT_EQ(ZovKSRLeFloat(x, x), m.getTrueConstraint());
  EXPECT_EQ(ZovKSRGeFloat(x, x), m.getTrueConstraint());
  EXPECT_EQ(ZovKSRFloatEq(x, x), m.getTrueConstraint());
  // x < x can never hold, yet it comes back as an ordinary constraint. Posting it over [0, 4] must
  // not throw, as the add is not wrapped, and the failure appears when x gets a value.
  ZovKSRConstraintI* lt = ZovKSRLtFloat(x, x);
  EXPECT_NE(lt, m.getTrueConstraint());
  m.add(lt);
  EXPECT_TRUE(floatCompareFails([&] { x->setValue(1); }));

  ZovKSRFloatExpI* y = var(-3, 3);
  // Infinite constants exclude nothing, so both posts must leave the range as it was.
  m.add(ZovKSRLeFloatCst(y, FloatCompareInf));
  m.add(ZovKSRGeFloatCst(y, -FloatCompareInf));
  EXPECT_EQ(y->getMin(), -3);
  EXPECT_EQ(y->getMax(), 3);
}

TEST_F(FloatCompareTest, PropagationTable) {
  // x in [0, 10], y in [2, 6] (and c = 4 for the constant forms).
  struct Case {
    const char* what;
    // Rows are lambdas without captures, which convert to plain function pointers. The constant
    // forms ignore their second argument, so they expect y to stay at [2, 6].
    ZovKSRConstraintI* (*make)(ZovKSRFloatExpI*, ZovKSRFloatExpI*);
    double xlo, xhi, ylo, yhi;
  };
  // The expected bounds come from cutting the ranges against each other: x <= y lowers the maximum
  // of x from 10 to 6 and leaves y alone, because the minimum of x, 0, is below 2. Strict rows
  // expect the same numbers as the non-strict ones, and x != y changes nothing.
  const Case cases[] = {
      {"x == y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRFloatEq(x, y); }, 2, 6, 2, 6},
      {"x <= y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRLeFloat(x, y); }, 0, 6, 2, 6},
      {"x >= y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRGeFloat(x, y); }, 2, 10, 2, 6},
      {"x < y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRLtFloat(x, y); }, 0, 6, 2, 6},
      {"x > y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRGtFloat(x, y); }, 2, 10, 2, 6},
      {"x != y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRNeqFloat(x, y); }, 0, 10, 2, 6},
      {"x == 4", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSREqFloatCst(x, 4.0); }, 4, 4, 2, 6},
      {"x <= 4", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRLeFloatCst(x, 4.0); }, 0, 4, 2, 6},
      {"4 <= x", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRLeFloatCst(4.0, x); }, 4, 10, 2, 6},
      {"x >= 4", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRGeFloatCst(x, 4.0); }, 4, 10, 2, 6},
      {"4 >= x", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRGeFloatCst(4.0, x); }, 0, 4, 2, 6},
      {"x < 4", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRLtFloatCst(x, 4.0); }, 0, 4, 2, 6},
      {"4 < x", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRLtFloatCst(4.0, x); }, 4, 10, 2, 6},
      {"x > 4", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRGtFloatCst(x, 4.0); }, 4, 10, 2, 6},
      {"4 > x", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRGtFloatCst(4.0, x); }, 0, 4, 2, 6},
  };
  for (const Case& c : cases) {
    // Posting narrows the variables for good, so each row needs fresh ones.
    ZovManagerI local;
    local.leaveEditMode();
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&local, 0, 10);
    ZovKSRFloatExpI* y = ZovKSRFloatVar(&local, 2, 6);
    ZovKSRConstraintI* ct = c.make(x, y);
    // The starting ranges overlap and 4 lies inside x, so no row may be known false before it is
    // posted.
    EXPECT_FALSE(ct->isFalse()) << c.what;
    local.add(ct);
    EXPECT_EQ(x->getMin(), c.xlo) << c.what;
    EXPECT_EQ(x->getMax(), c.xhi) << c.what;
    EXPECT_EQ(y->getMin(), c.ylo) << c.what;
    EXPECT_EQ(y->getMax(), c.yhi) << c.what;
    // The opposite holds exactly where the constraint floatCompareFails on fixed values.
    ZovKSRConstraintI* opposite = ct->getOpposite();
    // Checks only that an opposite exists; FixedPairsAgreeWithTheRelation posts opposites and
    // checks what they accept.
    ASSERT_NE(opposite, nullptr) << c.what;
  }
}

TEST_F(FloatCompareTest, DisplayAndOpposites) {
  ZovKSRFloatExpI* x = var(0, 1, "x");
  ZovKSRFloatExpI* y = var(0, 1, "y");
  struct Case {
    ZovKSRConstraintI* c;
    const char* text;
    const char* opposite;
  };
  // Nothing here is posted, so x and y print as 0..1 throughout. The opposite of an ordering with
  // a constant also swaps sides: the negation of x <= 3 prints as 3 < x. Between two expressions
  // the sides stay, and x <= y becomes x > y. The constant 3 lies outside x's range, but a
  // comparison is still expected and not a constant truth value.
  const Case cases[] = {
      {ZovKSRLeFloatCst(3.0, x), "(3 <= x[0..1])", "(x[0..1] < 3)"},
      {ZovKSRLeFloatCst(x, 3.0), "(x[0..1] <= 3)", "(3 < x[0..1])"},
      {ZovKSRGeFloatCst(x, 3.0), "(x[0..1] >= 3)", "(3 > x[0..1])"},
      {ZovKSRGeFloatCst(3.0, x), "(3 >= x[0..1])", "(x[0..1] > 3)"},
      {ZovKSRLtFloatCst(x, 3.0), "(x[0..1] < 3)", "(3 <= x[0..1])"},
      {ZovKSRGtFloatCst(x, 3.0), "(x[0..1] > 3)", "(3 >= x[0..1])"},
      {ZovKSREqFloatCst(x, 3.0), "(x[0..1] == 3)", "(x[0..1] != 3)"},
      {ZovKSRNeqFloatCst(x, 3.0), "(x[0..1] != 3)", "(x[0..1] == 3)"},
      {ZovKSRFloatEq(x, y), "(x[0..1] == y[0..1])", "(x[0..1] != y[0..1])"},
      {ZovKSRLeFloat(x, y), "(x[0..1] <= y[0..1])", "(x[0..1] > y[0..1])"},
      {ZovKSRGeFloat(x, y), "(x[0..1] >= y[0..1])", "(x[0..1] < y[0..1])"},
      {ZovKSRLtFloat(x, y), "(x[0..1] < y[0..1])", "(x[0..1] >= y[0..1])"},
      {ZovKSRGtFloat(x, y), "(x[0..1] > y[0..1])", "(x[0..1] <= y[0..1])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(c.c), c.text);
    EXPECT_EQ(show(c.c->getOpposite()), c.opposite) << c.text;
    EXPECT_TRUE(c.c->isImmediate());
    EXPECT_EQ(c.c->getPriority(), 1);
  }
}

// Brute force: over a grid of fixed pairs, a comparison floatCompareFails exactly when its relation is false,
// and its opposite exactly when it is true.
TEST(FloatCompareProperty, FixedPairsAgreeWithTheRelation) {
  using Maker = ZovKSRConstraintI* (*)(ZovKSRFloatExpI*, ZovKSRFloatExpI*);
  // make and holds must state the same relation, as holds is the reference for make. Rows with a
  // constant ignore b, and their answer then repeats for each b.
  struct Rel {
    Maker make;
    bool (*holds)(double, double);
  };
  const Rel rels[] = {
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRFloatEq(x, y); },
       [](double a, double b) { return a == b; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRNeqFloat(x, y); },
       [](double a, double b) { return a != b; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRLeFloat(x, y); },
       [](double a, double b) { return a <= b; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRLtFloat(x, y); },
       [](double a, double b) { return a < b; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRGeFloat(x, y); },
       [](double a, double b) { return a >= b; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRGtFloat(x, y); },
       [](double a, double b) { return a > b; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRLtFloatCst(x, 1.0); },
       [](double a, double) { return a < 1; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRGtFloatCst(1.0, x); },
       [](double a, double) { return 1 > a; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRNeqFloatCst(x, 1.0); },
       [](double a, double) { return a != 1; }},
      {[](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRGeFloatCst(x, 1.0); },
       [](double a, double) { return a >= 1; }},
  };
  // The constant 1 of the last rows is among the values, with others on both sides, so less, equal
  // and greater all occur.
  const double values[] = {-1, 0, 1, 2};
  for (const Rel& r : rels) {
    for (double a : values) {
      for (double b : values) {
        for (bool opposite : {false, true}) {
          ZovManagerI m;
          m.leaveEditMode();
          // A range of a single point fixes the variable at once, so the post alone decides the
          // comparison without any search.
          ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, a, a);
          ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, b, b);
          ZovKSRConstraintI* c = r.make(x, y);
          if (opposite) c = c->getOpposite();
          if (!c) continue;  // the true constraint of x op x has no opposite to test here
          // On two bools != flips the answer for the opposite: 1 < 2 holds, so the constraint must
          // be accepted and its opposite must fail.
          bool expected = r.holds(a, b) != opposite;
          EXPECT_EQ(!floatCompareFails([&] { m.add(c); }), expected) << a << " " << b << " " << opposite;
        }
      }
    }
  }
}

}  // namespace

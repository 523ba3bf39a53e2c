/*
 * Checks float expressions made of sums, differences, scalings, divisions by a constant, sign
 * changes and conditionals. The fixture tests build small expressions over interval variables,
 * read the bounds computed from the operands, then narrow the expression and read back what
 * reached the operands. Folding and sharing are tested by comparing pointers, not values. The
 * final test repeats the idea at random: an expression is built together with a long double
 * evaluator, points are sampled from the starting boxes, and a point whose value lies well inside
 * the target range must survive the narrowing.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

constexpr double FloatLinearInf = std::numeric_limits<double>::infinity();

// Turns a propagation failure into a bool. Only ZovKSRFailException is caught, so another
// exception type still escapes and breaks the test instead of counting as an expected failure.
template <class F>
bool floatLinearFails(F f) {
  try {
    f();
    return false;
  } catch (ZovKSRFailException&) {
    return true;
  }
}

std::string show(const ZovKSRFloatExpI* e) {
  std::ostringstream os;
  os << *e;
  return os.str();
}

class FloatLinearTest : public ::testing::Test {
protected:
  // The body runs after m is constructed, so both settings are in place before a test creates its
  // first variable. Display mode 0 is the one the expected strings in the Display test are written
  // for.
  FloatLinearTest() {
    m.leaveEditMode();
    m.setFloatDisplayMode(0);
  }
  ZovKSRFloatExpI* var(double lo, double hi, const char* name = nullptr) { return ZovKSRFloatVar(&m, lo, hi, name); }
  ZovManagerI m;
};

// EXPECT_EQ compares pointers here: two calls that give equal pointers returned the same node,
// which is a stronger claim than equal bounds. EXPECT_NE likewise shows that two nodes were kept
// apart.
TEST_F(FloatLinearTest, MakersFoldTrivialCasesAndShareExpressions) {
  ZovKSRFloatExpI* x = var(0, 1, "x");
  ZovKSRFloatExpI* y = var(0, 1, "y");
  ZovKSRFloatExpI* zero = m.getFloatZero();
  EXPECT_EQ(m.getFloatZero(), zero);
  EXPECT_EQ(ZovKSRFloatScale(1.0, x), x);
  EXPECT_EQ(ZovKSRFloatScale(0.0, x), zero);
  EXPECT_EQ(ZovKSRFloatScale(5.0, zero), zero);
  // Scaling by -1 and taking the opposite must end in one node, otherwise the same function would
  // exist twice under two spellings.
  EXPECT_EQ(ZovKSRFloatScale(-1.0, x), ZovKSRFloatOpposite(x));
  EXPECT_EQ(ZovKSRFloatScale(2.0, x), ZovKSRFloatScale(x, 2.0));
  EXPECT_NE(ZovKSRFloatScale(2.0, x), ZovKSRFloatScale(-2.0, x));
  // The sign of the coefficient selects the class, yet both classes report the same type info.
  // Code that must tell the signs apart therefore can't rely on getTypeInfo and needs the cast or
  // the coefficient.
  EXPECT_NE(dynamic_cast<ZovKSRCstFloatMulPosI*>(ZovKSRFloatScale(2.0, x)), nullptr);
  EXPECT_NE(dynamic_cast<ZovKSRCstFloatMulNegI*>(ZovKSRFloatScale(-2.0, x)), nullptr);
  EXPECT_EQ(ZovKSRFloatScale(2.0, x)->getTypeInfo(), ZovKSRFloatScale(-2.0, x)->getTypeInfo());
  EXPECT_EQ(ZovKSRFloatDivByCst(x, 1.0), x);
  EXPECT_EQ(ZovKSRFloatDivByCst(x, -1.0), ZovKSRFloatOpposite(x));
  EXPECT_EQ(ZovKSRFloatDivByCst(zero, 3.0), zero);
  EXPECT_EQ(ZovKSRFloatDivByCst(x, 4.0), ZovKSRFloatDivByCst(x, 4.0));
  EXPECT_EQ(ZovKSRFloatPlus(x, x), ZovKSRFloatScale(2.0, x));
  EXPECT_EQ(ZovKSRFloatPlus(zero, y), y);
  EXPECT_EQ(ZovKSRFloatPlus(x, zero), x);
  EXPECT_EQ(ZovKSRFloatPlus(x, y), ZovKSRFloatPlus(x, y));
  // Sharing depends on operand order: x + y and y + x have equal values but remain two nodes.
  EXPECT_NE(ZovKSRFloatPlus(x, y), ZovKSRFloatPlus(y, x));
  EXPECT_EQ(ZovKSRFloatMinus(x, x), zero);
  EXPECT_EQ(ZovKSRFloatMinus(zero, x), ZovKSRFloatOpposite(x));
  EXPECT_EQ(ZovKSRFloatMinus(zero, zero), zero);
  EXPECT_EQ(ZovKSRFloatMinus(x, zero), x);
  EXPECT_EQ(ZovKSRFloatOpposite(zero), zero);
  EXPECT_EQ(ZovKSRFloatPlus(x, 0.0), x);
  // -0.0 compares equal to 0.0, so a fold tested with == covers both zeros.
  EXPECT_EQ(ZovKSRFloatPlus(x, -0.0), x);
  EXPECT_EQ(ZovKSRFloatMinus(x, 0.0), x);
  EXPECT_EQ(ZovKSRFloatMinus(0.0, x), ZovKSRFloatOpposite(x));
  EXPECT_EQ(ZovKSRFloatPlus(x, 1.5), ZovKSRFloatPlus(1.5, x));
  EXPECT_NE(ZovKSRFloatPlus(x, 1.5), ZovKSRFloatPlus(x, 2.5));
  // Subtracting a constant is expressed as adding its negation, so x - 1.5 and x + (-1.5) share
  // one node.
  EXPECT_EQ(ZovKSRFloatMinus(x, 1.5), ZovKSRFloatPlus(x, -1.5));
  EXPECT_EQ(ZovKSRFloatMinus(2.0, x), ZovKSRFloatMinus(2.0, x));
  // Integer operands: 0 folds, others go through the float view.
  ZovKSRIntVarI* n = ZovKSRIntVar(&m, 0, 0).getImpl();
  ZovKSRIntVarI* k = ZovKSRIntVar(&m, 1, 3).getImpl();
  EXPECT_EQ(ZovKSRFloatMinus(x, static_cast<ZovKSRIntExpI*>(n)), x);
  EXPECT_EQ(ZovKSRFloatMinus(static_cast<ZovKSRIntExpI*>(n), x), ZovKSRFloatOpposite(x));
  // With x in [0, 1] and k in [1, 3] the difference runs from 0 - 3 = -3 to 1 - 1 = 0. Wrapping k
  // by hand with ZovKSRToFloatExp has to reach the same node.
  ZovKSRFloatExpI* diff = ZovKSRFloatMinus(x, static_cast<ZovKSRIntExpI*>(k));
  EXPECT_EQ(diff, ZovKSRFloatMinus(x, ZovKSRToFloatExp(k)));
  EXPECT_EQ(diff->getMin(), -3);
  EXPECT_EQ(diff->getMax(), 0);
}

TEST_F(FloatLinearTest, ScalingAndDivisionBoundsAndNarrowing) {
  ZovKSRFloatExpI* x = var(1, 3);
  ZovKSRFloatExpI* e = ZovKSRFloatScale(-2.0, x);
  EXPECT_EQ(e->getMin(), -6);
  EXPECT_EQ(e->getMax(), -2);
  // A negative factor exchanges the ends on the way down as well: -3 / -2 = 1.5 becomes the
  // minimum of x and -4 / -2 = 2 its maximum.
  e->setRange(-4, -3);
  EXPECT_EQ(x->getMin(), 1.5);
  EXPECT_EQ(x->getMax(), 2);

  ZovKSRFloatExpI* y = var(1, 3);
  ZovKSRFloatExpI* q = ZovKSRFloatDivByCst(y, 4.0);
  EXPECT_EQ(q->getMin(), 0.25);
  EXPECT_EQ(q->getMax(), 0.75);
  // Fixing y / 4 at 0.5 must fix y at 0.5 * 4 = 2, so both ends of y meet.
  q->setValue(0.5);
  EXPECT_EQ(y->getMin(), 2);
  EXPECT_EQ(y->getMax(), 2);

  // The exact product 3 x 0.1 lies strictly between two doubles: both are kept.
  ZovKSRFloatExpI* t = ZovKSRFloatScale(3.0, ZovKSRFloatVar(&m, 0.1, 0.1));
  EXPECT_EQ(t->getMin(), 0.3);
  EXPECT_EQ(t->getMax(), 0.30000000000000004);
  // Negative divisor swaps the ends.
  ZovKSRFloatExpI* z = var(-1, 2);
  ZovKSRFloatExpI* r = ZovKSRFloatDivByCst(z, -2.0);
  EXPECT_EQ(r->getMin(), -1);
  EXPECT_EQ(r->getMax(), 0.5);
  // The upper limit 10 lies beyond the current maximum 0.5 and has no effect. The lower limit 0
  // gives z <= 0 * -2 = 0, while 0.5 * -2 = -1 leaves the minimum where it was.
  r->setRange(0, 10);
  EXPECT_EQ(z->getMin(), -1);
  EXPECT_EQ(z->getMax(), 0);
}

// A zero divisor has two outcomes, depending on whether the operand can itself be 0. In both the
// quotient reports infinite bounds, so the bounds alone don't reveal which one applies.
TEST_F(FloatLinearTest, DivisionByZero) {
  {
    // The failing half has its own manager, so the exception doesn't touch the state of the
    // fixture's m, which the second half uses.
    ZovManagerI local;
    local.leaveEditMode();
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&local, 1, 3);
    ZovKSRFloatExpI* q = ZovKSRFloatDivByCst(x, 0.0);
    EXPECT_EQ(q->getMin(), -FloatLinearInf);
    EXPECT_EQ(q->getMax(), FloatLinearInf);
    EXPECT_TRUE(static_cast<ZovKSRFloatCstDivI*>(q)->isUndefined());
    // x in [1, 3] excludes 0, so no value fits and even a very wide range has to fail.
    EXPECT_TRUE(floatLinearFails([&] { q->setRange(-1e300, 1e300); }));
  }
  ZovKSRFloatExpI* x = var(-1, 1);
  ZovKSRFloatExpI* q = ZovKSRFloatDivByCst(x, 0.0);
  EXPECT_EQ(q->getMin(), -FloatLinearInf);
  EXPECT_EQ(q->getMax(), FloatLinearInf);
  // Read as q * 0 = x, a finite q is possible only with x = 0. The operand therefore shrinks from
  // [-1, 1] to 0, whatever finite range is asked for.
  q->setRange(5, 7);
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(x->getMax(), 0);
}

TEST_F(FloatLinearTest, SumsDifferencesAndConstantsNarrowTheirOperands) {
  ZovKSRFloatExpI* x = var(-1, 1);
  ZovKSRFloatExpI* y = var(-1, 1);
  ZovKSRFloatExpI* s = ZovKSRFloatPlus(x, y);
  // A sum fixed at 0 says nothing yet: x must lie in 0 - [-1, 1], which is its current range.
  s->setRange(0, 0);
  EXPECT_EQ(x->getMin(), -1);
  EXPECT_EQ(y->getMax(), 1);
  x->setValue(1);
  // The range is imposed again after x is fixed at 1. Now y = 0 - 1 = -1 follows.
  s->setRange(0, 0);
  EXPECT_EQ(y->getMin(), -1);
  EXPECT_EQ(y->getMax(), -1);

  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // takes both operands, even where it uses just x, so that all rows fit one signature.
    ZovKSRFloatExpI* (*make)(ZovKSRFloatExpI*, ZovKSRFloatExpI*);
    double lo, hi;              // bounds of the expression over x in [1, 4], y in [2, 3]
    double a, b;                // narrowed to
    double xlo, xhi, ylo, yhi;  // operands after
  };
  // For x - y the start is [1 - 3, 4 - 2] = [-2, 2]. Narrowing to [1, 2] asks for x in [1 + 2, 2 +
  // 3], cut by the old maximum to [3, 4], while y in [2, 3] can't be tightened. In rows without y
  // the last two numbers just repeat its starting range.
  const Case cases[] = {
      {"x - y", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) { return ZovKSRFloatMinus(x, y); }, -2, 2, 1, 2, 3, 4, 2, 3},
      {"x + 1.5", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRFloatPlus(x, 1.5); }, 2.5, 5.5, 3, 4, 1.5,
       2.5, 2, 3},
      {"10 - x", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRFloatMinus(10.0, x); }, 6, 9, 7, 8, 2, 3, 2,
       3},
      {"-x", [](ZovKSRFloatExpI* x, ZovKSRFloatExpI*) { return ZovKSRFloatOpposite(x); }, -4, -1, -3, -2, 2, 3, 2, 3},
  };
  for (const Case& c : cases) {
    // A manager per row gives each case fresh variables, so narrowing done by one row can't alter
    // the bounds expected by the next.
    ZovManagerI local;
    local.leaveEditMode();
    ZovKSRFloatExpI* u = ZovKSRFloatVar(&local, 1, 4);
    ZovKSRFloatExpI* v = ZovKSRFloatVar(&local, 2, 3);
    ZovKSRFloatExpI* e = c.make(u, v);
    EXPECT_EQ(e->getMin(), c.lo) << c.what;
    EXPECT_EQ(e->getMax(), c.hi) << c.what;
    e->setRange(c.a, c.b);
    EXPECT_EQ(u->getMin(), c.xlo) << c.what;
    EXPECT_EQ(u->getMax(), c.xhi) << c.what;
    EXPECT_EQ(v->getMin(), c.ylo) << c.what;
    EXPECT_EQ(v->getMax(), c.yhi) << c.what;
  }
}

// Two active expressions over one variable, used to follow a change in every direction: from x up
// to both, and from one expression through x to the other.
TEST_F(FloatLinearTest, ActivatedConstantSumsKeepTheirOwnBounds) {
  ZovKSRFloatExpI* x = var(0, 10);
  ZovKSRFloatExpI* e = ZovKSRFloatExp(ZovKSRFloatPlus(x, 0.5));
  ZovKSRFloatExpI* f = ZovKSRFloatExp(ZovKSRFloatMinus(1.0, x));
  EXPECT_TRUE(e->isActive());
  EXPECT_EQ(e->getMin(), 0.5);
  EXPECT_EQ(f->getMin(), -9);
  x->setRange(2, 8);
  EXPECT_EQ(e->getMin(), 2.5);
  EXPECT_EQ(e->getMax(), 8.5);
  EXPECT_EQ(f->getMin(), -7);
  EXPECT_EQ(f->getMax(), -1);
  // x + 0.5 <= 6.5 gives x <= 6, and that in turn raises the minimum of 1 - x to -5 without f
  // being touched directly.
  e->setMax(6.5);
  EXPECT_EQ(x->getMax(), 6);
  EXPECT_EQ(f->getMin(), -5);
  // 1 - x <= -3 gives x >= 4, so e rises to 4.5.
  f->setMax(-3);
  EXPECT_EQ(x->getMin(), 4);
  EXPECT_EQ(e->getMin(), 4.5);
  // By now e is [4.5, 6.5], which has no value in common with [7, 8].
  EXPECT_TRUE(floatLinearFails([&] { e->setRange(7, 8); }));
}

TEST_F(FloatLinearTest, Display) {
  ZovKSRFloatExpI* x = var(0, 1, "x");
  ZovKSRFloatExpI* y = var(0, 1, "y");
  struct Case {
    ZovKSRFloatExpI* e;
    const char* text;
  };
  // A sum with a constant prints the constant first, although it was passed second. Coefficients
  // are printed in front of the operand and divisors behind it.
  const Case cases[] = {
      {ZovKSRFloatPlus(x, y), "(x[0..1] + y[0..1])"},  {ZovKSRFloatMinus(x, y), "(x[0..1] - y[0..1])"},
      {ZovKSRFloatPlus(x, 1.5), "(1.5 + x[0..1])"},    {ZovKSRFloatMinus(2.0, x), "(2 - x[0..1])"},
      {ZovKSRFloatOpposite(x), "( - x[0..1])"},        {ZovKSRFloatScale(3.0, x), "(3 * x[0..1])"},
      {ZovKSRFloatScale(-2.5, x), "(-2.5 * x[0..1])"}, {ZovKSRFloatDivByCst(x, 4.0), "(x[0..1] / 4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.e), c.text);
  // Once an expression has a name, the name and its bounds replace the printed structure: [0, 1] +
  // 7 shows as z[7..8].
  ZovKSRFloatExpI* named = ZovKSRFloatPlus(x, 7.0);
  named->setName("z");
  named->getMin();
  EXPECT_EQ(show(named), "z[7..8]");
}

TEST_F(FloatLinearTest, Derivatives) {
  ZovKSRFloatExpI* x = var(0, 1, "x");
  ZovKSRFloatExpI* y = var(0, 1, "y");
  // The null test comes first because derivative can return nullptr, and the && chain then stops
  // before the dereference.
  auto fixedAt = [](ZovKSRFloatExpI* d, double v) { return d && d->getMin() == v && d->getMax() == v; };
  EXPECT_TRUE(fixedAt(ZovKSRFloatPlus(x, y)->derivative(x), 1));
  // The new variable doesn't occur in x + y. The result is a null pointer, not an expression fixed
  // at 0, so callers must test for it.
  EXPECT_EQ(ZovKSRFloatPlus(x, y)->derivative(var(0, 1)), nullptr);
  EXPECT_TRUE(fixedAt(ZovKSRFloatPlus(x, 4.0)->derivative(x), 1));
  EXPECT_TRUE(fixedAt(ZovKSRFloatScale(3.0, x)->derivative(x), 3));
  EXPECT_TRUE(fixedAt(ZovKSRFloatMinus(y, x)->derivative(x), -1));
  EXPECT_TRUE(fixedAt(ZovKSRFloatMinus(x, y)->derivative(x), 1));
  EXPECT_TRUE(fixedAt(ZovKSRFloatOpposite(x)->derivative(x), -1));
  EXPECT_TRUE(fixedAt(ZovKSRFloatMinus(2.0, x)->derivative(x), -1));
  // x occurs on both sides of the sum, so the contributions have to be added: 2 from 2 * x and 1
  // from x - y give 3.
  ZovKSRFloatExpI* both = ZovKSRFloatPlus(ZovKSRFloatScale(2.0, x), ZovKSRFloatMinus(x, y))->derivative(x);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->getMin(), 3);
  EXPECT_EQ(both->getMax(), 3);
}

TEST_F(FloatLinearTest, ConditionalFollowsItsConstraint) {
  ZovKSRFloatExpI* x = var(-5, 5, "x");
  ZovKSRFloatExpI* p = var(10, 20);
  ZovKSRFloatExpI* q = var(-3, 1);
  // While the condition is open, the bounds must cover both branches: the lower end -3 comes from
  // q and the upper end 20 from p.
  ZovKSRFloatExpI* e = ZovKSRFloatConditional(ZovKSRGeFloatCst(x, 0), p, q);
  EXPECT_EQ(e->getMin(), -3);
  EXPECT_EQ(e->getMax(), 20);
  e->setMin(2);  // q is out: the condition holds
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(p->getMin(), 10);
  e->setMax(15);
  EXPECT_EQ(p->getMax(), 15);

  ZovKSRFloatExpI* y = var(-5, 5);
  ZovKSRFloatExpI* f = ZovKSRFloatConditional(ZovKSRGeFloatCst(y, 0), p, q);
  // y <= -1 rules the condition out, so f takes the bounds of q alone. A minimum of 2 is then
  // above q's maximum of 1 and must fail.
  y->setMax(-1);
  EXPECT_EQ(f->getMin(), -3);
  EXPECT_EQ(f->getMax(), 1);
  EXPECT_TRUE(floatLinearFails([&] { f->setMin(2); }));
}

// ---------------------------------------------------------------------------------------------
// Property: narrowing never loses a solution. Random expressions over three variables with random
// boxes (some unbounded); sampled points are evaluated in long double, with a margin far below one
// unit in the last place of a double.

struct Value {
  // Long double is used so that the reference value is more precise than the double bounds it is
  // compared with, where the platform's type is wider.
  long double v;
  // Grows with the size of the intermediate terms and ignores cancellation: 1e6 - 1e6 has value 0
  // but mag 2e6, since the rounding error comes from the terms and not from the result.
  long double mag;  // magnitude bound of the evaluation, for the margin
};
using Point = std::vector<long double>;
// Pairs an expression with a function that must compute the same mathematics. If the two disagree,
// the property test reports a lost solution that isn't one.
struct Expr {
  ZovKSRFloatExpI* e;
  std::function<Value(const Point&)> eval;
};

// Keeps references only, so the manager, the generator and the variable list must outlive it. The
// list must not be empty, because size() - 1 would wrap around.
class RandomExprs {
public:
  RandomExprs(ZovManagerI& m, std::mt19937_64& rng, const std::vector<ZovKSRFloatExpI*>& vars)
      : m_(m), rng_(rng), vars_(vars) {}

  // Recurses with a smaller depth until 0, where only a bare variable can be drawn. Evaluators
  // capture their operands by value and so stay usable after this call returns.
  Expr make(int depth) {
    std::uniform_int_distribution<int> kind(depth <= 0 ? 0 : 0, depth <= 0 ? 0 : 10);
    double c = constant();
    switch (kind(rng_)) {
      case 0: {
        std::size_t i = std::uniform_int_distribution<std::size_t>(0, vars_.size() - 1)(rng_);
        return {vars_[i], [i](const Point& p) { return Value{p[i], std::fabs(p[i])}; }};
      }
      case 1: {
        // The two declarators are evaluated left to right. Calling make inside the argument list
        // instead would leave the order of the random draws to the compiler, and a seed would no
        // longer give the same expression everywhere.
        Expr a = make(depth - 1), b = make(depth - 1);
        return {ZovKSRFloatPlus(a.e, b.e), [a, b](const Point& p) {
                  Value x = a.eval(p), y = b.eval(p);
                  return Value{x.v + y.v, x.mag + y.mag};
                }};
      }
      case 2: {
        Expr a = make(depth - 1), b = make(depth - 1);
        return {ZovKSRFloatMinus(a.e, b.e), [a, b](const Point& p) {
                  Value x = a.eval(p), y = b.eval(p);
                  // Magnitudes are added for a difference too, as subtraction doesn't cancel
                  // rounding errors.
                  return Value{x.v - y.v, x.mag + y.mag};
                }};
      }
      case 3: {
        Expr a = make(depth - 1);
        return {ZovKSRFloatPlus(a.e, c), [a, c](const Point& p) {
                  Value x = a.eval(p);
                  return Value{x.v + c, x.mag + std::fabs(c)};
                }};
      }
      case 4: {
        Expr a = make(depth - 1);
        return {ZovKSRFloatMinus(c, a.e), [a, c](const Point& p) {
                  Value x = a.eval(p);
                  return Value{c - x.v, x.mag + std::fabs(c)};
                }};
      }
      case 5: {
        Expr a = make(depth - 1);
        return {ZovKSRFloatOpposite(a.e), [a](const Point& p) {
                  Value x = a.eval(p);
                  return Value{-x.v, x.mag};
                }};
      }
      case 6: {
        Expr a = make(depth - 1);
        return {ZovKSRFloatScale(c, a.e), [a, c](const Point& p) {
                  Value x = a.eval(p);
                  return Value{c * x.v, std::fabs(c) * x.mag};
                }};
      }
      case 7: {
        Expr a = make(depth - 1);
        // Replaced before both the expression and the lambda's copy are made, so they divide by
        // the same number and no sample is undefined.
        if (c == 0) c = 3;
        return {ZovKSRFloatDivByCst(a.e, c), [a, c](const Point& p) {
                  Value x = a.eval(p);
                  return Value{x.v / c, x.mag / std::fabs(c)};
                }};
      }
      // Two of the eleven kinds lead here, which makes long sums twice as likely as each other
      // form.
      case 8:
      case 9: {
        int n = std::uniform_int_distribution<int>(3, 5)(rng_);
        std::vector<Expr> parts;
        std::vector<ZovKSRFloatExpI*> terms;
        for (int i = 0; i < n; ++i) {
          parts.push_back(make(depth - 1));
          terms.push_back(parts.back().e);
        }
        return {ZovKSRFloatSum(&m_, n, terms.data()), [parts](const Point& p) {
                  Value s{0, 0};
                  for (const Expr& t : parts) {
                    Value x = t.eval(p);
                    s.v += x.v;
                    s.mag += x.mag;
                  }
                  return s;
                }};
      }
      default: {
        std::size_t i = std::uniform_int_distribution<std::size_t>(0, vars_.size() - 1)(rng_);
        Expr a = make(depth - 1), b = make(depth - 1);
        double k = constant();
        // The branch is chosen by an exact comparison of the sampled coordinate with k. No margin
        // is needed, since neither number has been through any arithmetic.
        return {ZovKSRFloatConditional(ZovKSRGeFloatCst(vars_[i], k), a.e, b.e),
                [a, b, i, k](const Point& p) { return p[i] >= k ? a.eval(p) : b.eval(p); }};
      }
    }
  }

  double constant() {
    // 0, 1 and -1 reach the folding paths of the makers, while 0.1, -0.3 and 1/3 aren't exact in
    // binary and force rounding. The index range below must match the ten entries.
    static const double table[] = {0, 1, -1, 0.1, -0.3, 2.5, -7, 1.0 / 3, 1e-3, 1e6};
    return table[std::uniform_int_distribution<int>(0, 9)(rng_)];
  }

private:
  ZovManagerI& m_;
  std::mt19937_64& rng_;
  const std::vector<ZovKSRFloatExpI*>& vars_;
};

struct Box {
  double lo, hi;
};

// Three of eight draws give a special box: open below, open above, or a single point. The ends are
// put in order first, so lo <= hi holds for each result.
Box randomBox(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-10, 10);
  double a = u(rng), b = u(rng);
  if (a > b) std::swap(a, b);
  switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
    case 0:
      return {-FloatLinearInf, b};
    case 1:
      return {a, FloatLinearInf};
    case 2:
      return {a, a};
    default:
      return {a, b};
  }
}

double sampleIn(std::mt19937_64& rng, Box b) {
  // An infinite end can't be given to the uniform distribution, so -50 and 50 stand in for it.
  double lo = b.lo == -FloatLinearInf ? -50 : b.lo, hi = b.hi == FloatLinearInf ? 50 : b.hi;
  if (lo > hi) lo = hi;
  // Each end is returned in about one draw of ten, because rounding mistakes show at the ends
  // first.
  int pick = std::uniform_int_distribution<int>(0, 9)(rng);
  if (pick == 0) return lo;
  if (pick == 1) return hi;
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

TEST(FloatPropagationProperty, NarrowingNeverLosesASolution) {
  std::mt19937_64 rng(20261215);
  int narrowed = 0, failedEmpty = 0;
  for (int instance = 0; instance < 400; ++instance) {
    ZovManagerI m;
    m.leaveEditMode();
    // Every other instance makes its long sums as variables tied by sum constraints.
    m.setSumMode(instance % 2 == 1);
    std::vector<Box> boxes;
    std::vector<ZovKSRFloatExpI*> vars;
    for (int i = 0; i < 3; ++i) {
      boxes.push_back(randomBox(rng));
      vars.push_back(ZovKSRFloatVar(&m, boxes.back().lo, boxes.back().hi));
    }
    RandomExprs gen(m, rng, vars);
    Expr expr = gen.make(std::uniform_int_distribution<int>(1, 3)(rng));
    std::vector<Point> points;
    std::vector<Value> values;
    for (int s = 0; s < 200; ++s) {
      Point p;
      for (const Box& b : boxes) p.push_back(sampleIn(rng, b));
      points.push_back(p);
      values.push_back(expr.eval(p));
    }
    // Read before the target is imposed, so these bounds belong to the full boxes and must enclose
    // every sampled value.
    double lo = expr.e->getMin(), hi = expr.e->getMax();
    for (const Value& v : values) {
      long double margin = 8 * LDBL_EPSILON * v.mag;
      ASSERT_LE(lo, v.v + margin) << "instance " << instance;
      ASSERT_GE(hi, v.v - margin) << "instance " << instance;
    }
    // A target range between two sampled values, sometimes open on one side.
    long double t1 = values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)].v;
    long double t2 = values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)].v;
    double a = static_cast<double>(std::fmin(t1, t2)), b = static_cast<double>(std::fmax(t1, t2));
    int open = std::uniform_int_distribution<int>(0, 5)(rng);
    if (open == 0) a = -FloatLinearInf;
    if (open == 1) b = FloatLinearInf;
    bool failed = floatLinearFails([&] { expr.e->setRange(a, b); });
    bool anyInside = false;
    for (std::size_t s = 0; s < points.size(); ++s) {
      long double margin = 8 * LDBL_EPSILON * values[s].mag;
      // Only points clearly inside the target count. A value within the margin of an end may
      // really lie outside, and losing it would prove nothing.
      if (!(values[s].v >= a + margin && values[s].v <= b - margin)) continue;
      anyInside = true;
      // A failure is acceptable only if no sampled point lies inside the target.
      ASSERT_FALSE(failed) << "instance " << instance << " lost point " << s;
      for (std::size_t i = 0; i < vars.size(); ++i) {
        // No margin here: the coordinates are the sampled doubles themselves, so the narrowed
        // bounds must contain them exactly.
        ASSERT_LE(vars[i]->getMin(), points[s][i]) << "instance " << instance << " var " << i;
        ASSERT_GE(vars[i]->getMax(), points[s][i]) << "instance " << instance << " var " << i;
      }
    }
    // An instance with an inside point has already stopped the test if it failed, so the two
    // counters never count the same one. An instance may also count in neither, for example when
    // the target is so thin that no sample is clearly inside.
    if (failed) ++failedEmpty;
    if (anyInside) ++narrowed;
  }
  // The instances exercise both outcomes.
  EXPECT_GT(narrowed, 100);
  EXPECT_GT(failedEmpty + narrowed, 200);
}

}  // namespace

/*
 * Checks float products, quotients, powers, exponentials and logarithms. The fixed tests cover the
 * node chosen for an operation, bounds with zero or infinite operands, narrowing of operands,
 * undefined operands and the restoring of the rounding mode. The closing random test grows a Tree,
 * turns it into a solver expression with build and computes the same function on plain doubles
 * with eval. It then adds a target range as a constraint and requires that sampled solutions
 * remain in the variables' boxes. Both interpretations must agree for each node kind, including
 * where a value is undefined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "float_test_support.h"

namespace {

constexpr double FloatProductInf = std::numeric_limits<double>::infinity();

using FloatProductTest = FloatFixture;

std::string floatProductShow(const ZovKSRFloatExpI* e) {
  std::ostringstream os;
  os << *e;
  return os.str();
}

TEST_F(FloatProductTest, OperatorsPickSimplerResults) {
  ZovKSRFloatExpI* x = var(-1, 1);
  ZovKSRFloatExpI* y = var(1, 2);
  // Recognising the repeated operand gives tighter bounds: x * x over [-1, 1] is [0, 1], whereas a
  // product of two unrelated operands with that range would be [-1, 1].
  EXPECT_TRUE(ZovIsA<ZovKSRFloatSquareI>(ZovKSRFloatTimes(x, x)));
  EXPECT_TRUE(ZovIsA<ZovKSRFloatMulI>(ZovKSRFloatTimes(x, y)));
  EXPECT_EQ(ZovKSRFloatTimes(x, y), ZovKSRFloatTimes(x, y));
  ZovKSRFloatExpI* zero = m.getFloatZero();
  EXPECT_EQ(ZovKSRFloatTimes(x, zero), zero);
  ZovKSRFloatExpI* three = ZovKSRFloatConst(&m, 3);
  ZovKSRFloatExpI* scaled = ZovKSRFloatTimes(three, y);
  EXPECT_EQ(scaled->getMin(), 3);
  EXPECT_EQ(scaled->getMax(), 6);
  // 0 / x: a fixed 0 when x cannot be 0, the quotient node otherwise.
  ZovKSRFloatExpI* q = ZovKSRFloatConstDivide(0, y);
  EXPECT_FALSE(ZovIsA<ZovKSRCstFloatDivI>(q));
  EXPECT_EQ(q->getMin(), 0);
  EXPECT_EQ(q->getMax(), 0);
  EXPECT_TRUE(ZovIsA<ZovKSRCstFloatDivI>(ZovKSRFloatConstDivide(0, x)));
  // x / x folds to 1 although x in [-1, 1] includes 0, so the result doesn't exclude that point.
  ZovKSRFloatExpI* one = ZovKSRFloatDivide(x, x);
  EXPECT_EQ(one->getMin(), 1);
  EXPECT_EQ(one->getMax(), 1);
  EXPECT_EQ(ZovKSRFloatDivide(x, ZovKSRFloatConst(&m, 1)), x);
  ZovKSRFloatExpI* opp = ZovKSRFloatDivide(y, ZovKSRFloatConst(&m, -1));
  EXPECT_EQ(opp->getMin(), -2);
  EXPECT_EQ(opp->getMax(), -1);
  // A fixed dividend selects the node for a constant divided by an expression. Two open operands
  // give the general quotient.
  EXPECT_TRUE(ZovIsA<ZovKSRCstFloatDivI>(ZovKSRFloatDivide(three, x)));
  EXPECT_TRUE(ZovIsA<ZovKSRFloatDivI>(ZovKSRFloatDivide(x, y)));
  m.setFloatDisplayMode(0);
  EXPECT_EQ(floatProductShow(ZovKSRMakeFloatMul(x, y)), "([-1..1] * [1..2])");
}

// Each row states operand ranges and the exact bounds expected. Infinite ends test that 0 times
// infinity counts as 0, because plain floating-point arithmetic would give NaN there.
TEST_F(FloatProductTest, BoundsOfProductsAndQuotients) {
  struct Case {
    char op;  // '*', '/', 'k' (2 / y)
    double xl, xu, yl, yu;
    double zl, zu;
  };
  // For [-2, 3] * [-1, 4] the corner products are 2, -8, -3 and 12, hence [-8, 12]. A divisor
  // range with 0 strictly inside gives the whole line, while one that only ends at 0 keeps a
  // finite side: [1, 2] / [0, 4] starts at 1 / 4. Rows marked 'k' ignore the x columns.
  const Case cases[] = {
      {'*', 0, 5, -FloatProductInf, -2, -FloatProductInf, 0},
      {'*', 0, 0, -FloatProductInf, FloatProductInf, 0, 0},
      {'*', -2, 3, -1, 4, -8, 12},
      {'*', -FloatProductInf, 0, 0, FloatProductInf, -FloatProductInf, 0},
      {'/', -1, 1, -2, 3, -FloatProductInf, FloatProductInf},
      {'/', 1, 2, 0, 4, 0.25, FloatProductInf},
      {'/', 1, 2, -4, 0, -FloatProductInf, -0.25},
      {'/', -6, 3, 2, 3, -3, 1.5},
      {'k', 0, 0, 2, 4, 0.5, 1},
      {'k', 0, 0, -10, 10, -FloatProductInf, FloatProductInf},
      {'k', 0, 0, 0, 4, 0.5, FloatProductInf},
  };
  for (const Case& c : cases) {
    // The rows share the same assertions, so the trace carries the operator and the lower ends to
    // tell which row broke.
    SCOPED_TRACE(std::string(1, c.op) + " " + std::to_string(c.xl) + " " + std::to_string(c.yl));
    ZovKSRFloatExpI* y = var(c.yl, c.yu);
    ZovKSRFloatExpI* z = c.op == 'k'   ? ZovKSRMakeCstFloatDiv(2, y)
                         : c.op == '*' ? ZovKSRMakeFloatMul(var(c.xl, c.xu), y)
                                       : ZovKSRMakeFloatDiv(var(c.xl, c.xu), y);
    EXPECT_EQ(z->getMin(), c.zl);
    EXPECT_EQ(z->getMax(), c.zu);
  }
  // 1 / 3 is enclosed by two neighbouring doubles.
  ZovKSRFloatExpI* third = ZovKSRMakeCstFloatDiv(1, var(3, 3));
  EXPECT_LT(third->getMin(), third->getMax());
  // An enclosure exactly one step wide is the tightest possible, because 1/3 is not itself a
  // double.
  EXPECT_EQ(std::nextafter(third->getMin(), FloatProductInf), third->getMax());
}

TEST_F(FloatProductTest, NarrowingEdgeCases) {
  // A zero factor: a range without 0 fails, one with 0 changes nothing.
  ZovKSRFloatExpI* x = var(-3, 3);
  ZovKSRFloatExpI* zero = var(0, 0);
  // x can't be tightened through a factor of 0: any x gives the product 0, so the only question is
  // whether the target contains 0.
  ZovKSRFloatExpI* p = ZovKSRMakeFloatMul(x, zero);
  EXPECT_FALSE(fails([&] { p->setRange(-1, 2); }));
  EXPECT_EQ(x->getMin(), -3);
  EXPECT_TRUE(fails([&] { p->setRange(1, 2); }));

  // 1 / [0, 0] is undefined: any narrowing fails until the bounds are computed again.
  ZovKSRFloatExpI* undefined = ZovKSRMakeCstFloatDiv(1, var(0, 0));
  EXPECT_EQ(undefined->getMin(), -FloatProductInf);
  EXPECT_EQ(undefined->getMax(), FloatProductInf);
  EXPECT_TRUE(fails([&] { undefined->setRange(-FloatProductInf, FloatProductInf); }));

  // 2 / x in [-1, 1]: both branches meet [-10, 10]; with x in [0.5, 10] only the positive one.
  ZovKSRFloatExpI* a = var(-10, 10);
  // The solutions are x <= -2 or x >= 2. A variable stores one interval, so the gap between the
  // two parts can't be recorded and the outer ends -10 and 10 remain.
  ZovKSRMakeCstFloatDiv(2, a)->setRange(-1, 1);
  EXPECT_EQ(a->getMin(), -10);
  EXPECT_EQ(a->getMax(), 10);
  ZovKSRFloatExpI* b = var(0.5, 10);
  // With the negative part outside the box, 2 / x <= 1 does tighten the variable, to x >= 2.
  ZovKSRMakeCstFloatDiv(2, b)->setRange(-1, 1);
  EXPECT_EQ(b->getMin(), 2);
  EXPECT_EQ(b->getMax(), 10);

  // 0 / x is 0 wherever it is defined: [0, 0] leaves x alone, a range without 0 fails.
  ZovKSRFloatExpI* c = var(1, 2);
  ZovKSRFloatExpI* zeroQuotient = ZovKSRMakeCstFloatDiv(0, c);
  EXPECT_FALSE(fails([&] { zeroQuotient->setRange(0, 0); }));
  EXPECT_EQ(c->getMin(), 1);
  EXPECT_TRUE(fails([&] { zeroQuotient->setRange(1, 2); }));

  // x / y = 0 with x excluding 0 fails; a quotient by exactly 0 fails.
  EXPECT_TRUE(fails([&] { ZovKSRMakeFloatDiv(var(1, 2), var(-1, 1))->setRange(0, 0); }));
  EXPECT_TRUE(fails([&] { ZovKSRMakeFloatDiv(var(-1, 2), var(0, 0))->setRange(-FloatProductInf, FloatProductInf); }));
}

// Bounds that round outward need the processor's rounding mode to be switched. The mode is global
// to the thread, so an operation that left it changed would alter unrelated arithmetic later.
TEST_F(FloatProductTest, RoundingModeIsRestored) {
  for (int mode : {1, 2, 3}) {
    ZovSetFpuRoundingMode(mode);
    // The ends are inexact in binary, and x stays above 0, so the quotients, the real power and
    // the logarithm are all defined.
    ZovKSRFloatExpI* x = var(0.1, 0.7);
    ZovKSRFloatExpI* y = var(-0.3, 0.9);
    ZovKSRFloatExpI* exprs[] = {ZovKSRMakeFloatMul(x, y),
                                ZovKSRMakeFloatDiv(y, x),
                                ZovKSRMakeCstFloatDiv(3, x),
                                ZovPower(x, std::int64_t{3}),
                                ZovPower(x, 2.5),
                                ZovExponent(y),
                                ZovLog(x)};
    for (ZovKSRFloatExpI* e : exprs) {
      e->getMin();
      EXPECT_EQ(ZovGetFpuRoundingMode(), mode);
      // Narrowing is checked apart from reading bounds, as it does its own computation. [-100,
      // 100] holds every value these expressions can take, so no call ends in an exception.
      e->setRange(-100, 100);
      EXPECT_EQ(ZovGetFpuRoundingMode(), mode);
    }
    // Set back inside the loop, so the last pass doesn't leave its mode to the tests that follow.
    ZovSetFpuRoundingMode(1);
  }
}

// Exact results are compared with equality. Roots and transcendental values are checked from both
// sides: the bound may lie slightly outside the true value, but not inside it, where a solution
// would be lost.
TEST_F(FloatProductTest, PowersExponentialsAndLogarithms) {
  ZovKSRFloatExpI* x = var(-3, 2);
  ZovKSRFloatExpI* p0 = ZovPower(x, std::int64_t{0});
  EXPECT_EQ(p0->getMin(), 1);
  EXPECT_EQ(p0->getMax(), 1);
  EXPECT_EQ(ZovPower(x, std::int64_t{1}), x);
  EXPECT_TRUE(ZovIsA<ZovKSRFloatSquareI>(ZovPower(x, std::int64_t{2})));
  EXPECT_TRUE(ZovIsA<ZovKSRCstFloatDivI>(ZovPower(x, std::int64_t{-3})));
  // An even power of a range that spans 0 has its minimum at 0, not at an end. The maximum comes
  // from the end farther from 0: (-3)^4 = 81.
  ZovKSRFloatExpI* x4 = ZovPower(x, std::int64_t{4});
  EXPECT_EQ(x4->getMin(), 0);
  EXPECT_EQ(x4->getMax(), 81);

  ZovKSRFloatExpI* a = var(-3, 1);
  // x^4 in [16, 81] allows x in [-3, -2] or [2, 3]. The positive part lies above the maximum 1, so
  // only the negative one remains.
  ZovPower(a, std::int64_t{4})->setRange(16, 81);
  EXPECT_LE(a->getMin(), -3);
  EXPECT_GE(a->getMin(), -3.000001);
  EXPECT_GE(a->getMax(), -2);
  EXPECT_LE(a->getMax(), -1.999999);

  ZovKSRFloatExpI* b = var(-2, 1);
  ZovKSRFloatExpI* b3 = ZovPower(b, std::int64_t{3});
  EXPECT_LE(b3->getMin(), -8);
  EXPECT_GE(b3->getMax(), 1);
  // The cube is monotonic and keeps the sign: -1 lifts the minimum to about -1, while the root 2
  // of the upper end 8 is above b's maximum of 1 and leaves it untouched.
  b3->setRange(-1, 8);
  EXPECT_LE(b->getMin(), -1);
  EXPECT_GE(b->getMin(), -1.000001);
  EXPECT_EQ(b->getMax(), 1);

  ZovKSRFloatExpI* e01 = ZovExponent(var(0, 1));
  EXPECT_EQ(e01->getMin(), 1);
  EXPECT_GE(e01->getMax(), std::exp(1.0));
  EXPECT_LE(e01->getMax(), std::exp(1.0) * (1 + 1e-14));
  // No point of [-5, 0] has a logarithm, so even an unlimited target fails. The next case reaches
  // above 0 and keeps just that part of the operand.
  ZovKSRFloatExpI* lnUndefined = ZovLog(var(-5, 0));
  EXPECT_TRUE(fails([&] { lnUndefined->setRange(-FloatProductInf, FloatProductInf); }));
  ZovKSRFloatExpI* ln = ZovLog(var(-5, std::exp(1.0)));
  EXPECT_EQ(ln->getMin(), -FloatProductInf);
  EXPECT_NEAR(ln->getMax(), 1, 1e-12);
  ZovKSRFloatExpI* ex = var(-FloatProductInf, FloatProductInf);
  // An exponential is never negative, so [-3, -1] has no solution. The same variable is then used
  // with [0, 1], where the lower end 0 puts no limit on it.
  EXPECT_TRUE(fails([&] { ZovExponent(ex)->setRange(-3, -1); }));
  ZovExponent(ex)->setRange(0, 1);
  EXPECT_EQ(ex->getMin(), -FloatProductInf);
  EXPECT_GE(ex->getMax(), 0);  // ln 1 rounded upward
  EXPECT_LE(ex->getMax(), 1e-15);

  // Real powers: an operand entirely below 0 is undefined.
  EXPECT_TRUE(fails([&] { ZovPower(var(-4, -1), 1.5)->setRange(-FloatProductInf, FloatProductInf); }));
  ZovKSRFloatExpI* r = var(-4, 9);
  ZovKSRFloatExpI* root = ZovPower(r, 0.5);
  EXPECT_EQ(root->getMin(), 0);
  EXPECT_GE(root->getMax(), 3);
  // The square root in [1, 2] means r in [1, 4], which also removes the negative stretch where the
  // root is undefined.
  root->setRange(1, 2);
  EXPECT_LE(r->getMin(), 1);
  EXPECT_GE(r->getMin(), 0.999999);
  EXPECT_GE(r->getMax(), 4);
  EXPECT_LE(r->getMax(), 4.000001);

  // A negative constant base fails at creation.
  EXPECT_TRUE(fails([&] { ZovPower(-2.0, var(0, 1)); }));
}

// Tests the rounded exponential beyond the range of double. In mode 3, exp(710) stops at the
// largest finite double and exp(-800) is 0. In mode 2 they become infinity and a tiny positive
// number, so a bound never crosses the true value.
TEST(FloatPowerFunctionsTest, RoundedExpAndSafeLog) {
  ZovSetFpuRoundingMode(3);
  EXPECT_EQ(ZovRoundedExp(-800), 0);
  EXPECT_EQ(ZovRoundedExp(710), 1.7976931348623157e308);
  ZovSetFpuRoundingMode(2);
  EXPECT_EQ(ZovRoundedExp(-800), 2.225073858507202e-308);
  EXPECT_EQ(ZovRoundedExp(710), FloatProductInf);
  EXPECT_EQ(ZovRoundedExp(1), std::exp(1.0));
  // The function reads the caller's mode and must leave it as it was.
  EXPECT_EQ(ZovGetFpuRoundingMode(), 2);
  ZovSetFpuRoundingMode(1);
  EXPECT_EQ(ZovRoundedExp(-FloatProductInf), 0);
  EXPECT_EQ(ZovSafeLog(0), -FloatProductInf);
  EXPECT_EQ(ZovSafeLog(FloatProductInf), FloatProductInf);
}

// ---------------------------------------------------------------------------------------------
// Propagation never loses a solution: random expressions over two variables, random boxes and a
// random target range; every sampled point of the box whose value lies in the target stays in
// the propagated box, and every sampled value lies in the expression's bounds.

enum Kind {
  VarX,
  VarY,
  Const,
  Mul,
  Div,
  CstDiv,
  Square,
  Abs,
  Max,
  Min,
  CstMax,
  CstMin,
  IntPow,
  RealPow,
  Exp,
  Log,
  KindCount
};

// One operation of a Tree. a and b are indices into Tree::nodes, with -1 for an absent operand. c
// and n are filled for every node, but only some kinds read them.
struct Node {
  Kind kind;
  double c = 0;
  std::int64_t n = 0;
  int a = -1, b = -1;
};

// Holds the nodes in one vector and reads them in three ways: build for the solver, eval for plain
// numbers, describe for messages. A new kind needs a case in each.
struct Tree {
  std::vector<Node> nodes;

  // Draws a random subtree and returns the index of its root. Operands are stored before their
  // parent, so they have lower indices and the root comes last. The node stays a local value until
  // the end, because a reference into the vector could dangle when recursion makes it grow.
  int grow(std::mt19937_64& rng, int depth) {
    Node node;
    // At depth 0 only a leaf can be drawn, above it only an operator. Every path therefore ends
    // after exactly the requested depth.
    int pick = depth == 0 ? static_cast<int>(rng() % 3) : 3 + static_cast<int>(rng() % (KindCount - 3));
    node.kind = static_cast<Kind>(pick);
    const double constants[] = {-2, -0.5, 0, 1, 3};
    node.c = constants[rng() % 5];
    const std::int64_t powers[] = {3, 4, 5, -2, -3};
    node.n = powers[rng() % 5];
    // Real exponents are never whole numbers here, so a negative base is undefined, which is the
    // rule eval applies.
    if (node.kind == RealPow) node.c = rng() % 2 ? 0.5 : 2.5;
    if (node.kind >= Mul) node.a = grow(rng, depth - 1);
    if (node.kind == Mul || node.kind == Div || node.kind == Max || node.kind == Min) node.b = grow(rng, depth - 1);
    nodes.push_back(node);
    return static_cast<int>(nodes.size()) - 1;
  }

  // Creates the expression bottom-up. Leaves return the given x and y themselves, so a variable
  // that occurs several times is one shared operand and is narrowed from each place.
  ZovKSRFloatExpI* build(ZovManagerI& m, int i, ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) const {
    const Node& nd = nodes[i];
    auto arg = [&](int j) { return build(m, j, x, y); };
    switch (nd.kind) {
      case VarX:
        return x;
      case VarY:
        return y;
      case Const:
        return ZovKSRFloatConst(&m, nd.c);
      case Mul:
        return ZovKSRMakeFloatMul(arg(nd.a), arg(nd.b));
      case Div:
        return ZovKSRMakeFloatDiv(arg(nd.a), arg(nd.b));
      case CstDiv:
        return ZovKSRMakeCstFloatDiv(nd.c, arg(nd.a));
      case Square:
        return ZovKSRFloatSquare(arg(nd.a));
      case Abs:
        return m.make<ZovKSRFloatAbsI>(arg(nd.a));
      case Max:
        return ZovKSRFloatMax(arg(nd.a), arg(nd.b));
      case Min:
        return ZovKSRFloatMin(arg(nd.a), arg(nd.b));
      case CstMax:
        return ZovKSRFloatMax(arg(nd.a), nd.c);
      case CstMin:
        return ZovKSRFloatMin(arg(nd.a), nd.c);
      case IntPow:
        return ZovPower(arg(nd.a), nd.n);
      case RealPow:
        return ZovPower(arg(nd.a), nd.c);
      case Exp:
        return ZovExponent(arg(nd.a));
      case Log:
        return ZovLog(arg(nd.a));
      default:
        return nullptr;
    }
  }

  // Writes the tree in prefix form for failure messages, for example mul(exp(x), ipow{-3}(y)),
  // with constants and exponents in braces.
  std::string describe(int i) const {
    const Node& nd = nodes[i];
    const char* names[] = {"x",   "y",   "c",    "mul",  "div",  "cstdiv", "sq",  "abs",
                           "max", "min", "cmax", "cmin", "ipow", "rpow",   "exp", "log"};
    std::string s = names[nd.kind];
    if (nd.kind == Const || nd.kind == CstDiv || nd.kind == CstMax || nd.kind == CstMin || nd.kind == RealPow)
      s += "{" + std::to_string(nd.c) + "}";
    if (nd.kind == IntPow) s += "{" + std::to_string(nd.n) + "}";
    if (nd.a >= 0) s += "(" + describe(nd.a) + (nd.b >= 0 ? ", " + describe(nd.b) : std::string()) + ")";
    return s;
  }

  // The value at (x, y) in double arithmetic; NaN where it is undefined.
  double eval(int i, double x, double y) const {
    const Node& nd = nodes[i];
    auto arg = [&](int j) { return eval(j, x, y); };
    switch (nd.kind) {
      case VarX:
        return x;
      case VarY:
        return y;
      case Const:
        return nd.c;
      case Mul:
        return arg(nd.a) * arg(nd.b);
      case Div: {
        double d = arg(nd.b);
        // The test is needed because a nonzero number divided by 0 would give infinity in double
        // arithmetic, which looks like a value and not like an undefined point. A NaN divisor
        // passes the test and still makes the result NaN.
        return d == 0 ? NAN : arg(nd.a) / d;
      }
      case CstDiv: {
        double d = arg(nd.a);
        return d == 0 ? NAN : nd.c / d;
      }
      case Square:
        return arg(nd.a) * arg(nd.a);
      case Abs:
        return std::fabs(arg(nd.a));
      // Undefined operands make the whole undefined (fmax would drop a NaN).
      case Max:
        // Adding the operands tests both for NaN at once. Opposite infinities also add up to NaN,
        // which merely drops that sample.
        return std::isnan(arg(nd.a) + arg(nd.b)) ? NAN : std::fmax(arg(nd.a), arg(nd.b));
      case Min:
        return std::isnan(arg(nd.a) + arg(nd.b)) ? NAN : std::fmin(arg(nd.a), arg(nd.b));
      case CstMax:
        return std::isnan(arg(nd.a)) ? NAN : std::fmax(arg(nd.a), nd.c);
      case CstMin:
        return std::isnan(arg(nd.a)) ? NAN : std::fmin(arg(nd.a), nd.c);
      case IntPow: {
        double v = arg(nd.a);
        // Only 0 with a negative exponent needs a special case, as negative bases are fine for
        // integer powers. A NaN operand passes through std::pow, since grow never draws the
        // exponent 0.
        return nd.n < 0 && v == 0 ? NAN : std::pow(v, static_cast<double>(nd.n));
      }
      case RealPow: {
        double v = arg(nd.a);
        return v < 0 ? NAN : std::pow(v, nd.c);
      }
      case Exp:
        return std::exp(arg(nd.a));
      case Log: {
        double v = arg(nd.a);
        return v <= 0 ? NAN : std::log(v);
      }
      default:
        return NAN;
    }
  }
};

// Two draws in three take a listed end, so that 0, 1 and the infinities, where the case
// distinctions lie, occur often.
double randomBound(std::mt19937_64& rng) {
  const double ends[] = {-FloatProductInf, -10, -3, -1, -0.5, 0, 0.5, 1, 2, 4, 10, FloatProductInf};
  if (rng() % 3 == 0) return std::uniform_real_distribution<double>(-5, 5)(rng);
  return ends[rng() % 12];
}

void randomBox(std::mt19937_64& rng, double& lo, double& hi) {
  // Drawn again when both ends are the same infinity, since such a box holds no finite number to
  // sample.
  do {
    lo = randomBound(rng);
    hi = randomBound(rng);
    if (lo > hi) std::swap(lo, hi);
  } while (lo == FloatProductInf || hi == -FloatProductInf);
}

// Sample points of [lo, hi]: its finite ends, 0 when inside, and random points of the finite part.
std::vector<double> samples(std::mt19937_64& rng, double lo, double hi) {
  std::vector<double> s;
  double a = std::fmax(lo, -50), b = std::fmin(hi, 50);
  // Applies when the box lies beyond the clipping limits: [60, inf] gives a = 60 and b = 50, and
  // both become 61.
  if (a > b) a = b = lo == -FloatProductInf ? hi - 1 : lo + 1;
  for (double v : {lo, hi, 0.0, a, b})
    if (std::isfinite(v) && v >= lo && v <= hi) s.push_back(v);
  // Uses the clipped ends, because the distribution needs a finite width.
  std::uniform_real_distribution<double> u(a, b);
  for (int i = 0; i < 25; ++i) s.push_back(u(rng));
  return s;
}

TEST(FloatPropagationProperty, NeverLosesASolution) {
  std::mt19937_64 rng(20261215);
  int checkedPoints = 0, failures = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    Tree tree;
    int root = tree.grow(rng, 1 + static_cast<int>(rng() % 3));
    double xl, xu, yl, yu, tl, tu;
    randomBox(rng, xl, xu);
    randomBox(rng, yl, yu);
    randomBox(rng, tl, tu);
    // Set before anything is built, so a failure anywhere in the trial reports the tree, both
    // boxes and the target.
    SCOPED_TRACE("trial " + std::to_string(trial) + " " + tree.describe(root) + " x [" + std::to_string(xl) + ", " +
                 std::to_string(xu) + "] y [" + std::to_string(yl) + ", " + std::to_string(yu) + "] target [" +
                 std::to_string(tl) + ", " + std::to_string(tu) + "]");
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRFloatExpI* x = ZovKSRFloatVar(&m, xl, xu);
    ZovKSRFloatExpI* y = ZovKSRFloatVar(&m, yl, yu);
    ZovKSRFloatExpI* e = tree.build(m, root, x, y);
    // These bounds are taken before the constraint is added and are compared with values sampled
    // from the same, still full boxes.
    double el = e->getMin(), eu = e->getMax();
    std::vector<double> xs = samples(rng, xl, xu), ys = samples(rng, yl, yu);
    bool failed = false;
    try {
      // Adding the range as a constraint propagates it at once. An empty result arrives as the
      // exception caught below.
      m.add(floatRange(e, tl, tu));
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
      for (std::size_t j = 0; j < ys.size(); j += 3) {
        // Each x meets about a third of the y samples. Adding i shifts the selection, so
        // neighbouring x values are paired with different ones.
        double px = xs[i], py = ys[(j + i) % ys.size()];
        double v = tree.eval(root, px, py);
        if (std::isnan(v)) continue;
        // eval rounds in plain double arithmetic, so its value is trusted to about nine digits:
        // for v = 99 the tolerance is 1e-7.
        double tol = 1e-9 * (1 + std::fabs(v));
        if (std::isfinite(v)) {
          EXPECT_GE(v, el - tol) << px << " " << py;
          EXPECT_LE(v, eu + tol) << px << " " << py;
        }
        // An overflowed value makes the tolerance infinite as well, and one of the two comparisons
        // then fails, so such points never count as solutions.
        if (!(v >= tl + tol && v <= tu - tol)) continue;
        ++checkedPoints;
        EXPECT_FALSE(failed) << "solution " << px << " " << py << " value " << v;
        if (failed) continue;
        // The tolerance applies to the value only. The coordinates were sampled exactly, so the
        // box must still contain them without any slack.
        EXPECT_TRUE(px >= x->getMin() && px <= x->getMax()) << px << " " << py << " value " << v << " x " << *x;
        EXPECT_TRUE(py >= y->getMin() && py <= y->getMax()) << px << " " << py << " value " << v << " y " << *y;
      }
    }
    failures += failed;
    // Stops at the first bad trial, so the output isn't buried under later ones.
    if (::testing::Test::HasFailure()) break;
  }
  // The random cases must exercise both outcomes.
  EXPECT_GT(checkedPoints, 1000);
  EXPECT_GT(failures, 50);
}

}  // namespace

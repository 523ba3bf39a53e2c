// The simplifier: one table of cases per group of rules, each model built, simplified and read
// back as the text of its top-level constraints and the domains of its variables.
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "presolve_support.h"

namespace {

// Marks an open end in the range cases below.
constexpr double SimplifierInfinity = std::numeric_limits<double>::infinity();

// A model with four integer variables and helpers to build terms on them. variables() has to run
// first: holder() puts w and z next to its term and other() uses y and z, and all four pointers
// are null until then.
struct SimplifierWorld : PresolveWorld {
  ZovLaIntVar* x = nullptr;
  ZovLaIntVar* y = nullptr;
  ZovLaIntVar* z = nullptr;
  ZovLaIntVar* w = nullptr;
  // Variables x and y in [0, 10], z in [0, 3], w in [-100, 100].
  void variables() {
    x = var("x", 0, 10);
    y = var("y", 0, 10);
    z = var("z", 0, 3);
    w = var("w", -100, 100);
  }
  // An all-different over three terms keeps what it holds as it is: the simplified term shows.
  ZovLaObject* holder(ZovLaObject* e) { return add(ZovLaAlldiff::make(&m, array({e, w, z}))); }
  // Adds a or b, with a made before b.
  void addOr(ZovLaObject* a, ZovLaObject* b) { add(ZovLaOr::make(&m, a, b)); }
  // A second side for a disjunction: y != z.
  ZovLaObject* other() { return ZovLaDiff::make(&m, y, z); }
};

// For tests that set up their own model step by step and read domains afterwards; they reach x, y,
// z and w as members. The tables of cases do not use it but make a world per case.
struct Simplifier : ::testing::Test, SimplifierWorld {};

// A model to build, the texts of the constraints that should be left, and whether the model may
// still have a solution. An infeasible case usually shows as False() in the texts as well.
struct SimplifierCase {
  const char* what;
  std::function<void(SimplifierWorld&)> build;
  std::vector<std::string> expected;
  bool consistent = true;
};

// The variables come before build, which uses them. The texts are compared, not the domains, so an
// empty list tells that no constraint is left, whether it was true from the start or became a
// bound.
void check(SimplifierWorld& t, const SimplifierCase& c) {
  t.variables();
  c.build(t);
  t.run<ZovLaSimplifier>();
  EXPECT_EQ(t.constraints(), c.expected) << c.what;
  EXPECT_EQ(t.m.isConsistent(), c.consistent) << c.what;
}

// Runs every case in a fresh model.
void checkAllSimplified(const std::vector<SimplifierCase>& cases) {
  for (const SimplifierCase& c : cases) {
    SimplifierWorld t;
    check(t, c);
  }
}

using L = std::vector<std::string>;

// |x - y| > k (greater) or |x - y| < k, the absolute value of an integer expression without bounds
// of its own in the simplifier.
SimplifierCase simplifierAbsoluteDifferenceCase(const char* what, bool greater, double k, L expected,
                                                bool consistent = true) {
  // The lambda runs after this function has returned, so it holds greater and k by value.
  return {what,
          [greater, k](SimplifierWorld& t) {
            ZovLaObject* a = ZovLaAbs::make(&t.m, ZovLaMinus::make(&t.m, t.x, t.y));
            // The two branches make objects of different classes, so both are cast to the common
            // base to give the conditional one type.
            t.add(greater ? static_cast<ZovLaObject*>(ZovLaGreater::make(&t.m, a, t.c(k)))
                          : static_cast<ZovLaObject*>(ZovLaLess::make(&t.m, a, t.c(k))));
          },
          std::move(expected), consistent};
}

TEST(SimplifierRules, Comparisons) {
  // A comparison on top level is decided from the ranges of its sides, turned into a bound, or,
  // when one side is a truth value, replaced by that truth value or its negation. For example x >=
  // 11 is false, as x ends at 10.
  checkAllSimplified({
      {"x >= x", [](SimplifierWorld& t) { t.add(ZovLaGreaterOrEqual::make(&t.m, t.x, t.x)); }, L{}},
      {"x <= x", [](SimplifierWorld& t) { t.add(ZovLaLessOrEqual::make(&t.m, t.x, t.x)); }, L{}},
      {"x > x", [](SimplifierWorld& t) { t.add(ZovLaGreater::make(&t.m, t.x, t.x)); }, L{"False()"}, false},
      {"x < x", [](SimplifierWorld& t) { t.add(ZovLaLess::make(&t.m, t.x, t.x)); }, L{"False()"}, false},
      {"x >= 11", [](SimplifierWorld& t) { t.add(ZovLaGreaterOrEqual::make(&t.m, t.x, t.c(11))); }, L{"False()"},
       false},
      {"(x == y) >= 1 is the equality",
       [](SimplifierWorld& t) { t.add(ZovLaGreaterOrEqual::make(&t.m, ZovLaEqual::make(&t.m, t.x, t.y), t.c(1))); },
       L{"Equal(x, y)"}},
      {"0 >= (x != y) is its negation",
       [](SimplifierWorld& t) { t.add(ZovLaGreaterOrEqual::make(&t.m, t.c(0), ZovLaDiff::make(&t.m, t.x, t.y))); },
       L{"Not(Diff(x, y))"}},
      {"(x != y) > 0 is the difference",
       [](SimplifierWorld& t) { t.add(ZovLaGreater::make(&t.m, ZovLaDiff::make(&t.m, t.x, t.y), t.c(0))); },
       L{"Diff(x, y)"}},
      {"f >= a + b with f below -(2^53 - 1) stays: the sum has no bounds",
       [](SimplifierWorld& t) {
         // f is at most -1e16 and x + y would lie in 0..20, so with bounds on the sum the
         // comparison would be false at once. The case pins that it is kept instead.
         ZovLaFloatVar* f = t.m.addFloatVar(-1e17, -1e16, "f");
         t.add(ZovLaGreaterOrEqual::make(&t.m, f, ZovLaPlus::make(&t.m, t.x, t.y)));
       },
       L{"GreaterOrEqual(f, Plus(x, y))"}},
      // The precision window of a comparison with a fraction is relative to the values it compares:
      // the 2^53 - 1 bounding an absolute value of a difference had widened it past 1.5, and
      // |x - y| < 1.5 was decided false.
      simplifierAbsoluteDifferenceCase("|x - y| < 1.5 stays", false, 1.5, L{"Less(Abs(Minus(x, y)), 1.5)"}),
      simplifierAbsoluteDifferenceCase("|x - y| > 2.5 stays", true, 2.5, L{"Greater(Abs(Minus(x, y)), 2.5)"}),
      simplifierAbsoluteDifferenceCase("|x - y| < -0.5 is false", false, -0.5, L{"False()"}, false),
      simplifierAbsoluteDifferenceCase("|x - y| > -0.5 is true", true, -0.5, L{}),
      {"0.5 > |z + w| stays",
       [](SimplifierWorld& t) {
         // The constant stands on the left here, so the fraction is also tested on the other side
         // of a comparison.
         t.add(ZovLaGreater::make(&t.m, t.c(0.5), ZovLaAbs::make(&t.m, ZovLaPlus::make(&t.m, t.z, t.w))));
       },
       L{"Greater(0.5, Abs(Plus(z, w)))"}},
      {"a comparison inside an expression is not a bound",
       [](SimplifierWorld& t) {
         // The first part gets a variable of its own because C++ does not fix the order in which
         // call arguments are evaluated; this way it is made before other(). Inside a disjunction
         // x <= 5 need not hold, so x must keep its full range.
         ZovLaObject* a = ZovLaLessOrEqual::make(&t.m, t.x, t.c(5));
         t.addOr(a, t.other());
       },
       L{"Or(LessOrEqual(x, 5), Diff(y, z))"}},
  });
}

TEST_F(Simplifier, TopLevelComparisonsNarrowTheirVariable) {
  variables();
  // A fixed variable serves as a constant: y < 3 makes 2 the largest value of y.
  ZovLaIntVar* fixed = var("three", 3, 3);
  // A float variable next to the integer ones shows that the rounding depends on the variable: f
  // >= 2.5 keeps its fraction.
  ZovLaFloatVar* f = m.addFloatVar(0, 10, "f");
  add(ZovLaLessOrEqual::make(&m, x, c(5)));
  add(ZovLaLess::make(&m, y, fixed));
  add(ZovLaGreaterOrEqual::make(&m, z, c(1.5)));
  add(ZovLaGreater::make(&m, w, c(-2.5)));
  add(ZovLaGreaterOrEqual::make(&m, f, c(2.5)));
  run<ZovLaSimplifier>();
  // Each of the five comparisons is now expressed by a domain, so nothing may be left at top
  // level.
  EXPECT_TRUE(constraints().empty());
  EXPECT_EQ(domain(x), "[0..5]");
  EXPECT_EQ(domain(y), "[0..2]");
  // Fractions round inward: z >= 1.5 is z >= 2, w > -2.5 is w >= -2.
  EXPECT_EQ(domain(z), "[2..3]");
  EXPECT_EQ(domain(w), "[-2..100]");
  EXPECT_EQ(f->getMin(), 2.5);
  EXPECT_EQ(f->getMax(), 10);
}

TEST(SimplifierRules, AbsoluteValueAndAllDifferent) {
  // Abs is resolved by the sign of its range: -3..-1 gives the negation, 0..10 the variable
  // itself, and a fixed -4 gives 4. A range on both sides of zero keeps Abs but still has a
  // largest value.
  checkAllSimplified({
      {"abs of a negative range", [](SimplifierWorld& t) { t.holder(ZovLaAbs::make(&t.m, t.var("n", -3, -1))); },
       L{"Alldiff((UnaryMinus(n), w, z))"}},
      {"abs of a fixed value",
       [](SimplifierWorld& t) { t.holder(ZovLaAbs::make(&t.m, ZovLaUnaryMinus::make(&t.m, t.c(4)))); },
       L{"Alldiff((4, w, z))"}},
      {"abs of a positive range", [](SimplifierWorld& t) { t.holder(ZovLaAbs::make(&t.m, t.x)); },
       L{"Alldiff((x, w, z))"}},
      {"abs over [-2, 5] is at most 5",
       [](SimplifierWorld& t) {
         // Over -2..5 the absolute value is at most max(2, 5) = 5, so the first constraint is true
         // and goes. The second excludes n = 5 and stays, as it is a bound on an expression and
         // not on a variable.
         ZovLaIntVar* n = t.var("n", -2, 5);
         t.add(ZovLaLessOrEqual::make(&t.m, ZovLaAbs::make(&t.m, n), t.c(5)));
         t.add(ZovLaLessOrEqual::make(&t.m, ZovLaAbs::make(&t.m, n), t.c(4)));
       },
       L{"LessOrEqual(Abs(n), 4)"}},
      {"all-different of two",
       [](SimplifierWorld& t) {
         // Two terms have a single pair to tell apart, which is a plain difference; with one term
         // there is no pair, and the constraint goes.
         t.add(ZovLaAlldiff::make(&t.m, t.array({t.x, t.y})));
       },
       L{"Diff(x, y)"}},
      {"all-different of one", [](SimplifierWorld& t) { t.add(ZovLaAlldiff::make(&t.m, t.array({t.x}))); }, L{}},
  });
}

TEST(SimplifierRules, Arithmetic) {
  // Adding 1 gives 2^53 - 1, a sum that the case below expects not to be folded.
  constexpr double Big = 9007199254740990.0;  // 2^53 - 2
  // Constants fold while the result stays in the range of exactly held integers. Division cuts
  // toward zero, so 7 div -2 is -3. A divisor whose range contains 0, such as w, gets an extra w
  // != 0, while p in 1..10 needs none, and a divisor fixed at 0 makes the model infeasible. 2^27
  // times -2^27 is -2^54, too large, while 94906265^2 is still below 2^53 and folds.
  checkAllSimplified({
      {"x + 0", [](SimplifierWorld& t) { t.holder(ZovLaPlus::make(&t.m, t.x, t.c(0))); }, L{"Alldiff((x, w, z))"}},
      {"0 - y", [](SimplifierWorld& t) { t.holder(ZovLaMinus::make(&t.m, t.c(0), t.y)); },
       L{"Alldiff((UnaryMinus(y), w, z))"}},
      {"-(-x)", [](SimplifierWorld& t) { t.holder(ZovLaUnaryMinus::make(&t.m, ZovLaUnaryMinus::make(&t.m, t.x))); },
       L{"Alldiff((x, w, z))"}},
      {"1 * y", [](SimplifierWorld& t) { t.holder(ZovLaTimes::make(&t.m, t.c(1), t.y)); }, L{"Alldiff((y, w, z))"}},
      {"0 * y", [](SimplifierWorld& t) { t.holder(ZovLaTimes::make(&t.m, t.c(0), t.y)); }, L{"Alldiff((0, w, z))"}},
      {"3 + 4", [](SimplifierWorld& t) { t.holder(ZovLaPlus::make(&t.m, t.c(3), t.c(4))); }, L{"Alldiff((7, w, z))"}},
      {"6 * -7", [](SimplifierWorld& t) { t.holder(ZovLaTimes::make(&t.m, t.c(6), t.c(-7))); },
       L{"Alldiff((-42, w, z))"}},
      {"9 - 4", [](SimplifierWorld& t) { t.holder(ZovLaMinus::make(&t.m, t.c(9), t.c(4))); }, L{"Alldiff((5, w, z))"}},
      {"(2^53 - 2) + 1 stays",
       [=](SimplifierWorld& t) {
         // The large constant gets a variable of its own so that it is made before the 1, whatever
         // order the arguments are evaluated in.
         ZovLaObject* big = t.c(Big);
         t.holder(ZovLaPlus::make(&t.m, big, t.c(1)));
       },
       L{"Alldiff((Plus(9.0072e+15, 1), w, z))"}},
      {"7 div -2", [](SimplifierWorld& t) { t.holder(ZovLaIntDiv::make(&t.m, t.c(7), t.c(-2))); },
       L{"Alldiff((-3, w, z))"}},
      {"x div y adds y != 0", [](SimplifierWorld& t) { t.holder(ZovLaIntDiv::make(&t.m, t.x, t.w)); },
       L{"Alldiff((IntDiv(x, w), w, z))", "Diff(w, 0)"}},
      {"x div y with y in [1, 10] needs nothing more",
       [](SimplifierWorld& t) { t.holder(ZovLaIntDiv::make(&t.m, t.x, t.var("p", 1, 10))); },
       L{"Alldiff((IntDiv(x, p), w, z))"}},
      {"x div 0 is infeasible", [](SimplifierWorld& t) { t.holder(ZovLaIntDiv::make(&t.m, t.x, t.c(0))); },
       L{"Alldiff((IntDiv(x, 0), w, z))", "False()"}, false},
      {"square of 5", [](SimplifierWorld& t) { t.holder(ZovLaSquare::make(&t.m, t.c(-5))); }, L{"Alldiff((25, w, z))"}},
      // Products, squares and roundings whose value lies beyond 2^53 - 1 stay, as the sum above does.
      {"2^27 * -2^27 stays", [](SimplifierWorld& t) { t.holder(ZovLaTimes::make(&t.m, t.c(0x1p27), t.c(-0x1p27))); },
       L{"Alldiff((Times(-1.34218e+08, 1.34218e+08), w, z))"}},
      {"square of -2^27 stays", [](SimplifierWorld& t) { t.holder(ZovLaSquare::make(&t.m, t.c(-0x1p27))); },
       L{"Alldiff((Square(-1.34218e+08), w, z))"}},
      {"square of a variable fixed at -(2^53 - 1) stays",
       [](SimplifierWorld& t) { t.holder(ZovLaSquare::make(&t.m, t.var("f", -9007199254740991, -9007199254740991))); },
       L{"Alldiff((Square(f), w, z))"}},
      {"square of 94906265 is 94906265^2", [](SimplifierWorld& t) { t.holder(ZovLaSquare::make(&t.m, t.c(94906265))); },
       L{"Alldiff((9.0072e+15, w, z))"}},
      {"ceil of 2^60 stays", [](SimplifierWorld& t) { t.holder(ZovLaCeil::make(&t.m, t.c(0x1p60))); },
       L{"Alldiff((Ceil(1.15292e+18), w, z))"}},
      {"floor of -1e20 stays", [](SimplifierWorld& t) { t.holder(ZovLaFloor::make(&t.m, t.c(-1e20))); },
       L{"Alldiff((Floor(-1e+20), w, z))"}},
      {"ceil of 2.5 is 3", [](SimplifierWorld& t) { t.holder(ZovLaCeil::make(&t.m, t.c(2.5))); },
       L{"Alldiff((3, w, z))"}},
      {"float-to-int of 1e20 stays", [](SimplifierWorld& t) { t.holder(ZovLaFloatToInt::make(&t.m, t.c(1e20))); },
       L{"Alldiff((FloatToInt(1e+20), w, z))"}},
      {"float-to-int of -2^52 is -2^52",
       [](SimplifierWorld& t) { t.holder(ZovLaFloatToInt::make(&t.m, t.c(-0x1p52))); },
       L{"Alldiff((-4.5036e+15, w, z))"}},
      {"sign of a negative range", [](SimplifierWorld& t) { t.holder(ZovLaSgn::make(&t.m, t.var("n", -4, -2))); },
       L{"Alldiff((-1, w, z))"}},
  });
}

TEST(SimplifierRules, EqualitiesAndLogic) {
  checkAllSimplified({
      {"x == 5 on top level fixes x",
       [](SimplifierWorld& t) {
         // Order matters here: x is fixed in the first walk, and the second constraint, which
         // compares two variables, can become a bound once x is known to be 5.
         t.add(ZovLaEqual::make(&t.m, t.x, t.c(5)));
         t.add(ZovLaLessOrEqual::make(&t.m, t.x, t.w));
       },
       // The second walk replaces the fixed x, and 5 <= w becomes w's bound.
       L{}},
      {"b == 0 is not b",
       [](SimplifierWorld& t) { t.add(ZovLaEqual::make(&t.m, ZovLaDiff::make(&t.m, t.x, t.y), t.c(0))); },
       L{"Not(Diff(x, y))"}},
      {"b == 1 is b",
       [](SimplifierWorld& t) { t.add(ZovLaEqual::make(&t.m, ZovLaDiff::make(&t.m, t.x, t.y), t.c(1))); },
       L{"Diff(x, y)"}},
      {"-x == -y",
       [](SimplifierWorld& t) {
         // Both signs are removed together, as -x == -y holds for the same values as x == y.
         t.add(ZovLaEqual::make(&t.m, ZovLaUnaryMinus::make(&t.m, t.x), ZovLaUnaryMinus::make(&t.m, t.y)));
       },
       L{"Equal(x, y)"}},
      {"-x != 3", [](SimplifierWorld& t) { t.add(ZovLaDiff::make(&t.m, ZovLaUnaryMinus::make(&t.m, t.w), t.c(3))); },
       L{"Diff(w, -3)"}},
      {"disjoint sides", [](SimplifierWorld& t) { t.add(ZovLaEqual::make(&t.m, t.z, t.c(7))); }, L{"False()"}, false},
      {"x == 2.5 is left to the engine", [](SimplifierWorld& t) { t.add(ZovLaEqual::make(&t.m, t.x, t.c(2.5))); },
       L{"Equal(x, 2.5)"}},
      {"not(a <= b)", [](SimplifierWorld& t) { t.add(ZovLaNot::make(&t.m, ZovLaLessOrEqual::make(&t.m, t.x, t.y))); },
       L{"Greater(x, y)"}},
      {"not(not(p))",
       [](SimplifierWorld& t) { t.add(ZovLaNot::make(&t.m, ZovLaNot::make(&t.m, ZovLaDiff::make(&t.m, t.x, t.y)))); },
       L{"Diff(x, y)"}},
      {"not(a != b) stays", [](SimplifierWorld& t) { t.add(ZovLaNot::make(&t.m, ZovLaDiff::make(&t.m, t.x, t.y))); },
       L{"Not(Diff(x, y))"}},
      {"an added conjunction is its two parts",
       [](SimplifierWorld& t) {
         // Made first, so that the two parts appear in the expected order.
         ZovLaObject* a = ZovLaDiff::make(&t.m, t.x, t.y);
         t.add(ZovLaAnd::make(&t.m, a, t.other()));
       },
       L{"Diff(x, y)", "Diff(y, z)"}},
      {"or with a false side",
       [](SimplifierWorld& t) {
         // z ends at 3, so z > 5 is false and the disjunction is its other side alone, now a
         // top-level constraint.
         ZovLaObject* a = ZovLaGreater::make(&t.m, t.z, t.c(5));
         t.addOr(a, t.other());
       },
       L{"Diff(y, z)"}},
      {"or with a true side",
       [](SimplifierWorld& t) {
         // z < 5 is true over 0..3, so the disjunction holds whatever the other side says, and
         // both go.
         ZovLaObject* a = ZovLaLess::make(&t.m, t.z, t.c(5));
         t.addOr(a, t.other());
       },
       L{}},
      {"implication from a false side",
       [](SimplifierWorld& t) {
         // z > 5 is false, so the condition must not hold either: what remains is the negation of
         // x != y.
         t.add(ZovLaIfThen::make(&t.m, ZovLaDiff::make(&t.m, t.x, t.y), ZovLaGreater::make(&t.m, t.z, t.c(5))));
       },
       L{"Not(Diff(x, y))"}},
  });
}

TEST(SimplifierRules, MinimaMaximaAndLinearForms) {
  // A term can be dropped when another one beats it over their whole ranges. a in 5..9 is above b
  // in 0..4, so the maximum is a; a fixed 7 is at least as large as anything in 0..7, so the
  // maximum is 7 even where both are equal.
  checkAllSimplified({
      {"max(x, y) over 5..9 and 0..4",
       [](SimplifierWorld& t) { t.holder(ZovLaBinaryMax::make(&t.m, t.var("a", 5, 9), t.var("b", 0, 4))); },
       L{"Alldiff((a, w, z))"}},
      {"max(x, y) with x fixed to 7 and y in 0..7",
       [](SimplifierWorld& t) { t.holder(ZovLaBinaryMax::make(&t.m, t.var("a", 7, 7), t.var("b", 0, 7))); },
       L{"Alldiff((7, w, z))"}},
      {"min over an array keeps the two that may be smallest",
       [](SimplifierWorld& t) {
         // b is at most 4, so a, which starts at 8, can never be smallest. c starts at 1 and may
         // lie below b, so two terms are left and the array form becomes a binary one.
         t.holder(ZovLaMin::make(&t.m, t.array({t.var("a", 8, 9), t.var("b", 0, 4), t.var("c", 1, 6)})));
       },
       L{"Alldiff((BinaryMin(b, c), w, z))"}},
      {"max over an array keeps three of four",
       [](SimplifierWorld& t) {
         // a is at least 5, so b, at most 4, can never be the largest. c reaches 6 and d reaches
         // 8, so both may still exceed a; three terms keep the array form.
         t.holder(
             ZovLaMax::make(&t.m, t.array({t.var("a", 5, 9), t.var("b", 0, 4), t.var("c", 1, 6), t.var("d", 3, 8)})));
       },
       L{"Alldiff((Max((a, c, d)), w, z))"}},
      {"sum with constants folds them",
       [](SimplifierWorld& t) {
         // The constants 2 and 3 are gathered into one 5, which goes to the end, while the
         // variables keep their order.
         t.holder(ZovLaSum::make(&t.m, t.array({t.x, t.c(2), t.y, t.c(3), t.z})));
       },
       L{"Alldiff((Sum((x, y, z, 5)), w, z))"}},
      {"sum of two is a plus",
       [](SimplifierWorld& t) {
         // With two terms and no constant the array is not needed.
         t.holder(ZovLaSum::make(&t.m, t.array({t.x, t.y})));
       },
       L{"Alldiff((Plus(x, y), w, z))"}},
  });
}

TEST(SimplifierRules, MembershipsRangesAndElements) {
  checkAllSimplified({
      {"member(x, {3, 4, 5})",
       [](SimplifierWorld& t) {
         // The values are given out of order but fill 3..5 without a gap, so two bounds say the
         // same as the set. Placing the membership inside a disjunction keeps it from turning into
         // a domain.
         ZovLaObject* a = ZovLaIntMember::make(&t.m, t.x, t.ints({5, 3, 4}));
         t.addOr(a, t.other());
       },
       L{"Or(Range(x, 3, 5), Diff(y, z))"}},
      {"member(x, {3, 5}) stays",
       [](SimplifierWorld& t) {
         // The value 4 is missing, so a range would allow too much and the set has to stay.
         ZovLaObject* a = ZovLaIntMember::make(&t.m, t.x, t.ints({3, 5}));
         t.addOr(a, t.other());
       },
       L{"Or(IntMember(x, [3 5]), Diff(y, z))"}},
      {"member of one value",
       [](SimplifierWorld& t) {
         // A set of one value is an equality with that value.
         ZovLaObject* a = ZovLaIntMember::make(&t.m, t.x, t.ints({4}));
         t.addOr(a, t.other());
       },
       L{"Or(Equal(x, 4), Diff(y, z))"}},
      {"notMember(x, {}) is true",
       [](SimplifierWorld& t) {
         // An empty set excludes nothing, so the membership is true and the whole disjunction goes
         // with it.
         ZovLaObject* a = ZovLaNotMember::make(&t.m, t.x, t.ints({}));
         t.addOr(a, t.other());
       },
       L{}},
      {"notMember of an interval",
       [](SimplifierWorld& t) {
         // The values 2 and 1 are neighbours in whatever order they come, so the set is the
         // interval 1..2.
         ZovLaObject* a = ZovLaNotMember::make(&t.m, t.x, t.ints({2, 1}));
         t.addOr(a, t.other());
       },
       L{"Or(NotRange(x, 1, 2), Diff(y, z))"}},
      {"range(x, -inf, 10)",
       [](SimplifierWorld& t) {
         // The lower end is open, so one comparison is enough. w reaches from -100 to 100, so w <=
         // 10 is neither true nor false beforehand.
         ZovLaObject* a = ZovLaRange::make(&t.m, t.w, -SimplifierInfinity, 10);
         t.addOr(a, t.other());
       },
       L{"Or(LessOrEqual(w, 10), Diff(y, z))"}},
      {"notRange(x, -inf, +inf) is false",
       [](SimplifierWorld& t) {
         // Nothing lies outside the whole line, so this side is false and the disjunction leaves y
         // != z.
         ZovLaObject* a = ZovLaNotRange::make(&t.m, t.w, -SimplifierInfinity, SimplifierInfinity);
         t.addOr(a, t.other());
       },
       L{"Diff(y, z)"}},
      {"notRange(x, 2, +inf)",
       [](SimplifierWorld& t) {
         // Being outside 2..+inf means lying under 2; the end 2 itself is excluded, hence a strict
         // comparison.
         ZovLaObject* a = ZovLaNotRange::make(&t.m, t.w, 2, SimplifierInfinity);
         t.addOr(a, t.other());
       },
       L{"Or(Less(w, 2), Diff(y, z))"}},
      {"element of equal values",
       [](SimplifierWorld& t) {
         // The value is 4 whichever index is taken, so the element goes. But w could lie outside
         // the three positions, which the element had ruled out, so a range 0..2 on w is added to
         // keep that condition.
         t.holder(ZovLaIntElement::make(&t.m, t.w, t.ints({4, 4, 4})));
       },
       L{"Alldiff((4, w, z))", "Range(w, 0, 2)"}},
      {"element within its index range",
       [](SimplifierWorld& t) {
         // z ends at 3, so the 9 at position 4 is out of reach and the four values left are equal.
         // No range is added, since 0..3 lies within the positions 0..4.
         t.holder(ZovLaIntElement::make(&t.m, t.z, t.ints({4, 4, 4, 4, 9})));
       },
       L{"Alldiff((4, w, z))"}},
  });
}

TEST_F(Simplifier, AWalkThatFixesAUsedVariableIsFollowedByOneMore) {
  variables();
  // A variable with a free range, so that the last constraint has something left to decide.
  ZovLaIntVar* v = var("v", 0, 10);
  // The first walk fixes x to 0; the second replaces x, which fixes y to 10; no third walk replaces y.
  add(ZovLaLessOrEqual::make(&m, x, c(0)));
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, x, y), c(10)));
  // With y known to be 10 this would be the bound v >= 5. That it is still here as a constraint on
  // y and v shows that the walks have stopped.
  add(ZovLaGreaterOrEqual::make(&m, ZovLaPlus::make(&m, y, v), c(15)));
  run<ZovLaSimplifier>();
  EXPECT_EQ(domain(x), "[0..0]");
  EXPECT_EQ(domain(y), "[10..10]");
  // The text names y and not 10, although the domain checked above is already a single value.
  EXPECT_EQ(constraints(), (std::vector<std::string>{"GreaterOrEqual(Plus(y, v), 15)"}));
}

// The first element met a second time, in every position of the repeat, or none; the marks
// are clear afterwards, so that the next walk starts fresh.
TEST_F(Simplifier, FindRepeatedNamesTheFirstElementMetTwice) {
  variables();
  struct Row {
    std::vector<ZovLaObject*> elements;
    ZovLaObject* repeated;
  };
  // What counts is where the second meeting happens, not the first. In z, y, x, y, x both y and x
  // repeat, but y is met again at position 3 and x at position 4, so the answer is y; in w, z, w,
  // z it is w.
  const Row rows[] = {{{}, nullptr},     {{x}, nullptr},    {{x, y, z}, nullptr}, {{x, x}, x},
                      {{x, y, z, y}, y}, {{x, y, z, x}, x}, {{z, y, x, y, x}, y}, {{w, z, w, z}, w}};
  for (const Row& r : rows) {
    ZovLaObject* a = array(r.elements);
    // Called directly on the array, without a run of the simplifier, so the result depends on the
    // elements alone.
    EXPECT_EQ(ZovLaSimplifier::findRepeated(a), r.repeated);
    // The rows share the same four variables, so a mark left behind would make the next row take a
    // first meeting for a repeat. The check covers rows that stop early at a repeat as well as
    // those that reach the end.
    for (ZovLaObject* e : {static_cast<ZovLaObject*>(x), static_cast<ZovLaObject*>(y), static_cast<ZovLaObject*>(z),
                           static_cast<ZovLaObject*>(w)})
      EXPECT_FALSE(e->hasScratchMark());
  }
}

}  // namespace

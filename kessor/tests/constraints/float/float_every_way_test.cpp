// Float expressions and comparisons over the float views of small integer variables, against
// enumeration under every labelling strategy and posting mode. Each expression is exact, or inexact
// in its last operation only, so that its true value equals an integer exactly when the computed
// enclosure is that integer: the engine's answer floatEveryWayAt every integer point is then decided.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brute_force.h"
#include "float_test_support.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/float/float_compare.h"
#include "zovp/constraints/float/float_conditional.h"
#include "zovp/constraints/float/float_element.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_power.h"
#include "zovp/constraints/float/float_product.h"
#include "zovp/constraints/float/float_sum.h"

namespace {

using brute::Assignment;
using brute::Instance;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;
using FloatVars = std::vector<ZovKSRFloatExpI*>;

// Entry i views v[i], so a row's make and its value function use the same operand numbers. Rows
// that need an integer operand get it back from the view with getIntVar.
FloatVars floatViews(const Vars& v) {
  FloatVars f;
  for (ZovKSRIntVarI* x : v) f.push_back(ZovKSRToFloatExp(x));
  return f;
}

// Integers of this size convert exactly. The conversion also makes a row's division a floating
// one: 1 and 2 give 0.5, where the integers would give 0.
double floatEveryWayAt(const Assignment& a, std::size_t i) { return static_cast<double>(a[i]); }

// A float expression over the first operands, its value floatEveryWayAt a point and where it has one; the
// operands' ranges (all [lo, hi] when empty) keep them where the expression has a value. An
// inexact expression is enclosed a little wider than its value, so that only the comparisons that
// hold on a closed range decide it floatEveryWayAt an integer.
struct FloatCase {
  const char* name;
  // Counts the expression's own operands. The variable z that some comparisons add comes after
  // them and is not included.
  int operands;
  // Also the range of z, even in a row that sets ranges for its operands.
  std::int64_t lo, hi;
  ZovKSRFloatExpI* (*make)(const FloatVars&, const Instance&);
  double (*value)(const Assignment&, const Instance&);
  // Null means that the expression has a value everywhere. Otherwise this is asked before value,
  // which may then divide or index without a check of its own.
  bool (*defined)(const Assignment&, const Instance&) = nullptr;
  // Either empty or one entry per operand; familyOf adds the one for z.
  brute::Ranges ranges = {};
  // False restricts the row to the comparisons marked closed.
  bool exact = true;
};

// Read both by elementArray for the engine and by the reference function of the element row, so
// the two cannot drift apart. All the entries are exact in binary.
const double elementValues[] = {0.5, -1, 2, 3.5, 0, 1};

ZovKSRFloatArray elementArray(ZovManagerI* m) {
  return floatArray(*m, std::vector<double>(std::begin(elementValues), std::end(elementValues)));
}

// Divisions come in two kinds: rows whose ranges keep the divisor off zero, and rows that let it
// be zero and exclude those points through defined. A rounded quotient is no problem for an exact
// row: 1 / 3 is not an integer either before or after rounding, so comparing it with an integer
// gives the same answer.
const FloatCase floatCases[] = {
    {"x + y", 2, -3, 3, [](const FloatVars& v, const Instance&) { return ZovKSRFloatPlus(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) + floatEveryWayAt(a, 1); }},
    {"x - 2.5 y + 1.5", 2, -3, 3,
     [](const FloatVars& v, const Instance&) {
       // 2.5 and 1.5 are exact in binary, so nothing is rounded: x = 1, y = 1 gives 1 - 2.5 + 1.5
       // = 0 exactly.
       return ZovKSRFloatPlus(ZovKSRFloatMinus(v[0], ZovKSRFloatScale(2.5, v[1])), 1.5);
     },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) - 2.5 * floatEveryWayAt(a, 1) + 1.5; }},
    {"-x / 2", 1, -4, 4,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatDivByCst(ZovKSRFloatOpposite(v[0]), 2); },
     [](const Assignment& a, const Instance&) { return -floatEveryWayAt(a, 0) / 2; }},
    {"x * y", 2, -3, 3, [](const FloatVars& v, const Instance&) { return ZovKSRFloatTimes(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) * floatEveryWayAt(a, 1); }},
    {"x * x", 1, -3, 3, [](const FloatVars& v, const Instance&) { return ZovKSRFloatTimes(v[0], v[0]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) * floatEveryWayAt(a, 0); }},
    {"x / y",
     2,
     -3,
     3,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatDivide(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) / floatEveryWayAt(a, 1); },
     nullptr,
     {{-3, 3}, {1, 4}}},
    {"x / y, y < 0",
     2,
     -3,
     3,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatDivide(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) / floatEveryWayAt(a, 1); },
     nullptr,
     {{-3, 3}, {-4, -1}}},
    {"6 / x",
     1,
     -4,
     4,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatConstDivide(6, v[0]); },
     [](const Assignment& a, const Instance&) { return 6 / floatEveryWayAt(a, 0); },
     nullptr,
     {{1, 6}}},
    {"(x + 4) / y, y may be 0", 2, -3, 3,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatDivide(ZovKSRFloatPlus(v[0], 4.0), v[1]); },
     [](const Assignment& a, const Instance&) { return (floatEveryWayAt(a, 0) + 4) / floatEveryWayAt(a, 1); },
     [](const Assignment& a, const Instance&) { return a[1] != 0; }},
    {"6 / x, x may be 0", 1, -4, 4, [](const FloatVars& v, const Instance&) { return ZovKSRFloatConstDivide(6, v[0]); },
     [](const Assignment& a, const Instance&) { return 6 / floatEveryWayAt(a, 0); },
     [](const Assignment& a, const Instance&) { return a[0] != 0; }},
    {"-6 / x, x < 0",
     1,
     -4,
     4,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatConstDivide(-6, v[0]); },
     [](const Assignment& a, const Instance&) { return -6 / floatEveryWayAt(a, 0); },
     nullptr,
     {{-6, -1}}},
    {"|x - y|", 2, -3, 3,
     [](const FloatVars& v, const Instance&) { return ZovKSRFloatAbs(ZovKSRFloatMinus(v[0], v[1])); },
     [](const Assignment& a, const Instance&) { return std::fabs(floatEveryWayAt(a, 0) - floatEveryWayAt(a, 1)); }},
    {"max(x, y)", 2, -3, 3, [](const FloatVars& v, const Instance&) { return ZovKSRFloatMax(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return std::fmax(floatEveryWayAt(a, 0), floatEveryWayAt(a, 1)); }},
    {"min(x, 0.5)", 1, -3, 3, [](const FloatVars& v, const Instance&) { return ZovKSRFloatMin(v[0], 0.5); },
     [](const Assignment& a, const Instance&) { return std::fmin(floatEveryWayAt(a, 0), 0.5); }},
    {"x^2", 1, -3, 3, [](const FloatVars& v, const Instance&) { return ZovKSRFloatSquare(v[0]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) * floatEveryWayAt(a, 0); }},
    {"x^3", 1, -3, 3, [](const FloatVars& v, const Instance&) { return ZovPower(v[0], std::int64_t{3}); },
     [](const Assignment& a, const Instance&) {
       // Products of integers this small are exact, so x = -3 gives -27 with no rounding to allow
       // for.
       return floatEveryWayAt(a, 0) * floatEveryWayAt(a, 0) * floatEveryWayAt(a, 0);
     }},
    {"x^0.5",
     1,
     -3,
     3,
     [](const FloatVars& v, const Instance&) { return ZovPower(v[0], 0.5); },
     [](const Assignment& a, const Instance&) { return std::sqrt(floatEveryWayAt(a, 0)); },
     [](const Assignment& a, const Instance&) { return a[0] >= 0; },
     {{-2, 9}},
     false},
    {"exp x",
     1,
     -2,
     2,
     [](const FloatVars& v, const Instance&) { return ZovExponent(v[0]); },
     [](const Assignment& a, const Instance&) { return std::exp(floatEveryWayAt(a, 0)); },
     nullptr,
     {},
     false},
    {"log x",
     1,
     -3,
     3,
     [](const FloatVars& v, const Instance&) { return ZovLog(v[0]); },
     [](const Assignment& a, const Instance&) { return std::log(floatEveryWayAt(a, 0)); },
     [](const Assignment& a, const Instance&) { return a[0] > 0; },
     {{-1, 6}},
     false},
    {"x + y + z", 3, -2, 2,
     [](const FloatVars& v, const Instance&) {
       // The count passed with the array has to match both its length and the row's number of
       // operands.
       ZovKSRFloatExpI* terms[] = {v[0], v[1], v[2]};
       return ZovKSRFloatSum(v[0]->getManager(), 3, terms);
     },
     [](const Assignment& a, const Instance&) {
       return floatEveryWayAt(a, 0) + floatEveryWayAt(a, 1) + floatEveryWayAt(a, 2);
     }},
    {"x * (float) y", 2, -3, 3,
     [](const FloatVars& v, const Instance&) { return ZovKSRIntFloatProduct(v[0]->getIntVar(), v[1]); },
     [](const Assignment& a, const Instance&) { return floatEveryWayAt(a, 0) * floatEveryWayAt(a, 1); }},
    {"x <= y ? x : 2 y", 2, -3, 3,
     [](const FloatVars& v, const Instance&) {
       // The condition shares its variables with both branches, so a change to x or y can move the
       // choice and the value together. x = 1, y = 2 takes the first branch and gives 1; x = 2, y
       // = 1 takes the second and gives 2 * 1 = 2.
       return ZovKSRFloatConditional(ZovKSRLe(v[0]->getIntVar(), v[1]->getIntVar()), v[0], ZovKSRFloatScale(2, v[1]));
     },
     [](const Assignment& a, const Instance&) {
       return a[0] <= a[1] ? floatEveryWayAt(a, 0) : 2 * floatEveryWayAt(a, 1);
     }},
    {"[0.5 -1 2 3.5 0 1][x]", 1, -1, 6,
     [](const FloatVars& v, const Instance&) {
       // x runs from -1 to 6 while the array has indexes 0 to 5, so there is one bad index at each
       // end. The row's defined function turns those away before the reference reads
       // elementValues.
       return ZovKSRFloatArrayElementAt(elementArray(v[0]->getManager()), v[0]->getIntVar());
     },
     [](const Assignment& a, const Instance&) { return elementValues[a[0]]; },
     [](const Assignment& a, const Instance&) { return a[0] >= 0 && a[0] < 6; }},
};

// A comparison of the expression with a float view of the last variable, or with the first
// constant.
struct Comparison {
  const char* name;
  // With withConstant set, make gets a null second expression and uses c; otherwise it uses the
  // expression and ignores c. The closed flag marks relations that keep their boundary, such as
  // <=, and those are the ones an inexact expression can be tested with.
  bool withConstant, closed;
  ZovKSRConstraintI* (*make)(ZovKSRFloatExpI*, ZovKSRFloatExpI* other, double c);
  // The second argument is the value of z or the constant, whichever make was given.
  bool (*holds)(double e, double other);
};

// The last row accepts both ends of its range: c = 1 admits values from 1 to 2.5. Its offset is a
// multiple of one half, so both ends are exact.
const Comparison comparisons[] = {
    {"e == z", false, true, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI* z, double) { return ZovKSRFloatEq(e, z); },
     [](double e, double z) { return e == z; }},
    {"e != z", false, false, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI* z, double) { return ZovKSRNeqFloat(e, z); },
     [](double e, double z) { return e != z; }},
    {"e <= z", false, true, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI* z, double) { return ZovKSRLeFloat(e, z); },
     [](double e, double z) { return e <= z; }},
    {"e < z", false, false, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI* z, double) { return ZovKSRLtFloat(e, z); },
     [](double e, double z) { return e < z; }},
    {"e == c", true, true, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI*, double c) { return ZovKSREqFloatCst(e, c); },
     [](double e, double c) { return e == c; }},
    {"e != c", true, false, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI*, double c) { return ZovKSRNeqFloatCst(e, c); },
     [](double e, double c) { return e != c; }},
    {"e > c", true, false, [](ZovKSRFloatExpI* e, ZovKSRFloatExpI*, double c) { return ZovKSRGtFloatCst(e, c); },
     [](double e, double c) { return e > c; }},
    {"c0 <= e <= c1", true, true,
     [](ZovKSRFloatExpI* e, ZovKSRFloatExpI*, double c) { return floatRange(e, c, c + 1.5); },
     [](double e, double c) { return c <= e && e <= c + 1.5; }},
};

// Turns one expression and one comparison into a family for the enumeration. The lambdas keep the
// addresses of both arguments, so these must outlive the result; the tables they come from last
// for the whole run.
brute::Family familyOf(const FloatCase& fc, const Comparison& cmp) {
  const FloatCase* c = &fc;
  const Comparison* k = &cmp;
  brute::Ranges ranges = fc.ranges;
  // Explicit ranges need one entry per variable. For x / y compared with z, {-3, 3} and {1, 4} get
  // a third entry {-3, 3}; an empty list stays empty and stands for lo to hi everywhere.
  if (!ranges.empty() && !cmp.withConstant) ranges.push_back({fc.lo, fc.hi});
  return brute::Family{fc.name,
                       fc.operands + (cmp.withConstant ? 0 : 1),
                       fc.lo,
                       fc.hi,
                       [c, k](ZovManagerI&, const Vars& v, const Instance& i) {
                         FloatVars f = floatViews(v);
                         // z is the last variable, after the operands, so the row's make never
                         // indexes it. The reference below has to pick the same one.
                         ZovKSRFloatExpI* other = k->withConstant ? nullptr : f.back();
                         // constants[0] is read even when the comparison ignores it, so an
                         // instance needs at least one constant.
                         return Cs{k->make(c->make(f, i), other, static_cast<double>(i.constants[0]))};
                       },
                       [c, k](const Assignment& a, const Instance& i) {
                         // A point where the expression has no value solves no comparison, not
                         // even !=: 6 / x != z has no solution with x = 0. Testing this first also
                         // keeps value away from such points.
                         if (c->defined && !c->defined(a, i)) return false;
                         double other =
                             k->withConstant ? static_cast<double>(i.constants[0]) : floatEveryWayAt(a, a.size() - 1);
                         return k->holds(c->value(a, i), other);
                       },
                       brute::Level::None,
                       {},
                       ranges};
}

TEST(FloatEveryWayTest, ComparisonsOfExpressions) {
  // The seed moves on only for pairs that are run, so a new row or a changed exact flag shifts the
  // seeds of the pairs after it.
  std::uint64_t seed = 6600;
  for (const FloatCase& c : floatCases)
    for (const Comparison& k : comparisons) {
      // exp x at x = 0 is 1 but is enclosed a little wider, which leaves e != 1 undecided at that
      // point. Inexact rows therefore run only with ==, <= and the range.
      if (!c.exact && !k.closed) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + k.name);
      brute::checkEveryWay(familyOf(c, k), sized(2, 6), ++seed);
    }
}

// Integer expressions of float expressions: z == op(e) and c0 <= op(e) <= c1.
const brute::ExprCase roundingCases[] = {
    {"floor(x / y)", 2, -4, 4,
     [](const Vars& v, const Instance&) {
       // Two roundings meet here, the division's and the floor's. The result is unaffected, since
       // a quotient of integers this small is a whole number after rounding only if it was one
       // before.
       return ZovFloor(ZovKSRFloatDivide(ZovKSRToFloatExp(v[0]), ZovKSRToFloatExp(v[1])));
     },
     [](const Assignment& a, const Instance&) {
       // The floor has to come before the cast, which drops the fraction toward zero: -1 / 2 is
       // -0.5, whose floor is -1, while the cast alone would give 0.
       return static_cast<std::int64_t>(std::floor(floatEveryWayAt(a, 0) / floatEveryWayAt(a, 1)));
     },
     [](const Assignment& a, const Instance&) { return a[1] != 0; }},
    {"ceil(x / 2)", 1, -4, 4,
     [](const Vars& v, const Instance&) { return ZovCeil(ZovKSRFloatDivByCst(ZovKSRToFloatExp(v[0]), 2)); },
     [](const Assignment& a, const Instance&) {
       // Rounds toward plus infinity, also below zero: x = -3 gives -1.5 and then -1, and x = 1
       // gives 0.5 and then 1.
       return static_cast<std::int64_t>(std::ceil(floatEveryWayAt(a, 0) / 2));
     }},
    {"round(x / 2 - y)", 2, -3, 3,
     [](const Vars& v, const Instance&) {
       return ZovRound(ZovKSRFloatMinus(ZovKSRFloatDivByCst(ZovKSRToFloatExp(v[0]), 2), ZovKSRToFloatExp(v[1])));
     },
     [](const Assignment& a, const Instance&) {
       // Adding 0.5 and taking the floor sends ties upward: 0.5 becomes 1 and -0.5 becomes 0.
       // std::round would give -1 for the latter, so it cannot replace this reference.
       return static_cast<std::int64_t>(std::floor(floatEveryWayAt(a, 0) / 2 - floatEveryWayAt(a, 1) + 0.5));
     }},
    {"int(x * 0.5)", 1, -4, 4,
     [](const Vars& v, const Instance&) { return ZovFloatToInt(ZovKSRFloatScale(ZovKSRToFloatExp(v[0]), 0.5)); },
     [](const Assignment& a, const Instance&) { return a[0] / 2; },
     [](const Assignment& a, const Instance&) { return a[0] % 2 == 0; }},
    {"sgn(x - y)", 2, -3, 3,
     [](const Vars& v, const Instance&) {
       // The reference subtracts two truth values, so x = 1, y = 3 gives 0 - 1 = -1 and equal
       // operands give 0.
       return ZovFloatSgn(ZovKSRFloatMinus(ZovKSRToFloatExp(v[0]), ZovKSRToFloatExp(v[1])));
     },
     [](const Assignment& a, const Instance&) { return std::int64_t{a[0] > a[1]} - std::int64_t{a[0] < a[1]}; }},
};

TEST(FloatEveryWayTest, IntegerExpressionsOfFloats) {
  // Each row gets a seed of its own by position, so a row inserted in the middle changes the
  // instances of those below it.
  std::uint64_t seed = 6700;
  for (const brute::ExprCase& c : roundingCases) {
    SCOPED_TRACE(c.name);
    brute::checkExpressionEveryWay(c, 8, ++seed);
  }
}

// Instances the checks above found wrong, each with its number of solutions: a fixed integer
// reaching a square through a change within the propagation step, an element expression whose
// bounds did not follow its index, integer images of floats whose narrowing keeps an end, and
// disequalities over expressions without a value.
TEST(FloatEveryWayTest, FoundInstances) {
  struct Case {
    const char* name;
    // One domain per variable in the order post uses them, so the second entry belongs to v[1].
    std::vector<brute::Domain> domains;
    // Posts over the variables, which are then labelled.
    void (*post)(ZovManagerI&, const Vars&);
    // Zero covers both a post that fails at once and a search that finds nothing.
    std::int64_t solutions;
  };
  const Case cases[] = {
      {"x * x > 4, x in {-2, 0}",
       {{-2, 0}},
       [](ZovManagerI& m, const Vars& v) {
         // One view is used for both factors, so a change to x reaches the product from two sides.
         // x = -2 gives exactly 4, which the strict comparison refuses, and x = 0 gives 0.
         ZovKSRFloatExpI* x = ZovKSRToFloatExp(v[0]);
         m.add(ZovKSRGtFloatCst(ZovKSRFloatTimes(x, x), 4));
       },
       0},
      {"[0.5 -1 2 3.5 0 1][x] != 3.5, x in {-1, 3, 4}",
       {{-1, 3, 4}},
       [](ZovManagerI& m, const Vars& v) {
         // Index -1 is outside the array and has no value, index 3 gives the excluded 3.5, and
         // index 4 gives 0, the one solution.
         m.add(ZovKSRNeqFloatCst(ZovKSRFloatArrayElementAt(elementArray(&m), v[0]), 3.5));
       },
       1},
      {"-3 <= floor(x / y) <= -2, x = 1, y = -1",
       {{1}, {-1}},
       [](ZovManagerI& m, const Vars& v) {
         // 1 / -1 is -1 and so is its floor, just above the range that ends at -2.
         m.add(brute::exprRange(ZovFloor(ZovKSRFloatDivide(ZovKSRToFloatExp(v[0]), ZovKSRToFloatExp(v[1]))), -3, -2));
       },
       0},
      {"-3 <= int(x * 0.5) <= 0, x = -1",
       {{-1}},
       [](ZovManagerI& m, const Vars& v) {
         // -1 * 0.5 is -0.5, which is not an integer. The expression has no value there, although
         // -0.5 itself lies between -3 and 0.
         m.add(brute::exprRange(ZovFloatToInt(ZovKSRFloatScale(ZovKSRToFloatExp(v[0]), 0.5)), -3, 0));
       },
       0},
      {"6 / x != 2, x = 0",
       {{0}},
       [](ZovManagerI& m, const Vars& v) {
         // 6 / 0 has no value, and a missing value does not count as different from 2.
         m.add(ZovKSRNeqFloatCst(ZovKSRFloatConstDivide(6, ZovKSRToFloatExp(v[0])), 2));
       },
       0},
      {"(x + 4) / y != z, x = 0, y in {0, 3}, z = 3",
       {{0}, {0, 3}, {3}},
       [](ZovManagerI& m, const Vars& v) {
         // y = 0 leaves the quotient without a value, while y = 3 gives 4 / 3, which differs from
         // z = 3, so one solution remains.
         ZovKSRFloatExpI* e = ZovKSRFloatDivide(ZovKSRFloatPlus(ZovKSRToFloatExp(v[0]), 4.0), ZovKSRToFloatExp(v[1]));
         m.add(ZovKSRNeqFloat(e, ZovKSRToFloatExp(v[2])));
       },
       1},
      {"log x != 1, x in {-1, 0}",
       {{-1, 0}},
       [](ZovManagerI& m, const Vars& v) { m.add(ZovKSRNeqFloatCst(ZovLog(ZovKSRToFloatExp(v[0])), 1)); },
       0},
      {"x^0.5 != z, x = -1, z = 7",
       {{-1}, {7}},
       [](ZovManagerI& m, const Vars& v) {
         // -1 has no real square root, so the disequality cannot hold whatever z is.
         m.add(ZovKSRNeqFloat(ZovPower(ZovKSRToFloatExp(v[0]), 0.5), ZovKSRToFloatExp(v[1])));
       },
       0},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    Vars v;
    for (const brute::Domain& d : c.domains) v.push_back(brute::makeVar(m, d));
    // Stays 0 if the post or the search throws, so the empty handler below makes a failure count
    // as no solutions.
    std::int64_t found = 0;
    try {
      c.post(m, v);
      // Runs after the post, so the labelling starts from domains that propagation has already
      // narrowed and counts each full assignment that survives.
      found = countSolutions(m, ZovKSRGenerate(ZovMakeIntVarArray(&m, static_cast<std::int64_t>(v.size()), v.data())));
    } catch (ZovKSRFailException&) {
    }
    EXPECT_EQ(found, c.solutions) << c.name;
  }
}

}  // namespace

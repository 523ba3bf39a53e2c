/*
 * Checks truncating quotients and the remainders built from them. A table of expressions is
 * compared with C++ division by enumeration, with a predicate that rules out zero divisors. Other
 * tests cover the objects the makers return, the bounds left after a narrowing, and quotients at
 * the ends of the engine range. The remainder tests over the widest domains also limit the number
 * of propagation steps, so slow convergence counts as a failure. The last two tests fix the
 * divisor at 0, where no solution may be found.
 */
#include <gtest/gtest.h>

#include "brute_force.h"
#include "zovp/constraints/arith/int_div.h"
#include "zovp/constraints/arith/min_max.h"

namespace {

// At namespace scope the captureless lambdas in the tables can use it freely.
constexpr std::int64_t IntDivMax = ZovIntMax;
using brute::Assignment;
using brute::ExprCase;
using brute::Instance;
using brute::Vars;
using E = ZovKSRIntExp;

// C++ leaves division by zero undefined, so a row's reference formula may only be evaluated on
// assignments this predicate accepts.
bool divisorNonZero(const Assignment& a, const Instance&) { return a[1] != 0; }

// x % y as the converter makes it: its form x - (x / y)·y, recorded with the remainders of x.
ZovKSRIntExpI* remainder(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  // The quotient truncates toward zero, so the remainder takes the sign of the dividend, as in
  // C++: for x = -7 and y = 3 the quotient is -2, the product -6 and the remainder -1. The form
  // alone already gives the value; x and y are passed along so that the remainder is known as one
  // of x.
  return ZovKSRRemainderI::make(E::minus(x, E::times(E::div(x, y), y)), x, y);
}
ZovKSRIntExpI* remainder(ZovKSRIntExpI* x, std::int64_t k) {
  // The same form with a constant divisor. k is turned into a constant expression for the last
  // argument, so both overloads hand over a divisor of the same kind.
  return ZovKSRRemainderI::make(E::minus(x, E::timesConstant(k, E::divByConstant(x, k))), x,
                                ZovKSRIntConst(x->getManager(), k));
}
// For the rows with one operand where the divisor vanishes exactly when x does, such as 12 / x or
// -x / |x|.
bool firstNonZero(const Assignment& a, const Instance&) { return a[0] != 0; }

// Truncating quotients by expressions and constants of every sign, and remainders, as e == z and
// c0 <= e <= c1, against enumeration (a zero divisor has no quotient).
const ExprCase quotientCases[] = {
    {"x / y", 2, -7, 7, [](const Vars& v, const Instance&) { return E::div(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] / a[1]; }, divisorNonZero},
    {"x / y, y >= 0", 2, 0, 9, [](const Vars& v, const Instance&) { return E::div(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] / a[1]; }, divisorNonZero},
    {"x / (y - 4)", 2, -5, 8, [](const Vars& v, const Instance&) { return E::div(v[0], E::shifted(v[1], -4)); },
     [](const Assignment& a, const Instance&) { return a[0] / (a[1] - 4); },
     [](const Assignment& a, const Instance&) { return a[1] != 4; }},
    {"k / x", 1, -6, 6, [](const Vars& v, const Instance& i) { return E::divConstant(i.constants[2] * 3, v[0]); },
     [](const Assignment& a, const Instance& i) { return i.constants[2] * 3 / a[0]; }, firstNonZero},
    {"12 / x", 1, -6, 6, [](const Vars& v, const Instance&) { return E::divConstant(12, v[0]); },
     [](const Assignment& a, const Instance&) { return 12 / a[0]; }, firstNonZero},
    {"-7 / x", 1, -6, 6, [](const Vars& v, const Instance&) { return E::divConstant(-7, v[0]); },
     [](const Assignment& a, const Instance&) { return -7 / a[0]; }, firstNonZero},
    {"x / x", 1, -6, 6, [](const Vars& v, const Instance&) { return E::div(v[0], v[0]); },
     [](const Assignment& a, const Instance&) { return a[0] / a[0]; }, firstNonZero},
    {"x / (x * y)", 2, -4, 4, [](const Vars& v, const Instance&) { return E::div(v[0], E::times(v[0], v[1])); },
     [](const Assignment& a, const Instance&) { return a[0] / (a[0] * a[1]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1] != 0; }},
    {"x / (y * x), y >= 0", 2, 0, 4, [](const Vars& v, const Instance&) { return E::div(v[0], E::times(v[1], v[0])); },
     [](const Assignment& a, const Instance&) { return a[0] / (a[1] * a[0]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1] != 0; }},
    {"x % y as its form and dividend", 2, -7, 7, [](const Vars& v, const Instance&) { return remainder(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] % a[1]; }, divisorNonZero},
    {"x % 3 as its form and dividend", 1, -9, 9, [](const Vars& v, const Instance&) { return remainder(v[0], 3); },
     [](const Assignment& a, const Instance&) { return a[0] % 3; }},
    {"x % 4 + 10 (x % 6): two remainders of one x", 1, -13, 13,
     [](const Vars& v, const Instance&) {
       // x % 4 lies in -3..3, so the factor 10 keeps the two remainders apart in the sum: x = 13
       // gives 1 + 10 * 1 = 11, and no other pair of remainders gives 11.
       return E::plus(remainder(v[0], 4), E::timesConstant(10, remainder(v[0], 6)));
     },
     [](const Assignment& a, const Instance&) { return a[0] % 4 + 10 * (a[0] % 6); }},
    {"x % -3 + 5 (x % y): a constant and a variable divisor", 2, -7, 7,
     [](const Vars& v, const Instance&) {
       // x % -3 takes the five values -2..2, so a factor of 5 is just enough for the sum to
       // determine both remainders.
       return E::plus(remainder(v[0], -3), E::timesConstant(5, remainder(v[0], v[1])));
     },
     [](const Assignment& a, const Instance&) { return a[0] % -3 + 5 * (a[0] % a[1]); }, divisorNonZero},
    {"(x * y) % 4 + 5 ((x * y) % 2)", 2, -4, 4,
     [](const Vars& v, const Instance&) {
       // Both remainders share one product expression as their dividend, so what each says about
       // it has to combine. x = 3 and y = 1 give 3 + 5 * 1 = 8.
       ZovKSRIntExpI* p = E::times(v[0], v[1]);
       return E::plus(remainder(p, 4), E::timesConstant(5, remainder(p, 2)));
     },
     [](const Assignment& a, const Instance&) { return a[0] * a[1] % 4 + 5 * (a[0] * a[1] % 2); }},
    {"(3 x) % 6 + 7 ((3 x) % 2)", 1, -5, 5,
     [](const Vars& v, const Instance&) {
       // The dividend is a multiple of 3, so x % 6 style residues are limited: 3 x % 6 can only be
       // -3, 0 or 3. x = 5 gives 3 + 7 * 1 = 10.
       ZovKSRIntExpI* p = E::timesConstant(3, v[0]);
       return E::plus(remainder(p, 6), E::timesConstant(7, remainder(p, 2)));
     },
     [](const Assignment& a, const Instance&) { return 3 * a[0] % 6 + 7 * (3 * a[0] % 2); }},
    {"x % max(y, x)", 2, -6, 6, [](const Vars& v, const Instance&) { return remainder(v[0], ZovKSRMax(v[1], v[0])); },
     [](const Assignment& a, const Instance&) { return a[0] % std::max(a[1], a[0]); },
     [](const Assignment& a, const Instance&) { return std::max(a[1], a[0]) != 0; }},
    {"x % min(x, y, z)", 3, -4, 4,
     [](const Vars& v, const Instance&) {
       ZovKSRIntExpI* terms[] = {v[0], v[1], v[2]};
       // The divisor contains the dividend. Where x is the smallest term, the remainder is x % x =
       // 0; for x = 3, y = -2, z = 4 it is 3 % -2 = 1.
       return remainder(v[0], ZovKSRMinOfArray(v[0]->getManager(), 3, terms));
     },
     [](const Assignment& a, const Instance&) {
       return a[0] % std::min({a[0], a[1], a[2]});
     },
     [](const Assignment& a, const Instance&) {
       // The minimum can be 0 although x is not, so the filter has to compute the divisor itself.
       return std::min({a[0], a[1], a[2]}) != 0;
     }},
    {"|x| / x", 1, -6, 6, [](const Vars& v, const Instance&) { return E::div(E::abs(v[0]), v[0]); },
     [](const Assignment& a, const Instance&) { return (a[0] < 0 ? -a[0] : a[0]) / a[0]; }, firstNonZero},
    {"x / |x|", 1, -6, 6, [](const Vars& v, const Instance&) { return E::div(v[0], E::abs(v[0])); },
     [](const Assignment& a, const Instance&) { return a[0] / (a[0] < 0 ? -a[0] : a[0]); }, firstNonZero},
    {"-x / x", 1, -6, 6, [](const Vars& v, const Instance&) { return E::div(E::opposite(v[0]), v[0]); },
     [](const Assignment& a, const Instance&) { return -a[0] / a[0]; }, firstNonZero},
    {"|x| / -|x|", 1, -6, 6,
     [](const Vars& v, const Instance&) {
       // The same object serves as dividend and, negated, as divisor. The quotient is -1 wherever
       // x is not 0.
       ZovKSRIntExpI* m = E::abs(v[0]);
       return E::div(m, E::opposite(m));
     },
     [](const Assignment& a, const Instance&) { return -1 + 0 * a[0]; }, firstNonZero},
    {"-x / |x|", 1, -6, 6, [](const Vars& v, const Instance&) { return E::div(E::opposite(v[0]), E::abs(v[0])); },
     [](const Assignment& a, const Instance&) { return -a[0] / (a[0] < 0 ? -a[0] : a[0]); }, firstNonZero},
    {"x / 3", 1, -9, 9, [](const Vars& v, const Instance&) { return E::divByConstant(v[0], 3); },
     [](const Assignment& a, const Instance&) { return a[0] / 3; }},
    {"x / -3", 1, -9, 9, [](const Vars& v, const Instance&) { return E::divByConstant(v[0], -3); },
     [](const Assignment& a, const Instance&) { return a[0] / -3; }},
    {"x / k", 1, -9, 9,
     [](const Vars& v, const Instance& i) { return E::divByConstant(v[0], i.constants[2] == 0 ? 2 : i.constants[2]); },
     [](const Assignment& a, const Instance& i) { return a[0] / (i.constants[2] == 0 ? 2 : i.constants[2]); }},
    {"(x * y) / z", 3, -3, 3, [](const Vars& v, const Instance&) { return E::div(E::times(v[0], v[1]), v[2]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1] / a[2]; },
     [](const Assignment& a, const Instance&) { return a[2] != 0; }},
};

TEST(IntDivTest, QuotientsAgreeWithEnumerationBothWays) {
  for (const ExprCase& c : quotientCases) {
    SCOPED_TRACE(c.name);
    // The seed is the same for each row, so a row can be added or moved without changing the seeds
    // of the others.
    brute::checkExpression(c, 80, 5902);
    brute::checkExpressionEveryWay(c, 6, 5902 + 90001);
  }
}

TEST(IntDivTest, ConstantsAndMakers) {
  ZovManagerI m;
  m.leaveEditMode();
  auto constant = [&](std::int64_t v) { return ZovKSRIntConst(&m, v, "k"); };
  EXPECT_EQ(E::div(constant(7), constant(2))->getMin(), 3);
  // Truncation, not flooring: -7 / 2 is -3, where rounding down would give -4.
  EXPECT_EQ(E::div(constant(-7), constant(2))->getMin(), -3);
  EXPECT_EQ(E::div(constant(7), constant(-2))->getMin(), -3);

  auto* x = m.make<ZovDomainIntVarI>(&m, 1, 9);
  // A quotient of an expression by itself must be the manager's shared constant 1, compared by
  // address.
  EXPECT_EQ(E::div(x, x), m.getOneIntConst());
  // Over a variable that may be 0 as well: the variable loses 0, as any divisor does.
  auto* w = m.make<ZovDomainIntVarI>(&m, -2, 9);
  EXPECT_EQ(E::div(w, w), m.getOneIntConst());
  EXPECT_FALSE(w->isInDomain(0));
  EXPECT_EQ(E::divByConstant(w, 1), w);
  // Asking twice for the same quotient must return one shared object.
  EXPECT_EQ(E::divByConstant(w, 3), E::divByConstant(w, 3));
  EXPECT_EQ(E::divConstant(0, x), m.getNullIntConst());

  // A quotient by 0 has no value: making it at the root fails.
  auto* five = m.make<ZovDomainIntVarI>(&m, 0, 5);
  EXPECT_THROW(E::divByConstant(five, 0), ZovKSRFailException);

  // A divisor expression loses 0.
  auto* y = m.make<ZovDomainIntVarI>(&m, -3, 3);
  // The quotient itself is dropped: making it is enough to take 0 out of y, without posting any
  // constraint over it.
  E::div(w, y);
  EXPECT_FALSE(y->isInDomain(0));
  auto* v = m.make<ZovDomainIntVarI>(&m, -3, 3);
  E::divConstant(5, v);
  EXPECT_FALSE(v->isInDomain(0));
}

TEST(IntDivTest, NarrowingCases) {
  // x starts as [lo, hi], the quotient is asked to lie in [a, b], and [elo, ehi] are the bounds
  // expected for x afterwards. Only bounds are compared, so a hole inside them would go unnoticed.
  struct Case {
    const char* name;
    std::int64_t c;  // divisor for x / c, numerator for c / y
    bool constantDivisor;
    std::int64_t lo, hi, a, b;
    std::int64_t elo, ehi;  // elo > ehi: fails
  };
  // x / 3 in [1, 2] gives 3..8, since 2 / 3 is 0 and 9 / 3 is 3. Around zero truncation widens the
  // answer: [-1, 0] gives -5..2. With 12 / y in [-3, 3], y must be at least 4 away from 0: over
  // [-5, 5] both ends qualify and the bounds stay, while over [-3, 5] the negative side is lost
  // and 4..5 remains.
  const Case cases[] = {
      {"x / 3 in [1, 2]", 3, true, -20, 20, 1, 2, 3, 8},
      {"x / 3 in [-1, 0]", 3, true, -20, 20, -1, 0, -5, 2},
      {"x / -3 in [1, 2]", -3, true, -20, 20, 1, 2, -8, -3},
      {"x / 3 in [7, 9] out of reach", 3, true, -20, 20, 7, 9, 1, 0},
      {"12 / y, y in [-5, 5], quotient in [-3, 3]: no hole made", 12, false, -5, 5, -3, 3, -5, 5},
      {"12 / y, y in [-3, 5], quotient in [-3, 3]", 12, false, -3, 5, -3, 3, 4, 5},
      {"12 / y in [2, 4]", 12, false, -9, 9, 2, 4, 3, 6},
      {"12 / y in [-4, -2]", 12, false, -9, 9, -4, -2, -6, -3},
      {"0 / y in [1, 2]", 0, false, -9, 9, 1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, c.lo, c.hi);
    bool failed = false;
    try {
      // The maker is called inside the try as well, since a maker can fail by itself, as
      // divByConstant does for 0.
      ZovKSRIntExpI* e = c.constantDivisor ? E::divByConstant(x, c.c) : E::divConstant(c.c, x);
      e->setRange(c.a, c.b);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.elo > c.ehi) << c.name;
    // After a failure the bounds of x mean nothing, and a crossed [elo, ehi] is only a marker, so
    // neither is compared.
    if (failed || c.elo > c.ehi) continue;
    EXPECT_EQ(x->getMin(), c.elo) << c.name;
    EXPECT_EQ(x->getMax(), c.ehi) << c.name;
  }
}

// Remainders and quotients over the widest x: propagation reaches the fixed point, or the failure,
// within a bounded number of steps (bound propagation alone moved x by a small step a round). The
// bounds expected are the extreme values with the residues asked, by enumeration near 0 and near
// the ends of the range, where the residues of these small moduli all occur.
TEST(IntDivTest, RemaindersOverTheWidestDomainsReachTheirFixedPoint) {
  constexpr std::int64_t L = IntDivMax;
  using Cs = std::vector<ZovKSRConstraintI*>;
  // post builds the constraints of a row without adding them; the loop below adds them one by one.
  // Crossed bounds mark a row that must fail.
  struct Case {
    const char* name;
    Cs (*post)(ZovKSRIntExpI* x, ZovKSRIntVarI* k);
    std::int64_t lo, hi;  // lo > hi: fails
  };
  // k in [1, 2], fixed at 2 once the constraints are posted.
  const Case cases[] = {
      {"x % 2 == 1, x % 4 == 2",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // The first remainder makes x odd and the second makes it even, so no x fits. Neither
         // constraint shows this alone.
         return Cs{ZovKSREqCst(remainder(x, 2), 1), ZovKSREqCst(remainder(x, 4), 2)};
       },
       1, 0},
      {"x % 6 == 5, x % 4 == 2",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         return Cs{ZovKSREqCst(remainder(x, 6), 5), ZovKSREqCst(remainder(x, 4), 2)};
       },
       1, 0},
      {"x % 2 == 1, x % 4 == 3",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // x % 4 == 3 already implies that x is odd. A positive remainder also rules out negative
         // x, so the smallest solution is 3.
         return Cs{ZovKSREqCst(remainder(x, 2), 1), ZovKSREqCst(remainder(x, 4), 3)};
       },
       3, L},
      {"x % 3 == 2, x % 5 == 4",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // The two residues combine to x % 15 == 14, which makes 14 the smallest solution. The
         // largest is the last number of that form below L.
         return Cs{ZovKSREqCst(remainder(x, 3), 2), ZovKSREqCst(remainder(x, 5), 4)};
       },
       14, 9007199254740989},
      {"x % 2 <= -1, x % 3 == 0",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // A remainder of -1 needs a negative odd x, and x must be a multiple of 3, so the largest
         // is -3.
         return Cs{ZovKSRLeCst(remainder(x, 2), -1), ZovKSREqCst(remainder(x, 3), 0)};
       },
       -9007199254740987, -3},
      {"1 <= x % 4 <= 2, x % 3 == 0",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // 3 is the first positive multiple of 3, but 3 % 4 is 3. The next one, 6, has 6 % 4 = 2
         // and is the lower bound.
         return Cs{ZovKSRRange(remainder(x, 4), 1, 2), ZovKSREqCst(remainder(x, 3), 0)};
       },
       6, 9007199254740990},
      {"x % -4 == -3, x % 6 >= -1",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // A negative divisor does not change the sign rule: x is negative, one of -3, -7, -11 and
         // so on. -3 % 6 is -3, too low, while -7 % 6 is -1, so -7 is the upper bound.
         return Cs{ZovKSREqCst(remainder(x, -4), -3), ZovKSRGeCst(remainder(x, 6), -1)};
       },
       -L, -7},
      {"x % 4 == 0, x % 9 == 3",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // Multiples of 4 start at 4 and 8, whose remainders by 9 are 4 and 8. 12 % 9 is 3, which
         // fits.
         return Cs{ZovKSREqCst(remainder(x, 4), 0), ZovKSREqCst(remainder(x, 9), 3)};
       },
       12, 9007199254740972},
      {"(2 x) % 2 == 1",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) { return Cs{ZovKSREqCst(remainder(E::timesConstant(2, x), 2), 1)}; }, 1, 0},
      {"(k x) % 2 in [1, 2], then k = 2",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI* k) { return Cs{ZovKSRRange(remainder(E::times(k, x), 2), 1, 2)}; }, 1, 0},
      {"x % max(y, y, x) == 1, x >= 2",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // The lambda captures nothing, so the manager comes from x. With x >= 2 the divisor is x
         // or something larger: the remainder is then 0 or x itself, never 1. y is listed twice,
         // so the maximum also has a repeated term to cope with.
         ZovManagerI* m = x->getManager();
         ZovKSRIntExpI* y = m->make<ZovDomainIntVarI>(m, -IntDivMax, IntDivMax);
         ZovKSRIntExpI* terms[] = {y, y, x};
         return Cs{ZovKSRGeCst(x, 2), ZovKSREqCst(remainder(x, ZovKSRMaxOfArray(m, 3, terms)), 1)};
       },
       1, 0},
      {"x % min(x, y) == -1, x <= -2",
       [](ZovKSRIntExpI* x, ZovKSRIntVarI*) {
         // The mirror case: the divisor is x or something lower, so the remainder is 0 or x, and x
         // <= -2 excludes -1.
         ZovManagerI* m = x->getManager();
         ZovKSRIntExpI* y = m->make<ZovDomainIntVarI>(m, -IntDivMax, IntDivMax);
         return Cs{ZovKSRLeCst(x, -2), ZovKSREqCst(remainder(x, ZovKSRMin(x, y)), -1)};
       },
       1, 0},
      {"|x| / x == 2", [](ZovKSRIntExpI* x, ZovKSRIntVarI*) { return Cs{ZovKSREqCst(E::div(E::abs(x), x), 2)}; }, 1, 0},
      {"x / -x >= 0", [](ZovKSRIntExpI* x, ZovKSRIntVarI*) { return Cs{ZovKSRGeCst(E::div(x, E::opposite(x)), 0)}; }, 1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZovManagerI m;
    m.leaveEditMode();
    // The limit turns a propagation that creeps along the huge domain into a flag, checked below,
    // instead of a very long run.
    m.getQueue()->setLimit(100000, false);
    auto* x = m.make<ZovDomainIntVarI>(&m, -L, L);
    auto* k = m.make<ZovDomainIntVarI>(&m, 1, 2);
    bool failed = false;
    try {
      // Constraints propagate as they are added, so a contradiction throws from inside this loop,
      // which is why the loop sits in the try.
      for (ZovKSRConstraintI* ct : c.post(x, k)) m.add(ct);
      // Only the row with (k x) % 2 depends on this. While k may still be 1 an odd product is
      // possible; with k = 2 the product is even and its remainder cannot be 1 or 2. In the other
      // rows k is not used.
      k->setValue(2);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    // Checked even when the row failed, so a failure has to come within the limit too.
    EXPECT_EQ(m.getPropagationLimitFlag(), 0) << "the propagation did not end";
    EXPECT_EQ(failed, c.lo > c.hi);
    if (failed || c.lo > c.hi) continue;
    EXPECT_EQ(x->getMin(), c.lo);
    EXPECT_EQ(x->getMax(), c.hi);
  }
}

// Quotients at the ends of the engine range stay within it.
TEST(IntDivTest, RangeEnds) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, -IntDivMax, IntDivMax);
  auto* y = m.make<ZovDomainIntVarI>(&m, -2, 3);
  ZovKSRIntExpI* q = E::div(x, y);
  // 0 is no divisor, so the extremes come from y = 1 and y = -1, and both ends of the symmetric
  // range are reached.
  EXPECT_EQ(q->getMin(), -IntDivMax);
  EXPECT_EQ(q->getMax(), IntDivMax);
  // x can be large and positive with a positive y, or large and negative with a negative one. Only
  // staying inside the engine range is asked of x here.
  q->setRange(IntDivMax / 2, IntDivMax);
  EXPECT_LE(x->getMax(), IntDivMax);
  EXPECT_GE(x->getMin(), -IntDivMax);
  ZovKSRIntExpI* third = E::divByConstant(x, -3);
  third->setRange(-IntDivMax, 5);
  // -17 / -3 truncates to 5, while -18 / -3 is 6, so -17 is the lowest x left. The lower limit on
  // the quotient cuts nothing, so the maximum of x stays.
  EXPECT_EQ(x->getMin(), -17);
  EXPECT_EQ(x->getMax(), IntDivMax);
}

// A divisor fixed at 0 leaves the quotient without a value: every constraint over it fails, its
// opposite included.
TEST(IntDivTest, ConstraintsOverAQuotientByZeroHaveNoSolution) {
  using Cs = std::vector<ZovKSRConstraintI*>;
  struct Case {
    const char* name;
    brute::Poster post;
  };
  const Case cases[] = {
      {"x / y != z",
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRNeq(E::div(v[0], v[1]), v[2])}; }},
      {"min(x / y, 5) == z", [](ZovManagerI&, const Vars& v,
                                const Instance&) { return Cs{ZovKSREq(ZovKSRMin(E::div(v[0], v[1]), 5), v[2])}; }},
      {"not (1 <= x / 0 <= 2)", [](ZovManagerI&, const Vars& v,
                                   const Instance&) { return Cs{ZovKSRNotRange(E::divByConstant(v[0], 0), 1, 2)}; }},
      {"x / 0 == z",
       [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSREq(E::divByConstant(v[0], 0), v[2])}; }},
  };
  for (const Case& c : cases)
    for (bool editMode : {false, true}) {
      // The divisor's domain is just {0}. z also offers IntDivMax, so a quotient that kept an end
      // of the engine range as its value would find a match and appear as a solution.
      Instance inst{{{-3, 0, 2, 5}, {0}, {-2, -1, 0, 1, 2, IntDivMax}}, {0, 0, 0}};
      // The posters run both outside and inside edit mode, because the disequality with 0 takes
      // effect at different times in the two.
      EXPECT_TRUE(brute::solve(inst, c.post, {0, 1, 2}, editMode).solutions.empty()) << c.name;
    }
}

// A divisor whose domain becomes {0} in edit mode: the bounds of the quotient are read before the
// disequality with 0 runs, and the search fails instead of dividing by 0.
TEST(IntDivTest, DivisorFixedAtZeroInEditMode) {
  for (int form = 0; form < 2; ++form) {
    ZovManagerI m;
    m.leaveEditMode();
    // From here constraints wait until leaveEditMode, which opens the gap this test is about.
    m.enterEditMode();
    ZovKSRIntVarI* x = ZovKSRIntVar(&m, -4, 4).getImpl();
    ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 1).getImpl();
    ZovKSRIntVarI* z = ZovKSRIntVar(&m, -9, 9).getImpl();
    // The quotient is made while y can still be 1, so the maker has no reason to fail. y is fixed
    // at 0 only afterwards.
    ZovKSRIntExpI* q = form == 0 ? E::div(x, y) : E::divConstant(7, y);
    bool failed = false;
    try {
      y->setValue(0);
      m.add(ZovKSREq(q, z));
      // With y at 0 there is no quotient to report, yet the bounds must still form an interval
      // that is not crossed.
      EXPECT_GE(q->getMax(), q->getMin());
      m.leaveEditMode();
      ZovKSRIntVarI* vars[] = {x, y, z};
      // Two outcomes are accepted: leaving edit mode or an earlier step throws the failure, or the
      // search runs and finds no solution.
      EXPECT_EQ(countSolutions(m, ZovKSRGenerate(ZovMakeIntVarArray(&m, 3, vars))), 0);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    (void)failed;
  }
}

}  // namespace

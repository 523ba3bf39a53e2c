#include <gtest/gtest.h>

#include "brute_force.h"
#include "zovp/constraints/arith/int_div.h"

namespace {

constexpr std::int64_t Max = ZovIntMax;
using brute::Assignment;
using brute::ExprCase;
using brute::Instance;
using brute::Vars;
using E = ZovKSRIntExp;

bool divisorNonZero(const Assignment& a, const Instance&) { return a[1] != 0; }
bool firstNonZero(const Assignment& a, const Instance&) { return a[0] != 0; }

// Truncating quotients by expressions and constants of every sign, as e == z and c0 <= e <= c1,
// against enumeration (a zero divisor has no quotient).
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
    brute::checkExpression(c, 80, 5902);
  }
}

TEST(IntDivTest, ConstantsAndMakers) {
  ZovManagerI m;
  m.leaveEditMode();
  auto constant = [&](std::int64_t v) { return ZovKSRIntConst(&m, v, "k"); };
  EXPECT_EQ(E::div(constant(7), constant(2))->getMin(), 3);
  EXPECT_EQ(E::div(constant(-7), constant(2))->getMin(), -3);
  EXPECT_EQ(E::div(constant(7), constant(-2))->getMin(), -3);

  auto* x = m.make<ZovDomainIntVarI>(&m, 1, 9);
  EXPECT_EQ(E::div(x, x), m.getOneIntConst());
  auto* w = m.make<ZovDomainIntVarI>(&m, -2, 9);
  EXPECT_NE(E::div(w, w), m.getOneIntConst());
  EXPECT_EQ(E::divByConstant(w, 1), w);
  EXPECT_EQ(E::divByConstant(w, 3), E::divByConstant(w, 3));
  EXPECT_EQ(E::divConstant(0, x), m.getNullIntConst());

  auto* five = m.make<ZovDomainIntVarI>(&m, 0, 5);
  ZovKSRIntExpI* byZero = E::divByConstant(five, 0);
  EXPECT_EQ(byZero->getMin(), Max);
  EXPECT_EQ(byZero->getMax(), Max);
  EXPECT_THROW(byZero->setRange(-Max, Max), ZovKSRFailException);

  // A divisor expression loses 0.
  auto* y = m.make<ZovDomainIntVarI>(&m, -3, 3);
  E::div(w, y);
  EXPECT_FALSE(y->isInDomain(0));
  auto* v = m.make<ZovDomainIntVarI>(&m, -3, 3);
  E::divConstant(5, v);
  EXPECT_FALSE(v->isInDomain(0));
}

TEST(IntDivTest, NarrowingCases) {
  struct Case {
    const char* name;
    std::int64_t c;  // divisor for x / c, numerator for c / y
    bool constantDivisor;
    std::int64_t lo, hi, a, b;
    std::int64_t elo, ehi;  // elo > ehi: fails
  };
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
      ZovKSRIntExpI* e = c.constantDivisor ? E::divByConstant(x, c.c) : E::divConstant(c.c, x);
      e->setRange(c.a, c.b);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.elo > c.ehi) << c.name;
    if (failed || c.elo > c.ehi) continue;
    EXPECT_EQ(x->getMin(), c.elo) << c.name;
    EXPECT_EQ(x->getMax(), c.ehi) << c.name;
  }
}

// Quotients at the ends of the engine range stay within it.
TEST(IntDivTest, RangeEnds) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, -Max, Max);
  auto* y = m.make<ZovDomainIntVarI>(&m, -2, 3);
  ZovKSRIntExpI* q = E::div(x, y);
  EXPECT_EQ(q->getMin(), -Max);
  EXPECT_EQ(q->getMax(), Max);
  q->setRange(Max / 2, Max);
  EXPECT_LE(x->getMax(), Max);
  EXPECT_GE(x->getMin(), -Max);
  ZovKSRIntExpI* third = E::divByConstant(x, -3);
  third->setRange(-Max, 5);
  EXPECT_EQ(x->getMin(), -17);
  EXPECT_EQ(x->getMax(), Max);
}

}  // namespace

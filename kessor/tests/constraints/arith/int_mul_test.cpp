#include <gtest/gtest.h>

#include <random>

#include "brute_force.h"
#include "zovp/constraints/arith/int_mul.h"

namespace {

constexpr std::int64_t IntMulMax = ZovIntMax;

std::int64_t clampedProduct(std::int64_t a, std::int64_t b) {
  __int128 p = static_cast<__int128>(a) * b;
  return p > IntMulMax ? IntMulMax : p < -IntMulMax ? -IntMulMax : static_cast<std::int64_t>(p);
}

using brute::Assignment;
using brute::ExprCase;
using brute::Instance;
using brute::Vars;
using E = ZovKSRIntExp;

// Every sign situation of the operands (any sign, non-negative, 0-1), a repeated operand and
// products by constants; each as e == z and as c0 <= e <= c1, against enumeration.
const ExprCase productCases[] = {
    {"x * y", 2, -4, 4, [](const Vars& v, const Instance&) { return E::times(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1]; }},
    {"x * y >= 0", 2, 0, 6, [](const Vars& v, const Instance&) { return E::times(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1]; }},
    {"b * c (0-1)", 2, 0, 1, [](const Vars& v, const Instance&) { return E::times(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1]; }},
    {"x * x", 1, -4, 4, [](const Vars& v, const Instance&) { return E::times(v[0], v[0]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[0]; }},
    {"k * x", 1, -4, 4, [](const Vars& v, const Instance& i) { return E::timesConstant(i.constants[2], v[0]); },
     [](const Assignment& a, const Instance& i) { return i.constants[2] * a[0]; }},
    {"3 * x", 1, -4, 4, [](const Vars& v, const Instance&) { return E::timesConstant(3, v[0]); },
     [](const Assignment& a, const Instance&) { return 3 * a[0]; }},
    {"-2 * x", 1, -4, 4, [](const Vars& v, const Instance&) { return E::timesConstant(-2, v[0]); },
     [](const Assignment& a, const Instance&) { return -2 * a[0]; }},
    {"(x + y) * z", 3, -2, 2, [](const Vars& v, const Instance&) { return E::times(E::plus(v[0], v[1]), v[2]); },
     [](const Assignment& a, const Instance&) { return (a[0] + a[1]) * a[2]; }},
    {"x * y * z", 3, -2, 3, [](const Vars& v, const Instance&) { return E::times(E::times(v[0], v[1]), v[2]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[1] * a[2]; }},
};

TEST(IntMulTest, ProductsAgreeWithEnumerationBothWays) {
  for (const ExprCase& c : productCases) {
    SCOPED_TRACE(c.name);
    brute::checkExpression(c, 80, 5901);
    brute::checkExpressionEveryWay(c, 6, 5901 + 90001);
  }
}

// Operands near the ends of the engine range: the overflow-checked classes clamp their bounds to
// the infinities, and the solutions are the products that stay within the range (a product beyond
// it has no value, so the end of the range never stands for it).
TEST(IntMulTest, OverflowCheckedProductsMatchEnumeration) {
  std::mt19937_64 rng(61);
  struct Operands {
    std::int64_t xlo, ylo, yhi;
  };
  const Operands cases[] = {
      {IntMulMax / 4 - 6, 1, 6}, {-IntMulMax, -2, 3}, {IntMulMax - 6, -3, 2}, {1LL << 30, (1LL << 30) - 6, 1LL << 30}};
  for (const Operands& o : cases)
    for (int k = 0; k < 20; ++k) {
      Instance inst = brute::randomInstance(rng, 2, 6, 0, 6);
      for (std::int64_t& v : inst.domains[0]) v += o.xlo;
      inst.domains[1] = brute::randomInstance(rng, 1, 6, o.ylo, std::min(o.yhi, o.ylo + 6)).domains[0];
      brute::SolutionSet expected;
      for (std::int64_t x : inst.domains[0])
        for (std::int64_t y : inst.domains[1])
          if (clampedProduct(x, y) == static_cast<__int128>(x) * y) expected.insert({x, y, x * y});
      ZovManagerI m;
      m.leaveEditMode();
      ZovKSRIntVarI* x = brute::makeVar(m, inst.domains[0]);
      ZovKSRIntVarI* y = brute::makeVar(m, inst.domains[1]);
      brute::SolutionSet found;
      try {
        ZovKSRIntVarI* z = E::times(x, y)->getIntVar();
        ZovKSRIntVarI* vars[] = {x, y, z};
        ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, 3, vars)));
        while (s->next()) found.insert({x->getValue(), y->getValue(), z->getValue()});
        s->end();
      } catch (ZovKSRFailException&) {
        // Every product leaves the range: the link fails at the root.
      }
      ASSERT_EQ(found, expected) << brute::describe(inst);
    }
}

TEST(IntMulTest, MakersPickTheClassBySignAndOverflow) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, -10, 10);
  auto* y = m.make<ZovDomainIntVarI>(&m, -3, 4);
  ZovKSRIntExpI* xy = E::times(x, y);
  EXPECT_EQ(xy->getTypeInfo(), ZovTypeIndexOf<ZovKSRMulI>());
  EXPECT_EQ(xy->getMin(), -40);
  EXPECT_EQ(xy->getMax(), 40);
  EXPECT_EQ(E::times(y, x), xy);

  auto* b1 = m.make<ZovDomainIntVarI>(&m, 0, 1);
  auto* b2 = m.make<ZovDomainIntVarI>(&m, 0, 1);
  EXPECT_EQ(E::times(b1, b2)->getTypeInfo(), ZovTypeIndexOf<ZovKSRBoolMulI>());

  auto* big1 = m.make<ZovDomainIntVarI>(&m, 0, 1LL << 30);
  auto* big2 = m.make<ZovDomainIntVarI>(&m, 0, 1LL << 30);
  ZovKSRIntExpI* big = E::times(big1, big2);
  EXPECT_EQ(big->getTypeInfo(), ZovTypeIndexOf<ZovOverflowPosMulI>());
  EXPECT_EQ(big->getMax(), IntMulMax);
  auto* pos = m.make<ZovDomainIntVarI>(&m, 1, 9);
  EXPECT_EQ(E::times(pos, big1)->getTypeInfo(), ZovTypeIndexOf<ZovPosMulI>());
  auto* neg = m.make<ZovDomainIntVarI>(&m, -(1LL << 30), 5);
  ZovKSRIntExpI* signedBig = E::times(neg, big1);
  EXPECT_EQ(signedBig->getTypeInfo(), ZovTypeIndexOf<ZovOverflowMulI>());
  EXPECT_EQ(signedBig->getMin(), -IntMulMax);

  auto* five = m.make<ZovDomainIntVarI>(&m, -5, 5);
  ZovKSRIntExpI* three = E::timesConstant(3, five);
  EXPECT_EQ(three->getTypeInfo(), ZovTypeIndexOf<ZovKSRIntMulI>());
  EXPECT_EQ(dynamic_cast<ZovKSRIntMulPosI*>(three) != nullptr, true);
  EXPECT_EQ(three->getMin(), -15);
  EXPECT_EQ(three->getMax(), 15);
  EXPECT_EQ(E::timesConstant(3, five), three);
  ZovKSRIntExpI* minusThree = E::timesConstant(-3, five);
  EXPECT_EQ(minusThree->getMin(), -15);
  EXPECT_EQ(minusThree->getMax(), 15);
  EXPECT_EQ(E::timesConstant(0, five), m.getNullIntConst());
  EXPECT_EQ(E::timesConstant(1, five), five);
  ZovKSRIntExpI* huge = E::timesConstant(1LL << 51, five);
  EXPECT_NE(dynamic_cast<ZovOverflowIntMulPosI*>(huge), nullptr);
  EXPECT_EQ(huge->getMax(), IntMulMax);
  EXPECT_EQ(huge->getMin(), -IntMulMax);
  auto* fixed = m.make<ZovDomainIntVarI>(&m, 1LL << 40, 1LL << 40);
  // A product folded at make time beyond the range has no value: the root fails.
  EXPECT_THROW(E::timesConstant(1LL << 20, fixed), ZovKSRFailException);
}

TEST(IntMulTest, NarrowingCases) {
  struct Case {
    const char* name;
    std::int64_t xl, xh, yl, yh, a, b;
    std::int64_t exl, exh, eyl, eyh;  // exl > exh: fails
  };
  const Case cases[] = {
      {"y spans 0: x stays, y from x", 2, 5, -3, 4, 7, 9, 2, 5, 2, 4},
      {"zero product, y without 0", -4, 4, 1, 3, 0, 0, 0, 0, 1, 3},
      {"zero product, x without 0", 1, 4, -2, 3, 0, 0, 1, 4, 0, 0},
      {"both without 0", 1, 4, 1, 3, 0, 0, 1, 0, 0, 0},
      {"negative product", -6, 6, 2, 3, -6, -4, -3, -2, 2, 3},
      {"non-negative operands", 0, 10, 0, 10, 20, 30, 2, 10, 2, 10},
      {"non-negative, y at 0 only", 0, 10, 0, 0, 1, 5, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, c.xl, c.xh);
    auto* y = m.make<ZovDomainIntVarI>(&m, c.yl, c.yh);
    ZovKSRIntExpI* e = c.yl == c.yh ? static_cast<ZovKSRIntExpI*>(m.make<ZovPosMulI>(x, y)) : E::mul(x, y);
    bool failed = false;
    try {
      e->setRange(c.a, c.b);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.exl > c.exh) << c.name;
    if (failed || c.exl > c.exh) continue;
    EXPECT_EQ(x->getMin(), c.exl) << c.name;
    EXPECT_EQ(x->getMax(), c.exh) << c.name;
    EXPECT_EQ(y->getMin(), c.eyl) << c.name;
    EXPECT_EQ(y->getMax(), c.eyh) << c.name;
  }
}

TEST(IntMulTest, QuotientBounds) {
  ZovManagerI m;
  struct Case {
    std::int64_t ylo, yhi, zlo, zhi, min, max;
  };
  const Case cases[] = {
      {-3, 4, 7, 9, -9, 9}, {2, 5, 7, 9, 2, 4},     {-5, -2, 7, 9, -4, -2},
      {0, 5, 7, 9, 2, 9},   {-5, 0, 7, 9, -9, -2},  {2, 5, -9, -7, -4, -2},
      {2, 5, -3, 7, -1, 3}, {-5, -2, -3, 7, -3, 1}, {-1, 1, -3, 7, -IntMulMax, IntMulMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZovMinQuotient(&m, c.ylo, c.yhi, c.zlo, c.zhi), c.min) << c.ylo << " " << c.yhi << " " << c.zlo;
    EXPECT_EQ(ZovMaxQuotient(&m, c.ylo, c.yhi, c.zlo, c.zhi), c.max) << c.ylo << " " << c.yhi << " " << c.zlo;
  }
  EXPECT_EQ(ZovMaxQuotientInf(&m, 2, 5, 7, IntMulMax), IntMulMax);
  EXPECT_EQ(ZovMaxQuotient(&m, 2, 5, 7, IntMulMax), IntMulMax / 2);
  EXPECT_EQ(ZovMinQuotientInf(&m, 2, 5, -IntMulMax, 3), -IntMulMax);
  EXPECT_THROW(ZovMaxQuotient(&m, 0, 0, 1, 5), ZovKSRFailException);
}

TEST(IntMulTest, BinaryProductVariable) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovBinaryVarI>(&m);
  auto* y = m.make<ZovBinaryVarI>(&m);
  ZovKSRIntExpI* e = E::times(x, y);
  ZovKSRIntVarI* b = e->getIntVar();
  EXPECT_EQ(b->getTypeInfo(), ZovTypeIndexOf<ZovBinaryVarI>());
  // b = x·y with b the product's own variable: the constraint b = x·y fixes b with x and y, and x
  // and y with b = 1.
  EXPECT_EQ(ZovKSRIntExp::times(x, y), e);
  b->setValue(1);
  EXPECT_EQ(x->getMin(), 1);
  EXPECT_EQ(y->getMin(), 1);
}

// Results beyond the engine range tied to z in [0, 2^53 - 1]: each has no solution, where clamping
// would accept z = 2^53 - 1.
TEST(IntMulTest, ResultsBeyondTheRangeHaveNoSolution) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> values;  // fixed operands
    ZovKSRIntExpI* (*make)(const std::vector<ZovKSRIntVarI*>&);
    bool sum = false;
    std::int64_t factor = 1;  // the product of the operands times this
    bool square = false;
  };
  const std::int64_t big = std::int64_t{1} << 30, half = std::int64_t{1} << 52;
  const Case cases[] = {
      {"x * y", {big, big}, [](const std::vector<ZovKSRIntVarI*>& v) { return E::times(v[0], v[1]); }},
      {"x * y, both negative", {-big, -big}, [](const std::vector<ZovKSRIntVarI*>& v) { return E::times(v[0], v[1]); }},
      {"3 * x",
       {IntMulMax / 2},
       [](const std::vector<ZovKSRIntVarI*>& v) { return E::timesConstant(3, v[0]); },
       false,
       3},
      {"x * x", {big}, [](const std::vector<ZovKSRIntVarI*>& v) { return E::times(v[0], v[0]); }, false, 1, true},
      {"x + y", {half, half}, [](const std::vector<ZovKSRIntVarI*>& v) { return E::plus(v[0], v[1]); }, true},
      {"x + y + z",
       {half, half, 1},
       [](const std::vector<ZovKSRIntVarI*>& v) {
         ZovManagerI* m = v[0]->getManager();
         auto** t = static_cast<ZovKSRIntExpI**>(m->alloc(3 * sizeof(void*)));
         for (int i = 0; i < 3; ++i) t[i] = v[static_cast<std::size_t>(i)];
         return E::sum(m, 3, t);
       },
       true},
  };
  for (const Case& c : cases) {
    for (bool domainOfTwo : {false, true}) {
      ZovManagerI m;
      m.leaveEditMode();
      std::vector<ZovKSRIntVarI*> vars;
      // Each operand fixed from the start, or fixed by the search from two values.
      for (std::int64_t v : c.values) vars.push_back(ZovKSRIntVar(&m, domainOfTwo ? v - 1 : v, v).getImpl());
      ZovKSRIntVarI* z = ZovKSRIntVar(&m, 0, IntMulMax).getImpl();
      std::int64_t found = 0;
      bool rootFailed = false;
      try {
        m.add(ZovKSREq(c.make(vars), z));
        vars.push_back(z);
        ZovKSRSearchI* s = m.startNewSearch(
            ZovKSRGenerate(ZovMakeIntVarArray(&m, static_cast<std::int64_t>(vars.size()), vars.data())));
        while (s->next()) {
          __int128 exact = c.sum ? 0 : 1;
          for (std::size_t k = 0; k + 1 < vars.size(); ++k)
            exact = c.sum ? exact + vars[k]->getValue() : exact * vars[k]->getValue();
          exact *= c.square ? vars[0]->getValue() : c.factor;
          EXPECT_EQ(exact, static_cast<__int128>(z->getValue())) << c.name;
          ++found;
        }
        s->end();
      } catch (ZovKSRFailException&) {
        rootFailed = true;
      }
      if (!domainOfTwo) {
        EXPECT_EQ(found, 0) << c.name << (rootFailed ? " (failed at the root)" : "");
      }
    }
  }
}

// x * x != c: the disequality narrows the square to [c + 1, 2^63 - 1], whose square root must not
// overflow; the solutions are those of enumeration.
TEST(IntMulTest, SquareDifferentFromAConstant) {
  EXPECT_EQ(ZovIntSqrtFloor(INT64_MAX), 3037000499);
  EXPECT_EQ(ZovIntSqrtFloor(IntMulMax), 94906265);
  EXPECT_EQ(ZovIntSqrtCeil(INT64_MAX), 3037000500);
  EXPECT_EQ(ZovIntSqrtFloor(24), 4);
  EXPECT_EQ(ZovIntSqrtCeil(25), 5);
  for (std::int64_t c : {0, 1, 4, 5, 9}) {
    Instance inst{{{-3, -2, -1, 0, 1, 2, 3}}, {c, 0, 0}};
    brute::Poster post = [](ZovManagerI&, const Vars& v, const Instance& i) {
      return std::vector<ZovKSRConstraintI*>{ZovKSRNeqCst(E::times(v[0], v[0]), i.constants[0])};
    };
    brute::SolutionSet expected = brute::enumerate(inst.domains, [c](const Assignment& a) { return a[0] * a[0] != c; });
    EXPECT_EQ(brute::solve(inst, post, {0}, false).solutions, expected) << c;
    brute::Poster squared = [](ZovManagerI&, const Vars& v, const Instance& i) {
      return std::vector<ZovKSRConstraintI*>{ZovKSRNeqCst(E::square(v[0]), i.constants[0])};
    };
    EXPECT_EQ(brute::solve(inst, squared, {0}, false).solutions, expected) << c;
  }
}

// Products made over the quotient x / x of a 0-1 variable x, in edit mode, x fixed by a constraint
// added first and a link of an expression to its variable made before the quotient: that link's
// shared constraint runs the product's link ahead of the divisor's disequality with 0. The
// quotient's bounds [0, 1] at the making choose the plain products; once x is 0 the quotient reads
// the whole range until the disequality fails, and the products of its bounds by the other
// operand's leave 64 bits. The solutions over (x, c, z) are those of enumeration: none for x = 0,
// z = f(c) for x = 1.
TEST(IntMulTest, AQuotientReadWiderThanAtTheMakingKeepsTheProductInRange) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> values;  // of c
    ZovKSRIntExpI* (*make)(ZovKSRIntExpI* c, ZovKSRIntExpI* q);
    std::int64_t (*value)(std::int64_t c);  // the expression at x = 1
  };
  const Case cases[] = {
      {"c * (x / x), c of any sign",
       {-4096, 7, 4096},
       [](ZovKSRIntExpI* c, ZovKSRIntExpI* q) { return E::times(c, q); },
       [](std::int64_t c) { return c; }},
      {"c * (x / x), c >= 0",
       {0, 7, 4096},
       [](ZovKSRIntExpI* c, ZovKSRIntExpI* q) { return E::times(c, q); },
       [](std::int64_t c) { return c; }},
      {"(4096 * (x / x)) * c",
       {-5, 7},
       [](ZovKSRIntExpI* c, ZovKSRIntExpI* q) { return E::times(E::timesConstant(4096, q), c); },
       [](std::int64_t c) { return 4096 * c; }},
  };
  for (const Case& c : cases)
    for (std::int64_t fixedX : {0, 1}) {
      brute::SolutionSet expected;
      if (fixedX == 1)
        for (std::int64_t v : c.values) expected.insert({1, v, c.value(v)});
      ZovManagerI m;
      brute::SolutionSet found;
      try {
        m.enterEditMode();
        ZovKSRIntVarI* x = brute::makeVar(m, {0, 1});
        ZovKSRIntVarI* cv = brute::makeVar(m, c.values);
        m.add(ZovKSREqCst(x, fixedX));
        E::plus(cv, x)->getIntVar();
        ZovKSRIntVarI* z = c.make(cv, E::div(x, x))->getIntVar();
        m.leaveEditMode();
        ZovKSRIntVarI* vars[] = {x, cv, z};
        ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, 3, vars)));
        while (s->next()) found.insert({x->getValue(), cv->getValue(), z->getValue()});
        s->end();
      } catch (ZovKSRFailException&) {
        // x = 0: the divisor has no value left, the root fails.
      }
      EXPECT_EQ(found, expected) << c.name << ", x = " << fixedX;
    }
}

}  // namespace

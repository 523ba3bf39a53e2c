/*
 * Checks the integer expression makers for sums, differences, absolute values, squares and signs.
 * One table pairs a maker with the same formula in plain integers; it feeds both the comparison
 * with enumeration and a check that an expression's bounds enclose its values. The remaining tests
 * look at single behaviours: which class or shared object a maker returns, how bounds saturate at
 * the ends of the engine range, how a range set on an expression narrows its operands, and that an
 * empty range fails.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_arith.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;
using E = ZovKSRIntExp;

std::int64_t sgn(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

using brute::ExprCase;

// A row holds the name, the number of operands, the lowest and highest operand value, the maker
// and the reference formula. Maker and formula must read the same entry of the instance's
// constants, here constants[2], or they would describe different expressions. The name matters
// too: BoundsAreTheExtremesOfTheValues searches it for characters that decide how strict the check
// is.
const ExprCase exprCases[] = {
    {"x + y", 2, -3, 3, [](const Vars& v, const Instance&) { return E::plus(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] + a[1]; }},
    {"b + c (0-1)", 2, 0, 1, [](const Vars& v, const Instance&) { return E::plus(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] + a[1]; }},
    {"x - y", 2, -3, 3, [](const Vars& v, const Instance&) { return E::minus(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] - a[1]; }},
    {"x + k", 1, -3, 3, [](const Vars& v, const Instance& i) { return E::shifted(v[0], i.constants[2]); },
     [](const Assignment& a, const Instance& i) { return a[0] + i.constants[2]; }},
    {"k - x", 1, -3, 3, [](const Vars& v, const Instance& i) { return E::subtractedFrom(i.constants[2], v[0]); },
     [](const Assignment& a, const Instance& i) { return i.constants[2] - a[0]; }},
    {"-x", 1, -3, 3, [](const Vars& v, const Instance&) { return E::opposite(v[0]); },
     [](const Assignment& a, const Instance&) { return -a[0]; }},
    {"|x|", 1, -4, 3, [](const Vars& v, const Instance&) { return E::abs(v[0]); },
     [](const Assignment& a, const Instance&) { return std::abs(a[0]); }},
    {"x^2", 1, -4, 3, [](const Vars& v, const Instance&) { return E::square(v[0]); },
     [](const Assignment& a, const Instance&) { return a[0] * a[0]; }},
    {"sign(x)", 1, -3, 3, [](const Vars& v, const Instance&) { return E::sign(v[0]); },
     [](const Assignment& a, const Instance&) { return sgn(a[0]); }},
    {"1 - b", 1, 0, 1, [](const Vars& v, const Instance&) { return E::subtractedFrom(1, v[0]); },
     [](const Assignment& a, const Instance&) { return 1 - a[0]; }},
    {"|x - y| + z", 3, -2, 2,
     [](const Vars& v, const Instance&) { return E::plus(E::abs(E::minus(v[0], v[1])), v[2]); },
     [](const Assignment& a, const Instance&) { return std::abs(a[0] - a[1]) + a[2]; }},
    {"(x + y)^2", 2, -2, 2, [](const Vars& v, const Instance&) { return E::square(E::plus(v[0], v[1])); },
     [](const Assignment& a, const Instance&) { return (a[0] + a[1]) * (a[0] + a[1]); }},
    {"(2 - x) - sign(y)", 2, -3, 3,
     [](const Vars& v, const Instance&) { return E::minus(E::subtractedFrom(2, v[0]), E::sign(v[1])); },
     [](const Assignment& a, const Instance&) { return 2 - a[0] - sgn(a[1]); }},
    {"-(x + 1)^2 on x >= 0", 1, 0, 4,
     [](const Vars& v, const Instance&) { return E::opposite(E::square(E::shifted(v[0], 1))); },
     [](const Assignment& a, const Instance&) { return -(a[0] + 1) * (a[0] + 1); }},
};

TEST(IntArithTest, ExpressionsAgreeWithEnumerationBothWays) {
  for (const ExprCase& c : exprCases) {
    SCOPED_TRACE(c.name);
    // The seed is the same for each row, so adding or moving a row leaves the seeds of the others
    // alone.
    brute::checkExpression(c, 60, 7001);
    brute::checkExpressionEveryWay(c, 6, 7001 + 90001);
  }
}

// Bounds of each expression equal the extremes of its values over the operands' domains.
TEST(IntArithTest, BoundsAreTheExtremesOfTheValues) {
  // One generator serves the whole table, so the instances of a row depend on the rows before it.
  // Inserting a row changes what the later ones are tested on.
  std::mt19937_64 rng(99);
  for (const ExprCase& c : exprCases) {
    for (int k = 0; k < 40; ++k) {
      Instance inst = brute::randomInstance(rng, c.operands, 6, c.lo, c.hi);
      // A new manager for each instance keeps its variables and shared expressions apart from
      // those of the previous one.
      ZovManagerI m;
      m.leaveEditMode();
      Vars vars;
      for (const brute::Domain& d : inst.domains) vars.push_back(brute::makeVar(m, d));
      ZovKSRIntExpI* e = c.make(vars, inst);
      // The extremes start crossed, so the first value enumerated sets both.
      std::int64_t lo = INT64_MAX, hi = INT64_MIN;
      brute::enumerate(inst.domains, [&](const Assignment& a) {
        lo = std::min(lo, c.value(a, inst));
        hi = std::max(hi, c.value(a, inst));
        return false;
      });
      // Bounds reasoning may be looser where an operand occurs twice or through holes, never tighter.
      EXPECT_LE(e->getMin(), lo) << c.name << " " << brute::describe(inst);
      EXPECT_GE(e->getMax(), hi) << c.name << " " << brute::describe(inst);
      // Exact for one operand, except where holes around zero matter (absolute value, square).
      if (c.operands == 1 && std::string(c.name).find_first_of("(|^") == std::string::npos) {
        EXPECT_EQ(e->getMin(), lo) << c.name << " " << brute::describe(inst);
        EXPECT_EQ(e->getMax(), hi) << c.name << " " << brute::describe(inst);
      }
    }
  }
}

TEST(IntArithTest, MakersSimplifyAndShare) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, -5, 5).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 1, 5).getImpl();
  // EXPECT_EQ on expressions compares addresses throughout this test. It asks for the very same
  // object, so equal bounds would not be enough.
  EXPECT_EQ(E::minus(x, x), m.getNullIntConst());
  ZovKSRIntExpI* twice = E::plus(x, x);
  EXPECT_EQ(twice->getMin(), -10);
  EXPECT_EQ(twice->getMax(), 10);
  EXPECT_EQ(E::opposite(x), E::opposite(x));
  EXPECT_EQ(E::opposite(E::opposite(x)), x);
  ZovKSRIntExpI* xy = E::plus(x, y);
  // A sum is shared whichever way round its operands are given, while a difference must keep x - y
  // and y - x apart.
  EXPECT_EQ(E::plus(y, x), xy);
  EXPECT_TRUE(ZovIsA<ZovKSRAddI>(E::plus(x, y)));
  EXPECT_EQ(E::minus(x, y), E::minus(x, y));
  EXPECT_NE(E::minus(x, y), E::minus(y, x));
  EXPECT_EQ(E::shifted(x, 0), x);
  EXPECT_EQ(E::shifted(x, 3), E::shifted(3, x));
  EXPECT_EQ(E::minusConstant(x, 3), E::shifted(x, -3));
  // Adding an opposite has to be recognised as a subtraction and reach the same shared object as
  // minus(x, y).
  EXPECT_EQ(E::plus(x, E::opposite(y)), E::minus(x, y));
  // 4 - (1 - x) is 3 + x, so the nested constants merge and the result is the shared shift by 3.
  EXPECT_EQ(E::subtractedFrom(4, E::subtractedFrom(1, x)), E::shifted(x, 3));
  // y starts at 1, so its absolute value is y itself and no new expression is made. x can be
  // negative and needs one.
  EXPECT_EQ(E::abs(y), y);
  EXPECT_TRUE(ZovIsA<ZovKSRIntAbsI>(E::abs(x)));
  EXPECT_EQ(E::abs(x), E::abs(x));
  ZovKSRIntVarI* fixed = ZovKSRIntVar(&m, 7, 7).getImpl();
  // With the first operand fixed at 7 and y in 1..5, the sum starts at 7 + 1 = 8 and the
  // difference ends at 7 - 1 = 6.
  EXPECT_EQ(E::plus(fixed, y)->getMin(), 8);
  EXPECT_EQ(E::minus(fixed, y)->getMax(), 6);
  EXPECT_TRUE(E::opposite(fixed)->isFixed());
  EXPECT_EQ(E::opposite(fixed)->getMin(), -7);
  ZovKSRIntVarI* b = ZovKSRIntVar(&m, 0, 1).getImpl();
  ZovKSRIntVarI* c = ZovKSRIntVar(&m, 0, 1).getImpl();
  ZovKSRIntExpI* notB = E::subtractedFrom(1, b);
  EXPECT_TRUE(ZovIsA<ZovNotBinaryI>(notB));
  // 1 - (1 - b) must give back b itself, not a second negation wrapped around the first.
  EXPECT_EQ(E::subtractedFrom(1, notB), b);
  EXPECT_TRUE(ZovIsA<ZovBinaryAddI>(E::plus(b, c)));
  std::ostringstream os;
  // The names have to be set before the expressions are streamed, since they appear in the
  // expected text.
  x->setName("x");
  y->setName("y");
  os << *E::plus(x, y) << "|" << *E::minus(x, y) << "|" << *E::shifted(x, 2) << "|" << *E::subtractedFrom(2, x) << "|"
     << *E::opposite(x) << "|" << *E::abs(x) << "|" << *E::sign(x) << "|" << *E::square(x);
  // The whitespace is part of the expectation: some forms end with a space and the square starts
  // with one. A shift prints its constant first. The printed domains are also still the initial
  // ones, so none of the makers called above may have narrowed x or y.
  EXPECT_EQ(os.str(),
            "(x[-5..5] + y[1..5])|(x[-5..5] - y[1..5])|(2 + x[-5..5]) |(2 - x[-5..5]) |(- x[-5..5]) |"
            "ZovAbs(x[-5..5])|ZovSign(x[-5..5])| ZovSquare(x[-5..5])");
}

TEST(IntArithTest, OverflowClassesSaturate) {
  ZovManagerI m;
  m.leaveEditMode();
  // An operand reaching ZovIntMax makes the plain sum leave the engine range, and the makers
  // answer with the overflow classes. Their bounds stop at ZovIntMax or -ZovIntMax instead of
  // going past it.
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, ZovIntMax).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 1, 5).getImpl();
  ZovKSRIntExpI* sum = E::plus(x, y);
  EXPECT_TRUE(ZovIsA<ZovOverflowAddI>(sum));
  EXPECT_EQ(sum->getMin(), 1);
  EXPECT_EQ(sum->getMax(), ZovIntMax);
  ZovKSRIntExpI* diff = E::minus(ZovKSRIntVar(&m, -5, 5).getImpl(), x);
  EXPECT_TRUE(ZovIsA<ZovOverflowSubI>(diff));
  // -5 - ZovIntMax would lie below the range and stops at -ZovIntMax. The other end is ordinary
  // arithmetic: 5 - 0 = 5.
  EXPECT_EQ(diff->getMin(), -ZovIntMax);
  EXPECT_EQ(diff->getMax(), 5);
  ZovKSRIntExpI* shift = E::shifted(x, 10);
  EXPECT_TRUE(ZovIsA<ZovOverflowIntAddI>(shift));
  EXPECT_EQ(shift->getMax(), ZovIntMax);
  EXPECT_EQ(shift->getMin(), 10);
  ZovKSRIntExpI* from = E::subtractedFrom(-10, x);
  EXPECT_TRUE(ZovIsA<ZovOverflowIntSubI>(from));
  EXPECT_EQ(from->getMin(), -ZovIntMax);
  EXPECT_EQ(from->getMax(), -10);
  ZovKSRIntExpI* sq = E::square(E::opposite(x));
  EXPECT_EQ(sq->getMax(), ZovIntMax);
  // Narrowing through an unbounded side keeps the infinities.
  sum->setRange(3, ZovIntMax);
  // A sum of at least 3 with y at most 5 only asks for x >= -2, which x already meets. The upper
  // side asks nothing, so x keeps ZovIntMax.
  EXPECT_EQ(x->getMin(), 0);
  EXPECT_EQ(x->getMax(), ZovIntMax);
  sum->setRange(3, 4);
  // Now the upper side is finite: x is at most 4 - 1 = 3 and y at most 4 - 0 = 4.
  EXPECT_EQ(x->getMax(), 3);
  EXPECT_EQ(y->getMax(), 4);
}

TEST(IntArithTest, NarrowingEdgeCases) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, -7, 3).getImpl();
  ZovKSRIntExpI* a = E::abs(x);
  EXPECT_EQ(a->getMin(), 0);
  EXPECT_EQ(a->getMax(), 7);
  // An absolute value of 5 or 6 allows 5..6 or -6..-5. x ends at 3, so the positive branch is
  // impossible and the negative one remains.
  a->setRange(5, 6);
  EXPECT_EQ(x->getMin(), -6);
  EXPECT_EQ(x->getMax(), -5);

  ZovKSRIntVarI* p = ZovKSRIntVar(&m, 2, 9).getImpl();
  ZovKSRIntExpI* ps = E::square(p);
  // With p in 2..9 the square is itself a variable, unlike the square of s below, whose domain
  // spans zero.
  EXPECT_TRUE(ps->isVar());
  EXPECT_EQ(ps->getMin(), 4);
  EXPECT_EQ(ps->getMax(), 81);

  ZovKSRIntVarI* s = ZovKSRIntVar(&m, -3, 4).getImpl();
  ZovKSRIntExpI* sq = E::square(s);
  EXPECT_TRUE(ZovIsA<ZovKSRSquareI>(sq));
  EXPECT_EQ(sq->getMin(), 0);
  EXPECT_EQ(sq->getMax(), 16);
  // The only square between 5 and 10 is 9, so s is -3 or 3. The values between them must go as
  // well, which takes a hole and not just new bounds.
  sq->setRange(5, 10);
  EXPECT_EQ(brute::domainOf(s), (brute::Domain{-3, 3}));

  ZovKSRIntVarI* g = ZovKSRIntVar(&m, -4, 4).getImpl();
  ZovKSRIntExpI* sign = E::sign(g);
  // The narrowing runs as a goal inside a search, so its failure shows up as zero solutions and
  // not as an exception. The goal succeeds if the range [2, 3] is accepted, which would make the
  // count nonzero. The expression travels through the data pointer because the lambda captures
  // nothing.
  auto fails = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    static_cast<ZovKSRIntExpI*>(data)->setRange(2, 3);
    return ZovGoalTrue(mm);
  };
  EXPECT_EQ(countSolutions(m, makeGoal(&m, fails, sign)), 0);
  // This relies on the failed search having left g open: a sign of 0 must still be able to fix g
  // at 0.
  sign->setRange(0, 0);
  EXPECT_TRUE(g->isFixed());
  EXPECT_EQ(g->getValue(), 0);
}

// Every class of the family fails when asked for an empty range [k + 1, k], wherever k lies
// around its bounds: its operands' narrowings need not see it (|x| asked for [1, 0] narrowed x to
// [0, 0], and x + y over [-2, 2]² kept x and y in [-1, 1]).
TEST(IntArithTest, AnEmptyRangeFails) {
  using Make = ZovKSRIntExpI* (*)(ZovManagerI&);
  using IsClass = bool (*)(const ZovKSRExprI*);
  // The maker and the class test are plain function pointers. The class test guards the row: if a
  // maker started to return another class, the row would no longer exercise the one it is meant
  // for.
  struct Case {
    const char* name;
    IsClass isClass;
    Make make;
  };
  // Both helpers are static so that the lambdas in the table can call them without a capture,
  // which a conversion to a function pointer does not allow.
  static auto var = [](ZovManagerI& m, std::int64_t lo, std::int64_t hi) -> ZovKSRIntExpI* {
    return ZovKSRIntVar(&m, lo, hi).getImpl();
  };
  static auto absOf = [](ZovManagerI& m) { return E::abs(var(m, -2, 2)); };
  const Case cases[] = {
      {"x + y", ZovIsA<ZovKSRAddI>, [](ZovManagerI& m) { return E::plus(var(m, -2, 2), var(m, -2, 2)); }},
      {"b + c", ZovIsA<ZovBinaryAddI>, [](ZovManagerI& m) { return E::plus(var(m, 0, 1), var(m, 0, 1)); }},
      {"x + y, x up to L", ZovIsA<ZovOverflowAddI>,
       [](ZovManagerI& m) { return E::plus(var(m, 0, ZovIntMax), var(m, 1, 5)); }},
      {"x - y", ZovIsA<ZovKSRSubI>, [](ZovManagerI& m) { return E::minus(var(m, -2, 2), var(m, -1, 3)); }},
      {"x - y, y up to L", ZovIsA<ZovOverflowSubI>,
       [](ZovManagerI& m) { return E::minus(var(m, -5, 5), var(m, 0, ZovIntMax)); }},
      {"|x| + 2", ZovIsA<ZovKSRIntAddI>, [](ZovManagerI& m) { return E::shifted(absOf(m), 2); }},
      {"x + 10, x up to L", ZovIsA<ZovOverflowIntAddI>,
       [](ZovManagerI& m) { return E::shifted(var(m, 0, ZovIntMax), 10); }},
      {"2 - |x|", ZovIsA<ZovKSRIntSubI>, [](ZovManagerI& m) { return E::subtractedFrom(2, absOf(m)); }},
      {"-10 - x, x up to L", ZovIsA<ZovOverflowIntSubI>,
       [](ZovManagerI& m) { return E::subtractedFrom(-10, var(m, 0, ZovIntMax)); }},
      {"-|x|", ZovIsA<ZovKSROppI>, [](ZovManagerI& m) { return E::opposite(absOf(m)); }},
      {"|x|", ZovIsA<ZovKSRIntAbsI>, absOf},
      {"|x + y|", ZovIsA<ZovKSRIntAbsI>, [](ZovManagerI& m) { return E::abs(E::plus(var(m, -1, 1), var(m, -1, 1))); }},
      {"x^2", ZovIsA<ZovKSRSquareI>, [](ZovManagerI& m) { return E::square(var(m, -3, 4)); }},
      {"|x|^2", ZovIsA<ZovPosSquareI>, [](ZovManagerI& m) { return E::square(absOf(m)); }},
      {"sign(x)", ZovIsA<ZovIntSgnI>, [](ZovManagerI& m) { return E::sign(var(m, -3, 3)); }},
      {"1 - b", ZovIsA<ZovNotBinaryI>, [](ZovManagerI& m) { return E::subtractedFrom(1, var(m, 0, 1)); }},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> ks;
    {
      // This first manager serves only to read the bounds. The ranges are tried on new ones.
      ZovManagerI m;
      m.leaveEditMode();
      ZovKSRIntExpI* e = c.make(m);
      ASSERT_TRUE(c.isClass(e)) << c.name;
      // Around each bound and in the middle; the ends of the range are left out, where k + 1 or
      // k itself would stand for an infinity.
      const std::int64_t lo = e->getMin(), hi = e->getMax();
      // For x + y over [-4, 4] the values of k are -5, -4, -3, 0, 3 and 4, so the first range
      // asked is [-4, -5]. For a sum reaching ZovIntMax, hi and hi - 1 are filtered out. Narrow
      // expressions such as 1 - b repeat some values, which costs only time.
      for (std::int64_t k : {lo - 1, lo, lo + 1, lo / 2 + hi / 2, hi - 1, hi})
        if (k > -ZovIntMax && k < ZovIntMax - 1) ks.push_back(k);
    }
    for (std::int64_t k : ks) {
      // The expression is rebuilt for each k, because a failed or partial narrowing could leave
      // the operands changed for the next one.
      ZovManagerI m;
      m.leaveEditMode();
      ZovKSRIntExpI* e = c.make(m);
      bool failed = false;
      // No search is running here, so the failure reaches the caller as an exception.
      try {
        e->setRange(k + 1, k);
      } catch (ZovKSRFailException&) {
        failed = true;
      }
      EXPECT_TRUE(failed) << c.name << " asked for [" << k + 1 << ", " << k << "]";
    }
  }
}

}  // namespace

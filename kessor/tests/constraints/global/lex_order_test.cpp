/*
 * Checks the lexicographic order constraint ZovLex. Most of the work is done by the brute-force
 * helpers: a test describes a family by one function that posts the constraint and another that
 * decides whether an assignment satisfies it, and the two must agree. Variables may occur more
 * than once or as shifted views. The LexCases tests then pin down single deductions and the
 * reported argument errors.
 */
#include <gtest/gtest.h>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/global/lex_order.h"
#include "zovp/vars/int_views.h"

namespace {

using brute::Assignment;
using brute::Domain;
using Cs = std::vector<ZovKSRConstraintI*>;

// Positions of x and y in the assignment.
struct LexShape {
  const char* name;
  int vars;
  // An index found in both lists puts the same variable on both sides.
  std::vector<std::size_t> x, y;
};

TEST(LexOrderTest, SolutionsAgreeWithEnumeration) {
  const LexShape shapes[] = {{"lex 3", 6, {0, 1, 2}, {3, 4, 5}},
                             {"lex sharing a position", 5, {0, 1, 2}, {0, 3, 4}},
                             {"lex sharing the middle", 5, {0, 1, 2}, {3, 1, 4}},
                             {"lex 1", 2, {0}, {1}}};
  std::uint64_t seed = 50;
  for (const LexShape& s : shapes) {
    // The lambdas keep this pointer, so the shape must outlive the family. The array outside the
    // loop sees to that.
    const LexShape* sp = &s;
    brute::Family f{s.name,
                    s.vars,
                    0,
                    3,
                    [sp](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
                      brute::Vars x, y;
                      for (std::size_t i : sp->x) x.push_back(v[i]);
                      for (std::size_t i : sp->y) y.push_back(v[i]);
                      return Cs{ZovLex(makeArray(m, x, 0, x.size()), makeArray(m, y, 0, y.size()))};
                    },
                    [sp](const Assignment& a, const brute::Instance&) {
                      std::vector<std::int64_t> x, y;
                      for (std::size_t i : sp->x) x.push_back(a[i]);
                      for (std::size_t i : sp->y) y.push_back(a[i]);
                      // Vector comparison is itself lexicographic, and both sides have equal
                      // length.
                      return x <= y;
                    },
                    brute::Level::None,
                    {}};
    brute::check(f, 60, seed++);
    // The large offset keeps these seeds apart from those of the plain checks, which count up from
    // 50.
    brute::checkEveryWay(f, 8, seed + 90001);
    brute::check(f, 30, seed++, true);
  }
}

// A position of a side: variable `var` shifted by `shift` (the variable itself when 0).
struct LexOrderTerm {
  std::size_t var;
  std::int64_t shift;
};

// x <=lex y (strictly: x, 1 <=lex y, 0) over terms that share variables, some as shifted views.
struct LexOrderViewShape {
  const char* name;
  int vars;
  std::vector<LexOrderTerm> x, y;
  // Appending 1 to x and 0 to y makes the order strict: if all earlier positions are equal, the
  // last one asks for 1 <= 0 and rules the assignment out.
  bool strict;
};

// The returned family refers to *sp through its lambdas, so the shape has to stay alive as long as
// the family is used.
brute::Family lexOrderViewFamily(const LexOrderViewShape* sp) {
  return brute::Family{sp->name,
                       sp->vars,
                       -2,
                       4,
                       [sp](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
                         // Builds one side from views or plain variables; the tail is used only in
                         // the strict case.
                         auto side = [&](const std::vector<LexOrderTerm>& terms, std::int64_t tail) {
                           brute::Vars out;
                           for (const LexOrderTerm& t : terms)
                             out.push_back(t.shift ? ZovMakeShiftedVar(v[t.var], t.shift) : v[t.var]);
                           if (sp->strict) out.push_back(ZovKSRIntVar(&m, tail, tail).getImpl());
                           return makeArray(m, out, 0, out.size());
                         };
                         return Cs{ZovLex(side(sp->x, 1), side(sp->y, 0))};
                       },
                       [sp](const Assignment& a, const brute::Instance&) {
                         auto side = [&](const std::vector<LexOrderTerm>& terms) {
                           std::vector<std::int64_t> out;
                           for (const LexOrderTerm& t : terms) out.push_back(a[t.var] + t.shift);
                           return out;
                         };
                         // The reference compares the terms directly, without the added tail, and
                         // so does not depend on that encoding.
                         return sp->strict ? side(sp->x) < side(sp->y) : side(sp->x) <= side(sp->y);
                       },
                       brute::Level::None,
                       {}};
}

TEST(LexOrderTest, SharedVariablesAndViewsAgreeWithEnumeration) {
  // Terms are pairs of variable and shift: {2, -1} stands for variable 2 minus 1.
  const LexOrderViewShape shapes[] = {
      {"last position over one variable", 5, {{2, -1}, {2, -1}, {3, 2}}, {{1, -1}, {4, 0}, {3, 1}}, false},
      {"last position over one variable, strict", 5, {{2, -1}, {2, -1}, {3, 2}}, {{1, -1}, {4, 0}, {3, 1}}, true},
      {"one variable against itself shifted", 3, {{0, 0}, {1, 1}, {2, 0}}, {{0, 1}, {1, 0}, {2, -1}}, false},
      {"one variable against itself shifted, strict", 3, {{0, 0}, {1, 1}, {2, 0}}, {{0, 1}, {1, 0}, {2, -1}}, true},
      {"a variable on both sides at different positions", 4, {{0, 0}, {1, 2}, {2, 0}}, {{1, 0}, {0, 1}, {3, 0}}, false},
      {"a variable on both sides at different positions, strict",
       4,
       {{0, 0}, {1, 2}, {2, 0}},
       {{1, 0}, {0, 1}, {3, 0}},
       true},
      {"repeated views", 3, {{0, 0}, {0, 1}, {1, 0}, {2, 1}}, {{1, -1}, {2, 0}, {1, 1}, {2, 0}}, false},
      {"repeated views, strict", 3, {{0, 0}, {0, 1}, {1, 0}, {2, 1}}, {{1, -1}, {2, 0}, {1, 1}, {2, 0}}, true}};
  std::uint64_t seed = 7100;
  for (const LexOrderViewShape& s : shapes) {
    brute::Family f = lexOrderViewFamily(&s);
    brute::check(f, 60, seed++);
    brute::checkEveryWay(f, 8, seed + 90001);
  }
  // The instance where the last position, x3 + 2 against x3 + 1, can never hold.
  brute::Instance reduced{{{0, 1, 3, 4}, {-2, -1, 2, 3}, {-2, -1, 0, 1}, {0, 2, 3, 4}, {-2, 3, 4}}, {0, 0, 0}};
  // Both shapes have the same terms and differ only in strictness. As the last position cannot be
  // equal either, the order must be settled earlier, and both have the same solutions.
  for (const LexOrderViewShape* sp : {&shapes[0], &shapes[1]}) {
    brute::Family f = lexOrderViewFamily(sp);
    // The expected set is computed once, and each combination of strategy and posting is held
    // against it.
    brute::SolutionSet expected = brute::expectedOf(f, reduced);
    for (brute::Strategy strategy : brute::allStrategies)
      for (brute::Posting posting : brute::allPostings) brute::checkOne(f, reduced, expected, 7000, strategy, posting);
  }
}

class LexCases : public ::testing::Test {
protected:
  LexCases() {
    m.leaveEditMode();
    m.setErrorReporter(&reporter);
  }
  // Declared before the manager, so it is destroyed after it and the manager's pointer stays
  // valid.
  ThrowingReporter reporter;
  ZovManagerI m;
};

TEST_F(LexCases, EqualPrefixThenNonStrictOrder) {
  TestIntVar x0(&m, 1, 1), x1(&m, 0, 5), y0(&m, 1, 3), y1(&m, 2, 2);
  m.add(ZovLex(makeArray(m, {&x0, &x1}), makeArray(m, {&y0, &y1})));
  // y0 may still be 2 or 3, which would settle the order at the first position, so x1 must keep
  // its full range.
  EXPECT_EQ(y0.getMin(), 1);
  EXPECT_EQ(x1.getMax(), 5);
  // Now both first positions are 1 and the second decides: x1 <= 2.
  y0.setValue(1);
  EXPECT_EQ(x1.getMax(), 2);
}

TEST_F(LexCases, StrictWhenTheNextPositionIsAlreadyGreater) {
  TestIntVar x0(&m, 0, 1), x1(&m, 2, 2), y0(&m, 0, 1), y1(&m, 1, 1);
  // Since 2 > 1 at the second position, equal first positions are impossible. x0 < y0 within [0,
  // 1] leaves only 0 and 1.
  m.add(ZovLex(makeArray(m, {&x0, &x1}), makeArray(m, {&y0, &y1})));
  EXPECT_EQ(x0.getValue(), 0);
  EXPECT_EQ(y0.getValue(), 1);
}

TEST_F(LexCases, OneElementIsAComparisonAndNoneIsReported) {
  TestIntVar x(&m, 0, 5), y(&m, 0, 3);
  // With one position the order is simply x <= y, so x loses 4 and 5.
  m.add(ZovLex(makeArray(m, {&x}), makeArray(m, {&y})));
  EXPECT_EQ(x.getMax(), 3);
  // Empty sides and sides of different length are both refused when the constraint is built.
  EXPECT_THROW(ZovLex(makeArray(m, {}), makeArray(m, {})), ReportedError);
  EXPECT_THROW(ZovLex(makeArray(m, {&x, &y}), makeArray(m, {&y})), ReportedError);
}

}  // namespace

#include <gtest/gtest.h>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/global/lex_order.h"

namespace {

using brute::Assignment;
using brute::Domain;
using Cs = std::vector<ZovKSRConstraintI*>;

// Positions of x and y in the assignment.
struct LexShape {
  const char* name;
  int vars;
  std::vector<std::size_t> x, y;
};

TEST(LexOrderTest, SolutionsAgreeWithEnumeration) {
  const LexShape shapes[] = {{"lex 3", 6, {0, 1, 2}, {3, 4, 5}},
                             {"lex sharing a position", 5, {0, 1, 2}, {0, 3, 4}},
                             {"lex sharing the middle", 5, {0, 1, 2}, {3, 1, 4}},
                             {"lex 1", 2, {0}, {1}}};
  std::uint64_t seed = 50;
  for (const LexShape& s : shapes) {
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
                      return x <= y;
                    },
                    brute::Level::None,
                    {}};
    brute::check(f, 60, seed++);
    brute::checkEveryWay(f, 8, seed + 90001);
    brute::check(f, 30, seed++, true);
  }
}

class LexCases : public ::testing::Test {
protected:
  LexCases() {
    m.leaveEditMode();
    m.setErrorReporter(&reporter);
  }
  ThrowingReporter reporter;
  ZovManagerI m;
};

TEST_F(LexCases, EqualPrefixThenNonStrictOrder) {
  TestIntVar x0(&m, 1, 1), x1(&m, 0, 5), y0(&m, 1, 3), y1(&m, 2, 2);
  m.add(ZovLex(makeArray(m, {&x0, &x1}), makeArray(m, {&y0, &y1})));
  EXPECT_EQ(y0.getMin(), 1);
  EXPECT_EQ(x1.getMax(), 5);
  y0.setValue(1);
  EXPECT_EQ(x1.getMax(), 2);
}

TEST_F(LexCases, StrictWhenTheNextPositionIsAlreadyGreater) {
  TestIntVar x0(&m, 0, 1), x1(&m, 2, 2), y0(&m, 0, 1), y1(&m, 1, 1);
  m.add(ZovLex(makeArray(m, {&x0, &x1}), makeArray(m, {&y0, &y1})));
  EXPECT_EQ(x0.getValue(), 0);
  EXPECT_EQ(y0.getValue(), 1);
}

TEST_F(LexCases, OneElementIsAComparisonAndNoneIsReported) {
  TestIntVar x(&m, 0, 5), y(&m, 0, 3);
  m.add(ZovLex(makeArray(m, {&x}), makeArray(m, {&y})));
  EXPECT_EQ(x.getMax(), 3);
  EXPECT_THROW(ZovLex(makeArray(m, {}), makeArray(m, {})), ReportedError);
  EXPECT_THROW(ZovLex(makeArray(m, {&x, &y}), makeArray(m, {&y})), ReportedError);
}

}  // namespace

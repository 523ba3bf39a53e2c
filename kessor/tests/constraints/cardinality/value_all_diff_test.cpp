/*
 * Checks the all-different constraint against pairwise comparison of enumerated assignments, then
 * on small hand-made cases: too few values, a repeated variable, pruning after a variable is
 * fixed, the printed form and the level check. The cases build the constraint through one helper
 * and post it outside edit mode, so a failure comes out of m.add itself.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "brute_force.h"
#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/kernel/cp_exceptions.h"

namespace {

using brute::Assignment;
using Cs = std::vector<ZovKSRConstraintI*>;

ZovKSRConstraintI* allDiff(ZovManagerI& m, const brute::Vars& v) {
  // The pointers go into memory taken from the manager because v may be a temporary list that ends
  // with the calling statement.
  auto** vars = static_cast<ZovKSRIntVarI**>(m.alloc(v.size() * sizeof(ZovKSRIntVarI*)));
  std::copy(v.begin(), v.end(), vars);
  return ZovKSRMakeAllDiff(&m, static_cast<std::int64_t>(v.size()), vars);
}

TEST(ValueAllDiffTest, SolutionsAgreeWithEnumeration) {
  brute::Family f{"all-different",
                  5,
                  0,
                  5,
                  [](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) { return Cs{allDiff(m, v)}; },
                  [](const Assignment& a, const brute::Instance&) {
                    for (std::size_t i = 0; i < a.size(); ++i)
                      for (std::size_t j = i + 1; j < a.size(); ++j)
                        if (a[i] == a[j]) return false;
                    return true;
                  },
                  brute::Level::None,
                  {}};
  brute::check(f, 100, 3);
  brute::checkEveryWay(f, 8, 3 + 90001);
}

class ValueAllDiffCases : public ::testing::Test {
protected:
  ValueAllDiffCases() { m.leaveEditMode(); }
  ZovManagerI m;
};

TEST_F(ValueAllDiffCases, TooFewValuesFailAtPost) {
  TestIntVar x(&m, 1, 2), y(&m, 1, 2), z(&m, 1, 2);
  // Three variables share two values and none is fixed, so removing fixed values from the others
  // wouldn't find this failure.
  EXPECT_THROW(m.add(allDiff(m, {&x, &y, &z})), ZovKSRFailException);
}

TEST_F(ValueAllDiffCases, TheSameVariableTwiceFails) {
  // The wide domain rules out a shortage of values: the failure comes from one variable needing
  // two different values.
  TestIntVar x(&m, 0, 100);
  EXPECT_THROW(m.add(allDiff(m, {&x, &x})), ZovKSRFailException);
}

TEST_F(ValueAllDiffCases, FixedValuesLeaveTheOthers) {
  TestIntVar x(&m, 0, 9), y(&m, 0, 9), z(&m, 0, 9);
  auto* c = static_cast<ZovKSRAllDiffConstraintI*>(allDiff(m, {&x, &y, &z}));
  m.add(c);
  EXPECT_EQ(c->getInferenceLevel(), 1);
  x.setValue(5);
  EXPECT_FALSE(y.isInDomain(5));
  EXPECT_FALSE(z.isInDomain(5));
  EXPECT_FALSE(c->isFalse());
  EXPECT_THROW(y.setValue(5), ZovKSRFailException);
}

TEST_F(ValueAllDiffCases, DisplayAndLevels) {
  TestIntVar x(&m, 0, 1), y(&m, 0, 1);
  auto* c = static_cast<ZovKSRAllDiffConstraintI*>(allDiff(m, {&x, &y}));
  std::ostringstream expected, got;
  // The constraint prints its own address, and a comma and space after each variable, the last
  // included.
  expected << "ZovAllDiff(" << static_cast<const void*>(c) << ") {" << x << ", " << y << ", }";
  c->display(got);
  EXPECT_EQ(got.str(), expected.str());
  m.add(c);
  try {
    c->setInferenceLevel(4);
    FAIL();
  } catch (const KivCP::WrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Bad inference level on constraint");
  }
}

}  // namespace

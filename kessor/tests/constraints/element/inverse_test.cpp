/*
 * Tests the inverse constraint between two index arrays, by enumeration on small sizes and by
 * hand-written propagation cases. The enumeration reads one flat assignment, f's n entries first
 * and invf's m after them, and the posted constraint splits the variables at the same place, so
 * both sides judge the same tuple.
 */
#include <gtest/gtest.h>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/element/inverse.h"

namespace {

using brute::Assignment;
using brute::Domain;
using Cs = std::vector<ZovKSRConstraintI*>;

// f has n entries, invf m: f[i] = j exactly when invf[j] = i, every value an index of the other side.
bool inverse(const Assignment& a, std::size_t n, std::size_t m) {
  // The range tests stand before the lookup, so a value such as -1 is rejected before it indexes
  // the other half.
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] < 0 || a[i] >= static_cast<std::int64_t>(m) ||
        a[n + static_cast<std::size_t>(a[i])] != static_cast<std::int64_t>(i))
      return false;
  for (std::size_t j = 0; j < m; ++j)
    if (a[n + j] < 0 || a[n + j] >= static_cast<std::int64_t>(n) ||
        a[static_cast<std::size_t>(a[n + j])] != static_cast<std::int64_t>(j))
      return false;
  return true;
}

TEST(InverseTest, SolutionsAgreeWithEnumeration) {
  // With n != m there is no solution: for n = 2, m = 3, three j would need distinct i out of two.
  for (std::size_t n : {2, 3})
    for (std::size_t m : {2, 3}) {
      brute::Family f{"inverse",
                      static_cast<int>(n + m),
                      -1,
                      3,
                      [n, m](ZovManagerI& mgr, const brute::Vars& v, const brute::Instance&) {
                        return Cs{ZovKSRMakeInverse(makeArray(mgr, v, 0, n), makeArray(mgr, v, n, m))};
                      },
                      [n, m](const Assignment& a, const brute::Instance&) { return inverse(a, n, m); },
                      brute::Level::None,
                      {}};
      brute::check(f, 60, 31 + n * 7 + m);
      brute::checkEveryWay(f, 8, 31 + n * 7 + m + 90001);
      brute::check(f, 20, 41 + n * 7 + m, true);
    }
}

class InverseCases : public ::testing::Test {
protected:
  // m is declared before the variables, so it exists when they take its address.
  InverseCases() : f0(&m, 0, 5), f1(&m, 0, 5), g0(&m, -3, 3), g1(&m, -3, 3) {
    m.leaveEditMode();
    m.add(ZovKSRMakeInverse(makeArray(m, {&f0, &f1}), makeArray(m, {&g0, &g1})));
  }
  ZovManagerI m;
  TestIntVar f0, f1, g0, g1;
};

TEST_F(InverseCases, ValuesAreIndexesOfTheOtherSide) {
  for (TestIntVar* x : {&f0, &f1, &g0, &g1}) EXPECT_EQ(brute::domainOf(x), (Domain{0, 1}));
}

TEST_F(InverseCases, FixingOneSideFixesTheOther) {
  // f0 = 1 forces g1 = 0; then f1 cannot be 1 as well, so f1 = 0 and g0 = 1.
  f0.setValue(1);
  EXPECT_EQ(g1.getValue(), 0);
  EXPECT_EQ(f1.getValue(), 0);
  EXPECT_EQ(g0.getValue(), 1);
}

TEST_F(InverseCases, RemovedValuesLeaveTheOtherSide) {
  // f0 = 1 would need g1 = 0, so only f0 = 0 is left.
  g1.removeValue(0);
  EXPECT_EQ(brute::domainOf(&f0), (Domain{0}));
}

}  // namespace

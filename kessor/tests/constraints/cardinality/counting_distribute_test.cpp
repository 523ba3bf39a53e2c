#include <gtest/gtest.h>

#include "brute_force.h"
#include "var_arrays.h"
#include "zovp/constraints/cardinality/distribute.h"

namespace {

using brute::Assignment;
using Cs = std::vector<ZovKSRConstraintI*>;

// Four variables, then the counts of the values 1 and 3.
TEST(CountingDistributeTest, SolutionsAgreeWithEnumeration) {
  for (std::int64_t level = 0; level <= 3; ++level) {
    brute::Family f{
        "distribute",
        6,
        0,
        3,
        [level](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
          return Cs{ZovKSRDistribute(makeArray(m, v, 4, 2), makeValues(m, {1, 3}), makeArray(m, v, 0, 4), level)};
        },
        [](const Assignment& a, const brute::Instance&) {
          return a[4] == std::count(a.begin(), a.begin() + 4, 1) && a[5] == std::count(a.begin(), a.begin() + 4, 3);
        },
        brute::Level::None,
        {}};
    brute::check(f, 40, 80 + static_cast<std::uint64_t>(level));
  }
}

TEST(CountingDistributeTest, LevelsAndEmptyValueLists) {
  ZovManagerI m;
  m.leaveEditMode();
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRIntVarArray vars(&m, 2, 0, 3), cards(&m, 1, 0, 2);
  EXPECT_THROW(ZovKSRDistribute(cards, makeValues(m, {1}), vars, 4), ReportedError);
  EXPECT_TRUE(ZovKSRDistribute(ZovKSRIntVarArray(&m, 0), makeValues(m, {}), vars, 1)->isTrue());
}

}  // namespace

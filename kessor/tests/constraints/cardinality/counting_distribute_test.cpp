/*
 * Compares the distribute constraint, which ties each card to how many counted variables take its
 * value, with brute-force enumeration. A family pairs a lambda that posts the constraint with a
 * predicate that recounts a full assignment, and the brute helpers run both at levels 0 to 3. A
 * table of shapes takes both forms of the maker through repeated variables and a card that is
 * itself counted.
 */
#include <gtest/gtest.h>

#include <string>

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
          // For example (1, 3, 1, 0, 2, 1) is a solution: among the first four, 1 occurs twice and
          // 3 once.
          return a[4] == std::count(a.begin(), a.begin() + 4, 1) && a[5] == std::count(a.begin(), a.begin() + 4, 3);
        },
        brute::Level::None,
        {}};
    brute::check(f, 40, 80 + static_cast<std::uint64_t>(level));
  }
}

// Which variables are counted and which are the cards (positions in the instance; a position may
// come twice, and a card may be counted too), and the values (0 .. k-1 when empty).
struct CountingShape {
  const char* name;
  int vars;
  std::vector<std::size_t> counted, cards;
  // When not empty, it needs one distinct value for each card: values[j] is the one that cards[j]
  // counts.
  std::vector<std::int64_t> values;
};

brute::Family countingFamily(const CountingShape& shape, std::int32_t level) {
  auto pick = [](ZovManagerI& m, const brute::Vars& v, const std::vector<std::size_t>& at) {
    brute::Vars picked;
    for (std::size_t i : at) picked.push_back(v[i]);
    return makeArray(m, picked, 0, picked.size());
  };
  brute::Ranges ranges(static_cast<std::size_t>(shape.vars), {-1, 3});
  // A card can reach the length of the counted list, repeats included: {0, 1, 0, 2} gives [0, 4].
  for (std::size_t j : shape.cards) ranges[j] = {0, static_cast<std::int64_t>(shape.counted.size())};
  return brute::Family{shape.name,
                       shape.vars,
                       -1,
                       3,
                       [shape, level, pick](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) {
                         if (shape.values.empty())
                           return Cs{ZovKSRDistribute(pick(m, v, shape.cards), pick(m, v, shape.counted), level)};
                         return Cs{ZovKSRDistribute(pick(m, v, shape.cards), makeValues(m, shape.values),
                                                    pick(m, v, shape.counted), level)};
                       },
                       [shape](const Assignment& a, const brute::Instance&) {
                         for (std::size_t j = 0; j < shape.cards.size(); ++j) {
                           std::int64_t value = shape.values.empty() ? static_cast<std::int64_t>(j) : shape.values[j];
                           std::int64_t count = 0;
                           // A position listed twice adds twice. Over {0, 1, 0, 2} with a = (2, 0,
                           // -1, 2, 1), the value 2 counts 2 and -1 counts 1, which matches the
                           // cards at positions 3 and 4.
                           for (std::size_t i : shape.counted) count += a[i] == value;
                           if (a[shape.cards[j]] != count) return false;
                         }
                         return true;
                       },
                       brute::Level::None,
                       {},
                       ranges};
}

// Both forms at every level under every labelling strategy and posting mode.
TEST(CountingDistributeTest, EveryLevelEveryWay) {
  const CountingShape shapes[] = {
      {"distribute of 1 and 3", 6, {0, 1, 2, 3}, {4, 5}, {1, 3}},
      {"distribute of 0, 1, 2", 6, {0, 1, 2}, {3, 4, 5}, {}},
      {"distribute of 2 and -1, a variable twice", 5, {0, 1, 0, 2}, {3, 4}, {2, -1}},
      {"distribute of 0 and 1, a card counted", 4, {0, 1, 2, 3}, {3, 2}, {}},
  };
  std::uint64_t seed = 6400;
  for (std::int32_t level = 0; level <= 3; ++level)
    for (const CountingShape& shape : shapes) {
      SCOPED_TRACE(std::string(shape.name) + " at level " + std::to_string(level));
      // Raising the seed first gives each of the 16 pairs of level and shape its own, 6401 to
      // 6416.
      brute::checkEveryWay(countingFamily(shape, level), 12, ++seed);
    }
}

TEST(CountingDistributeTest, LevelsAndEmptyValueLists) {
  ZovManagerI m;
  m.leaveEditMode();
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRIntVarArray vars(&m, 2, 0, 3), cards(&m, 1, 0, 2);
  // Level 4 is past the last level, and the error comes from the maker itself, before anything is
  // posted.
  EXPECT_THROW(ZovKSRDistribute(cards, makeValues(m, {1}), vars, 4), ReportedError);
  // With no cards nothing restricts the variables, so the result is already true.
  EXPECT_TRUE(ZovKSRDistribute(ZovKSRIntVarArray(&m, 0), makeValues(m, {}), vars, 1)->isTrue());
}

}  // namespace

/*
 * Checks which presolve passes are chosen for a given presolve switch, level and bit mask, without
 * building a solver or a model. A helper walks the static row table, asks the selection function
 * about each row and gathers the class names in table order. The tests compare that list with a
 * full reference list or with one cut down from it. Order counts in these comparisons, so moving a
 * row in the table means moving its name here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zovp/presolve/transformer.h"

namespace {
// The low 31 bits, 2^31 - 1, more than the rows use.
constexpr std::int64_t AllBits = 2147483647;

std::vector<std::string> chosen(std::int64_t presolve, std::int64_t level, std::int64_t mask) {
  std::vector<std::string> names;
  for (const ZovLaTransformerRow& row : ZovLaTransformerRows)
    if (ZovLaSelectsRow(row, presolve, level, mask)) names.emplace_back(row.className);
  return names;
}

// Row for row the order of the table. The scheduling expression pass stands at positions 7 and 18,
// and both entries are needed.
const std::vector<std::string> AllRows = {
    "ZovLaSchedulingChecker",
    "ZovLaIntervalVarDomainUpdater",
    "ZovLaCumulFunctionAggregator",
    "ZovLaForbidTimesTransformer",
    "ZovLaNoOverlapTransformer",
    "ZovLaNeutralElementTransformer",
    "ZovLaTableCtReifier",
    "ZovLaSchedNumExprTransformer",
    "ZovLaLogNetAggregator",
    "ZovLaSimpleRewriter",
    "ZovLaCommonSubExpressionFactorizer",
    "ZovLaCountAggregator",
    "ZovLaStateConditionsAggregator",
    "ZovLaBoundReductionTransformer",
    "ZovLaBooleanTransformer",
    "ZovLaDiffAggregator",
    "ZovLaPropagationBasedTransformer",
    "ZovLaSimplifier",
    "ZovLaSchedNumExprTransformer",
    "ZovLaLinearConstraintNormalizer",
    "ZovLaEqualityConcentrator",
    "ZovLaAlternativeExprSeeker",
    "ZovLaAlternativeWithForbidTransformer",
    "ZovLaPrecedenceStrengthener",
    "ZovLaStrongTransformer",
    "ZovLaDegreeCalculator",
    "ZovLaSetTimesChecker",
};

// Drops every occurrence of a name, so a pass listed twice would vanish from both places.
std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& out) {
  std::vector<std::string> kept;
  for (const std::string& n : names)
    if (std::find(out.begin(), out.end(), n) == out.end()) kept.push_back(n);
  return kept;
}
}  // namespace

TEST(PresolveRegistry, DefaultsChooseEveryRowWithTheSchedulingExpressionPassTwice) {
  std::vector<std::string> names = chosen(1, 5, AllBits);
  EXPECT_EQ(names, AllRows);
  ASSERT_EQ(names.size(), 27u);
  EXPECT_EQ(names[7], "ZovLaSchedNumExprTransformer");
  EXPECT_EQ(names[18], "ZovLaSchedNumExprTransformer");
  EXPECT_EQ(chosen(1, 6, AllBits), AllRows);
}

TEST(PresolveRegistry, SwitchesLeaveOutTheirRows) {
  struct Case {
    std::int64_t presolve, level, mask;
    std::vector<std::string> expected;
  };
  // Mask 0x41 has two bits but picks three rows, because both rows of the scheduling expression
  // pass answer to it. With presolve off the same mask leaves just the checker.
  const std::vector<Case> cases = {
      // Presolve off: the rows that run even without presolve.
      {0,
       5,
       AllBits,
       {"ZovLaSchedulingChecker", "ZovLaIntervalVarDomainUpdater", "ZovLaCumulFunctionAggregator",
        "ZovLaForbidTimesTransformer", "ZovLaNoOverlapTransformer", "ZovLaNeutralElementTransformer",
        "ZovLaTableCtReifier", "ZovLaDegreeCalculator", "ZovLaSetTimesChecker"}},
      // Basic level: no common sub-expressions, propagation or strong pass.
      {1, 4, AllBits,
       without(AllRows,
               {"ZovLaCommonSubExpressionFactorizer", "ZovLaPropagationBasedTransformer", "ZovLaStrongTransformer"})},
      {1, 5, 0x41, {"ZovLaSchedulingChecker", "ZovLaSchedNumExprTransformer", "ZovLaSchedNumExprTransformer"}},
      {0, 5, 0x41, {"ZovLaSchedulingChecker"}},
      {1, 5, 0, {}},
      // Bits above the highest row bit select nothing of their own.
      {1, 5, AllBits & ~std::int64_t{0x3ffffff}, {}},
      {1, 5, 0x1000 | (std::int64_t{1} << 30), {"ZovLaBoundReductionTransformer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "presolve " << c.presolve << " level " << c.level << " mask " << c.mask);
    EXPECT_EQ(chosen(c.presolve, c.level, c.mask), c.expected);
  }
  // The basic level drops three of the 27 rows.
  EXPECT_EQ(chosen(1, 4, AllBits).size(), 24u);
}

TEST(PresolveRegistry, RowBitsAreDistinctAndCoverTheLowTwentySixBits) {
  // There are 27 rows for 26 bits, so the rows cannot all have a bit of their own.
  std::int64_t all = 0;
  for (const ZovLaTransformerRow& row : ZovLaTransformerRows) all |= row.bit;
  EXPECT_EQ(all, 0x3ffffff);
  EXPECT_EQ(chosen(1, 5, 0x3ffffff), chosen(1, 5, AllBits));
}

TEST(PresolveRegistry, RowsCarryTheirPassNames) {
  // These indexes are positions in the table, so a row inserted before them shifts the checks. The
  // pass name is separate from the class name: row 13 belongs to ZovLaBoundReductionTransformer.
  EXPECT_STREQ(ZovLaTransformerRows[13].name, "domainReductionTransformer");
  EXPECT_STREQ(ZovLaTransformerRows[15].name, "DiffAggregator");
  EXPECT_STREQ(ZovLaTransformerRows[16].name, "propagationBasedTransformer");
  EXPECT_STREQ(ZovLaTransformerRows[19].name, "LinearExpressionNormalizer");
  EXPECT_STREQ(ZovLaTransformerRows[20].name, "EqualityConcentrator");
}

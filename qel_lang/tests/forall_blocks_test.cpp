// Foralls written inside the braced block of a forall (alone, beside other constraints, several
// levels down, inside an if): every instance of the inner foralls is generated at every combination
// of the outer ones, as with foralls nested without braces.
#include <gtest/gtest.h>

#include <string>

#include "small_model_test_support.h"

namespace {

struct BlockCase {
  const char* name;
  const char* constraints;
  KivNum optimum;
};

// y[i][j] in 0..5 with the objective sum (i - j) * y[i][j]: the cells below the diagonal go to
// their upper bound, those above it to their lower bound. The optima are worked out by hand from
// the bounds each case sets (stated beside the case).
std::string gridModel(const char* constraints) {
  return std::string(
             "dvar float y[1..3][1..3] in 0..5;\n"
             "maximize sum(i in 1..3, j in 1..3) (i - j) * y[i][j];\nsubject to {\n") +
         constraints + "\n}\n";
}

class ForallBlockTest : public SmallModelTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ForallBlockTest, GeneratesEveryInnerInstance) {
  const BlockCase& c = GetParam();
  ASSERT_TRUE(generate(gridModel(c.constraints))) << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.optimum, 1e-6);
}

const BlockCase BlockCases[] = {
    // The reference without braces: 5 * (1 + 2 + 1) - 0.25 * (1 + 2 + 1).
    {"NestedWithoutBraces", "forall(i in 1..3) forall(j in 1..3 : j > i) y[i][j] >= 0.25;", 19},
    // The same forall alone in the block, labelled, and in a block within the block.
    {"AloneInTheBlock", "forall(i in 1..3) { forall(j in 1..3 : j > i) y[i][j] >= 0.25; }", 19},
    {"AloneAndLabelled", "forall(i in 1..3) { forall(j in 1..3 : j > i) ct: y[i][j] >= 0.25; }", 19},
    {"InABlockWithinTheBlock", "forall(i in 1..3) { { forall(j in 1..3 : j > i) y[i][j] >= 0.25; } }", 19},
    // Beside another constraint: y[i][1] <= 4 gives 4 * (1 + 2) + 5 * 1 - 0.25 * (1 + 2 + 1).
    {"BesideAConstraint", "forall(i in 1..3) { y[i][1] <= 4; forall(j in 1..3) y[i][j] >= 0.25; }", 16},
    {"BesideAConstraintAndLabelled", "forall(i in 1..3) { y[i][1] <= 4; forall(j in 1..3) ct: y[i][j] >= 0.25; }", 16},
    // Two foralls in the block, the second reading the outer index in its filter: y[1][2] <= 0.5,
    // y[1][3] <= 0.5 and y[2][3] <= 1 change nothing above the diagonal; 5 * 4 - 0.25 * 4.
    {"TwoForallsInTheBlock",
     "forall(i in 1..3) { forall(j in 1..3) y[i][j] >= 0.25; forall(j in 1..3 : j < i) y[j][i] <= 0.5 * j; }", 19},
    // Three levels: y[i][j] <= 4 and y[i][j] >= 0.1 * j; 4 * 4 - (0.2 + 2 * 0.3 + 0.3).
    {"ThreeLevels", "forall(i in 1..3) { forall(j in 1..3) { y[i][j] <= 4; forall(k in 1..j) y[i][j] >= 0.1 * k; } }",
     14.9},
    // Three levels of single foralls in blocks: y[i][j] >= 0.2 + 0.05 * i for j = 3, 0.1 + 0.05 * i
    // for j = 2; 20 - (0.15 + 2 * 0.25 + 0.3).
    {"ThreeLevelsAlone",
     "forall(i in 1..3) { forall(j in 1..3) { forall(k in 1..2 : k < j) { y[i][j] >= 0.1 * k + 0.05 * i; } } }", 19.05},
    // A forall inside an if of the block: y[i][j] <= 1 for i >= 2 and j <= i; 1 + 2 + 1 (the cells
    // above the diagonal at 0).
    {"InsideAnIf", "forall(i in 1..3) { if (i >= 2) { forall(j in 1..i) y[i][j] <= 1; } }", 4},
};

INSTANTIATE_TEST_SUITE_P(Blocks, ForallBlockTest, ::testing::ValuesIn(BlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

}  // namespace

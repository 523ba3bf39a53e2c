// The terms of sums over generators as the library receives them: the body of a sum is one object
// met at every combination, and its common shapes (a variable cell, an item of data times one) are
// taken by their shape from the second combination on. Each case spells out, by hand, the
// coefficient of every column in the objective and in every row (columns in the order they are
// first met), and the optimum, worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "small_model_test_support.h"

namespace {

struct SumTermCase {
  const char* name;
  const char* model;
  std::vector<KivNum> objective;
  std::vector<std::vector<KivNum>> rows;
  KivNum optimum;
};

class SumTermShapesTest : public SmallModelTest, public ::testing::WithParamInterface<SumTermCase> {};

TEST_P(SumTermShapesTest, EveryCoefficientAndTheOptimum) {
  const SumTermCase& c = GetParam();
  ASSERT_TRUE(generate(c.model)) << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivSorvoI* sorvo = sorvo_.getImpl();
  const int columns = static_cast<int>(c.objective.size());
  ASSERT_EQ(sorvo->getNcols(), columns);
  ASSERT_EQ(sorvo->getNrows(), static_cast<KivInt>(c.rows.size()));
  KivInt nonZeros = 0;
  for (int j = 0; j < columns; ++j) EXPECT_EQ(sorvo->getObjCoef(j), c.objective[j]) << "objective, column " << j;
  for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
    ASSERT_EQ(static_cast<int>(c.rows[i].size()), columns) << "row " << i;
    for (int j = 0; j < columns; ++j) {
      EXPECT_EQ(sorvo->getCoef(i, j), c.rows[i][j]) << "row " << i << ", column " << j;
      if (c.rows[i][j] != 0.0) ++nonZeros;
    }
  }
  // A zero item leaves no stored coefficient behind.
  EXPECT_EQ(sorvo->getNNZs(), nonZeros);
  ASSERT_TRUE(sorvo_.solve()) << out_.str();
  EXPECT_NEAR(sorvo_.getObjValue(), c.optimum, 1e-6 * (1 + std::fabs(c.optimum)));
}

const SumTermCase SumTermCases[] = {
    // Items 2, 0, 1, -2.5 times x (the item first in the objective, the variable first in the row,
    // which the general parse takes): the zero item drops its term but x[2] keeps its column; 1
    // stays 1. min 2x1 + x3 - 2.5x4 with that sum >= -1: -1.
    {"ZeroOneAndNegativeItemsOnEitherSide",
     R"qel(float c[1..4] = [2, 0, 1, -2.5];
dvar float x[1..4] in 0..1;
minimize sum(i in 1..4) c[i] * x[i];
subject to {
  sum(i in 1..4) x[i] * c[i] >= -1;
}
)qel",
     {2, 0, 1, -2.5},
     {{2, 0, 1, -2.5}},
     -1},
    // A filter in the sums, and rows whose items are read with the outer index j: x[2] is first met
    // in row 1 (column 3), the zero item of row 2 is dropped. max x1 + x3 + x4 with x1 + 2x2 + 4x4
    // <= 1 and -x1 + 0.5x4 <= 2: x3 = 1, x1 = 1: 2.
    {"FilterAndTheOuterIndex",
     R"qel(float a[1..2][1..4] = [[1, 2, 0, 4], [-1, 0, 3, 0.5]];
dvar float x[1..4] in 0..1;
maximize sum(i in 1..4: i != 2) x[i];
subject to {
  forall(j in 1..2) sum(i in 1..4: i != 3) a[j][i] * x[i] <= j;
}
)qel",
     {1, 1, 1, 0},
     {{1, 0, 4, 2}, {-1, 0, 0.5, 0}},
     2},
    // Integer items times integer variables. max 3y1 - 2y3 with y1 + y2 + y3 <= 5 and 3y1 - 2y3 <=
    // 10, y in 0..4: y1 = 4, y3 = 1: 10.
    {"IntegerItemsAndVariables",
     R"qel(int c[1..3] = [3, 0, -2];
dvar int y[1..3] in 0..4;
maximize sum(i in 1..3) c[i] * y[i];
subject to {
  sum(i in 1..3) y[i] <= 5;
  sum(i in 1..3) c[i] * y[i] <= 10;
}
)qel",
     {3, 0, -2},
     {{1, 1, 1}, {3, 0, -2}},
     10},
    // Sums inside products and a body that is no known shape (an item times a sum with a constant):
    // 2 * (x1 - x2 + 3x3) in the objective; 0.5 * (that sum) <= 1; sum of c[i] * (x[i] + 1) =
    // x1 - x2 + 3x3 + 3 <= 4. max 2x1 - 2x2 + 6x3 with x1 - x2 + 3x3 <= 1: 2.
    {"SumsInsideProductsAndOtherBodies",
     R"qel(float c[1..3] = [1, -1, 3];
dvar float x[1..3] in 0..1;
maximize 2 * sum(i in 1..3) c[i] * x[i];
subject to {
  (sum(i in 1..3) c[i] * x[i]) * 0.5 <= 1;
  sum(i in 1..3) c[i] * (x[i] + 1) <= 4;
}
)qel",
     {2, -2, 6},
     {{0.5, -0.5, 1.5}, {1, -1, 3}},
     2},
    // Decision expressions that stand for the variables, and one variable met at every combination
    // (its coefficients added up: 1 - 1 + 3 = 3). max x1 - x2 + 3x3 with 3x1 <= 1.5: 3.5.
    {"DecisionExpressionsAndARepeatedVariable",
     R"qel(float c[1..3] = [1, -1, 3];
dvar float x[1..3] in 0..1;
dexpr float e[i in 1..3] = x[i];
maximize sum(i in 1..3) c[i] * e[i];
subject to {
  sum(i in 1..3) c[i] * x[1] <= 1.5;
}
)qel",
     {1, -1, 3},
     {{3, 0, 0}},
     3.5},
    // The transportation shape: the objective meets the cells row-wise (columns 0..5 in that
    // order), the forall rows column-wise. The last row meets each cell twice (items c[p][1] and
    // c[p][2], one of them zero): 1 + 0 for z[1][1], 3 - 1 for z[2][1]. min with every market
    // served 0.5: z11 = 0.5, z22 = 1, z13 = 1: 0.5 - 1 - 2 = -2.5.
    {"ColumnWiseRowsAndCellsMetTwice",
     R"qel(float c[1..2][1..3] = [[1, 0, -2], [3, -1, 0.5]];
dvar float z[1..2][1..3] in 0..1;
minimize sum(p in 1..2, m in 1..3) c[p][m] * z[p][m];
subject to {
  forall(m in 1..3) sum(p in 1..2) z[p][m] >= 0.5;
  sum(p in 1..2, k in 1..2) c[p][k] * z[p][1] <= 3;
}
)qel",
     {1, 0, -2, 3, -1, 0.5},
     {{1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {1, 0, 0, 2, 0, 0}},
     -2.5},
    // One variable in two sums of a row, bare in one and times an item in the other (1 + c[i]:
    // 2, -1, 4), and sums whose generators give nothing (an empty range, a filter no value
    // passes) or leave out the first values (the shape is learnt at the first value kept): -2x2 +
    // 3x3 + 3x2. max x1 + x2 + x3 with 2x1 - x2 + 4x3 <= 2, x3 <= 0.5 and x2 + 3x3 <= 1: x1 = 1,
    // x2 = 1, x3 = 0: 2.
    {"OneVariableInTwoSumsAndGeneratorsThatGiveLittle",
     R"qel(float c[1..3] = [1, -2, 3];
dvar float x[1..3] in 0..1;
maximize sum(i in 1..3) x[i];
subject to {
  sum(i in 1..3) x[i] + sum(i in 1..3) c[i] * x[i] <= 2;
  sum(i in 2..1) c[i] * x[i] + sum(i in 1..3: i > 5) x[i] + x[3] <= 0.5;
  sum(i in 1..3: i >= 2) c[i] * x[i] + 3 * x[2] <= 1;
}
)qel",
     {1, 1, 1},
     {{2, -1, 4}, {0, 0, 1}, {0, 1, 3}},
     2},
    // Items read through other node shapes: a constant first index, an integer array, a key
    // computed from the index (the columns met backwards), three levels. max 0.5x1 + 3x2 - x3 with
    // 2x1 - x2 <= 1, -2x1 + x3 <= 1, x1 + x2 - 3x3 <= 1, x1 + 2x2 + 3x3 <= 6: x2 = 1, x1 = 1 needs
    // x3 = 1/3: 3.5 - 1/3.
    {"ItemsOfOtherNodeShapes",
     R"qel(float a[1..2][1..3] = [[1, 0, -2], [0.5, 3, -1]];
int b[1..3] = [2, -1, 0];
float t[1..2][1..2][1..3] = [[[1, 2, 3], [0, -1, 1]], [[2, 0, 0], [1, 1, -3]]];
dvar float x[1..3] in 0..1;
maximize sum(i in 1..3) a[2][i] * x[i];
subject to {
  sum(i in 1..3) b[i] * x[i] <= 1;
  sum(i in 1..3) a[1][4 - i] * x[i] <= 1;
  sum(i in 1..3) t[2][2][i] * x[i] <= 1;
  sum(i in 1..3) t[1][1][i] * x[i] <= 6;
}
)qel",
     {0.5, 3, -1},
     {{2, -1, 0}, {-2, 0, 1}, {1, 1, -3}, {1, 2, 3}},
     3.5 - 1.0 / 3.0},
    // One item read twice in a term (c[i] * (c[i] * x[i]): 4, 1, 0.25) and in two sums of one row,
    // and a body that adds two products of the same item. The objective is the second row's left
    // side: max 1 (y1 = 0.5 keeps the first row).
    {"TheSameItemTwiceInATermAndInTwoSums",
     R"qel(float c[1..3] = [2, -1, 0.5];
dvar float x[1..3] in 0..1;
dvar float y[1..3] in 0..1;
maximize sum(i in 1..3) c[i] * x[i] + sum(i in 1..3) c[i] * y[i];
subject to {
  sum(i in 1..3) c[i] * (c[i] * x[i]) <= 1;
  sum(i in 1..3) (c[i] * x[i] + c[i] * y[i]) <= 1;
}
)qel",
     {2, -1, 0.5, 2, -1, 0.5},
     {{4, 1, 0.25, 0, 0, 0}, {2, -1, 0.5, 2, -1, 0.5}},
     1},
    // A body whose cell is a variable at some combinations only (e[2] and e[4] stand for 2x + 1):
    // x1 - 2(2x2 + 1) + 3x3 + 0.5(2x4 + 1) in the objective, x1 + 2x2 + x3 + 2x4 + 2 <= 3. max
    // x1 - 4x2 + 3x3 + x4 - 1.5 with x1 + 2x2 + x3 + 2x4 <= 1: x3 = 1: 1.5.
    {"ACellThatIsAVariableAtSomeCombinationsOnly",
     R"qel(float c[1..4] = [1, -2, 3, 0.5];
dvar float x[1..4] in 0..1;
dexpr float e[i in 1..4] = (i == 2 || i == 4) ? 2 * x[i] + 1 : x[i];
maximize sum(i in 1..4) c[i] * e[i];
subject to {
  sum(i in 1..4) e[i] <= 3;
}
)qel",
     {1, -4, 3, 1},
     {{1, 2, 1, 2}},
     1.5},
    // Nested sums, and each column met twice in a row (an index the body does not read): 2 for
    // every column of the objective and of the second row; the first row adds the items of both
    // outer values (1 + 0.5, -2 + 0, 0 + 3). max 2(x1 + x2 + x3) with x1 + x2 + x3 <= 1.5 (x2 = 1,
    // x1 = 0.5 keeps the first row at -1.25): 3.
    {"NestedSumsAndEachColumnTwiceInARow",
     R"qel(float a[1..2][1..3] = [[1, -2, 0], [0.5, 0, 3]];
dvar float x[1..3] in 0..1;
maximize sum(i in 1..3, k in 1..2) x[i];
subject to {
  sum(j in 1..2) sum(i in 1..3) a[j][i] * x[i] <= 1;
  sum(i in 1..3) sum(k in 1..2) x[i] <= 3;
}
)qel",
     {2, 2, 2},
     {{1.5, -2, 3}, {2, 2, 2}},
     3},
    // Filters that skip values between the terms: the even values (x2, x4 with its zero item, x6),
    // then the positive items (x1, x3, x6 again: 4 + 1); the row leaves out 3 and 4 (x5 first met
    // there). Columns x2, x4, x6, x1, x3, x5. min -x2 + 5x6 + x1 + x3 with x1 - x2 + 4x6 - 3x5 >=
    // -2: x2 = 1: -1.
    {"FiltersThatSkipValuesBetweenTerms",
     R"qel(float c[1..6] = [1, -1, 2, 0, -3, 4];
dvar float x[1..6] in 0..1;
minimize sum(i in 1..6: i mod 2 == 0) c[i] * x[i] + sum(i in 1..6: c[i] > 0) x[i];
subject to {
  sum(i in 1..6: i != 3 && i != 4) c[i] * x[i] >= -2;
}
)qel",
     {-1, 0, 5, 1, 1, 0},
     {{-1, 0, 4, 1, 0, -3}},
     -1},
    // An inner sum whose body is a variable at every term for the first outer value and not at one
    // term of the second (e[2][2] = x2 + 1): 2x1 + 2x2 + 2x3 + 1 <= 3. max x1 + x2 + x3: 1.
    {"AnInnerBodyThatChangesShapeWithTheOuterValue",
     R"qel(dvar float x[1..3] in 0..1;
dexpr float e[j in 1..2][i in 1..3] = (j == 2 && i == 2) ? x[i] + 1 : x[i];
maximize sum(i in 1..3) x[i];
subject to {
  sum(j in 1..2) sum(i in 1..3) e[j][i] <= 3;
}
)qel",
     {1, 1, 1},
     {{2, 2, 2}},
     1},
    // A body that reads the sum's index through an absolute value, in a forall's instances (whose
    // recording is paused already) and in a row of its own (where the sum pauses it): each
    // combination of each row has columns of its own, none kept under the body for the next. The
    // columns z[1], z[2], then for each row its absolute values and the differences they are of
    // (|z[i] - i| = a, z[i] - i = d: the row z[i] - d, and a + a' in the sum). max z1 + z2 with
    // |z1 - 1| + |z2 - 2| <= 1: z1 = 3, z2 = 1 (or any split): 4.
    {"AbsoluteValueReadingTheIndexInAndOutOfAForall",
     R"qel(dvar float z[1..2] in 0..4;
maximize sum(i in 1..2) z[i];
subject to {
  forall(j in 1..2) sum(i in 1..2) abs(z[i] - i) <= j;
  sum(i in 1..2) abs(z[i] - i) <= 3;
}
)qel",
     {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}},
     4},
};

INSTANTIATE_TEST_SUITE_P(Cases, SumTermShapesTest, ::testing::ValuesIn(SumTermCases),
                         [](const ::testing::TestParamInfo<SumTermCase>& info) { return info.param.name; });

// Sums whose innermost generator counts a range: the operator takes the values of that generator
// one after another in one call, the walk binding each value in place. Each case spells out, by
// hand, the coefficient of every column in the objective and in every row (columns in the order
// they are first met); the optima were checked with glpsol on the same models written in GMPL.
const SumTermCase SumRunCases[] = {
    // The body reads the index itself at every value (no known shape: the general parse asks the
    // index's value each time): i - 2 gives -1, 0, 1, 2; x[i] * i gives 1, 2, 3, 4. max -x1 + x3 +
    // 2x4 with x1 + 2x2 + 3x3 + 4x4 <= 5: x4 = 1, x3 = 1/3: 7/3.
    {"TheIndexReadByTheBodyAtEveryValue",
     R"qel(dvar float x[1..4] in 0..1;
maximize sum(i in 1..4) (i - 2) * x[i];
subject to {
  sum(i in 1..4) x[i] * i <= 5;
}
)qel",
     {-1, 0, 1, 2},
     {{1, 2, 3, 4}},
     7.0 / 3.0},
    // Inner ranges that start at the outer index (runs of 3, 2 and 1 values: the last one is no
    // run at all) and one that is empty for the last outer value. Columns z11, z12, z13, z22, z23,
    // z33 from the objective, then z21, z31 (row 1) and z32 (row 2). min z11 - 2z12 + 3z13 + 4z22 -
    // z23 - 3z33 with z11 + z21 + z31, z21 + z22 + z32 and z31 + z32 + z33 at most 1: z12 = z23 =
    // z33 = 1: -6.
    {"InnerRangesFromTheOuterIndexAndAnEmptyOne",
     R"qel(float c[1..3][1..3] = [[1, -2, 3], [0.5, 4, -1], [2, 1, -3]];
dvar float z[1..3][1..3] in 0..1;
minimize sum(p in 1..3, m in p..3) c[p][m] * z[p][m];
subject to {
  forall(p in 1..3) sum(m in 1..p) z[p][m] + sum(m in p + 1..3) z[m][p] <= 1;
}
)qel",
     {1, -2, 3, 4, -1, -3, 0, 0, 0},
     {{1, 0, 0, 0, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 1, 1}},
     -6},
    // Three generators, the innermost one running under two others (each x met four times: 4), and
    // a run that starts at the outer index with zero items on it (x2: 0 + 0.5, x3: -1 + 0). max
    // 4(x1 + x2 + x3) with x1 + 0.5x2 - x3 <= 0.25: x2 = x3 = 1, x1 = 0.75: 11.
    {"TheInnermostOfThreeGeneratorsAndZeroItemsOnARun",
     R"qel(float w[1..2][1..3] = [[1, 0, -1], [2, 0.5, 0]];
dvar float x[1..3] in 0..1;
maximize sum(a in 1..2, b in 1..2, k in 1..3) x[k];
subject to {
  sum(a in 1..2, k in a..3) w[a][k] * x[k] <= 0.25;
}
)qel",
     {4, 4, 4},
     {{1, 0.5, -1}},
     11},
    // A sum in the body whose range reads the running index: each value of i walks a sum of its
    // own (k from i, and k up to i). Objective x1 - 2x2 + 6x3 (c[k] once per i with k >= i), row
    // 3x1 + 2x2 + x3 <= 2: x3 = 1, x1 = 1/3: 19/3.
    {"ASumInTheBodyOverARangeOfTheRunningIndex",
     R"qel(float c[1..3] = [1, -1, 2];
dvar float x[1..3] in 0..1;
maximize sum(i in 1..3) sum(k in i..3) c[k] * x[k];
subject to {
  sum(i in 1..3) sum(k in 1..i) x[k] <= 2;
}
)qel",
     {1, -2, 6},
     {{3, 2, 1}},
     19.0 / 3.0},
    // An innermost generator over a set that is no range (walked value by value, no run), under a
    // filtered range, and a range inside a set: the objective meets x3, x1, x2 in the set's order,
    // twice (i = 1, 3), times the value: 6, 2, 4; the row counts each twice. max 6x3 + 2x1 + 4x2
    // with 2(x1 + x2 + x3) <= 3: x3 = 1, x2 = 0.5: 8.
    {"AnInnermostSetThatIsNoRange",
     R"qel({int} S = {3, 1, 2};
dvar float x[1..3] in 0..1;
maximize sum(i in 1..3: i != 2, s in S) s * x[s];
subject to {
  sum(s in S, i in 1..2) x[s] <= 3;
}
)qel",
     {6, 2, 4},
     {{2, 2, 2}},
     8},
};

INSTANTIATE_TEST_SUITE_P(Runs, SumTermShapesTest, ::testing::ValuesIn(SumRunCases),
                         [](const ::testing::TestParamInfo<SumTermCase>& info) { return info.param.name; });

// A cell the map does not hold, met after the body's shape is known: the same reports as for a
// first term, naming the map and the term.
struct MissingCellCase {
  const char* name;
  const char* model;
  const char* outOfBounds;
  const char* term;
};

class SumTermMissingCellTest : public SmallModelTest, public ::testing::WithParamInterface<MissingCellCase> {};

TEST_P(SumTermMissingCellTest, ReportsTheIndexAndTheTerm) {
  const MissingCellCase& c = GetParam();
  generate(c.model);
  const std::string out = out_.str();
  EXPECT_NE(out.find(c.outOfBounds), std::string::npos) << out;
  EXPECT_NE(out.find(c.term), std::string::npos) << out;
  EXPECT_LT(out.find(c.outOfBounds), out.find(c.term)) << out;
}

const MissingCellCase MissingCellCases[] = {
    {"Variable",
     "float c[1..4] = [2, 0, 1, -2.5];\ndvar float x[1..3] in 0..1;\nminimize sum(i in 1..4) c[i] * x[i];\n",
     "Index out of bounds for x: 4.", "cannot extract c[i]*x[i]."},
    {"Item", "float c[1..3] = [2, 0, 1];\ndvar float x[1..4] in 0..1;\nminimize sum(i in 1..4) c[i] * x[i];\n",
     "Index out of bounds for c: 4.", "cannot extract c[i]*x[i]."},
    {"ItemAfterTheVariable",
     "float c[1..3] = [2, 0, 1];\ndvar float x[1..4] in 0..1;\nminimize sum(i in 1..4) x[i] * c[i];\n",
     "Index out of bounds for c: 4.", "cannot extract x[i]*c[i]."},
    {"VariableAlone", "dvar float x[1..3] in 0..1;\nminimize sum(i in 1..4) x[i];\n", "Index out of bounds for x: 4.",
     "cannot extract x[i]."},
};

INSTANTIATE_TEST_SUITE_P(Cases, SumTermMissingCellTest, ::testing::ValuesIn(MissingCellCases),
                         [](const ::testing::TestParamInfo<MissingCellCase>& info) { return info.param.name; });

// Sums that walk a map of variables and a map of items down their first index (z[p][m] for p
// = lo, lo + 1, ... at one m, or z[<p, m>] over a tuple set of arcs) across more rows than the walk
// reads ahead, over a first range that starts above 1 and a sum that starts inside it. Every
// coefficient is checked against the item's formula: c[p][m] = (p * 7 + m * 3) % 11 - 5, so some
// items are zero and their terms dropped.
struct ColumnWalkCase {
  const char* name;
  int firstPlant, lastPlant, markets;
  // The plants the rows sum over.
  int sumFrom;
  // The variables indexed by a tuple set of arcs <p, m>, read through the pattern z[<p, m>].
  bool tupleKeys;
};

class SumColumnWalkTest : public SmallModelTest, public ::testing::WithParamInterface<ColumnWalkCase> {};

TEST_P(SumColumnWalkTest, EveryCoefficientOfTheColumnWiseRows) {
  const ColumnWalkCase& c = GetParam();
  auto item = [](int p, int m) { return static_cast<KivNum>((p * 7 + m * 3) % 11 - 5); };
  std::string text = "float c[" + std::to_string(c.firstPlant) + ".." + std::to_string(c.lastPlant) + "][1.." +
                     std::to_string(c.markets) + "] = [";
  for (int p = c.firstPlant; p <= c.lastPlant; ++p) {
    text += p > c.firstPlant ? ", [" : "[";
    for (int m = 1; m <= c.markets; ++m) text += (m > 1 ? ", " : "") + std::to_string(static_cast<int>(item(p, m)));
    text += "]";
  }
  const std::string plants = std::to_string(c.firstPlant) + ".." + std::to_string(c.lastPlant);
  const std::string markets = "1.." + std::to_string(c.markets);
  const std::string summed = std::to_string(c.sumFrom) + ".." + std::to_string(c.lastPlant);
  text += "];\n";
  if (c.tupleKeys)
    text += "tuple Arc { int p; int m; }\n{Arc} Arcs = { <p, m> | p in " + plants + ", m in " + markets +
            " };\ndvar float z[Arcs] in 0..1;\nminimize sum(a in Arcs) z[a];\n";
  else
    text += "dvar float z[" + plants + "][" + markets + "] in 0..1;\nminimize sum(p in " + plants + ", m in " +
            markets + ") z[p][m];\n";
  const std::string cell = c.tupleKeys ? "z[<p, m>]" : "z[p][m]";
  text += "subject to {\n  forall(m in " + markets + ") sum(p in " + summed + ") c[p][m] * " + cell +
          " >= -1;\n  forall(m in " + markets + ") sum(p in " + summed + ") " + cell + " <= 2;\n}\n";
  ASSERT_TRUE(generate(text)) << out_.str();
  EXPECT_EQ(out_.str(), "");
  KivSorvoI* sorvo = sorvo_.getImpl();
  const int plantCount = c.lastPlant - c.firstPlant + 1;
  // The small maps' models are solved and printed back as well.
  roundTrip_ = plantCount * c.markets < 1000;
  ASSERT_EQ(sorvo->getNcols(), plantCount * c.markets);
  ASSERT_EQ(sorvo->getNrows(), 2 * c.markets);
  // The objective meets the cells row by row: z[p][m] is column (p - first) * markets + m - 1. Its
  // coefficients are checked in the two rows of market m; the count of stored coefficients then
  // says that no other row holds one.
  KivInt nonZeros = 0;
  for (int p = c.firstPlant; p <= c.lastPlant; ++p) {
    for (int m = 1; m <= c.markets; ++m) {
      const int column = (p - c.firstPlant) * c.markets + m - 1;
      const bool summed = p >= c.sumFrom;
      const KivNum weighted = summed ? item(p, m) : 0.0;
      const KivNum plain = summed ? 1.0 : 0.0;
      ASSERT_EQ(sorvo->getCoef(m - 1, column), weighted) << "weighted row, z[" << p << "][" << m << "]";
      ASSERT_EQ(sorvo->getCoef(c.markets + m - 1, column), plain) << "plain row, z[" << p << "][" << m << "]";
      nonZeros += (weighted != 0.0) + (plain != 0.0);
    }
  }
  EXPECT_EQ(sorvo->getNNZs(), nonZeros);
}

// The walks read ahead in maps of 2^15 cells or more: the small cases stay below.
const ColumnWalkCase ColumnWalkCases[] = {
    {"SmallMap", 1, 60, 4, 1, false},
    {"ManyRows", 1, 256, 128, 1, false},
    {"RangeFromAboveOneSumFromInside", 3, 258, 128, 100, false},
    {"TupleKeysSmallSet", 1, 60, 4, 1, true},
    {"TupleKeysManyRows", 1, 256, 128, 1, true},
    {"TupleKeysSumFromInside", 3, 258, 128, 100, true},
};

INSTANTIATE_TEST_SUITE_P(Walks, SumColumnWalkTest, ::testing::ValuesIn(ColumnWalkCases),
                         [](const ::testing::TestParamInfo<ColumnWalkCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The items of a map written between two extractions of one generated model: the second
// extraction reads the new items at every term, including a zero and a negative one. min 2x1 + x3
// - 2.5x4 with the row >= -1 at first (-1); then c = [-1, 3, 0, 2]: min -x1 + 3x2 + 2x4 with
// -x1 + 3x2 + 2x4 >= -1: -1 again, with other coefficients.
TEST_F(SmallModelTest, ItemsWrittenBetweenTwoExtractionsAreReadAgain) {
  ASSERT_TRUE(generate(R"qel(float c[1..4] = [2, 0, 1, -2.5];
dvar float x[1..4] in 0..1;
minimize sum(i in 1..4) c[i] * x[i];
subject to {
  sum(i in 1..4) c[i] * x[i] >= -1;
}
)qel"))
      << out_.str();
  KivSorvoI* sorvo = sorvo_.getImpl();
  const KivNum before[] = {2, 0, 1, -2.5};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(sorvo->getObjCoef(j), before[j]) << j;
    EXPECT_EQ(sorvo->getCoef(0, j), before[j]) << j;
  }
  KivNumMap c = model_->getElement("c")->asNumMap();
  const KivNum after[] = {-1, 3, 0, 2};
  for (KivInt k = 0; k < 4; ++k) c.getMapImpl()->setAt(k, KivQelObject(after[k]));
  sorvo_.extract(KivModel(model_->getGeneratedModel()));
  ASSERT_EQ(sorvo->getNcols(), 4);
  ASSERT_EQ(sorvo->getNrows(), 1);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(sorvo->getObjCoef(j), after[j]) << j;
    EXPECT_EQ(sorvo->getCoef(0, j), after[j]) << j;
  }
  EXPECT_EQ(sorvo->getNNZs(), 3);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), -1.0, 1e-9);
}

}  // namespace

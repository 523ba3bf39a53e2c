// Generators whose collection is read at the indexes of the generators before them (1..i, i..3,
// S[i], tuples matched or filtered by i): the models they make on the LP/MIP solver object, and the
// data they compute.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

using DependentGeneratorsTest = SmallModelTest;

using ModelCase = ThreeVariableCase;

// Checks models whose inner generators depend on outer ones by two numbers, the count of rows and
// the optimum. The row count shows that the right combinations were walked, and the optimum that
// the right variables and coefficients went into them. Many cases state the same constraints in
// different forms, so they must agree with each other; the data tests further down check the same
// kinds of generators through a computed integer instead of a solved model.
class DependentGeneratorModelTest : public DependentGeneratorsTest, public ::testing::WithParamInterface<ModelCase> {};

// The case carries all that is compared, so a new form needs only a new line in the table below.
TEST_P(DependentGeneratorModelTest, GeneratesOneRowPerCombinationAndSolves) { expectRowsAndOptimum(GetParam()); }

// S[i] holds 1 to i, so walking S[i] must give the same rows as walking 1..i. Over i in 1..3 that
// makes 1 + 2 + 3 = 6 combinations, the row count of the forall over S[i].
constexpr const char* Sets = "{int} S[1..3] = [{1}, {1, 2}, {1, 2, 3}];";
// T lists the pairs with b no greater than a, the dependency j <= i written as data. Matching <i,
// j> at i = 2 must leave j = 1 and 2. The data tests put this text in front of every case, so
// their declarations can use P and T but must not declare those names again.
constexpr const char* DependentGeneratorsPairs =
    "tuple P { int a; int b; }\n{P} T = {<1,1>, <2,1>, <2,2>, <3,1>, <3,2>, <3,3>};";
// The first generator of v gives i and the second filters T by it, which leaves <1,1>, <2,1> and
// <2,2>. The constraint z[t.b] <= t.a then makes three rows: z[1] is held to 1 and to 2, z[2] to
// 2, and z[3] is not restricted.
constexpr const char* PairsAndASubset =
    "tuple P { int a; int b; }\n{P} T = {<1,1>, <2,1>, <2,2>, <3,1>, <3,2>, <3,3>};\n"
    "{P} v = {t | i in 1..2, t in T : t.a == i};";

// After the name come the declarations, the constraints, the number of rows and the optimum. In
// the reference case the rows are z[1] <= 6, z[1] + z[2] <= 7 and z[1] + z[2] + z[3] <= 8, and the
// optimum is 8. With j != i as the filter, the pairs of variables are limited to 6, 7 and 8;
// adding the three rows counts each variable twice, which gives 21 / 2 = 10.5. An index left at an
// earlier value would change a row and with it the optimum.
const ModelCase DependentGeneratorsModelCases[] = {
    // The same constraints with the dependency written as a filter: the reference.
    {"FilterOverAConstantRange", "", "forall(i in 1..3) sum(j in 1..3 : j <= i) z[j] <= 5 + i;", 3, 8},
    {"RangeUpToTheOuterIndex", "", "forall(i in 1..3) sum(j in 1..i) z[j] <= 5 + i;", 3, 8},
    {"RangeFromTheOuterIndex", "", "forall(i in 1..3) sum(j in i..3) z[j] <= 5 + i;", 3, 6},
    {"RangeOverAnExpressionOfTheOuterIndex", "", "forall(i in 2..3) z[i] + sum(j in 1..i-1) z[j] <= 5;", 2, 5},
    {"RangeOverDataReadAtTheOuterIndex", "int m[1..3] = [2, 3, 3];",
     "forall(i in 1..3) sum(j in 1..m[i]) z[j] <= 5 + i;", 3, 7},
    {"TwoGeneratorsOfOneSum", "", "sum(i in 1..3, j in 1..i) z[j] <= 8;", 1, 8},
    {"EmptyInnerRanges", "", "sum(i in 1..3, j in i+1..3) z[j] <= 4;", 1, 14},
    {"TwoGeneratorsOfOneForall", "", "forall(i in 1..3, j in 1..i) z[j] <= 5;", 6, 15},
    {"NestedForalls", "", "forall(i in 1..3) forall(j in 1..i) z[j] <= i + 2;", 6, 12},
    {"ThreeLevels", "", "forall(i in 1..3, j in 1..i, k in j..i) z[k] <= k + 3;", 10, 15},
    {"FilteredDependentRange", "", "forall(i in 1..3) sum(j in 1..i : j != 2) z[j] <= 5;", 3, 15},
    {"LabelledConstraints", "", "forall(i in 1..3) ct: sum(j in 1..i) z[j] <= 5 + i;", 3, 8},
    {"SetReadAtTheOuterIndex", Sets, "forall(i in 1..3) sum(j in S[i]) z[j] <= 5 + i;", 3, 8},
    {"ForallOverASetReadAtTheOuterIndex", Sets, "forall(i in 1..3, j in S[i]) z[j] <= 5;", 6, 15},
    {"TuplesMatchedByTheOuterIndex", DependentGeneratorsPairs, "forall(i in 1..3) sum(<i, j> in T) z[j] <= 5 + i;", 3,
     8},
    {"TuplesFilteredByTheOuterIndex", DependentGeneratorsPairs,
     "forall(i in 1..3) sum(t in T : t.a == i) z[t.b] <= 5 + i;", 3, 8},
    {"DecisionExpressionsOverADependentRange", "dexpr float d[i in 1..3] = sum(j in 1..i) z[j];",
     "forall(k in 1..3) d[k] <= 5 + k;", 3, 8},
    {"OneDecisionExpressionOverADependentRange", "dexpr float d[i in 1..3] = sum(j in 1..i) z[j];", "d[2] <= 4;", 1,
     14},
    {"ForallOverATupleSetComprehension", PairsAndASubset, "forall(t in v) z[t.b] <= t.a;", 3, 13},
    // Elements made while a generator walks do not see its index.
    {"ElementMadeInsideAGenerator", "int i = 2;\nint q = i;", "forall(i in 1..3) z[i] <= q;", 3, 6},
    {"VariablesMadeInsideAGenerator", "int i = 2;\ndvar float w[1..3] in 0..i;", "forall(i in 1..3) z[i] <= w[i];", 3,
     6},
    // Domains of variable arrays read at the keys of their cells.
    {"VariableDomainsAtTheirKeys", "dvar float w[i in 1..3] in 0..i;", "forall(i in 1..3) z[i] <= w[i];", 3, 6},
    {"VariableDomainsAtTwoKeys", "dvar float w[i in 1..3, j in 1..2] in 0..i*j;", "forall(i in 1..3) z[i] <= w[i][2];",
     3, 12},
    {"IntegerVariableDomainsAtTheirKeys", "dvar int w[i in 1..3] in i..i+1;", "forall(i in 1..3) z[i] <= w[i];", 3, 9},
    // Maxima over generators that depend on the sum's index: one maximum per value of the index
    // (the rows: the sum, and one tie per term of each maximum).
    {"MaximaOverDependentRangesInASum", "", "sum(i in 1..3) max(j in 1..i) z[j] <= 12;", 7, 12},
    {"MaximaOverFilteredRangesInASum", "", "sum(i in 1..3) max(j in 1..3 : j <= i) z[j] <= 12;", 7, 12},
    {"MaximumIndependentOfTheSum", "", "sum(i in 1..2) max(j in 2..3) z[j] <= 12;", 4, 22},
    {"MembershipOfASetComprehension", "", "forall(i in 1..3) sum(j in 1..3) (j in {k | k in 1..i}) * z[j] <= 5 + i;", 3,
     8},
    {"SizeOfASetComprehension", "", "forall(i in 1..3) card({k | k in 1..i}) * z[i] <= 6;", 3, 11},
    // Values read at every combination: one left over from the combination before changes a row.
    {"FilterReadingTheOuterIndex", "", "forall(i in 1..3) sum(j in 1..3 : j != i) z[j] <= 5 + i;", 3, 10.5},
    {"DataReadInTheFilterAndTheCoefficient", "int c[1..3] = [2, 0, 3];", "sum(j in 1..3 : c[j] > 0) c[j] * z[j] <= 12;",
     1, 16},
    {"CoefficientsReadAtBothIndexes", "int c[1..3][1..3] = [[1, 0, 2], [0, 1, 0], [3, 0, 1]];",
     "forall(i in 1..3) sum(j in 1..3) c[i][j] * z[j] <= 4 + 2 * i;", 3, 12.4},
    {"FilterReadingDataAtTheOuterIndex", "int m[1..3] = [2, 3, 1];",
     "forall(i in 1..3) sum(j in 1..3 : j <= m[i]) z[j] <= 4 + i;", 3, 6},
    {"SetReadAtTheOuterIndexWithCoefficientsAtBoth",
     "{int} S[1..3] = [{3}, {1, 3}, {2}];\nint c[1..3][1..3] = [[1, 1, 2], [1, 1, 1], [1, 3, 1]];",
     "forall(i in 1..3) sum(j in S[i]) c[i][j] * z[j] <= 8;", 3, 32.0 / 3},
};

// The name of a case becomes part of the test's name, so it may hold only letters and digits and
// must not occur twice in the table.
INSTANTIATE_TEST_SUITE_P(Forms, DependentGeneratorModelTest, ::testing::ValuesIn(DependentGeneratorsModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// Data computed over dependent generators: the value of the integer "s" (the tuple set T of the
// pairs above declared first).
struct DependentGeneratorsDataCase {
  // Has to be unique within its own table only: "EmptyInnerRanges" stands in both tables, but the
  // two belong to different test suites.
  const char* name;
  // Must declare an integer named "s", which is the one element the test reads. Helper sets and
  // arrays come before it.
  const char* declarations;
  // Worked out by hand from the declarations. The sum of j over i in 1..3 and j in 1..i is 1 + 3 +
  // 6 = 10. A set is folded into one number, so {1, 2, 3} gives 3 * 100 + 6 = 306, and both a
  // missing and an additional item would show.
  KivInt value;
};

// Covers what row counts cannot show, such as the order of combinations. For S = {3, 1, 2} the set
// of 10 * i + j is 31, 32, 11, 12, 21, 22, so 11 is at position 2 and 22 at position 5, which
// gives 2005. With S sorted the positions are 0 and 3, which gives 3.
class DependentGeneratorDataTest : public DependentGeneratorsTest,
                                   public ::testing::WithParamInterface<DependentGeneratorsDataCase> {};

// Each case goes through a complete model, and the value is then taken from the model's element
// table and not from a solution.
TEST_P(DependentGeneratorDataTest, ComputesTheValue) {
  const DependentGeneratorsDataCase& c = GetParam();
  // The variable x and its objective only complete the model; no declaration of a case refers to
  // them. The pairs come first because a case may build on T.
  const std::string text =
      std::string(DependentGeneratorsPairs) + "\n" + c.declarations + "\ndvar float+ x in 0..1;\nmaximize x;\n";
  // An ASSERT, since the element table is read next and has nothing to offer for a model that was
  // not generated. The messages are shown as the reason.
  ASSERT_TRUE(generate(text)) << out_.str();
  // Weights make the sums tell combinations apart: with 10 * i + j and j != i the terms are 12,
  // 13, 21, 23, 31 and 32, together 132. A plain count would be 6 for other sets of pairs too.
  EXPECT_EQ(model_->getElementTable()->get("s").getInt(), c.value) << out_.str();
}

// A set is written as its size times 100 plus the sum of its items.
const DependentGeneratorsDataCase DependentGeneratorsDataCases[] = {
    {"SumOverTwoGenerators", "int s = sum(i in 1..3, j in 1..i) j;", 10},
    {"EmptyInnerRanges", "int s = sum(i in 1..3, j in i+1..3) 1;", 3},
    {"ArrayOfSums", "int t[i in 1..3] = sum(j in i..3) j;\nint s = 100 * t[1] + 10 * t[2] + t[3];", 653},
    {"NestedSum", "int s = sum(i in 1..3) sum(j in 1..i) 1;", 6},
    {"SizeOfADependentRange", "int s = sum(i in 1..3) card(1..i);", 6},
    {"SizeOfADependentRangeAsASet", "int s = sum(i in 1..3) card(asSet(1..i));", 6},
    {"MembershipOfADependentRange", "int s = sum(i in 1..3) (i in 2..i+1);", 2},
    {"SetComprehensionOverTwoGenerators",
     "{int} u = {j | i in 1..3, j in i..3};\nint s = 100 * card(u) + sum(j in u) j;", 306},
    {"UnionOfDependentRanges", "{int} u = union(i in 1..3) asSet(i..i+1);\nint s = 100 * card(u) + sum(j in u) j;",
     410},
    {"IntersectionOfDependentRanges", "{int} u = inter(i in 1..3) asSet(i..3);\nint s = 100 * card(u) + sum(j in u) j;",
     103},
    {"UnionOfSingletons", "{int} u = union(i in 1..3) {i};\nint s = 100 * card(u) + sum(j in u) j;", 306},
    {"UnionOfSetsReadAtTheIndex",
     "{int} S[1..3] = [{1}, {2}, {2, 5}];\n{int} u = union(i in 1..3) S[i];\nint s = 100 * card(u) + sum(j in u) j;",
     308},
    {"UnionOverTwoGenerators", "{int} u = union(i in 1..3, j in i..3) {i * j};\nint s = 100 * card(u) + sum(j in u) j;",
     625},
    {"SetComprehensionInsideAnAggregate", "int s = sum(i in 1..3) card({j | j in 1..i});", 6},
    {"UnionOfSetComprehensions",
     "{int} u = union(i in 1..3) {i * j | j in 1..2};\nint s = 100 * card(u) + sum(j in u) j;", 516},
    {"UnionOfSetComprehensionsOverSetsReadAtTheIndex",
     "{int} S[1..3] = [{1}, {2}, {2, 5}];\n{int} u = union(i in 1..3) {j + 1 | j in S[i]};\n"
     "int s = 100 * card(u) + sum(j in u) j;",
     311},
    {"UnionOfFloatSetComprehensions",
     "{float} u = union(i in 1..2) {j / 2 | j in 1..i};\nint s = 100 * card(u) + sum(x in u : x < 1) 1;", 201},
    {"UnionOfStringSetComprehensions",
     "{string} N = {\"a\", \"b\", \"c\"};\n{string} u = union(i in 1..2) {n | n in N : ord(N, n) < i};\n"
     "int s = card(u);",
     2},
    {"UnionOfTupleSetComprehensions",
     "{P} u = union(i in 1..2) {<i, j> | j in 1..i};\n"
     "int s = 100 * card(u) + sum(t in u) (10 * t.a + t.b);",
     354},
    {"TupleSetComprehension", "{P} v = {t | t in T : t.a == 2};\nint s = 100 * card(v) + sum(t in v) (10 * t.a + t.b);",
     243},
    {"TupleSetComprehensionFilteredByAnOuterIndex",
     "{P} v = {t | i in 1..2, t in T : t.a == i};\nint s = 100 * card(v) + sum(t in v) (10 * t.a + t.b);", 354},
    {"UnionOfTupleSetsFilteredByTheIndex",
     "{P} v = union(i in 2..3) {t | t in T : t.a == i && t.b == i};\n"
     "int s = 100 * card(v) + sum(t in v) (10 * t.a + t.b);",
     255},
    {"SizesOfTupleSetsFilteredByTheIndex", "int s = sum(i in 1..3) card({t | t in T : t.a == i});", 6},
    // Values read at every combination, weighted by the combination: one left over from the
    // combination before changes the sum.
    {"DataReadAtBothIndexes",
     "int c[1..2][1..3] = [[1, 2, 3], [4, 5, 6]];\nint s = sum(i in 1..2, j in 1..3) c[i][j] * (10 * i + j);", 406},
    {"FilterReadingTheOuterIndex", "int s = sum(i in 1..3, j in 1..3 : j != i) (10 * i + j);", 132},
    {"DataReadInTheFilterAndTheBody",
     "int c[1..5] = [3, 1, 4, 1, 5];\nint s = sum(j in 1..5 : c[j] > 2) (10 * c[j] + j);", 129},
    {"FilterReadingDataAtTheOuterIndex",
     "int c[1..3] = [2, 3, 1];\nint s = sum(i in 1..3, j in 1..3 : j <= c[i]) (10 * i + j);", 120},
    {"SetReadAtTheOuterIndexWithDataAtBoth",
     "{int} S[1..3] = [{1}, {1, 3}, {2}];\nint c[1..3][1..3] = [[1, 2, 3], [4, 5, 6], [7, 8, 9]];\n"
     "int s = sum(i in 1..3, j in S[i]) c[i][j] * (10 * i + j);",
     489},
    {"DataOverADependentRange",
     "int c[1..3][1..3] = [[1, 2, 3], [4, 5, 6], [7, 8, 9]];\nint s = sum(i in 1..3, j in i..3) c[i][j] * (10 * i + "
     "j);",
     619},
    {"ThreeLevelsWithoutFilters", "int s = sum(i in 1..2, j in 1..2, k in 1..2) (100 * i + 10 * j + k);", 1332},
    {"RangeNarrowedByFilters", "int s = sum(i in 1..10 : i >= 5 && i != 7) i;", 38},
    {"OneValueAndNoValueRanges", "int s = sum(i in 4..4) i + sum(i in 3..2) 100;", 4},
    {"EmptySetsInsideAndOutside",
     "{int} E = {};\n{P} U = {};\nint s = sum(i in 1..3, j in E) 1 + sum(t in U, i in 1..3) 10 + sum(j in E) 100 + 7;",
     7},
    {"FloatSetAfterARange", "{float} F = {0.5, 1.5, 2.5};\nint s = sum(i in 1..2, x in F) (x > i);", 3},
    {"StringSetBeforeARange",
     "{string} N = {\"a\", \"b\", \"c\"};\nint s = sum(n in N, i in 1..2) (10 * ord(N, n) + i);", 69},
    {"TupleSetBeforeARange", "int s = sum(t in T, k in 1..2) (10 * t.a + t.b) * k;", 450},
    // The combinations in order: the positions of 11 and 22 in the set built over them.
    {"CombinationsInTheSetsOrder",
     "{int} S = {3, 1, 2};\n{int} u = {10 * i + j | i in S, j in 1..2};\n"
     "int s = 1000 * ord(u, 11) + ord(u, 22);",
     2005},
    {"CombinationsInTheSortedSetsOrder",
     "sorted {int} S = {3, 1, 2};\n{int} u = {10 * i + j | i in S, j in 1..2};\n"
     "int s = 1000 * ord(u, 11) + ord(u, 22);",
     3},
};

// The prefix "Forms" is used for the model cases as well; the suite name that follows it keeps the
// two groups apart.
INSTANTIATE_TEST_SUITE_P(Forms, DependentGeneratorDataTest, ::testing::ValuesIn(DependentGeneratorsDataCases),
                         [](const ::testing::TestParamInfo<DependentGeneratorsDataCase>& info) {
                           return info.param.name;
                         });

}  // namespace

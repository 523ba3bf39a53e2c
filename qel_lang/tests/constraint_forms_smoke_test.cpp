// Constraint forms of typical small models on the LP/MIP solver object: filters of an inner
// generator that read data at its index (one- and two-dimensional arrays), in foralls, sums and
// data; sums, minima and maxima over generators whose terms are absolute values or piecewise
// functions of each combination.
#include <gtest/gtest.h>

#include <string>

#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

using ConstraintFormsTest = SmallModelTest;

class InnerFilterModelTest : public ConstraintFormsTest, public ::testing::WithParamInterface<ThreeVariableCase> {};

TEST_P(InnerFilterModelTest, KeepsOnlyTheCombinationsTheFilterAccepts) {
  const ThreeVariableCase& c = GetParam();
  ASSERT_TRUE(generate(threeVariableModel(c.declarations, c.constraints))) << out_.str();
  EXPECT_EQ(sorvo_.getImpl()->getNrows(), c.rows);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-6);
  expectPrintedModelReaches(c.objective);
}

constexpr const char* Marks = "int b[1..3] = [1, 5, 1];";
constexpr const char* Diagonal = "int d[1..3][1..3] = [[1, 5, 5], [5, 1, 5], [5, 5, 1]];";
constexpr const char* FloatDiagonal = "float f[1..3][1..3] = [[1.5, 5, 5], [5, 1.5, 5], [5, 5, 1.5]];";

const ThreeVariableCase InnerFilterCases[] = {
    {"ArrayAtTheInnerIndex", Marks, "forall(i in 1..2, j in 1..3 : b[j] <= 2) z[j] <= i;", 4, 12},
    {"ArrayAtTheOuterIndex", Marks, "forall(i in 1..3, j in 1..2 : b[i] <= 2) z[i] <= j;", 4, 12},
    {"TwoDimensionalArrayAtBothIndexes", Diagonal, "forall(i in 1..3, j in 1..3 : d[i][j] <= 2) z[j] <= i;", 3, 6},
    {"TwoDimensionalArrayWithTheIndexesSwapped", Diagonal, "forall(i in 1..3, j in 1..3 : d[j][i] == 1) z[i] <= j;", 3,
     6},
    {"NestedForalls", FloatDiagonal, "forall(i in 1..3) forall(j in 1..3 : f[i][j] < 2) z[j] <= i + 1;", 3, 9},
    {"LabelledForall", Diagonal, "forall(i in 1..3, j in 1..3 : i != j && d[i][j] > 2) ct: z[j] <= 4;", 6, 12},
    {"FilteredTermsOfOneSum", Diagonal, "sum(i in 1..3, j in 1..3 : d[i][j] >= 2) z[j] <= 8;", 1, 4},
    {"ThreeGenerators", Diagonal, "forall(i in 1..3, j in 1..3, k in 1..2 : d[j][i] <= 2) z[j] <= i + k;", 6, 9},
};

INSTANTIATE_TEST_SUITE_P(Forms, InnerFilterModelTest, ::testing::ValuesIn(InnerFilterCases),
                         [](const ::testing::TestParamInfo<ThreeVariableCase>& info) { return info.param.name; });

// The same filters over data: the value of the integer "s".
struct DataCase {
  const char* name;
  const char* declarations;
  KivInt value;
};

class InnerFilterDataTest : public ConstraintFormsTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(InnerFilterDataTest, ComputesTheValue) {
  const DataCase& c = GetParam();
  const std::string text =
      std::string(Marks) + "\n" + Diagonal + "\n" + c.declarations + "\ndvar float+ x in 0..1;\nmaximize x;\n";
  ASSERT_TRUE(generate(text)) << out_.str();
  EXPECT_EQ(model_->getElementTable()->get("s").getInt(), c.value) << out_.str();
}

const DataCase InnerFilterDataCases[] = {
    {"CountAtTheInnerIndex", "int s = sum(i in 1..2, j in 1..3 : b[j] <= 2) 1;", 4},
    {"CountAtTheInnerIndexOfANestedSum", "int s = sum(i in 1..2) sum(j in 1..3 : b[j] >= 2) 1;", 2},
    {"SumAtBothIndexes", "int s = sum(i in 1..3, j in 1..3 : d[i][j] <= 2) (10 * i + j);", 66},
    {"FilterMixingTheIndexes", "int s = sum(i in 1..3, j in 1..3 : d[i][j] + i <= 3) 1;", 2},
    {"SetOfPairs", "int s = card({<i, j> | i in 1..3, j in 1..3 : d[i][j] == 5});", 6},
};

INSTANTIATE_TEST_SUITE_P(Forms, InnerFilterDataTest, ::testing::ValuesIn(InnerFilterDataCases),
                         [](const ::testing::TestParamInfo<DataCase>& info) { return info.param.name; });

// Whole models and their optima: terms that make columns of their own (absolute values, piecewise
// functions) at each combination of a sum or an extremum over generators.
struct OptimumCase {
  const char* name;
  const char* declarations;
  const char* model;
  KivNum objective;
};

class FunctionTermsTest : public ConstraintFormsTest, public ::testing::WithParamInterface<OptimumCase> {};

TEST_P(FunctionTermsTest, SolvesToTheOptimum) {
  const OptimumCase& c = GetParam();
  ASSERT_TRUE(generate(std::string(c.declarations) + c.model)) << out_.str();
  ASSERT_TRUE(sorvo_.solve()) << out_.str();
  EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-6);
  expectPrintedModelReaches(c.objective);
}

// z[1] + z[2] == 5 with targets 2 and 7 (|z1 - 2| + |z2 - 7| is 4 all along 0 <= z1 <= 2).
constexpr const char* Targets = "float t[1..2] = [2, 7];\ndvar float z[1..2] in 0..10;\n";

const OptimumCase FunctionTermsCases[] = {
    {"SumOfAbsoluteDeviations", Targets,
     "minimize sum(i in 1..2) abs(z[i] - t[i]);\nsubject to { z[1] + z[2] == 5; }\n", 4},
    {"SumOfAbsoluteValues", "dvar float z[1..2] in -10..10;\n",
     "minimize sum(i in 1..2) abs(z[i]);\nsubject to { z[1] + z[2] == 5; z[1] >= 1; }\n", 5},
    {"SumOfAbsoluteValuesInAConstraint", "dvar float z[1..2] in -10..10;\n",
     "maximize z[1] + z[2];\nsubject to { sum(i in 1..2) abs(z[i] - i) <= 3; }\n", 6},
    {"SumOfPiecewiseTerms", Targets,
     "maximize sum(i in 1..2) piecewise{1 -> 3; -1}(0, 0) (z[i] - t[i] + 3);\n"
     "subject to { z[1] + z[2] <= 8; }\n",
     5},
    {"MaximumOfAbsoluteDeviations", "float t[1..3] = [2, 7, 4];\ndvar float z[1..3] in 0..10;\n",
     "dexpr float dev[i in 1..3] = abs(z[i] - t[i]);\nminimize max(i in 1..3) dev[i];\n"
     "subject to { sum(i in 1..3) z[i] == 10; }\n",
     1},
    // 2 |z1 - 2| + |z2 - 7|: the term that does not read the index counts once per combination.
    {"TermIndependentOfTheSum", Targets,
     "minimize sum(i in 1..2) abs(z[1] - t[1]) + abs(z[2] - t[2]);\nsubject to { z[1] + z[2] == 5; }\n", 4},
};

INSTANTIATE_TEST_SUITE_P(Forms, FunctionTermsTest, ::testing::ValuesIn(FunctionTermsCases),
                         [](const ::testing::TestParamInfo<OptimumCase>& info) { return info.param.name; });

}  // namespace

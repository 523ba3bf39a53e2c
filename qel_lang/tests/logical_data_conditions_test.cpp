// Logical constraints (=>, ||, &&, !) one of whose sides is a condition on data only, generated on the
// LP/MIP solver object: the condition is known for each instance, so each instance is the other side
// alone or nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kivqel/model.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

using LogicalDataConditionsTest = SmallModelTest;

using ModelCase = ThreeVariableCase;

class LogicalDataConditionModelTest : public LogicalDataConditionsTest,
                                      public ::testing::WithParamInterface<ModelCase> {};

TEST_P(LogicalDataConditionModelTest, GeneratesAndSolves) {
  const ModelCase& c = GetParam();
  ASSERT_TRUE(generate(threeVariableModel(c.declarations, c.constraints))) << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(sorvo_.getImpl()->getNrows(), c.rows);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-6);
}

const ModelCase ModelCases[] = {
    // The references: the condition as an if statement and as a filter.
    {"IfStatement", "", "forall(i in 1..3) if (i >= 2) { z[i] <= 2; }", 2, 14},
    {"Filter", "", "forall(i in 1..3 : i >= 2) z[i] <= 2;", 2, 14},
    {"ImplicationFromTheIndex", "", "forall(i in 1..3) (i >= 2) => z[i] <= 2;", 2, 14},
    {"ImplicationFromDataReadAtTheIndex", "int m[1..3] = [0, 1, 1];", "forall(i in 1..3) (m[i] == 1) => z[i] <= 2;", 2,
     14},
    {"LabelledImplication", "", "forall(i in 1..3) ct: (i >= 2) => z[i] <= 2;", 2, 14},
    {"ImplicationOfAConjunction", "", "forall(i in 1..3) (i >= 2) => (z[i] <= 2 && z[1] <= 4);", 4, 8},
    {"ImplicationWithAConsequenceOnData", "", "forall(i in 1..3) z[i] <= 2 => (i >= 1);", 0, 30},
    {"ImplicationFromData", "int k = 2;", "(k >= 2) => z[1] <= 2;", 1, 22},
    {"ImplicationFromFalseData", "int k = 1;", "(k >= 2) => z[1] <= 2;", 1, 30},
    {"NegatedDataOrConstraint", "int k = 2;", "!(k >= 2) || z[1] <= 2;", 1, 22},
    {"NegatedConditionOrConstraint", "", "forall(i in 1..3) !(i >= 2) || z[i] <= 2;", 2, 14},
    {"ConstraintOrCondition", "", "forall(i in 1..3) z[i] <= 2 || (i <= 1);", 2, 14},
    {"ConditionOrConstraintOrCondition", "", "forall(i in 1..3) (i == 1) || z[i] <= 2 || (i == 3);", 1, 22},
    {"ConditionAndConstraint", "", "forall(i in 1..3) (i >= 1) && z[i] <= 2;", 6, 6},
    {"ImplicationBetweenData", "", "forall(i in 1..3) (i >= 2) => (i >= 1);", 2, 30},
};

INSTANTIATE_TEST_SUITE_P(Forms, LogicalDataConditionModelTest, ::testing::ValuesIn(ModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// Conditions on data that are false where nothing else can hold: the model is generated and has
// no solution.
struct FalseCase {
  const char* name;
  const char* constraints;
};

class LogicalDataConditionFalseTest : public LogicalDataConditionsTest,
                                      public ::testing::WithParamInterface<FalseCase> {};

TEST_P(LogicalDataConditionFalseTest, GeneratesAnInfeasibleModel) {
  ASSERT_TRUE(generate(threeVariableModel("", GetParam().constraints))) << out_.str();
  EXPECT_FALSE(sorvo_.solve());
}

const FalseCase FalseCases[] = {
    {"ConditionAndConstraint", "forall(i in 1..3) (i >= 2) && z[i] <= 2;"},
    {"DisjunctionOfFalseData", "forall(i in 1..3) (i == 5) || (i == 6);"},
    {"ImplicationBetweenData", "forall(i in 1..3) (i >= 2) => (i <= 1);"},
    {"NegatedData", "forall(i in 1..3) !(i >= 2);"},
};

INSTANTIATE_TEST_SUITE_P(Forms, LogicalDataConditionFalseTest, ::testing::ValuesIn(FalseCases),
                         [](const ::testing::TestParamInfo<FalseCase>& info) { return info.param.name; });

// Instances left with a logical constraint over decision variables are refused, as before.
class LogicalDecisionConditionTest : public LogicalDataConditionsTest,
                                     public ::testing::WithParamInterface<const char*> {};

TEST_P(LogicalDecisionConditionTest, IsRefused) {
  EXPECT_FALSE(generate(threeVariableModel("", GetParam())));
  EXPECT_NE(out_.str().find("cannot extract"), std::string::npos) << out_.str();
}

INSTANTIATE_TEST_SUITE_P(Forms, LogicalDecisionConditionTest,
                         ::testing::Values("forall(i in 1..3) (z[i] >= 1) => z[i] <= 2;",
                                           "forall(i in 1..3) z[i] <= 2 => (i >= 2);",
                                           "forall(i in 1..3) (i == 5) || z[i] <= 2 || z[i] >= 3;",
                                           "forall(i in 1..3) (i >= 2) => (z[i] <= 2 || z[1] <= 1);"));

// Outside a forall an implication over decision variables is still generated (as an indicator).
TEST_F(LogicalDataConditionsTest, ImplicationOverDecisionVariablesOutsideAForall) {
  ASSERT_TRUE(generate(threeVariableModel("", "(z[1] >= 1) => z[2] <= 2;"))) << out_.str();
  EXPECT_TRUE(sorvo_.solve());
}

}  // namespace

// Logical constraints (=>, ||, &&, !) one of whose sides is a condition on data only, generated on the
// LP/MIP solver object: the condition is known for each instance, so each instance is the other side
// alone or nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/forall.h"
#include "kiv/model.h"
#include "kivqel/model.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

using LogicalDataConditionsTest = SmallModelTest;

using ModelCase = ThreeVariableCase;

class LogicalDataConditionModelTest : public LogicalDataConditionsTest,
                                      public ::testing::WithParamInterface<ModelCase> {};

TEST_P(LogicalDataConditionModelTest, GeneratesAndSolves) { expectRowsAndOptimum(GetParam()); }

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

// Instances left with a logical constraint over decision variables are generated as such a
// constraint is outside a forall (indicator rows and 0-1 columns of their own at each instance).
// The model: open[i] costs 4 and z[i] in 0..10 adds to the objective.
std::string openingModel(const char* constraints) {
  return std::string(
             "dvar boolean open[1..3];\ndvar float+ z[1..3] in 0..10;\n"
             "maximize sum(i in 1..3) z[i] - sum(i in 1..3) 4 * open[i];\nsubject to {\n") +
         constraints + "\n}\n";
}

struct DecisionCase {
  const char* name;
  std::string model;
  KivNum objective;
};

class LogicalDecisionConditionTest : public LogicalDataConditionsTest,
                                     public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(LogicalDecisionConditionTest, GeneratesAndSolves) {
  const DecisionCase& c = GetParam();
  ASSERT_TRUE(generate(c.model)) << out_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-4);
}

const DecisionCase DecisionCases[] = {
    {"ImplicationBetweenDecisions", openingModel("forall(i in 1..3) (open[i] == 0) => (z[i] == 0);"), 18},
    {"FilteredImplication", openingModel("forall(i in 1..3 : i >= 2) (open[i] == 0) => (z[i] == 0);"), 22},
    {"LabelledImplication", openingModel("forall(i in 1..3) ct: (open[i] == 0) => (z[i] == 0);"), 18},
    {"ImplicationInAConjunction", openingModel("forall(i in 1..3) ((open[i] == 0) => (z[i] == 0)) && z[i] <= 8;"), 12},
    {"DisjunctionOfDecisions", openingModel("forall(i in 1..3) open[i] == 1 || z[i] <= 2;"), 18},
    {"FilteredDisjunction", openingModel("forall(i in 1..3 : i <= 2) open[i] == 1 || z[i] <= 2;"), 22},
    {"NegatedDecision", openingModel("forall(i in 1..3) !(open[i] == 0);"), 18},
    {"FilteredNegation", openingModel("forall(i in 1..3 : i != 2) !(open[i] == 0);"), 22},
    {"LabelledNegation", openingModel("forall(i in 1..3) never: !(open[i] == 1);"), 30},
    {"ImplicationBetweenSums", openingModel("forall(i in 1..3) (open[i] == 0) => (sum(j in 1..i) z[j] <= 12);"), 22},
    // A condition over continuous variables binds as the same implications written one by one do.
    {"DecisionImplication", threeVariableModel("", "forall(i in 1..3) (z[i] >= 1) => z[i] <= 2;"), 30},
    {"DecisionImplicationsOneByOne",
     threeVariableModel("", "(z[1] >= 1) => z[1] <= 2; (z[2] >= 1) => z[2] <= 2; (z[3] >= 1) => z[3] <= 2;"), 30},
    {"DisjunctionWithFalseData", threeVariableModel("", "forall(i in 1..3) (i == 5) || z[i] <= 2 || z[i] >= 3;"), 30},
    {"ImplicationOfADecisionDisjunction",
     threeVariableModel("", "forall(i in 1..3) (i >= 2) => (z[i] <= 2 || z[1] <= 1);"), 21},
};

INSTANTIATE_TEST_SUITE_P(Forms, LogicalDecisionConditionTest, ::testing::ValuesIn(DecisionCases),
                         [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// Removing the forall removes the rows, indicators and 0-1 columns its instances made, and the
// model solves as it does without it.
TEST_F(LogicalDataConditionsTest, RemovingAForallOfDecisionImplicationsRemovesWhatItMade) {
  ASSERT_TRUE(generate(openingModel("forall(i in 1..3) (open[i] == 0) => (z[i] == 0);"))) << out_.str();
  KivSorvoI* s = sorvo_.getImpl();
  EXPECT_GT(s->getNrows(), 0);
  EXPECT_GT(s->getNcols(), 6);
  KivModelI* model = model_->getGeneratedModel();
  KivExtractableI* forall = nullptr;
  for (const KivExtractableList::Node* node = model->getMembers().getFirst(); node != nullptr; node = node->next)
    if (node->member->isType(KivForAllI::GetTypeInfo())) forall = node->member;
  ASSERT_NE(forall, nullptr);
  model->remove(forall);
  EXPECT_EQ(s->getNrows(), 0);
  EXPECT_EQ(s->getNcols(), 6);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 30, 1e-6);
}

// Outside a forall an implication over decision variables is still generated (as an indicator).
TEST_F(LogicalDataConditionsTest, ImplicationOverDecisionVariablesOutsideAForall) {
  ASSERT_TRUE(generate(threeVariableModel("", "(z[1] >= 1) => z[2] <= 2;"))) << out_.str();
  EXPECT_TRUE(sorvo_.solve());
}

}  // namespace

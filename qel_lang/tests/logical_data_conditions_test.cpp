// Logical constraints (=>, ||, &&, !, !=) generated on the LP/MIP solver object: one of whose sides is
// a condition on data only (known for each instance, so each instance is the other side alone or
// nothing), and over decision variables only.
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

const ModelCase LogicalDataConditionsModelCases[] = {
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

INSTANTIATE_TEST_SUITE_P(Forms, LogicalDataConditionModelTest, ::testing::ValuesIn(LogicalDataConditionsModelCases),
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
    // A condition over continuous variables binds as the same implications written one by one do:
    // z[i] < 1 or z[i] <= 2, so each z[i] is at most 2.
    {"DecisionImplication", threeVariableModel("", "forall(i in 1..3) (z[i] >= 1) => z[i] <= 2;"), 6},
    {"DecisionImplicationsOneByOne",
     threeVariableModel("", "(z[1] >= 1) => z[1] <= 2; (z[2] >= 1) => z[2] <= 2; (z[3] >= 1) => z[3] <= 2;"), 6},
    {"DisjunctionWithFalseData", threeVariableModel("", "forall(i in 1..3) (i == 5) || z[i] <= 2 || z[i] >= 3;"), 30},
    {"ImplicationOfADecisionDisjunction",
     threeVariableModel("", "forall(i in 1..3) (i >= 2) => (z[i] <= 2 || z[1] <= 1);"), 21},
};

INSTANTIATE_TEST_SUITE_P(Forms, LogicalDecisionConditionTest, ::testing::ValuesIn(DecisionCases),
                         [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// Constraints over decision variables used as 0-1 values bind both ways, so negations, disequalities,
// implications and objective terms bind where it matters. Over integer expressions the failure of a
// comparison is strict by 1 (by the coefficients' gcd); over continuous ones by the feasibility
// tolerance (1e-6), so that their optima lie within 1e-6 of the supremum. Each optimum was confirmed
// with glpsol on the hand-written MIP quoted with the case (0-1 variables b standing for the truth
// values, with big-M rows from the variables' bounds).
#define INTS "dvar int x in 0..5; dvar int y in 0..5;\n"
#define FLOATS "dvar float z in 0..10; dvar float w in 0..10;\n"

const DecisionCase BothWayCases[] = {
    // min x: x >= 3, x + 3d <= 5, x + 4d >= 4 (d binary): 4.
    {"Disequality", INTS "minimize x; subject to { x >= 3; x != 3; }", 4},
    // The same between two variables: x - y != 0 with y = 3.
    {"DisequalityOfVariables", INTS "minimize x; subject to { x >= 3; y == 3; x != y; }", 4},
    // max x: x <= 4: 4.
    {"NegatedComparison", INTS "maximize x; subject to { !(x >= 5); }", 4},
    // max x: 2x <= 4: 2 (the failure of 2x >= 5 is 2x <= 4, a multiple of 2).
    {"NegatedComparisonWithACoefficient", INTS "maximize x; subject to { !(2 * x >= 5); }", 2},
    // max x + y: x - 5b <= 0, x - b >= 0, y + 3b <= 5: 7.
    {"ImplicationFromAComparison", INTS "maximize x + y; subject to { (x >= 1) => y <= 2; }", 7},
    // max x + y: x <= 3, y <= 3: 6.
    {"NegatedDisjunction", INTS "maximize x + y; subject to { !(x >= 4 || y >= 4); }", 6},
    // max x + y: x + 4d <= 5, y - 4d <= 1: 6.
    {"NegatedConjunction", INTS "maximize x + y; subject to { !(x >= 2 && y >= 2); }", 6},
    // min 10b + 3c: x + y >= 4, x - 5b <= 0, y - 5c <= 0: 3.
    {"ComparisonsAsCostsInAMinimisation", INTS "minimize 10 * (x >= 1) + 3 * (y >= 1); subject to { x + y >= 4; }", 3},
    // max x - 10b: x - 3b <= 2: 2.
    {"ComparisonAsACostInAMaximisation", INTS "maximize x - 10 * (x >= 3); subject to { }", 2},
    // max 3x + z: x - 5b <= 0, x - b >= 0, z + 7.5b <= 10 (z continuous): 17.5.
    {"ImplicationFromAnIntegerToAContinuousComparison",
     INTS FLOATS "maximize 3 * x + z; subject to { (x >= 1) => z <= 2.5; }", 17.5},
    // max z + w: z - 9.000001b <= 0.999999, w + 8b <= 10: 12.
    {"ImplicationBetweenContinuousComparisons", FLOATS "maximize z + w; subject to { (z >= 1) => w <= 2; }", 12},
    // max z: z <= 4.999999: 4.999999.
    {"NegatedContinuousComparison", FLOATS "maximize z; subject to { !(z >= 5); }", 4.999999},
    // min 10b + 2w: z + w >= 3, z - 9.000001b <= 0.999999: 4.000002.
    {"ContinuousComparisonAsACost", FLOATS "minimize 10 * (z >= 1) + 2 * w; subject to { z + w >= 3; }", 4.000002},
    // The fixed-cost machine loading of the shared examples with its data written in: 230 (glpsol and cbc).
    {"FixedCostsImplicationsAndADisequality",
     "{string} M = {\"A\", \"B\", \"C\"};\n"
     "float MinLoad[M] = [40, 30, 60]; float Cost[M] = [1, 1.5, 2]; float Fixed[M] = [20, 20, 10];\n"
     "int Capacity[M] = [80, 60, 100];\n"
     "dvar int load[M] in 0..10000000; dvar int shift[M] in 0..3;\n"
     "minimize sum(m in M) (Cost[m] * load[m] + Fixed[m] * (load[m] >= 1));\n"
     "subject to {\n"
     "  sum(m in M) load[m] >= 140;\n"
     "  forall(m in M) load[m] <= Capacity[m];\n"
     "  forall(m in M) (load[m] >= 1) => (load[m] >= MinLoad[m]);\n"
     "  shift[\"A\"] != shift[\"B\"];\n"
     "  (load[\"A\"] >= 1) => (shift[\"A\"] >= 2);\n"
     "  (load[\"B\"] >= 1) => (shift[\"B\"] >= 2);\n"
     "  shift[\"A\"] + shift[\"B\"] <= 4;\n"
     "}\n",
     230},
};

#undef INTS
#undef FLOATS

INSTANTIATE_TEST_SUITE_P(BothWays, LogicalDecisionConditionTest, ::testing::ValuesIn(BothWayCases),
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

// The base model evaluator: its own evaluation of fixed variables and linear terms, its default
// answers to the queries the language runtime's evaluator answers from nodes, and the evaluator
// exceptions' texts.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/modelling.h"

namespace {

std::string evaluatorMessageOf(const KivException& e) { return e.getMessage() != nullptr ? e.getMessage() : ""; }

class ModelEvaluatorBase : public ::testing::Test {
protected:
  ~ModelEvaluatorBase() override { env.end(); }
  KivEnv env;
};

TEST_F(ModelEvaluatorBase, FloatLinearTermsOfFixedVariables) {
  KivModelEvaluatorI evaluator(env.getImpl());
  KivNumVar fixed(env, 2.5, 2.5, "fixed");
  KivNumVar open(env, 0, 1, "open");
  KivNumExprArg lin = 2.0 * fixed + 1.0;
  EXPECT_EQ(evaluator.evaluate(lin.getImpl()), 6.0);
  // A zero coefficient adds nothing, whatever its variable.
  KivNumExprArg zero = 0.0 * open + 3.0 * fixed;
  EXPECT_EQ(evaluator.evaluate(zero.getImpl()), 7.5);
  KivNumExprArg unfixed = 2.0 * open + fixed;
  try {
    evaluator.evaluate(unfixed.getImpl());
    FAIL() << "no refusal";
  } catch (const KivWrongUsage& e) {
    EXPECT_EQ(evaluatorMessageOf(e), "can not call evaluator");
  }
  try {
    evaluator.evaluate(static_cast<KivNumExprI*>(open.getImpl()));
    FAIL() << "no refusal";
  } catch (const KivWrongUsage& e) {
    EXPECT_EQ(evaluatorMessageOf(e), "can not call KivModelEvaluatorI::evaluate");
  }
  KivIntVar three(env, 3, 3, "three");
  KivIntExprArg ilin = 2 * three + KivInt(1);
  EXPECT_EQ(evaluator.evaluate(static_cast<KivNumExprI*>(ilin.getImpl())), 7.0);
}

TEST_F(ModelEvaluatorBase, DefaultAnswersOfTheNodeQueries) {
  KivModelEvaluatorI evaluator(env.getImpl());
  KivNumVar x(env, 0, 1, "x");
  KivNumExprArg lin = 2.0 * x;
  EXPECT_FALSE(evaluator.hasNongroundTerm(lin.getImpl()));
  EXPECT_TRUE(evaluator.isBound(lin.getImpl()));
  EXPECT_EQ(evaluator.hasDecisionVar(lin.getImpl()), lin.getImpl()->hasDecisionVar());
  EXPECT_EQ(evaluator.getTupleValue(lin.getImpl()), nullptr);
  EXPECT_EQ(evaluator.getValueObject(lin.getImpl()), nullptr);
  evaluator.installExtractors();
  try {
    evaluator.evaluateAsNumExpr(lin.getImpl());
    FAIL() << "no refusal";
  } catch (const KivWrongUsage& e) {
    EXPECT_EQ(evaluatorMessageOf(e), "can not call evaluator");
  }
  // Values: a fixed variable answers its bound, an open one is unbound; there is no objective.
  KivNumVar fixed(env, 1.5, 1.5, "fixed");
  EXPECT_EQ(evaluator.getValue(static_cast<KivNumVarI*>(fixed.getImpl())), 1.5);
  struct Refusal {
    const char* text;
    std::function<void()> call;
  };
  const Refusal refusals[] = {
      {"Unbound variable", [&] { evaluator.getValue(static_cast<KivNumVarI*>(x.getImpl())); }},
      {"can not call evaluator", [&] { evaluator.getObjValue(); }},
      {"can not call evaluator", [&] { evaluator.getValue(static_cast<KivObjectiveI*>(nullptr)); }},
  };
  for (const Refusal& refusal : refusals) {
    try {
      refusal.call();
      ADD_FAILURE() << "no refusal: " << refusal.text;
    } catch (const KivWrongUsage& e) {
      EXPECT_EQ(evaluatorMessageOf(e), refusal.text);
    }
  }
}

TEST_F(ModelEvaluatorBase, EvaluatorExceptionTexts) {
  KivNumVar a(env, 0, 1, "a");
  KivNumVar b(env, 0, 1, "b");
  KivAdvModelEvaluator::ElementNumIndex index(a.getImpl(), b.getImpl());
  EXPECT_EQ(evaluatorMessageOf(index), "Indexing an array with a non integer expression");
  std::ostringstream printed;
  index.print(printed);
  std::ostringstream expected;
  expected << "\n";
  a.getImpl()->display(expected);
  expected << ": indexing expression ";
  b.getImpl()->display(expected);
  expected << " is not integer";
  EXPECT_EQ(printed.str(), expected.str());
}

}  // namespace

#include <gtest/gtest.h>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

class ConstraintTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

TEST_F(ConstraintTest, ConstantConstraints) {
  RecordingAlgorithm alg(env.getImpl());
  KivConstraint t = KivTrueConstraint(env);
  KivConstraint f = KivFalseConstraint(env);
  EXPECT_EQ(Show(t), "TrueConstraint ");
  EXPECT_EQ(Show(f), "FalseConstraint ");
  EXPECT_EQ(t.getImpl()->eval(&alg), 1.0);
  EXPECT_EQ(f.getImpl()->eval(&alg), 0.0);
  auto* five = new (env.getImpl()) KivConstConstraintI(env.getImpl(), 5);
  EXPECT_EQ(five->eval(&alg), 1.0);
  EXPECT_EQ(five->getTruthValue(), 1);
  EXPECT_TRUE(t.getImpl()->isConstraint());
  EXPECT_TRUE(t.getImpl()->isIntegerValued());
}

TEST_F(ConstraintTest, ConstraintEvaluationWithoutAnEvaluatorUsesTheAlgorithm) {
  RecordingAlgorithm alg(env.getImpl());
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  // The base algorithm cannot give a constraint's value and there is no evaluator.
  try {
    c.getImpl()->KivConstraintI::eval(&alg);
    FAIL() << "expected KivNotImplemented";
  } catch (const KivNotImplemented& e) {
    EXPECT_STREQ(e.getMessage(), "KivAlgorithm::getValue(KivConstraint) is not implemented");
  }
}

TEST_F(ConstraintTest, IndicatorVariableIsBooleanAndClonesItsConstraint) {
  KivEnv other;
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  KivIntVar ind = KivConstraintIndVar(c);
  EXPECT_EQ(ind.getType(), 3);
  EXPECT_EQ(Show(ind), Show(c));
  auto* clone = static_cast<KivConstraintIndVarI*>(other.getImpl()->getCopy(ind.getImpl()));
  ASSERT_NE(clone->getConstraint(), nullptr);
  EXPECT_EQ(clone->getConstraint()->getEnv(), other.getImpl());
  EXPECT_NE(clone->getConstraint(), c.getImpl());
  other.end();
}

TEST_F(ConstraintTest, ConstraintPlusVariableIsAnIntegerLinearExpression) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  KivIntExprArg e = x + c;
  ASSERT_EQ(e.getImpl()->getTypeInfo(), KivIntLinTermI::GetTypeInfo());
  auto* lin = ImplAs<KivIntLinTermI>(e);
  EXPECT_EQ(lin->getFirstTerm()->variable, x.getImpl());
  ASSERT_NE(lin->getFirstPart(), nullptr);
  EXPECT_EQ(lin->getFirstPart()->expr, c.getImpl());
}

TEST_F(ConstraintTest, EndIgnoresTheReferenceCount) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  KivInt highWater = env.getImpl()->getIdTable()->getHighWater();
  c.getImpl()->incrementReferenceCount();
  c.getImpl()->incrementReferenceCount();
  c.getImpl()->incrementReferenceCount();
  c.getImpl()->end();
  // The constraint (and its expression) are gone: their identities are handed out again.
  KivConstraint d = KivTrueConstraint(env);
  EXPECT_LT(d.getId(), highWater);
  EXPECT_EQ(env.getImpl()->getIdTable()->getHighWater(), highWater);
}

TEST_F(ConstraintTest, ConstraintArrayOfOne) {
  KivConstraint t = KivTrueConstraint(env);
  KivConstraintArray one(env, 1, t);
  EXPECT_EQ(one.getSize(), 1);
  EXPECT_EQ(one[0].getImpl(), t.getImpl());
  try {
    KivConstraintArray two(env, 2, t);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivConstraintArray::KivConstraintArray: n !=1");
  }
}

TEST_F(ConstraintTest, ProductOfConstraintAndTermMakesAnIndicatorCell) {
  KivIntVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivConstraint c = x <= 3.0;
  KivNumQuadExprTerm q = c * KivNumLinExprTerm(y, 2.0);
  ASSERT_NE(q.getCell(), nullptr);
  KivQuadTermCell* cell = q.getCell();
  KivNumVarI* ind = cell->first == y.getImpl() ? cell->second : cell->first;
  EXPECT_EQ(ind->getTypeInfo(), KivConstraintIndVarI::GetTypeInfo());
  EXPECT_EQ(static_cast<KivConstraintIndVarI*>(ind)->getConstraint(), c.getImpl());
  EXPECT_EQ(cell->coefficient, 2.0);
  env.getImpl()->freeQuadTermCell(cell);
}

}  // namespace

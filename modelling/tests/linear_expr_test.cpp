#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

class LinearExprTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

KivNumLinTermI* Lin(const KivExtractable& e) { return ImplAs<KivNumLinTermI>(e); }

std::vector<std::pair<KivNumVarI*, KivNum>> Terms(KivTermCell* c) {
  std::vector<std::pair<KivNumVarI*, KivNum>> out;
  for (; c; c = c->next) out.emplace_back(c->variable, c->coefficient);
  return out;
}

TEST_F(LinearExprTest, RepeatedVariableMergesAtItsLastOccurrence) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg sum = x + y + 2.0 * x;
  EXPECT_EQ(Show(sum), "y  + 3 * x ");
  auto terms = Terms(Lin(sum)->getFirstTerm());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0], std::make_pair(y.getImpl(), 1.0));
  EXPECT_EQ(terms[1], std::make_pair(x.getImpl(), 3.0));
  EXPECT_EQ(Lin(sum)->getLastTerm()->variable, x.getImpl());
}

TEST_F(LinearExprTest, ZeroSumDisappearsAndEmptyExpressionShowsZero) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExprArg e = x + (-1.0) * x;
  // x + (-x): a fresh linear expression for -x absorbs nothing; merge happens at normalisation.
  EXPECT_EQ(Show(e), "0 ");
  EXPECT_EQ(Lin(e)->getFirstTerm(), nullptr);
  EXPECT_EQ(Lin(e)->getLastTerm(), nullptr);
}

TEST_F(LinearExprTest, ConstantAndCoefficientDisplay) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  EXPECT_EQ(Show(x + 2.5 * y + 4.0), "x  + 2.5 * y  + 4 ");
  EXPECT_EQ(Show(KivNumExpr(env, 0.0)), "0 ");
  EXPECT_EQ(Show(KivNumExpr(env, -3.0)), "-3 ");
}

TEST_F(LinearExprTest, IntegerExpressionKeepsRepeatedVariables) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntExprArg e = (x + y) + x;
  ASSERT_EQ(e.getImpl()->getTypeInfo(), KivIntLinTermI::GetTypeInfo());
  EXPECT_EQ(Show(e), "x  + y  + x ");
}

TEST_F(LinearExprTest, TermsAddedAfterNormalisationStaySeparate) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg e = x + y;
  Show(e);  // normalises
  ASSERT_TRUE(Lin(e)->isNormalized());
  KivNumExprArg again = e + x;
  EXPECT_EQ(again.getImpl(), e.getImpl());
  EXPECT_EQ(Show(again), "x  + y  + x ");
}

TEST_F(LinearExprTest, SetLinearCoefRefusesNonLinearParts) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivExpr withQuotient(x + x / y);
  try {
    withQuotient.getLinTerm()->setLinearCoef(x.getImpl(), 4.0);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "You can not change the coefficient of a nonlinear expression");
  }
  KivExpr withQuad(x + x * y);
  EXPECT_EQ(withQuad.getLinTerm()->setLinearCoef(x.getImpl(), 4.0), 1.0);
  EXPECT_EQ(withQuad.getLinTerm()->getFirstTerm()->coefficient, 4.0);
}

TEST_F(LinearExprTest, SetLinearCoefOfAbsentVariable) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivExpr e(2.0 * x);
  KivNumLinTermI* lin = e.getLinTerm();
  EXPECT_EQ(lin->setLinearCoef(y.getImpl(), 0.0), 0.0);
  EXPECT_EQ(Terms(lin->getFirstTerm()).size(), 1u);
  EXPECT_EQ(lin->setLinearCoef(y.getImpl(), 5.0), 0.0);
  EXPECT_EQ(Terms(lin->getFirstTerm()).back(), std::make_pair(y.getImpl(), 5.0));
  EXPECT_EQ(lin->setLinearCoef(x.getImpl(), 0.0), 2.0);
  EXPECT_EQ(Terms(lin->getFirstTerm()).size(), 1u);
}

TEST_F(LinearExprTest, IntegerAbsorbOverflowsInAddition) {
  KivIntVar x(env, 0, 10, "x");
  KivIntExprArg a = x + KivInt(KivIntMax);
  KivIntExprArg b = x + KivInt(1);
  try {
    a + b;
    FAIL() << "expected overflow";
  } catch (const KivIntExpr::KivOverflowOccurred& e) {
    EXPECT_STREQ(e.getMessage(), "overflow occurred in addition");
  }
  // Through the sum with an integer constant there is no test.
  KivIntExprArg c = (x + KivInt(KivIntMax)) + KivInt(1);
  EXPECT_EQ(ImplAs<KivIntLinTermI>(c)->getIntConstant(), KivIntMax + 1);
}

TEST_F(LinearExprTest, IntegerScaleOverflowsInMultiplication) {
  KivIntVar x(env, 0, 10, "x");
  try {
    (x + KivInt(KivIntMax / 2 + 1)) * KivInt(2);
    FAIL() << "expected overflow";
  } catch (const KivIntExpr::KivOverflowOccurred& e) {
    EXPECT_STREQ(e.getMessage(), "overflow occurred in multiplication");
  }
}

TEST_F(LinearExprTest, EvaluationAndIntegerValuedness) {
  KivIntVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  RecordingAlgorithm alg(env.getImpl());
  alg.values[x.getImpl()] = 3;
  alg.values[y.getImpl()] = 0.5;
  KivNumExprArg e = 2.0 * x + 4.0 * y + 1.0;
  EXPECT_DOUBLE_EQ(e.getImpl()->eval(&alg), 9.0);
  EXPECT_FALSE(e.getImpl()->isIntegerValued());
  KivNumExprArg f = 2.0 * x + 1.0;
  EXPECT_TRUE(f.getImpl()->isIntegerValued());
  KivNumExprArg g = 2.5 * x;
  EXPECT_FALSE(g.getImpl()->isIntegerValued());
}

TEST_F(LinearExprTest, CloneIntoAnotherEnvironmentCopiesVariablesOnce) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg e = x + 2.0 * y + x * y + 5.0;
  Show(e);
  auto* clone = static_cast<KivNumLinTermI*>(other.getImpl()->getCopy(e.getImpl()));
  EXPECT_EQ(clone->getEnv(), other.getImpl());
  EXPECT_EQ(clone->getConstant(), 5.0);
  auto terms = Terms(clone->getFirstTerm());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0].first->getEnv(), other.getImpl());
  EXPECT_STREQ(terms[0].first->getName(), "x");
  ASSERT_NE(clone->getQuadPart(), nullptr);
  KivQuadTermCell* cell = clone->getQuadPart()->getCells().getFirst();
  ASSERT_NE(cell, nullptr);
  // Within one copy operation each variable is copied once.
  EXPECT_TRUE(cell->first == terms[0].first || cell->second == terms[0].first);
  other.end();
}

TEST_F(LinearExprTest, EndedVariableLeavesTheExpression) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivExpr e(x + y + z);
  y.end();
  auto terms = Terms(e.getLinTerm()->getFirstTerm());
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[0].first, x.getImpl());
  EXPECT_EQ(terms[1].first, z.getImpl());
  EXPECT_EQ(e.getLinTerm()->getLastTerm()->variable, z.getImpl());
}

TEST_F(LinearExprTest, VisitSkipsZeroCoefficients) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntLinTermI* e = ImplAs<KivIntLinTermI>(x + y);
  e->getFirstTerm()->coefficient = 0.0;
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> seen;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
  } v;
  e->visitSubExtractables(&v);
  ASSERT_EQ(v.seen.size(), 1u);
  EXPECT_EQ(v.seen[0], y.getImpl());
}

TEST_F(LinearExprTest, CellIteratorPlainAndNormalised) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumLinTermI* e = Lin(x + y + x);
  int n = 0;
  for (KivLinearCellIterator it(e); it.ok(); it.next()) ++n;
  EXPECT_EQ(n, 3);
  n = 0;
  for (KivLinearCellIterator it = KivLinearCellIterator::normalized(e); it.ok(); it.next()) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(KivLinearCellIterator(nullptr).ok());
}

TEST_F(LinearExprTest, ExactIntegerTest) {
  EXPECT_TRUE(KivIsExactInteger(3.0));
  EXPECT_TRUE(KivIsExactInteger(-9007199254740991.0));
  EXPECT_FALSE(KivIsExactInteger(9007199254740992.0));
  EXPECT_FALSE(KivIsExactInteger(2.5));
  EXPECT_FALSE(KivIsExactInteger(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(KivIsExactInteger(std::nan("")));
}

}  // namespace

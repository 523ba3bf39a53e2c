/*
 * Checks constraints as objects in their own right: constants, evaluation, indicator variables,
 * use inside expressions, and what happens when they end. Many tests use x <= 3.0, which is a
 * range with its own evaluation, so the base evaluation is reached by a qualified call to
 * KivConstraintI::eval. That base path can consult both an algorithm and the environment's
 * evaluator, and the tests control which of the two can answer. Lifetime tests end a constraint
 * and then look at identities, indicator variables and visits to see what remains.
 */
#include <gtest/gtest.h>

#include <vector>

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
  // A constant other than 0 or 1 is reduced to a truth value: 5 evaluates to 1.0 and reports the
  // truth value 1.
  auto* five = new (env.getImpl()) KivConstConstraintI(env.getImpl(), 5);
  EXPECT_EQ(five->eval(&alg), 1.0);
  EXPECT_EQ(five->getTruthValue(), 1);
  EXPECT_TRUE(t.getImpl()->isConstraint());
  EXPECT_TRUE(t.getImpl()->isIntegerValued());
}

TEST_F(ConstraintTest, ConstraintEvaluationWithoutAnEvaluatorUsesTheAlgorithm) {
  // Removing the factory leaves the environment without a way to make an evaluator, so the failure
  // of the algorithm itself comes through.
  env.getImpl()->setEvaluatorFactory(nullptr);
  RecordingAlgorithm alg(env.getImpl());
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  // The base algorithm cannot give a constraint's value and there is no evaluator.
  try {
    // The qualified name bypasses virtual dispatch. A plain eval() would run the range's own
    // evaluation and never reach the base code under test.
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
  // The unnamed indicator variable is displayed as the constraint it stands for.
  EXPECT_EQ(Show(ind), Show(c));
  auto* clone = static_cast<KivConstraintIndVarI*>(other.getImpl()->getCopy(ind.getImpl()));
  // Copying the variable into another environment must copy its constraint along with it. A
  // pointer to the source constraint would tie the copy to the environment it came from.
  ASSERT_NE(clone->getConstraint(), nullptr);
  EXPECT_EQ(clone->getConstraint()->getEnv(), other.getImpl());
  EXPECT_NE(clone->getConstraint(), c.getImpl());
  other.end();
}

TEST_F(ConstraintTest, ConstraintPlusVariableIsAnIntegerLinearExpression) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  KivIntExprArg e = x + c;
  // The variable becomes a linear term, while the constraint, which has no coefficient form of its
  // own, is kept as a separate part of the same expression.
  ASSERT_EQ(e.getImpl()->getTypeInfo(), KivIntLinTermI::GetTypeInfo());
  auto* lin = ImplAs<KivIntLinTermI>(e);
  EXPECT_EQ(lin->getFirstTerm()->variable, x.getImpl());
  ASSERT_NE(lin->getFirstPart(), nullptr);
  EXPECT_EQ(lin->getFirstPart()->expr, c.getImpl());
}

TEST_F(ConstraintTest, EndIgnoresTheReferenceCount) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  // The high-water mark shows whether identities are reused: new objects that get freed identities
  // stay below it and leave it unchanged.
  KivInt highWater = env.getImpl()->getIdTable()->getHighWater();
  c.getImpl()->incrementReferenceCount();
  c.getImpl()->incrementReferenceCount();
  c.getImpl()->incrementReferenceCount();
  // Three extra references do not hold the constraint back, unlike expressions and comprehensions,
  // whose end() counts down.
  c.getImpl()->end();
  // The constraint (and its expression) are gone: both identities are handed out again.
  KivConstraint d = KivTrueConstraint(env);
  KivConstraint e = KivTrueConstraint(env);
  EXPECT_LT(d.getId(), highWater);
  EXPECT_LT(e.getId(), highWater);
  EXPECT_EQ(env.getImpl()->getIdTable()->getHighWater(), highWater);
}

TEST_F(ConstraintTest, ConstraintArrayOfOne) {
  KivConstraint t = KivTrueConstraint(env);
  // This constructor takes one constraint, so the size argument must be 1. Any other size, such as
  // 2 below, is refused.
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
  // The order of the two variables in the cell is not assumed: whichever is not y must be the
  // indicator made for the constraint.
  KivNumVarI* ind = cell->first == y.getImpl() ? cell->second : cell->first;
  EXPECT_EQ(ind->getTypeInfo(), KivConstraintIndVarI::GetTypeInfo());
  EXPECT_EQ(static_cast<KivConstraintIndVarI*>(ind)->getConstraint(), c.getImpl());
  EXPECT_EQ(cell->coefficient, 2.0);
  // The test took the cell out of the term, so it hands the cell back to the environment's store.
  env.getImpl()->freeQuadTermCell(cell);
}

TEST_F(ConstraintTest, EvaluationAsksAnActiveEvaluatorOrFallsBackOnIt) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  RecordingAlgorithm alg(env.getImpl());
  // With x = 5 the range x <= 3 is false, while the evaluator is scripted to say 1. The two
  // sources disagree, so the result shows which one answered.
  alg.values[x.getImpl()] = 5;
  ScriptedEvaluator* evaluator = ScriptedEvaluator::Install(env.getImpl());
  ASSERT_NE(evaluator, nullptr);
  evaluator->intValues[c.getImpl()] = 1;
  // Inactive: the algorithm is asked first; the base algorithm cannot answer for a constraint,
  // so the evaluator's answer is taken.
  EXPECT_EQ(c.getImpl()->KivConstraintI::eval(&alg), 1.0);
  // Active: the evaluator answers before the algorithm is asked.
  evaluator->setActive(true);
  evaluator->intValues[c.getImpl()] = 0;
  EXPECT_EQ(c.getImpl()->KivConstraintI::eval(&alg), 0.0);
  // An evaluator that cannot answer either raises its own failure.
  evaluator->setActive(false);
  // With no scripted value left, neither the algorithm nor the evaluator can answer.
  evaluator->intValues.clear();
  try {
    c.getImpl()->KivConstraintI::eval(&alg);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "can not call KivModelEvaluatorI::evaluate");
  }
  // The range's own evaluation does not go through the evaluator.
  EXPECT_EQ(c.getImpl()->eval(&alg), 0.0);
}

TEST_F(ConstraintTest, HooksWithoutAnInstalledFunctionRefuse) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  KivConstraint t = KivTrueConstraint(env);
  KivIntVar ind = KivConstraintIndVar(t);
  RecordingAlgorithm alg(env.getImpl());
  for (KivExtractableI* e : {static_cast<KivExtractableI*>(c.getImpl()), static_cast<KivExtractableI*>(t.getImpl()),
                             static_cast<KivExtractableI*>(ind.getImpl())}) {
    // The constraint, the constant and the indicator variable must refuse in the same way:
    // extraction with ExtractFailure, both forms of removal with RemoveFailure.
    EXPECT_THROW(e->extractHook(&alg, nullptr), KivAlgorithm::ExtractFailure) << e->getClassName();
    EXPECT_THROW(e->removeHook(&alg, nullptr), KivAlgorithm::RemoveFailure) << e->getClassName();
    EXPECT_THROW(e->removeHook2(&alg, nullptr), KivAlgorithm::RemoveFailure) << e->getClassName();
  }
  EXPECT_THROW(c.getImpl()->engineExtractHook(&alg, nullptr), KivAlgorithm::ExtractFailure);
  // The engine's removal hook refuses with ExtractFailure, unlike removeHook above.
  EXPECT_THROW(c.getImpl()->engineRemoveHook(&alg, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_TRUE(c.getImpl()->isRange());
  EXPECT_FALSE(t.getImpl()->isRange());
  EXPECT_EQ(t.getImpl()->getConstraint(), t.getImpl());
}

TEST_F(ConstraintTest, IndicatorVariableOutlivesItsConstraint) {
  KivIntVar x(env, 0, 10, "x");
  KivConstraint c = x <= 3.0;
  KivIntVar ind = KivConstraintIndVar(c);
  // Collects the children a visit reports, so the link from the variable to its constraint can be
  // seen from outside.
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> seen;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
  } visitor;
  ind.getImpl()->visitSubExtractables(&visitor);
  ASSERT_EQ(visitor.seen.size(), 1u);
  EXPECT_EQ(visitor.seen[0], c.getImpl());
  EXPECT_EQ(ind.getImpl()->getName(), nullptr);
  EXPECT_EQ(ind.getImpl()->getDomain(), env.getImpl()->getIntDomain(0, 1));
  // Kept to show that the same variable, with the same identity, is still there after its
  // constraint has ended.
  KivInt id = ind.getId();
  c.end();
  EXPECT_EQ(ind.getImpl()->getId(), id);
  EXPECT_FALSE(ind.getImpl()->isEnded());
  // The variable forgot the ended constraint: its display and visit no longer reach it.
  auto* indicator = static_cast<KivConstraintIndVarI*>(ind.getImpl());
  EXPECT_EQ(indicator->getConstraint(), nullptr);
  // The text came from the constraint and the variable has no name, so nothing is left to display.
  EXPECT_EQ(Show(ind), "");
  visitor.seen.clear();
  indicator->visitSubExtractables(&visitor);
  EXPECT_TRUE(visitor.seen.empty());
  // An indicator variable that ends first leaves nothing behind in its constraint's environment.
  KivConstraint d = x >= 1.0;
  KivIntVar first = KivConstraintIndVar(d);
  // The opposite order: the constraint must still end normally after its indicator variable has
  // gone.
  first.end();
  d.end();
}

}  // namespace

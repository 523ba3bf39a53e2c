/*
 * Tests objectives and multi-criterion expressions: how they are displayed, changed, cloned into
 * another environment, visited and released. An objective holds either one expression or its own
 * copy of a list of criteria, and the calls that assume a single expression refuse the second
 * form. Changes made to an extracted model are observed through recording algorithms, which must
 * extract the model before the change to be told of it. Reference counts read through handles show
 * who holds an expression at each step.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

class ObjectiveTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

// Keeps the coefficient changes and drops the rest. The override does not call the base version,
// so a test that needs the names of all changes uses RecordingAlgorithm itself.
class ObjRecorder : public RecordingAlgorithm {
public:
  using RecordingAlgorithm::RecordingAlgorithm;
  void recordChange(KivChange* change) override {
    if (auto* c = dynamic_cast<KivSetObjCoef*>(change)) coefs.emplace_back(c->getCoef(), c->getPreviousCoef());
  }
  // Each pair is the new coefficient followed by the previous one.
  std::vector<std::pair<KivNum, KivNum>> coefs;
};

TEST_F(ObjectiveTest, DisplayOfAnUnnamedObjective) {
  KivObjective obj(env, 0.0, KivObjective::Maximize);
  std::ostringstream expected;
  // Without a name the display falls back to "obj" and the identifier, so the expected text is
  // built from getId().
  expected << "obj" << obj.getId() << " = (0 , KivObjective, Maximize);\n";
  EXPECT_EQ(Show(obj), expected.str());
  KivNumVar x(env, 0, 10, "x");
  KivObjective named = KivMinimize(env, 2.0 * x, "cost");
  EXPECT_EQ(Show(named), "cost = (2 * x , KivObjective, Minimize);\n");
  // The sense is 1 for minimizing and -1 for maximizing.
  EXPECT_EQ(named.getSense(), 1);
}

TEST_F(ObjectiveTest, SingleExpressionCriteria) {
  KivNumVar x(env, 0, 10, "x");
  KivObjective obj = KivMinimize(env, x);
  KivObjectiveI* impl = obj.getImpl();
  EXPECT_EQ(impl->getNumberOfCriteria(), 1);
  // A single expression answers as criterion 0, so callers can loop over criteria without asking
  // which form they have.
  EXPECT_EQ(impl->getCriterion(0), impl->getExpr());
  try {
    impl->getCriterion(1);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivObjectiveI: Criterion index out of range");
  }
}

TEST_F(ObjectiveTest, MultiCriterionObjectives) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivMultiCriterionExpr lex = KivStaticLex(env, x + 0.0, y + 1.0);
  KivObjective obj = KivMaximize(env, lex);
  EXPECT_EQ(obj.getSense(), -1);
  EXPECT_EQ(obj.getImpl()->getNumberOfCriteria(), 2);
  try {
    // With several criteria there is no one expression to return or edit, so reading it, setting a
    // coefficient and replacing it all throw the same exception type.
    obj.getExpr();
    FAIL() << "expected KivNotAllowedWithMultiCriterionException";
  } catch (const KivNotAllowedWithMultiCriterionException& e) {
    EXPECT_STREQ(e.getMessage(), "KivObjective::getExpr");
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "KivObjective::getExpr - not allowed with multi-criterion models");
  }
  EXPECT_THROW(obj.setCoef(x, 2.0), KivNotAllowedWithMultiCriterionException);
  EXPECT_THROW(obj.setExpr(x), KivNotAllowedWithMultiCriterionException);
}

TEST_F(ObjectiveTest, MinimizeRefusesMissingOrEmptyCriteria) {
  // The node is constructed directly so that it has no array at all. This is a different case from
  // the array of size 0 below, and it has its own message.
  KivMultiCriterionExpr noArray(new (env.getImpl()) KivMultiCriterionExprI(env.getImpl(), nullptr, 0, nullptr));
  try {
    KivMinimize(env, noArray);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivMultiCriterionExprI: numExprArray not initialized");
  }
  KivMultiCriterionExpr empty(env, KivNumExprArray(env, 0), 0);
  try {
    KivMinimize(env, empty);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Array of criteria has size 0");
  }
  try {
    // The environment handle wraps a null pointer, and the refusal names the environment although
    // the array handle is empty too.
    KivMultiCriterionExpr bad(KivEnv(static_cast<KivEnvI*>(nullptr)), KivNumExprArray(), 0);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivEnv: using empty handle");
  }
}

TEST_F(ObjectiveTest, MultiCriterionDisplay) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArray criteria(env, 0);
  criteria.add(x + 0.0);
  criteria.add(y + 0.0);
  KivMultiCriterionExpr lex = KivDynamicLex(env, criteria, "lex");
  std::ostringstream os;
  lex.getImpl()->display(os);
  // The implementation's own display includes the bounds of the variables, and the added 0.0
  // leaves no trace in the text.
  EXPECT_EQ(os.str(), "lex, DynamicLex([x[0..10] , y[0..10] ])");
}

TEST_F(ObjectiveTest, SetCoefCopiesASharedTerm) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExpr other(x + 2.0 * y);
  KivObjective obj = KivMinimize(env, other);
  // Objective and handle share one term at this point, so changing it in place would alter other
  // as well.
  EXPECT_EQ(obj.getImpl()->getExpr(), other.getImpl());
  KivModel model(env);
  model.add(obj);
  ObjRecorder alg(env.getImpl());
  alg.extract(model.getImpl());
  // A coefficient of 0 removes y from the objective's copy, which then shows only x, while other
  // keeps 2 * y.
  obj.setCoef(y, 0.0);
  EXPECT_NE(obj.getImpl()->getExpr(), other.getImpl());
  EXPECT_EQ(Show(other), "x  + 2 * y ");
  EXPECT_EQ(Show(obj.getExpr()), "x ");
  ASSERT_EQ(alg.coefs.size(), 1u);
  EXPECT_EQ(alg.coefs[0], std::make_pair(0.0, 2.0));
}

TEST_F(ObjectiveTest, SetExprAnnouncesTheReplacement) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  // The sum is a temporary held by nothing but the objective once this statement ends, which is
  // why replacing it later destroys it.
  KivObjective obj = KivMinimize(env, x + 1.0);
  KivModel model(env);
  model.add(obj);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  obj.setExpr(y);
  // The record comes first; then the previous expression, released by the objective, is destroyed.
  ASSERT_EQ(alg.changes.size(), 3u);
  // The size check above must stop the test on failure, because index 2 is read next.
  EXPECT_EQ(alg.changes[0], "KivSetObjExpr");
  EXPECT_EQ(alg.changes[2], "KivDestroyExtractableArray");
  EXPECT_EQ(Show(obj.getExpr()), "y ");
  KivObjective empty;
  try {
    empty.getSense();
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty KivObjective handle.");
  }
}

TEST_F(ObjectiveTest, CloneIntoAnotherEnvironment) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivObjective obj = KivMaximize(env, 3.0 * x);
  auto* clone = static_cast<KivObjectiveI*>(other.getImpl()->getCopy(obj.getImpl()));
  EXPECT_EQ(clone->getSense(), -1);
  EXPECT_EQ(clone->getName(), nullptr);
  EXPECT_EQ(clone->getExpr()->getEnv(), other.getImpl());
  // The coefficient travels with the copied term, while the term itself belongs to the other
  // environment.
  EXPECT_EQ(clone->getExpr()->getFirstTerm()->coefficient, 3.0);
  KivObjective lex = KivMinimize(env, KivStaticLex(env, x + 0.0));
  auto* lexClone = static_cast<KivObjectiveI*>(other.getImpl()->getCopy(lex.getImpl()));
  EXPECT_EQ(lexClone->getNumberOfCriteria(), 1);
  EXPECT_EQ(lexClone->getCriterion(0)->getEnv(), other.getImpl());
  other.end();
}

TEST_F(ObjectiveTest, MultiCriterionCopiesClonesAndVisits) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExpr a(x + 1.0);
  KivNumExpr b(y + 2.0);
  KivMultiCriterionExpr lex = KivStaticLex(env, a, b, x);
  EXPECT_EQ(lex.getImpl()->getKind(), 0);
  EXPECT_EQ(lex.getImpl()->getSize(), 3);
  EXPECT_EQ(lex.getImpl()->getCriterion(1), b.getImpl());
  // One reference comes from the handle a, the other from the criteria array of lex.
  EXPECT_EQ(a.getImpl()->getReferenceCount(), 2);
  // The objective holds its own copy of the criteria: one more reference on each.
  KivObjective obj = KivMinimize(env, lex);
  EXPECT_EQ(a.getImpl()->getReferenceCount(), 3);
  EXPECT_NE(obj.getImpl()->getCriteria(), lex.getImpl());
  EXPECT_EQ(obj.getImpl()->getCriteria()->getName(), nullptr);
  // A variable used as a criterion is stored as it is, without a linear term around it.
  EXPECT_EQ(obj.getImpl()->getCriterion(2), x.getImpl());
  // Counts what the objective reports about its parts. Criteria arrive through visitArray as one
  // array of 3, so children stays empty, whereas a single expression is reported through
  // visitChild.
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> children;
    KivInt arrays = 0;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
    void visitArray(KivExtractableI*, const KivExtractableArray& array) override { arrays += array.getSize(); }
  } visitor;
  obj.getImpl()->visitSubExtractables(&visitor);
  EXPECT_TRUE(visitor.children.empty());
  EXPECT_EQ(visitor.arrays, 3);
  // A clone holds the copies made for the other environment, in the same order.
  auto* clone = static_cast<KivObjectiveI*>(other.getImpl()->getCopy(obj.getImpl()));
  ASSERT_EQ(clone->getNumberOfCriteria(), 3);
  EXPECT_EQ(clone->getCriterion(2)->getEnv(), other.getImpl());
  EXPECT_STREQ(clone->getCriterion(2)->getName(), "x");
  EXPECT_EQ(clone->getSense(), 1);
  // A multi-criterion expression made without an array clones to one without an array.
  KivMultiCriterionExprI bare(env.getImpl(), nullptr, 1, "bare");
  KivMultiCriterionExprI* bareClone = bare.makeClone(other.getImpl());
  EXPECT_EQ(bareClone->getCriteriaArray(), nullptr);
  EXPECT_EQ(bareClone->getKind(), 1);
  delete bareClone;
  KivMultiCriterionExpr four = KivStaticLex(env, a, b, x, y);
  EXPECT_EQ(four.getImpl()->getSize(), 4);
  other.end();
}

TEST_F(ObjectiveTest, SingleExpressionObjectiveLifecycle) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExpr held(x + 1.0);
  KivObjective obj = KivMaximize(env, held);
  // The handle and the objective hold one reference each, which shows that the expression is
  // shared and not copied.
  EXPECT_EQ(held.getImpl()->getReferenceCount(), 2);
  struct Collect : KivExtractableVisitor {
    std::vector<KivExtractableI*> children;
    void visitChild(KivExtractableI*, KivExtractableI* child) override { children.push_back(child); }
  } visitor;
  obj.getImpl()->visitSubExtractables(&visitor);
  ASSERT_EQ(visitor.children.size(), 1u);
  EXPECT_EQ(visitor.children[0], held.getImpl());
  try {
    // An empty expression is refused and the objective keeps the one it had, so held is released
    // only by the successful call below.
    obj.setExpr(KivNumExprArg());
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty KivNumExpr handle.");
  }
  // A non-linear expression is wrapped in a linear term.
  KivNumVar y(env, 1, 10, "y");
  // The lower bound of 1 on y keeps zero out of the divisor's domain. hasParts tells that the
  // quotient sits inside the linear term.
  obj.setExpr(x / y);
  EXPECT_EQ(obj.getImpl()->getExpr()->getTypeInfo(), KivNumLinTermI::GetTypeInfo());
  EXPECT_TRUE(obj.getImpl()->getExpr()->hasParts());
  EXPECT_EQ(held.getImpl()->getReferenceCount(), 1);
  // Ending the objective releases its expression.
  KivNumExpr second(x + 2.0);
  KivObjective other = KivMinimize(env, second);
  // Only the handle second is left as a holder afterwards, so its count drops from 2 to 1.
  other.end();
  EXPECT_EQ(second.getImpl()->getReferenceCount(), 1);
  // The change records name the objective; applying them without a hook is refused.
  RecordingAlgorithm alg(env.getImpl());
  // The records are built by hand as locals, so applyTo can be called on them without changing the
  // objective.
  KivSetObjCoef coef(obj.getImpl(), x.getImpl(), 1, 0);
  KivSetObjExpr expr(obj.getImpl(), held.getImpl(), second.getImpl());
  for (KivChange* change : std::vector<KivChange*>{&coef, &expr}) {
    EXPECT_EQ(change->getChangedExtractable(), obj.getImpl());
    try {
      change->applyTo(&alg, nullptr);
      // ADD_FAILURE lets the loop go on, so the second record is tried even if the first is not
      // refused.
      ADD_FAILURE() << change->getClassName();
    } catch (KivAlgorithm::CannotChangeException& e) {
      e.end();
    }
  }
  // The objective offers no default extraction or removal for an engine: both hooks answer with
  // ExtractFailure.
  EXPECT_THROW(obj.getImpl()->engineExtractHook(&alg, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(obj.getImpl()->engineRemoveHook(&alg, nullptr), KivAlgorithm::ExtractFailure);
}

}  // namespace

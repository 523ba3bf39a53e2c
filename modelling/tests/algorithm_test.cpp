#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

class AlgorithmTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

std::string StatusText(KivInt status) {
  std::ostringstream os;
  os << static_cast<KivAlgorithm::Status>(status);
  return os.str();
}

TEST_F(AlgorithmTest, SharedSubExpressionIsExtractedOnce) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExpr shared(x + y);
  KivRange r1(env, 0, shared, 5);
  KivRange r2(env, 1, shared, 6);
  KivModel model(env);
  model.add(r1);
  model.add(r2);
  auto* alg = new RecordingAlgorithm(env.getImpl());
  alg->extract(model.getImpl());
  KivNumExprI* e = shared.getImpl();
  EXPECT_EQ(alg->extractCalls[e], 1);
  EXPECT_EQ(alg->getUseCount(e), 2);
  EXPECT_EQ(alg->getUseCount(x.getImpl()), 1);
  EXPECT_TRUE(alg->isExtracted(e));
  alg->removeOne(r1.getImpl());
  EXPECT_TRUE(alg->isExtracted(e));
  EXPECT_FALSE(alg->isExtracted(r1.getImpl()));
  EXPECT_EQ(alg->removeCalls[e], 0);
  alg->removeOne(r2.getImpl());
  EXPECT_FALSE(alg->isExtracted(e));
  EXPECT_EQ(alg->removeCalls[e], 1);
  delete alg;
}

TEST_F(AlgorithmTest, RefusedExtractionIsReportedWithItsList) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivModel model(env);
  model.add(x);
  model.add(y);
  RecordingAlgorithm alg(env.getImpl());
  alg.refuse[y.getImpl()] = true;
  try {
    alg.extract(model.getImpl());
    FAIL() << "expected CannotExtractException";
  } catch (KivAlgorithm::CannotExtractException& e) {
    EXPECT_STREQ(e.getMessage(), "KivAlgorithm cannot extract extractable");
    ASSERT_EQ(e.getExtractables().getSize(), 1);
    EXPECT_EQ(e.getExtractables().getPointer(0), y.getImpl());
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "KivAlgorithm cannot extract extractable " + std::to_string(y.getId()));
    e.end();
  }
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getModel(), nullptr);
  EXPECT_EQ(alg.getCannotExtractList().getSize(), 0);
}

TEST_F(AlgorithmTest, MixedEnvironmentsAreRefusedAfterClearing) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar stranger(other, 0, 10, "z");
  KivModel good(env);
  good.add(x);
  KivModel bad(env);
  bad.add(stranger);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(good.getImpl());
  ASSERT_TRUE(alg.isExtracted(x.getImpl()));
  try {
    alg.extract(bad.getImpl());
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "mixing mismatch environments");
  }
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  // The model's list node of the stranger lives in the other environment.
  bad.remove(stranger);
  other.end();
}

TEST_F(AlgorithmTest, IntegerValuesRoundHalfAwayFromZero) {
  KivNumVar v(env, -1e9, 1e20);
  RecordingAlgorithm alg(env.getImpl());
  struct Case {
    KivNum value;
    KivInt expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4, 2}, {0.0, 0}};
  for (const Case& c : cases) {
    alg.values[v.getImpl()] = c.value;
    EXPECT_EQ(alg.getIntValue(v.getImpl()), c.expected) << c.value;
  }
  alg.values[v.getImpl()] = 9007199254740992.0;
  try {
    alg.getIntValue(v.getImpl());
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "overflow occurred during the computation of the variable value");
  }
}

TEST_F(AlgorithmTest, StatusTexts) {
  EXPECT_EQ(StatusText(0), "Unknown");
  EXPECT_EQ(StatusText(1), "Feasible");
  EXPECT_EQ(StatusText(2), "Optimal");
  EXPECT_EQ(StatusText(3), "Infeasible");
  EXPECT_EQ(StatusText(4), "Unbounded");
  EXPECT_EQ(StatusText(5), "Infeasible or Unbounded");
  EXPECT_EQ(StatusText(6), "Error");
  EXPECT_EQ(StatusText(7), "Error");
  RecordingAlgorithm alg(env.getImpl());
  EXPECT_EQ(alg.KivAlgorithmI::getStatus(), KivAlgorithm::Error);
}

TEST_F(AlgorithmTest, NullRootOnlyClears) {
  KivNumVar x(env, 0, 10, "x");
  KivModel model(env);
  model.add(x);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  alg.extract(nullptr);
  EXPECT_FALSE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getModel(), nullptr);
}

TEST_F(AlgorithmTest, TablesDoubleAndKeepTheirEntries) {
  RecordingAlgorithm alg(env.getImpl());
  KivNumVar x(env, 0, 10, "x");
  alg.extractOne(x.getImpl());
  EXPECT_EQ(alg.getCapacity(), 1024);
  alg.reserveExtractedTables(1023);
  EXPECT_EQ(alg.getCapacity(), 1024);
  alg.reserveExtractedTables(1024);
  EXPECT_EQ(alg.getCapacity(), 2048);
  alg.reserveExtractedTables(5000);
  EXPECT_EQ(alg.getCapacity(), 8192);
  EXPECT_TRUE(alg.isExtracted(x.getImpl()));
  EXPECT_EQ(alg.getExtracted(x.getImpl()), x.getImpl());
}

TEST_F(AlgorithmTest, FailureListsPrintTheirIds) {
  KivNumVar a(env, 0, 1), b(env, 0, 1), c(env, 0, 1);
  RecordingAlgorithm alg(env.getImpl());
  KivAlgorithm::CannotChangeException two(&alg);
  two.addExtractable(a.getImpl());
  two.addExtractable(b.getImpl());
  std::ostringstream os2;
  two.print(os2);
  std::ostringstream address;
  address << static_cast<const void*>(&alg);
  EXPECT_EQ(os2.str(), "KivAlgorithm " + address.str() + " cannot change extractables " + std::to_string(a.getId()) +
                           " and " + std::to_string(b.getId()));
  KivAlgorithm::CannotRemoveException three(&alg);
  three.addExtractable(a.getImpl());
  three.addExtractable(b.getImpl());
  three.addExtractable(c.getImpl());
  std::ostringstream os3;
  three.print(os3);
  EXPECT_EQ(os3.str(), "KivAlgorithm " + address.str() + " cannot remove extractables " + std::to_string(a.getId()) +
                           ", " + std::to_string(b.getId()) + " and " + std::to_string(c.getId()));
  two.end();
  three.end();
  KivAlgorithm::NotExtractedException missing(&alg, a.getImpl());
  std::ostringstream os4;
  missing.print(os4);
  EXPECT_EQ(os4.str(), "KivExtractable " + std::to_string(a.getId()) +
                           " KivNumVarI has not been extracted by KivAlgorithm " + address.str());
}

TEST_F(AlgorithmTest, ChangesFollowTheExtraction) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivModel model(env);
  model.add(x);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  x.setUB(5);
  y.setUB(5);  // not extracted: not heard
  ASSERT_EQ(alg.changes.size(), 1u);
  EXPECT_EQ(alg.changes[0], "KivSetNumVarBounds");
  alg.acceptChanges = false;
  try {
    x.setUB(4);
    FAIL() << "expected CannotChangeException";
  } catch (KivAlgorithm::CannotChangeException& e) {
    ASSERT_FALSE(e.getExtractables().isEmpty());
    EXPECT_EQ(e.getExtractables().getPointer(0), x.getImpl());
    e.end();
  }
  EXPECT_EQ(x.getUB(), 4.0);
}

TEST_F(AlgorithmTest, NoChangeDuringSearch) {
  KivNumVar x(env, 0, 10, "x");
  KivModel model(env);
  model.add(x);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  alg.setInSearch(true);
  try {
    x.setUB(5);
    FAIL() << "expected KivNoChangeDuringSearchException";
  } catch (const KivNoChangeDuringSearchException& e) {
    EXPECT_STREQ(e.getMessage(), "This change is not allowed during a search.");
  }
  // A removal that concerns nothing extracted is ignored during a search.
  KivNumVar other(env, 0, 1);
  KivExtractableArray removed(env, 0);
  removed.addPointer(other.getImpl());
  KivRemoveFromAllChange change(removed);
  EXPECT_NO_THROW(alg.applyChange(&change));
  alg.setInSearch(false);
}

TEST_F(AlgorithmTest, HandleSolveTimesAndChecks) {
  KivAlgorithm empty;
  try {
    empty.solve();
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "accessing KivAlgorithm through 0 handle");
  }
  try {
    empty.getObjValue();
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "accessing KivAlgorithm through 0 handle");
  }
  KivAlgorithm alg(new RecordingAlgorithm(env.getImpl()));
  try {
    alg.extract(KivModel());
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "cannot extract empty model");
  }
  EXPECT_TRUE(alg.solve());
  EXPECT_FALSE(alg.getImpl()->getTimer().isRunning());
  EXPECT_EQ(static_cast<RecordingAlgorithm*>(alg.getImpl())->solveCalls, 1);
  alg.end();
  EXPECT_TRUE(alg.isEmpty());
  alg.end();
}

TEST_F(AlgorithmTest, NamedProperties) {
  RecordingAlgorithm alg(env.getImpl());
  EXPECT_FALSE(alg.hasProperty("n"));
  alg.setIntProperty("n", 3);
  alg.setNumProperty("x", 2.5);
  alg.setIntProperty("n", 4);
  EXPECT_EQ(alg.getIntProperty("n"), 4);
  EXPECT_EQ(alg.getNumProperty("x"), 2.5);
  EXPECT_THROW(alg.getNumProperty("n"), KivNamedPropertySet::BadType);
  EXPECT_THROW(alg.getIntProperty("missing"), KivNamedPropertySet::NotPresent);
  EXPECT_THROW(alg.setNumProperty("n", 1.0), KivNamedPropertySet::BadType);
  alg.removeProperty("n");
  EXPECT_FALSE(alg.hasProperty("n"));
}

TEST_F(AlgorithmTest, ValueArraysAndExpressionValues) {
  KivNumVarArray vars(env, 2, 0.0, 10.0);
  RecordingAlgorithm alg(env.getImpl());
  alg.values[vars[0].getImpl()] = 1.5;
  alg.values[vars[1].getImpl()] = 2.5;
  KivNumArray values(env, 0);
  values.add(99.0);
  alg.getValues(vars, values);
  ASSERT_EQ(values.getSize(), 2);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], 2.5);
  KivIntArray ints(env, 0);
  alg.getIntValues(vars, ints);
  EXPECT_EQ(ints[0], 2);
  EXPECT_EQ(ints[1], 3);
  EXPECT_EQ(alg.getValue((vars[0] + vars[1]).getImpl()), 4.0);
  KivNumArray pre(env, 0);
  addCopies(pre, 3, 7.0);
  addCopies(pre, 0, 1.0);
  ASSERT_EQ(pre.getSize(), 3);
  EXPECT_EQ(pre[2], 7.0);
}

TEST_F(AlgorithmTest, ModelEvaluatorIsMadeOnFirstUseAndForgotten) {
  RecordingAlgorithm alg(env.getImpl());
  EXPECT_EQ(alg.getModelEvaluator(), nullptr);
  env.getImpl()->setEvaluatorFactory(&KivMakeModelEvaluator);
  KivAlgorithmI* evaluator = alg.getModelEvaluator();
  ASSERT_NE(evaluator, nullptr);
  EXPECT_EQ(alg.getModelEvaluator(), evaluator);
  auto* me = dynamic_cast<KivModelEvaluatorI*>(evaluator);
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->getServedAlgorithm(), &alg);
  KivIntVar fixed(env, 4, 4);
  EXPECT_EQ(me->evaluate(static_cast<KivIntExprI*>(fixed.getImpl())), 4);
  KivIntExprArg lin = 3 * fixed + KivInt(1);
  EXPECT_EQ(me->evaluate(lin.getImpl()), 13);
  KivIntVar unfixed(env, 0, 4);
  try {
    me->evaluate(static_cast<KivIntExprI*>(unfixed.getImpl()));
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "can not call KivModelEvaluatorI::evaluate");
  }
  me->setSolutionGetter(reinterpret_cast<KivModelEvaluatorSolutionGetterBaseI*>(&alg));
  EXPECT_THROW(me->setSolutionGetter(reinterpret_cast<KivModelEvaluatorSolutionGetterBaseI*>(&alg)), KivWrongUsage);
  env.getImpl()->setEvaluatorFactory(nullptr);
  delete evaluator;
  // The evaluator told its algorithm to forget it.
  EXPECT_EQ(alg.getModelEvaluator(), nullptr);
}

}  // namespace

namespace {

TEST(AlgorithmEndTest, EvaluatorsOutliveTheirAlgorithmWhenTheEnvironmentEnds) {
  KivEnv env;
  env.getImpl()->setEvaluatorFactory(&KivMakeModelEvaluator);
  // Algorithms and their evaluators end with the environment without calling into deleted objects.
  auto* served = new RecordingAlgorithm(env.getImpl());
  ASSERT_NE(served->getModelEvaluator(), nullptr);
  auto* second = new RecordingAlgorithm(env.getImpl());
  ASSERT_NE(second->getModelEvaluator(), nullptr);
  env.end();
}

}  // namespace

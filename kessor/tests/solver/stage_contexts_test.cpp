// The solver object as the converter and presolve see it: the objects it hands on, its parameters
// read and exchanged, its time limit and the algorithm its refusals name.
#include <gtest/gtest.h>

#include <limits>

#include "zovp/convert/converter.h"
#include "zovp/kessor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/presolve/transformer.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

// Except for the last test, which has no solver at all, the tests create one KivCP and look at its
// single KivCPI through the ZovConvertContext and ZovPresolveContext base pointers, so a value set
// through one view must show in the others. The fixture ends the environment in its destructor,
// which runs after the test body, when the local KivCP handles are already out of scope.
struct StageContextsFixture : ::testing::Test {
  KivEnv env;
  ~StageContextsFixture() override { env.end(); }
};

using SolverStageContexts = StageContextsFixture;

TEST_F(SolverStageContexts, HandOnTheSolverAndItsParts) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  ZovConvertContext* conversion = s;
  ZovPresolveContext* presolve = s;
  EXPECT_EQ(conversion->conversionSolver(), s);
  // The cast gives both sides the same base pointer type, so identity is compared on the
  // KivAlgorithmI part of the solver.
  EXPECT_EQ(conversion->conversionAlgorithm(), static_cast<KivAlgorithmI*>(s));
  EXPECT_EQ(conversion->conversionManager(), s->getManager());
  EXPECT_EQ(presolve->presolveSolver(), s);
  EXPECT_EQ(presolve->presolveManager(), s->getManager());
  EXPECT_EQ(presolve->presolveConverter(), s->getConverter());
  EXPECT_EQ(presolve->presolveMessages(), s->getMessageManager());
  EXPECT_EQ(s->getConverter()->getSolver(), s);
  // Without a propagation trace nothing is traced.
  EXPECT_FALSE(conversion->conversionTraceBegin(nullptr));
}

TEST_F(SolverStageContexts, RefusedObjectNamesTheSolver) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  ZovLaModel model(s->getMessageManager(), s);
  ZovLaObject* constant = ZovLaConstant::make(&model, 1);
  try {
    s->getConverter()->refuseObject(*constant);
    // Reached only if refuseObject returns normally; without it a missing exception would let the
    // test pass.
    ADD_FAILURE() << "not refused";
  } catch (const KivAlgorithm::CannotExtractException& e) {
    EXPECT_EQ(e.getAlgorithm(), static_cast<KivAlgorithmI*>(s));
  }
}

TEST_F(SolverStageContexts, ParametersVisibleInternalAndUndefined) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  ZovConvertContext* conversion = s;
  ZovPresolveContext* presolve = s;
  s->setParameterValue(ZovParamWorkers, 3);
  // The second argument is the fallback. -5 differs from the expected 3, so a lookup that fell
  // back would show.
  EXPECT_EQ(conversion->conversionParameter(ZovParamWorkers, -5), 3);
  EXPECT_EQ(presolve->presolveParameter(ZovParamWorkers), 3);
  // An internal parameter: the converter reads it, presolve's visible read refuses it.
  EXPECT_EQ(conversion->conversionParameter(ZovParamConversionCleanup, -5), 1);
  EXPECT_THROW(presolve->presolveParameter(ZovParamConversionCleanup), KivCP::Exception);
  // An id without a record.
  for (std::int64_t id : {std::int64_t{-1}, std::int64_t{500}, std::int64_t{ZovParamManager::Size}}) {
    SCOPED_TRACE(id);
    // Here the fallback itself must come back, whereas the presolve read takes no fallback and has
    // to throw.
    EXPECT_EQ(conversion->conversionParameter(id, -5), -5);
    EXPECT_THROW(presolve->presolveParameter(id), KivCP::Exception);
  }
}

TEST_F(SolverStageContexts, ExchangedParameterGoesThroughItsSetterAndBack) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  ZovPresolveContext* presolve = s;
  // This is 2^53 - 1, which a double holds exactly, so comparing with EXPECT_EQ is sound.
  const double unbounded = 9007199254740991;
  // The exchange returns the old value and stores the new one: unbounded comes out as 40 goes in,
  // and the second exchange returns 40 while restoring unbounded.
  EXPECT_EQ(presolve->presolveExchangeParameter(ZovParamFailLimit, 40), unbounded);
  EXPECT_EQ(s->getParameterValue(ZovParamFailLimit), 40);
  // Reading the limit through its own getter too shows that the exchange reached the solver's
  // limit and not just the parameter table.
  EXPECT_EQ(s->getFailLimit(), 40);
  EXPECT_EQ(presolve->presolveExchangeParameter(ZovParamFailLimit, unbounded), 40);
  EXPECT_EQ(s->getFailLimit(), unbounded);
  // Internal parameters are exchanged as well.
  EXPECT_EQ(presolve->presolveExchangeParameter(ZovParamConversionCleanup, 0), 1);
  EXPECT_EQ(s->conversionParameter(ZovParamConversionCleanup, -5), 0);
}

TEST_F(SolverStageContexts, TimeLimitReadOnTheSolverClock) {
  KivCP cp(env);
  KivCPI* s = cp.getImpl();
  ZovPresolveContext* presolve = s;
  EXPECT_FALSE(presolve->presolveTimeLimitReached());
  // A limit of 0 counts as reached without any search; infinity then clears it, so the answer must
  // follow the current parameter and not stay latched.
  s->setParameterValue(ZovParamTimeLimit, 0);
  EXPECT_TRUE(presolve->presolveTimeLimitReached());
  s->setParameterValue(ZovParamTimeLimit, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(presolve->presolveTimeLimitReached());
}

TEST_F(SolverStageContexts, PresolverWithoutSolver) {
  ZovLaPresolveStatistics stats;
  // The presolver gets the address of stats, which is declared first and so outlives it.
  ZovLaModelPresolver presolver(nullptr, &stats);
  EXPECT_EQ(presolver.getSolver(), nullptr);
  EXPECT_EQ(presolver.getContext(), nullptr);
}

}  // namespace

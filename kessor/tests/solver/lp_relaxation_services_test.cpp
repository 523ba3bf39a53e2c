// The solver object's LP services: one Sorvo environment per solver object, and a linearizer that
// reads the solver's parameters.
#include <gtest/gtest.h>

#include "sorvo/sorvo.h"
#include "zovp/kessor.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/lp_subproblem.h"

namespace {

// Checks that repeated calls on a solver object return the same Sorvo environment and the same
// linearizer, and that an LP subproblem built on that environment solves. The second test makes a
// fresh solver for each case on the fixture's env, and solvers are ended before that env.
struct LpServicesFixture : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ~LpServicesFixture() override {
    cp.end();
    env.end();
  }
};

}  // namespace

TEST_F(LpServicesFixture, OneEnvironmentServesEverySubProblem) {
  SVOENV e = s->getSorvoEnvironment();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(s->getSorvoEnvironment(), e);
  ZovsLPSubProblemI lp(s, nullptr, e, 0);
  EXPECT_EQ(lp.getLpMethod(), 18);
  lp.newProblem();
  int key = 0;
  lp.setObjective(&key, 2, 5, 0);
  EXPECT_EQ(lp.solve(), 0);
  EXPECT_EQ(lp.getObjectiveValue(), 5);
  lp.end();
}

TEST_F(LpServicesFixture, TheLinearizerReadsTheSolversParameters) {
  struct Case {
    double relaxation, level, configuration;
    std::int64_t expectLevel;
    int marking;
  };
  // Relaxation 0 overrides the level, so 6 reads back as 0; with relaxation 1 the levels 3 and 10
  // come through unchanged. The marking option is 1 only in the last case, where the configuration
  // is 8.
  const Case cases[] = {{0, 6, 0, 0, 0}, {1, 3, 0, 3, 0}, {1, 10, 8, 10, 1}};
  for (const Case& c : cases) {
    KivCP solver{env};
    KivCPI* impl = solver.getImpl();
    impl->setParameterValue(ZovParamTemporalRelaxation, c.relaxation);
    impl->setParameterValue(ZovParamTemporalRelaxationLevel, c.level);
    impl->setInternalParameterValue(ZovParamSearchConfiguration, c.configuration);
    ZovsLinearizerI* linearizer = impl->getLinearizer();
    ASSERT_NE(linearizer, nullptr);
    EXPECT_EQ(impl->getLinearizer(), linearizer);
    EXPECT_EQ(linearizer->getRelaxationLevel(), c.expectLevel);
    EXPECT_EQ(linearizer->markingOption, c.marking);
    solver.end();
  }
}

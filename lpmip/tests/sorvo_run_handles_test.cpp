// Run handles and the distributed-optimisation configuration: a mixed-integer solve goes to the
// distributed optimiser while a configuration is loaded, a solve without one to give refuses
// before anything is prepared, and a configuration that cannot be read is not loaded.
#include <gtest/gtest.h>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_run.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

int distributedRuns = 0;

int countingDistributedOptimizer(SVOENV env, SVOPROB lp) {
  ++distributedRuns;
  return SVOdistmipopt(env, lp);
}

class SorvoRunHandlesTest : public SorvoEnvTest {
protected:
  // min n with 2n >= 5 (n integral: 3), and its continuous twin (2.5).
  void build(bool integral) {
    KivNumVar n(env_, 0.0, 10.0, integral ? 1 : 2, "n");  // type 1 integer, 2 float
    KivModel model(env_);
    model.add(2.0 * n >= 5.0);
    model.add(KivMinimize(env_, n));
    sorvo_ = KivSorvo(env_);
    sorvo_.extract(model);
  }
  KivSorvoI* solver() { return sorvo_.getImpl(); }

  KivSorvo sorvo_;
};

TEST_F(SorvoRunHandlesTest, MixedIntegerSolvesGoToTheDistributedOptimizer) {
  build(true);
  EXPECT_FALSE(solver()->hasVMConfig());
  solver()->setVMConfig("machines: here", &SVOcopyvmconfig, &SVOdelvmconfig, &countingDistributedOptimizer);
  EXPECT_TRUE(solver()->hasVMConfig());
  distributedRuns = 0;
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3.0, 1e-9);
  EXPECT_EQ(distributedRuns, 1);
  // A continuous problem does not use it.
  build(false);
  solver()->setVMConfig("machines: here", &SVOcopyvmconfig, &SVOdelvmconfig, &countingDistributedOptimizer);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 2.5, 1e-9);
  EXPECT_EQ(distributedRuns, 1);
  EXPECT_EQ(solver()->delVMConfig(), 0);
  EXPECT_FALSE(solver()->hasVMConfig());
}

TEST_F(SorvoRunHandlesTest, AConfigurationWithoutDistributedOptimizerIsRefused) {
  for (bool integral : {false, true}) {
    build(integral);
    solver()->setVMConfig("machines: here", &SVOcopyvmconfig, &SVOdelvmconfig, nullptr);
    // The refusal comes before any preparation: the handle installed nothing, and no solve ran.
    KivSolve handle(solver());
    try {
      handle.start();
      ADD_FAILURE() << "started";
    } catch (const KivSorvo::Exception& e) {
      EXPECT_EQ(e.getStatus(), SVOERR_DISTRIBUTED);
      EXPECT_STREQ(e.getMessage(), "Distributed parallel MIP not supported for this environment");
    }
    EXPECT_EQ(handle.getSavedState(), 0);
    EXPECT_EQ(solver()->delVMConfig(), 0);
    EXPECT_TRUE(sorvo_.solve());
  }
  // A solver object that was given no release function deletes nothing.
  build(true);
  solver()->setVMConfig("machines: here", &SVOcopyvmconfig, nullptr, &countingDistributedOptimizer);
  EXPECT_EQ(solver()->delVMConfig(), 0);
  EXPECT_TRUE(solver()->hasVMConfig());
  EXPECT_EQ(SVOdelvmconfig(solver()->getSorvoEnv()), 0);
}

TEST_F(SorvoRunHandlesTest, AConfigurationThatCannotBeReadIsNotLoaded) {
  build(true);
  try {
    solver()->setVMConfig("/nonexistent/kiv/vm.cfg", &SVOreadcopyvmconfig, &SVOdelvmconfig, &SVOdistmipopt);
    ADD_FAILURE() << "loaded";
  } catch (const KivSorvo::Exception& e) {
    EXPECT_EQ(e.getStatus(), SVOERR_FILE_OPEN);
  }
  EXPECT_FALSE(solver()->hasVMConfig());
  // Nothing was stored: deleting answers 0 without a release function.
  EXPECT_EQ(solver()->delVMConfig(), 0);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 3.0, 1e-9);
}

}  // namespace

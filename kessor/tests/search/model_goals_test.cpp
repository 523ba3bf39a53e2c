/*
 * Checks a model-level goal from both sides: its run-time type, environment and printed form, then
 * the engine goal it makes, which a local manager solves.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "kiv/env.h"
#include "test_support.h"

namespace {

// A model-level goal that fails, to tell its engine goal from the true goal's.
struct FailGoal : KivKSRGoalI {
  explicit FailGoal(KivEnvI* env) : KivKSRGoalI(env) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override { return ZovGoalFail(manager); }
};

TEST(ModelGoalsTest, TrueGoalMakesTheEngineTrueGoal) {
  KivEnv env;
  {
    KivKSRGoalI* goal = KivKSRGoalTrue(env.getImpl());
    EXPECT_STREQ(goal->getClassName(), "KivKSRGoalTrueI");
    EXPECT_TRUE(goal->isType(KivKSRGoalI::GetTypeInfo()));
    EXPECT_TRUE(goal->isType(KivExtensibleRttiEnvObjectI::GetTypeInfo()));
    EXPECT_EQ(goal->getParentTypeInfo(), KivKSRGoalI::GetTypeInfo());
    EXPECT_EQ(goal->getEnv(), env.getImpl());
    std::ostringstream os;
    os << *goal;
    EXPECT_EQ(os.str(), "KivGoalTrue()");

    ZovManagerI m;
    m.leaveEditMode();
    EXPECT_TRUE(m.solve(goal->makeEngineGoal(&m), false));
    auto* fail = new (env.getImpl()) FailGoal(env.getImpl());
    // The same manager has just solved the true goal, so a false result here comes from the goal
    // and not from the manager's set-up.
    EXPECT_FALSE(m.solve(fail->makeEngineGoal(&m), false));
    // One true goal per leaf: both branches of a choice succeed.
    EXPECT_EQ(countSolutions(m, ZovOr(goal->makeEngineGoal(&m), goal->makeEngineGoal(&m))), 2);
    // FailGoal overrides neither the display nor the class name, so both checks see the base
    // class's text.
    std::ostringstream base;
    fail->display(base);
    EXPECT_EQ(base.str(), "an KivGoalI");
    EXPECT_STREQ(fail->getClassName(), "KivKSRGoalI");
    delete fail;
    delete goal;
  }
  // The inner block has closed by now: both goals are deleted and the manager is destroyed before
  // the environment ends.
  env.end();
}

}  // namespace

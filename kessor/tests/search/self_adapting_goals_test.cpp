// The self-adapting goal makers and the restart limit's count of failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/kessor.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/search/restart/strategy_set.h"
#include "zovp/search/restart_limit.h"
#include "zovp/search/self_adapting_goals.h"
#include "zovp/solver/parameters.h"

namespace {

// The members initialize in declaration order, each from the one before: env, cp, s, m. The
// constructor leaves edit mode so that the tests can solve goals at once, and the destructor ends
// cp before the env it was built on.
struct AdaptingCase : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  AdaptingCase() { m->leaveEditMode(); }
  ~AdaptingCase() override {
    cp.end();
    env.end();
  }
};

TEST_F(AdaptingCase, OneGoalStandsForItselfSeveralMakeAChoice) {
  // An empty list yields null rather than a goal that does nothing, so a caller has to test the
  // result.
  EXPECT_EQ(ZovSelfAdaptingOr({}, s), nullptr);
  ZovKSRGoalI* a = ZovGoalTrue(m);
  KivSelfAdaptingI* one = ZovSelfAdaptingOr({a}, s);
  ASSERT_NE(one, nullptr);
  EXPECT_FALSE(one->isDisjunction());
  EXPECT_EQ(one->makeGoal(), a);
  ZovKSRGoalI* b = ZovGoalTrue(m);
  ZovKSRGoalI* c = ZovGoalTrue(m);
  // The list order c, a, b differs from the order of creation, so the checks below show that
  // alternatives keep the order of the list.
  auto* choice = dynamic_cast<KivSelfAdaptingOrI*>(ZovSelfAdaptingOr({c, a, b}, s));
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->getAlternatives().size(), 3u);
  EXPECT_EQ(choice->getAlternatives()[0]->makeGoal(), c);
  EXPECT_EQ(choice->getAlternatives()[2]->makeGoal(), b);
  ZovKSRGoalI* g = choice->makeGoal();
  // Which alternative gets picked is left open; only membership is checked.
  EXPECT_TRUE(g == a || g == b || g == c);
  // The outcome is reported after makeGoal(), so there is a chosen alternative for it to apply to.
  choice->notify(1.0, 1);
}

// Two phases of two variables: the goal is the conjunction of each phase's choice.
TEST_F(AdaptingCase, TheSearchGoalChainsThePhases) {
  ZovDefaultSearch* ds = s->getDefaultSearch();
  ZovSearchSetup setup;
  for (int i = 0; i < 4; ++i) setup.decisionVars.push_back(ZovKSRIntVar(m, 0, 2).getImpl());
  for (int p = 0; p < 2; ++p) {
    ZovEnginePhase phase;
    // Phase p starts at offset 2 * p: phase 0 takes variables 0 and 1, phase 1 takes 2 and 3.
    phase.vars = ZovMakeIntVarArray(m, 2, setup.decisionVars.data() + 2 * p);
    setup.phases.push_back(phase);
  }
  ds->prepare(setup);
  ASSERT_EQ(ds->getPhaseGoalArrays().size(), 2u);
  // This comes after prepare(), which fills the per-phase goal arrays checked just above.
  KivSelfAdaptingI* goal = ZovMakeSelfAdaptingSearchGoal(ds, true);
  auto* chain = dynamic_cast<KivSelfAdaptingAndI*>(goal);
  ASSERT_NE(chain, nullptr);
  ZovKSRGoalI* g = chain->makeGoal();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(m->solve(g, true));
  chain->notify(0.5, 1);
}

// Made after 40 failures with a limit of 100 and started: reached at the 140th failure and at
// every test after it.
TEST_F(AdaptingCase, RestartLimitCountsFromItsStart) {
  for (int i = 0; i < 40; ++i) m->solve(ZovGoalFail(m), true);
  // The base is read from the manager instead of being assumed to be 40, so the test depends only
  // on differences of the counter.
  const std::int64_t base = m->getNumberOfFails();
  // Starting at -1 shows that the limit itself writes the cell: 0 while the bound is not reached,
  // 1 from then on.
  std::int64_t cell = -1;
  ZovKSRRestartLimitI limit(m, 100, &cell);
  limit.start();
  EXPECT_EQ(limit.getStartFails(), base);
  for (int i = 1; i <= 102; ++i) {
    m->solve(ZovGoalFail(m), true);
    // With one failure per solve, i = 99 is still below the limit and i = 100 reaches it; 101 and
    // 102 check that it stays reached.
    const bool reached = m->getNumberOfFails() - base >= 100;
    EXPECT_EQ(limit.isBoundReached(), reached) << i;
    EXPECT_EQ(cell, reached ? 1 : 0) << i;
  }
}

// A phase naming both choosers gives one alternative; the open phase one per applicable strategy,
// the extra strategies with the evaporation parameter and the others the largest 64-bit integer.
TEST_F(AdaptingCase, GoalChoosersGetTheirEvaporationLimits) {
  constexpr std::int64_t Largest = 9223372036854775807;
  // The parameter switches the learning of the strategy set, while the evaporation limits expected
  // below are the same in both passes.
  for (double automatic : {1.0, 0.0}) {
    SCOPED_TRACE(automatic);
    s->setParameterValue(ZovParamSearchType, ZovRestart);
    s->setInternalParameterValue(ZovParamRestartGoalAuto, automatic);
    ZovDefaultSearch* ds = s->getDefaultSearch();
    ZovSearchSetup setup;
    for (int i = 0; i < 4; ++i) setup.decisionVars.push_back(ZovKSRIntVar(m, 0, 3).getImpl());
    ZovEnginePhase given;
    given.vars = ZovMakeIntVarArray(m, 2, setup.decisionVars.data());
    given.varChooser = m->make<ZovVarChooserI>(s, nullptr, given.vars, ZovMakeFixedFirstFilter(s, given.vars),
                                               ZovFilterList<ZovKSRVarFilterI>{});
    given.valueChooser = m->make<ZovValueChooserI>(s, nullptr, given.vars, ZovFilterList<ZovKSRValueFilterI>{});
    ZovEnginePhase open;
    open.vars = ZovMakeIntVarArray(m, 2, setup.decisionVars.data() + 2);
    // The order fixes the group numbers used below: the open phase is group 0, the one with both
    // choosers group 1.
    setup.phases = {open, given};
    ds->prepare(setup);
    ZovRestartStrategySet& set = ds->getRestartSearch()->getStrategySet();
    EXPECT_EQ(set.isLearning(), automatic == 1.0);
    ASSERT_EQ(set.groupCount(), 2);
    ASSERT_EQ(set.getGroup(1)->size(), 1);
    EXPECT_EQ(set.getGroup(1)->strategies[0]->evaporationLimit, Largest);
    // Collected in the order of the completion strategies, because the loop below pairs them with
    // the group's strategies by index.
    std::vector<const ZovCompletionStrategy*> applicable;
    for (const auto& c : ds->getCompletionStrategies())
      if (c->isApplicable()) applicable.push_back(c.get());
    ASSERT_EQ(set.getGroup(0)->size(), static_cast<std::int64_t>(applicable.size()));
    // More than one strategy is required, so that the open phase really differs from the single
    // alternative of the given one.
    ASSERT_GT(applicable.size(), 1u);
    // A strategy with a nonzero permanent field expects the largest integer, the others 50, which
    // is the value in force here as the test sets no evaporation parameter.
    for (std::size_t j = 0; j < applicable.size(); ++j)
      EXPECT_EQ(set.getGroup(0)->strategies[j]->evaporationLimit, applicable[j]->permanent != 0 ? Largest : 50)
          << applicable[j]->getName();
  }
}

}  // namespace

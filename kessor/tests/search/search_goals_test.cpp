/*
 * Runs the basic search goals and the two variable choosers directly on a ZovManagerI, without a
 * KivCP around it. Each test builds its own manager and variables, then either walks the solutions
 * with next() or solves one goal and inspects what is left in the domains. The expected results
 * are small enough to count by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

TEST(SearchGoalsTest, InstantiateTriesTheMinimumThenRemovesIt) {
  ZovManagerI m;
  TestIntVar x(&m, 2, 5);
  m.leaveEditMode();
  // The holes leave {2, 5}, so once 2 has been removed the next minimum must be 5, not 3.
  x.removeValue(3);
  x.removeValue(4);
  m.enterEditMode();
  std::vector<std::int64_t> values;
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRInstantiate(&x));
  while (s->next()) values.push_back(x.getValue());
  s->end();
  EXPECT_EQ(values, (std::vector<std::int64_t>{2, 5}));
}

TEST(SearchGoalsTest, GenerateEnumeratesEveryAssignment) {
  ZovManagerI m;
  TestIntVar a(&m, 0, 2), b(&m, 1, 3), c(&m, 0, 1);
  ZovKSRIntVarI* vars[] = {&a, &b, &c};
  // Both passes share the same variables, so the second sees full domains only if ending the first
  // search restored them.
  for (ZovKSRIntVarChooser chooser : {&ZovChooseFirstUnboundInt, &ZovChooseMinSizeInt}) {
    std::set<std::vector<std::int64_t>> seen;
    ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, 3, vars), chooser));
    while (s->next()) seen.insert({a.getValue(), b.getValue(), c.getValue()});
    s->end();
    // 3 * 3 * 2 = 18. The set swallows repeats, so this proves coverage, not that an assignment
    // appears only once.
    EXPECT_EQ(seen.size(), 18u);
  }
}

TEST(SearchGoalsTest, GenerateOverFixedVariablesReturnsNoGoal) {
  ZovManagerI m;
  TestIntVar a(&m, 4, 4);
  ZovKSRIntVarI* vars[] = {&a};
  ZovKSRGoalI* g = ZovKSRGenerate(ZovMakeIntVarArray(&m, 1, vars));
  EXPECT_TRUE(m.solve(g, false));
  EXPECT_EQ(m.getNumberOfChoicePoints(), 0);
}

TEST(SearchGoalsTest, MinSizeChooserStopsAtSizeTwo) {
  ZovManagerI m;
  TestIntVar v0(&m, 0, 0), v1(&m, 0, 3), v2(&m, 0, 2), v3(&m, 0, 1), v4(&m, 5, 6);
  ZovKSRIntVarI* vars[] = {&v0, &v1, &v2, &v3, &v4};
  // The sizes are 1, 4, 3, 2, 2: the fixed variable is skipped and index 3 wins over the equal
  // index 4. With nothing unbound the choosers return -1.
  EXPECT_EQ(ZovChooseMinSizeInt(ZovMakeIntVarArray(&m, 5, vars)), 3);
  ZovKSRIntVarI* fixed[] = {&v0};
  EXPECT_EQ(ZovChooseMinSizeInt(ZovMakeIntVarArray(&m, 1, fixed)), -1);
  EXPECT_EQ(ZovChooseFirstUnboundInt(ZovMakeIntVarArray(&m, 1, fixed)), -1);
}

TEST(SearchGoalsTest, SetAndRemoveValueWithoutSolver) {
  ZovManagerI m;
  TestIntVar x(&m, 0, 3);
  x.setName("x");
  std::ostringstream os;
  os << *ZovKSRSetValue(&x, 2) << *ZovKSRRemoveValue(&x, 1);
  EXPECT_EQ(os.str(), "SetValue(x[0..3], 2) RemoveValue(x[0..3], 1) ");
  // The removal outlasts this solve, which is why setting x to 1 fails two lines below.
  EXPECT_TRUE(m.solve(ZovKSRRemoveValue(&x, 1), false));
  EXPECT_FALSE(x.isInDomain(1));
  EXPECT_FALSE(m.solve(ZovKSRSetValue(&x, 1), false));
}

TEST(QueueMonitorTest, NeutralMonitorIgnoresEverything) {
  ZovManagerI m;
  ZovQueueMonitorI monitor(&m);
  m.setPropagationListener(&monitor);
  TestIntVar x(&m, 0, 3);
  EXPECT_EQ(countSolutions(m, ZovKSRInstantiate(&x)), 4);
}

}  // namespace

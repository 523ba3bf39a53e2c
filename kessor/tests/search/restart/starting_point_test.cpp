// The restart search started from a stored solution: a starting point that is a solution is the
// first solution reported, one that is not is repaired, and the solution sets and optima stay
// those of enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../../modelling_search_models.h"
#include "../../solver/search_support.h"
#include "kiv/modelling.h"
#include "kiv/solution.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_search.h"

namespace {

constexpr KivInt StartingPointParamSearchType = 13;
constexpr KivInt StartingPointParamRandomSeed = 14;
constexpr KivInt StartingPointParamWorkers = 25;
constexpr KivInt StartingPointParamRestartExtend = 1067;
constexpr KivInt ParamRestartNewFindFeasible = 1080;

using Assignment = std::vector<std::int64_t>;

// One model solved by its own solver object.
struct StartingPointModelRun {
  KivEnv env;
  KivModel model{env};
  std::vector<KivIntVar> vars;
  KivCP cp{env};
  StartingPointModelRun() = default;
  StartingPointModelRun(const StartingPointModelRun&) = delete;
  StartingPointModelRun& operator=(const StartingPointModelRun&) = delete;
  ~StartingPointModelRun() {
    cp.end();
    env.end();
  }
  void prepare(int seed) {
    cp.getImpl()->extract(model.getImpl());
    cp.setParameterValue(StartingPointParamWorkers, 1);
    cp.setParameterValue(StartingPointParamSearchType, 25);
    cp.setParameterValue(StartingPointParamRandomSeed, seed);
  }
  // A stored solution giving the first values to the first variables (all when as many).
  void setStart(const Assignment& values) {
    KivSolution start(env);
    for (std::size_t i = 0; i < values.size(); ++i) {
      start.add(vars[i]);
      start.setValue(vars[i], values[i]);
    }
    cp.setStartingPoint(start);
    start.end();
  }
  Assignment current() {
    Assignment a;
    for (const KivIntVar& v : vars) {
      EXPECT_TRUE(cp.isFixed(v));
      a.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(v))));
    }
    return a;
  }
  ZovRestartStrategySet& strategies() { return cp.getImpl()->getDefaultSearch()->getRestartSearch()->getStrategySet(); }
};

// A starting point that is a solution is the first solution; asking for more goes on with the
// restart loop, which reaches every other solution once.
TEST(StartingPoint, ASolutionIsReportedFirstAndTheRestFollow) {
  const std::set<Assignment> expected = queensByEnumeration(8);
  const std::vector<Assignment> all(expected.begin(), expected.end());
  const int picks[] = {57, 3, 91};
  for (int pick : picks) {
    for (double extend : {1.0, 0.0}) {
      SCOPED_TRACE(testing::Message() << "pick " << pick << " extend " << extend);
      StartingPointModelRun r;
      r.vars = modelQueens(r.env, r.model, 8);
      r.prepare(pick % 5);
      r.cp.getImpl()->setInternalParameterValue(StartingPointParamRestartExtend, extend);
      r.setStart(all[static_cast<std::size_t>(pick)]);
      r.cp.startNewSearch();
      std::set<Assignment> seen;
      ASSERT_TRUE(r.cp.next());
      if (extend == 1.0) {
        EXPECT_EQ(r.current(), all[static_cast<std::size_t>(pick)]);
      }
      seen.insert(r.current());
      std::int64_t count = 1;
      while (r.cp.next()) {
        EXPECT_TRUE(seen.insert(r.current()).second);
        ++count;
      }
      r.cp.endSearch();
      EXPECT_EQ(count, 92);
      EXPECT_EQ(seen, expected);
    }
  }
}

// A starting point that is no solution (queens on one row), one outside the domains and a partial
// one: the search repairs them. The partial one is completed at once, the one outside the domains
// imposes nothing, the one that fails becomes the first strategy of every group; every solution is
// still reached once.
TEST(StartingPoint, OneThatIsNoSolutionIsRepaired) {
  const std::set<Assignment> expected = queensByEnumeration(8);
  const Assignment known = *std::next(expected.begin(), 40);
  struct Case {
    const char* name;
    Assignment start;
    bool agrees;
    bool promoted;
  };
  const Case cases[] = {
      {"one row", Assignment(8, 0), false, true},
      {"outside", Assignment(8, 9), false, false},
      {"partial", Assignment(known.begin(), known.begin() + 5), true, false},
  };
  for (const Case& c : cases) {
    for (int seed : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
      StartingPointModelRun r;
      r.vars = modelQueens(r.env, r.model, 8);
      r.prepare(seed);
      r.setStart(c.start);
      r.cp.startNewSearch();
      ASSERT_TRUE(r.cp.next());
      const Assignment first = r.current();
      EXPECT_EQ(expected.count(first), 1u);
      ZovRestartStrategySet& strategies = r.strategies();
      const std::vector<ZovKSRGoalI*>& goals = strategies.getGoals();
      ASSERT_FALSE(goals.empty());
      const char* name = goals.front()->getName();
      if (c.agrees) {
        EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), first.begin()));
      }
      if (!c.promoted) {
        EXPECT_TRUE(name == nullptr || std::string(name) != "[Starting point goal]");
      } else {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), "[Starting point goal]");
        ASSERT_GT(strategies.groupCount(), 0);
        for (std::int64_t g = 0; g < strategies.groupCount(); ++g)
          EXPECT_EQ(strategies.getGroup(g)->strategies.front()->goal, strategies.getGroup(g)->startingPointGoal);
      }
      std::set<Assignment> seen{first};
      while (r.cp.next()) EXPECT_TRUE(seen.insert(r.current()).second);
      r.cp.endSearch();
      EXPECT_EQ(seen, expected);
    }
  }
}

// With an objective, a starting point that is a solution is the first solution of the search
// (with both ways of finding a first solution); a starting point that is not one changes nothing
// of the optimum, which is proved.
TEST(StartingPoint, OptimisationStartsFromTheStoredSolution) {
  const Assignment ruler{0, 1, 3, 7, 12, 20, 30};
  ASSERT_TRUE(isGolombRuler(ruler));
  const Assignment notARuler{0, 1, 2, 3, 4, 5, 6};
  struct Case {
    const Assignment* start;
    double findFeasible;
    int seed;
  };
  const Case cases[] = {{&ruler, 1, 0}, {&ruler, 0, 2}, {&ruler, 1, 3}, {&notARuler, 1, 1}, {&notARuler, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ruler " << (c.start == &ruler) << " findFeasible " << c.findFeasible << " seed "
                                    << c.seed);
    StartingPointModelRun r;
    r.vars = modelGolomb(r.env, r.model, 7);
    r.prepare(c.seed);
    r.cp.getImpl()->setInternalParameterValue(ParamRestartNewFindFeasible, c.findFeasible);
    r.setStart(*c.start);
    r.cp.startNewSearch();
    ASSERT_TRUE(r.cp.next());
    Assignment last = r.current();
    EXPECT_TRUE(isGolombRuler(last));
    if (c.start == &ruler) {
      EXPECT_EQ(last, ruler);
    }
    while (r.cp.next()) {
      const Assignment a = r.current();
      EXPECT_TRUE(isGolombRuler(a));
      EXPECT_LT(a.back(), last.back());
      last = a;
    }
    r.cp.endSearch();
    EXPECT_EQ(last.back(), 25);
    EXPECT_TRUE(r.cp.solve());
    EXPECT_EQ(r.cp.getStatus(), 2);
    EXPECT_EQ(r.cp.getObjValue(), 25);
  }
}

}  // namespace

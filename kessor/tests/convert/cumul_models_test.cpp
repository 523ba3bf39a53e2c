// Project models with cumul functions built with the modelling layer, extracted into a CP solver
// object and propagated with every start fixed: a schedule that respects the resources propagates
// to its makespan, and one task moved by one unit so that a resource overflows (precedences still
// met, checked by the test's own profile computation) fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/state_function.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// PSPLIB j301_1 with the dummies dropped and the jobs renumbered 1..30, and an optimal schedule.
struct Project {
  std::vector<int> capacity;
  std::vector<int> duration;
  std::vector<std::vector<int>> demand;
  std::vector<std::pair<int, int>> precedences;
  std::vector<int> start;

  bool precedencesHold(const std::vector<int>& s) const {
    return std::all_of(precedences.begin(), precedences.end(), [&](const std::pair<int, int>& p) {
      return s[p.first - 1] + duration[p.first - 1] <= s[p.second - 1];
    });
  }
  // Whether every resource stays within its capacity at every time.
  bool resourcesHold(const std::vector<int>& s) const {
    int horizon = 0;
    for (std::size_t t = 0; t < s.size(); ++t) horizon = std::max(horizon, s[t] + duration[t]);
    for (std::size_t r = 0; r < capacity.size(); ++r)
      for (int time = 0; time < horizon; ++time) {
        int level = 0;
        for (std::size_t t = 0; t < s.size(); ++t)
          if (s[t] <= time && time < s[t] + duration[t]) level += demand[t][r];
        if (level > capacity[r]) return false;
      }
    return true;
  }
  int makespan(const std::vector<int>& s) const {
    int m = 0;
    for (std::size_t t = 0; t < s.size(); ++t) m = std::max(m, s[t] + duration[t]);
    return m;
  }
};

const Project J301{
    {12, 13, 4, 12},
    {8, 4, 6, 3, 8, 5, 9, 2, 7, 9, 2, 6, 3, 9, 10, 6, 5, 3, 7, 2, 7, 2, 3, 3, 7, 8, 3, 7, 2, 2},
    {{4, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 3},  {3, 0, 0, 0}, {0, 0, 0, 8}, {4, 0, 0, 0}, {0, 1, 0, 0}, {6, 0, 0, 0},
     {0, 0, 0, 1}, {0, 5, 0, 0},  {0, 7, 0, 0},  {4, 0, 0, 0}, {0, 8, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, 8},
     {0, 0, 0, 7}, {0, 1, 0, 0},  {0, 10, 0, 0}, {0, 0, 0, 6}, {2, 0, 0, 0}, {3, 0, 0, 0}, {0, 9, 0, 0}, {4, 0, 0, 0},
     {0, 0, 4, 0}, {0, 0, 0, 7},  {0, 8, 0, 0},  {0, 7, 0, 0}, {0, 7, 0, 0}, {0, 0, 2, 0}},
    {{1, 5},   {1, 10},  {1, 14},  {2, 6},   {2, 7},   {2, 12},  {3, 4},   {3, 8},   {3, 9},   {4, 19},  {5, 29},
     {6, 26},  {7, 11},  {7, 18},  {7, 26},  {8, 13},  {9, 15},  {9, 24},  {10, 19}, {10, 25}, {11, 13}, {12, 16},
     {12, 17}, {13, 16}, {14, 24}, {15, 20}, {15, 21}, {16, 21}, {17, 19}, {17, 21}, {18, 23}, {18, 28}, {19, 22},
     {19, 24}, {20, 27}, {21, 22}, {22, 23}, {23, 29}, {24, 29}, {25, 30}, {26, 27}, {27, 30}},
    {4, 0, 0, 12, 31, 4, 4, 10, 6, 16, 13, 4, 15, 12, 13, 23, 10, 13, 25, 29, 29, 36, 38, 32, 25, 15, 32, 18, 41, 35}};

// The project with every start fixed: one interval per task, the pulses of each resource summed
// and kept within the capacity, the precedences. Answers whether propagation succeeded, and the
// latest end it left.
struct FixedSchedule {
  bool propagated = false;
  KivInt makespan = 0;
};
FixedSchedule propagateSchedule(const Project& p, const std::vector<int>& starts) {
  KivEnv env;
  KivEnvI* e = env.getImpl();
  KivModel model(env);
  std::vector<KivIntervalVar> tasks;
  for (std::size_t t = 0; t < starts.size(); ++t) {
    KivIntervalVar v(env, ("task" + std::to_string(t + 1)).c_str());
    v.getImpl()->setPresent();
    v.getImpl()->setSizeRange(p.duration[t], p.duration[t]);
    v.getImpl()->setStartEndRange(starts[t], starts[t] + p.duration[t]);
    tasks.push_back(v);
  }
  for (std::size_t r = 0; r < p.capacity.size(); ++r) {
    KivCumulFunctionExprI* usage = nullptr;
    for (std::size_t t = 0; t < starts.size(); ++t) {
      if (p.demand[t][r] == 0) continue;
      auto* pulse = new (e) KivCumulAtomI(e, tasks[t].getImpl(), p.demand[t][r], p.demand[t][r], false, false);
      usage = usage ? static_cast<KivCumulFunctionExprI*>(new (e) KivAddCumulFunctionsI(usage, pulse)) : pulse;
    }
    if (!usage) continue;
    model.add(KivConstraint(new (e) KivAlwaysInIntervalI(
        e, usage, new (e) KivIntLinTermI(e, KivIntervalMin), new (e) KivIntLinTermI(e, KivIntervalMax),
        new (e) KivIntLinTermI(e, 0), new (e) KivIntLinTermI(e, p.capacity[r]))));
  }
  for (const auto& [before, after] : p.precedences)
    model.add(KivConstraint(new (e) KivPrecedenceI(e, tasks[before - 1].getImpl(), KivEndBeforeStart,
                                                   tasks[after - 1].getImpl(), KivInt(0))));
  FixedSchedule result;
  {
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    result.propagated = cp.getImpl()->propagate();
    if (result.propagated)
      for (const KivIntervalVar& v : tasks) result.makespan = std::max(result.makespan, cp._getEnd(v));
    cp.end();
  }
  env.end();
  return result;
}

TEST(CumulModels, OptimalProjectScheduleChecks) {
  ASSERT_TRUE(J301.precedencesHold(J301.start));
  ASSERT_TRUE(J301.resourcesHold(J301.start));
  ASSERT_EQ(J301.makespan(J301.start), 43);
  FixedSchedule fixed = propagateSchedule(J301, J301.start);
  ASSERT_TRUE(fixed.propagated);
  EXPECT_EQ(fixed.makespan, 43);
}

// Every move of one task by one unit that keeps the precedences: it propagates exactly when the
// resources still hold (at least one such move overflows a resource).
TEST(CumulModels, OneTaskMovedOntoABusyResourceFails) {
  int overflowing = 0, checked = 0;
  for (std::size_t t = 0; t < J301.start.size(); ++t)
    for (int shift : {-1, 1}) {
      std::vector<int> s = J301.start;
      s[t] += shift;
      if (s[t] < 0 || !J301.precedencesHold(s)) continue;
      const bool fits = J301.resourcesHold(s);
      overflowing += fits ? 0 : 1;
      // Every overflowing move, and a few of those that fit.
      if (fits && checked++ >= 3) continue;
      SCOPED_TRACE("task " + std::to_string(t + 1) + " moved by " + std::to_string(shift));
      EXPECT_EQ(propagateSchedule(J301, s).propagated, fits);
    }
  EXPECT_GT(overflowing, 0);
}

}  // namespace

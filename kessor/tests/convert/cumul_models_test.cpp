// Project models with cumul functions built with the modelling layer, extracted into a CP solver
// object and propagated with every start fixed: a schedule that respects the resources propagates
// to its makespan, and one task moved by one unit so that a resource overflows (precedences still
// met, checked by the test's own profile computation) fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cumul_project.h"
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

using cumul_project::J301;
using cumul_project::Project;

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

// The restart search of a scheduling model without an objective: the strategy goals of the
// completion slots, each run as a dive under a fail limit that grows after every round of
// strategies, until a dive finds a schedule or ends without reaching its limit (the model is then
// infeasible).
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {

// A schedule reached again by a later dive is refused: asking for another solution goes on with
// the dives instead of reporting it twice.
class SchedRestartNewScheduleGoalI final : public ZovKSRGoalI {
public:
  SchedRestartNewScheduleGoalI(ZovManagerI* m, ZovDefaultSearch* s) : ZovKSRGoalI(m), search_(s) {}
  ZovKSRGoalI* execute() override {
    if (!search_->reportScheduleOnce()) manager_->failUncounted(nullptr);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovSchedRestartNewScheduleGoal"; }

private:
  ZovDefaultSearch* search_;
};

}  // namespace

// The key of the current schedule: the decision variables' values, then per interval its status
// and, when present, its start, end and size. Its vector is gone before the caller may fail.
bool ZovDefaultSearch::reportScheduleOnce() {
  std::vector<std::int64_t> key;
  key.reserve(decisionVars.size() + (scheduler ? 4 * static_cast<std::size_t>(scheduler->getNumberOfIntervals()) : 0));
  for (ZovKSRIntVarI* x : decisionVars) key.push_back(x->isFixed() ? x->getValue() : x->getMin() - 1);
  if (scheduler)
    for (std::int64_t i = 0; i < scheduler->getNumberOfIntervals(); ++i) {
      const ZovsIntervalVarI* t = scheduler->getInterval(i);
      key.push_back(t->isPresent() ? 1 : t->isAbsent() ? 0 : 2);
      if (!t->isPresent()) continue;
      key.push_back(t->getStartMin());
      key.push_back(t->getEndMin());
      key.push_back(t->getSizeMin());
    }
  return reportedSchedules.insert(std::move(key)).second;
}

ZovKSRGoalI* ZovDefaultSearch::makeSchedulingRestartGoal() {
  ZovManagerI* m = solver->getManager();
  std::vector<ZovKSRGoalI*> goals = makeStrategy(true);
  const auto limit = static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamRestartFailLimit));
  const double growth = ZovParameterValue(solver, ZovParamRestartGrowthFactor);
  ZovKSRGoalI* portfolio =
      ZovMakePortfolio(m, goals.data(), static_cast<std::int64_t>(goals.size()), limit, growth, -1);
  return ZovAnd(ZovAllowStrongInferenceAndExecute(portfolio), m->make<SchedRestartNewScheduleGoalI>(m, this));
}

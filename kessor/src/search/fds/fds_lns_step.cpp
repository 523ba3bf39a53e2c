// The failure-directed search driven by the self-adapting large-neighbourhood search.
#include "zovp/search/fds/fds_lns_step.h"

#include <cstdint>

#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/fds/failure_directed_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

class ZovsFdsLNSStepI final : public ZovsLNSFailureDirectedStepI {
public:
  ZovsFdsLNSStepI(ZovsImpactSearchI* search, bool incomplete) : search_(search), incomplete_(incomplete) {}
  ZovKSRGoalI* getMainGoal() override { return search_->makeStepGoal(); }
  bool isLimitReached() const override { return search_->getLimit()->isLimitReached(); }
  // Exhausting the runs proves nothing when some decision variable has no decisions of its own.
  bool isIncomplete() const override { return incomplete_; }
  std::int64_t getFailLimit() const override { return search_->getLimit()->getCurrentFailLimit(); }
  // While the search probes its first decisions its limit counts the probes (twice the decisions,
  // plus one), not the fails of a run: the first run after them takes the solver's restart fail limit.
  bool usesRestartFailLimit() const override { return search_->isInitialPhase(); }
  void onComplete() override { search_->requeueWaitingDecisions(); }
  void onLimit() override { search_->recordRestart(); }
  void setTimeCredit(double credit) override { search_->setProbeBudget(credit > 0 ? credit : 1); }
  // A new incumbent: the next run filters its decisions and its fail limit starts again.
  void setObjectiveCut(ZovKSRConstraintI* cut) override { search_->onIncumbent(cut); }

private:
  ZovsImpactSearchI* search_;
  bool incomplete_;
};

}  // namespace

ZovsLNSFailureDirectedStepI* ZovsMakeFailureDirectedLNSStep(KivCPI* solver, ZovKSRConstraintI* cut) {
  ZovsSchedulerI* scheduler = solver->makeScheduler();
  if (!scheduler || scheduler->getNumberOfIntervals() == 0) return nullptr;
  const std::vector<ZovKSRIntVarI*>& vars = solver->getDecisionVariables();
  ZovKSRIntVarI* const* intVars = vars.empty() ? nullptr : vars.data();
  const auto intVarCount = static_cast<std::int64_t>(vars.size());
  // Counted under the cut, in a search that is undone; no schedule under the cut needs nothing.
  std::int64_t bytes = 0;
  ZovManagerI* m = solver->getManager();
  ZovKSRGoalI* count = ZovMakeActionGoal(m, "ZovsCountImpactSearchMemoryUsage", [&](ZovManagerI*) -> ZovKSRGoalI* {
    bytes = ZovsImpactSearchI::estimateMemoryUsage(scheduler, intVars, intVarCount);
    return nullptr;
  });
  ZovKSRGoalI* add = ZovMakeActionGoal(m, "ZovsAddConstraint", [cut](ZovManagerI* mgr) -> ZovKSRGoalI* {
    if (cut) mgr->add(cut);
    return nullptr;
  });
  m->solve(ZovAnd(add, count), true);
  if (static_cast<double>(bytes) > ZovParameterValue(solver, ZovParamFailureDirectedSearchMaxMemory)) return nullptr;
  ZovsImpactSearchI* search =
      ZovsImpactSearchI::make(scheduler, ZovsImpactSearchSettings::fromSolver(solver), cut, intVars, intVarCount);
  // State functions and float variables have no decisions: the runs cannot exhaust their values.
  const bool incomplete =
      scheduler->getRegistry(ZovsSchedulerI::StateFunctions).size() > 0 || !solver->getDecisionFloatVariables().empty();
  return solver->getManager()->make<ZovsFdsLNSStepI>(search, incomplete);
}

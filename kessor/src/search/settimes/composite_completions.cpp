// The composite completion goals: set-times search, then rank search, then the state functions'
// forward search, then the labelling of the model's integer variables and the objective's goal,
// chained into one goal.
#include <vector>

#include "zovp/convert/converter.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var_goals.h"

namespace {

enum class CompositeCompletionKind : int { Simple, StartingPoint, SolutionGuided };

// Null when the solver has no converter; the scheduling part is then left out of the chain.
ZovsSchedulerI* compositeSchedulerOf(KivCPI* solver) {
  ZovLaCPConverter* converter = solver->getConverter();
  return converter ? converter->getScheduler() : nullptr;
}

// Whether plain set-times search may miss the optimum: the model has an objective that is not known
// to grow with the schedule's times alone.
bool compositeObjectiveCondition(KivCPI* solver, const ZovsSchedulerI* scheduler) {
  // Without an objective one solution is as good as another, so nothing can be missed.
  if (!solver->hasObjective()) return false;
  const ZovsLinearizerI* linearizer = scheduler->getLinearizer();
  // The objective passes as growing with the times only if the linearizer says so on all counts;
  // without a linearizer nothing is known and the cautious answer is given.
  if (!linearizer || !linearizer->objectiveMonotone || linearizer->objectiveInvolvesLength() ||
      linearizer->objectiveInvolvesNonTemporal())
    return true;
  // This configuration bit asks for the complete search even when the objective has passed the
  // tests above.
  return (static_cast<std::uint64_t>(ZovIntParameterValue(solver, ZovParamSearchConfiguration)) & 0x40000) != 0;
}

ZovKSRGoalI* compositeThen(ZovKSRGoalI* a, ZovKSRGoalI* b) {
  if (!a) return b;
  if (!b) return a;
  return ZovAnd(a, b);
}

// The labelling of every integer variable of the model, smallest domain first.
ZovKSRGoalI* compositeLabelling(KivCPI* solver) {
  ZovLaCPConverter* converter = solver->getConverter();
  if (!converter) return nullptr;
  ZovKSRIntVarArray ints;
  ZovKSRFloatVarArray floats;
  converter->collectVariables(ints, floats);
  const std::int64_t n = ints.getSize();
  if (n == 0) return nullptr;
  std::vector<ZovKSRIntVarI*> vars;
  for (std::int64_t i = 0; i < n; ++i)
    if (auto* x = dynamic_cast<ZovKSRIntVarI*>(ints[i])) vars.push_back(x);
  if (vars.empty()) return nullptr;
  ZovManagerI* m = solver->getManager();
  return ZovKSRGenerate(ZovMakeIntVarArray(m, static_cast<std::int64_t>(vars.size()), vars.data()),
                        &ZovChooseMinSizeInt);
}

// The chain is built when the goal is executed, not when it is made, so it reflects the scheduler,
// variables and objective of the solver at that moment.
class CompositeCompletionGoalI final : public ZovKSRGoalI {
public:
  CompositeCompletionGoalI(ZovManagerI* m, KivCPI* solver, CompositeCompletionKind kind)
      : ZovKSRGoalI(m), solver_(solver), kind_(kind) {}
  ZovKSRGoalI* execute() override {
    ZovKSRGoalI* goal = nullptr;
    if (ZovsSchedulerI* s = compositeSchedulerOf(solver_)) goal = schedulingPart(s);
    // Labelling comes after the scheduling part, so it has to branch only on the variables that
    // the scheduling searches and their propagation leave open. A missing part is null and drops
    // out of the chain.
    goal = compositeThen(goal, compositeLabelling(solver_));
    if (solver_->hasObjective()) goal = compositeThen(goal, solver_->getDefaultSearch()->makeGoal());
    return goal;
  }

protected:
  const char* getClassText() const override {
    switch (kind_) {
      case CompositeCompletionKind::Simple:
        return "ZovSimpleCompletionGoalInternal";
      case CompositeCompletionKind::StartingPoint:
        return "ZovStartingPointSimpleCompletionGoal";
      default:
        return "ZovSolutionGuidedCompletionGoal";
    }
  }

private:
  // Set-times search over every interval, rank search over every resource (skipping sequenced
  // ones), then the state functions' forward search.
  ZovKSRGoalI* schedulingPart(ZovsSchedulerI* s) {
    KivRandomBaseI* random = manager_->getRandom();
    std::int32_t oracle = 0;
    bool complete = false;
    const ZovsSetTimesTIChooserI* chooser = nullptr;
    switch (kind_) {
      case CompositeCompletionKind::Simple: {
        s->collectPhaseVariables(ZovsPhaseSummary{});
        s->updateActiveFlag();
        const ZovsRelaxationOptions options = s->getRelaxationOptions();
        // Any one of the three options is enough for an oracle, and an oracle in turn switches on
        // the complete set-times search whatever the objective. With none of them set, the oracle
        // is 0 and the objective condition alone decides.
        const bool useOracle = options.useRelaxation || options.optionA || options.optionB;
        oracle = useOracle ? 1 : 0;
        complete = useOracle || compositeObjectiveCondition(solver_, s);
        break;
      }
      case CompositeCompletionKind::StartingPoint:
        // The starting values stand: no oracle, no complete mode and no special chooser.
        break;
      case CompositeCompletionKind::SolutionGuided:
        oracle = 2;
        complete = compositeObjectiveCondition(solver_, s);
        chooser = manager_->make<ZovsSetTimesOracleBreakTiesTIChooserI>();
        // Under multi-point search set-times gets no generator. The rank search receives the same
        // null and makes its own generator for it.
        if (solver_->getSearchType() == ZovMultiPoint) random = nullptr;
        break;
    }
    // The guide used by set-times is not passed on to the rank search in the solution-guided case;
    // the simple case uses the same oracle value for both.
    const std::int32_t rankOracle = kind_ == CompositeCompletionKind::SolutionGuided ? 0 : oracle;
    // Has to precede the set-times goal in the chain, so that the mode is on when that goal
    // starts.
    ZovKSRGoalI* goal = complete ? ZovsTurnOnCompleteSetTimes(s) : nullptr;
    goal = compositeThen(goal, ZovsSetTimes(s, nullptr, 0, oracle, random, chooser, 0.5));
    // A null list with count 0 stands for all resources of the scheduler. The first true keeps the
    // search on one resource until it is ranked, the last one skips the resources that carry a
    // sequence.
    goal = compositeThen(goal, ZovsStartRankSearch(s, nullptr, 0, nullptr, nullptr, true, rankOracle, random, true));
    return compositeThen(goal, ZovsMakeEnumerateSegmentsForwardGoal(s));
  }

  KivCPI* solver_;
  CompositeCompletionKind kind_;
};

}  // namespace

ZovKSRGoalI* ZovMakeSimpleCompletionGoal(KivCPI* solver) {
  ZovManagerI* m = solver->getManager();
  return m->make<CompositeCompletionGoalI>(m, solver, CompositeCompletionKind::Simple);
}

ZovKSRGoalI* ZovMakeStartingPointSimpleCompletionGoal(KivCPI* solver) {
  ZovManagerI* m = solver->getManager();
  return m->make<CompositeCompletionGoalI>(m, solver, CompositeCompletionKind::StartingPoint);
}

ZovKSRGoalI* ZovMakeSolutionGuidedCompletionGoal(KivCPI* solver) {
  ZovManagerI* m = solver->getManager();
  return m->make<CompositeCompletionGoalI>(m, solver, CompositeCompletionKind::SolutionGuided);
}

// The objective bound improvement of the default search: the objective's lower bound is raised by
// dichotomy over nested propagations of objective windows.
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"

namespace {
// Posts low <= objective <= high, then reads the bounds propagation leaves into the two vectors.
// Every vector of the window is at least the criteria's minima and at most their maxima, but on a
// lexicographic objective these can lie below low (above high): a criterion after the first is
// bounded only once the ones before it are fixed. Taken as they come, they moved the window back
// and the dichotomy went round for ever; a vector is kept where it is the tighter bound.
class FixObjRangeI final : public ZovKSRGoalI {
public:
  FixObjRangeI(ZovManagerI* m, const ZovKSRObjective* objective, ZovKSRObjectiveValue* low, ZovKSRObjectiveValue* high)
      : ZovKSRGoalI(m), objective_(objective), low_(low), high_(high) {}
  ZovKSRGoalI* execute() override {
    objective_->postBounds(*low_, *high_);
    const ZovKSRObjectiveValue minima = objective_->getLowerBounds();
    const ZovKSRObjectiveValue maxima = objective_->getUpperBounds();
    if (!objective_->isGreater(minima, *low_)) *low_ = minima;
    if (!objective_->isGreater(*high_, maxima)) *high_ = maxima;
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovSMFixObjRange"; }

private:
  const ZovKSRObjective* objective_;
  ZovKSRObjectiveValue* low_;
  ZovKSRObjectiveValue* high_;
};

class PostUpperBoundI final : public ZovKSRGoalI {
public:
  PostUpperBoundI(ZovManagerI* m, const ZovKSRObjective* objective, const ZovKSRObjectiveValue* bound)
      : ZovKSRGoalI(m), objective_(objective), bound_(bound) {}
  ZovKSRGoalI* execute() override {
    if (ZovKSRConstraintI* c = objective_->makeUpperBoundConstraint(*bound_)) manager_->add(c);
    return nullptr;
  }

private:
  const ZovKSRObjective* objective_;
  const ZovKSRObjectiveValue* bound_;
};

// A nested search on the goal: whether it found a solution; the state is restored.
bool tryGoal(ZovManagerI* m, ZovKSRGoalI* goal) {
  ZovSearchScope search(m, goal);
  const bool found = search->next();
  search->restart();
  return found;
}
}  // namespace

void ZovDefaultSearch::improveObjectiveBound(ZovKSRObjectiveValue& improved, ZovKSRObjectiveValue& infinite) {
  ZovManagerI* m = solver->getManager();
  const std::int64_t v = static_cast<std::int64_t>(ZovParameterValue(solver, ZovParamRestartVerbosity));
  ZovKSRObjectiveValue low = objective->getLowerBounds();
  ZovKSRObjectiveValue high = objective->getUpperBounds();
  infinite = objective->makeInfiniteValue();
  std::ostream& os = solver->out();
  if (v > 20) os << "> Impv bound" << std::endl;
  bool r = false;
  if (objective->isGreater(objective->makeMinusInfiniteValue(), low)) {
    r = tryGoal(m, m->make<PostUpperBoundI>(m, objective, &low));
    if (v >= 22) os << " .. Try : [" << low << ", \t" << low << "] (" << r << ")" << std::endl;
  }
  if (!r) {
    low = objective->nextValue(low);
    ZovKSRObjectiveValue mid = objective->combineValues(low, high, false);
    while (mid.getCount() > 0 && !objective->failsToImprove(low, high) && objective->isGreater(low, mid) &&
           objective->isGreater(mid, high)) {
      if (v >= 22) os << " .. Try : [" << low << ", \t" << mid << "] ";
      // On success the window's propagated bounds come back in low and mid.
      if (tryGoal(m, m->make<FixObjRangeI>(m, objective, &low, &mid))) {
        if (v >= 22) os << ": Success" << std::endl;
        high = mid;
      } else {
        if (v >= 22) os << ": Failure" << std::endl;
        low = objective->nextValue(mid);
      }
      mid = objective->combineValues(low, high, false);
    }
    if (v > 20) os << "> Improved bound = " << low << std::endl;
  }
  improved = low;
}

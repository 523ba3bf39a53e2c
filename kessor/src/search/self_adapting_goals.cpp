/*
 * Builds one self-adapting goal from lists of search goals: the goals of a list become
 * alternatives of a choice, and the choices of successive phases are chained in phase order. Null
 * stands for an empty part and is skipped, and the solver is made the owner of the goals created
 * directly here.
 */
#include "zovp/search/self_adapting_goals.h"

#include <memory>

#include "zovp/search/default_search.h"
#include "zovp/solver/solver.h"

namespace {
template <class T>
T* ownedBy(KivCPI* solver, std::unique_ptr<T> object) {
  // The unique_ptr lets go only after the registration, so an exception thrown by it does not leak
  // the object.
  solver->addOwnedObject(object.get());
  return object.release();
}
}  // namespace

KivSelfAdaptingI* ZovSelfAdaptingOr(const std::vector<ZovKSRGoalI*>& goals, KivCPI* solver) {
  if (goals.empty()) return nullptr;
  if (goals.size() == 1) return ownedBy(solver, std::make_unique<KivSelfAdaptingGoalI>(solver, goals[0]));
  KivSelfAdaptingOrI* choice = ownedBy(solver, std::make_unique<KivSelfAdaptingOrI>(solver));
  for (ZovKSRGoalI* g : goals) choice->add(ownedBy(solver, std::make_unique<KivSelfAdaptingGoalI>(solver, g)));
  // Runs once all alternatives have been added.
  choice->setUp();
  return choice;
}

KivSelfAdaptingI* ZovMakeSelfAdaptingSearchGoal(ZovDefaultSearch* search, bool withObjective) {
  KivCPI* solver = search->getSolver();
  KivSelfAdaptingI* result = nullptr;
  for (const std::vector<ZovKSRGoalI*>& phase : search->getPhaseGoalArrays()) {
    KivSelfAdaptingI* choice = ZovSelfAdaptingOr(phase, solver);
    if (!choice) continue;
    result = result ? ZovSelfAdaptingAnd(result, choice) : choice;
  }
  if (withObjective && search->hasObjective() && result)
    if (ZovKSRGoalI* objective = search->makeGoal())
      result = ZovSelfAdaptingAnd(result, ZovSelfAdaptingOr({objective}, solver));
  return result;
}

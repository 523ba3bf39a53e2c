/*
 * Wraps the writing back of a stored solution in a goal, so that a search can run it as one step
 * that leaves no subgoal.
 */
#include "zovp/search/restore_solution.h"

#include <ostream>

#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/solver/solver.h"

ZovKSRRestoreSolutionGoalI::ZovKSRRestoreSolutionGoalI(KivCPI* solver, KivSolutionI* solution)
    : ZovKSRGoalI(solver->getManager()), solver_(solver), solution_(solution) {}

ZovKSRGoalI* ZovKSRRestoreSolutionGoalI::execute() {
  // A failure empties the queue and its freeze depth with it.
  ZovPropagationQueue* queue = manager_->getQueue();
  // The whole restore runs inside one freeze; a failure on the way can skip the unfreeze below.
  queue->freeze();
  solution_->restore(solver_);
  queue->unfreeze();
  return nullptr;
}

void ZovKSRRestoreSolutionGoalI::display(std::ostream& os) const {
  os << "Restoring solution (";
  solution_->display(os);
  os << ") ";
}

ZovKSRGoalI* ZovKSRRestoreSolution(KivCPI* solver, KivSolutionI* solution) {
  return solver->getManager()->make<ZovKSRRestoreSolutionGoalI>(solver, solution);
}

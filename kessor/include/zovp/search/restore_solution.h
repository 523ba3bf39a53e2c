// The goal that restores a stored solution into a running search: the solution's values are
// applied to the solver's variables under one frozen propagation, so that the constraints see them
// together.
#pragma once

#include <iosfwd>

#include "zovp/kernel/search.h"
#include "zovp/solver/stage_entries.h"

class KivCPI;
class KivSolutionI;

class ZovKSRRestoreSolutionGoalI : public ZovKSRGoalI {
public:
  ZovKSRRestoreSolutionGoalI(KivCPI* solver, KivSolutionI* solution);
  // Restores the solution through its solution operations of the solver, then propagates; a value
  // that violates the constraints fails the branch.
  ZovKSRGoalI* execute() override;
  // "Restoring solution (" the solution ") ", named or not.
  void display(std::ostream& os) const override;
  KivCPI* getSolver() const { return solver_; }
  KivSolutionI* getSolution() const { return solution_; }

private:
  KivCPI* solver_;
  KivSolutionI* solution_;
};

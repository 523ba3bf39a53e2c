// A solution getter over a solution of the modelling layer: the values of its numeric variables
// and its schedule (the saved intervals, the orders of the saved sequences and the heights of the
// saved cumul atoms). Installed on an evaluator, the scheduling nodes read the schedule; the
// evaluator's stamp must move (advanceStamp) for nodes already computed to read it again.
#pragma once

#include "kiv/solution.h"
#include "kivqel/eval/label_callback.h"

class KivSolutionScheduleGetterI : public KivModelEvaluatorSolutionGetterI {
  KIV_RTTI_DECLARE(KivSolutionScheduleGetterI)
public:
  // The solution is not owned.
  KivSolutionScheduleGetterI(KivEnvI* env, const KivSolution& solution)
      : KivModelEvaluatorSolutionGetterI(env, solution.getImpl()), solution_(solution) {}
  ~KivSolutionScheduleGetterI() override;

  // The saved value (the solution's exception for a variable it does not hold).
  KivNum getValue(KivNumVarI* var) override;
  bool isActive() override { return true; }
  bool hasSchedule() override { return true; }
  // Presence: -1 for an interval the solution does not hold or holds undetermined. Start and end
  // need a saved interval with bound values (KivWrongUsage "KivSolutionScheduleGetterI: interval
  // not in the solution" without one, the solution's exception for unbound ones); the size is the
  // saved size when it is bound, else the length.
  KivInt getIntervalValue(KivIntervalVarI* interval, KivInt kind) override;
  // From the saved sequence's first interval along its next arcs, skipping the intervals saved
  // absent; false without a saved sequence or without a first interval. An order that comes back
  // on itself raises KivWrongUsage "KivSolutionScheduleGetterI: cyclic order of sequence".
  bool getSequenceOrder(KivIntervalSequenceVarI* sequence, std::vector<KivIntervalVarI*>& order) override;
  // The saved atom's value when its range is a single value.
  bool getAtomHeight(KivExtractableI* atom, KivInt& height) override;

private:
  KivSolution solution_;
};

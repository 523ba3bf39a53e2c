// Label callbacks (kiv/label_callback.h) and solution getters. A solution getter supplies the
// variable values of a solution: while one is set and active, the evaluator's float evaluation of
// a numeric variable answers the getter's value.
#pragma once

#include <vector>
#include "kiv/label_callback.h"
#include "kiv/solution_manager.h"

#include "kiv/types.h"

class KivExtractableI;
class KivIntervalSequenceVarI;
class KivIntervalVarI;
class KivModelEvaluatorI;
class KivNumVarI;

// The solution values the evaluator reads while the getter is active.
class KivModelEvaluatorSolutionGetterI : public KivModelEvaluatorSolutionGetterBaseI {
  KIV_RTTI_DECLARE(KivModelEvaluatorSolutionGetterI)
public:
  KivModelEvaluatorSolutionGetterI(KivEnvI* env, void* object) : KivModelEvaluatorSolutionGetterBaseI(env, object) {}
  ~KivModelEvaluatorSolutionGetterI() override;
  // The solution value of a numeric variable.
  virtual KivNum getValue(KivNumVarI* var) = 0;
  // The dual value and the slack of a constraint, the reduced cost of a variable (the object may
  // be null when the expression asked about stands for none); 0 here, for getters of solutions
  // without them.
  virtual KivNum getDual(KivExtractableI* constraint);
  virtual KivNum getSlack(KivExtractableI* constraint);
  virtual KivNum getReducedCost(KivExtractableI* variable);
  // False here.
  virtual bool isActive();
  // Whether the solution is that of the model with its integer variables converted to floats; a
  // decision expression over integer variables then has no value of its own. False here.
  virtual bool hasConvertedIntegerVariables() const;
  // A state function in the solution: the number of its segments (query 0), the start (1), end (2)
  // or value (3) of the segment at position argument, or its value at the point argument (4); a
  // value below 0 means no state. KivNotImplemented here, for getters of solutions without state
  // functions.
  virtual KivInt getStateFunctionValue(KivExtractableI* function, KivInt query, KivInt argument);

  // The schedule of the solution, read by the scheduling nodes while the getter is active and
  // holds one (hasSchedule; false here, the nodes then read the variables' own bounds). The value
  // of an interval variable by kind: 0 presence (1 present, 0 absent, -1 not known: the node
  // keeps the variable's bounds), 2 start, 3 end, 5 size.
  virtual bool hasSchedule();
  virtual KivInt getIntervalValue(KivIntervalVarI* interval, KivInt kind);
  // The present intervals of a sequence in their order; false when the solution holds no order
  // for it (false here).
  virtual bool getSequenceOrder(KivIntervalSequenceVarI* sequence, std::vector<KivIntervalVarI*>& order);
  // The height of a cumul atom of a height range; false when the solution holds none (false here).
  virtual bool getAtomHeight(KivExtractableI* atom, KivInt& height);
};

// The getter whose solution the evaluator is looking at: its solution getter when that is one of
// this kind and active, else null.
KivModelEvaluatorSolutionGetterI* KivEvalActiveSolution(const KivModelEvaluatorI* evaluator);

// A plain variable's value in that solution as the evaluator takes it: rounded to the nearest
// integer for an integer or Boolean variable.
KivNum KivEvalVariableSolutionValue(KivModelEvaluatorSolutionGetterI* solution, KivNumVarI* variable);

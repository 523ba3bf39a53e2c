// Label callbacks (kiv/label_callback.h) and solution getters. A solution getter supplies the
// variable values of a solution: while one is set and active, the evaluator's float evaluation of
// a numeric variable answers the getter's value.
#pragma once

#include "kiv/label_callback.h"
#include "kiv/solution_manager.h"
#include "kiv/types.h"

class KivExtractableI;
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
  // A state function in the solution: the number of its segments (query 0), the start (1), end (2)
  // or value (3) of the segment at position argument, or its value at the point argument (4); a
  // value below 0 means no state. KivNotImplemented here, for getters of solutions without state
  // functions.
  virtual KivInt getStateFunctionValue(KivExtractableI* function, KivInt query, KivInt argument);
};

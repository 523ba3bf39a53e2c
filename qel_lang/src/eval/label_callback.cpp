/*
 * Supplies the default answers of a solution getter and two helpers that read a solution through
 * it. By default a getter is inactive, has no schedule and gives zero for duals, slacks and
 * reduced costs; a derived class overrides what it can provide.
 */
#include "kivqel/eval/label_callback.h"

#include <cmath>

#include "kiv/exception.h"
#include "kiv/model_evaluator.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivModelEvaluatorSolutionGetterI, KivModelEvaluatorSolutionGetterBaseI)

KivModelEvaluatorSolutionGetterI::~KivModelEvaluatorSolutionGetterI() = default;
KivNum KivModelEvaluatorSolutionGetterI::getDual(KivExtractableI*) { return 0; }
KivNum KivModelEvaluatorSolutionGetterI::getSlack(KivExtractableI*) { return 0; }
KivNum KivModelEvaluatorSolutionGetterI::getReducedCost(KivExtractableI*) { return 0; }
bool KivModelEvaluatorSolutionGetterI::isActive() { return false; }
bool KivModelEvaluatorSolutionGetterI::hasConvertedIntegerVariables() const { return false; }
KivInt KivModelEvaluatorSolutionGetterI::getStateFunctionValue(KivExtractableI*, KivInt, KivInt) {
  throw KivNotImplemented("KivModelEvaluatorSolutionGetterI::getStateFunctionValue");
}
bool KivModelEvaluatorSolutionGetterI::hasSchedule() { return false; }
KivInt KivModelEvaluatorSolutionGetterI::getIntervalValue(KivIntervalVarI*, KivInt) {
  throw KivWrongUsage("KivModelEvaluatorSolutionGetterI::getIntervalValue");
}
// False means that no order is known; the vector is left as it was.
bool KivModelEvaluatorSolutionGetterI::getSequenceOrder(KivIntervalSequenceVarI*, std::vector<KivIntervalVarI*>&) {
  return false;
}
bool KivModelEvaluatorSolutionGetterI::getAtomHeight(KivExtractableI*, KivInt&) { return false; }

KivModelEvaluatorSolutionGetterI* KivEvalActiveSolution(const KivModelEvaluatorI* evaluator) {
  KivModelEvaluatorSolutionGetterBaseI* getter = evaluator->getSolutionGetter();
  // The type test must precede the downcast, and null tells callers that there is no solution to
  // read.
  if (getter == nullptr || !getter->isType(KivModelEvaluatorSolutionGetterI::GetTypeInfo())) return nullptr;
  auto* solution = static_cast<KivModelEvaluatorSolutionGetterI*>(getter);
  return solution->isActive() ? solution : nullptr;
}

KivNum KivEvalVariableSolutionValue(KivModelEvaluatorSolutionGetterI* solution, KivNumVarI* variable) {
  const KivNum value = solution->getValue(variable);
  // A variable without a domain counts as type 2 and keeps its raw value. Types 1 and 3 are
  // rounded to the nearest integer, so 2.9999999 gives 3.
  const KivInt type = variable->getDomain() != nullptr ? variable->getType() : 2;
  return type == 1 || type == 3 ? static_cast<KivNum>(static_cast<KivInt>(std::round(value))) : value;
}

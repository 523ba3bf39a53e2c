#include "kivqel/eval/label_callback.h"

#include "kiv/exception.h"

KIV_RTTI_DEFINE(KivModelEvaluatorSolutionGetterI, KivModelEvaluatorSolutionGetterBaseI)

KivModelEvaluatorSolutionGetterI::~KivModelEvaluatorSolutionGetterI() = default;
KivNum KivModelEvaluatorSolutionGetterI::getDual(KivExtractableI*) { return 0; }
KivNum KivModelEvaluatorSolutionGetterI::getSlack(KivExtractableI*) { return 0; }
KivNum KivModelEvaluatorSolutionGetterI::getReducedCost(KivExtractableI*) { return 0; }
bool KivModelEvaluatorSolutionGetterI::isActive() { return false; }
KivInt KivModelEvaluatorSolutionGetterI::getStateFunctionValue(KivExtractableI*, KivInt, KivInt) {
  throw KivNotImplemented("KivModelEvaluatorSolutionGetterI::getStateFunctionValue");
}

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
bool KivModelEvaluatorSolutionGetterI::hasSchedule() { return false; }
KivInt KivModelEvaluatorSolutionGetterI::getIntervalValue(KivIntervalVarI*, KivInt) {
  throw KivWrongUsage("KivModelEvaluatorSolutionGetterI::getIntervalValue");
}
bool KivModelEvaluatorSolutionGetterI::getSequenceOrder(KivIntervalSequenceVarI*, std::vector<KivIntervalVarI*>&) {
  return false;
}
bool KivModelEvaluatorSolutionGetterI::getAtomHeight(KivExtractableI*, KivInt&) { return false; }

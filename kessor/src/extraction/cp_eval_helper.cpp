// The plain evaluation helper of a CP solver: class tests of modelling-layer objects and values of
// data expressions through the solver's model evaluator.
#include "zovp/extraction/cp_eval_helper.h"

#include "kiv/algorithm.h"
#include "kiv/all_diff.h"
#include "kiv/array_functions.h"
#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/model_evaluator.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/value_array_expr.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivCPEvalHelperI, KivRtti)

KivCPEvalHelperI::~KivCPEvalHelperI() = default;

KivCPEvalHelperI* KivCPEvalHelperI::makeClone(KivCPI* solver) const {
  return new KivCPEvalHelperI(solver ? solver : solver_);
}

bool KivCPEvalHelperI::isOneOf(const KivExtractableI* e, const KivTypeToken* tokens, int count) {
  if (!e) return false;
  for (int i = 0; i < count; ++i)
    if (e->isType(tokens[i])) return true;
  return false;
}

bool KivCPEvalHelperI::isAllDiff(const KivExtractableI* e) const { return e && e->isType(KivAllDiffI::GetTypeInfo()); }

bool KivCPEvalHelperI::isAllMinDistance(const KivExtractableI* e) const {
  return e && e->isType(KivAllMinDistanceI::GetTypeInfo());
}

bool KivCPEvalHelperI::isNoOverlap(const KivExtractableI*) const { return false; }

bool KivCPEvalHelperI::isCountDifferent(const KivExtractableI* e) const {
  return e && e->isType(KivCountDifferentI::GetTypeInfo());
}

KivModelEvaluatorI* KivCPEvalHelperI::getEvaluator() const {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(solver_->getModelEvaluator());
  if (!evaluator) throw KivAlgorithm::ExtractFailure();
  return evaluator;
}

bool KivCPEvalHelperI::hasVariableIndex(KivExtractableI* e) const {
  if (!e) return false;
  const KivTypeToken type = e->getTypeInfo();
  KivExtractableI* index = nullptr;
  if (type == KivIntArrayElementI::GetTypeInfo())
    index = static_cast<KivIntArrayElementI*>(e)->getExpr();
  else if (type == KivNumArrayElementI::GetTypeInfo())
    index = static_cast<KivNumArrayElementI*>(e)->getExpr();
  else if (type == KivNumExprArrayElementI::GetTypeInfo())
    index = static_cast<KivNumExprArrayElementI*>(e)->getIndex();
  if (!index) return false;
  return getEvaluator()->hasDecisionVar(index);
}

KivInt KivCPEvalHelperI::evalInt(KivIntExprI* expr) const {
  if (!expr) throw KivAlgorithm::ExtractFailure();
  KivModelEvaluatorI* evaluator = getEvaluator();
  if (evaluator->hasDecisionVar(expr)) throw KivAlgorithm::ExtractFailure();
  return evaluator->evaluate(expr);
}

bool KivCPEvalHelperI::evalBool(KivIntExprI* expr) const { return evalInt(expr) != 0; }

KivNum KivCPEvalHelperI::evalNum(KivNumExprI* expr) const {
  if (!expr) throw KivAlgorithm::ExtractFailure();
  KivModelEvaluatorI* evaluator = getEvaluator();
  if (evaluator->hasDecisionVar(expr)) throw KivAlgorithm::ExtractFailure();
  return evaluator->evaluate(expr);
}

KivExtractableI* KivCPEvalHelperI::getElementItem(KivExtractableI* e) const {
  if (!e || e->getTypeInfo() != KivNumExprArrayElementI::GetTypeInfo()) return nullptr;
  auto* element = static_cast<KivNumExprArrayElementI*>(e);
  const KivInt position = evalInt(element->getIndex());
  // The position is checked: an index outside the array selects nothing.
  if (position < 0 || position >= element->getSize()) throw KivAlgorithm::ExtractFailure();
  return element->getElement(position);
}

bool KivCPEvalHelperI::isSchedulingConstraint(const KivExtractableI* e) const {
  static const KivTypeToken tokens[] = {KivAlwaysInI::GetTypeInfo(),
                                        KivStateAlwaysI::GetTypeInfo(),
                                        KivExprAlwaysInI::GetTypeInfo(),
                                        KivExecuteI::GetTypeInfo(),
                                        KivForbidTimesI::GetTypeInfo(),
                                        KivPrecedenceI::GetTypeInfo(),
                                        KivStatusRelationI::GetTypeInfo(),
                                        KivSpanI::GetTypeInfo(),
                                        KivSynchronizeI::GetTypeInfo(),
                                        KivAlternativeI::GetTypeInfo(),
                                        KivIntervalMapConstraintI::GetTypeInfo()};
  return isOneOf(e, tokens, static_cast<int>(sizeof tokens / sizeof tokens[0]));
}

bool KivCPEvalHelperI::isConstOrSchedulingConstraint(const KivExtractableI* e) const {
  return (e && e->isType(KivConstConstraintI::GetTypeInfo())) || isSchedulingConstraint(e);
}

bool KivCPEvalHelperI::isForbidTimes(const KivExtractableI* e) const {
  return e && e->isType(KivForbidTimesI::GetTypeInfo());
}

// The plain evaluation helper of a CP solver: class tests of modelling-layer objects and values of
// data expressions through the solver's model evaluator.
#include "zovp/extraction/cp_eval_helper.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/all_diff.h"
#include "kiv/array_functions.h"
#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/model_evaluator.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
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

bool KivCPEvalHelperI::isNoOverlap(const KivExtractableI* e) const {
  return e && e->isType(KivNoOverlapI::GetTypeInfo());
}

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
                                        KivSequenceNextConstraintI::GetTypeInfo(),
                                        KivSequenceBeforeConstraintI::GetTypeInfo(),
                                        KivNoOverlapI::GetTypeInfo(),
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

void KivCPEvalHelperI::getForbidTimesData(KivExtractableI* ct, KivIntervalExprI*& interval, KivInt& value,
                                          KivParameterI*& function) const {
  if (!isForbidTimes(ct)) throw KivWrongUsage("ASSERT FAILED: The constraint is not a forbid times constraint!");
  auto* forbid = static_cast<KivForbidTimesI*>(ct);
  interval = forbid->getInterval();
  value = forbid->getKind();
  auto* data = dynamic_cast<KivAdvPiecewiseFunctionI*>(forbid->getFunction());
  function = data ? data->getSegmentedFunction() : nullptr;
}

KivParameterI* KivCPEvalHelperI::getPiecewiseFunction(KivIntervalVarEvalI* e) const {
  if (!e) return nullptr;
  KivAdvPiecewiseFunctionExprI* chosen = e->getFunctionExpr();
  if (!chosen) return e->getFunctionObject();
  // Only a function given by data has its values here; the others are the language's.
  if (chosen->getTypeInfo() != KivAdvPiecewiseFunctionI::GetTypeInfo())
    throw KivWrongUsage("KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  return static_cast<KivAdvPiecewiseFunctionI*>(chosen)->getSegmentedFunction();
}

KivExtractableI* KivCPEvalHelperI::getStateFunction(KivExtractableI* e) const { return e; }

KivExtractableI* KivCPEvalHelperI::selectedElement(KivExtractableI* subMap) const {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(solver_->getModelEvaluator());
  if (!evaluator) throw KivAlgorithm::ExtractFailure();
  evaluator->getOrExtractEvalExpr(subMap);
  if (!evaluator->hasNodeObject(subMap)) throw KivAlgorithm::ExtractFailure();
  KivExtractableI* element = evaluator->getNodeObject(subMap);
  if (!element) throw KivAlgorithm::ExtractFailure();
  return element;
}

namespace {
// A sub-map of the family whose node selects an object of the class (a sub-map of cumul functions
// is a cumul function expression itself, so the family is tested first), or an object of the
// class.
template <class Plain, class Family, class Select>
KivExtractableI* resolvedOperand(KivExtractableI* e, Select select) {
  if (e && e->isType(Family::GetTypeInfo())) {
    KivExtractableI* element = select(e);
    if (!element->isType(Plain::GetTypeInfo())) throw KivAlgorithm::ExtractFailure();
    return element;
  }
  if (e && e->isType(Plain::GetTypeInfo())) return e;
  throw KivAlgorithm::ExtractFailure();
}
}  // namespace

KivExtractableI* KivCPEvalHelperI::resolveCumulFunction(KivExtractableI* e) const {
  return resolvedOperand<KivCumulFunctionExprI, KivCumulFunctionExprSubMapExprI>(
      e, [this](KivExtractableI* subMap) { return selectedElement(subMap); });
}

KivExtractableI* KivCPEvalHelperI::resolveSequence(KivExtractableI* e) const {
  return resolvedOperand<KivIntervalSequenceVarI, KivIntervalSequenceVarSubMapExprI>(
      e, [this](KivExtractableI* subMap) { return selectedElement(subMap); });
}

KivIntervalVarI* KivCPEvalHelperI::resolveInterval(KivExtractableI* e) const {
  return static_cast<KivIntervalVarI*>(resolvedOperand<KivIntervalVarI, KivIntervalVarSubMapExprI>(
      e, [this](KivExtractableI* subMap) { return selectedElement(subMap); }));
}

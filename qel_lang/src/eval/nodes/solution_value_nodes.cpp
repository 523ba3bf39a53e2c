/*
 * Gives a dual, slack or reduced cost as a fixed range when a solution is being read, and an open
 * range otherwise. Both computeRange and setRangeInternal go through readValue, which asks for the
 * active solution afresh each time, so the node follows the evaluator's state without caching a
 * value.
 */
#include "solution_value_nodes.h"

#include <limits>

#include "kiv/adv_model_evaluator.h"
#include "kiv/solution_value_expr.h"
#include "kivqel/eval/label_callback.h"

KIV_RTTI_DEFINE(KivEvalDualExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalSlackExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalReducedCostExprI, KivEvalFloatExprI)

template <KivEvalSolutionValueKind Kind>
KivEvalSolutionValueNode<Kind>::KivEvalSolutionValueNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                         KivEvalNumExprI* operand)
    : KivEvalFloatExprI(evaluator, source), operand_(operand) {
  operand_->addDependent(this);
}

template <KivEvalSolutionValueKind Kind>
bool KivEvalSolutionValueNode<Kind>::readValue(KivNum& value) {
  // Without an active solution the result is false and value is left untouched, so callers must
  // test the result before using it.
  KivModelEvaluatorSolutionGetterI* getter = KivEvalActiveSolution(evaluator_);
  if (getter == nullptr) return false;
  // The object asked about: the constraint or variable the source names, else the object the
  // operand's node stands for.
  KivExtractableI* argument = static_cast<KivSolutionValueExprI*>(source_)->getArgument();
  if constexpr (Kind == KivEvalSolutionValueKind::ReducedCost) {
    // An argument that is not a decision variable is ignored, and the operand's node is asked for
    // its object instead.
    KivExtractableI* variable = argument != nullptr && argument->isDecisionVar() ? argument : nullptr;
    if (variable == nullptr) variable = operand_->getSubstitutionAsValue();
    value = getter->getReducedCost(variable);
  } else {
    KivExtractableI* constraint = argument != nullptr && argument->isConstraint() ? argument : nullptr;
    if (constraint == nullptr && operand_->isInt()) constraint = static_cast<KivEvalIntExprI*>(operand_)->makeValue();
    value = Kind == KivEvalSolutionValueKind::Dual ? getter->getDual(constraint) : getter->getSlack(constraint);
  }
  return true;
}

template <KivEvalSolutionValueKind Kind>
void KivEvalSolutionValueNode<Kind>::computeRange() {
  KivNum value = 0;
  if (readValue(value)) {
    lb_ = ub_ = value;
    return;
  }
  lb_ = -std::numeric_limits<KivNum>::infinity();
  ub_ = std::numeric_limits<KivNum>::infinity();
}

template <KivEvalSolutionValueKind Kind>
void KivEvalSolutionValueNode<Kind>::setRangeInternal(KivNum lb, KivNum ub) {
  KivNum value = 0;
  if (!readValue(value)) {
    // The bounds are stored as given, replacing the present ones without intersecting them.
    lb_ = lb;
    ub_ = ub;
    return;
  }
  // The solution's value cannot move, so a narrowing can only agree or fail: with 2.5, the range
  // [2, 3] leaves [2.5, 2.5], while [0, 2] aborts the evaluation.
  if (value < lb || value > ub) evaluator_->abortEvaluation();
  lb_ = ub_ = value;
}

template <KivEvalSolutionValueKind Kind>
void KivEvalSolutionValueNode<Kind>::normalize(KivEvalNormalizer* normalizer) {
  operand_->normalize(normalizer);
}

template <KivEvalSolutionValueKind Kind>
void KivEvalSolutionValueNode<Kind>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, operand_);
}

template class KivEvalSolutionValueNode<KivEvalSolutionValueKind::Dual>;
template class KivEvalSolutionValueNode<KivEvalSolutionValueKind::Slack>;
template class KivEvalSolutionValueNode<KivEvalSolutionValueKind::ReducedCost>;

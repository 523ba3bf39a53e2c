#include "constraint_extractors.h"

#include <cmath>
#include <vector>

#include "../eval_nodes.h"
#include "../nodes/constraint_nodes.h"
#include "extractor_entries.h"
#include "kiv/comparison.h"
#include "kiv/logical_constraints.h"
#include "kiv/model.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

KivEvalExprI* nodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  evaluator->extractOne(operand);
  return evaluator->getEvalExpr(operand);
}

KivEvalIntExprI* asInt(KivEvalExprI* node) {
  return node != nullptr && node->isInt() ? static_cast<KivEvalIntExprI*>(node) : nullptr;
}

KivEvalConstraintI* asConstraint(KivEvalExprI* node) {
  return node != nullptr && node->isConstraint() ? static_cast<KivEvalConstraintI*>(node) : nullptr;
}

KivEvalExprI* computed(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalComputedConstraintI>(evaluator, extractable);
}

KivEvalConstraintI* constant(KivQelModelEvaluatorI* evaluator, bool value) {
  return evaluator->makeNode<KivEvalConstConstraintI>(evaluator, nullptr, value);
}

enum class Comparison { Eq, Le, Ge, LT, GT };

// Comparisons of two integer nodes; any other operands are computed through the comparison's own
// evaluation.
template <Comparison Op>
KivEvalExprI* extractComparison(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* comparison = static_cast<KivBinaryNumConstraintI*>(extractable);
  KivEvalIntExprI* x = asInt(nodeOf(evaluator, comparison->getLeft()));
  KivEvalIntExprI* y = asInt(nodeOf(evaluator, comparison->getRight()));
  if (x == nullptr || y == nullptr) return computed(evaluator, extractable);
  bool xc = x->isConstant(), yc = y->isConstant();
  if (xc && yc) {
    KivInt a = x->getIntMin(), b = y->getIntMin();
    bool holds = Op == Comparison::Eq   ? a == b
                 : Op == Comparison::Le ? a <= b
                 : Op == Comparison::Ge ? a >= b
                 : Op == Comparison::LT ? a < b
                                        : a > b;
    return constant(evaluator, holds);
  }
  if constexpr (Op == Comparison::Eq) {
    if (yc) return evaluator->makeNode<KivEvalIntRangeI>(evaluator, extractable, x, y->getIntMin(), y->getIntMin());
    if (xc) return evaluator->makeNode<KivEvalIntRangeI>(evaluator, extractable, y, x->getIntMin(), x->getIntMin());
    return evaluator->makeNode<KivEvalIntEqI>(evaluator, extractable, x, y);
  } else if constexpr (Op == Comparison::Le || Op == Comparison::Ge) {
    // x <= y is y >= x: with one constant side, a bound on the other.
    KivEvalIntExprI* low = Op == Comparison::Le ? x : y;
    KivEvalIntExprI* high = Op == Comparison::Le ? y : x;
    if (low->isConstant()) return evaluator->makeNode<KivEvalIntGeCstI>(evaluator, extractable, high, low->getIntMin());
    if (high->isConstant())
      return evaluator->makeNode<KivEvalIntLeCstI>(evaluator, extractable, low, high->getIntMin());
    return evaluator->makeNode<KivEvalIntLeOffsetI>(evaluator, extractable, low, high, 0);
  } else if constexpr (Op == Comparison::LT) {
    return evaluator->makeNode<KivEvalIntLeOffsetI>(evaluator, extractable, x, y, 1);
  } else {
    return evaluator->makeNode<KivEvalIntLeOffsetI>(evaluator, extractable, y, x, 1);
  }
}

KivEvalConstraintI** nodeArray(KivQelModelEvaluatorI* evaluator, const std::vector<KivEvalConstraintI*>& nodes) {
  auto** array = static_cast<KivEvalConstraintI**>(
      evaluator->allocateNodeMemory(sizeof(KivEvalConstraintI*) * (nodes.size() + 1)));
  for (std::size_t i = 0; i < nodes.size(); ++i) array[i] = nodes[i];
  return array;
}

// Constant members are dropped; a false member makes the conjunction false at once.
KivEvalExprI* extractKivAndI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* conjunction = static_cast<KivAndI*>(extractable);
  std::vector<KivEvalConstraintI*> nodes;
  for (auto* cell = conjunction->getMembers().getFirst(); cell != nullptr; cell = cell->next) {
    KivEvalConstraintI* node = asConstraint(nodeOf(evaluator, cell->member));
    if (node == nullptr) return computed(evaluator, extractable);
    if (node->isConstant()) {
      if (node->getIntMax() == 0) return node;
      continue;
    }
    nodes.push_back(node);
  }
  if (nodes.empty()) return constant(evaluator, true);
  if (nodes.size() == 1) return nodes[0];
  return evaluator->makeNode<KivEvalAndI>(evaluator, extractable, static_cast<KivInt>(nodes.size()),
                                          nodeArray(evaluator, nodes));
}

KivEvalExprI* extractKivOrI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* disjunction = static_cast<KivOrI*>(extractable);
  std::vector<KivEvalConstraintI*> nodes;
  for (auto* cell = disjunction->getMembers().getFirst(); cell != nullptr; cell = cell->next) {
    KivEvalConstraintI* node = asConstraint(nodeOf(evaluator, cell->member));
    if (node == nullptr) return computed(evaluator, extractable);
    nodes.push_back(node);
  }
  return evaluator->makeNode<KivEvalOrI>(evaluator, extractable, static_cast<KivInt>(nodes.size()),
                                         nodeArray(evaluator, nodes));
}

KivEvalExprI* extractKivNotI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalConstraintI* node = asConstraint(nodeOf(evaluator, static_cast<KivNotI*>(extractable)->getNegated()));
  if (node == nullptr) return computed(evaluator, extractable);
  if (KivEvalConstraintI* opposite = node->getOpposite()) return opposite;
  return evaluator->makeNode<KivEvalNotI>(evaluator, extractable, node);
}

const KivExtractorEntry ConstraintEntries[] = {
    {&KivNumEqI::GetTypeIndex, &extractComparison<Comparison::Eq>},
    {&KivNumLeI::GetTypeIndex, &extractComparison<Comparison::Le>},
    {&KivNumGeI::GetTypeIndex, &extractComparison<Comparison::Ge>},
    {&KivNumLTI::GetTypeIndex, &extractComparison<Comparison::LT>},
    {&KivNumGTI::GetTypeIndex, &extractComparison<Comparison::GT>},
    {&KivAndI::GetTypeIndex, &extractKivAndI},
    {&KivOrI::GetTypeIndex, &extractKivOrI},
    {&KivNotI::GetTypeIndex, &extractKivNotI},
};

}  // namespace

void KivRegisterConstraintExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, ConstraintEntries);
}

// The operand walks of nodes that hold a fixed list of operand nodes, some of them optional
// (null): registering the node as their dependent, visiting them and normalising them, in order.
#pragma once

#include "kiv/eval_node.h"

template <class Operands>
void KivEvalRegisterWithOperands(KivEvalExprI* node, const Operands& operands) {
  for (KivEvalExprI* operand : operands)
    if (operand != nullptr) operand->addDependent(node);
}

// visit(node), then visitChild(node, operand) for each operand given.
template <class Operands>
void KivEvalAcceptOverOperands(KivEvalExprI* node, KivEvalExprVisitor* visitor, const Operands& operands) {
  visitor->visit(node);
  for (KivEvalExprI* operand : operands)
    if (operand != nullptr) visitor->visitChild(node, operand);
}

template <class Operands>
void KivEvalNormalizeOperands(KivEvalNormalizer* normalizer, const Operands& operands) {
  for (KivEvalExprI* operand : operands)
    if (operand != nullptr) operand->normalize(normalizer);
}

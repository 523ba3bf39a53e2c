// The operand walks shared by nodes that keep their operands as a list with absent (null) members:
// registration as a dependent, visits and normalisation, each in operand order.
#pragma once

#include "kiv/eval_node.h"

template <class Operands>
void KivEvalRegisterWith(KivEvalExprI* node, const Operands& operands) {
  for (KivEvalExprI* operand : operands)
    if (operand != nullptr) operand->addDependent(node);
}

// The node itself, then an edge to each operand.
template <class Operands>
void KivEvalAcceptOver(KivEvalExprI* node, KivEvalExprVisitor* visitor, const Operands& operands) {
  visitor->visit(node);
  for (KivEvalExprI* operand : operands)
    if (operand != nullptr) visitor->visitChild(node, operand);
}

template <class Operands>
void KivEvalNormalizeOver(KivEvalNormalizer* normalizer, const Operands& operands) {
  for (KivEvalExprI* operand : operands)
    if (operand != nullptr) operand->normalize(normalizer);
}

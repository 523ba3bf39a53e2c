/*
 * Walks an object graph depth first, touching the evaluator nodes it finds; the seen set ends
 * cycles and skips shared sub-objects.
 */
#include "reset_extract_visitor.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/eval_node.h"
#include "kiv/extractable.h"

void KivResetExtractVisitor::reset(KivExtractableI* object) {
  if (object == nullptr || !seen_.insert(object).second) return;
  if (KivEvalExprI* node = evaluator_->getEvalExpr(object)) node->touch();
  descend(object);
}

void KivResetExtractVisitor::visitChild(KivExtractableI*, KivExtractableI* child) { reset(child); }

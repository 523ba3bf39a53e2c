/*
 * Connects array elements chosen by keys to the evaluation nodes of the variables they select. For
 * intervals, selectedNode() resolves the variable and finds its node, and the bounds and the
 * fixing both go through it, so a link mirrors the node it stands for. The sequence link only
 * hands out the variable and leaves its node alone.
 */
#include "sched_sub_map_nodes.h"

#include "kiv/exception.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalIntervalSubMapExprI, KivEvalIntervalExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSubMapRootI, KivEvalIntervalSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSubMapSubI, KivEvalIntervalSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSequenceVarSubMapExprI, KivEvalIntervalSequenceExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSequenceVarSubMapRootI, KivEvalIntervalSequenceVarSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntervalSequenceVarSubMapSubI, KivEvalIntervalSequenceVarSubMapExprI)

namespace {

// The item a link selects, once it is the last dimension's and its keys are bound, as an object of
// the element class; null before, or for an item of another class.
template <class Element, class Link>
Element* selectedElement(Link& link) {
  if (!link.isLastDimension() || !link.indicesBound()) return nullptr;
  return dynamic_cast<Element*>(static_cast<KivExtractableI*>(link.getSubMap().getPointer()));
}

}  // namespace

KivIntervalVarI* KivEvalIntervalSubMapExprI::getSubstitution() { return selectedElement<KivIntervalVarI>(*this); }

KivEvalIntervalExprI* KivEvalIntervalSubMapExprI::selectedNode() {
  KivIntervalVarI* interval = getSubstitution();
  if (interval == nullptr) return nullptr;
  auto* evaluator = static_cast<KivModelEvaluatorI*>(evaluator_);
  // Extraction comes before the lookup because the keys may select an interval that nothing has
  // extracted so far. An interval that still has no interval node afterwards is an error, not an
  // undecided selection.
  evaluator->extractOne(interval);
  auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator_->getEvalExpr(interval));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, interval);
  return node;
}

void KivEvalIntervalSubMapExprI::computeBounds() {
  KivEvalIntervalExprI* node = selectedNode();
  if (node == nullptr)
    widen();
  else
    takeBounds(*node);
}

void KivEvalIntervalSubMapExprI::fixToEarliest() {
  refresh();
  KivEvalIntervalExprI* node = selectedNode();
  if (node == nullptr) return;
  node->fixToEarliest();
  // The bounds are taken after the node is fixed; taken earlier, the link would keep the wider
  // bounds from before.
  takeBounds(*node);
}

KivIntervalSequenceVarI* KivEvalIntervalSequenceVarSubMapExprI::getSubstitution() {
  return selectedElement<KivIntervalSequenceVarI>(*this);
}

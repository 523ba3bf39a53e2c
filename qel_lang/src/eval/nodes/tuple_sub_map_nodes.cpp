/*
 * Reads tuples of a map by following an integer node that yields a row number. The constructor
 * registers each level as a dependent of its row node, and computeValue and setValueInternal both
 * go through rowOf, which answers only on the last level and only with a bound row. Earlier levels
 * therefore hold a null value, and an imposed tuple passes them without a check.
 */
#include "tuple_sub_map_nodes.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/tuple_map.h"

KIV_RTTI_DEFINE(KivEvalTupleSubMapExprI, KivEvalTupleExprI)
KIV_RTTI_DEFINE(KivEvalTupleSubMapRootI, KivEvalTupleSubMapExprI)
KIV_RTTI_DEFINE(KivEvalTupleSubMapSubI, KivEvalTupleSubMapExprI)
KIV_RTTI_DEFINE(KivEvalTupleSubMapRootLastDimI, KivEvalTupleSubMapRootI)
KIV_RTTI_DEFINE(KivEvalTupleSubMapSubLastDimI, KivEvalTupleSubMapSubI)

KivEvalTupleSubMapExprI::KivEvalTupleSubMapExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                 KivTupleMapI* map, KivEvalIntExprI* row,
                                                 KivEvalTupleSubMapExprI* parent, bool lastDimension)
    : KivEvalTupleExprI(evaluator, source), map_(map), row_(row), parent_(parent), last_(lastDimension) {
  row_->addDependent(this);
}

KivEvalTupleSubMapExprI::~KivEvalTupleSubMapExprI() = default;

bool KivEvalTupleSubMapExprI::rowOf(KivInt& row) {
  // A bound row has equal ends, so its minimum is the row itself; otherwise the output argument is
  // left untouched.
  if (!last_ || !row_->isBound()) return false;
  row = row_->getIntMin();
  return true;
}

void KivEvalTupleSubMapExprI::computeValue() {
  KivInt row = 0;
  value_ = rowOf(row) ? makeTupleValue(map_->getTuples(), row) : nullptr;
}

void KivEvalTupleSubMapExprI::setValueInternal(void* value) {
  // Compared in the second buffer: the imposed tuple may be the node's own tuple object.
  KivInt row = 0;
  if (rowOf(row) && !KivEvalSameTuple(makeBufferValue(map_->getTuples(), row), value)) evaluator_->abortEvaluation();
}

void KivEvalTupleSubMapExprI::normalize(KivEvalNormalizer* normalizer) { row_->normalize(normalizer); }

void KivEvalTupleSubMapExprI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, row_);
}

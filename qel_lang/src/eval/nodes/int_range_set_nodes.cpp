/*
 * Fills an integer range's set by counting up from the lower bound to the upper one.
 */
#include "int_range_set_nodes.h"

#include "kiv/ordered_set.h"

KIV_RTTI_DEFINE(KivEvalIntRangeAsIntSetExprI, KivEvalIntRangeExprI)

void KivEvalIntRangeAsIntSetExprI::computeCollection() {
  KivEvalIntExprI* lbNode = getLowerBound();
  KivEvalIntExprI* ubNode = getUpperBound();
  // With either bound still open, no set is created or owned.
  if (!lbNode->isBound() || !ubNode->isBound()) return;
  KivIntSetI* set = KivEvalEmptySet(this, evaluator_->getEnv(), sortKind_);
  own(set);
  for (KivInt v = lbNode->getIntMin(), ub = ubNode->getIntMax(); v <= ub; ++v) set->add(v);
}

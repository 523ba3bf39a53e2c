// lb..ub as a set: the integers lb, lb+1, ..., ub in a set of the node's sort kind (empty when
// ub < lb), once both bounds are bound.
#pragma once

#include "collection_nodes.h"

class KivEvalIntRangeAsIntSetExprI : public KivEvalIntRangeExprI {
  KIV_RTTI_DECLARE(KivEvalIntRangeAsIntSetExprI)
public:
  using KivEvalIntRangeExprI::KivEvalIntRangeExprI;

protected:
  void computeCollection() override;
};

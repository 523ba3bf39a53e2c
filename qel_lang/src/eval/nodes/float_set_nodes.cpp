/*
 * Provides two float set nodes: a continuous range between two numeric nodes, rebuilt whenever its
 * bounds are recomputed, and a view that copies an integer set into a float set. Both register
 * with their operands and own the value they build. A value exists only once the operands are
 * known; until then callers get null, false or an Unbound exception.
 */
#include "float_set_nodes.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/model_evaluator.h"
#include "kiv/ordered_set.h"
#include "kiv/ranges.h"

KIV_RTTI_DEFINE(KivEvalNumRangeExprI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionAsNumCollectionI, KivEvalFloatCollectionExprI)

// ---- float ranges -----------------------------------------------------------------------------------

KivEvalNumRangeExprI::KivEvalNumRangeExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivEvalNumExprI* lb, KivEvalNumExprI* ub)
    : KivEvalFloatCollectionExprI(evaluator, source),
      lower_(lb),
      upper_(ub),
      constantBounds_(lb->isConstant() && ub->isConstant()) {
  lower_->addDependent(this);
  upper_->addDependent(this);
}

KivEvalNumRangeExprI::~KivEvalNumRangeExprI() { delete range_; }

bool KivEvalNumRangeExprI::isCollectionBound() { return constantBounds_ || (lower_->isBound() && upper_->isBound()); }

void KivEvalNumRangeExprI::computeRange() {
  constexpr KivNum Inf = std::numeric_limits<KivNum>::infinity();
  // The old range dies here, so a pointer from getRangeValue must not be kept across a
  // recomputation. Clearing the member first leaves null when the bounds turn out to be unknown.
  delete range_;
  range_ = nullptr;
  lb_ = -Inf;
  ub_ = Inf;
  if (!constantBounds_) {
    // The span covers each possible range: a lower node in [1, 3] and an upper node in [5, 8] give
    // 1..8.
    lb_ = std::min(lower_->getMin(), upper_->getMin());
    ub_ = std::max(lower_->getMax(), upper_->getMax());
  }
  if (!isCollectionBound()) return;
  KivNum lo = lower_->getMin();
  KivNum hi = upper_->getMax();
  if (lo > hi) {
    lo = 0;
    hi = -1;
  }
  range_ = new (evaluator_->getEnv()) KivNumRangeI(evaluator_->getEnv(), lo, hi);
}

KivNumRangeI* KivEvalNumRangeExprI::getRangeValue() {
  // The refresh must come first, or the pointer could belong to an earlier stamp.
  refresh();
  return range_;
}

KivRtti* KivEvalNumRangeExprI::getFreeCopyOfValue() {
  KivNumRangeI* range = getRangeValue();
  if (range == nullptr) throw KivModelEvaluator::Unbound(source_);
  return range->makeCopy(range->getEnv());
}

bool KivEvalFloatRangeBounds(KivEvalExprI* node, KivNum& lo, KivNum& hi) {
  // The type test guards the cast, so callers may pass a node of another kind, or null, and get
  // false with lo and hi untouched.
  if (node == nullptr || !node->isType(KivEvalNumRangeExprI::GetTypeInfo())) return false;
  KivNumRangeI* range = static_cast<KivEvalNumRangeExprI*>(node)->getRangeValue();
  if (range == nullptr) return false;
  lo = range->getLB();
  hi = range->getUB();
  return true;
}

// ---- integer set as float set -----------------------------------------------------------------------

KivEvalIntCollectionAsNumCollectionI::KivEvalIntCollectionAsNumCollectionI(KivAdvModelEvaluatorI* evaluator,
                                                                           KivExtractableI* source,
                                                                           KivEvalIntCollectionExprI* set)
    : KivEvalFloatCollectionExprI(evaluator, source), set_(set) {
  set_->addDependent(this);
}

void KivEvalIntCollectionAsNumCollectionI::computeCollection() {
  KivIntCollectionI* ints = set_->getCollection();
  // An operand without a set leaves this node without one too.
  if (ints == nullptr) return;
  // The smart pointer frees the partly filled set if adding a value throws; ownership passes to
  // the node only when the set is complete.
  std::unique_ptr<KivNumSetI> floats(KivEvalEmptySet(this, evaluator_->getEnv(), sortKind_));
  for (KivInt i = 0, n = ints->getSize(); i < n; ++i) floats->add(static_cast<KivNum>(ints->getValue(i)));
  own(floats.release());
}

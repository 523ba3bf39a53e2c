/*
 * Computes the range of an aggregate from the ranges of its terms, and narrows the terms from a
 * range imposed on the aggregate. Each operator is driven as begin, one apply per term, then end;
 * begin sets the neutral start value and end clears the stop flag for the next run. An operator
 * may call stop once later terms cannot matter. The forall operator works the same way with
 * constraints as terms, and also keeps a label callback informed.
 */
#include "kivqel/eval/aggregate_operators.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kiv/adv_model_evaluator.h"
#include "kiv/eval_node.h"
#include "kivqel/eval/label_callback.h"

namespace {

constexpr KivNum IntLimit = static_cast<KivNum>(KivEvalIntMax);

// The term's range, refreshed.
void rangeOf(KivEvalExprI* node, KivNum& lo, KivNum& hi) { static_cast<KivEvalNumExprI*>(node)->getRange(lo, hi); }

// Adds in KivNum, so that a sum beyond the integer limits is seen and thrown as an overflow before
// the cast. The limits are symmetric, from -KivEvalIntMax to KivEvalIntMax.
KivInt checkedIntSum(KivNum a, KivNum b) {
  KivNum sum = a + b;
  if (sum > IntLimit || sum < -IntLimit) throw KivAdvModelEvaluator::Overflow();
  return static_cast<KivInt>(sum);
}

// The neutral start: the lowest value for a maximum and the highest for a minimum, so the first
// term always replaces it or equals it.
template <class Value>
constexpr Value extremeStart(bool max) {
  if constexpr (std::is_same_v<Value, KivInt>)
    return max ? -KivEvalIntMax : KivEvalIntMax;
  else
    return max ? -INFINITY : INFINITY;
}

}  // namespace

// ---- sums ---------------------------------------------------------------------------------------

template <class Value>
void KivEvalAggregateSumCompute<Value>::begin() {
  this->low_ = 0;
  this->high_ = 0;
}

template <class Value>
void KivEvalAggregateSumCompute<Value>::end() {
  this->stop_ = 0;
}

template <class Value>
void KivEvalAggregateSumCompute<Value>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  KivNum lo = 0;
  KivNum hi = 0;
  rangeOf(node, lo, hi);
  if constexpr (std::is_same_v<Value, KivInt>) {
    // Each end is checked after every term, so a partial sum outside the limits throws even if
    // later terms would bring it back.
    this->low_ = checkedIntSum(static_cast<KivNum>(this->low_), lo);
    this->high_ = checkedIntSum(static_cast<KivNum>(this->high_), hi);
  } else {
    this->low_ += lo;
    this->high_ += hi;
    // One infinite value: no later term changes the sum.
    if (this->low_ == this->high_ && std::isinf(this->low_)) this->stop();
  }
}

template <class Value>
bool KivEvalAggregateSumCompute<Value>::query() {
  return !std::is_same_v<Value, KivInt>;
}

template <class Value>
bool KivEvalAggregateSumCompute<Value>::isCompute() {
  return std::is_same_v<Value, KivInt>;
}

// ---- products -----------------------------------------------------------------------------------

template <class Value>
void KivEvalAggregateProdCompute<Value>::begin() {
  this->low_ = 1;
  this->high_ = 1;
  // The running product is kept in KivNum for both value types, and low_ and high_ receive it only
  // in end. An integer product may thus leave the limits on the way and still end at 0.
  flow_ = 1.0;
  fhigh_ = 1.0;
}

template <class Value>
void KivEvalAggregateProdCompute<Value>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  KivNum lo = 0;
  KivNum hi = 0;
  rangeOf(node, lo, hi);
  // With negative values any of the four corner products can be the smallest or largest. A term in
  // [-2, 3] and a running range [4, 5] give -8, -10, 12 and 15, so the new range is [-10, 15].
  const KivNum products[] = {lo * flow_, lo * fhigh_, hi * flow_, hi * fhigh_};
  flow_ = *std::min_element(std::begin(products), std::end(products));
  fhigh_ = *std::max_element(std::begin(products), std::end(products));
  if (flow_ == 0.0 && fhigh_ == 0.0) this->stop();
}

template <class Value>
void KivEvalAggregateProdCompute<Value>::end() {
  if constexpr (std::is_same_v<Value, KivInt>) {
    // Each end clamped into the limits; a product lying wholly beyond them (bound terms whose
    // product leaves them) is an overflow, as for the product of two terms.
    if (flow_ > IntLimit || fhigh_ < -IntLimit) throw KivAdvModelEvaluator::Overflow();
    // A range partly beyond the limits is cut, not refused: a low end far below -IntLimit with a
    // high end of 5 becomes [-KivEvalIntMax, 5].
    this->low_ = flow_ > -IntLimit ? static_cast<KivInt>(flow_) : -KivEvalIntMax;
    this->high_ = fhigh_ < IntLimit ? static_cast<KivInt>(fhigh_) : KivEvalIntMax;
  } else {
    this->low_ = flow_;
    this->high_ = fhigh_;
  }
  this->stop_ = 0;
}

// ---- minima and maxima --------------------------------------------------------------------------

template <class Value, bool Max>
void KivEvalAggregateExtremumCompute<Value, Max>::begin() {
  first_ = 1;
  this->low_ = this->high_ = extremeStart<Value>(Max);
}

template <class Value, bool Max>
void KivEvalAggregateExtremumCompute<Value, Max>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  KivNum lo = 0;
  KivNum hi = 0;
  rangeOf(node, lo, hi);
  auto l = static_cast<Value>(lo);
  auto h = static_cast<Value>(hi);
  // Both ends are combined separately: for a maximum, terms in [1, 4] and [3, 3] give [3, 4].
  if constexpr (Max) {
    this->low_ = std::max(this->low_, l);
    this->high_ = std::max(this->high_, h);
  } else {
    this->low_ = std::min(this->low_, l);
    this->high_ = std::min(this->high_, h);
  }
  first_ = 0;
  // The extreme value itself: no later term can change the result.
  const Value extreme = -extremeStart<Value>(Max);
  if (l == extreme && h == extreme) this->stop();
}

template <class Value, bool Max>
void KivEvalAggregateExtremumCompute<Value, Max>::end() {
  this->stop_ = 0;
  // Without any term the result is the neutral start, so an empty integer minimum is
  // KivEvalIntMax.
  if (first_ != 0) this->low_ = this->high_ = extremeStart<Value>(Max);
}

// The member bodies stand in this source file, so a further value type needs its own instantiation
// here to link.
template class KivEvalAggregateSumCompute<KivInt>;
template class KivEvalAggregateSumCompute<KivNum>;
template class KivEvalAggregateProdCompute<KivInt>;
template class KivEvalAggregateProdCompute<KivNum>;
template class KivEvalAggregateExtremumCompute<KivInt, false>;
template class KivEvalAggregateExtremumCompute<KivInt, true>;
template class KivEvalAggregateExtremumCompute<KivNum, false>;
template class KivEvalAggregateExtremumCompute<KivNum, true>;

// ---- modify operators ---------------------------------------------------------------------------

template <class Value>
void KivEvalAggregateSumModifyOp<Value>::begin() {}
template <class Value>
void KivEvalAggregateSumModifyOp<Value>::end() {
  stop_ = 0;
}

template <class Value>
void KivEvalAggregateSumModifyOp<Value>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  auto* term = static_cast<KivEvalNumExprI*>(node);
  KivNum lo = 0;
  KivNum hi = 0;
  term->getRange(lo, hi);
  // A fixed term has nothing left to narrow.
  if (lo == hi) return;
  // Each new end comes from the opposite old one, so both are read before the change. A term in
  // [2, 6] with s2_ 3 and s1_ 2 is set to [3, 4].
  term->setRange(hi - s2_, lo + s1_);
}

template <class Value, bool Max>
void KivEvalAggregateBoundModify<Value, Max>::begin() {}

template <class Value, bool Max>
void KivEvalAggregateBoundModify<Value, Max>::end() {
  stop_ = 0;
}

// If a maximum may not exceed 7, no term may, so each gets 7 as its upper end; a minimum works the
// same way with lower ends. The other side of the aggregate's range says nothing about a single
// term and is not passed on.
template <class Value, bool Max>
void KivEvalAggregateBoundModify<Value, Max>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  auto* term = static_cast<KivEvalNumExprI*>(node);
  if constexpr (Max)
    term->setMax(bound_);
  else
    term->setMin(bound_);
}

template <class Value>
void KivEvalAggregateProdModifyOp<Value>::begin() {}
template <class Value>
void KivEvalAggregateProdModifyOp<Value>::end() {
  stop_ = 0;
}
template <class Value>
void KivEvalAggregateProdModifyOp<Value>::apply(KivEvalExprI*, KivExtractableI*, KivExtractableI*) {}

template class KivEvalAggregateSumModifyOp<KivInt>;
template class KivEvalAggregateSumModifyOp<KivNum>;
template class KivEvalAggregateProdModifyOp<KivInt>;
template class KivEvalAggregateProdModifyOp<KivNum>;
template class KivEvalAggregateBoundModify<KivInt, false>;
template class KivEvalAggregateBoundModify<KivInt, true>;
template class KivEvalAggregateBoundModify<KivNum, false>;
template class KivEvalAggregateBoundModify<KivNum, true>;

// ---- forall -------------------------------------------------------------------------------------

void KivForAllComputeRangeOp::begin() {
  // A forall starts as true, so one without any constraint stays [1, 1].
  low_ = 1;
  high_ = 1;
  if (!algorithm_->hasProperty("__ForAll_Callback")) return;
  callback_ = static_cast<KivLabelCallbackI*>(algorithm_->getAnyProperty("__ForAll_Callback"));
  if (callback_ == nullptr) return;
  callback_->setEvaluator(static_cast<KivAdvModelEvaluatorI*>(algorithm_));
  // The context pushed here is popped in end, so a begin must be followed by its end.
  if (callback_->isType(KivAdvLabelCallbackI::GetTypeInfo()))
    static_cast<KivAdvLabelCallbackI*>(callback_)->pushContext(source_);
}

void KivForAllComputeRangeOp::apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI*) {
  auto* constraint = static_cast<KivEvalIntExprI*>(node);
  constraint->clearStamp();
  KivInt lo = constraint->getIntMin();
  KivInt hi = constraint->getIntMax();
  // Truth values combine by minimum: [1, 1] followed by [0, 1] gives [0, 1], and one constraint at
  // [0, 0] makes the whole false. There is no early stop, so later violated constraints are still
  // reported.
  low_ = std::min(low_, lo);
  high_ = std::min(high_, hi);
  constraint->reportIfViolated(body);
}

void KivForAllComputeRangeOp::end() {
  if (callback_ != nullptr && callback_->isType(KivAdvLabelCallbackI::GetTypeInfo()))
    static_cast<KivAdvLabelCallbackI*>(callback_)->popContext(source_);
  // Cleared only after the pop, and needed because begin may return early without setting it.
  callback_ = nullptr;
  stop_ = 0;
}

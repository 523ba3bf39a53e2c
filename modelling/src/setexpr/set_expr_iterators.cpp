/*
 * Feeds the evaluator's loops with the values of a set: collections held by evaluation nodes or
 * indexes, and integer or float ranges stepped without building a collection. The range iterators
 * share one scheme: evaluated bounds go into lb_ and ub_, current_ walks between them in steps of
 * one, and ok_ tells whether current_ is a valid position. A bound that is unknown or overflows
 * takes a sentinel, the largest integer magnitude or infinity, and next() refuses to step while
 * either sentinel is present. Bounds are evaluated again on reset() and setBounds(), so a range
 * follows changes in the values it depends on.
 */
#include "kiv/set_expr_iterators.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/range_expr.h"

// This pair and the two below give code written over a set kind one interface: valueOf reads the
// collection from an evaluation node, indexValue reads the one bound to an index. They differ in
// the typed accessor they call.
KivDiscreteDataCollectionI* KivIntSetIteration::valueOf(KivEvalExprI* node) {
  return node->getSubstitutionAsIntCollection();
}
KivDiscreteDataCollectionI* KivIntSetIteration::indexValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index) {
  return evaluator->getIndexIntCollection(index);
}
KivDiscreteDataCollectionI* KivNumSetIteration::valueOf(KivEvalExprI* node) {
  return node->getSubstitutionAsNumCollection();
}
KivDiscreteDataCollectionI* KivNumSetIteration::indexValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index) {
  return evaluator->getIndexNumCollection(index);
}
KivDiscreteDataCollectionI* KivAnySetIteration::valueOf(KivEvalExprI* node) {
  return node->getSubstitutionAsAnyCollection();
}
KivDiscreteDataCollectionI* KivAnySetIteration::indexValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index) {
  return evaluator->getIndexAnyCollection(index);
}

// The function pointer and its opaque context let callers with different ways of fetching share
// this error handling. On a KivException the iterator's collection is cleared before the error is
// rethrown or, when quiet, swallowed, so it does not go on iterating over a stale collection.
bool KivRefreshSetIterator(KivDataIterator* iterator, bool quiet, KivDiscreteDataCollectionI* (*fetch)(const void*),
                           const void* fetcher) {
  KivDiscreteDataCollectionI* collection = nullptr;
  try {
    collection = fetch(fetcher);
  } catch (const KivException&) {
    iterator->setCollection(nullptr);
    if (!quiet) throw;
    return true;
  }
  iterator->setCollection(collection);
  return true;
}

// ---- integer ranges ---------------------------------------------------------------------------------

namespace {

// Whether the range's node is bound; an evaluator without a node for it answers false.
bool rangeBound(KivAdvModelEvaluatorI* evaluator, KivExtractableI* range) {
  KivEvalExprI* node = evaluator->getEvalExpr(range);
  return node != nullptr && node->isCollectionBound();
}

// Stands for an absent float bound; next() and reset() compare with it exactly.
constexpr KivNum setExprInfinity = std::numeric_limits<KivNum>::infinity();

}  // namespace

KivIntRangeExprIIterator::KivIntRangeExprIIterator(KivGenAlloc* allocator, KivIntRangeExprI* range,
                                                   KivAdvModelEvaluatorI* evaluator)
    : KivIntDataIterator(allocator, nullptr, -KivIntMax, KivIntMax), range_(range), evaluator_(evaluator) {
  // The base starts with no collection and the widest bounds, which stay in place when the range's
  // node is not bound yet. Bounds are evaluated loudly (quiet is false), and a KivException ends
  // here with the base class's reset instead of leaving the constructor.
  try {
    if (rangeBound(evaluator_, range_)) {
      KivInt lb = -KivIntMax;
      KivInt ub = KivIntMax;
      evalBounds(lb, ub);
      setBounds(lb, ub, false);
    }
  } catch (const KivException&) {
    KivIntDataIterator::reset();
  }
}

KivIntRangeExprIIterator::~KivIntRangeExprIIterator() = default;

void KivIntRangeExprIIterator::evalBounds(KivInt& lb, KivInt& ub) const {
  // Both outputs get their sentinels first, so an unbound range returns with usable values. The
  // lower bound is read before the upper one, so an overflow in the lower leaves both at their
  // sentinels.
  lb = -KivIntMax;
  ub = KivIntMax;
  if (!rangeBound(evaluator_, range_)) return;
  try {
    lb = evaluator_->getIntValueOf(range_->getLB());
    ub = evaluator_->getIntValueOf(range_->getUB());
  } catch (const KivAdvModelEvaluator::Overflow&) {
    // The bound that overflowed keeps its no-bound value.
  }
}

// Returns false when a quiet evaluation fails; reset() and setBounds() then return early and leave
// the iterator's state as it was.
bool KivIntRangeExprIIterator::tryBounds(bool quiet, std::pair<KivInt, KivInt>& bounds) const {
  try {
    bounds = evaluatedBounds();
  } catch (const KivException&) {
    if (!quiet) throw;
    return false;
  }
  return true;
}

bool KivIntRangeExprIIterator::next() {
  // An open end cannot be enumerated. Refusing KivIntMax as upper bound also keeps the increment
  // below from overflowing, because current_ does not pass ub_ by more than one.
  if (lb_ == -KivIntMax || ub_ == KivIntMax) {
    ok_ = 0;
    return false;
  }
  ++current_;
  ok_ = current_ <= ub_ ? 1 : 0;
  return ok_ != 0;
}

void KivIntRangeExprIIterator::reset(bool quiet) {
  std::pair<KivInt, KivInt> bounds;
  if (!tryBounds(quiet, bounds)) return;
  const auto [lb, ub] = bounds;
  lb_ = lb;
  ub_ = ub;
  // For bounds 3 and 5 the walk starts at 3 and next() gives 4, 5, then false. For 5 and 3, ok_ is
  // 0 at once and current_ keeps its old value.
  ok_ = lb != -KivIntMax && ub != KivIntMax && lb <= ub ? 1 : 0;
  if (ok_ != 0) current_ = lb;
}

void KivIntRangeExprIIterator::setBounds(KivInt l, KivInt u, bool quiet) {
  std::pair<KivInt, KivInt> bounds;
  if (!tryBounds(quiet, bounds)) return;
  // Intersects the range with the requested window: 1..10 with 4..20 gives 4..10, while 1..3 with
  // 4..20 gives 4..3, which is empty, so ok_ becomes 0.
  lb_ = std::max(bounds.first, l);
  ub_ = std::min(bounds.second, u);
  current_ = lb_;
  ok_ = lb_ <= ub_ ? 1 : 0;
}

// Evaluates the range anew, so the result ignores any narrowing done by setBounds(); getMax()
// works the same way.
KivInt KivIntRangeExprIIterator::getMin() const { return evaluatedBounds().first; }

KivInt KivIntRangeExprIIterator::getMax() const { return evaluatedBounds().second; }

std::pair<KivInt, KivInt> KivIntRangeExprIIterator::evaluatedBounds() const {
  std::pair<KivInt, KivInt> bounds(-KivIntMax, KivIntMax);
  evalBounds(bounds.first, bounds.second);
  return bounds;
}

// ---- float ranges ---------------------------------------------------------------------------------

KivNumRangeExprIIterator::KivNumRangeExprIIterator(KivGenAlloc* allocator, KivNumRangeExprI* range,
                                                   KivAdvModelEvaluatorI* evaluator)
    : KivNumDataIterator(allocator, nullptr), range_(range), evaluator_(evaluator) {
  // Passing the range's own bounds through setBounds() leaves them unchanged and also sets
  // current_ and ok_.
  const KivNum ub = evalUB();
  const KivNum lb = evalLB();
  setBounds(lb, ub);
}

KivNumRangeExprIIterator::~KivNumRangeExprIIterator() = default;

// An unbound range and an overflow both give minus infinity; other exceptions pass through to the
// caller.
KivNum KivNumRangeExprIIterator::evalLB() const {
  if (!rangeBound(evaluator_, range_)) return -setExprInfinity;
  try {
    return evaluator_->getNumValueOf(range_->getLB());
  } catch (const KivAdvModelEvaluator::Overflow&) {
    return -setExprInfinity;
  }
}

KivNum KivNumRangeExprIIterator::evalUB() const {
  if (!rangeBound(evaluator_, range_)) return setExprInfinity;
  try {
    return evaluator_->getNumValueOf(range_->getUB());
  } catch (const KivAdvModelEvaluator::Overflow&) {
    return setExprInfinity;
  }
}

bool KivNumRangeExprIIterator::next() {
  if (lb_ == -setExprInfinity || ub_ == setExprInfinity) {
    ok_ = 0;
    return false;
  }
  // Steps by 1.0 from the lower bound, not through whole numbers: 0.5..2.0 yields 0.5 and 1.5, and
  // stops when 2.5 exceeds the upper bound.
  current_ += 1.0;
  ok_ = current_ <= ub_ ? 1 : 0;
  return ok_ != 0;
}

// The quiet flag is ignored here and in setBounds(), so an evaluation error other than an overflow
// reaches the caller either way.
void KivNumRangeExprIIterator::reset(bool) {
  lb_ = evalLB();
  ub_ = evalUB();
  if (lb_ == -setExprInfinity || ub_ == setExprInfinity) {
    ok_ = 0;
    return;
  }
  current_ = lb_;
  ok_ = lb_ <= ub_ ? 1 : 0;
}

void KivNumRangeExprIIterator::setBounds(KivNum l, KivNum u, bool) {
  // An infinite bound gives way to the window: with no lower bound and l = 2.0, lb_ becomes 2.0
  // and the range can be stepped if ub_ is finite too.
  lb_ = std::max(evalLB(), l);
  ub_ = std::min(evalUB(), u);
  current_ = lb_;
  ok_ = lb_ <= ub_ ? 1 : 0;
}

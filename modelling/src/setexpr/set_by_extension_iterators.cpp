/*
 * Iterates over the values of a set given by its items, reading expression items through the model
 * evaluator at the moment they are reached. The constructors call reset(true) to stand on the
 * first item. In the symbol iterator, next, reset and positionAt share position_, current_ and
 * ok_, where ok_ tells whether current_ is a valid element.
 */
#include "kiv/set_by_extension_iterators.h"

#include "kiv/env.h"
#include "kiv/exception.h"

// An expression without an evaluation node counts as unbound.
bool KivSetByExtensionBound(KivAdvModelEvaluatorI* evaluator, KivExtractableI* set) {
  KivEvalExprI* node = evaluator->getEvalExpr(set);
  return node != nullptr && node->isCollectionBound();
}

// An expression item takes its value from the evaluator and is not tag-checked; a plain item must
// carry KivTagInt.
KivInt KivIntItemValue(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, KivInt i) {
  const KivQelObject item = items.get(i);
  if (item.isExtractable()) return evaluator->getIntValueOf(item.getExtractable());
  if (item.getTag() != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
  return item.getInt();
}

KivNum KivNumItemValue(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, KivInt i) {
  const KivQelObject item = items.get(i);
  if (item.isExtractable()) return evaluator->getNumValueOf(item.getExtractable());
  return item.getNum();
}

// The evaluator delivers text for an expression, which is turned into a symbol of env. positionAt
// compares symbols by pointer, so it relies on equal texts yielding the same symbol object.
KivSymbolI* KivSymbolItemValue(KivAdvModelEvaluatorI* evaluator, KivEnvI* env, const KivQelObjectArray& items,
                               KivInt i) {
  const KivQelObject item = items.get(i);
  if (item.isExtractable()) return env->makeSymbol(evaluator->getSymbolTextOf(item.getExtractable()));
  if (item.getTag() != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
  return item.getSymbol();
}

// The base iterator gets no data and the widest bounds, since the items come from the expression.
// expression_ and evaluator_ must be set before reset is called.
template <>
KivNumericSetByExtensionIterator<KivIntItemKind>::KivNumericSetByExtensionIterator(
    KivGenAlloc* allocator, KivIntSetByExtensionExprI* expression, KivAdvModelEvaluatorI* evaluator)
    : KivIntDataIterator(allocator, nullptr, -KivIntMax, KivIntMax), expression_(expression), evaluator_(evaluator) {
  reset(true);
}

template <>
KivNumericSetByExtensionIterator<KivNumItemKind>::KivNumericSetByExtensionIterator(
    KivGenAlloc* allocator, KivNumSetByExtensionExprI* expression, KivAdvModelEvaluatorI* evaluator)
    : KivNumDataIterator(allocator, nullptr), expression_(expression), evaluator_(evaluator) {
  reset(true);
}

KivSymbolSetByExtensionExprIIterator::KivSymbolSetByExtensionExprIIterator(KivGenAlloc* allocator,
                                                                           KivSymbolSetByExtensionExprI* expression,
                                                                           KivAdvModelEvaluatorI* evaluator)
    : KivAnyDefaultDataIterator(allocator, nullptr), expression_(expression), evaluator_(evaluator) {
  reset(true);
}

KivSymbolSetByExtensionExprIIterator::~KivSymbolSetByExtensionExprIIterator() = default;

bool KivSymbolSetByExtensionExprIIterator::next() {
  // Boundness is tested again at every step, and an unbound set ends the iteration without moving
  // position_.
  if (!KivSetByExtensionBound(evaluator_, expression_)) {
    ok_ = 0;
    return false;
  }
  const KivQelObjectArray& items = expression_->getItems();
  const KivInt n = items.isEmpty() ? 0 : items.getSize();
  // With two items, reset leaves position_ at 0, the next call moves to 1, and the one after
  // reaches 2 and returns false. Duplicate items are each delivered, and current_ keeps its last
  // value at the end.
  ++position_;
  ok_ = position_ < n ? 1 : 0;
  if (ok_ != 0) current_ = KivSymbolItemValue(evaluator_, expression_->getEnv(), items, position_);
  return ok_ != 0;
}

void KivSymbolSetByExtensionExprIIterator::reset(bool quiet) {
  // Starting at -1 makes the call to next() land on item 0. With quiet set, a KivException from
  // that step is swallowed.
  position_ = -1;
  try {
    ok_ = next() ? 1 : 0;
  } catch (const KivException&) {
    if (!quiet) throw;
  }
}

// Searches the items from the start, and the first match sets ok_. An unbound set fails before any
// item is read.
void KivSymbolSetByExtensionExprIIterator::positionAt(KivAny element, bool quiet) {
  bool bound = true;
  try {
    bound = KivSetByExtensionBound(evaluator_, expression_);
  } catch (const KivException&) {
    if (!quiet) throw;
  }
  if (!bound) {
    ok_ = 0;
    return;
  }
  const KivQelObjectArray& items = expression_->getItems();
  const KivInt n = items.isEmpty() ? 0 : items.getSize();
  // current_ takes the element even if it is not found, so ok_ must be read first. position_ is
  // set to n, not to the index of the match, so a following next() finds no further item.
  current_ = element;
  position_ = n;
  ok_ = 0;
  for (KivInt i = 0; i < n; ++i) {
    if (KivSymbolItemValue(evaluator_, expression_->getEnv(), items, i) == element) {
      ok_ = 1;
      return;
    }
  }
}

/*
 * Iterators over the tuples of a set expression whose value can change while a model is evaluated.
 * Each reset asks the evaluation node again for its present collection, hands that to the base
 * iterator and rewinds it. One iterator holds its node; the other looks the node up through an
 * evaluator on each reset.
 */
#include "kiv/eval_tuple_iterators.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/tuple_collection.h"

namespace {

// The set the node holds now, or none while its collection is not known.
KivDiscreteDataCollectionI* currentSet(KivEvalExprI* node, bool asTupleSet) {
  if (node == nullptr || !node->isCollectionBound()) return nullptr;
  if (asTupleSet) return node->getSubstitutionAsTupleSet();
  return node->getSubstitutionAsAnyCollection();
}

// Chooses the set, then rewinds; a failure while choosing leaves no set and passes unless quiet.
template <class Choose>
void chooseAndReset(KivTupleIterator* iterator, bool quiet, Choose choose) {
  KivDiscreteDataCollectionI* set = nullptr;
  try {
    set = choose();
  } catch (const KivException&) {
    // Cleared before any rethrow, so the iterator does not keep the set from an earlier reset.
    iterator->setCollection(nullptr);
    if (!quiet) throw;
    // The qualified call bypasses virtual dispatch, so it cannot land back in the derived reset
    // that led here.
    iterator->KivTupleIterator::reset();
    return;
  }
  iterator->setCollection(set);
  iterator->KivTupleIterator::reset();
}

}  // namespace

KivEvalTupleSetExprIIterator::KivEvalTupleSetExprIIterator(KivGenAlloc* allocator, KivEvalExprI* node)
    : KivTupleIterator(allocator), node_(node) {
  // Quiet, so a KivException while choosing the set does not abort construction.
  reset(true);
}

KivEvalTupleSetExprIIterator::~KivEvalTupleSetExprIIterator() = default;

void KivEvalTupleSetExprIIterator::reset(bool quiet) {
  chooseAndReset(this, quiet, [this] { return currentSet(node_, true); });
}

KivTupleSetSubMapExprIIterator::KivTupleSetSubMapExprIIterator(KivGenAlloc* allocator, KivExtractableI* expression,
                                                               KivAdvModelEvaluatorI* evaluator)
    : KivTupleIterator(allocator), expression_(expression), evaluator_(evaluator) {
  reset(true);
}

KivTupleSetSubMapExprIIterator::~KivTupleSetSubMapExprIIterator() = default;

void KivTupleSetSubMapExprIIterator::reset(bool quiet) {
  chooseAndReset(this, quiet, [this] {
    KivEvalExprI* node = evaluator_->getEvalExpr(expression_);
    // A null node is handled in currentSet, but expression_ is dereferenced first and must not be
    // null.
    return currentSet(node, expression_->isType(KivTupleSetExprI::GetTypeInfo()));
  });
}

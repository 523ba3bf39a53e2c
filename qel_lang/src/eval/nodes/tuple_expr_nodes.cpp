/*
 * Keeps a tuple value as a collection and a row index in an evaluation tuple the node owns, so
 * taking a value records which row it is and leaves the cells where they are. A node has two such
 * tuples, one for values and one for substitutions, made on first use and deleted with it. The
 * tuple set and the schema come from what is fixed first, the indexer or the source expression,
 * and from the current value only after that.
 */
#include "tuple_expr_nodes.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivEvalTupleExprI, KivEvalAnyExprI)

namespace {

KivTupleI* tupleOf(void* value) { return static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value)); }

// The source when it is an expression holding a schema.
KivSchemaExprI* schemaSource(KivExtractableI* source) {
  return source != nullptr && source->isType(KivSchemaExprI::GetTypeInfo()) ? static_cast<KivSchemaExprI*>(source)
                                                                            : nullptr;
}

// A refill changes the same object in place, so a pointer handed out earlier now shows the new
// row. It leaves as KivRttiEnvObjectI*, the type tupleOf casts back from.
void* refill(KivEnvI* env, KivTupleI*& tuple, KivTupleCollectionI* collection, KivInt index) {
  if (tuple == nullptr) {
    tuple = new (env) KivEvalTupleI(env, collection, index);
  } else {
    tuple->setCollection(collection, false);
    tuple->setIndex(index);
  }
  return static_cast<KivRttiEnvObjectI*>(tuple);
}

}  // namespace

// Only two equal pointers may be null here, since tuple equality reads both tuples.
bool KivEvalSameTuple(void* a, void* b) { return a == b || tupleOf(a)->isEqual(tupleOf(b)); }

KivEvalTupleExprI::KivEvalTupleExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : KivEvalAnyExprI(evaluator, source) {
  valueKind_ = 1;
}

KivEvalTupleExprI::~KivEvalTupleExprI() {
  delete owned_;
  delete buffer_;
}

void* KivEvalTupleExprI::makeTupleValue(KivTupleCollectionI* collection, KivInt index) {
  return refill(evaluator_->getEnv(), owned_, collection, index);
}

void* KivEvalTupleExprI::makeBufferValue(KivTupleCollectionI* collection, KivInt index) {
  return refill(evaluator_->getEnv(), buffer_, collection, index);
}

void KivEvalTupleExprI::setValue(void* value) {
  refresh();
  if (value == value_) return;
  if (value_ != nullptr) {
    if (!KivEvalSameTuple(value_, value)) evaluator_->abortEvaluation();
    return;
  }
  KivTupleI* tuple = tupleOf(value);
  // The node keeps its own copy because the caller's tuple may be a temporary: a pattern's
  // setValueInternal passes a sub-tuple that it deletes right after the call.
  value_ = makeTupleValue(tuple->getCollection(), tuple->getIndex());
  invalidateDependents();
  setValueInternal(value_);
}

// An unequal tuple leaves no trace, and neither does a call on a node without a value.
void KivEvalTupleExprI::removeValue(void* value) {
  refresh();
  if (value_ != nullptr && KivEvalSameTuple(value_, value)) evaluator_->abortEvaluation();
}

void KivEvalTupleExprI::useIndexer(KivTupleSetI* tupleSet) {
  if (tupleSet == nullptr || tupleSet == indexer_) return;
  if (tupleSet->hasReferenceColumns()) throw KivWrongUsage("KivEvalTupleExprI::useIndexer not with reference");
  indexer_ = tupleSet;
  KivSchemaExprI* expression = schemaSource(source_);
  // A schema the source expression already holds is kept.
  if (expression != nullptr && expression->getSchema() == nullptr) expression->setSchema(tupleSet->getSchema());
}

KivTupleSetI* KivEvalTupleExprI::getValueTupleSet() {
  if (indexer_ != nullptr) return indexer_;
  refresh();
  if (value_ == nullptr) return nullptr;
  KivTupleCollectionI* collection = tupleOf(value_)->getCollection();
  return collection != nullptr && collection->isTupleSet() ? static_cast<KivTupleSetI*>(collection) : nullptr;
}

KivInt KivEvalTupleExprI::getArity() const {
  // The indexer, else the collection of the value held (no refresh).
  if (indexer_ != nullptr) return indexer_->getFlatWidth();
  KivTupleCollectionI* collection = value_ != nullptr ? tupleOf(value_)->getCollection() : nullptr;
  return collection != nullptr ? collection->getFlatWidth() : KivEvalAnyExprI::getArity();
}

KivTupleSchemaI* KivEvalTupleExprI::getSchema() {
  KivSchemaExprI* expression = schemaSource(source_);
  if (expression != nullptr && expression->getSchema() != nullptr) return expression->getSchema();
  refresh();
  if (value_ != nullptr && tupleOf(value_)->getCollection() != nullptr) return tupleOf(value_)->getSchema();
  throw KivModelEvaluator::Unbound(source_);
}

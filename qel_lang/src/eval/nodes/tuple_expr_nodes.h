// The base of tuple-valued nodes: the value is a tuple (a row of a tuple collection) that the node
// holds in an evaluation tuple of its own, refilled for each new value. Two tuples are the same
// value when they are one row, or when their cells are equal (tuple equality), so a tuple of
// another collection with the same cells is accepted as the node's value.
#pragma once

#include "kiv/eval_node.h"

class KivTupleCollectionI;
class KivTupleI;
class KivTupleSchemaI;

class KivEvalTupleExprI : public KivEvalAnyExprI {
  KIV_RTTI_DECLARE(KivEvalTupleExprI)
public:
  KivEvalTupleExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  ~KivEvalTupleExprI() override;

  // Without a value: the node takes a copy of the tuple, tells its dependents and calls
  // setValueInternal; with one, an unequal tuple fails the evaluation.
  void setValue(void* value) override;
  // Fails the evaluation when the node's value equals the tuple.
  void removeValue(void* value) override;
  // The tuple set the node's values are looked up in; KivWrongUsage
  // "KivEvalTupleExprI::useIndexer not with reference" for a set with reference columns.
  void useIndexer(KivTupleSetI* tupleSet) override;
  // The indexer, else the collection of the current value.
  KivTupleSetI* getValueTupleSet() override;
  // The flat column count of the indexer, else of the held value's collection, without refresh
  // (1 while the node has neither).
  KivInt getArity() const override;
  // The schema the source tuple expression holds, else that of the value's collection;
  // KivModelEvaluator::Unbound when there is neither.
  virtual KivTupleSchemaI* getSchema();
  // The node's substitution buffer refilled with the row (a pattern binding a tuple-valued name
  // substitutes it).
  void* holdSubstitution(KivTupleCollectionI* collection, KivInt index) { return makeBufferValue(collection, index); }

protected:
  // The node's own evaluation tuple, refilled with the collection and index.
  void* makeTupleValue(KivTupleCollectionI* collection, KivInt index);
  // The same for a second buffer (used when a tuple is substituted into the node).
  void* makeBufferValue(KivTupleCollectionI* collection, KivInt index);
  KivTupleSetI* indexer_ = nullptr;

private:
  KivTupleI* owned_ = nullptr;
  KivTupleI* buffer_ = nullptr;
};

// Tuple equality of two tuple values (the same object, the same row, or equal cells).
bool KivEvalSameTuple(void* a, void* b);

// Iterators over the tuple set an evaluation node holds now: the set is chosen again at every
// start and every reset, so that the walk follows the node from one evaluation to the next. A
// failure while choosing leaves the iterator on no set and is raised again unless the caller asked
// the reset to tolerate it (the start always tolerates it).
#pragma once

#include "kiv/tuple_iterator.h"

class KivAdvModelEvaluatorI;
class KivEvalExprI;
class KivExtractableI;

// Over a tuple-set node: its tuple set while its collection is known, else none.
class KivEvalTupleSetExprIIterator : public KivTupleIterator {
public:
  KivEvalTupleSetExprIIterator(KivGenAlloc* allocator, KivEvalExprI* node);
  ~KivEvalTupleSetExprIIterator() override;
  void reset() override { reset(false); }
  void reset(bool quiet);

private:
  KivEvalExprI* node_;
};

// Over the node the evaluator holds for a tuple-set sub-map expression: that node's tuple set
// (its collection when the expression is not a tuple-set expression) while its collection is
// known, else none.
class KivTupleSetSubMapExprIIterator : public KivTupleIterator {
public:
  KivTupleSetSubMapExprIIterator(KivGenAlloc* allocator, KivExtractableI* expression, KivAdvModelEvaluatorI* evaluator);
  ~KivTupleSetSubMapExprIIterator() override;
  void reset() override { reset(false); }
  void reset(bool quiet);

private:
  KivExtractableI* expression_;
  KivAdvModelEvaluatorI* evaluator_;
};

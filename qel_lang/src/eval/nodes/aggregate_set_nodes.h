// Set comprehensions as set nodes: the set of a body's values over the combinations of a
// comprehension, and the union or intersection of a set-valued body over them. Each builds a new
// set of the node's sort kind at every refresh and owns it; the value stays unknown while the body
// is unbound. The intersection of no set at all is refused.
#pragma once

#include "collection_nodes.h"

class KivExtendedComprehensionI;

enum class KivEvalSetAggregate { Set, Union, Inter };

template <class Root, KivEvalSetAggregate Kind>
class KivEvalAggregateSetNode : public Root {
public:
  // The comprehension (with its body) is extracted.
  KivEvalAggregateSetNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                          KivExtendedComprehensionI* comprehension, KivEvalExprI* comprehensionNode);

protected:
  void computeCollection() override;

private:
  KivExtendedComprehensionI* comprehension_;
};

#define KIV_EVAL_AGGREGATE_SET(Class, Root, Kind)                                 \
  class Class : public KivEvalAggregateSetNode<Root, KivEvalSetAggregate::Kind> { \
    KIV_RTTI_DECLARE(Class)                                                       \
    using Base = KivEvalAggregateSetNode<Root, KivEvalSetAggregate::Kind>;        \
                                                                                  \
  public:                                                                         \
    using Base::Base;                                                             \
  };
#define KIV_EVAL_AGGREGATE_SETS(Kind, Root)                                  \
  KIV_EVAL_AGGREGATE_SET(KivEval##Kind##AggregateSetExprI, Root, Set)        \
  KIV_EVAL_AGGREGATE_SET(KivEval##Kind##AggregateUnionSetExprI, Root, Union) \
  KIV_EVAL_AGGREGATE_SET(KivEval##Kind##AggregateInterSetExprI, Root, Inter)

KIV_EVAL_AGGREGATE_SETS(Int, KivEvalIntCollectionExprI)
KIV_EVAL_AGGREGATE_SETS(Float, KivEvalFloatCollectionExprI)
KIV_EVAL_AGGREGATE_SETS(Symbol, KivEvalSymbolCollectionExprI)
KIV_EVAL_AGGREGATE_SETS(Tuple, KivEvalTupleSetExprI)

#undef KIV_EVAL_AGGREGATE_SETS
#undef KIV_EVAL_AGGREGATE_SET

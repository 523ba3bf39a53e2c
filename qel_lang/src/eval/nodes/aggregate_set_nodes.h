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
KIV_EVAL_AGGREGATE_SET(KivEvalIntAggregateSetExprI, KivEvalIntCollectionExprI, Set)
KIV_EVAL_AGGREGATE_SET(KivEvalIntAggregateUnionSetExprI, KivEvalIntCollectionExprI, Union)
KIV_EVAL_AGGREGATE_SET(KivEvalIntAggregateInterSetExprI, KivEvalIntCollectionExprI, Inter)
KIV_EVAL_AGGREGATE_SET(KivEvalFloatAggregateSetExprI, KivEvalFloatCollectionExprI, Set)
KIV_EVAL_AGGREGATE_SET(KivEvalFloatAggregateUnionSetExprI, KivEvalFloatCollectionExprI, Union)
KIV_EVAL_AGGREGATE_SET(KivEvalFloatAggregateInterSetExprI, KivEvalFloatCollectionExprI, Inter)
KIV_EVAL_AGGREGATE_SET(KivEvalSymbolAggregateSetExprI, KivEvalSymbolCollectionExprI, Set)
KIV_EVAL_AGGREGATE_SET(KivEvalSymbolAggregateUnionSetExprI, KivEvalSymbolCollectionExprI, Union)
KIV_EVAL_AGGREGATE_SET(KivEvalSymbolAggregateInterSetExprI, KivEvalSymbolCollectionExprI, Inter)
KIV_EVAL_AGGREGATE_SET(KivEvalTupleAggregateSetExprI, KivEvalTupleSetExprI, Set)
KIV_EVAL_AGGREGATE_SET(KivEvalTupleAggregateUnionSetExprI, KivEvalTupleSetExprI, Union)
KIV_EVAL_AGGREGATE_SET(KivEvalTupleAggregateInterSetExprI, KivEvalTupleSetExprI, Inter)

#undef KIV_EVAL_AGGREGATE_SET

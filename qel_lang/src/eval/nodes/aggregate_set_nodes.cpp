/*
 * Computes the value of a set aggregate by walking a comprehension and collecting its body's
 * values. The plain kind lets the comprehension fill one empty set; the union and intersection
 * kinds fold a set-valued body, one combination at a time, into an accumulator. Until it is
 * finished, the set belongs to a local guard, and own() then passes it to the node. An early
 * return therefore leaves the node without a value and leaks nothing.
 */
#include "aggregate_set_nodes.h"

#include "../eval_nodes.h"

#include <memory>

#include "kiv/collection_handles.h"
#include "kiv/exception.h"
#include "kiv/ordered_set.h"
#include "kiv/set_comprehension.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_expr.h"

// The parent named here is the element kind's root, not the shared template, so
// KivEvalCollectionOf recognises an aggregate by its root and can read it as the body of another
// aggregate.
KIV_RTTI_DEFINE(KivEvalIntAggregateSetExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntAggregateUnionSetExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntAggregateInterSetExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalFloatAggregateSetExprI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalFloatAggregateUnionSetExprI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalFloatAggregateInterSetExprI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolAggregateSetExprI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolAggregateUnionSetExprI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolAggregateInterSetExprI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalTupleAggregateSetExprI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalTupleAggregateUnionSetExprI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalTupleAggregateInterSetExprI, KivEvalTupleSetExprI)

namespace {

// Deletes an intermediate set unless it was handed over.
template <class Collection>
struct SetDeleter {
  void operator()(Collection* c) const { delete c; }
};
template <class Collection>
using OwnedSet = std::unique_ptr<Collection, SetDeleter<Collection>>;

}  // namespace

template <class Root, KivEvalSetAggregate Kind>
KivEvalAggregateSetNode<Root, Kind>::KivEvalAggregateSetNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                             KivExtendedComprehensionI* comprehension,
                                                             KivEvalExprI* comprehensionNode)
    : Root(evaluator, source), comprehension_(comprehension) {
  // The node depends on the comprehension and, when that is a KivEvalComprehensionI, on its
  // generators too, since both decide which combinations are visited.
  comprehensionNode->addDependent(this);
  if (comprehensionNode->isType(KivEvalComprehensionI::GetTypeInfo()))
    KivEvalAddDependentToGenerators(static_cast<KivEvalComprehensionI*>(comprehensionNode), this);
}

template <class Root, KivEvalSetAggregate Kind>
void KivEvalAggregateSetNode<Root, Kind>::computeCollection() {
  KivAdvModelEvaluatorI* evaluator = this->evaluator_;
  KivEnvI* env = evaluator->getEnv();
  using Collection = std::remove_pointer_t<decltype(this->getCollection())>;
  if constexpr (Kind == KivEvalSetAggregate::Set) {
    auto* set = KivEvalEmptySet(static_cast<Root*>(this), env, this->sortKind_);
    OwnedSet<Collection> guard(set);
    try {
      comprehension_->build(set, evaluator);
    } catch (const KivModelEvaluator::Unbound&) {
      // The guard deletes the partly filled set. recompute() has already cleared the old value, so
      // returning here means "unknown".
      return;
    }
    this->own(guard.release());
  } else {
    OwnedSet<Collection> value;
    bool any = false;
    KivExtractableI* body = comprehension_->getBody();
    for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension_); it.ok(); ++it) {
      auto* collection = static_cast<Collection*>(KivEvalCollectionOf(evaluator->getEvalExpr(body)));
      // One unknown body makes the whole result unknown; what was gathered so far is dropped
      // rather than published as a partial union.
      if (collection == nullptr) return;
      // The first body's elements are taken into a set of the node's kind (a union with an empty
      // set, which accepts ranges too); the later ones are united or intersected.
      KivEvalSetOperation op =
          Kind == KivEvalSetAggregate::Union || !any ? KivEvalSetOperation::Union : KivEvalSetOperation::Inter;
      // The first body is passed along because a tuple set may have to take its schema from it.
      if (!any) value.reset(KivEvalEmptySet(static_cast<Root*>(this), env, this->sortKind_, collection));
      any = true;
      // The operation reads the old accumulator before reset() deletes it, so it must return a new
      // set. For an intersection over {1,2,3} and {2,3,4}, the first pass gives {1,2,3} and the
      // second {2,3}.
      value.reset(KivEvalApplySetOperation<Root>(op, value.get(), collection, this->sortKind_, this->source_));
    }
    if (!any) {
      // A union over no combinations has a natural result, the empty set.
      if (Kind == KivEvalSetAggregate::Inter)
        throw KivWrongUsage("inter of empty aggregates is forbidden: All Universe is not currently supported.");
      value.reset(KivEvalEmptySet(static_cast<Root*>(this), env, this->sortKind_));
    }
    this->own(value.release());
  }
}

// The member definitions live in this source file, so each root and kind in use must be
// instantiated here to link.
#define KIV_EVAL_AGGREGATE_SET_INSTANCES(Root)                              \
  template class KivEvalAggregateSetNode<Root, KivEvalSetAggregate::Set>;   \
  template class KivEvalAggregateSetNode<Root, KivEvalSetAggregate::Union>; \
  template class KivEvalAggregateSetNode<Root, KivEvalSetAggregate::Inter>;
KIV_EVAL_AGGREGATE_SET_INSTANCES(KivEvalIntCollectionExprI)
KIV_EVAL_AGGREGATE_SET_INSTANCES(KivEvalFloatCollectionExprI)
KIV_EVAL_AGGREGATE_SET_INSTANCES(KivEvalSymbolCollectionExprI)
KIV_EVAL_AGGREGATE_SET_INSTANCES(KivEvalTupleSetExprI)
#undef KIV_EVAL_AGGREGATE_SET_INSTANCES

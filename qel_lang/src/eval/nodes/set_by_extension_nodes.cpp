/*
 * Builds the set for a written-out list once each expression item has a value, with one template
 * serving four element types. The constructor subscribes the node to its non-constant items. When
 * computeCollection runs it first asks isCollectionBound, then gets an empty set from ByExtension,
 * adds the items in list order and hands the result to the node. No item list or item node is
 * stored: the methods reread the source and ask the evaluator for the nodes again. The integer and
 * float variants also derive element bounds from the items while the set is unknown.
 */
#include "set_by_extension_nodes.h"

#include <limits>
#include <memory>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/ordered_set.h"
#include "kiv/set_by_extension.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_expr.h"

KIV_RTTI_DEFINE(KivEvalIntSetByExtensionExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalFloatSetByExtensionExprI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSetByExtensionExprI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetByExtensionExprI, KivEvalTupleSetExprI)

namespace {

// The modelling class behind each node root, and how one item joins the set.
template <class Root>
struct ByExtension;

// Reads a node by its minimum, which equals its value only because computeCollection adds items
// after isCollectionBound has returned true. Calling add on an undecided node would put a lower
// bound into the set as if it were an element.
template <>
struct ByExtension<KivEvalIntCollectionExprI> {
  static auto* make(KivEvalIntCollectionExprI* node, KivEnvI* env, std::int32_t kind) {
    return KivEvalEmptySet(node, env, kind);
  }
  using Source = KivIntSetByExtensionExprI;
  static void add(KivIntSetI* set, const KivQelObject& item, KivEvalExprI* node) {
    if (node != nullptr) {
      set->add(static_cast<KivEvalIntExprI*>(node)->getIntMin());
      return;
    }
    if (item.getTag() != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
    set->add(item.getInt());
  }
};

template <>
struct ByExtension<KivEvalFloatCollectionExprI> {
  static auto* make(KivEvalFloatCollectionExprI* node, KivEnvI* env, std::int32_t kind) {
    return KivEvalEmptySet(node, env, kind);
  }
  using Source = KivNumSetByExtensionExprI;
  static void add(KivNumSetI* set, const KivQelObject& item, KivEvalExprI* node) {
    if (node != nullptr) {
      set->add(static_cast<KivEvalNumExprI*>(node)->getMin());
      return;
    }
    // Both numeric tags are accepted, so a list such as {1, 2.5} can mix integers and floats; any
    // other tag throws before the set is touched.
    if (item.getTag() != KivTagInt && item.getTag() != KivTagNum)
      throw KivWrongUsage("ASSERT FAILED: Map Item is not a double nor an int.");
    set->add(item.getNum());
  }
};

template <>
struct ByExtension<KivEvalSymbolCollectionExprI> {
  static auto* make(KivEvalSymbolCollectionExprI* node, KivEnvI* env, std::int32_t kind) {
    return KivEvalEmptySet(node, env, kind);
  }
  using Source = KivSymbolSetByExtensionExprI;
  static void add(KivAnySetI* set, const KivQelObject& item, KivEvalExprI* node) {
    if (node != nullptr) {
      set->add(static_cast<KivAny>(static_cast<KivEvalAnyExprI*>(node)->getValue()));
      return;
    }
    if (item.getTag() != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
    set->add(static_cast<KivAny>(item.getSymbol()));
  }
};

template <>
struct ByExtension<KivEvalTupleSetExprI> {
  using Source = KivTupleSetByExtensionExprI;
  // Over the schema the set was written with.
  static KivTupleSetI* make(KivEvalTupleSetExprI* node, KivEnvI* env, std::int32_t kind) {
    // The schema comes from the source and not from the items, so an empty list still gives a set
    // with the right fields.
    auto* schema = static_cast<Source*>(node->getSource())->getTupleSchema();
    KivTupleSetI* set = KivMakeTupleSet(KivEnv(env), KivTupleSchema(schema), kind).getImpl();
    KivEvalDeclareTupleReferences(node->getSource(), set);
    return set;
  }
  // The tuple's row cells (an expression item's current tuple, a plain tuple's own row); the set
  // keeps copies of the tuple's set-valued fields.
  static void add(KivTupleSetI* set, const KivQelObject& item, KivEvalExprI* node) {
    KivTupleI* tuple = nullptr;
    if (node != nullptr)
      tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(static_cast<KivEvalAnyExprI*>(node)->getValue()));
    else if (item.getTag() == KivTagTuple)
      tuple = reinterpret_cast<KivTupleI*>(item.getWord());
    else
      throw KivWrongUsage("ASSERT FAILED: Map Item is not a tuple.");
    // The cell array belongs to this call: it is freed on return, and also when adding the row
    // throws.
    std::unique_ptr<KivTupleCellArrayI> cells(tuple->getCells());
    set->addCellsCopyingCollections(cells.get(), 1);
  }
};

template <class Root>
const KivQelObjectArray& itemsOf(KivExtractableI* source) {
  return static_cast<typename ByExtension<Root>::Source*>(source)->getItems();
}

// An empty array handle counts as zero items, so getSize is not asked of it and the loops below
// simply do not run.
KivInt sizeOf(const KivQelObjectArray& items) { return items.isEmpty() ? 0 : items.getSize(); }

// The node of an expression item (the tuple-set variant also takes every item with the pattern
// bit); null for a plain item.
template <class Root>
KivEvalExprI* itemNode(KivAdvModelEvaluatorI* evaluator, const KivQelObject& item) {
  bool expression = item.isExtractable();
  if constexpr (std::is_same_v<Root, KivEvalTupleSetExprI>)
    expression = expression || (item.getTag() & KivTagTuplePattern) != 0;
  return expression ? evaluator->getEvalExpr(item.getExtractable()) : nullptr;
}

// Picks the cast by the node's own kind, testing the two numeric kinds first; a symbol or tuple
// item falls through to the index node.
bool nodeBound(KivEvalExprI* node) {
  if (node->isInt()) return static_cast<KivEvalIntExprI*>(node)->isBound();
  if (node->isNum()) return static_cast<KivEvalNumExprI*>(node)->isBound();
  return static_cast<KivEvalIndexExprI*>(node)->isBound();
}

}  // namespace

template <class Root>
KivEvalSetByExtension<Root>::KivEvalSetByExtension(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : Root(evaluator, source) {
  // Starts as constant and is cleared by the first item whose node can change. {1, 2, 3} and the
  // empty list keep 1, while {1, x, 3} with a variable x ends at 0 and registers with x alone.
  this->constant_ = 1;
  const KivQelObjectArray& items = itemsOf<Root>(source);
  for (KivInt i = 0, n = sizeOf(items); i < n; ++i) {
    KivEvalExprI* node = itemNode<Root>(evaluator, items.get(i));
    if (node == nullptr || node->isConstant()) continue;
    node->addDependent(this);
    this->constant_ = 0;
  }
}

template <class Root>
bool KivEvalSetByExtension<Root>::isCollectionBound() {
  // The flag was settled in the constructor, so a constant set skips the walk over its items.
  if (this->constant_ != 0) return true;
  const KivQelObjectArray& items = itemsOf<Root>(this->source_);
  for (KivInt i = 0, n = sizeOf(items); i < n; ++i) {
    KivEvalExprI* node = itemNode<Root>(this->evaluator_, items.get(i));
    // One undecided item is enough to leave the whole set unknown; plain items have no node and
    // count as decided.
    if (node != nullptr && !nodeBound(node)) return false;
  }
  return true;
}

template <class Root>
void KivEvalSetByExtension<Root>::computeCollection() {
  // No partial set is built: with an item still open the method returns before anything is
  // allocated.
  if (!isCollectionBound()) return;
  auto* set = ByExtension<Root>::make(static_cast<Root*>(this), this->evaluator_->getEnv(), this->sortKind_);
  using Collection = std::remove_pointer_t<decltype(this->getCollection())>;
  struct Deleter {
    void operator()(Collection* c) const { delete c; }
  };
  // Holds the new set while items are added, because add throws on an item with the wrong tag and
  // the set would otherwise leak. Ownership passes to the node only after the last item is in.
  std::unique_ptr<Collection, Deleter> guard(set);
  const KivQelObjectArray& items = itemsOf<Root>(this->source_);
  for (KivInt i = 0, n = sizeOf(items); i < n; ++i) {
    const KivQelObject item = items.get(i);
    ByExtension<Root>::add(set, item, itemNode<Root>(this->evaluator_, item));
  }
  this->own(guard.release());
}

namespace {

// The span of the items' ranges: an expression item its node's range, a plain item its value.
template <class Value, class Node>
void itemSpan(KivAdvModelEvaluatorI* evaluator, const KivQelObjectArray& items, Value& lo, Value& hi) {
  // Widens lo and hi item by item, so the caller must pass an inverted range to start from. For
  // {1, x, 3} with x in 0..5, the first item gives [1, 1], x widens it to [0, 5], and 3 changes
  // nothing.
  for (KivInt i = 0, n = sizeOf(items); i < n; ++i) {
    const KivQelObject item = items.get(i);
    Value a, b;
    if (item.isExtractable()) {
      auto* node = static_cast<Node*>(evaluator->getEvalExpr(item.getExtractable()));
      a = static_cast<Value>(node->getMin());
      b = static_cast<Value>(node->getMax());
    } else if constexpr (std::is_same_v<Value, KivInt>) {
      if (item.getTag() != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
      a = b = item.getInt();
    } else {
      if (item.getTag() != KivTagInt && item.getTag() != KivTagNum)
        throw KivWrongUsage("ASSERT FAILED: Map Item is not a double nor an int.");
      a = b = item.getNum();
    }
    // Two separate tests, not an else-if: against the inverted start the first item has to replace
    // both bounds at once.
    if (a < lo) lo = a;
    if (b > hi) hi = b;
  }
}

}  // namespace

void KivEvalIntSetByExtensionExprI::computeRange() {
  KivEvalIntCollectionExprI::computeRange();
  // The base class has already set the bounds when the set is known or constant; going on would
  // replace the bounds of the real elements with a span of item ranges.
  if (current_ != nullptr || constant_ != 0) return;
  // Lowest bound at the top and highest at the bottom, so that any item inside the integer range
  // replaces both.
  min_ = KivEvalIntMax;
  max_ = -KivEvalIntMax;
  itemSpan<KivInt, KivEvalIntExprI>(evaluator_, itemsOf<KivEvalIntCollectionExprI>(source_), min_, max_);
}

void KivEvalFloatSetByExtensionExprI::computeRange() {
  KivEvalFloatCollectionExprI::computeRange();
  if (current_ != nullptr || constant_ != 0) return;
  // Infinities serve as the inverted start here, so even an item whose own range is unbounded
  // gives a correct span.
  lb_ = std::numeric_limits<KivNum>::infinity();
  ub_ = -std::numeric_limits<KivNum>::infinity();
  itemSpan<KivNum, KivEvalNumExprI>(evaluator_, itemsOf<KivEvalFloatCollectionExprI>(source_), lb_, ub_);
}

// The template members are defined in this source file, so the four instantiations must be listed
// here for other files to link against them. A new element type needs a ByExtension specialization
// and a line here.
template class KivEvalSetByExtension<KivEvalIntCollectionExprI>;
template class KivEvalSetByExtension<KivEvalFloatCollectionExprI>;
template class KivEvalSetByExtension<KivEvalSymbolCollectionExprI>;
template class KivEvalSetByExtension<KivEvalTupleSetExprI>;

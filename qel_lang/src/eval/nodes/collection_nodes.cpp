/*
 * Implements the evaluator nodes whose value is a set: the caching and ownership they share, the
 * four element roots, and the constant, range and binary operator nodes. A reader calls
 * getCollection(), which refreshes the node; the root's computeRange() or computeValue() then
 * calls recompute(), and that calls the concrete computeCollection(). A computed set is stored
 * through own(), and a null current_ means the value is not known yet. Operators read their
 * operands the same way and build a new set, with tuple sets also carrying the reference columns
 * of their source expression.
 */
#include "collection_nodes.h"

#include "collection_element_access.h"
#include "tuple_cell_nodes.h"

#include <cmath>
#include <limits>

#include "kiv/array_handles.h"
#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/ranges.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_references_property.h"

// The second name is the parent type. KivEvalCollectionOf tests the roots rather than each
// constant, range or operator class, so a concrete node needs the right root here to be found
// there.
KIV_RTTI_DEFINE(KivEvalIntCollectionExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExprI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetExprI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionConstI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionConstI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionConstI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetConstI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalIntRangeExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionUnionI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionInterI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionExcludeI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionSymExcludeI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionUnionI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionInterI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionExcludeI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSymExcludeI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionUnionI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionInterI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExcludeI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionSymExcludeI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionUnionI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionInterI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionExcludeI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionSymExcludeI, KivEvalTupleSetExprI)

std::int32_t KivEvalSortKindOf(KivExtractableI* source) {
  // Without a source or a "SortSet" property the kind is 10. Otherwise 11 stays 11 and every other
  // value becomes 12, so a property value of 10 also gives 12.
  if (source == nullptr || !source->hasProperty("SortSet")) return 10;
  return source->getIntPropertyValue("SortSet") == 11 ? 11 : 12;
}

// ---- the family's shared part -------------------------------------------------------------------

template <class Base, class Collection>
KivEvalCollectionNode<Base, Collection>::KivEvalCollectionNode(KivAdvModelEvaluatorI* evaluator,
                                                               KivExtractableI* source)
    : Base(evaluator, source), sortKind_(KivEvalSortKindOf(source)) {
  this->isSetNode_ = 1;
}

// A collection that was not taken through own() is left alone, as owned_ is then unset.
template <class Base, class Collection>
KivEvalCollectionNode<Base, Collection>::~KivEvalCollectionNode() {
  if (owned_) delete current_;
}

// Refreshes first, so the answer follows the current operands; null means unknown, which is
// different from an empty set. The caller borrows the pointer: the next recomputation deletes an
// owned set, so it must not be deleted or held across refreshes.
template <class Base, class Collection>
Collection* KivEvalCollectionNode<Base, Collection>::getCollection() {
  // Integer nodes bring themselves up to date through refreshRange(), the other bases through
  // refresh().
  if constexpr (std::is_same_v<Base, KivEvalIntExprI>)
    this->refreshRange();
  else
    this->refresh();
  return current_;
}

// Gives 0 both for an empty set and for an unknown one; a caller that must tell them apart has to
// look at getCollection().
template <class Base, class Collection>
KivInt KivEvalCollectionNode<Base, Collection>::getSize() {
  Collection* collection = getCollection();
  return collection == nullptr ? 0 : collection->getSize();
}

// The copy is made in the collection's own environment and does not share the fate of current_,
// which a later recomputation may delete. There is nothing to copy while the value is unknown,
// hence the Unbound exception.
template <class Base, class Collection>
KivRtti* KivEvalCollectionNode<Base, Collection>::getFreeCopyOfValue() {
  Collection* collection = getCollection();
  if (collection == nullptr) throw KivModelEvaluator::Unbound(this->source_);
  return collection->makeCopy(collection->getEnv());
}

// Replaces the current set and takes over its deletion. Passing null clears the value.
template <class Base, class Collection>
void KivEvalCollectionNode<Base, Collection>::own(Collection* collection) {
  // Handing over the set already held must not delete it, or current_ would be left dangling.
  if (owned_ && current_ != collection) delete current_;
  current_ = collection;
  owned_ = collection != nullptr;
}

// Returns false when the kept value still stands, which tells the numeric roots that their bounds
// are still right as well.
template <class Base, class Collection>
bool KivEvalCollectionNode<Base, Collection>::recompute() {
  if (kept_) return false;
  // The old value goes first, because computeCollection() signals "unknown" simply by returning
  // without calling own(). Without this step a stale set would survive an operand becoming
  // unbound.
  own(nullptr);
  computeCollection();
  // Only a known value of an invariant node is kept. If the operands were still unbound, the next
  // refresh tries again.
  kept_ = isInvariant() && current_ != nullptr;
  return true;
}

// The template's members are defined in this file, so each pair of base and collection is
// instantiated here. Symbols and tuples share a base and differ only in the collection type.
template class KivEvalCollectionNode<KivEvalIntExprI, KivIntCollectionI>;
template class KivEvalCollectionNode<KivEvalFloatExprI, KivNumCollectionI>;
template class KivEvalCollectionNode<KivEvalAnyExprI, KivAnyCollectionI>;
template class KivEvalCollectionNode<KivEvalAnyExprI, KivTupleSetI>;

// ---- roots ----------------------------------------------------------------------------------------

void KivEvalIntCollectionExprI::computeRange() {
  if (!recompute()) return;
  // The full range stands for both an unknown and an empty set, since neither has a smallest or
  // largest element. The set {3,7,5} gives 3 to 7.
  min_ = -KivEvalIntMax;
  max_ = KivEvalIntMax;
  KivInt lo = 0, hi = 0;
  if (current_ != nullptr && KivEvalCollectionBounds(current_, lo, hi)) {
    min_ = lo;
    max_ = hi;
  }
}

// Narrowing has no effect: the bounds are derived from the elements, and a range cannot change
// which elements the set has.
void KivEvalIntCollectionExprI::setRangeInternal(KivInt, KivInt) {}

void KivEvalFloatCollectionExprI::computeRange() {
  if (!recompute()) return;
  // Float sets use infinities as the full range, where integer sets use KivEvalIntMax.
  constexpr KivNum Inf = std::numeric_limits<KivNum>::infinity();
  lb_ = -Inf;
  ub_ = Inf;
  KivNum lo = 0, hi = 0;
  // The scan of an unsorted collection skips NaN, so {NaN, 2} gives 2 to 2, and one holding
  // nothing but NaN keeps the infinite bounds.
  if (current_ != nullptr && KivEvalCollectionBounds(current_, lo, hi)) {
    lb_ = lo;
    ub_ = hi;
  }
}

// Ignored for the same reason as on integer sets.
void KivEvalFloatCollectionExprI::setRangeInternal(KivNum, KivNum) {}

void KivEvalSymbolCollectionExprI::computeValue() {
  // The result of recompute() is not needed here: when the value was kept, current_ is unchanged
  // and storing it again does no harm.
  recompute();
  value_ = current_;
}

// Sets are compared by address, not by content: once the value is known, another collection with
// equal elements still aborts the evaluation. While the node is unbound the request is accepted
// without effect.
void KivEvalSymbolCollectionExprI::setValueInternal(void* value) {
  if (isCollectionBound() && value != current_) evaluator_->abortEvaluation();
}

KivEvalTupleSetExprI::KivEvalTupleSetExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : KivEvalCollectionNode(evaluator, source) {
  valueKind_ = 1;
}

void KivEvalTupleSetExprI::computeValue() {
  recompute();
  value_ = current_;
}

// Follows the same identity rule as symbol sets.
void KivEvalTupleSetExprI::setValueInternal(void* value) {
  if (isCollectionBound() && value != current_) evaluator_->abortEvaluation();
}

// Throws when the set is unknown, so callers get a usable pointer or an exception.
// getSubstitutionAsAnyCollection() below passes the null on instead.
KivTupleSetI* KivEvalTupleSetExprI::getSubstitutionAsTupleSet() {
  KivTupleSetI* set = getCollection();
  if (set == nullptr) throw KivWrongUsage("KivEvalTupleSetExprI: not bound");
  return set;
}

KivAnyCollectionI* KivEvalTupleSetExprI::getSubstitutionAsAnyCollection() { return getCollection(); }

// Reads the set of a node whose element kind is known only at run time. Null covers three cases
// alike: no node, a node of a type not tested here, and a set whose value is still unknown.
// Reading a root node refreshes it, so the pointer is borrowed on the same terms as from
// getCollection().
KivDiscreteDataCollectionI* KivEvalCollectionOf(KivEvalExprI* node) {
  if (node == nullptr) return nullptr;
  if (node->isType(KivEvalIntCollectionExprI::GetTypeInfo()))
    return static_cast<KivEvalIntCollectionExprI*>(node)->getCollection();
  if (node->isType(KivEvalFloatCollectionExprI::GetTypeInfo()))
    return static_cast<KivEvalFloatCollectionExprI*>(node)->getCollection();
  if (node->isType(KivEvalSymbolCollectionExprI::GetTypeInfo()))
    return static_cast<KivEvalSymbolCollectionExprI*>(node)->getCollection();
  if (node->isType(KivEvalTupleSetExprI::GetTypeInfo()))
    return static_cast<KivEvalTupleSetExprI*>(node)->getCollection();
  // A set-valued field of a tuple: the tuple's collection once the tuple is bound.
  if (node->isType(KivEvalIntCollectionTupleCellExprI::GetTypeInfo()))
    return node->isCollectionBound() ? node->getSubstitutionAsIntCollection() : nullptr;
  if (node->isType(KivEvalNumCollectionTupleCellExprI::GetTypeInfo()))
    return node->isCollectionBound() ? node->getSubstitutionAsNumCollection() : nullptr;
  if (node->isType(KivEvalSymbolCollectionTupleCellExprI::GetTypeInfo()))
    return node->isCollectionBound() ? node->getSubstitutionAsAnyCollection() : nullptr;
  return nullptr;
}

// ---- empty sets of a node's kind ---------------------------------------------------------------

KivIntSetI* KivEvalEmptySet(KivEvalIntCollectionExprI*, KivEnvI* env, std::int32_t kind, KivIntCollectionI*) {
  // The unnamed node argument only selects the overload for the element kind. The caller receives
  // the bare implementation and must own or delete it.
  return KivIntSet(KivEnv(env), kind).getImpl();
}
KivNumSetI* KivEvalEmptySet(KivEvalFloatCollectionExprI*, KivEnvI* env, std::int32_t kind, KivNumCollectionI*) {
  return KivNumSet(KivEnv(env), kind).getImpl();
}
KivAnySetI* KivEvalEmptySet(KivEvalSymbolCollectionExprI*, KivEnvI* env, std::int32_t kind, KivAnyCollectionI*) {
  return KivSymbolSet(KivEnv(env), kind).getImpl();
}
// The source must be a KivTupleSetExprI, as the cast is unchecked. Its own schema wins, and the
// body's schema is used only when the source has none.
KivTupleSetI* KivEvalEmptySet(KivEvalTupleSetExprI* node, KivEnvI* env, std::int32_t kind, KivTupleSetI* body) {
  auto* schema = static_cast<KivTupleSetExprI*>(node->getSource())->getSchema();
  if (schema == nullptr && body != nullptr) schema = body->getSchema();
  KivTupleSetI* set = KivMakeTupleSet(KivEnv(env), KivTupleSchema(schema), kind).getImpl();
  // The references are declared while the set is still empty, before the caller adds elements.
  KivEvalDeclareTupleReferences(node->getSource(), set);
  return set;
}

// ---- constants ------------------------------------------------------------------------------------

template <class Root, class Collection>
KivEvalCollectionConst<Root, Collection>::KivEvalCollectionConst(KivAdvModelEvaluatorI* evaluator,
                                                                 KivExtractableI* source, Collection* collection)
    : Root(evaluator, source), stored_(collection) {
  // constant_ is an inherited member, which a constructor's initializer list cannot set, so it is
  // assigned in the body.
  this->constant_ = 1;
}

template class KivEvalCollectionConst<KivEvalIntCollectionExprI, KivIntCollectionI>;
template class KivEvalCollectionConst<KivEvalFloatCollectionExprI, KivNumCollectionI>;
template class KivEvalCollectionConst<KivEvalSymbolCollectionExprI, KivAnyCollectionI>;
template class KivEvalCollectionConst<KivEvalTupleSetExprI, KivTupleSetI>;

// ---- ranges ---------------------------------------------------------------------------------------

KivEvalIntRangeExprI::KivEvalIntRangeExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivEvalIntExprI* lb, KivEvalIntExprI* ub)
    : KivEvalIntCollectionExprI(evaluator, source), lb_(lb), ub_(ub) {
  // The range is constant only when both bounds are; one variable bound is enough to make it
  // depend on the evaluation.
  constant_ = lb->isConstant() && ub->isConstant() ? 1 : 0;
  lb_->addDependent(this);
  ub_->addDependent(this);
}

void KivEvalIntRangeExprI::computeCollection() {
  // With either bound open the range stays unknown; no partial range is built.
  if (!lb_->isBound() || !ub_->isBound()) return;
  // A bound operand has a single value, so reading its minimum is enough.
  KivInt lb = lb_->getIntMin();
  KivInt ub = ub_->getIntMin();
  // Every reversed pair is replaced by 0 to -1, so all empty ranges look the same. For 5 to 2, ub
  // - lb + 1 would be -2, whereas for 0 to -1 it is 0.
  if (ub < lb) {
    lb = 0;
    ub = -1;
  }
  own(new (evaluator_->getEnv()) KivIntRangeI(evaluator_->getEnv(), lb, ub));
}

// ---- binary set operators -------------------------------------------------------------------------

namespace {

// The operation of each element kind, by operation: a new collection the caller owns.
template <class Root>
struct SetOperations;

using CollectionOperation = KivDiscreteDataCollectionI* (KivDiscreteDataCollectionI::*)(KivDiscreteDataCollectionI*,
                                                                                        int);
using TupleOperation = KivTupleSetI* (KivDiscreteDataCollectionI::*)(KivDiscreteDataCollectionI*, int);

// The table is indexed by the numeric value of KivEvalSetOperation, so its order (union, inter,
// exclude, symmetric exclude) must match the enumeration. The tables below follow the same order,
// and a new operation needs an entry in each of them.
template <>
struct SetOperations<KivEvalIntCollectionExprI> {
  static constexpr CollectionOperation Table[] = {
      &KivDiscreteDataCollectionI::makeIntUnion, &KivDiscreteDataCollectionI::makeIntInter,
      &KivDiscreteDataCollectionI::makeIntExclude, &KivDiscreteDataCollectionI::makeIntSymExclude};
};
template <>
struct SetOperations<KivEvalFloatCollectionExprI> {
  static constexpr CollectionOperation Table[] = {
      &KivDiscreteDataCollectionI::makeNumUnion, &KivDiscreteDataCollectionI::makeNumInter,
      &KivDiscreteDataCollectionI::makeNumExclude, &KivDiscreteDataCollectionI::makeNumSymExclude};
};
template <>
struct SetOperations<KivEvalSymbolCollectionExprI> {
  static constexpr CollectionOperation Table[] = {
      &KivDiscreteDataCollectionI::makeSymbolUnion, &KivDiscreteDataCollectionI::makeSymbolInter,
      &KivDiscreteDataCollectionI::makeSymbolExclude, &KivDiscreteDataCollectionI::makeSymbolSymExclude};
};
// Tuple operations return a KivTupleSetI*, so this table needs its own member pointer type.
template <>
struct SetOperations<KivEvalTupleSetExprI> {
  static constexpr TupleOperation Table[] = {
      &KivDiscreteDataCollectionI::makeTupleUnion, &KivDiscreteDataCollectionI::makeTupleInter,
      &KivDiscreteDataCollectionI::makeTupleExclude, &KivDiscreteDataCollectionI::makeTupleSymExclude};
};

}  // namespace

namespace {

// The reference columns of a source's "TupleSetReferences" property as the arrays the tuple-set
// operations take; ended with the holder.
struct TupleReferences {
  // The two arrays run in parallel: entry i of referenced is the target of the column at entry i
  // of columns. Both handles stay empty when the source has no references.
  KivIntArray columns;
  KivArray referenced;
  explicit TupleReferences(KivExtractableI* source) {
    if (source == nullptr || !source->hasProperty(KivTupleSetReferencesName)) return;
    auto* property = static_cast<KivTupleSetReferencesPropertyI*>(source->getProperty(KivTupleSetReferencesName));
    KivEnv env(source->getEnv());
    columns = KivIntArray(env, property->getCount());
    referenced = KivArray(env, property->getCount());
    for (KivInt i = 0; i < property->getCount(); ++i) {
      columns[i] = property->getColumn(i);
      referenced[i] = property->getTarget(i);
    }
  }
  ~TupleReferences() {
    // end() is called explicitly, and only on handles that were given an array in the constructor.
    if (!columns.isEmpty()) columns.end();
    if (!referenced.isEmpty()) referenced.end();
  }
  // Copying is forbidden because two holders would end the same arrays twice.
  TupleReferences(const TupleReferences&) = delete;
  TupleReferences& operator=(const TupleReferences&) = delete;
  bool any() const { return !columns.isEmpty(); }
};

using TupleReferenceOperation = KivTupleSetI* (KivDiscreteDataCollectionI::*)(KivDiscreteDataCollectionI*,
                                                                              const KivArray&, const KivIntArray&, int);
// Same order as the plain tables, since it is indexed by the same enumeration. These operations
// take the targets before the columns, the reverse of setTupleReferences().
constexpr TupleReferenceOperation TupleOperationsWithReferences[] = {
    &KivDiscreteDataCollectionI::makeTupleUnionWithReferences,
    &KivDiscreteDataCollectionI::makeTupleInterWithReferences,
    &KivDiscreteDataCollectionI::makeTupleExcludeWithReferences,
    &KivDiscreteDataCollectionI::makeTupleSymExcludeWithReferences};

}  // namespace

// Does nothing for a source without references. The arrays passed on are ended as soon as this
// function returns.
void KivEvalDeclareTupleReferences(KivExtractableI* source, KivTupleSetI* set) {
  TupleReferences references(source);
  if (references.any()) set->setTupleReferences(references.columns, references.referenced);
}

// Applies one operation to two known sets and returns a new set that the caller owns. Neither
// operand may be null: left is dereferenced, and the callers check both beforehand. The source
// matters only for tuple sets, where it supplies the references.
template <class Root>
auto KivEvalApplySetOperation(KivEvalSetOperation op, decltype(std::declval<Root&>().getCollection()) left,
                              decltype(std::declval<Root&>().getCollection()) right, std::int32_t sortKind,
                              KivExtractableI* source) -> decltype(left) {
  if constexpr (std::is_same_v<Root, KivEvalTupleSetExprI>) {
    TupleReferences references(source);
    // The holder lives until the end of this block, so its arrays are still valid during the call.
    if (references.any()) {
      const TupleReferenceOperation withReferences = TupleOperationsWithReferences[static_cast<std::size_t>(op)];
      return (left->*withReferences)(right, references.referenced, references.columns, sortKind);
    }
  }
  auto operation = SetOperations<Root>::Table[static_cast<int>(op)];
  using Collection = std::remove_pointer_t<decltype(left)>;
  // The integer, float and symbol tables return the general collection type, so the result is cast
  // back to the type of the operands.
  return static_cast<Collection*>((left->*operation)(right, sortKind));
}

// Other source files, such as the aggregate nodes, call this template without seeing its body, so
// they rely on these instantiations to link.
template KivIntCollectionI* KivEvalApplySetOperation<KivEvalIntCollectionExprI>(KivEvalSetOperation, KivIntCollectionI*,
                                                                                KivIntCollectionI*, std::int32_t,
                                                                                KivExtractableI*);
template KivNumCollectionI* KivEvalApplySetOperation<KivEvalFloatCollectionExprI>(KivEvalSetOperation,
                                                                                  KivNumCollectionI*,
                                                                                  KivNumCollectionI*, std::int32_t,
                                                                                  KivExtractableI*);
template KivAnyCollectionI* KivEvalApplySetOperation<KivEvalSymbolCollectionExprI>(KivEvalSetOperation,
                                                                                   KivAnyCollectionI*,
                                                                                   KivAnyCollectionI*, std::int32_t,
                                                                                   KivExtractableI*);
template KivTupleSetI* KivEvalApplySetOperation<KivEvalTupleSetExprI>(KivEvalSetOperation, KivTupleSetI*, KivTupleSetI*,
                                                                      std::int32_t, KivExtractableI*);

template <class Root, KivEvalSetOperation Op>
KivEvalCollectionOperator<Root, Op>::KivEvalCollectionOperator(KivAdvModelEvaluatorI* evaluator,
                                                               KivExtractableI* source, Root* left, Root* right)
    : Root(evaluator, source), left_(left), right_(right) {
  // The result can be kept across refreshes only if neither operand can change; recompute() asks
  // isInvariant() before it keeps a value.
  this->invariant_ = left_->isInvariant() && right_->isInvariant();
  left_->addDependent(this);
  right_->addDependent(this);
}

template <class Root, KivEvalSetOperation Op>
void KivEvalCollectionOperator<Root, Op>::computeCollection() {
  // The operands keep ownership of their sets; only the result belongs to this node.
  auto* left = left_->getCollection();
  auto* right = right_->getCollection();
  // An unknown operand leaves the result unknown, even where the other one is known: {1,2} united
  // with an unknown set is not reported as {1,2}. An empty operand is a known value and goes
  // through the operation normally.
  if (left == nullptr || right == nullptr) return;
  this->own(KivEvalApplySetOperation<Root>(Op, left, right, this->sortKind_, this->source_));
}

// Covers the four operations for one root; a further operation has to be added here as well as in
// the tables.
#define KIV_EVAL_SET_OPERATOR_INSTANCES(Root)                                   \
  template class KivEvalCollectionOperator<Root, KivEvalSetOperation::Union>;   \
  template class KivEvalCollectionOperator<Root, KivEvalSetOperation::Inter>;   \
  template class KivEvalCollectionOperator<Root, KivEvalSetOperation::Exclude>; \
  template class KivEvalCollectionOperator<Root, KivEvalSetOperation::SymExclude>;
KIV_EVAL_SET_OPERATOR_INSTANCES(KivEvalIntCollectionExprI)
KIV_EVAL_SET_OPERATOR_INSTANCES(KivEvalFloatCollectionExprI)
KIV_EVAL_SET_OPERATOR_INSTANCES(KivEvalSymbolCollectionExprI)
KIV_EVAL_SET_OPERATOR_INSTANCES(KivEvalTupleSetExprI)
#undef KIV_EVAL_SET_OPERATOR_INSTANCES

/*
 * Implements the nodes that read one value out of a set: its size, its first, last, smallest or
 * largest element, the position of an element, the element at a position or key, and the neighbour
 * of an element. Each reader supplies read(), which reports false while an operand is unknown, and
 * the shared bases turn that answer into a range for numbers or a value pointer for symbols and
 * tuples. Readers of size, first, last, smallest and largest over a constant set call fix() once
 * while they are constructed; otherwise a reader registers itself as a dependent of its operands.
 * Missing elements and bad positions leave read() as exceptions, not as false.
 */
#include "collection_reader_nodes.h"

#include "collection_element_access.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kiv/collection_exceptions.h"
#include "kiv/collection_navigation.h"
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/ord_value.h"
#include "kiv/qel_object.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"

// The second argument follows the type of the result, not of the set: size and ord readers are
// integer nodes even over symbols or tuples, while the readers that return an element use the node
// type of that element.
KIV_RTTI_DEFINE(KivEvalTupleSetExprItemByKeyI, KivEvalTupleExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionCardI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionCardI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionCardI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionCardI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionFirstI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionLastI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionFirstI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionLastI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionFirstI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionLastI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionFirstI, KivEvalTupleExprI)
KIV_RTTI_DEFINE(KivEvalTupleCollectionLastI, KivEvalTupleExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionMinI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionMaxI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionMinI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionMaxI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionOrdI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionOrdI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionOrdI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetOrdI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionExprItemI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionExprItemI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExprItemI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetExprItemI, KivEvalTupleExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionExprOperatorI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalFloatCollectionExprOperatorI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionExprOperatorI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetExprOperatorI, KivEvalTupleExprI)

namespace {

// Stands for an unbounded integer; ranges use it symmetrically, as -Max..Max.
constexpr KivInt Max = KivEvalIntMax;
constexpr KivNum Inf = std::numeric_limits<KivNum>::infinity();

// What the ord lookup reports for a value missing from a computed set.
template <class Kind>
[[noreturn]] void ordNotFound(typename Kind::Value value) {
  // The branches are chosen at compile time because symbols and tuples both arrive as void*, so
  // only Kind tells which exception overload fits. The tuple pointer is cast through
  // KivRttiEnvObjectI first, which lets the second cast adjust the address if that base does not
  // sit at offset zero.
  if constexpr (std::is_same_v<Kind, KivEvalSymbolKind>)
    throw KivOrdValueNotFoundException(static_cast<KivSymbolI*>(value));
  else if constexpr (std::is_same_v<Kind, KivEvalTupleKind>)
    throw KivOrdValueNotFoundException(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value)));
  else
    throw KivOrdValueNotFoundException(value);
}

// The element at position i as the reader's value (tuples in the reader's own tuple object).
template <class Kind, class Node>
typename Kind::Value elementOf(Node* node, typename Kind::Collection* collection, KivInt i) {
  // Scalars are returned by value and need nothing from the node. The other kinds go through the
  // node's elementAt, since a tuple has to be materialised in storage that belongs to the reader.
  if constexpr (Kind::Scalar)
    return KivEvalElementAt<Kind>(collection, i);
  else
    return node->template elementAt<Kind>(collection, i);
}

// Accepts a null node, which happens for an item reader without a position operand; the integer 0
// then stands in for the missing source.
KivQelObject operandObject(KivEvalExprI* node) {
  return node != nullptr && node->getSource() != nullptr ? KivQelObject(node->getSource()) : KivQelObject(KivInt{0});
}

// The set's own extractable where it has one (it names the set in errors), else the fallback.
KivExtractableI* setSource(KivEvalExprI* set, KivExtractableI* fallback) {
  return set->getSource() != nullptr ? set->getSource() : fallback;
}

// The set as its errors show it: by its name where it has one.
KivQelObject setObject(KivEvalExprI* set) {
  // Both a null and an empty name count as no name; the set's extractable is shown instead, or 0
  // when it has none.
  KivExtractableI* source = set->getSource();
  const char* name = source != nullptr ? source->getName() : nullptr;
  return name != nullptr && *name != '\0' ? KivQelObject(name) : operandObject(set);
}

// The element a navigation or ord reader was given, as a tagged value for its error: the value
// itself (a tuple as a tuple value, which its operand node holds while the error is reported).
template <class Kind>
KivQelObject shownElement(typename Kind::Value value) {
  if constexpr (Kind::Scalar)
    return KivQelObject(value);
  else if constexpr (std::is_same_v<Kind, KivEvalSymbolKind>)
    return KivQelObject(static_cast<KivSymbolI*>(value));
  else
    return KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(value));
}

[[noreturn]] void invalid(KivExtractableI* source, const KivQelObject& first, const KivQelObject& second,
                          std::int32_t kind) {
  // Shared exit for data errors. Being noreturn, it lets callers continue after the check as if
  // the condition had been excluded.
  throw KivInvalidExpression(source, first, second, kind);
}

// Readers of an element refuse an empty constant set when they are made: it has no first, last,
// smallest or largest element, a data error rather than a read past its end.
template <class Set>
void refuseEmptyConstantSet(KivExtractableI* source, Set* set) {
  // A constant set without a collection is refused like an empty one. Constructors must call this
  // before fix(): otherwise an empty constant set would reach read(), where an extremum reader
  // would freeze its empty-set limits as the result.
  auto* collection = set->getCollection();
  if (collection == nullptr || collection->getSize() == 0)
    invalid(source, operandObject(set), KivQelObject(KivInt{0}), 7);
}

}  // namespace

// ---- result protocols -----------------------------------------------------------------------------

void KivEvalReaderBase<KivEvalIntExprI, KivInt>::computeRange() {
  // A fixed reader already has its value in min_ and max_, so neither the set nor the operands are
  // looked at again.
  if (fixed_) return;
  KivInt value = 0;
  if (read(value)) {
    // A known value is a range of one point.
    min_ = max_ = value;
  } else {
    // The range to assume while the value is unknown; size, ord and numeric navigation readers
    // define tighter ones than the full range.
    unknownRange(min_, max_);
  }
}

// A reader cannot change the set it reads, so an imposed range is only checked, never used to
// narrow. A value of 4 passes 3..6 and aborts the evaluation for 5..9; an unknown value accepts
// any range.
void KivEvalReaderBase<KivEvalIntExprI, KivInt>::setRangeInternal(KivInt lo, KivInt hi) {
  KivInt value = 0;
  // The comma expression copies the frozen value and yields true, so a fixed reader skips read().
  bool known = fixed_ ? (value = min_, true) : read(value);
  if (known && (value < lo || value > hi)) evaluator_->abortEvaluation();
}

void KivEvalReaderBase<KivEvalIntExprI, KivInt>::unknownRange(KivInt& lo, KivInt& hi) {
  lo = -Max;
  hi = Max;
}

// Must be called from the constructor body of the class that defines read(), after its set pointer
// is initialised, because read() uses that pointer. If the value is not known, the node simply
// stays unfixed and later calls read again.
void KivEvalReaderBase<KivEvalIntExprI, KivInt>::fix() {
  KivInt value = 0;
  if (!read(value)) return;
  min_ = max_ = value;
  fixed_ = true;
}

KivEvalReaderBase<KivEvalFloatExprI, KivNum>::KivEvalReaderBase(KivAdvModelEvaluatorI* evaluator,
                                                                KivExtractableI* source)
    : KivEvalFloatExprI(evaluator, source) {}

// Same protocol as the integer reader, with lb_ and ub_ holding the frozen value once fixed.
void KivEvalReaderBase<KivEvalFloatExprI, KivNum>::computeRange() {
  if (fixed_) return;
  KivNum value = 0.0;
  if (read(value)) {
    lb_ = ub_ = value;
  } else {
    unknownRange(lb_, ub_);
  }
}

void KivEvalReaderBase<KivEvalFloatExprI, KivNum>::unknownRange(KivNum& lo, KivNum& hi) {
  lo = -Inf;
  hi = Inf;
}

void KivEvalReaderBase<KivEvalFloatExprI, KivNum>::setRangeInternal(KivNum lo, KivNum hi) {
  KivNum value = 0.0;
  bool known = fixed_ ? (value = lb_, true) : read(value);
  // Written as a negated "inside" test, so a NaN value or bound makes the comparison false and
  // aborts too; the form value < lo || value > hi would let NaN through.
  if (known && !(value >= lo && value <= hi)) evaluator_->abortEvaluation();
}

void KivEvalReaderBase<KivEvalFloatExprI, KivNum>::fix() {
  KivNum value = 0.0;
  if (!read(value)) return;
  lb_ = ub_ = value;
  fixed_ = true;
}

template <class Node>
template <class Kind>
void* KivEvalReaderBase<Node, void*>::elementAt(typename Kind::Collection* collection, KivInt position) {
  // Only tuples are built by the node, through makeTupleValue; a symbol is handed out as the
  // collection stores it.
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>)
    return this->makeTupleValue(collection, position);
  else
    return KivEvalElementAt<Kind>(collection, position);
}

template <class Node>
void KivEvalReaderBase<Node, void*>::computeValue() {
  // The frozen pointer lives in its own field because value_ is written again at each computation.
  if (fixed_) {
    this->value_ = fixedValue_;
    return;
  }
  void* value = nullptr;
  // Null is how an unknown value is represented, so a read that fails must clear whatever value_
  // held before.
  this->value_ = read(value) ? value : nullptr;
}

template <class Node>
void KivEvalReaderBase<Node, void*>::setValueInternal(void* value) {
  // Comparison is by address: a different object aborts the evaluation even if its contents are
  // equal. While the reader has no value of its own, any imposed value is accepted.
  void* own = this->getValueOrNull();
  if (own != nullptr && own != value) this->evaluator_->abortEvaluation();
}

template <class Node>
void KivEvalReaderBase<Node, void*>::fix() {
  void* value = nullptr;
  if (!read(value)) return;
  // Keeps the pointer, not a copy, so the object it refers to must last as long as the node.
  fixedValue_ = value;
  fixed_ = true;
}

// These lines instantiate the ordinary members. elementAt is a member template and is not covered
// by them; it is instantiated where this code uses it.
template class KivEvalReaderBase<KivEvalAnyExprI, void*>;
template class KivEvalReaderBase<KivEvalTupleExprI, void*>;

// ---- card -----------------------------------------------------------------------------------------

template <class Kind>
KivEvalCollectionCard<Kind>::KivEvalCollectionCard(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                   typename Kind::Set* set)
    : KivEvalReaderBase(evaluator, source), set_(set) {
  // The size of a constant set cannot change, so it is read once and no dependency is registered.
  if (set_->isCollectionConst())
    fix();
  else
    set_->addDependent(this);
}

// An empty set is a known size of 0, distinct from a set not computed yet, which reports false. A
// negative getSize(), say -1, is also returned as 0.
template <class Kind>
bool KivEvalCollectionCard<Kind>::read(KivInt& value) {
  auto* collection = set_->getCollection();
  if (collection == nullptr) return false;
  // An integer range whose upper bound is below its lower bound holds nothing.
  value = std::max<KivInt>(0, collection->getSize());
  return true;
}

// A size is never negative, so even an unknown one has 0 as its lower bound.
template <class Kind>
void KivEvalCollectionCard<Kind>::unknownRange(KivInt& lo, KivInt& hi) {
  lo = 0;
  hi = Max;
}

// ---- first and last -------------------------------------------------------------------------------

template <class Kind, bool Last>
KivEvalCollectionFirstLast<Kind, Last>::KivEvalCollectionFirstLast(KivAdvModelEvaluatorI* evaluator,
                                                                   KivExtractableI* source, typename Kind::Set* set)
    : KivEvalReaderOf<Kind>(evaluator, source), set_(set) {
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) this->valueKind_ = 1;
  if (set_->isCollectionConst()) {
    // The refusal comes before fix() so that an empty constant set is reported with its source,
    // rather than by the exception read() would throw or, for symbols, by a silently absent value.
    refuseEmptyConstantSet(source, set_);
    this->fix();
  } else {
    set_->addDependent(this);
  }
}

template <class Kind, bool Last>
bool KivEvalCollectionFirstLast<Kind, Last>::read(typename Kind::Value& value) {
  auto* collection = set_->getCollection();
  if (collection == nullptr) {
    // The two readers differ here: over a set that is not known yet, last throws, while first
    // reports an unknown value.
    if (Last) throw KivFirstLastElementNotFoundException(0);
    return false;
  }
  KivInt n = collection->getSize();
  // Guards the index below: with n = 0, last would ask for position -1 and first for position 0 of
  // nothing.
  if (n <= 0) {
    // An empty symbol set leaves the value absent.
    if constexpr (std::is_same_v<Kind, KivEvalSymbolKind>) return false;
    throw KivFirstLastElementNotFoundException(Last ? 0 : 1);
  }
  // Positions count from 0, so in a set of three elements first reads position 0 and last reads
  // position 2.
  value = elementOf<Kind>(this, collection, Last ? n - 1 : 0);
  return true;
}

// ---- smallest and largest -------------------------------------------------------------------------

template <class Kind, bool IsMax>
KivEvalCollectionExtremum<Kind, IsMax>::KivEvalCollectionExtremum(KivAdvModelEvaluatorI* evaluator,
                                                                  KivExtractableI* source, typename Kind::Set* set)
    : KivEvalReaderOf<Kind>(evaluator, source), set_(set) {
  if (set_->isCollectionConst()) {
    refuseEmptyConstantSet(source, set_);
    this->fix();
  } else {
    set_->addDependent(this);
  }
}

// Smallest and largest come from the same bounds computation. Only the integer and float kinds are
// instantiated, as the limits below need a numeric value type.
template <class Kind, bool IsMax>
bool KivEvalCollectionExtremum<Kind, IsMax>::read(typename Kind::Value& value) {
  auto* collection = set_->getCollection();
  if (collection == nullptr) return false;
  typename Kind::Value lo{}, hi{};
  // Reached for an empty computed set, since empty constant sets are refused at construction. The
  // results are the neutral elements: smallest gives the upper limit and largest the negated
  // limit, so combining them with another value by min or max leaves that value unchanged.
  if (!KivEvalCollectionBounds(collection, lo, hi)) {
    using Value = typename Kind::Value;
    constexpr Value Limit = std::is_same_v<Value, KivInt> ? static_cast<Value>(Max) : static_cast<Value>(Inf);
    lo = Limit;
    hi = -Limit;
  }
  value = IsMax ? hi : lo;
  return true;
}

// ---- ord ------------------------------------------------------------------------------------------

template <class Kind>
KivEvalCollectionOrd<Kind>::KivEvalCollectionOrd(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                 typename Kind::Set* set, typename Kind::Operand* value)
    : KivEvalReaderBase(evaluator, source), set_(set), element_(value) {
  // No fix() here, even over a constant set, because the element looked up may still change
  // between evaluations.
  element_->addDependent(this);
  set_->addDependent(this);
}

template <class Kind>
void KivEvalCollectionOrd<Kind>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, set_);
  visitor->visitChild(this, element_);
}

template <class Kind>
bool KivEvalCollectionOrd<Kind>::read(KivInt& position) {
  auto* collection = set_->getCollection();
  typename Kind::Value value{};
  // Either operand being unknown leaves the position unknown; a missing element is reported only
  // when both are known.
  if (collection == nullptr || !KivEvalOperandValue(element_, value)) return false;
  position = KivEvalPositionOf<Kind>(collection, value);
  if (position >= 0) return true;
  // A constant set reports a missing element as an invalid expression, with the set and element
  // shown; a computed set uses the ord exception instead. ordNotFound does not return, which is
  // why no return statement follows it.
  if (set_->isCollectionConst()) invalid(this->source_, setObject(set_), shownElement<Kind>(value), 6);
  ordNotFound<Kind>(value);
}

template <class Kind>
void KivEvalCollectionOrd<Kind>::unknownRange(KivInt& lo, KivInt& hi) {
  auto* collection = set_->getCollection();
  lo = 0;
  // With the set known but the element not, the position is still limited to valid indexes: five
  // elements give 0..4.
  hi = collection == nullptr ? Max : collection->getSize() - 1;
}

// ---- item -----------------------------------------------------------------------------------------

template <class Kind>
KivEvalCollectionItem<Kind>::KivEvalCollectionItem(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                   typename Kind::Set* set, KivEvalIntExprI* position)
    : KivEvalReaderOf<Kind>(evaluator, source), set_(set), position_(position) {
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) this->valueKind_ = 1;
  set_->addDependent(this);
  // The position operand is optional; without it read() takes position 0.
  if (position_ != nullptr) position_->addDependent(this);
}

template <class Kind>
void KivEvalCollectionItem<Kind>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, set_);
  if (position_ != nullptr) visitor->visitChild(this, position_);
}

template <class Kind>
bool KivEvalCollectionItem<Kind>::read(typename Kind::Value& value) {
  KivInt p = 0;
  // The position is resolved before the set is fetched, so an unknown position ends the read
  // without asking for the collection. In a set of three elements, positions 0 to 2 are valid and
  // 3 raises the invalid index error.
  if (position_ != nullptr && !KivEvalOperandValue(position_, p)) return false;
  auto* collection = set_->getCollection();
  if (collection == nullptr) return false;
  // Reported as an invalid index of the set, by its name.
  if (p < 0 || p >= collection->getSize())
    invalid(setSource(set_, this->source_), KivQelObject(p), operandObject(position_), 5);
  value = elementOf<Kind>(this, collection, p);
  return true;
}

// ---- tuple by key ---------------------------------------------------------------------------------

KivEvalTupleSetExprItemByKeyI::KivEvalTupleSetExprItemByKeyI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                             KivEvalTupleSetExprI* set, KivEvalAnyExprI* key)
    : KivEvalReaderBase(evaluator, source), set_(set), key_(key) {
  valueKind_ = 1;
  set_->addDependent(this);
  key_->addDependent(this);
}

// Looks up the key tuple's index in the set and returns the element at that index, not the key
// object itself.
bool KivEvalTupleSetExprItemByKeyI::read(void*& value) {
  void* key = nullptr;
  if (!KivEvalOperandValue(key_, key)) return false;
  KivTupleSetI* set = set_->getCollection();
  if (set == nullptr) return false;
  // Goes back through KivRttiEnvObjectI, as in ordNotFound, since the operand delivers the tuple
  // as void*.
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(key));
  KivInt position = set->getIndexOfTuple(tuple);
  // Checking both ends covers a key that is not found as well as any index outside the set, before
  // elementAt uses it.
  if (position < 0 || position >= set->getSize())
    invalid(source_, KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(key)), operandObject(key_), 5);
  value = elementAt<KivEvalTupleKind>(set, position);
  return true;
}

// ---- next and previous ----------------------------------------------------------------------------

template <class Kind>
KivEvalCollectionNavigation<Kind>::KivEvalCollectionNavigation(KivAdvModelEvaluatorI* evaluator,
                                                               KivExtractableI* source, typename Kind::Set* set,
                                                               typename Kind::Operand* value, KivEvalIntExprI* step,
                                                               bool forward, bool circular)
    : KivEvalReaderOf<Kind>(evaluator, source),
      set_(set),
      element_(value),
      step_(step),
      forward_(forward),
      circular_(circular) {
  if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) this->valueKind_ = 1;
  element_->addDependent(this);
  set_->addDependent(this);
  if (step_ != nullptr) step_->addDependent(this);
}

template <class Kind>
bool KivEvalCollectionNavigation<Kind>::read(typename Kind::Value& value) {
  auto* collection = set_->getCollection();
  typename Kind::Value current{};
  // Without a step operand the reader moves by one element.
  KivInt step = 1;
  if (collection == nullptr || !KivEvalOperandValue(element_, current)) return false;
  if (step_ != nullptr && !KivEvalOperandValue(step_, step)) return false;
  KivInt n = collection->getSize();
  // An empty set skips the lookup and passes -1, the same kind of negative position that a missing
  // element gives, so KivNavigatePosition deals with both cases.
  KivInt position = n <= 0 ? -1 : KivEvalPositionOf<Kind>(collection, current);
  const KivNavigation op{forward_ ? 1 : 0, circular_ ? 1 : 0};
  // The current element is passed as a callable, so its error form is not built here on every
  // read. The returned target is used as an index without another check, so the call has to yield
  // a valid position or throw.
  KivInt target = KivNavigatePosition(position, step, n, op, [&] { return shownElement<Kind>(current); });
  value = elementOf<Kind>(this, collection, target);
  return true;
}

template <class Kind>
void KivEvalScalarNavigation<Kind>::unknownRange(typename Kind::Value& lo, typename Kind::Value& hi) {
  // Starts from the full range; the qualified name is needed because an unqualified call would
  // come back to this same method.
  KivEvalReaderOf<Kind>::unknownRange(lo, hi);
  auto* collection = this->set_->getCollection();
  typename Kind::Value first{}, last{};
  // The result of a navigation is always an element of the set, so a known set bounds it even
  // before the current element is known: {3, 7, 12} gives 3..12. An unknown or empty set keeps the
  // full range.
  if (collection != nullptr && KivEvalCollectionBounds(collection, first, last)) {
    lo = first;
    hi = last;
  }
}

// Only numeric kinds have a range to narrow, so symbols and tuples have no instance of this class.
template class KivEvalScalarNavigation<KivEvalIntKind>;
template class KivEvalScalarNavigation<KivEvalNumKind>;

// ---- instances ------------------------------------------------------------------------------------

template class KivEvalCollectionCard<KivEvalIntKind>;
// The template bodies are defined in this source file, so a combination used elsewhere needs an
// explicit instance here or it will fail to link.
template class KivEvalCollectionCard<KivEvalNumKind>;
template class KivEvalCollectionCard<KivEvalSymbolKind>;
template class KivEvalCollectionCard<KivEvalTupleKind>;
template class KivEvalCollectionFirstLast<KivEvalIntKind, false>;
template class KivEvalCollectionFirstLast<KivEvalIntKind, true>;
template class KivEvalCollectionFirstLast<KivEvalNumKind, false>;
template class KivEvalCollectionFirstLast<KivEvalNumKind, true>;
template class KivEvalCollectionFirstLast<KivEvalSymbolKind, false>;
template class KivEvalCollectionFirstLast<KivEvalSymbolKind, true>;
template class KivEvalCollectionFirstLast<KivEvalTupleKind, false>;
template class KivEvalCollectionFirstLast<KivEvalTupleKind, true>;
// Smallest and largest exist for integers and floats only, unlike the other readers, which cover
// all four kinds.
template class KivEvalCollectionExtremum<KivEvalIntKind, false>;
template class KivEvalCollectionExtremum<KivEvalIntKind, true>;
template class KivEvalCollectionExtremum<KivEvalNumKind, false>;
template class KivEvalCollectionExtremum<KivEvalNumKind, true>;
template class KivEvalCollectionOrd<KivEvalIntKind>;
template class KivEvalCollectionOrd<KivEvalNumKind>;
template class KivEvalCollectionOrd<KivEvalSymbolKind>;
template class KivEvalCollectionOrd<KivEvalTupleKind>;
template class KivEvalCollectionItem<KivEvalIntKind>;
template class KivEvalCollectionItem<KivEvalNumKind>;
template class KivEvalCollectionItem<KivEvalSymbolKind>;
template class KivEvalCollectionItem<KivEvalTupleKind>;
template class KivEvalCollectionNavigation<KivEvalIntKind>;
template class KivEvalCollectionNavigation<KivEvalNumKind>;
template class KivEvalCollectionNavigation<KivEvalSymbolKind>;
template class KivEvalCollectionNavigation<KivEvalTupleKind>;

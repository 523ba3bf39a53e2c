/*
 * Computes the value found at a key in an integer or float container, as a single-point range.
 * computeRange waits for both operands, turns the key node's value into a language object with
 * keyValue and passes it to read, which looks it up either in a map or by position in a
 * collection. Which way is taken depends on the Map parameter and, failing that, on the runtime
 * type of the collection. The node depends on both container and key, and its key array is reused
 * from one read to the next.
 */
#include "slot_in_tuple_nodes.h"

#include <type_traits>

#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/map_handles.h"
#include "kiv/tuple.h"

KIV_RTTI_DEFINE(KivEvalIntCollectionSlotInTuple, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntMapSlotInTuple, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSlotInTuple, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalNumMapSlotInTuple, KivEvalFloatExprI)

namespace {

// The collection, the map-as-collection class and the reading of a map item, by value type.
template <class Value>
struct SlotTraits;

template <>
struct SlotTraits<KivInt> {
  using MapAsCollection = KivIntMapAsCollectionI;
  static KivIntCollectionI* collectionOf(KivEvalExprI* node) { return node->getSubstitutionAsIntCollection(); }
  // An integer slot over a map item that is not tagged as an integer drops the fraction, toward
  // zero: 2.9 reads as 2 and -2.9 as -2.
  static KivInt item(const KivQelObject& v) {
    return v.getTag() == KivTagInt ? v.getInt() : static_cast<KivInt>(v.getNum());
  }
};

template <>
struct SlotTraits<KivNum> {
  using MapAsCollection = KivNumMapAsCollectionI;
  static KivNumCollectionI* collectionOf(KivEvalExprI* node) { return node->getSubstitutionAsNumCollection(); }
  static KivNum item(const KivQelObject& v) { return v.getNum(); }
};

}  // namespace

template <class Value, bool Map>
KivEvalSlotInTuple<Value, Map>::KivEvalSlotInTuple(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                   KivEvalExprI* container, KivEvalSlotKeyKind keyKind,
                                                   KivEvalIndexExprI* key)
    : KivEvalRangeNode<Value>(evaluator, source), container_(container), keyKind_(keyKind), key_(key) {
  container_->addDependent(this);
  key_->addDependent(this);
}

template <class Value, bool Map>
KivEvalSlotInTuple<Value, Map>::~KivEvalSlotInTuple() {
  // The array exists only if a map was read at least once, so a node that never got that far has
  // nothing to release.
  if (!keys_.isEmpty()) keys_.end();
}

// Needs a bound key: for the numeric kinds it takes the minimum, which is the value only then. The
// tuple case leaves the switch so that the function ends in a return on every path.
template <class Value, bool Map>
KivQelObject KivEvalSlotInTuple<Value, Map>::keyValue() const {
  switch (keyKind_) {
    case KivEvalSlotKeyKind::Int:
      return KivQelObject(static_cast<KivEvalIntExprI*>(key_)->getIntMin());
    case KivEvalSlotKeyKind::Num:
      return KivQelObject(static_cast<KivEvalNumExprI*>(key_)->getMin());
    case KivEvalSlotKeyKind::Symbol:
      return KivQelObject(static_cast<KivSymbolI*>(static_cast<KivEvalAnyExprI*>(key_)->getValue()));
    case KivEvalSlotKeyKind::Tuple:
      break;
  }
  return KivQelObject(KivTuple(static_cast<KivTupleI*>(static_cast<KivEvalAnyExprI*>(key_)->getValue())));
}

template <class Value, bool Map>
Value KivEvalSlotInTuple<Value, Map>::read(const KivQelObject& key) {
  using Traits = SlotTraits<Value>;
  auto* collection = Traits::collectionOf(container_);
  using MapAsCollection = typename Traits::MapAsCollection;
  // A collection node may still hold a map seen as a collection, which only the runtime type
  // shows; such a container must be read by key and not by position.
  bool viaMap = Map || (collection != nullptr && collection->isType(MapAsCollection::GetTypeInfo()));
  if (!viaMap) {
    KivInt p = collection->getIndex(static_cast<const KivObjectBase&>(key));
    // A negative position means the key is not in the collection, and the throw keeps it from
    // reaching getValue.
    if (p < 0) {
      KivQelObject owner(container_->getSource());
      if constexpr (std::is_same_v<Value, KivInt>)
        throw KivInvalidExpression(this->source_, key, owner, 5);
      else
        throw KivInvalidExpression(this->source_, owner, key, 5);
    }
    return collection->getValue(p);
  }
  // Unwraps the map behind the collection view. A missing collection, or one that is no such view,
  // leaves the pointer null for checkedMapImpl to deal with before getAt uses it.
  KivMapI* impl = collection != nullptr && collection->isType(MapAsCollection::GetTypeInfo())
                      ? static_cast<MapAsCollection*>(collection)->getMap()
                      : nullptr;
  KivMapI* map = kiv_detail::checkedMapImpl(impl, "ASSERT FAILED: Empty Handle in KivMap::getAt");
  // Allocated once and then overwritten in place, so repeated evaluations do not create a new
  // array for each read.
  if (keys_.isEmpty()) keys_ = KivQelObjectArray(this->source_->getEnv(), 1);
  keys_.set(0, key);
  // Checked after the key is stored and before the lookup, since getAt takes constant keys only.
  if (!KivMapKeysAreConstant(keys_))
    kiv_detail::mapHandleFailure("ASSERT FAILED: KivMap::getAt does not accept non constant indices.");
  return Traits::item(map->getAt(keys_));
}

template <class Value, bool Map>
void KivEvalSlotInTuple<Value, Map>::computeRange() {
  constexpr Value Full = KivEvalRangeTraits<Value>::Full;
  // The full range is stored first, so it is what remains when an operand is still open or when
  // read throws. With both bound and the item 8 at the key, the range becomes [8, 8].
  this->store(-Full, Full);
  if (!container_->isCollectionBound() || !key_->isBound()) return;
  Value v = read(keyValue());
  this->store(v, v);
}

template <class Value, bool Map>
void KivEvalSlotInTuple<Value, Map>::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, container_);
  visitor->visitChild(this, key_);
}

template class KivEvalSlotInTuple<KivInt, false>;
template class KivEvalSlotInTuple<KivInt, true>;
template class KivEvalSlotInTuple<KivNum, false>;
template class KivEvalSlotInTuple<KivNum, true>;

// Reading the values of the element kinds out of collections and value nodes, for the readers
// and the membership constraints.
#pragma once

#include <cmath>
#include <type_traits>
#include <utility>

#include "collection_reader_nodes.h"
#include "kiv/data_collection.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"

// The element at position i.
template <class Kind>
inline typename Kind::Value KivEvalElementAt(typename Kind::Collection* collection, KivInt i) {
  if constexpr (Kind::Scalar)
    return collection->getValue(i);
  else
    return collection->getValueAt(i).getPointer();
}

// The smallest and largest elements of an integer or float collection; false when it is empty.
// Sorted collections (ranges among them) answer from their two ends, others are scanned.
template <class Collection, class Value>
inline bool KivEvalCollectionBounds(Collection* collection, Value& lo, Value& hi) {
  const KivInt n = collection->getSize();
  if (n <= 0) return false;
  // A range answers its bounds (its size is clamped when a side is unbounded).
  if constexpr (std::is_same_v<Value, KivInt>) {
    if (collection->isType(KivIntRangeI::GetTypeInfo())) {
      lo = static_cast<const KivIntRangeI*>(collection)->getLB();
      hi = static_cast<const KivIntRangeI*>(collection)->getUB();
      return true;
    }
  }
  if (collection->isAscSorted() || collection->isDescSorted()) {
    lo = collection->getValue(0);
    hi = collection->getValue(n - 1);
    if (collection->isDescSorted()) std::swap(lo, hi);
    return true;
  }
  bool any = false;
  for (KivInt i = 0; i < n; ++i) {
    Value v = collection->getValue(i);
    if (!(v == v)) continue;  // NaN is no bound
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  }
  return any;
}

// The position of the value in the collection, -1 when it is not there.
template <class Kind>
inline KivInt KivEvalPositionOf(typename Kind::Collection* collection, typename Kind::Value value) {
  if constexpr (std::is_same_v<Kind, KivEvalNumKind>) {
    if (std::isnan(value)) return -1;
    return collection->getIndex(value);
  } else if constexpr (std::is_same_v<Kind, KivEvalTupleKind>) {
    return collection->getIndexOfTuple(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value)));
  } else if constexpr (std::is_same_v<Kind, KivEvalSymbolKind>) {
    return collection->getIndex(static_cast<KivAny>(value));
  } else {
    return collection->getIndex(value);
  }
}

// The operand's value when it is bound.
inline bool KivEvalOperandValue(KivEvalIntExprI* node, KivInt& value) {
  if (!node->isBound()) return false;
  value = node->getIntMin();
  return true;
}
inline bool KivEvalOperandValue(KivEvalNumExprI* node, KivNum& value) {
  if (!node->isBound()) return false;
  value = node->getMin();
  return true;
}
inline bool KivEvalOperandValue(KivEvalAnyExprI* node, void*& value) {
  if (!node->isBound()) return false;
  value = node->getValueOrNull();
  return value != nullptr;
}

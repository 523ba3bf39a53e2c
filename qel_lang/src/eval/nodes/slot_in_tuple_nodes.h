// Nodes of an integer or float set or map held in a tuple field, read at a key: full until the
// container node and the key node are bound, then [v, v] with v the map's item at the key (maps,
// and collections that are maps seen as collections) or the collection's element at the key's
// position (other collections; a key not in the collection is KivInvalidExpression kind 5).
#pragma once

#include "kiv/qel_object.h"
#include "range_nodes.h"

// The kind of the key node: how its value is read.
enum class KivEvalSlotKeyKind : std::int32_t { Int = 0, Num = 1, Symbol = 2, Tuple = 3 };

template <class Value, bool Map>
class KivEvalSlotInTuple : public KivEvalRangeNode<Value> {
public:
  KivEvalSlotInTuple(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalExprI* container,
                     KivEvalSlotKeyKind keyKind, KivEvalIndexExprI* key);
  ~KivEvalSlotInTuple() override;
  void computeRange() override;
  // The value is read, never narrowed: nothing is done.
  void setRangeInternal(Value, Value) override {}
  void accept(KivEvalExprVisitor* visitor) override;
  KivEvalExprI* getContainer() const { return container_; }
  KivEvalIndexExprI* getKeyNode() const { return key_; }
  KivEvalSlotKeyKind getKeyKind() const { return keyKind_; }

private:
  // The bound key node's value as a language value.
  KivQelObject keyValue() const;
  // The value at the key in the bound container.
  Value read(const KivQelObject& key);

  KivEvalExprI* container_;
  KivEvalSlotKeyKind keyKind_;
  KivEvalIndexExprI* key_;
  // The one-element key array handed to the map (made on first use).
  KivQelObjectArray keys_;
};

#define KIV_EVAL_SLOT_IN_TUPLE(Class, Value, Map)       \
  class Class : public KivEvalSlotInTuple<Value, Map> { \
    KIV_RTTI_DECLARE(Class)                             \
  public:                                               \
    using KivEvalSlotInTuple::KivEvalSlotInTuple;       \
  };

KIV_EVAL_SLOT_IN_TUPLE(KivEvalIntCollectionSlotInTuple, KivInt, false)
KIV_EVAL_SLOT_IN_TUPLE(KivEvalIntMapSlotInTuple, KivInt, true)
KIV_EVAL_SLOT_IN_TUPLE(KivEvalNumCollectionSlotInTuple, KivNum, false)
KIV_EVAL_SLOT_IN_TUPLE(KivEvalNumMapSlotInTuple, KivNum, true)

#undef KIV_EVAL_SLOT_IN_TUPLE

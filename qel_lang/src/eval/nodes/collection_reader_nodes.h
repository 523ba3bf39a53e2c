// Nodes that read one value out of a set node: the size (card), the first and last element, the
// smallest and largest element, the position of a value (ord), the element at a position (item),
// the tuple of a tuple set with a given key, and the element some steps after or before a value
// (next, previous and their circular forms). The collections of the set nodes are indexed
// directly by position, so no reader walks a collection from its start for each position it reads.
//
// Every reader is one template over its element kind (integer, float, symbol, tuple): the kind
// gives the node base of the result, the set node class, and how a value is read from a node and
// from a collection. A reader computes its value (`read`): known, unknown (the operands are not
// bound yet), or a failure. Over constant operands the value is fixed when the node is built.
#pragma once

#include "collection_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "tuple_expr_nodes.h"

class KivTupleSetI;

// The element kinds.
struct KivEvalIntKind {
  // The node class of a value operand.
  using Operand = KivEvalIntExprI;
  using Node = KivEvalIntExprI;
  using Set = KivEvalIntCollectionExprI;
  using Collection = KivIntCollectionI;
  using Value = KivInt;
  static constexpr bool Scalar = true;
};
struct KivEvalNumKind {
  using Operand = KivEvalNumExprI;
  using Node = KivEvalFloatExprI;
  using Set = KivEvalFloatCollectionExprI;
  using Collection = KivNumCollectionI;
  using Value = KivNum;
  static constexpr bool Scalar = true;
};
struct KivEvalSymbolKind {
  using Operand = KivEvalAnyExprI;
  using Node = KivEvalAnyExprI;
  using Set = KivEvalSymbolCollectionExprI;
  using Collection = KivAnyCollectionI;
  using Value = void*;
  static constexpr bool Scalar = false;
};
struct KivEvalTupleKind {
  using Operand = KivEvalAnyExprI;
  using Node = KivEvalTupleExprI;
  using Set = KivEvalTupleSetExprI;
  using Collection = KivTupleSetI;
  using Value = void*;
  static constexpr bool Scalar = false;
};

// The result protocol of a reader whose value is of type Value on the node base Node: integer and
// float readers keep a range (one value when known, the given unknown range otherwise) and fail a
// narrowing that excludes their value; symbol and tuple readers keep a value object and fail an
// imposed value that is not theirs.
template <class Node, class Value>
class KivEvalReaderBase;

template <>
class KivEvalReaderBase<KivEvalIntExprI, KivInt> : public KivEvalIntExprI {
public:
  KivEvalReaderBase(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : KivEvalIntExprI(evaluator, source) {}
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;

protected:
  // True with the value when it is known.
  virtual bool read(KivInt& value) = 0;
  // The range while the value is unknown.
  virtual void unknownRange(KivInt& lo, KivInt& hi);
  // Reads the value once, at construction, and keeps it.
  void fix();
  bool fixed_ = false;
};

template <>
class KivEvalReaderBase<KivEvalFloatExprI, KivNum> : public KivEvalFloatExprI {
public:
  KivEvalReaderBase(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  void computeRange() override;
  // A NaN value matches no range.
  void setRangeInternal(KivNum lo, KivNum hi) override;

protected:
  virtual bool read(KivNum& value) = 0;
  // The range while the value is unknown.
  virtual void unknownRange(KivNum& lo, KivNum& hi);
  void fix();
  bool fixed_ = false;
};

// Symbol readers (Node KivEvalAnyExprI) and tuple readers (Node KivEvalTupleExprI).
template <class Node>
class KivEvalReaderBase<Node, void*> : public Node {
public:
  KivEvalReaderBase(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source) : Node(evaluator, source) {}
  void computeValue() override;
  // Fails the evaluation when the node has a value and it is not the imposed object.
  void setValueInternal(void* value) override;

protected:
  virtual bool read(void*& value) = 0;
  void fix();

public:
  // The element at the position: a symbol as it is; a tuple as the tuple node's own evaluation
  // tuple, refilled with the collection and the position at every read (no tuple object is made
  // per read).
  template <class Kind>
  void* elementAt(typename Kind::Collection* collection, KivInt position);

protected:
  bool fixed_ = false;
  void* fixedValue_ = nullptr;
};

template <class Kind>
using KivEvalReaderOf = KivEvalReaderBase<typename Kind::Node, typename Kind::Value>;

// card: the number of elements; 0..2^53-1 while the set is unknown.
template <class Kind>
class KivEvalCollectionCard : public KivEvalReaderBase<KivEvalIntExprI, KivInt> {
public:
  KivEvalCollectionCard(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* set);
  typename Kind::Set* getSet() const { return set_; }

protected:
  bool read(KivInt& value) override;
  void unknownRange(KivInt& lo, KivInt& hi) override;

private:
  typename Kind::Set* set_;
};

// first (Last false) or last element. An empty constant set raises KivInvalidExpression of kind 7
// at construction; an empty set otherwise KivFirstLastElementNotFoundException.
template <class Kind, bool Last>
class KivEvalCollectionFirstLast : public KivEvalReaderOf<Kind> {
public:
  KivEvalCollectionFirstLast(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* set);

protected:
  bool read(typename Kind::Value& value) override;

private:
  typename Kind::Set* set_;
};

// Smallest (Max false) or largest element of an integer or float set. An empty constant set raises
// KivInvalidExpression of kind 7 at construction; an empty computed set reads as +limit (min) or
// -limit (max).
template <class Kind, bool Max>
class KivEvalCollectionExtremum : public KivEvalReaderOf<Kind> {
public:
  KivEvalCollectionExtremum(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* set);

protected:
  bool read(typename Kind::Value& value) override;

private:
  typename Kind::Set* set_;
};

// ord: the 0-based position of the value in the set; 0..n-1 (0..2^53-1 for an unknown set) while
// the value is unknown. A missing value raises KivInvalidExpression of kind 6 over a constant set
// (with the set, by its name where it has one, and the value), KivOrdValueNotFoundException
// otherwise.
template <class Kind>
class KivEvalCollectionOrd : public KivEvalReaderBase<KivEvalIntExprI, KivInt> {
public:
  KivEvalCollectionOrd(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* set,
                       typename Kind::Operand* value);
  // The set and the value are its operands (a filter over an index follows that index's generator).
  void accept(KivEvalExprVisitor* visitor) override;

protected:
  bool read(KivInt& value) override;
  void unknownRange(KivInt& lo, KivInt& hi) override;

private:
  typename Kind::Set* set_;
  typename Kind::Operand* element_;
};

// item: the element at a position (0 without a position node); a position outside 0..n-1 raises
// KivInvalidExpression of kind 5 over the set's extractable (which names it), with the position
// and the position node's extractable.
template <class Kind>
class KivEvalCollectionItem : public KivEvalReaderOf<Kind> {
public:
  KivEvalCollectionItem(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* set,
                        KivEvalIntExprI* position);
  // The set and the position are its operands.
  void accept(KivEvalExprVisitor* visitor) override;

protected:
  bool read(typename Kind::Value& value) override;

private:
  typename Kind::Set* set_;
  KivEvalIntExprI* position_;
};

// The tuple of a tuple set with the key of the key node's tuple; a key that is not in the set
// raises KivInvalidExpression of kind 5.
class KivEvalTupleSetExprItemByKeyI : public KivEvalReaderOf<KivEvalTupleKind> {
  KIV_RTTI_DECLARE(KivEvalTupleSetExprItemByKeyI)
public:
  KivEvalTupleSetExprItemByKeyI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalTupleSetExprI* set,
                                KivEvalAnyExprI* key);

protected:
  bool read(void*& value) override;

private:
  KivEvalTupleSetExprI* set_;
  KivEvalAnyExprI* key_;
};

// next / previous (forward flag) and their circular forms: the element `step` places after or
// before the value (step 1 without a step node), found by the collections' own navigation
// (KivNavigatePosition): a value that is not in the set raises
// KivCollectionElementNotFoundException, running off the set KivOperatorNextElementNotFoundException
// (both with the value), and the circular forms wrap around for any step.
template <class Kind>
class KivEvalCollectionNavigation : public KivEvalReaderOf<Kind> {
public:
  KivEvalCollectionNavigation(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* set,
                              typename Kind::Operand* value, KivEvalIntExprI* step, bool forward, bool circular);

protected:
  bool read(typename Kind::Value& value) override;

protected:
  typename Kind::Set* set_;
  typename Kind::Operand* element_;
  KivEvalIntExprI* step_;
  bool forward_;
  bool circular_;
};

// Next and previous over integers and floats: while the value or the step is unknown, the result is
// still one of the set's elements, so the range is the set's smallest..largest element.
template <class Kind>
class KivEvalScalarNavigation : public KivEvalCollectionNavigation<Kind> {
public:
  using KivEvalCollectionNavigation<Kind>::KivEvalCollectionNavigation;

protected:
  void unknownRange(typename Kind::Value& lo, typename Kind::Value& hi) override;
};

#define KIV_EVAL_READER(Class, ...)  \
  class Class : public __VA_ARGS__ { \
    KIV_RTTI_DECLARE(Class)          \
    using Base = __VA_ARGS__;        \
                                     \
  public:                            \
    using Base::Base;                \
  };

KIV_EVAL_READER(KivEvalIntCollectionCardI, KivEvalCollectionCard<KivEvalIntKind>)
KIV_EVAL_READER(KivEvalNumCollectionCardI, KivEvalCollectionCard<KivEvalNumKind>)
KIV_EVAL_READER(KivEvalSymbolCollectionCardI, KivEvalCollectionCard<KivEvalSymbolKind>)
KIV_EVAL_READER(KivEvalTupleCollectionCardI, KivEvalCollectionCard<KivEvalTupleKind>)
KIV_EVAL_READER(KivEvalIntCollectionFirstI, KivEvalCollectionFirstLast<KivEvalIntKind, false>)
KIV_EVAL_READER(KivEvalIntCollectionLastI, KivEvalCollectionFirstLast<KivEvalIntKind, true>)
KIV_EVAL_READER(KivEvalNumCollectionFirstI, KivEvalCollectionFirstLast<KivEvalNumKind, false>)
KIV_EVAL_READER(KivEvalNumCollectionLastI, KivEvalCollectionFirstLast<KivEvalNumKind, true>)
KIV_EVAL_READER(KivEvalSymbolCollectionFirstI, KivEvalCollectionFirstLast<KivEvalSymbolKind, false>)
KIV_EVAL_READER(KivEvalSymbolCollectionLastI, KivEvalCollectionFirstLast<KivEvalSymbolKind, true>)
KIV_EVAL_READER(KivEvalTupleCollectionFirstI, KivEvalCollectionFirstLast<KivEvalTupleKind, false>)
KIV_EVAL_READER(KivEvalTupleCollectionLastI, KivEvalCollectionFirstLast<KivEvalTupleKind, true>)
KIV_EVAL_READER(KivEvalIntCollectionMinI, KivEvalCollectionExtremum<KivEvalIntKind, false>)
KIV_EVAL_READER(KivEvalIntCollectionMaxI, KivEvalCollectionExtremum<KivEvalIntKind, true>)
KIV_EVAL_READER(KivEvalNumCollectionMinI, KivEvalCollectionExtremum<KivEvalNumKind, false>)
KIV_EVAL_READER(KivEvalNumCollectionMaxI, KivEvalCollectionExtremum<KivEvalNumKind, true>)
KIV_EVAL_READER(KivEvalIntCollectionOrdI, KivEvalCollectionOrd<KivEvalIntKind>)
KIV_EVAL_READER(KivEvalFloatCollectionOrdI, KivEvalCollectionOrd<KivEvalNumKind>)
KIV_EVAL_READER(KivEvalSymbolCollectionOrdI, KivEvalCollectionOrd<KivEvalSymbolKind>)
KIV_EVAL_READER(KivEvalTupleSetOrdI, KivEvalCollectionOrd<KivEvalTupleKind>)
KIV_EVAL_READER(KivEvalIntCollectionExprItemI, KivEvalCollectionItem<KivEvalIntKind>)
KIV_EVAL_READER(KivEvalFloatCollectionExprItemI, KivEvalCollectionItem<KivEvalNumKind>)
KIV_EVAL_READER(KivEvalSymbolCollectionExprItemI, KivEvalCollectionItem<KivEvalSymbolKind>)
KIV_EVAL_READER(KivEvalTupleSetExprItemI, KivEvalCollectionItem<KivEvalTupleKind>)
KIV_EVAL_READER(KivEvalIntCollectionExprOperatorI, KivEvalScalarNavigation<KivEvalIntKind>)
KIV_EVAL_READER(KivEvalFloatCollectionExprOperatorI, KivEvalScalarNavigation<KivEvalNumKind>)
KIV_EVAL_READER(KivEvalSymbolCollectionExprOperatorI, KivEvalCollectionNavigation<KivEvalSymbolKind>)
KIV_EVAL_READER(KivEvalTupleSetExprOperatorI, KivEvalCollectionNavigation<KivEvalTupleKind>)

#undef KIV_EVAL_READER

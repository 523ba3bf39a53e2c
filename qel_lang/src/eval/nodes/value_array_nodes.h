// Nodes over the constant value array of their source extractable: the element of an integer,
// float or symbol array at an index node, and the membership of an operand's value in the array
// (and its negation). The array stays in the modelling object; the nodes read it there.
#pragma once

#include "constraint_nodes.h"
#include "int_subscript.h"
#include "range_nodes.h"

class KivIntArrayElementI;
class KivNumArrayElementI;
class KivIntArrayMemberI;
class KivNumArrayMemberI;
class KivAnyArrayMemberI;
class KivSymbolArrayElementI;

// values[index]: [v, v] once the index is bound, else the hull of all values (an empty array gives
// the inverted full range) while the index's range lies inside the array or the index is a
// generator's own, and the full range when the index may leave it (no value is known then: the
// element may have none); a narrowing of a bound element fails unless it holds the value and is
// stored otherwise; the index itself is never narrowed. An index outside the array is
// KivInvalidExpression of kind 5 (invalid index).
template <class Value, class Source>
class KivEvalValueArrayElement : public KivEvalRangeNode<Value> {
public:
  KivEvalValueArrayElement(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* index);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;
  KivEvalIntExprI* getIndex() const { return index_; }

private:
  // The value at the bound index, checked against the array's size first.
  Value selected();
  KivEvalIntExprI* index_;
  KivEvalIntSubscript subscript_;
};

class KivEvalIntArrayElementI : public KivEvalValueArrayElement<KivInt, KivIntArrayElementI> {
  KIV_RTTI_DECLARE(KivEvalIntArrayElementI)
public:
  using KivEvalValueArrayElement::KivEvalValueArrayElement;
};

class KivEvalNumArrayElementI : public KivEvalValueArrayElement<KivNum, KivNumArrayElementI> {
  KIV_RTTI_DECLARE(KivEvalNumArrayElementI)
public:
  using KivEvalValueArrayElement::KivEvalValueArrayElement;
};

// x in values (In) and x not in values, over an integer or a numeric operand; each is the other's
// opposite, over the same operand and source.
template <class Parent, class Source, bool In>
class KivEvalArrayMemberCt : public Parent {
public:
  using Value = typename Parent::ValueType;
  using Parent::Parent;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;

private:
  // Whether a value of the array lies in [lo, hi]; the smallest and largest such values.
  bool valuesWithin(Value lo, Value hi, Value& smallest, Value& largest) const;
};

#define KIV_EVAL_ARRAY_MEMBER(Class, Parent, Source, In)          \
  class Class : public KivEvalArrayMemberCt<Parent, Source, In> { \
    KIV_RTTI_DECLARE(Class)                                       \
  public:                                                         \
    using KivEvalArrayMemberCt::KivEvalArrayMemberCt;             \
  };

KIV_EVAL_ARRAY_MEMBER(KivEvalIntArrayMemberI, KivEvalIntUnaryCtI, KivIntArrayMemberI, true)
KIV_EVAL_ARRAY_MEMBER(KivEvalIntArrayNotMemberI, KivEvalIntUnaryCtI, KivIntArrayMemberI, false)
KIV_EVAL_ARRAY_MEMBER(KivEvalNumArrayMemberI, KivEvalNumUnaryCtI, KivNumArrayMemberI, true)
KIV_EVAL_ARRAY_MEMBER(KivEvalNumArrayNotMemberI, KivEvalNumUnaryCtI, KivNumArrayMemberI, false)

#undef KIV_EVAL_ARRAY_MEMBER

// Constraints over one symbol operand.
class KivEvalAnyUnaryCtI : public KivEvalOperandsCt {
  KIV_RTTI_DECLARE(KivEvalAnyUnaryCtI)
public:
  KivEvalAnyUnaryCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* operand)
      : KivEvalOperandsCt(evaluator, source, 1, &operand_), operand_(operand) {}
  KivEvalAnyExprI* getOperand() const { return static_cast<KivEvalAnyExprI*>(operand_); }

protected:
  KivEvalExprI* operand_;
};

// symbol in symbols (In) and symbol not in symbols: decided once the operand is bound (the symbol
// found among the array's by identity, or by text across environments); undecided before (the
// negation leaves its range as it was). Each is the other's opposite.
template <bool In>
class KivEvalSymbolArrayMemberCt : public KivEvalAnyUnaryCtI {
public:
  using KivEvalAnyUnaryCtI::KivEvalAnyUnaryCtI;
  void computeRange() override;
  // A bound operand that is absent (respectively present) fails the evaluation.
  void post() override;
  KivEvalConstraintI* makeOpposite() override;

private:
  bool contains(void* symbol) const;
};

class KivEvalAnyArrayMemberI : public KivEvalSymbolArrayMemberCt<true> {
  KIV_RTTI_DECLARE(KivEvalAnyArrayMemberI)
public:
  using KivEvalSymbolArrayMemberCt::KivEvalSymbolArrayMemberCt;
};

class KivEvalAnyArrayNotMemberI : public KivEvalSymbolArrayMemberCt<false> {
  KIV_RTTI_DECLARE(KivEvalAnyArrayNotMemberI)
public:
  using KivEvalSymbolArrayMemberCt::KivEvalSymbolArrayMemberCt;
};

// symbols[index]: the symbol at the bound index (KivInvalidExpression of kind 5 outside the array),
// none while the index is unbound; a symbol imposed on a bound element fails unless it is that one.
class KivEvalSymbolArrayElementI : public KivEvalAnyExprI {
  KIV_RTTI_DECLARE(KivEvalSymbolArrayElementI)
public:
  KivEvalSymbolArrayElementI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* index);
  bool isSymbol() const override { return true; }
  void computeValue() override;
  void setValueInternal(void* value) override;
  // The index node's normalisation.
  void normalize(KivEvalNormalizer* normalizer) override;
  // visit, then visitChild with the index node.
  void accept(KivEvalExprVisitor* visitor) override;
  KivEvalIntExprI* getIndex() const { return index_; }

private:
  // The symbol at the bound index, checked against the array's size; null while unbound.
  void* selected();
  KivEvalIntExprI* index_;
  KivEvalIntSubscript subscript_;
};
